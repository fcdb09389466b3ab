// Arbitrary bytes as "modstatus.lst": read, written back and read again;
// the second read must give the same table. Module names are plain ASCII:
// a damaged file may yield other bytes, which the list format does not
// promise to carry, so only the read and the write are exercised then.
#include <cstdint>
#include <cstdlib>

#include "common/update/modstatusfile.h"
#include "fuzz/tempfolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("modstatus-fuzz");
    fuzzfiles::WriteFile("modstatus.lst", data, size);
    ModStatusTable table;
    if (!ReadModStatusFile("modstatus.lst", table)) return 0;
    if (!WriteModStatusFile("written.lst", table)) return 0;
    for (const auto& entry : table)
        for (const char c : entry.first)
            if (c < 0x20 || c > 0x7E) return 0;
    ModStatusTable again;
    if (!ReadModStatusFile("written.lst", again) || again != table) std::abort();
    return 0;
}
