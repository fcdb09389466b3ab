/*
 * Checks crash reports in two ways: written directly from a hand-made siginfo_t, and written by
 * the installed handler during real faults. The faults happen in child processes, which leave
 * crash.txt behind for the parent to read under the same relative name. A last test installs and
 * restores the handlers within the test process itself.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/crash.h"
#include "tests/support/testenv.h"

namespace {

// At file scope because a signal handler gets no argument of its own; InstallOverDefault fills it
// and ReportAndChain reads it.
platform::SavedCrashHandlers g_previous;

// The report has to come first: chaining to the default action ends the process.
void ReportAndChain(int signal, siginfo_t* info, void* context) {
    platform::WriteCrashReport("crash.txt", signal, info, context);
    platform::ChainCrashSignal(g_previous, signal, info, context);
}

// The sanitizers catch SIGSEGV themselves: start from the default action.
void InstallOverDefault() {
    // Must come before the install, which saves the action in force at that moment as the one to
    // chain to.
    std::signal(SIGSEGV, SIG_DFL);
    platform::InstallCrashHandlers(&ReportAndChain, g_previous);
}

volatile bool g_forever = true;

// The volatile frame and the addition after the call keep this from becoming a loop, so each level
// really takes over 1024 bytes of stack until it runs out.
int Recurse(volatile int depth) {
    if (!g_forever) return 0;
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + frame[0];
}

class CrashTest : public TempDirTest {};

TEST_F(CrashTest, ReportNamesSignalAddressRegistersAndFrames) {
    siginfo_t info{};
    info.si_signo = SIGSEGV;
    info.si_code = SEGV_MAPERR;
    info.si_addr = reinterpret_cast<void*>(0x1234);
    // Real register values of this thread, since the report prints them from the context.
    ucontext_t context;
    ASSERT_EQ(getcontext(&context), 0);
    ASSERT_TRUE(platform::WriteCrashReport("crash.txt", SIGSEGV, &info, &context));
    std::string report = testenv::ReadFile("crash.txt");
    // rfind with position 0 matches at the start or not at all, so this is a prefix check.
    EXPECT_EQ(report.rfind("Crash report\nSignal: SIGSEGV (11) code 1\nAddress: 0x0000000000001234\nProcess: ", 0), 0u)
        << report;
    EXPECT_NE(report.find("  rip 0x"), std::string::npos);
    EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);
    EXPECT_NE(report.find("platform_tests"), std::string::npos) << "frames of the program";
    struct stat st;
    ASSERT_EQ(stat("crash.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(platform::WriteCrashReport("no/such/folder/crash.txt", SIGSEGV, &info, &context));
}

TEST_F(CrashTest, FaultEndsWithTheDefaultActionAfterTheReport) {
    EXPECT_EXIT(
        {
            InstallOverDefault();
            volatile int* volatile address = reinterpret_cast<volatile int*>(16);  // not folded away
            *address = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_NE(testenv::ReadFile("crash.txt").find("Address: 0x0000000000000010"), std::string::npos);
}

// An overflowed stack has no room for the handler's own frame, so a report can exist only if the
// handler ran on another stack.
TEST_F(CrashTest, StackOverflowIsReportedFromTheAlternateStack) {
    EXPECT_EXIT(
        {
            InstallOverDefault();
            Recurse(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_NE(testenv::ReadFile("crash.txt").find("Signal: SIGSEGV"), std::string::npos);
}

TEST_F(CrashTest, RestorePutsThePreviousHandlersBack) {
    struct sigaction before {};
    // A null new action makes sigaction a mere query.
    sigaction(SIGBUS, nullptr, &before);
    platform::SavedCrashHandlers saved;
    ASSERT_TRUE(platform::InstallCrashHandlers(&ReportAndChain, saved));
    struct sigaction now {};
    sigaction(SIGBUS, nullptr, &now);
    EXPECT_EQ(now.sa_sigaction, &ReportAndChain);
    EXPECT_TRUE(now.sa_flags & SA_ONSTACK);
    platform::RestoreCrashHandlers(saved);
    sigaction(SIGBUS, nullptr, &now);
    EXPECT_EQ(now.sa_sigaction, before.sa_sigaction);
}

} // namespace
