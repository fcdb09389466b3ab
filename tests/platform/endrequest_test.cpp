// Requests to end the program: once watched they are noted for the
// program's loop, also where the process started with them ignored and
// blocked; a second request ends the process; stopped watching, the
// dispositions from before hold again. Each case runs in a child process:
// signal dispositions belong to the whole process.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/endrequest.h"

namespace {

bool Pending(const char* name) {
    const char* pending = platform::PendingEndRequest();
    return pending && std::strcmp(pending, name) == 0;
}

TEST(EndRequestDeathTest, ARequestIsNotedAndASecondEndsTheProcess) {
    EXPECT_EXIT(
        {
            // As a program started in the background inherits them.
            signal(SIGTERM, SIG_IGN);
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
            if (platform::PendingEndRequest() || !platform::WatchEndRequests()) _exit(3);
            raise(SIGTERM);
            if (!Pending("SIGTERM")) _exit(4);
            raise(SIGINT);  // the program did not end by itself
            _exit(5);
        },
        testing::KilledBySignal(SIGINT), "");
}

TEST(EndRequestDeathTest, StoppedWatchingTheSystemsActionHoldsAgain) {
    EXPECT_EXIT(
        {
            signal(SIGTERM, SIG_DFL);
            if (!platform::WatchEndRequests()) _exit(3);
            raise(SIGINT);
            if (!Pending("SIGINT")) _exit(4);
            platform::StopWatchingEndRequests();
            raise(SIGTERM);
            _exit(5);
        },
        testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
