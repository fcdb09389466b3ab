// Decimal numbers in texts, read like atoi with a range check.
#include "common/table/decimaltext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>

long protocol::ReadDecimal(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // from_chars accepts a minus but no plus, so a plus is skipped here. In "+-5" it stays and the
    // result is 0.
    if (*p == '+' && p[1] != '-') ++p;
    const char* end = p + std::strlen(p);
    long long value = 0;
    const auto result = std::from_chars(p, end, value);
    // This covers numbers beyond 64 bits; the clamp below turns 3000000000 into 2147483647.
    if (result.ec == std::errc::result_out_of_range) return *p == '-' ? INT32_MIN : INT32_MAX;
    if (result.ec != std::errc()) return 0;
    return static_cast<long>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}
