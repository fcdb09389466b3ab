// Reads arbitrary bytes as a parameter document and runs the path
// operations of a small script on it. Input: the document text, a NUL byte,
// then script lines "<op><path>[=<name or value>]".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xml/paramio.h"
#include "tests/support/threadrecord.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureThreadRecord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* begin = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(begin, 0, size));
    const std::string text(begin, nul ? static_cast<size_t>(nul - begin) : size);
    std::string script = nul ? std::string(nul + 1, begin + size) : std::string();

    zr::xml::ParamIO doc;
    doc.readString(text);
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const char op = line[0];
        std::string path = line.substr(1);
        std::string arg;
        size_t eq = path.find('=');
        if (eq != std::string::npos) {
            arg = path.substr(eq + 1);
            path.resize(eq);
        }
        std::string out;
        int number = 0;
        switch (op) {
        case 'r': doc.read(path.c_str(), out); break;
        case 'i': doc.read(path.c_str(), number); break;
        case 'e': doc.NodeExist(path.c_str()); break;
        case 'n': doc.NextNode(path.c_str()); break;
        case 'a': doc.ReadAttribute(path.c_str(), arg.c_str(), out); break;
        case 'w': doc.write(path.c_str(), arg); break;
        case 'A': doc.WriteAttribute(path.c_str(), arg.c_str(), "v"); break;
        case 'R': doc.Restart(); break;
        case 'd': doc.SetDelimiter(path.c_str()); break;
        default: break;
        }
    }

    std::string written;
    doc.writeString(written);
    // A prefix made by a path or an attribute name is written without a
    // declaration, which the namespace-aware reader refuses. Otherwise the
    // text reads back, and from the second generation on (once dropped
    // characters are gone) it stays the same.
    for (int generation = 0; generation < 2 && !written.empty(); ++generation) {
        zr::xml::ParamIO again;
        again.readString(written);
        if (again.GetRootTag().empty()) break;
        std::string rewritten;
        again.writeString(rewritten);
        if (generation == 1 && rewritten != written) std::abort();
        written = rewritten;
    }
    return 0;
}
