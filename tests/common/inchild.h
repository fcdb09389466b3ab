#pragma once
// Runs a test body in a child process: for code over process-wide state
// that lives until exit (the module statuses are saved when the process
// ends). The child's checks count: its result is whether any failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "tests/platform/peers.h"

// Fails the test when the child's checks failed. With exitNormally the
// child ends through exit(), which runs the destructors of static objects.
inline void InChild(const std::function<void()>& body, bool exitNormally = false) {
    peers::Child child([&](peers::Child&) {
        body();
        const int code = ::testing::Test::HasFailure() ? 1 : 0;
        std::fflush(stdout);
        if (exitNormally) std::exit(code);
        return code;
    });
    ASSERT_TRUE(child.Started());
    // A body may run whole programs, each with waits of its own: the child
    // is given until shortly before the test's own time-out ends it.
    EXPECT_EQ(child.Wait(240000), 0) << "the child's checks failed or it did not end within 240 s (see above)";
}
