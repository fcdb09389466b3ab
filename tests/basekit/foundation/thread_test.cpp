// CThread: the run loop, its thread-local record, stopping and results.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "basekit/foundation/threads/threadlocal.h"
#include "basekit/foundation/threads/thread.h"
#include "platform/thread.h"
#include "tests/support/testenv.h"

namespace {

class ThreadTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    bool Logged(const std::string& text) const {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }
};

// Counts its calls; returns 0 at call number stopAt (never when 0) and
// lets the test wait until a number of calls were made.
class CountingThread : public CThread {
public:
    explicit CountingThread(int stopAt = 0) : stopAt_(stopAt) {}
    // Stops here and not in the base class alone: the thread calls the overridden callback and
    // uses the lock and counters of this class, which are gone once the base destructor runs.
    ~CountingThread() override { Stop(); }

    int ThreadCallback(void* thread) override {
        thread_local int run = 0;  // which run this thread belongs to
        std::lock_guard<std::mutex> lock(lock_);
        // A new thread starts with run at 0 and takes the next number on its first call. After a
        // second start runs_ is 2, so a late call from the first thread, whose run is still 1, is
        // noticed by the next line.
        if (run == 0) run = ++runs_;
        if (run != runs_) oldRunCalledLate_ = true;
        ++calls_;
        self_ = thread;
        // Has to be asked for in the callback, since the answer depends on the calling thread.
        record_ = xThreadLocalData_Get();
        changed_.notify_all();
        // calls_ is at least 1 by now, so a stopAt_ of 0 never matches.
        return calls_ == stopAt_ ? 0 : 1;
    }
    bool WaitForCalls(int count) {
        std::unique_lock<std::mutex> lock(lock_);
        // Returns at once when the count was already reached, so no call is missed; the time limit
        // turns a hang into a failed check.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return calls_ >= count; });
    }
    int Calls() {
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }
    void* Self() {
        std::lock_guard<std::mutex> lock(lock_);
        return self_;
    }
    int Runs() {
        std::lock_guard<std::mutex> lock(lock_);
        return runs_;
    }
    bool OldRunCalledLate() {
        std::lock_guard<std::mutex> lock(lock_);
        return oldRunCalledLate_;
    }
    SThreadGlobals* Record() {
        std::lock_guard<std::mutex> lock(lock_);
        return record_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int stopAt_;
    int calls_ = 0;
    int runs_ = 0;
    bool oldRunCalledLate_ = false;
    void* self_ = nullptr;
    // Kept only for comparing addresses, as the record may be gone when its thread has ended.
    SThreadGlobals* record_ = nullptr;
};

// Waits for the thread to end by itself. 98 means no handle or a failed wait, 99 that no code was
// written, and neither can pass for the expected 0. Call it before Stop, which gives the handle
// up.
uint32_t ExitCodeAfterEnd(CThread& thread) {
    platform::Thread* handle = thread.GetWin32Handle();
    uint32_t code = 99;
    if (!handle || handle->Wait(platform::kInfinite) != platform::WaitResult::kAcquired) return 98;
    handle->GetExitCode(code);
    return code;
}

std::atomic<int> g_refreshes{0};

} // namespace

TEST_F(ThreadTest, RunsTheCallbackWithItsOwnRecordUntilStopped) {
    CountingThread thread;
    EXPECT_EQ(thread.Running(), 0);
    EXPECT_EQ(thread.GetWin32Handle(), nullptr);
    ASSERT_EQ(thread.Start(0), 1);
    EXPECT_EQ(thread.Running(), 1);
    ASSERT_TRUE(thread.WaitForCalls(3));
    EXPECT_EQ(thread.Self(), &thread);
    EXPECT_NE(thread.Record(), nullptr);
    // The test's own thread has a record too, and the two must not be the same.
    EXPECT_NE(thread.Record(), xThreadLocalData_Get());
    EXPECT_EQ(thread.Stop(), 1);
    EXPECT_EQ(thread.Running(), 0);
    EXPECT_EQ(thread.GetWin32Handle(), nullptr);
    // Read after Stop, when the thread has ended; an equal count after the second Stop shows that
    // no callback ran in between.
    int calls = thread.Calls();
    EXPECT_EQ(thread.Stop(), 1);
    EXPECT_EQ(thread.Calls(), calls) << "nothing runs after Stop";
}

TEST_F(ThreadTest, ACallbackReturningZeroEndsTheThreadWithExitCodeZero) {
    CountingThread thread(1);
    ASSERT_EQ(thread.Start(0), 1);
    EXPECT_EQ(ExitCodeAfterEnd(thread), 0u);
    EXPECT_EQ(thread.Running(), 0);
    EXPECT_EQ(thread.Calls(), 1);
    EXPECT_EQ(thread.Stop(), 1);
}

