#pragma once
// UTF-8 and UCS-4 conversions. UCS-4 strings are arrays of int code points
// ended by 0; UTF-16 comes in as char16_t units.
#include <string>

#include "basekit/export.h"

// Decodes the sequence at pos and moves pos past the bytes examined; -1 for
// a bad or cut sequence or pos at the end.
BASEKIT_API int ConvertUTF8toUSC4Char(const std::string& s, int& pos);
// Decodes into out until the first error or code point 0, which becomes
// the terminator; at most max - 1 code points are stored. A null out only
// walks. Returns the number of code points stored.
BASEKIT_API int ConvertUFT8StringToUCS4(const std::string& s, int* out, int max);
BASEKIT_API int GetStringUTF8Length(const std::string& s);
// Appends 1 to 4 bytes; false, appending nothing, from 0x110000 on.
BASEKIT_API bool ConvertUSC4CharToUTF8(int codePoint, std::string& out);
BASEKIT_API bool ConvertUCS2StringToUTF8(const int* s, std::string& out);
// n UTF-16 units (an unpaired surrogate becomes U+FFFD), then as
// ConvertUFT8StringToUCS4.
BASEKIT_API int ConvertUFT16StringToUCS4(const char16_t* s, int n, int* out, int max);
BASEKIT_API int GetStringLength(const int* s);
BASEKIT_API bool IsStringEqual(const int* a, const int* b);
// Numeric character references ("&#233;") become UTF-8, every other byte
// is copied. A number out of range, negative, without digits or a
// surrogate ends the text there.
BASEKIT_API std::string ConvertHTMLAnsiToUTF8(const std::string& s);
