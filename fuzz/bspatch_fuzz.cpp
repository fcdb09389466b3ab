// Arbitrary bytes as a BSDIFF40 patch against a fixed old file, with new
// files up to the patcher's own limit: memory is taken as the patch's data
// arrives, so a header that claims much costs nothing.
#include <cstdint>
#include <string>

#include "common/update/bspatch.h"
#include "fuzz/tempfolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    static const bool ready = [] {
        fuzzfiles::EnterTempFolder("bspatch-fuzz");
        std::string old(4096, '\0');
        for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>((i * 7) ^ (i >> 5));
        fuzzfiles::WriteFile("old", reinterpret_cast<const uint8_t*>(old.data()), old.size());
        return true;
    }();
    (void)ready;
    fuzzfiles::WriteFile("patch", data, size);
    const char* text = nullptr;
    ApplyBsdiffPatch("old", "new", "patch", &text);
    return 0;
}
