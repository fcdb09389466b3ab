// Reads arbitrary bytes as a debug options file into the process globals.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/xdebug.h"

namespace {

void Other(char* name, char* value) {
    // Names and values are non-empty and trimmed to letters or digits at both ends.
    if (!*name || !*value || std::strlen(name) > 98 || std::strlen(value) > 98) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SGlobals* globals = new SGlobals;
    glb = globals;
    const char* path = "debug_options.txt";
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    xGetDebugOptions(path, Other);
    if (globals->debugHere[sizeof globals->debugHere - 1] != '\0') __builtin_trap();
    return 0;
}
