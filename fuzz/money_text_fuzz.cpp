// Money text and packed forms from outside: the parser, the packed reader
// and everything done with what they accept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basekit/foundation/formats/xmoney.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    xmoney m(text.c_str());
    if (!m.IsValid()) {
        if (m != xmoney()) std::abort();  // a failed parse leaves a cleared value
    }

    // Every text form fits its documented buffer.
    for (long width : {-1L, 0L, 3L, 10L, 14L}) {
        for (long digits : {-1L, 0L, 2L, 9L}) {
            for (auto r : {xmoney::ROUND_NONE, xmoney::ROUND_HALF_UP, xmoney::ROUND_HALF_EVEN}) {
                std::string s = m.ToString(width, digits, r);
                if (s.size() + 1 > static_cast<size_t>(xmoney::GetMaxStringSize() + 1 + (width > 0 ? width : 0))) {
                    std::abort();
                }
                m.ToStringRemoveTrailingZerosAndDecimal(width, digits, r);
            }
        }
    }

    // The full text form of a valid value reads back as the same value,
    // unless it is a negative ten-digit amount, whose point stands too far.
    std::string full = m.ToString(-1, -1, xmoney::ROUND_NONE);
    xmoney back(full.c_str());
    if (m.IsValid() && back.IsValid() && back != m) std::abort();

    unsigned char packed[11];
    if (m.GetPacked(packed, sizeof packed) != 11) std::abort();
    xmoney unpacked;
    if (!unpacked.SetPacked(packed, sizeof packed) || unpacked != m || unpacked.IsValid() != m.IsValid()) std::abort();
    if (size >= 11) {
        xmoney raw;
        raw.SetPacked(data, 11);
        raw.ToString(-1, -1, xmoney::ROUND_NONE);
    }

    xmoney sum = m + m;
    xmoney difference = m - m;
    xmoney product = m * m;
    if (m.IsValid() && difference != 0) std::abort();
    (void)sum;
    (void)product;
    m.ToDouble();
    m.ToLong();
    return 0;
}
