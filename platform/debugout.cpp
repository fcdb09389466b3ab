/*
 * Writes debug text unbuffered to standard error while an environment variable exists, even with
 * an empty value.
 */
#include "platform/debugout.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

bool DebugOutputEnabled() { return std::getenv("BASEKIT_DEBUG_OUTPUT") != nullptr; }

void OutputDebugString(const char* text) {
    if (!text || !DebugOutputEnabled()) return;
    size_t len = std::strlen(text);
    // write may take only part of the text; the loop sends the rest.
    while (len > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

} // namespace platform
