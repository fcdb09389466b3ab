// The rules of the input validation.
#include "lobbykit/validation/rule.h"

#include <climits>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/regexp.h"
#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/logging/log.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.rule")

// Value 0 of the current item as a 32-bit number.
bool ReadLimit(CNDRX& container, int32_t& limit) {
    // Where long has 64 bits, the range test keeps a value such as 4294967299 from being cut to 3.
    // On failure the limit keeps its old value.
    long value = 0;
    if (!container.GetLong(0, &value) || value < INT32_MIN || value > INT32_MAX) return false;
    limit = static_cast<int32_t>(value);
    return true;
}

}  // namespace

long CountCharacters(const std::string& value) {
    // The decoder counts positions in int: longer texts are not typed.
    const int size = value.size() > INT_MAX ? INT_MAX : static_cast<int>(value.size());
    long count = 0;
    for (int pos = 0; pos < size; ++count) {
        const int start = pos;
        // A failed decode, or one that did not advance, moves on one byte from the start, so the
        // loop ends for any input. The bytes "a", 0xFF, "b" count as 3.
        if (ConvertUTF8toUSC4Char(value, pos) < 0 || pos <= start) pos = start + 1;
    }
    return count;
}

void Rule::ReadNameAndMessage(CNDRX& container) {
    const char* keyword = container.GetKeyword();
    // Assigning a null pointer to a std::string is undefined, so a missing keyword or text becomes
    // an empty string.
    name_ = keyword ? keyword : "";
    const char* message = container.GetString(1);
    errorMessage_ = message ? message : "";
}

bool StringMinLength::Init(CNDRX& container) {
    ReadNameAndMessage(container);
    if (!ReadLimit(container, minimum_)) return Logger().Error("StringMinLength::Init(): Failed to read minimum length");
    return true;
}

// With a minimum of 3, "ab" counts 2 and fails; an empty value passes only when the minimum is 0
// or less.
bool StringMinLength::Validate(const std::string& value) { return CountCharacters(value) >= minimum_; }

bool StringMaxLength::Init(CNDRX& container) {
    ReadNameAndMessage(container);
    if (!ReadLimit(container, maximum_)) return Logger().Error("StringMaxLength::Init(): Failed to read maximum length");
    return true;
}

// The limit itself passes: with 16, sixteen characters are accepted and seventeen are not. A
// negative maximum passes nothing, since no count is below 0.
bool StringMaxLength::Validate(const std::string& value) { return CountCharacters(value) <= maximum_; }

bool RegExpRule::Init(CNDRX& container) {
    ReadNameAndMessage(container);
    const char* pattern = container.GetString(0);
    if (!pattern) return Logger().Error("RegExpRule::Init(): Failed to read pattern");
    // Only the text is kept; the pattern is not tried here, so a malformed one shows up in
    // Validate and not as a failed Init.
    pattern_ = pattern;
    return true;
}

bool RegExpRule::Validate(const std::string& value) {
    RegExp expression;
    return expression.Match(value, pattern_);
}

}  // namespace common
