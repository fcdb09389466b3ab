/*
 * Turns a printf-style call into one time-stamped line of a log file. Printf builds the whole line
 * on the caller's thread without the lock, then hands it to Write, which holds the lock for both
 * the open check and the single write. SetLogging takes the same lock, so the file cannot close in
 * the middle of a line.
 */
#include "membernote/logger.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/clock.h"

namespace membernote {
namespace {

// "%d-%02d-%02d %02d:%02d:%02d" of the local time now.
std::string TimeStamp() {
    const time_t now = static_cast<time_t>(platform::UnixTime());
    tm local{};
    if (!localtime_r(&now, &local)) return std::string();
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

} // namespace

Logger& Logger::Instance() {
    static Logger logger;
    return logger;
}

void Logger::SetLogging(bool on, const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!on) {
        file_.Close();
        return;
    }
    if (file_.IsOpen()) return;
    // The log is the user's own: nobody else reads it.
    file_ =
        platform::File::Open(path, platform::File::kWrite, platform::File::kCreate | platform::File::kTruncate, 0600);
}

int Logger::Write(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!file_.IsOpen()) return 0;
    return file_.WriteAll(line.data(), line.size()) ? 0 : -1;
}

int Logger::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up the argument list it is given, so it works on a copy and args
    // stays fresh for the real formatting.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0) vsnprintf(text.data(), text.size(), format, args);
    va_end(args);

    std::string line = TimeStamp();
    line += '\t';
    if (length > 0) line.append(text.data(), static_cast<size_t>(length));
    line += '\n';
    // The stamp and tab normally take 20 characters, so up to 2026 characters of text still fit
    // with the newline.
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    return Write(line);
}

} // namespace membernote
