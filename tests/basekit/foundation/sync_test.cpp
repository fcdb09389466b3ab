// CMutex, CSemaphore and CoQueueControlWin: results, log lines, and mutexes
// shared with another process.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "basekit/foundation/threads/sync.h"
#include "tests/platform/peers.h"
#include "tests/support/testenv.h"

using peers::OnOtherThread;

namespace {

// Turns logging on before each test body, since many failures are told apart by their log line.
// The file is read anew on each check and lines pile up during a test, so a check that something
// was not logged has to come before the step that logs it.
class SyncTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
};


} // namespace

TEST_F(SyncTest, CreateTellsWhetherTheMutexExisted) {
    std::string name = peers::UniqueName("Setup");
    CMutex first, second;
    // The start value is neither of the two results, so Create has to set it: 1 for a new mutex, 2
    // for one that already existed.
    unsigned long status = 99;
    ASSERT_EQ(first.Create(name.c_str(), status), 1);
    EXPECT_EQ(status, 1ul);
    ASSERT_EQ(second.Create(name.c_str(), status), 1);
    EXPECT_EQ(status, 2ul);
    EXPECT_STREQ(first.GetName(), name.c_str());

    CMutex unnamed;
    ASSERT_EQ(unnamed.Create("", status), 1);
    EXPECT_EQ(status, 1ul);
    EXPECT_EQ(unnamed.GetName(), nullptr);
    // A null name also makes an unnamed mutex, and Create may be called again on an object that
    // already holds one.
    ASSERT_EQ(unnamed.Create(nullptr, status), 1);
    EXPECT_EQ(unnamed.Wait(0, false), 1);
    EXPECT_EQ(unnamed.Release(), 1);
}

TEST_F(SyncTest, ExistsProbesWithoutLeavingAMutexBehind) {
    std::string name = peers::UniqueName("probe");
    CMutex probe;
    EXPECT_EQ(probe.Exists(name.c_str()), 0);
    EXPECT_EQ(probe.Exists(name.c_str()), 0) << "the first probe left nothing";
    CMutex open;
    EXPECT_EQ(open.Open(name.c_str()), 0);
    {
        // A named mutex lives as long as some handle to it is open. The holder never waits on it,
        // and leaving this block closes the last handle, so the next probe finds nothing.
        CMutex holder;
        unsigned long status = 0;
        ASSERT_EQ(holder.Create(name.c_str(), status), 1);
        EXPECT_EQ(probe.Exists(name.c_str()), 1) << "open, not owned";
    }
    EXPECT_EQ(probe.Exists(name.c_str()), 0);
    EXPECT_EQ(probe.Exists(""), 0);
    EXPECT_TRUE(Logged("syncronization.mutex - ERROR CMutex::Exists: No name."));
}

TEST_F(SyncTest, OpenNeedsAnExistingMutex) {
    std::string name = peers::UniqueName("open");
    CMutex m;
    EXPECT_EQ(m.Open(name.c_str()), 0);
    EXPECT_EQ(m.GetName(), nullptr);
    EXPECT_TRUE(Logged("CMutex::Open(" + name + "): Failure opening mutex. OpenMutex failed: OSError:"));
    EXPECT_EQ(m.Open(""), 0);
    EXPECT_TRUE(Logged("CMutex::Open: Missing argument."));

    CMutex creator;
    unsigned long status = 0;
    ASSERT_EQ(creator.Create(name.c_str(), status), 1);
    ASSERT_EQ(m.Open(name.c_str()), 1);
    ASSERT_EQ(creator.Wait(0, true), 1);
    // m and creator are two handles to one mutex. The wait has to run on another thread, because a
    // mutex lets its owning thread in again and the same wait here would succeed.
    EXPECT_EQ(OnOtherThread([&] { return m.Wait(0, false); }), 0);
    EXPECT_EQ(creator.Release(), 1);
    EXPECT_EQ(m.Destroy(), 1);
    EXPECT_EQ(m.GetName(), nullptr);
}

