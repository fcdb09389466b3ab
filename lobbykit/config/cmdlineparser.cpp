#include "lobbykit/config/cmdlineparser.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace common {

namespace {

// The content of the block, [begin, end), at least two characters long.
bool FindBlock(const char* text, const char*& begin, const char*& end) {
    const char* start = nullptr;
    const char* p = text;
    while (*p) {
        if (*p == '(') {
            if (p[1] == '\0') return false;
            if (p[1] == '[') {
                // A later opening moves the start; the scan goes on after
                // the content's first character.
                start = p + 2;
                if (*start == '\0') return false;
                p = start + 1;
            } else {
                p += 2;
            }
        } else if (*p == ']') {
            if (p[1] == '\0') return false;
            if (start && p[1] == ')') {
                begin = start;
                end = p;
                return end - begin >= 2;
            }
            p += 2;
        } else {
            ++p;
        }
    }
    return false;
}

// The first character of the entry's values, or null.
const char* FindEntry(const char* begin, const char* end, const char* name) {
    const char* last = end - 1;
    const char* p = begin;
    for (;;) {
        const char* n = name;
        while (*n && *p == *n && *p != '=') {
            ++n;
            ++p;
            if (p >= last) return nullptr;
        }
        if (!*n && *p == '=') return p + 1;
        while (*p != ';') {
            ++p;
            if (p >= last) return nullptr;
        }
        ++p;
    }
}

// Value `index` of the entry `name`: [valueBegin, valueEnd).
bool FindValue(const char* commandLine, const char* name, int index, const char*& valueBegin,
               const char*& valueEnd) {
    if (!commandLine || !name || !*commandLine) return false;
    const char* begin;
    const char* end;
    if (!FindBlock(commandLine, begin, end)) return false;
    const char* v = FindEntry(begin, end, name);
    if (!v || v >= end) return false;
    const char* last = end - 1;
    for (int commas = 0; commas < index; ++v) {
        if (v >= last || *v == ';') return false;
        if (*v == ',') ++commas;
    }
    valueBegin = v;
    while (v < end && *v != ',' && *v != ';') ++v;
    valueEnd = v;
    return true;
}

// "%ld" of a 32-bit program: blanks skipped, a sign, digits, the rest
// ignored; no digit, or a number outside 32 bits, fails.
bool ReadNumber(const char* commandLine, const char* name, int index, long& number) {
    const char* begin;
    const char* end;
    if (!FindValue(commandLine, name, index, begin, end)) return false;
    const std::string text(begin, end);
    char* stop = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &stop, 10);
    if (stop == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    number = value;
    return true;
}

} // namespace

bool CmdLineParser::ConfigGetString(const char* commandLine, const char* name, int index,
                                    std::string& value) const {
    const char* begin;
    const char* end;
    if (!FindValue(commandLine, name, index, begin, end)) return false;
    value.append(begin, end);
    return true;
}

bool CmdLineParser::ConfigGetBool(const char* commandLine, const char* name, int index, bool& value) const {
    long number;
    if (!ReadNumber(commandLine, name, index, number)) return false;
    value = number != 0;
    return true;
}

bool CmdLineParser::ConfigGetLong(const char* commandLine, const char* name, int index, long& value) const {
    return ReadNumber(commandLine, name, index, value);
}

} // namespace common
