#pragma once
// Placeholders in player-visible texts: names in braces ("{USERNAME}") that
// are filled before the text is shown. Each function replaces every
// occurrence of its tag in the text with the value and answers the number
// of replacements. The tag may be given with or without its braces
// ("USERNAME", "{USERNAME" and "{USERNAME}" are one tag); an empty tag
// replaces nothing. The search goes on behind each inserted value, so a
// value that holds the tag is not filled again.
#include <cstdint>
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "lobbykit/export.h"

namespace common {

LOBBYKIT_API int ReplaceStringTag(std::string& text, std::string tag, const std::string& value);
// Decimal, "-" when negative.
LOBBYKIT_API int ReplaceIntegerTag(std::string& text, std::string tag, int value);
// Decimal.
LOBBYKIT_API int ReplaceUnsginedLongTag(std::string& text, std::string tag, uint32_t value);
// Fixed-point with `precision` fraction digits; 6 when the precision is negative.
LOBBYKIT_API int ReplaceFloatTag(std::string& text, std::string tag, double value, int precision);
// CurrencyFormatXrs::FormatAmountString with currency and decimals (main thread).
LOBBYKIT_API int ReplaceMoneyTag(std::string& text, std::string tag, const xmoney& value);

} // namespace common
