// Translates arbitrary resource values through both define tables. A text
// that translates must give the same value after its names are rejoined
// with other separators and other letter case.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/foundation/formats/definetables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the value ends at its first NUL
    for (const SDefineEntry* table : {g_ResFlagDefines, g_ResKeyDefines}) {
        long value = 0;
        if (!xTranslateDefines(text.c_str(), table, &value) || text.empty() || text[0] == '0') continue;
        std::string rejoined;
        for (char c : text) {
            bool separator = c == ' ' || c == '\t' || c == '|';
            rejoined += separator ? '|' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        long again = 0;
        if (rejoined[0] == '0') continue;
        if (!xTranslateDefines(rejoined.c_str(), table, &again) || again != value) std::abort();
    }
    return 0;
}
