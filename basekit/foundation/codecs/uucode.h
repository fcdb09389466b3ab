#pragma once
// uuencoding without begin and end lines.

#include "basekit/export.h"

// Lines of 45 bytes, each: a count character, four characters per three
// bytes, a line feed; a 6-bit 0 is written as a blank. Returns the number
// of characters written (no terminator).
BASEKIT_API unsigned long UUEncode(const char* in, char* out, unsigned long n);
// Decodes n characters of text into out, writing at most outSize bytes
// (a line announces its own count, so the output can be larger than the
// input). Returns the number of bytes written.
BASEKIT_API unsigned long UUDecode(const char* in, char* out, unsigned long n, unsigned long outSize);
