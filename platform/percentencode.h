#pragma once
// Percent-encoding of text for addresses and names: every byte but ASCII
// letters, digits and the characters the caller keeps becomes %XX.
#include <string>

#include "platform/export.h"

namespace platform {

// The text with every byte but ASCII letters, digits and those in keep as
// %XX (upper-case hexadecimal).
PLATFORM_API std::string PercentEncode(const std::string& text, const char* keep);

} // namespace platform
