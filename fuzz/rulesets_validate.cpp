// An arbitrary definition file read by the validator, then values checked
// against its rulesets. The first byte says whether unknown ruleset types
// are allowed; the rest is the definition text, a zero byte, the value, a
// zero byte and one more ruleset name. The value is checked against that
// name and the registration's four, with and without stop-at-first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/tempfolder.h"
#include "lobbykit/validation/rulesetvalidator.h"

namespace {

// The text up to the next zero byte; from moves behind it.
std::string Take(const char*& from, const char* end) {
    const char* zero = static_cast<const char*>(std::memchr(from, '\0', static_cast<size_t>(end - from)));
    const std::string part(from, zero ? zero : end);
    from = zero ? zero + 1 : end;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("rulesets-fuzz");
    if (size == 0) return 0;
    const char* from = reinterpret_cast<const char*>(data + 1);
    const char* end = reinterpret_cast<const char*>(data + size);
    const std::string definition = Take(from, end);
    const std::string value = Take(from, end);
    const std::string name = Take(from, end);
    fuzzfiles::WriteFile("rules.xrs", reinterpret_cast<const uint8_t*>(definition.data()), definition.size());

    common::RulesetValidator validator;
    validator.Init("rules.xrs", data[0] & 1);
    for (const std::string& ruleset : {name, std::string("Username"), std::string("Password"),
                                       std::string("Email"), std::string("PromoCode")}) {
        for (bool stopAtFirst : {false, true}) {
            const bool valid = validator.Validate(ruleset, value, stopAtFirst);
            if (valid && !validator.GetErrorMessages().empty()) std::abort();
            if (stopAtFirst && validator.GetErrorMessages().size() > 1) std::abort();
        }
    }
    return 0;
}
