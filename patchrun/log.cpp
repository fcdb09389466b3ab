/*
 * Formats log lines and writes them to standard error. The level methods pass their arguments as a
 * va_list to Write, which adds the UTC time, the log's name and the level. It flushes after each
 * line, so that no line waits in a buffer if the process is killed.
 */
#include "patchrun/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/error.h"

namespace patchrun {
namespace {

__attribute__((format(printf, 3, 0))) void Write(const char* name, const char* level, const char* format,
                                                 va_list args) {
    // A text of more than 2047 bytes is cut there.
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    const std::time_t now = static_cast<std::time_t>(platform::UnixTime());
    std::tm utc{};
    char stamp[32] = "";
    if (gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S", &utc);
    std::fprintf(stderr, "%s: %s - %s %s\n", stamp, name, level, text);
    std::fflush(stderr);
}

} // namespace

// Call it before anything that may set another last error.
std::string LastErrorText() { return platform::ErrorText(platform::GetLastError()); }

void Log::Info(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    Write(name_, "INFO", format, args);
    va_end(args);
}

void Log::Warning(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    Write(name_, "WARN", format, args);
    va_end(args);
}

bool Log::Error(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    Write(name_, "ERROR", format, args);
    va_end(args);
    return false;
}

} // namespace patchrun
