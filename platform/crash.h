#pragma once
// Crash reports: the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS) are caught on an alternate signal stack, a
// text report (signal, address, registers, backtrace; no memory contents)
// is written from async-signal-safe code, and the signal goes on to the
// handler that was installed before.
#include <csignal>

#include "platform/export.h"

namespace platform {

constexpr int kCrashSignalCount = 7;
PLATFORM_API extern const int kCrashSignals[kCrashSignalCount];

// What the kernel tells of a crash (the signal's details).
using CrashSignalInfo = siginfo_t;
using CrashHandler = void (*)(int signal, siginfo_t* info, void* context);

struct PLATFORM_API SavedCrashHandlers {
    struct sigaction actions[kCrashSignalCount];
};

// Sets up the alternate signal stack of the calling thread (so that a stack
// overflow is caught too), loads what the report needs beforehand, and
// installs handler for every crash signal, keeping the ones it replaces.
PLATFORM_API bool InstallCrashHandlers(CrashHandler handler, SavedCrashHandlers& previous);
// Puts the kept handlers back.
PLATFORM_API void RestoreCrashHandlers(const SavedCrashHandlers& previous);

// Async-signal-safe. Writes the report to path (created or replaced, mode
// 0600); false when the file cannot be created.
PLATFORM_API bool WriteCrashReport(const char* path, int signal, const siginfo_t* info, const void* context);

// Async-signal-safe. Makes one folder (mode 0777 under the umask); true
// when it exists afterwards.
PLATFORM_API bool MakeCrashReportFolder(const char* path);

// Async-signal-safe. Hands the signal to the kept handler: a handler
// function is called; the default action (or "ignore", which cannot hold
// for a fault) ends the process with the signal once this handler returns.
PLATFORM_API void ChainCrashSignal(const SavedCrashHandlers& previous, int signal, siginfo_t* info, void* context);

} // namespace platform
