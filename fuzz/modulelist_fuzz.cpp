// Module-list text from outside ("srvmap.lst" from the servers): Import,
// ReadModuleList in both forms, then WriteModuleList of whatever was
// accepted, and a second read of what was written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "common/update/modulehandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (long full : {1L, 0L}) {
        CNDRX in;
        if (!in.Import(text.c_str(), static_cast<long>(text.size()))) return 0;
        CFVModuleHandler handler;
        if (!handler.ReadModuleList(in, full, 1)) continue;
        handler.CheckConsistency();
        CNDRX out;
        if (!handler.WriteModuleList(out, full)) continue;
        CFVModuleHandler again;
        again.ReadModuleList(out, full, 1);
    }
    return 0;
}
