#include "platform/error.h"

#include <cstring>

namespace platform {
namespace {
thread_local int t_lastError = 0;
}

int GetLastError() { return t_lastError; }

void SetLastError(int error) { t_lastError = error; }

int SaveErrno() {
    t_lastError = errno;
    return t_lastError;
}

std::string ErrorText(int error) {
    char buf[256];
    buf[0] = '\0';
    // GNU strerror_r: returns a pointer to the text, which may or may not be buf.
    const char* text = strerror_r(error, buf, sizeof buf);
    return text ? std::string(text) : std::string();
}

} // namespace platform
