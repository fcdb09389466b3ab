#pragma once
// Character and memory helpers shared by every deliverable: wrappers over
// the C library (in its default locale: only ASCII letters and digits),
// set operations on strings, trimming and case helpers, a case-insensitive
// ordering, URL encoding. Nothing here logs or throws.
#include <cstdarg>
#include <string>

// Memory blocks.
void* xMemchr(void* block, short c, unsigned long n);
int xMemcmp(const void* a, const void* b, unsigned long n);
void* xMemmove(void* to, const void* from, unsigned long n);
void* xMemset(void* block, short c, unsigned long n);
void xMemZero(void* block, unsigned long n);
// Copies of 180,224 bytes or more go through the fast block copy.
void* xMemcpy(void* to, const void* from, unsigned long n);
// n 16-bit values v.
void xMemset16(void* block, unsigned short v, unsigned long n);
// n 3-byte values: bits 16-23 of v first, then bits 8-15, then bits 0-7.
void xMemset24(void* block, unsigned long v, unsigned long n);
int xCheckForCharInBlock(char* begin, char* end, char c);
int xCheckForCharInBlock(char* block, unsigned long n, char c);

// Byte strings.
unsigned long xStrlen(const char* s);
char* xStrcpy(char* to, const char* from);
char* xStrncpy(char* to, const char* from, unsigned long n);
char* xStrcat(char* to, const char* from);
char* xStrncat(char* to, const char* from, unsigned long n);
char* xStrchr(const char* s, int c);
char* xStrrchr(const char* s, int c);
int xStrcmp(const char* a, const char* b);
int xStricmp(const char* a, const char* b);
int xStrncmp(const char* a, const char* b, unsigned long n);
int xStrnicmp(const char* a, const char* b, unsigned long n);
char* xStrstr(const char* s, const char* find);
char* xStrpbrk(const char* s, const char* set);
char* xStrUpperCase(char* s);
char* xStrLowerCase(char* s);

int xStrHasContent(const char* s);
// Content that is not the MD5 digest of empty input (which stands for an
// empty value).
int xStrHasContentMD5(const char* s);
// Appends name, then "TRUE" for 1, "FALSE" for 0, else the number.
char* xStrcatVariableTRUEFALSE(char* dst, char* name, long value);
char* xStrcatVariableSTRING(char* dst, const char* name, const char* value);
unsigned long xStrCntSet(const char* s, const char* set);
char* xStrRemoveSet(char* s, const char* set);
// dst receives src with every character of set doubled, and is returned;
// src is returned instead when there is nothing to do or dst (size bytes)
// is too small.
const char* xStuffSet(const char* src, char* dst, unsigned long size, const char* set);
// New copies (array new; the caller releases them); null for null.
char* xStrdup(const char* s);
char* xStrndup(const char* s, unsigned long n);
// Bounded formatting; the buffer always ends in 0. Negative when the text
// was cut (not the would-be length).
int xSnprintf(char* buffer, unsigned long size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int xVsnprintf(char* buffer, unsigned long size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// A blank becomes '+', letters and digits stay, every other byte becomes
// '%' and two lower-case hexadecimal digits.
std::string xURLEncode(const char* s);
std::string xURLEncode(const std::string& s);
// In place: '+' becomes a blank, '%' and two hexadecimal digits that byte;
// a '%' without two digits stays as it is.
char* xURLDecode(char* s);
std::string xURLDecode(const std::string& s);

// Standard strings.
void MakeLower(std::string& s);
void MakeUpper(std::string& s);
std::string MakeLowerCase(const char* s);
std::string MakeUpperCase(const char* s);
// Remove leading or trailing blanks and tabs; a string of nothing else is
// left unchanged.
void TrimLeft(std::string& s);
void TrimRight(std::string& s);
std::string trimLeft(const std::string& s, const std::string& set);
std::string trimRight(const std::string& s, const std::string& set);
std::string trim(const std::string& s, const std::string& set);
// Empty or blanks only.
bool empty(const std::string& s);
bool StrICmp(const std::string& a, const std::string& b);
// Every occurrence, left to right; inserted text is not searched again.
void Replace(std::string& s, const std::string& from, const std::string& to);

// Orders maps and sets without regard to ASCII case.
struct NoCaseCompare {
    static bool nocase_compare(unsigned char c1, unsigned char c2);
    bool operator()(const std::string& a, const std::string& b) const;
};
