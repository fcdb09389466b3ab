// Checking printf patterns against their argument kinds, and formatting
// with a checked pattern.
#include "common/text/printfpattern.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

constexpr int kMaxNumber = 255;  // of a width or a precision

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at p (none is fine); false when they stand for more than kMaxNumber.
bool SkipNumber(const char*& p) {
    int value = 0;
    while (IsDigit(*p)) {
        value = value * 10 + (*p++ - '0');
        if (value > kMaxNumber) return false;
    }
    return true;
}

char KindOfConversion(char c) {
    switch (c) {
        case 'd':
        case 'i': return 'd';
        case 's': return 's';
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': return 'f';
        default: return 0;
    }
}

} // namespace

bool ReadPrintfKinds(const char* pattern, std::string& kinds) {
    kinds.clear();
    if (!pattern) return false;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        if (!SkipNumber(p)) return false;
        if (*p == '.') {
            ++p;
            if (!SkipNumber(p)) return false;
        }
        const char kind = KindOfConversion(*p);
        if (!kind) return false;  // also '*', '$', length modifiers and the end of the pattern
        kinds += kind;
    }
    return true;
}

bool PrintfPattern::Set(const std::string& pattern, const char* kinds) {
    Clear();
    const char* text = pattern.c_str();
    std::string read;
    if (!kinds || !ReadPrintfKinds(text, read) || read != kinds) return false;
    pattern_ = text;
    kinds_ = std::move(read);
    return true;
}

void PrintfPattern::Clear() {
    pattern_.clear();
    kinds_.clear();
}

std::string PrintfPattern::FormatChecked(size_t limit, const char* pattern, ...) {
    char small[256];
    va_list args;
    va_start(args, pattern);
    va_list again;
    va_copy(again, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::vsnprintf(small, sizeof small, pattern, args);
    std::string text;
    if (length > 0) {
        // Only what is kept is written: the text is cut at the limit.
        const size_t kept = static_cast<size_t>(length) < limit ? static_cast<size_t>(length) : limit;
        if (kept < sizeof small) {
            text.assign(small, kept);
        } else {
            text.resize(kept + 1);
            std::vsnprintf(&text[0], kept + 1, pattern, again);
            text.resize(kept);
        }
    }
#pragma GCC diagnostic pop
    va_end(again);
    va_end(args);
    return text;
}

} // namespace common
