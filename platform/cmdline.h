#pragma once
// Windows command lines: a parameter string is split into an argument
// vector by the rules of the Microsoft C runtime, and an argument vector
// is joined back into such a string (for log lines).
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {

// Blanks and tabs separate arguments outside double quotes. 2n backslashes
// before a quote give n backslashes and the quote opens or closes a quoted
// part; 2n+1 backslashes give n backslashes and a literal quote; other
// backslashes are literal. Inside a quoted part "" is a literal quote.
PLATFORM_API std::vector<std::string> SplitCommandLine(const std::string& parameters);

// The argument quoted so that SplitCommandLine gives it back unchanged.
PLATFORM_API std::string QuoteArgument(const std::string& argument);
PLATFORM_API std::string JoinCommandLine(const std::vector<std::string>& arguments);

} // namespace platform
