// Filling the placeholders of player-visible texts.
#include "lobbykit/format/texttags.h"

#include <cstdio>

#include "lobbykit/format/currencyformatxrs.h"

namespace common {

// Fills placeholders by plain text search and replacement. ReplaceStringTag completes the tag's
// braces and does the replacing; the other functions turn their value into text and pass it on, so
// they share its rules for tags and its count.
int ReplaceStringTag(std::string& text, std::string tag, const std::string& value) {
    if (tag.empty()) return 0;
    if (tag.front() != '{') tag.insert(0, 1, '{');
    if (tag.back() != '}') tag += '}';
    int count = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) {
        text.replace(at, tag.size(), value);
        at += value.size();
        ++count;
    }
    return count;
}

int ReplaceIntegerTag(std::string& text, std::string tag, int value) {
    return ReplaceStringTag(text, std::move(tag), std::to_string(value));
}

int ReplaceUnsginedLongTag(std::string& text, std::string tag, uint32_t value) {
    return ReplaceStringTag(text, std::move(tag), std::to_string(value));
}

int ReplaceFloatTag(std::string& text, std::string tag, double value, int precision) {
    const int digits = precision >= 0 ? precision : 6;
    // The first snprintf only measures: 2.5 with 2 digits gives 4 for "2.50". The second writes
    // into a string of that length, its terminator landing on the string's own. A negative length,
    // an error, leaves the value empty.
    const int length = std::snprintf(nullptr, 0, "%.*f", digits, value);
    std::string written(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::snprintf(&written[0], written.size() + 1, "%.*f", digits, value);
    return ReplaceStringTag(text, std::move(tag), written);
}

int ReplaceMoneyTag(std::string& text, std::string tag, const xmoney& value) {
    return ReplaceStringTag(text, std::move(tag), CurrencyFormatXrs::Instance().FormatAmountString(value, true, true));
}

} // namespace common