TEST_F(SyncTest, WaitOnAMutexOwnedByAnotherThread) {
    CMutex m;
    unsigned long status = 0;
    ASSERT_EQ(m.Create(peers::UniqueName("owned").c_str(), status), 1);
    ASSERT_EQ(OnOtherThread([&] { return m.Wait(0, false); }), 1);  // that thread ends owning it
    // The mutex of a thread that ended is taken over, with a warning.
    EXPECT_EQ(m.Wait(0, true), 1);
    EXPECT_TRUE(Logged("WARN CMutex::Wait(" + std::string(m.GetName()) + "): Mutex was abandoned"));

    // This thread owns the mutex now, so a wait of 0 from another thread times out. The second
    // argument decides whether that is logged, so the silent call has to come first.
    EXPECT_EQ(OnOtherThread([&] { return m.Wait(0, false); }), 0);
    EXPECT_FALSE(Logged("timed out"));
    EXPECT_EQ(OnOtherThread([&] { return m.Wait(0, true); }), 0);
    EXPECT_TRUE(Logged("ERROR CMutex::Wait(" + std::string(m.GetName()) + "): WaitForSingleObject timed out"));
    // A mutex can be released by its owning thread alone; the failed call leaves the ownership
    // here, as the last release shows.
    EXPECT_EQ(OnOtherThread([&] { return m.Release(); }), 0);
    EXPECT_TRUE(Logged("): ReleaseMutex failed: "));  // that thread has no error-text buffer
    EXPECT_EQ(m.Release(), 1);
}

TEST_F(SyncTest, MutexWithoutHandleFailsWithItsMessages) {
    CMutex m;
    EXPECT_EQ(m.Wait(0, true), 0);
    EXPECT_EQ(m.Release(), 0);
    // Destroying a mutex that was never created counts as success, unlike CSemaphore::Destroy,
    // which returns 0 without a handle.
    EXPECT_EQ(m.Destroy(), 1);
    std::string log = Log();
    EXPECT_NE(log.find("CMutex::Wait(): No mutex."), std::string::npos);
    EXPECT_NE(log.find("CMutex::Release(): No mutex."), std::string::npos);
}

TEST_F(SyncTest, MutexHeldByAnotherProcess) {
    std::string name = peers::UniqueName("instance");
    CMutex mine;
    unsigned long status = 0;
    ASSERT_EQ(mine.Create(name.c_str(), status), 1);
    peers::Child child([&](peers::Child& self) {
        CMutex m;
        unsigned long st = 0;
        // Status 2 shows that the child reached the parent's mutex by name and did not make one of
        // its own.
        if (!m.Create(name.c_str(), st) || st != 2 || !m.Wait(INFINITE, true)) return 1;
        self.Send('L');
        if (self.Receive() != 'R') return 2;
        return m.Release() == 1 ? 0 : 3;
    });
    // The letters fix the order: L comes once the child owns the mutex, so the wait of 0 below is
    // sure to find it taken, and R lets the child release it.
    ASSERT_EQ(child.Receive(), 'L');
    EXPECT_EQ(mine.Wait(0, true), 0);
    EXPECT_TRUE(Logged("CMutex::Wait(" + name + "): WaitForSingleObject timed out"));
    child.Send('R');
    EXPECT_EQ(mine.Wait(INFINITE, true), 1);
    EXPECT_EQ(child.Wait(), 0);
    // The child released the mutex before it ended, so the parent's wait counts as a normal one.
    EXPECT_FALSE(Logged("abandoned"));
    EXPECT_EQ(mine.Release(), 1);
}

TEST_F(SyncTest, MutexAbandonedByADeadProcessIsOwnedByTheNextWaiter) {
    std::string name = peers::UniqueName("abandon");
    CMutex mine;
    unsigned long status = 0;
    ASSERT_EQ(mine.Create(name.c_str(), status), 1);
    peers::Child child([&](peers::Child&) {
        CMutex m;
        // The child opens the mutex and does not create it; the parent's handle keeps it alive
        // after the child has ended.
        if (!m.Open(name.c_str()) || !m.Wait(0, true)) return 1;
        return 0;  // ends owning it
    });
    ASSERT_EQ(child.Wait(), 0);
    // An endless wait returns here because the system hands an abandoned mutex to the next waiter.
    // The call reports success, and the log line is what shows that the owner ended without
    // releasing it.
    EXPECT_EQ(mine.Wait(INFINITE, true), 1);
    EXPECT_TRUE(Logged("CMutex::Wait(" + name + "): Mutex was abandoned"));
    EXPECT_EQ(mine.Release(), 1);
    // Released for good: another process gets it normally.
    peers::Child next([&](peers::Child&) {
        CMutex m;
        return m.Open(name.c_str()) && m.Wait(0, false) && m.Release() ? 0 : 1;
    });
    EXPECT_EQ(next.Wait(), 0);
}

