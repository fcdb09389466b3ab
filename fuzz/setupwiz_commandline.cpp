// Arbitrary text as the installer's command line: unpacked when it is
// packed ('Z', four length characters, a uuencoded block of the
// block-sorting compressor), then split into arguments. An argument is
// never empty and never holds a blank beside a quote it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "setupwiz/startup/commandline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string line;
    if (installer::UnpackCommandLine(text, line) == installer::Unpacked::kPlain) line = text;
    std::vector<std::string> arguments;
    installer::SplitCommandLine(line, arguments);
    for (const std::string& argument : arguments) {
        if (argument.empty() || argument.find('"') != std::string::npos) std::abort();
    }
    return 0;
}
