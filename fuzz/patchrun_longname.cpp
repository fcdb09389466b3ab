// The customer strings' long-name line, scrambled or not.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "patchrun/shelllinks.h"
#include "patchrun/wholefile.h"

// Parses a long name from the input once Unscramble has run on it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    patchrun::Unscramble(text);
    std::string name;
    // An accepted name holds no quote and occurs verbatim in the text; an empty one passes both
    // tests.
    if (patchrun::ParseProductLongName(text, name) &&
        (name.find('"') != std::string::npos || text.find(name) == std::string::npos)) {
        std::abort();
    }
    return 0;
}
