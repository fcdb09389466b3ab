/*
 * Implements byte-level helpers in two layers: thin wrappers over C memory and string functions,
 * and routines of its own for sets of characters, case folding, URL coding and trimming. The small
 * functions at the top (InSet, HexValue, Lower, Upper) carry the rules that the later ones share.
 * No state is kept between calls. The plain wrappers check neither null nor room, so the caller
 * must, while many of the other pointer functions accept null. Functions on char* mostly work in
 * place, and those returning std::string leave their input alone.
 */
#include "basekit/foundation/formats/xstring.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "basekit/foundation/containers/fastmem.h"

namespace {

// This is 176 * 1024 bytes; the test in xMemcpy is >=, so a block of exactly this size already
// takes the CFastMem path.
constexpr unsigned long kFastCopyThreshold = 0x2C000;

// The zero byte is ruled out first because strchr also finds the terminator of set and would
// report it as a member.
bool InSet(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Gives 0 to 15, for instance 11 for 'b' or 'B', and -1 for anything else, the terminator
// included; xURLDecode relies on that to stop at the end of the text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The step through unsigned char is needed because tolower and toupper are undefined for negative
// values, which bytes above 127 have where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

} // namespace

// ---- Memory blocks ----

void* xMemchr(void* block, short c, unsigned long n) { return std::memchr(block, static_cast<unsigned char>(c), n); }
int xMemcmp(const void* a, const void* b, unsigned long n) { return std::memcmp(a, b, n); }
void* xMemmove(void* to, const void* from, unsigned long n) { return std::memmove(to, from, n); }
void* xMemset(void* block, short c, unsigned long n) { return std::memset(block, static_cast<unsigned char>(c), n); }
void xMemZero(void* block, unsigned long n) { std::memset(block, 0, n); }

void* xMemcpy(void* to, const void* from, unsigned long n) {
    if (n >= kFastCopyThreshold) return CFastMem::memcpy(to, from, n);
    return std::memcpy(to, from, n);
}

// n counts values, so 2 * n bytes are written. Copying through memcpy lets block start at an odd
// address.
void xMemset16(void* block, unsigned short v, unsigned long n) {
    unsigned char* p = static_cast<unsigned char*>(block);
    for (unsigned long i = 0; i < n; ++i, p += 2) std::memcpy(p, &v, 2);
}

// Writes 3 * n bytes, in the same order on any machine: v = 0x112233 gives 11 22 33 repeated. Bits
// above 23 are ignored.
void xMemset24(void* block, unsigned long v, unsigned long n) {
    unsigned char* p = static_cast<unsigned char*>(block);
    const unsigned char b0 = static_cast<unsigned char>(v >> 16);
    const unsigned char b1 = static_cast<unsigned char>(v >> 8);
    const unsigned char b2 = static_cast<unsigned char>(v);
    for (unsigned long i = 0; i < n; ++i) {
        *p++ = b0;
        *p++ = b1;
        *p++ = b2;
    }
}

// end is exclusive. An empty or reversed range must return before the subtraction, as a negative
// length cast to size_t would become a huge one.
int xCheckForCharInBlock(char* begin, char* end, char c) {
    if (!begin || !end || end <= begin) return 0;
    return std::memchr(begin, static_cast<unsigned char>(c), static_cast<size_t>(end - begin)) ? 1 : 0;
}

int xCheckForCharInBlock(char* block, unsigned long n, char c) {
    if (!block) return 0;
    return std::memchr(block, static_cast<unsigned char>(c), n) ? 1 : 0;
}

// ---- Byte strings ----

unsigned long xStrlen(const char* s) { return std::strlen(s); }
char* xStrcpy(char* to, const char* from) { return std::strcpy(to, from); }
char* xStrncpy(char* to, const char* from, unsigned long n) { return std::strncpy(to, from, n); }
char* xStrcat(char* to, const char* from) { return std::strcat(to, from); }
char* xStrncat(char* to, const char* from, unsigned long n) { return std::strncat(to, from, n); }
char* xStrchr(const char* s, int c) { return const_cast<char*>(std::strchr(s, c)); }
char* xStrrchr(const char* s, int c) { return const_cast<char*>(std::strrchr(s, c)); }
int xStrcmp(const char* a, const char* b) { return std::strcmp(a, b); }
// The largest unsigned long serves as the limit, so in practice only a difference or the
// terminator ends the comparison.
int xStricmp(const char* a, const char* b) { return xStrnicmp(a, b, static_cast<unsigned long>(-1)); }
int xStrncmp(const char* a, const char* b, unsigned long n) { return std::strncmp(a, b, n); }
// The sign gives the order of the first bytes that differ after folding to lower case: "abC"
// against "ABd" yields 'c' - 'd' = -1. The bytes are compared as unsigned, and n = 0 counts as
// equal.
int xStrnicmp(const char* a, const char* b, unsigned long n) {
    for (; n != 0; --n, ++a, ++b) {
        // Equal bytes are equal in any case; only differing ones are folded.
        if (*a == *b) {
            if (*a == 0) return 0;
            continue;
        }
        const int ca = static_cast<unsigned char>(Lower(*a));
        const int cb = static_cast<unsigned char>(Lower(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}
char* xStrstr(const char* s, const char* find) { return const_cast<char*>(std::strstr(s, find)); }
char* xStrpbrk(const char* s, const char* set) { return const_cast<char*>(std::strpbrk(s, set)); }

// Changes the text in place and returns the same pointer; null is passed through.
char* xStrUpperCase(char* s) {
    for (char* p = s; p && *p; ++p) *p = Upper(*p);
    return s;
}

char* xStrLowerCase(char* s) {
    for (char* p = s; p && *p; ++p) *p = Lower(*p);
    return s;
}

int xStrHasContent(const char* s) { return s && *s ? 1 : 0; }

// The comparison is exact, so the same digest written in upper-case digits counts as content.
int xStrHasContentMD5(const char* s) {
    return xStrHasContent(s) && std::strcmp(s, "d41d8cd98f00b204e9800998ecf8427e") != 0 ? 1 : 0;
}

// Appends to what dst already holds, so dst must be terminated and have room for name and the
// value text; the size is not checked.
char* xStrcatVariableTRUEFALSE(char* dst, char* name, long value) {
    std::strcat(dst, name);
    if (value == 1) return std::strcat(dst, "TRUE");
    if (value == 0) return std::strcat(dst, "FALSE");
    // The longest 64-bit long, with its sign, takes 20 characters and a terminator, which fits in
    // 24.
    char number[24];
    std::snprintf(number, sizeof number, "%ld", value);
    return std::strcat(dst, number);
}

char* xStrcatVariableSTRING(char* dst, const char* name, const char* value) {
    std::strcat(dst, name);
    return std::strcat(dst, value);
}

// Counts occurrences, not distinct characters: "a,b,c" with the set ",;" gives 2.
unsigned long xStrCntSet(const char* s, const char* set) {
    if (!s || !set) return 0;
    unsigned long count = 0;
    for (; *s; ++s) count += InSet(set, *s) ? 1 : 0;
    return count;
}

// Compacts in place: out never gets ahead of in, so no unread character is overwritten. "a-b-c"
// without "-" becomes "abc".
char* xStrRemoveSet(char* s, const char* set) {
    if (!s || !set) return s;
    char* out = s;
    for (const char* in = s; *in; ++in) {
        if (!InSet(set, *in)) *out++ = *in;
    }
    *out = '\0';
    return s;
}

// Callers must go on with the returned pointer, since dst is not written at all when src comes
// back. With the set "'" the text a'b becomes a''b.
const char* xStuffSet(const char* src, char* dst, unsigned long size, const char* set) {
    if (!src || !dst || !size || !set) return src;
    unsigned long count = xStrCntSet(src, set);
    if (count == 0 || std::strlen(src) + 2 * count + 1 > size) return src;
    char* out = dst;
    for (const char* in = src; *in; ++in) {
        *out++ = *in;
        if (InSet(set, *in)) *out++ = *in;
    }
    *out = '\0';
    return dst;
}

char* xStrdup(const char* s) {
    if (!s) return nullptr;
    size_t len = std::strlen(s);
    char* copy = new char[len + 1];
    std::memcpy(copy, s, len + 1);
    return copy;
}

// Allocates n + 1 bytes even when s is shorter; strncpy fills the rest with zeros. It writes no
// terminator when s has n or more characters, hence the explicit one.
char* xStrndup(const char* s, unsigned long n) {
    if (!s) return nullptr;
    char* copy = new char[n + 1];
    std::strncpy(copy, s, n);
    copy[n] = '\0';
    return copy;
}

// The terminator needs a place too, so a length equal to size is already cut: with size 4, "abc"
// returns 3, while "abcd" leaves "abc" in the buffer and returns -1.
int xVsnprintf(char* buffer, unsigned long size, const char* format, va_list args) {
    if (!buffer || size < 1) return -1;
    int n = std::vsnprintf(buffer, size, format, args);
    buffer[size - 1] = '\0';
    // The callers read a cut text from a negative count.
    if (n >= 0 && static_cast<unsigned long>(n) >= size) return -1;
    return n;
}

int xSnprintf(char* buffer, unsigned long size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = xVsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// "a b/c" becomes "a+b%2fc". A literal '+' becomes %2b, which keeps it apart from an encoded blank
// when decoded.
std::string xURLEncode(const char* s) {
    std::string out;
    if (!s) return out;
    static const char kHex[] = "0123456789abcdef";
    for (; *s; ++s) {
        // As a signed char, a byte above 127 would give a negative index into kHex.
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == ' ') {
            out += '+';
        } else if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Goes through c_str(), so encoding stops at an embedded zero byte.
std::string xURLEncode(const std::string& s) { return xURLEncode(s.c_str()); }

// Each input character is looked at once, so the '&' of an inserted reference is not escaped
// again.
std::string xHtmlEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The result is never longer than the input, so writing over the same buffer is possible:
// "a%2Fb+c" becomes "a/b c". A %00 puts a zero byte into the text, which ends it for anyone
// reading it as a C string.
char* xURLDecode(char* s) {
    if (!s) return s;
    char* out = s;
    for (const char* in = s; *in; ++in) {
        if (*in == '+') {
            *out++ = ' ';
            continue;
        }
        // The second digit is looked at only when the first is one, so the
        // terminator is never passed.
        int high = *in == '%' ? HexValue(in[1]) : -1;
        int low = high >= 0 ? HexValue(in[2]) : -1;
        if (low >= 0) {
            *out++ = static_cast<char>(high * 16 + low);
            in += 2;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
    return s;
}

std::string xURLDecode(const std::string& s) {
    std::string copy = s;
    // Gives the char* version a terminated buffer to write in, even for an empty string. The
    // result is then taken up to its first zero byte, so a decoded %00 cuts it.
    copy.push_back('\0');
    xURLDecode(&copy[0]);
    return std::string(copy.c_str());
}

// ---- Standard strings ----

void MakeLower(std::string& s) {
    for (char& c : s) c = Lower(c);
}

void MakeUpper(std::string& s) {
    for (char& c : s) c = Upper(c);
}

// Null gives an empty string.
std::string MakeLowerCase(const char* s) {
    std::string out = s ? s : "";
    MakeLower(out);
    return out;
}

std::string MakeUpperCase(const char* s) {
    std::string out = s ? s : "";
    MakeUpper(out);
    return out;
}

void TrimLeft(std::string& s) {
    size_t first = s.find_first_not_of(" \t");
    if (first != std::string::npos) s.erase(0, first);
}

void TrimRight(std::string& s) {
    size_t last = s.find_last_not_of(" \t");
    if (last != std::string::npos) s.erase(last + 1);
}

// Unlike TrimLeft, a string made up only of characters from set comes back empty, not unchanged.
std::string trimLeft(const std::string& s, const std::string& set) {
    size_t first = s.find_first_not_of(set);
    return first == std::string::npos ? std::string() : s.substr(first);
}

std::string trimRight(const std::string& s, const std::string& set) {
    size_t last = s.find_last_not_of(set);
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string trim(const std::string& s, const std::string& set) { return trimLeft(trimRight(s, set), set); }

// Only the blank is skipped, so a string holding a tab is not empty here, although TrimLeft would
// strip that tab.
bool empty(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

bool StrICmp(const std::string& a, const std::string& b) {
    // The size check must come first: std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

void Replace(std::string& s, const std::string& from, const std::string& to) {
    // An empty search text matches at every position, so the loop would not end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Skipping the inserted text keeps a replacement that contains from finite: "a" to "aa"
        // turns "aba" into "aabaa".
        pos += to.size();
    }
}

// Folds to upper case, while xStrnicmp folds to lower, so the two order some characters
// differently: '_' sorts after letters here and before them there. Do not mix them over one sorted
// sequence.
bool NoCaseCompare::nocase_compare(unsigned char c1, unsigned char c2) { return std::toupper(c1) < std::toupper(c2); }

bool NoCaseCompare::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return nocase_compare(static_cast<unsigned char>(x), static_cast<unsigned char>(y));
    });
}
