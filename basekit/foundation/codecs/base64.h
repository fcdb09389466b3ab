#pragma once
// Base64 with the standard alphabet and '=' padding; the encoder breaks its
// output into lines of 76 characters, the decoder skips white space.
#include <string>

#include "basekit/export.h"

namespace Base64 {

enum B64_RETCODE { B64_OK = 0, B64_BAD_CHARACTER = 1, B64_BUFFER_TOO_SMALL = 2 };

BASEKIT_API B64_RETCODE Encode(const unsigned char* data, unsigned int length, std::string& text);
// length: in, the capacity of out; out, the bytes written (0 after an error).
BASEKIT_API B64_RETCODE Decode(const std::string& text, unsigned char* out, unsigned int& length);

} // namespace Base64
