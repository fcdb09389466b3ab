#include "wirekit/comm/maskpasswords.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "basekit/foundation/formats/xstring.h"

namespace {

const char kMask[] = " **********";

struct SecretItem {
    const char* keyword;  // matched without regard to case, as the reader does
    size_t secretValue;   // which value is secret, counted from 0
};

// The first letters of the keywords below pick the places worth a look.
const SecretItem kItems[] = {
    {"LoginWithToken", 0},
    {"Login", 1},
    {"SetUserInfo", 1},
    {"NamePassChange", 1},
    {"Logout", 1},
    {"PreLogout", 1},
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

// A keyword counts wherever it stands (in a packet the item may follow any
// header byte directly, letters included) when blanks and an '=' follow
// it; valueStart is then just after the '='.
const SecretItem* ItemAt(const std::string& text, size_t pos, size_t& valueStart) {
    for (const SecretItem& item : kItems) {
        const size_t n = std::strlen(item.keyword);
        if (text.size() - pos < n || xStrnicmp(text.data() + pos, item.keyword, n) != 0) continue;
        size_t p = pos + n;
        while (p < text.size() && IsBlank(text[p])) ++p;
        if (p < text.size() && text[p] == '=') {
            valueStart = p + 1;
            return &item;
        }
    }
    return nullptr;
}

} // namespace

std::string MaskPasswords(const std::string& text) {
    std::string out;
    size_t copied = 0;  // text before this position is already in out
    size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        size_t valueStart = 0;
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool candidate = lower == 'l' || lower == 's' || lower == 'n' || lower == 'p';
        const SecretItem* item = candidate ? ItemAt(text, pos, valueStart) : nullptr;
        if (!item) {
            ++pos;
            continue;
        }
        size_t resume = valueStart;
        for (size_t index = 0;; ++index) {
            ValueEnd end;
            size_t valueEnd = ScanValue(text, valueStart, index > 0, end);
            if (index == item->secretValue) {
                out.append(text, copied, valueStart - copied);
                out.append(kMask);
                copied = valueEnd;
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

namespace {

const char kXmlMask[] = "**********";

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsSecretName(const char* name, size_t length) {
    static const char* const kWords[] = {"password", "pwd", "pin", "token", "secret", "session", "key"};
    std::string lower(name, length);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : kWords) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

bool StartsWith(const char* text, size_t length, size_t pos, const char* prefix) {
    size_t n = std::strlen(prefix);
    return length - pos >= n && std::memcmp(text + pos, prefix, n) == 0;
}

// The position of pattern at or after from; length when it is not there.
size_t FindIn(const char* text, size_t length, size_t from, const char* pattern) {
    size_t n = std::strlen(pattern);
    for (size_t p = from; p + n <= length; ++p) {
        const void* hit = std::memchr(text + p, pattern[0], length - p);
        if (!hit) break;
        p = static_cast<size_t>(static_cast<const char*>(hit) - text);
        if (p + n <= length && std::memcmp(text + p, pattern, n) == 0) return p;
    }
    return length;
}

} // namespace

std::string MaskXmlSecrets(const char* text, size_t length) {
    std::string out;
    if (!text) return out;
    out.reserve(length);
    std::vector<bool> open;  // whether each open element is a secret one
    size_t i = 0;
    while (i < length) {
        if (text[i] != '<') {
            size_t end = FindIn(text, length, i, "<");
            bool blank = true;
            for (size_t k = i; k < end && blank; ++k) blank = IsXmlSpace(text[k]);
            if (!blank && !open.empty() && open.back()) out += kXmlMask;
            else out.append(text + i, end - i);
            i = end;
            continue;
        }
        if (StartsWith(text, length, i, "<![CDATA[")) {
            size_t close = FindIn(text, length, i + 9, "]]>");
            size_t end = close < length ? close + 3 : length;
            if (!open.empty() && open.back()) {
                out += "<![CDATA[";
                out += kXmlMask;
                if (close < length) out += "]]>";
            } else {
                out.append(text + i, end - i);
            }
            i = end;
            continue;
        }
        if (StartsWith(text, length, i, "<!--") || StartsWith(text, length, i, "<?") ||
            StartsWith(text, length, i, "<!") || StartsWith(text, length, i, "</")) {
            const char* closer = StartsWith(text, length, i, "<!--") ? "-->" : ">";
            size_t close = FindIn(text, length, i + 1, closer);
            size_t end = close < length ? close + std::strlen(closer) : length;
            if (text[i + 1] == '/' && !open.empty()) open.pop_back();
            out.append(text + i, end - i);
            i = end;
            continue;
        }
        // A start tag: its name, then its attributes.
        size_t j = i + 1;
        while (j < length && !IsXmlSpace(text[j]) && text[j] != '/' && text[j] != '>' && text[j] != '<') ++j;
        const bool secretElement = IsSecretName(text + i + 1, j - i - 1);
        out.append(text + i, j - i);
        while (j < length) {
            const char c = text[j];
            if (c == '<') break;  // not closed: a new tag begins
            if (c == '>') {
                // An empty element ("<x/>") leaves nothing open.
                if (text[j - 1] != '/') open.push_back(secretElement);
                out += c;
                ++j;
                break;
            }
            if (IsXmlSpace(c) || c == '/' || c == '=' || c == '"' || c == '\'') {
                out += c;
                ++j;
                continue;
            }
            size_t nameEnd = j;
            while (nameEnd < length && !IsXmlSpace(text[nameEnd]) && text[nameEnd] != '=' && text[nameEnd] != '>' &&
                   text[nameEnd] != '/' && text[nameEnd] != '<')
                ++nameEnd;
            const bool secretAttribute = IsSecretName(text + j, nameEnd - j);
            out.append(text + j, nameEnd - j);
            j = nameEnd;
            while (j < length && IsXmlSpace(text[j])) out += text[j++];
            if (j >= length || text[j] != '=') continue;
            out += text[j++];
            while (j < length && IsXmlSpace(text[j])) out += text[j++];
            if (j >= length) break;
            size_t valueStart = j, valueEnd, next;
            const char quote = text[j];
            if (quote == '"' || quote == '\'') {
                out += quote;
                ++valueStart;
                valueEnd = FindIn(text, length, valueStart, quote == '"' ? "\"" : "'");
                next = valueEnd < length ? valueEnd + 1 : length;
            } else {
                valueEnd = valueStart;
                while (valueEnd < length && !IsXmlSpace(text[valueEnd]) && text[valueEnd] != '>') ++valueEnd;
                next = valueEnd;
            }
            if (secretAttribute) out += kXmlMask;
            else out.append(text + valueStart, valueEnd - valueStart);
            if (next > valueEnd) out += quote;
            j = next;
        }
        i = j;
    }
    return out;
}
