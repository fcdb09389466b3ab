// Unnamed semaphores, the mutex paired with an event, and thread handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#include "platform/error.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "tests/platform/peers.h"

using platform::WaitResult;

TEST(PlatformSemaphore, CountsUpToItsMaximum) {
    // The count goes 2, 1, 0, then both further waits time out. Release(3) fills it to 3; one more
    // would pass the maximum, so it is refused and the count stays 3.
    platform::Semaphore s(2, 3);
    EXPECT_EQ(s.Wait(0), WaitResult::kAcquired);
    EXPECT_EQ(s.Wait(0), WaitResult::kAcquired);
    EXPECT_EQ(s.Wait(0), WaitResult::kTimeout);
    EXPECT_EQ(s.Wait(1), WaitResult::kTimeout);
    EXPECT_TRUE(s.Release(3));
    EXPECT_FALSE(s.Release(1));
    EXPECT_EQ(platform::GetLastError(), EOVERFLOW);
    EXPECT_EQ(s.Count(), 3u);
}

TEST(PlatformSemaphore, ReleaseWakesAWaiter) {
    platform::Semaphore s(0, 1);
    // Either order passes: a release that comes before the wait leaves a count of 1 for it to
    // take.
    std::thread waiter([&] { EXPECT_EQ(s.Wait(platform::kInfinite), WaitResult::kAcquired); });
    EXPECT_TRUE(s.Release());
    waiter.join();
    EXPECT_EQ(s.Count(), 0u);
}

TEST(MutexWithEvent, TakesTheMutexOnlyTogetherWithTheEvent) {
    platform::MutexWithEvent m;
    // The mutex is free here but the event is not set; the wait must leave the mutex untouched,
    // which the count of releases below confirms.
    EXPECT_EQ(m.WaitMutexAndEvent(0), WaitResult::kTimeout);
    EXPECT_EQ(m.WaitMutex(0), WaitResult::kAcquired);
    m.SetEvent();
    // Held here: another thread gets neither, even with the event set.
    std::thread([&] {
        EXPECT_EQ(m.WaitMutexAndEvent(0), WaitResult::kTimeout);
        EXPECT_EQ(m.WaitMutex(0), WaitResult::kTimeout);
        EXPECT_FALSE(m.ReleaseMutex());
        EXPECT_EQ(platform::GetLastError(), EPERM);
    }).join();
    EXPECT_EQ(m.WaitMutexAndEvent(0), WaitResult::kAcquired) << "recursive for the owner";
    EXPECT_TRUE(m.ReleaseMutex());
    EXPECT_TRUE(m.ReleaseMutex());
    // Two holds, from the plain wait and the recursive one, need two releases. A third fails, so
    // the timed-out wait kept no hold.
    EXPECT_FALSE(m.ReleaseMutex());
    m.ResetEvent();
    EXPECT_FALSE(m.IsEventSet());
}

TEST(MutexWithEvent, AWaiterForBothWakesWhenTheEventIsSet) {
    platform::MutexWithEvent m;
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        got = m.WaitMutexAndEvent(platform::kInfinite) == WaitResult::kAcquired;
        m.ReleaseMutex();
    });
    // This wait would hang if the waiter kept the mutex while it waits for the event.
    ASSERT_EQ(m.WaitMutex(platform::kInfinite), WaitResult::kAcquired);
    m.SetEvent();
    EXPECT_FALSE(got.load()) << "the mutex is still held";
    EXPECT_TRUE(m.ReleaseMutex());
    waiter.join();
    EXPECT_TRUE(got.load());
}

