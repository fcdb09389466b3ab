// Arbitrary text as a resource file with input filters: ValidInput loads
// it, every filter it kept is asked about a spread of code points, and a
// second load of the same file changes no answer (the first definition of a
// name stays).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/gui/controls/validinput.h"
#include "fuzz/tempfolder.h"

namespace {

const int kProbes[] = {-1, 0, '-', '0', '9', 'a', 'z', 0x7F, 0xE9, 0x20AC, 0xFFFF, 0x10000, 0x10FFFF};
const char* const kNames[] = {"Digits", "Name", "Open", "A", "a", ""};

std::vector<bool> Answers(const ValidInput& table) {
    std::vector<bool> out;
    for (const char* name : kNames) {
        const ValidInput::Filter* filter = table.GetFilter(name);
        out.push_back(filter != nullptr);
        for (int cp : kProbes) out.push_back(filter && filter->IsUCS4CharacterValid(cp));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("validinput-fuzz");
    fuzzfiles::WriteFile("filters.xrs", data, size);
    ValidInput table;
    if (!table.LoadConfig("filters.xrs")) return 0;
    const std::vector<bool> first = Answers(table);
    if (!table.LoadConfig("filters.xrs") || Answers(table) != first) std::abort();
    return 0;
}
