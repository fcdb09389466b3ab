// Patterns and subjects from outside: the input is a pattern, a zero byte
// and the subject. Matching ends within its step limits, and the captured
// texts lie inside the subject.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basekit/foundation/formats/regexp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const char* zero = static_cast<const char*>(std::memchr(text, '\0', size));
    const std::string pattern = zero ? std::string(text, zero) : std::string(text, size);
    const std::string subject = zero ? std::string(zero + 1, text + size) : std::string();
    RegExp re;
    const bool matched = re.Match(subject, pattern);
    const int count = re.GetCaptureCount();
    if (matched && count <= 0) std::abort();
    for (int i = 0; i < count && i < 16; ++i) {
        const std::string group = re.GetCapturedSubstring(i);
        if (group.size() > subject.size()) std::abort();
    }
    re.GetCapturedSubstring("name");
    return 0;
}