namespace {
uint32_t WaitForGate(void* arg) {
    static_cast<peers::Gate*>(arg)->Wait();
    return 42;
}

struct SelfWait {
    // A pointer to the handle's variable, since the handle exists only once Start has returned;
    // the gate holds the thread back until then.
    std::unique_ptr<platform::Thread>* handle;
    peers::Gate started;
    // Starts as a value the test does not expect, so a result that was never stored would fail the
    // check.
    WaitResult result = WaitResult::kAcquired;
    int error = 0;
};

uint32_t WaitForItself(void* arg) {
    auto* s = static_cast<SelfWait*>(arg);
    s->started.Wait();
    s->result = (*s->handle)->Wait(platform::kInfinite);
    s->error = platform::GetLastError();
    return 0;
}

} // namespace

TEST(PlatformThread, KeepsItsExitCodeForEveryWaiter) {
    peers::Gate latch;
    auto thread = platform::Thread::Start(WaitForGate, &latch);
    ASSERT_NE(thread, nullptr);
    uint32_t code = 0;
    EXPECT_FALSE(thread->GetExitCode(code));
    EXPECT_EQ(thread->Wait(0), WaitResult::kTimeout);
    latch.Open();
    EXPECT_EQ(thread->Wait(platform::kInfinite), WaitResult::kAcquired);
    // The end stays visible: a successful wait does not use it up, for this thread or for another.
    EXPECT_EQ(thread->Wait(0), WaitResult::kAcquired);
    std::thread([&] { EXPECT_EQ(thread->Wait(platform::kInfinite), WaitResult::kAcquired); }).join();
    ASSERT_TRUE(thread->GetExitCode(code));
    EXPECT_EQ(code, 42u);
}

TEST(PlatformThread, WaitingForItselfFailsInsteadOfHanging) {
    SelfWait s;
    std::unique_ptr<platform::Thread> thread;
    s.handle = &thread;
    thread = platform::Thread::Start(WaitForItself, &s);
    ASSERT_NE(thread, nullptr);
    s.started.Open();
    ASSERT_EQ(thread->Wait(platform::kInfinite), WaitResult::kAcquired);
    EXPECT_EQ(s.result, WaitResult::kFailed);
    EXPECT_EQ(s.error, EDEADLK);
}

TEST(PlatformThread, ClosingTheHandleLeavesTheThreadRunning) {
    peers::Gate latch, done;
    struct Arg {
        peers::Gate* latch;
        peers::Gate* done;
    } arg{&latch, &done};
    auto thread = platform::Thread::Start(
        [](void* p) -> uint32_t {
            auto* a = static_cast<Arg*>(p);
            a->latch->Wait();
            a->done->Open();
            return 0;
        },
        &arg);
    ASSERT_NE(thread, nullptr);
    // The gate keeps the thread alive past this point. If closing the handle ended it, done would
    // never open and the test would hang.
    thread.reset();
    latch.Open();
    done.Wait();
}

// A lower priority is a higher nice value of that thread only.
TEST(PlatformThread, LowestPriorityRaisesTheThreadsNiceValue) {
    struct Arg {
        peers::Gate go;
        int nice = 0;
    } arg;
    errno = 0;
    const int mine = ::getpriority(PRIO_PROCESS, 0);
    auto thread = platform::Thread::Start(
        [](void* p) -> uint32_t {
            auto* a = static_cast<Arg*>(p);
            // Held until the priority is set, so the value read is the lowered one.
            a->go.Wait();
            // On Linux an id of 0 means the calling thread here, so this reads the thread's own
            // value and not one for the whole process.
            a->nice = ::getpriority(PRIO_PROCESS, 0);
            return 0;
        },
        &arg);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->SetPriority(platform::kThreadPriorityLowest));
    arg.go.Open();
    ASSERT_EQ(thread->Wait(platform::kInfinite), WaitResult::kAcquired);
    // Lowest is two levels down: from 0 the value becomes 4, from 17 it is capped at 19, the
    // highest nice value.
    EXPECT_EQ(arg.nice, std::min(19, mine + 4));  // two steps per level below normal
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), mine);
    EXPECT_TRUE(thread->SetPriority(platform::kThreadPriorityLowest));  // ended: nothing to do
}
