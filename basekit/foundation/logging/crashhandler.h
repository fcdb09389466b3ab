#pragma once
// Makes the process write a crash report "core.dmp" into the folder of its
// executable when it crashes, once per run, and then hands the crash on to
// the handler installed before. A program creates one object for the whole
// run, typically as the first local of its start-up function; destroying
// it puts the previous handler back.
#include <atomic>

#include "platform/crash.h"
#include "basekit/export.h"

class BASEKIT_API TopLevelExceptionFilter {
public:
    TopLevelExceptionFilter();
    ~TopLevelExceptionFilter();
    TopLevelExceptionFilter(const TopLevelExceptionFilter&) = delete;
    TopLevelExceptionFilter& operator=(const TopLevelExceptionFilter&) = delete;

    // Writes the report once, then chains to the previous handler (whose
    // default action ends the process).
    static void TopLevelFilter(int signal, platform::CrashSignalInfo* info, void* context);

    // The handlers this filter replaced; null while it is not installed.
    static platform::SavedCrashHandlers* m_oldTopLevelFilter;
    // Set by the first crash: a run writes at most one report.
    static std::atomic<bool> m_hasDumped;
};
