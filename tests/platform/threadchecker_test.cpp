/*
 * Checks which thread counts as the owner of a ThreadChecker, and that misuse from another thread
 * ends the process. Debug builds ask the checker directly, then through the macro, then through a
 * real window shown or destroyed from a second thread. With NDEBUG defined those tests are
 * compiled out, and a single one expects the check to pass on a foreign thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/threadchecker.h"
#include "platform/window.h"

namespace {

#ifndef NDEBUG

// The join comes before the return, so the lambda's references stay valid and `result` is read
// only after the other thread has written it.
bool OnOtherThread(const platform::ThreadChecker& checker) {
    bool result = false;
    std::thread([&] { result = checker.CalledOnOwnerThread(); }).join();
    return result;
}

TEST(ThreadChecker, OwnerIsTheCreatorUntilDetached) {
    platform::ThreadChecker checker;
    EXPECT_TRUE(checker.CalledOnOwnerThread());
    EXPECT_FALSE(OnOtherThread(checker));

    // Asking is what claims a detached checker, so the order matters: had this thread asked first,
    // it would have become the owner again and both expectations would turn round.
    checker.Detach();
    EXPECT_TRUE(OnOtherThread(checker));  // the first thread to ask takes it
    EXPECT_FALSE(checker.CalledOnOwnerThread());
}

TEST(ThreadCheckerDeathTest, TheMacroAbortsOnAnotherThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::ThreadChecker checker;
    CASINO_CHECK_OWNER_THREAD(checker);  // passes on the owner
    EXPECT_DEATH(std::thread([&] { CASINO_CHECK_OWNER_THREAD(checker); }).join(),
                 "called on a thread that does not own the object");
}

TEST(ThreadCheckerDeathTest, WindowsAreShownAndDestroyedByTheirThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::SetWindowBackend(platform::WindowBackend::Memory);
    platform::WindowClass wc;
    wc.name = "ThreadCheckerTest";
    wc.proc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) {
        return platform::DefWindowProc(w, m, wp, lp);
    };
    ATOM atom = platform::RegisterWindowClass(wc);
    ASSERT_NE(atom, 0);
    HWND window = platform::CreateWindowEx(0, "ThreadCheckerTest", "", 0, 0, 0, 10, 10, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_DEATH(std::thread([&] { platform::ShowWindow(window, platform::SW_SHOW); }).join(),
                 "does not own the object");
    EXPECT_DEATH(std::thread([&] { platform::DestroyWindow(window); }).join(), "does not own the object");
    // The death statements ran in child processes, so this process still has its window, and the
    // thread that made it can destroy it.
    EXPECT_TRUE(platform::DestroyWindow(window));
    platform::UnregisterWindowClass(atom, nullptr);
}

#else

TEST(ThreadChecker, ReleaseBuildsPassEveryCheck) {
    platform::ThreadChecker checker;
    bool result = false;
    std::thread([&] { result = checker.CalledOnOwnerThread(); }).join();
    EXPECT_TRUE(result);
}

#endif

} // namespace
