// UTF-8, UTF-16 and numeric HTML references from outside: decoding never
// reads or writes out of bounds, and what decodes re-encodes to the same
// code points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/foundation/formats/unicode.h"

// Feeds one input to the converters three separate ways: as UTF-8 into a small and then a
// full-sized buffer, as UTF-16 units, and as HTML text. A wrong count, terminator, round trip or
// output size aborts; the UTF-16 result is not compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // A first byte of 70 gives max 6: at most 5 code points, then a zero. The -7 fill exposes a
    // terminator that was not written.
    int max = size > 0 ? data[0] % 64 : 0;
    std::vector<int> out(static_cast<size_t>(max) + 1, -7);
    int stored = ConvertUFT8StringToUCS4(text, max > 0 ? out.data() : nullptr, max);
    if (stored < 0 || (max > 0 && stored >= max)) std::abort();
    if (max > 0 && out[static_cast<size_t>(stored)] != 0) std::abort();

    // A code point takes at least one byte, so size + 1 entries hold everything and the
    // terminator.
    std::vector<int> all(size + 1);
    int count = ConvertUFT8StringToUCS4(text, all.data(), static_cast<int>(size) + 1);
    if (count != GetStringUTF8Length(text)) std::abort();
    std::string again;
    if (ConvertUCS2StringToUTF8(all.data(), again)) {
        std::vector<int> back(again.size() + 1);
        ConvertUFT8StringToUCS4(again, back.data(), static_cast<int>(again.size()) + 1);
        if (!IsStringEqual(all.data(), back.data())) std::abort();
    }

    std::vector<char16_t> units(size / 2);
    // Low byte first: 0x41 0x00 becomes 0x0041. An odd last byte is dropped.
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    std::vector<int> wide(units.size() * 2 + 1);
    ConvertUFT16StringToUCS4(units.data(), static_cast<int>(units.size()), wide.data(),
                             static_cast<int>(wide.size()));

    std::string html = ConvertHTMLAnsiToUTF8(text);
    if (html.size() > size * 4) std::abort();
    return 0;
}
