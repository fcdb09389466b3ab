#pragma once
// Crash reports for the support staff, switched on per machine: when the
// first word of "crash.cas" in the working folder is the switch token, a
// crash writes "reports/crash_report_<d>_<m>_<y>_<h>_<min>_<s>_.dmp" (UTC,
// no leading zeros) in the working folder and then goes on to the crash
// handler installed before (the program's own report, then the signal's
// default action, which ends the process).
//
// The report is the platform's text report (signal, address, registers,
// backtrace), never a copy of the process's memory, which holds passwords
// and session tokens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/crash.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API CrashDumpManager {
public:
    // Installs the handler when the switch file check passes; otherwise
    // does nothing. One installation per process: later objects do nothing.
    CrashDumpManager();

    // Writes the report (once per run), then hands the crash to the handler
    // installed before. Async-signal-safe.
    static void CrashHandler(int signal, platform::CrashSignalInfo* info, void* context);
    // True when path names an existing file that is not a folder.
    static int FileExists(const char* path);
    // Whether the first whitespace-separated word of "crash.cas" is the
    // switch token, exactly.
    static bool SwitchOn();
    // The report's name for a time (seconds since 1970, UTC), zero-ended in
    // out; false when it does not fit. Async-signal-safe.
    static bool GenerateFileName(int64_t utcSeconds, char* out, size_t size);

private:
    // "d_m_y_h_min_s" of the time at out; the characters written, 0 when
    // they do not fit. Async-signal-safe.
    static size_t GetDatePrefix(int64_t utcSeconds, char* out, size_t size);
};

} // namespace common