TEST_F(SyncTest, ExistsSeesMutexesOfOtherProcessesUntilTheyEnd) {
    std::string name = peers::UniqueName("single");
    peers::Child child([&](peers::Child& self) {
        CMutex m;
        unsigned long st = 0;
        if (!m.Create(name.c_str(), st)) return 1;
        self.Send('C');
        // Keeps the child and its handle alive until it is killed. The parent holds no handle of
        // its own, so the mutex disappears together with the child.
        self.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'C');
    CMutex probe;
    EXPECT_EQ(probe.Exists(name.c_str()), 1);
    child.Kill();  // a crash: the mutex goes with it
    EXPECT_EQ(probe.Exists(name.c_str()), 0);
}

TEST_F(SyncTest, SemaphoreCountsItsCreationCount) {
    CSemaphore s;
    EXPECT_EQ(s.Create(0), 0);
    EXPECT_TRUE(Logged("syncronization.semaphore - ERROR CSemaphore::Create: ulCount must be larger than zero."));
    EXPECT_EQ(s.Wait(), 0);
    EXPECT_EQ(s.Release(), 0);
    EXPECT_EQ(s.Destroy(), 0);
    EXPECT_TRUE(Logged("CSemaphore::Wait: No handle."));
    EXPECT_TRUE(Logged("CSemaphore::Release: No handle."));

    // The count is both the start value and the maximum: three waits succeed, three releases bring
    // it back to 3, and a fourth would go beyond it.
    ASSERT_EQ(s.Create(3), 1);
    EXPECT_EQ(s.Wait(), 1);
    EXPECT_EQ(s.Wait(), 1);
    EXPECT_EQ(s.Wait(), 1);
    EXPECT_EQ(s.Release(), 1);
    EXPECT_EQ(s.Release(), 1);
    EXPECT_EQ(s.Release(), 1);
    EXPECT_EQ(s.Release(), 0) << "beyond the maximum";
    EXPECT_TRUE(Logged("CSemaphore::Release: ReleaseSemaphore failed: OSError:"));
    // The value is one more than a signed 32-bit count can hold, so the system call refuses it.
    // The old semaphore is gone by then.
    EXPECT_EQ(s.Create(0x80000000ul), 0);
    EXPECT_TRUE(Logged("CSemaphore::Create: CreateSemaphore failed. CreateSemaphore failed: OSError:"));
    EXPECT_EQ(s.Destroy(), 0) << "the failed Create destroyed the old one";
}

TEST_F(SyncTest, QueueControlCountsElements) {
    CoQueueControlWin q;
    EXPECT_FALSE(q.Lock(0));
    EXPECT_FALSE(q.LockAndDecrease(0));
    EXPECT_TRUE(Logged("syncronization.coqueuecontrol - ERROR CoQueueControlWin::Lock: not initialised"));
    EXPECT_TRUE(Logged("CoQueueControlWin::LockAndDecrease: not initialised"));

    ASSERT_TRUE(q.Init());
    size_t logSize = Log().size();
    EXPECT_FALSE(q.LockAndDecrease(0)) << "empty";
    EXPECT_EQ(Log().size(), logSize) << "a time-out is silent";
    for (int i = 0; i < 2; ++i) {
        // A producer locks the queue and leaves with ReleaseAndIncrease, which adds one to the
        // count. A consumer enters with LockAndDecrease, which needs an element and the lock, and
        // leaves with plain Release because the element is already taken off.
        ASSERT_TRUE(q.Lock(INFINITE));
        q.ReleaseAndIncrease();
    }
    EXPECT_EQ(q.GetElementCount(), 2u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(q.LockAndDecrease(0));
        q.Release();
    }
    EXPECT_EQ(q.GetElementCount(), 0u);
    EXPECT_FALSE(q.LockAndDecrease(0));

    ASSERT_TRUE(q.Lock(0));
    q.ReleaseAndIncrease();
    ASSERT_TRUE(q.Lock(0));
    // Clear is called while the queue is locked, and the Release after it is still needed. It
    // takes away the one element added just before.
    q.Clear();
    q.Release();
    EXPECT_FALSE(q.LockAndDecrease(0)) << "cleared";
}

TEST_F(SyncTest, QueueControlConsumerWaitsForAProducer) {
    CoQueueControlWin q;
    ASSERT_TRUE(q.Init());
    ASSERT_TRUE(q.Lock(INFINITE));  // the producer holds the queue
    std::thread consumer([&] {
        // This wait cannot succeed before ReleaseAndIncrease, whichever thread runs first: until
        // then there is no element and the queue is locked.
        EXPECT_TRUE(q.LockAndDecrease(INFINITE));
        EXPECT_EQ(q.GetElementCount(), 0u);
        q.Release();
    });
    EXPECT_FALSE(OnOtherThread([&] { return q.Lock(0); })) << "held by the producer";
    q.ReleaseAndIncrease();
    consumer.join();
    // The consumer took the single element, so nothing is left to take.
    EXPECT_FALSE(q.LockAndDecrease(0));
}
