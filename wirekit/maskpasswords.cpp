#include "wirekit/maskpasswords.h"

#include <cstring>

namespace {

const char kMask[] = " **********";

struct SecretItem {
    const char* marker;  // keyword, blank, '=', blank
    size_t secretValue;  // which value is secret, counted from 0
    bool needsFollower;  // masked only when another value follows it
};

const SecretItem kItems[] = {
    {"Login = ", 1, true},
    {"SetUserInfo = ", 1, true},
    {"LoginWithToken = ", 0, false},
};

enum class ValueEnd { Separator, ItemEnd };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// After a line end: true when the item goes on because the next line (blank
// lines skipped) begins with a quote that continues the value.
bool QuoteContinues(const std::string& text, size_t& pos) {
    size_t p = pos;
    while (p < text.size() && (IsLineEnd(text[p]) || IsBlank(text[p]))) ++p;
    if (p < text.size() && text[p] == '"') {
        pos = p;
        return true;
    }
    return false;
}

// Reads one value of an NDRX item from pos, as the container's reader
// splits it: ',' '=' and ';' outside quotes end it, quoted text may hold
// anything, and a line end ends the item unless a ',' before it or a quote
// after it carries the item on. Returns where the value stops.
size_t ScanValue(const std::string& text, size_t pos, bool afterComma, ValueEnd& end) {
    bool inQuote = false;
    bool significant = false;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '\0') break;
        if (inQuote) {
            if (c == '\\' && pos + 1 < text.size() && text[pos + 1] != '\0') {
                pos += 2;
                continue;
            }
            if (IsLineEnd(c)) break;  // unterminated quote: the reader refuses the item here
            if (c == '"') inQuote = false;
            ++pos;
            continue;
        }
        if (c == ',' || c == '=' || c == ';') {
            end = ValueEnd::Separator;
            return pos;
        }
        if (IsLineEnd(c)) {
            if (afterComma && !significant) {
                ++pos;
                continue;
            }
            size_t next = pos;
            if (QuoteContinues(text, next)) {
                pos = next;
                continue;
            }
            break;
        }
        if (c == '"') inQuote = true;
        if (!IsBlank(c)) significant = true;
        ++pos;
    }
    end = ValueEnd::ItemEnd;
    return pos;
}

// A marker counts wherever it stands: in a packet the item may follow any
// header byte directly, letters included.
const SecretItem* ItemAt(const std::string& text, size_t pos) {
    for (const SecretItem& item : kItems) {
        size_t n = std::strlen(item.marker);
        if (text.compare(pos, n, item.marker) == 0) return &item;
    }
    return nullptr;
}

} // namespace

std::string MaskPasswords(const std::string& text) {
    std::string out;
    size_t copied = 0;  // text before this position is already in out
    size_t pos = 0;
    while (pos < text.size()) {
        char c = text[pos];
        const SecretItem* item = (c == 'L' || c == 'S') ? ItemAt(text, pos) : nullptr;
        if (!item) {
            ++pos;
            continue;
        }
        // Values start after the '=' of the marker.
        size_t valueStart = pos + std::strlen(item->marker) - 1;
        size_t resume = valueStart;
        for (size_t index = 0;; ++index) {
            ValueEnd end;
            size_t valueEnd = ScanValue(text, valueStart, index > 0, end);
            if (index == item->secretValue) {
                if (end == ValueEnd::Separator || !item->needsFollower) {
                    out.append(text, copied, valueStart - copied);
                    out.append(kMask);
                    copied = valueEnd;
                }
                resume = valueEnd;
                break;
            }
            if (end != ValueEnd::Separator) {
                resume = valueEnd;
                break;
            }
            valueStart = valueEnd + 1;
        }
        pos = resume > pos ? resume : pos + 1;
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}
