// Reads arbitrary text as a configuration file, prints, dumps and copies
// what was read, walks it with the typed getters, and reads the printed
// form back. Input without symbols whose printed form reads back must print
// the same again, except where the printer drops a trailing empty value or
// writes a line longer than the reader takes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wirekit/config/config.h"
#include "tests/support/threadrecord.h"

using namespace zr2::config;

namespace {

void WriteFile(const char* path, const std::string& text) {
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Loads "./fuzz.cfg"; false on the store error (what was read stays).
bool Load(CConfigFile& file, const std::string& text) {
    WriteFile("fuzz.cfg", text);
    try {
        file.Load("fuzz");
        return true;
    } catch (const std::string&) {
        return false;
    }
}

template <typename F>
void Try(F&& call) {
    try {
        call();
    } catch (const std::string&) {
    }
}

void Walk(IChunk& chunk, int level) {
    std::string s;
    chunk.GetName(s);
    const CChunk& c = dynamic_cast<const CChunk&>(chunk);
    for (const auto& entry : c.GetEntries()) {
        entry->GetName(s);
        if (entry->GetType() == CEntry::kChunk) {
            if (level < 8) Try([&] { Walk(*chunk.GetChunk(s), level + 1); });
            continue;
        }
        const auto& values = static_cast<const CItem&>(*entry).GetValues();
        for (uint32_t i = 0; i <= values.size(); ++i) {
            xmoney m;
            Try([&] { chunk.GetBool(s, i, false); });
            Try([&] { chunk.GetString(s, s, i, "d"); });
            Try([&] { chunk.GetLong(s, i, 0); });
            Try([&] { chunk.GetULong(s, i, 0); });
            Try([&] { chunk.GetDouble(s, i, 0); });
            Try([&] { chunk.GetMoney(m, s, i, xmoney()); });
            Try([&] {
                IArray* a = chunk.GetArray(s, i);
                for (uint32_t j = 0; j <= a->GetCount(); ++j) {
                    std::string e;
                    Try([&] { a->GetString(e, j); });
                    Try([&] { a->GetLong(j); });
                    Try([&] { a->GetArray(j); });
                }
            });
        }
    }
    chunk.SetSearchFromStart(false);
    while (chunk.HasNextChunk()) chunk.GetNextChunk();
}

bool Checkable(const std::string& printed) {
    size_t start = 0;
    while (start < printed.size()) {
        size_t end = printed.find('\n', start);
        if (end == std::string::npos) end = printed.size();
        if (end - start > 2046 || (end - start >= 2 && printed.compare(end - 2, 2, ", ") == 0)) return false;
        start = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureThreadRecord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CConfigFile file;
    const bool read = Load(file, text);
    CChunk& main = dynamic_cast<CChunk&>(*file.GetMainChunk());

    std::string printed, dumped;
    main.Print(printed);
    main.Dump(dumped);
    for (const auto& entry : main.GetEntries()) {
        std::string again;
        entry->Clone()->Print(again);
    }
    Walk(main, 0);

    CConfigFile second;
    const bool readBack = Load(second, printed);
    std::string reprinted;
    dynamic_cast<CChunk&>(*second.GetMainChunk()).Print(reprinted);
    if (read && readBack && text.find('%') == std::string::npos && text.find("<--") == std::string::npos &&
        text.find('\0') == std::string::npos && Checkable(printed) && reprinted != printed)
        std::abort();
    return 0;
}
