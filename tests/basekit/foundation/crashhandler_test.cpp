/*
 * Tests the crash handler by raising real signals in child processes and reading the report file
 * they leave in the program folder. TopLevelExceptionFilter takes over the signal handlers while
 * it lives, passes signals on to the handler installed before it, and puts that one back when
 * destroyed.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "basekit/foundation/logging/crashhandler.h"
#include "platform/process.h"
#include "tests/support/testenv.h"

namespace {

// A signal handler may portably write just this kind of variable; volatile makes the normal code
// read it afresh.
volatile sig_atomic_t g_previousCalls = 0;

void CountingHandler(int, siginfo_t*, void*) { g_previousCalls = g_previousCalls + 1; }

// The report goes to the program folder; only this test writes it there.
TEST(CrashHandler, OneReportPerRunAndThePreviousHandlerAlwaysRuns) {
    const std::string dump = platform::ProgramFolder() + "/core.dmp";
    // A report left by an earlier run would make the first access check succeed by itself.
    unlink(dump.c_str());

    // The block runs in a child process, so its handlers and counter never reach the parent. The
    // counting handler must be installed before the filter, which then finds it as the previous
    // one. The first signal writes the report, which is deleted; the second must not write it
    // again. Exit code 7 stands for that plus two calls of the previous handler.
    EXPECT_EXIT(
        {
            struct sigaction previous {};
            previous.sa_sigaction = &CountingHandler;
            previous.sa_flags = SA_SIGINFO;
            sigaction(SIGSEGV, &previous, nullptr);
            TopLevelExceptionFilter filter;
            { TopLevelExceptionFilter second; }  // changes nothing, also when it goes
            raise(SIGSEGV);
            bool first = access(dump.c_str(), F_OK) == 0;
            unlink(dump.c_str());
            raise(SIGSEGV);
            bool again = access(dump.c_str(), F_OK) == 0;
            _exit(first && !again && g_previousCalls == 2 ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");

    // With the default action before it, the fault ends the process after the report.
    EXPECT_EXIT(
        {
            std::signal(SIGSEGV, SIG_DFL);
            TopLevelExceptionFilter filter;
            volatile int* volatile address = reinterpret_cast<volatile int*>(24);  // not folded away
            *address = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::string report = testenv::ReadFile(dump);
    unlink(dump.c_str());
    EXPECT_NE(report.find("Signal: SIGSEGV (11)"), std::string::npos) << report;
    // The child wrote to address 24, which is 0x18.
    EXPECT_NE(report.find("Address: 0x0000000000000018"), std::string::npos);
}

TEST(CrashHandler, DestructionRestoresThePreviousHandler) {
    struct sigaction before {};
    // A null new action merely queries the current handler and changes nothing.
    sigaction(SIGILL, nullptr, &before);
    {
        TopLevelExceptionFilter filter;
        EXPECT_NE(TopLevelExceptionFilter::m_oldTopLevelFilter, nullptr);
        struct sigaction now {};
        sigaction(SIGILL, nullptr, &now);
        EXPECT_EQ(now.sa_sigaction, &TopLevelExceptionFilter::TopLevelFilter);
    }
    EXPECT_EQ(TopLevelExceptionFilter::m_oldTopLevelFilter, nullptr);
    struct sigaction after {};
    sigaction(SIGILL, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

} // namespace
