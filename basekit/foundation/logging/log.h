#pragma once
// The one logging facility of the system. Every source module owns one
// Log named after it ("container.ndrx", "com.commnode", ...). Lines go to
// the debugger output and to "logs/log.txt"; logging of every level is on
// only when the first word of "log.cas" equals the logging access code.
#include <atomic>
#include <cstdarg>
#include <string>

#include "basekit/export.h"

#define ZR_LOG_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))

// Defines `const zr::log::Log& function()`: the log of one module, named
// `name`, made on first use (it reads the logging switch then) and kept for
// the process. One line per module, in the source file's unnamed namespace:
//   ZR_MODULE_LOG(Logger, "xml.paramio")
#define ZR_MODULE_LOG(function, name) \
    const ::zr::log::Log& function() { \
        static const ::zr::log::Log& moduleLog = ::zr::log::Log::MakeModuleLog(name); \
        return moduleLog; \
    }

namespace zr {
namespace log {

class BASEKIT_API Log {
public:
    explicit Log(const char* name);
    Log(const Log& other);
    Log& operator=(const Log& other);
    virtual ~Log() = default;

    // A module's log (see ZR_MODULE_LOG): made now, kept until the process
    // ends, and listed for RereadModuleLogSwitches.
    static const Log& MakeModuleLog(const char* name);

    void Debug(const char* format, ...) const ZR_LOG_PRINTF(2, 3);
    void Info(const char* format, ...) const ZR_LOG_PRINTF(2, 3);
    void Warning(const char* format, ...) const ZR_LOG_PRINTF(2, 3);
    // Error and Fatal always return false, so callers can return the call.
    bool Error(const char* format, ...) const ZR_LOG_PRINTF(2, 3);
    bool Fatal(const char* format, ...) const ZR_LOG_PRINTF(2, 3);

    void set_release_log(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    bool IsEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    const std::string& GetName() const { return name_; }

    static int GetMaxMessageLength() { return 10000; }
    // Reads nothing; kept for the callers that pass a configuration file.
    static bool ReadConfiguration(const char* fileName);

    // Builds the line "%s: %s - %s %s\n" (UTC time, name, level, message)
    // that Write appends; exposed for the error broadcast and the tests.
    static std::string FormatLine(const char* name, const char* level, const char* message);

private:
    Log();
    void Write(const char* level, const char* format, va_list args) const ZR_LOG_PRINTF(3, 0);

    std::string name_;
    std::atomic<bool> enabled_{false};
};

// Whether "log.cas" in the current folder switches logging on.
BASEKIT_API bool ReadLoggingSwitch();

// Every module log made so far reads "log.cas" in the current folder again,
// as if it were made now. A program reads the switch once per module; test
// programs, which give each test a folder of its own, call this on entering
// and leaving one.
BASEKIT_API void RereadModuleLogSwitches();

} // namespace log
} // namespace zr
