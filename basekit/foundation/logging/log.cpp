/*
 * Decides from a switch file whether logging is on, formats log lines and writes them to the
 * debugger output and one shared file. Each Log keeps its own atomic flag, so a disabled log
 * returns before it formats anything. Enabled calls run from the level method through Write to
 * FormatLine, then to both outputs, and for ERROR and FATAL on to the broadcast. One lock guards
 * the shared file, another the list of module logs.
 */
#include "basekit/foundation/logging/log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "basekit/foundation/logging/logbroadcast.h"
#include "basekit/foundation/logging/logfile.h"
#include "platform/clock.h"
#include "platform/debugout.h"
#include "platform/file.h"

namespace zr {
namespace log {
namespace {

constexpr char kAccessCode[] = CASINO_LOG_ACCESS_CODE;
constexpr size_t kAccessCodeLength = sizeof(kAccessCode) - 1;
constexpr size_t kBufferSize = 10000;

// Compares without an early exit, so timing tells nothing of the code.
bool EqualsAccessCode(const char* word, size_t length) {
    // A wrong length already marks a difference here, but the loop still runs over the whole code,
    // taking missing characters as 0.
    unsigned diff = length == kAccessCodeLength ? 0u : 1u;
    for (size_t i = 0; i < kAccessCodeLength; ++i) {
        unsigned char c = i < length ? static_cast<unsigned char>(word[i]) : 0u;
        diff |= c ^ static_cast<unsigned char>(kAccessCode[i]);
    }
    return diff == 0;
}

struct SharedLogFile {
    std::mutex lock;
    LogFile file;
    SharedLogFile() {
        file.SetName("logs/log.txt", true);
        file.EnableTruncation(true);
        // 10 * 1024 * 1024 bytes; a line that would bring the file to this size empties it first.
        file.SetTruncationSize(10485760);
    }
};

SharedLogFile& Shared() {
    static SharedLogFile* shared = new SharedLogFile;  // lives until process exit
    return *shared;
}

// The module logs, never freed: code that runs while the process ends may
// still log through them.
struct ModuleLogs {
    std::mutex lock;
    // A deque, because emplace_back leaves references to earlier elements valid and MakeModuleLog
    // hands such references out for good. A vector would move the logs when it grows.
    std::deque<Log> logs;
};

ModuleLogs& Modules() {
    static ModuleLogs* modules = new ModuleLogs;
    return *modules;
}

} // namespace

bool ReadLoggingSwitch() {
    platform::File file = platform::File::Open("log.cas", platform::File::kRead);
    if (!file.IsOpen()) return false;
    // The first word: leading white space skipped, then up to the next one.
    char buf[256];
    std::string word;
    bool started = false;
    bool done = false;
    while (!done) {
        size_t n = 0;
        if (!file.ReadAll(buf, sizeof buf, n) || n == 0) break;
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(buf[i]);
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
            if (!started) {
                if (space) continue;
                started = true;
            }
            // One character more than the code has is enough to prove a mismatch, so a long word
            // ends the reading early: for a code of, say, 8 characters at most 9 are kept.
            if (space || word.size() > kAccessCodeLength) {
                done = true;
                break;
            }
            word.push_back(static_cast<char>(c));
        }
    }
    return EqualsAccessCode(word.data(), word.size());
}

Log::Log(const char* name) : name_(name ? name : ""), enabled_(ReadLoggingSwitch()) {}

Log::Log() : enabled_(ReadLoggingSwitch()) {}

// An atomic cannot be copied, so its value is passed on by hand. The copy does not read the switch
// file and is not in the module list.
Log::Log(const Log& other) : name_(other.name_), enabled_(other.IsEnabled()) {}

Log& Log::operator=(const Log& other) {
    name_ = other.name_;
    set_release_log(other.IsEnabled());
    return *this;
}

const Log& Log::MakeModuleLog(const char* name) {
    ModuleLogs& modules = Modules();
    std::lock_guard<std::mutex> lock(modules.lock);
    modules.logs.emplace_back(name);
    return modules.logs.back();
}

void RereadModuleLogSwitches() {
    ModuleLogs& modules = Modules();
    std::lock_guard<std::mutex> lock(modules.lock);
    if (modules.logs.empty()) return;
    bool enabled = ReadLoggingSwitch();
    for (Log& log : modules.logs) log.set_release_log(enabled);
}

bool Log::ReadConfiguration(const char* /*fileName*/) { return true; }

std::string Log::FormatLine(const char* name, const char* level, const char* message) {
    int64_t seconds = 0;
    int32_t micros = 0;
    platform::GetClock().WallTime(seconds, micros);
    time_t t = static_cast<time_t>(seconds);
    struct tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S", &utc);

    char line[kBufferSize];
    int n = std::snprintf(line, sizeof line, "%s: %s - %s %s\n", stamp, name, level, message);
    if (n < 0) return std::string();
    // snprintf returns the length the full line would have: for 10,020 the buffer holds 9,999
    // characters and the terminator, and the cut takes the line feed too.
    size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    return std::string(line, len);
}

void Log::Write(const char* level, const char* format, va_list args) const {
    if (!IsEnabled() || !format || !*format) return;
    SharedLogFile& shared = Shared();

    char message[kBufferSize];
    int n = std::vsnprintf(message, sizeof message, format, args);
    if (n < 0) return;
    // FormatLine adds its own line feed, so those at the end of the message are removed:
    // "done\n\n" still ends in just one.
    size_t len = std::strlen(message);
    while (len > 0 && message[len - 1] == '\n') message[--len] = '\0';

    std::string line = FormatLine(name_.c_str(), level, message);
    platform::OutputDebugString(line.c_str());
    {
        // Released before the broadcast: this mutex is not recursive, so a line logged by the same
        // thread during the broadcast would otherwise block on it.
        std::lock_guard<std::mutex> lock(shared.lock);
        shared.file.Write(line.data(), static_cast<int>(line.size()));
    }
    if (std::strcmp(level, "ERROR") == 0 || std::strcmp(level, "FATAL") == 0) {
        xLogBroadcastError(line.c_str());
    }
}

// Defines one level method. The return type is pasted onto ZR_LOG_RETURN_, so void adds nothing
// and bool adds "return false;" after va_end.
#define ZR_LOG_LEVEL(method, word, result)     \
    result Log::method(const char* format, ...) const { \
        va_list args;                            \
        va_start(args, format);                  \
        Write(word, format, args);               \
        va_end(args);                            \
        ZR_LOG_RETURN_##result                   \
    }
#define ZR_LOG_RETURN_void
#define ZR_LOG_RETURN_bool return false;

ZR_LOG_LEVEL(Debug, "DEBUG", void)
ZR_LOG_LEVEL(Info, "INFO", void)
ZR_LOG_LEVEL(Warning, "WARN", void)
ZR_LOG_LEVEL(Error, "ERROR", bool)
ZR_LOG_LEVEL(Fatal, "FATAL", bool)

} // namespace log
} // namespace zr
