// Speed of the XML library on a 10 MB request answer: parsing into a tree
// (beside expat alone, in this process and as its own xmlwf program on the
// same file), writing a tree, and walking a long list of a parameter
// document with its cursors.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "xml/expatparser.h"
#include "xml/paramio.h"
#include "xml/xmldocreader.h"
#include "xml/xmlnode.h"

extern char** environ;

namespace {

// A table list as the lobby receives it, about 10 MB.
const std::string& Document() {
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APPMODLobby.TableList>\n <tables>\n";
        for (int i = 0; t.size() < 10u * 1024 * 1024; ++i) {
            t += "  <table id=\"" + std::to_string(i) + "\" type=\"cash\" game=\"holdem\">\n";
            t += "   <name>Table " + std::to_string(i) + " &amp; friends \xE2\x82\xAC</name>\n";
            t += "   <limit>10/20</limit>\n   <players>" + std::to_string(i % 10) + "</players>\n";
            t += "   <seats>9</seats>\n  </table>\n";
        }
        t += " </tables>\n</APPMODLobby.TableList>";
        return t;
    }();
    return text;
}

// The document as a file, for xmlwf; removed at exit.
const std::string& DocumentFile() {
    static const std::string name = [] {
        char templ[] = "/tmp/casino-xml-bench-XXXXXX";
        int fd = mkstemp(templ);
        if (fd < 0) std::abort();
        close(fd);
        std::ofstream(templ, std::ios::binary) << Document();
        static std::string keep = templ;
        std::atexit([] { std::remove(keep.c_str()); });
        return std::string(templ);
    }();
    return name;
}

void BM_ReadXmlDoc(benchmark::State& state) {
    const std::string& text = Document();
    zr::xml::ExpatParser parser;
    // The first tree of a process also pays for the heap growing to hold it
    // (about 13 times the text); the runs measure a warm heap.
    delete zr::xml::ReadXmlDoc(text.data(), text.size(), &parser);
    for (auto _ : state) {
        std::unique_ptr<zr::xml::XmlNode> root(zr::xml::ReadXmlDoc(text.data(), text.size(), &parser));
        if (!root) state.SkipWithError("document did not parse");
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadXmlDoc)->Unit(benchmark::kMillisecond);

// Expat alone in namespace mode with no handlers: the floor under the reader.
void BM_ExpatOnly(benchmark::State& state) {
    const std::string& text = Document();
    const XML_Char separator[2] = {'\x01', 0};
    XML_Parser parser = XML_ParserCreateNS(nullptr, separator[0]);
    for (auto _ : state) {
        XML_ParserReset(parser, nullptr);
        if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
            state.SkipWithError("document did not parse");
        }
    }
    XML_ParserFree(parser);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExpatOnly)->Unit(benchmark::kMillisecond);

// expat's own checker on the same file, a process per run.
void BM_Xmlwf(benchmark::State& state) {
    const std::string& file = DocumentFile();
    const char* program = "xmlwf";
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>(program), const_cast<char*>(file.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("xmlwf is not installed (Debian package expat)");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmlwf failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteDoc(benchmark::State& state) {
    zr::xml::ExpatParser parser;
    std::unique_ptr<zr::xml::XmlNode> root(zr::xml::ReadXmlDoc(Document().data(), Document().size(), &parser));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = root->WriteDoc();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteDoc)->Unit(benchmark::kMillisecond);

// Reads every record of a list of n: linear in n with the cursors.
void BM_ParamIOWalkList(benchmark::State& state) {
    static bool ready = [] {
        glb = new SGlobals;
        sglb = new SSysGlobals;
        return xThreadLocalData_GlobalInit() && xThreadLocalData_LocalInit();
    }();
    if (!ready) state.SkipWithError("no thread-local data");
    zr::xml::ParamIO doc;
    for (int64_t i = 0; i < state.range(0); ++i) {
        doc.write("R:list:item:id", std::to_string(i));
        doc.NextNode("R:list:item");
    }
    int64_t sum = 0;
    for (auto _ : state) {
        doc.Restart();
        long id = 0;
        while (doc.read("R:list:item:id", id)) {
            sum += id;
            doc.NextNode("R:list:item");
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParamIOWalkList)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

} // namespace
