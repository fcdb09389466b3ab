// Windows parameter strings: splitting, and joining the result back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    auto args = platform::SplitCommandLine(line);
    if (platform::SplitCommandLine(platform::JoinCommandLine(args)) != args) std::abort();
    return 0;
}
