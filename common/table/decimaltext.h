#pragma once
// Decimal numbers in the texts of chat commands and game settings.
#include "common/export.h"

namespace protocol {

// The decimal number at the start of text (after blanks, with an optional
// sign) as the C library's atoi reads it, but clamped to 32 bits where atoi
// would overflow; 0 for null or a text that does not start with one.
COMMON_API long ReadDecimal(const char* text);

} // namespace protocol
