#pragma once
// Character and memory helpers shared by every deliverable: wrappers over
// the C library (in its default locale: only ASCII letters and digits),
// set operations on strings, trimming and case helpers, a case-insensitive
// ordering, URL encoding. Nothing here logs or throws.
#include <cstdarg>
#include <string>

#include "basekit/export.h"

// Memory blocks.
BASEKIT_API void* xMemchr(void* block, short c, unsigned long n);
BASEKIT_API int xMemcmp(const void* a, const void* b, unsigned long n);
BASEKIT_API void* xMemmove(void* to, const void* from, unsigned long n);
BASEKIT_API void* xMemset(void* block, short c, unsigned long n);
BASEKIT_API void xMemZero(void* block, unsigned long n);
// Copies of 180,224 bytes or more go through the fast block copy.
BASEKIT_API void* xMemcpy(void* to, const void* from, unsigned long n);
// n 16-bit values v.
BASEKIT_API void xMemset16(void* block, unsigned short v, unsigned long n);
// n 3-byte values: bits 16-23 of v first, then bits 8-15, then bits 0-7.
BASEKIT_API void xMemset24(void* block, unsigned long v, unsigned long n);
BASEKIT_API int xCheckForCharInBlock(char* begin, char* end, char c);
BASEKIT_API int xCheckForCharInBlock(char* block, unsigned long n, char c);

// Byte strings.
BASEKIT_API unsigned long xStrlen(const char* s);
BASEKIT_API char* xStrcpy(char* to, const char* from);
BASEKIT_API char* xStrncpy(char* to, const char* from, unsigned long n);
BASEKIT_API char* xStrcat(char* to, const char* from);
BASEKIT_API char* xStrncat(char* to, const char* from, unsigned long n);
BASEKIT_API char* xStrchr(const char* s, int c);
BASEKIT_API char* xStrrchr(const char* s, int c);
BASEKIT_API int xStrcmp(const char* a, const char* b);
BASEKIT_API int xStricmp(const char* a, const char* b);
BASEKIT_API int xStrncmp(const char* a, const char* b, unsigned long n);
BASEKIT_API int xStrnicmp(const char* a, const char* b, unsigned long n);
BASEKIT_API char* xStrstr(const char* s, const char* find);
BASEKIT_API char* xStrpbrk(const char* s, const char* set);
BASEKIT_API char* xStrUpperCase(char* s);
BASEKIT_API char* xStrLowerCase(char* s);

BASEKIT_API int xStrHasContent(const char* s);
// Content that is not the MD5 digest of empty input (which stands for an
// empty value).
BASEKIT_API int xStrHasContentMD5(const char* s);
// Appends name, then "TRUE" for 1, "FALSE" for 0, else the number.
BASEKIT_API char* xStrcatVariableTRUEFALSE(char* dst, char* name, long value);
BASEKIT_API char* xStrcatVariableSTRING(char* dst, const char* name, const char* value);
BASEKIT_API unsigned long xStrCntSet(const char* s, const char* set);
BASEKIT_API char* xStrRemoveSet(char* s, const char* set);
// dst receives src with every character of set doubled, and is returned;
// src is returned instead when there is nothing to do or dst (size bytes)
// is too small.
BASEKIT_API const char* xStuffSet(const char* src, char* dst, unsigned long size, const char* set);
// New copies (array new; the caller releases them); null for null.
BASEKIT_API char* xStrdup(const char* s);
BASEKIT_API char* xStrndup(const char* s, unsigned long n);
// Bounded formatting; the buffer always ends in 0. Negative when the text
// was cut (not the would-be length).
BASEKIT_API int xSnprintf(char* buffer, unsigned long size, const char* format, ...) __attribute__((format(printf, 3, 4)));
BASEKIT_API int xVsnprintf(char* buffer, unsigned long size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// A blank becomes '+', letters and digits stay, every other byte becomes
// '%' and two lower-case hexadecimal digits.
BASEKIT_API std::string xURLEncode(const char* s);
BASEKIT_API std::string xURLEncode(const std::string& s);
// In place: '+' becomes a blank, '%' and two hexadecimal digits that byte;
// a '%' without two digits stays as it is.
BASEKIT_API char* xURLDecode(char* s);
BASEKIT_API std::string xURLDecode(const std::string& s);
// Text for an HTML page: &, <, > and " as character references.
BASEKIT_API std::string xHtmlEscape(const std::string& s);

// Standard strings.
BASEKIT_API void MakeLower(std::string& s);
BASEKIT_API void MakeUpper(std::string& s);
BASEKIT_API std::string MakeLowerCase(const char* s);
BASEKIT_API std::string MakeUpperCase(const char* s);
// Remove leading or trailing blanks and tabs; a string of nothing else is
// left unchanged.
BASEKIT_API void TrimLeft(std::string& s);
BASEKIT_API void TrimRight(std::string& s);
BASEKIT_API std::string trimLeft(const std::string& s, const std::string& set);
BASEKIT_API std::string trimRight(const std::string& s, const std::string& set);
BASEKIT_API std::string trim(const std::string& s, const std::string& set);
// Empty or blanks only.
BASEKIT_API bool empty(const std::string& s);
BASEKIT_API bool StrICmp(const std::string& a, const std::string& b);
// Every occurrence, left to right; inserted text is not searched again.
BASEKIT_API void Replace(std::string& s, const std::string& from, const std::string& to);

// Orders maps and sets without regard to ASCII case.
struct BASEKIT_API NoCaseCompare {
    static bool nocase_compare(unsigned char c1, unsigned char c2);
    bool operator()(const std::string& a, const std::string& b) const;
};
