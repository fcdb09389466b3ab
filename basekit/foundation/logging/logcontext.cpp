#include "basekit/foundation/logging/logcontext.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "basekit/foundation/threads/threadlocal.h"

// The thread's composed context line has no reader in this system, so the
// contexts only keep their place in the thread's list and their text.
namespace zr {
namespace log {

Context::Context(const char* format, ...) {
    if (SThreadGlobals* thread = xThreadLocalData_Get()) thread->logContexts.push_back(this);
    va_list args;
    va_start(args, format);
    SetV(format, args);
    va_end(args);
}

Context::~Context() {
    if (SThreadGlobals* thread = xThreadLocalData_Get()) {
        auto& list = thread->logContexts;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) list.erase(it);
    }
}

void Context::Set(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetV(format, args);
    va_end(args);
}

void Context::SetV(const char* format, va_list args) {
    char buffer[kTextSize];
    buffer[0] = '\0';
    if (format) std::vsnprintf(buffer, sizeof buffer, format, args);
    m_text = buffer;
}

} // namespace log
} // namespace zr