TEST_F(ThreadTest, StartStopsThePreviousRun) {
    CountingThread thread;
    ASSERT_EQ(thread.Start(0), 1);
    ASSERT_TRUE(thread.WaitForCalls(1));
    ASSERT_EQ(thread.Start(0), 1);
    // Start has ended the first run before it returns, so the three further calls waited for can
    // only come from the second.
    int calls = thread.Calls();
    ASSERT_TRUE(thread.WaitForCalls(calls + 3));
    EXPECT_NE(thread.GetWin32Handle(), nullptr);
    EXPECT_EQ(thread.Running(), 1);
    EXPECT_EQ(thread.Stop(), 1);
    EXPECT_EQ(thread.Runs(), 2) << "each Start runs the callback on a thread of its own";
    EXPECT_FALSE(thread.OldRunCalledLate()) << "the first run ended before the second began";
}

TEST_F(ThreadTest, StopOfANeverStartedThreadSucceedsSilently) {
    CountingThread thread;
    EXPECT_EQ(thread.Stop(), 1);
    EXPECT_EQ(testenv::ReadFile("logs/log.txt"), "");
}

TEST_F(ThreadTest, WithoutItsRecordTheThreadEndsBeforeItsWork) {
    glb->tlsKeyValid = 0;  // LocalInit cannot make the record
    CountingThread thread;
    ASSERT_EQ(thread.Start(0), 1);
    uint32_t code = ExitCodeAfterEnd(thread);
    // Set back only after the thread has ended: it reads the flag while starting, and an earlier
    // change could let it get its record after all.
    glb->tlsKeyValid = 1;
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(thread.Calls(), 0);
    EXPECT_EQ(thread.Running(), 0) << "an owner waiting for the end sees it";
    EXPECT_EQ(thread.Stop(), 1);
}

TEST_F(ThreadTest, EveryThreadRefreshesItsLogContextsOnce) {
    xThread_SetLogContextRefresh([] { ++g_refreshes; });
    // The two threads make three callbacks in all, one and two. A count of 2 therefore shows one
    // refresh for each thread and not one for each callback.
    CountingThread a(1), b(2);
    ASSERT_EQ(a.Start(0), 1);
    ASSERT_EQ(b.Start(0), 1);
    EXPECT_EQ(ExitCodeAfterEnd(a), 0u);
    EXPECT_EQ(ExitCodeAfterEnd(b), 0u);
    xThread_SetLogContextRefresh(nullptr);
    EXPECT_EQ(g_refreshes.load(), 2);
}

namespace {
// Calls Stop on itself from its callback.
class SelfStoppingThread : public CThread {
public:
    int ThreadCallback(void*) override {
        // Destroyed when the thread ends, after the thread procedure returned.
        thread_local EndSignal endSignal{this};
        {
            // Not before Start has kept the handle.
            std::unique_lock<std::mutex> lock(lock_);
            done_.wait(lock, [&] { return started_; });
        }
        // The lock is released by now, so the test's thread is not held up while Stop runs.
        int stopped = Stop();
        std::lock_guard<std::mutex> lock(lock_);
        result_ = stopped;
        done_.notify_all();
        // A result of 1 asks for another round, so the thread can end only because Stop cleared
        // the running flag.
        return 1;
    }
    // To be called after Start has returned, since the callback waits for it before it calls Stop.
    void Go() {
        std::lock_guard<std::mutex> lock(lock_);
        started_ = true;
        done_.notify_all();
    }
    int Result() {
        std::unique_lock<std::mutex> lock(lock_);
        // -1 means no answer yet and is also what a timeout returns, so it cannot be mistaken for
        // the expected 0.
        done_.wait_for(lock, std::chrono::seconds(30), [&] { return result_ != -1; });
        return result_;
    }
    // Nobody can wait for the thread through its handle any more; this
    // waits until it has let go of its thread record.
    bool WaitForEnd() {
        std::unique_lock<std::mutex> lock(lock_);
        return done_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_; });
    }

private:
    struct EndSignal {
        SelfStoppingThread* thread;
        ~EndSignal() {
            std::lock_guard<std::mutex> lock(thread->lock_);
            thread->ended_ = true;
            // Notified with the lock held, so the waiting test cannot go on and destroy the
            // condition variable before this call is done.
            thread->done_.notify_all();
        }
    };

    std::mutex lock_;
    std::condition_variable done_;
    int result_ = -1;
    bool started_ = false;
    bool ended_ = false;
};
} // namespace

// Its Stop fails, forgets the handle and clears the flag, so the thread
// ends by itself; the test waits for that before it takes the globals away.
class DetachedThreadTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        testenv::EnableLogging();
    }
    bool Logged(const std::string& text) const {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }
    testenv::GlobalsScope globals;
};

TEST_F(DetachedThreadTest, StopFromTheThreadItselfFailsInsteadOfHanging) {
    SelfStoppingThread thread;
    ASSERT_EQ(thread.Start(0), 1);
    thread.Go();
    // A thread that waited for its own end would wait forever, so Stop has to give up and return
    // 0.
    EXPECT_EQ(thread.Result(), 0);
    EXPECT_TRUE(Logged("CThread::Stop: Failure while waiting for thread to finish. WaitForSingleObject failed: "));
    // Must stay the last step: the thread still uses this local object and the globals until it
    // signals its end.
    ASSERT_TRUE(thread.WaitForEnd());
}
