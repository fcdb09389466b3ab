/*
 * Drives timers through frames: the tests move the clock and call xUpdateObjTimers, which fires
 * what is due and then moves pending timers to the active list. A new timer therefore starts to
 * count at the end of the first frame after it was added. Both lists hang on the thread's record,
 * and a handler may add or remove timers, destroy owners or run another frame while the lists are
 * being walked.
 */
#include "basekit/foundation/threads/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "basekit/foundation/threads/tick.h"
#include "tests/support/testenv.h"

namespace {

using Call = std::tuple<unsigned long, unsigned long, bool>;  // period, index, last

class TimerRecorder : public CTimer {
public:
    // Records the call before running the hook, so a hook that removes the timer does not hide the
    // firing.
    void TimerHandler(unsigned long period, unsigned long index, bool last) override {
        calls.emplace_back(period, index, last);
        if (onCall) onCall(*this);
    }
    std::vector<Call> calls;
    std::function<void(TimerRecorder&)> onCall;
};

class TimerTest : public FoundationTest {
protected:
    // Moves the clock and refreshes the latest tick, as a frame would.
    void Advance(uint32_t ms) {
        clock.Advance(ms);
        // Constructing a live tick publishes the current time, which timers that are not exact go
        // by.
        Tick refresh(true);
    }
    // Counts entries that are merely marked for removal as well. The thread must have a record.
    long ActiveCount() { return xThreadLocalData_Get()->activeTimers->GetNumNodes(); }
    long PendingCount() { return xThreadLocalData_Get()->pendingTimers->GetNumNodes(); }
};

TEST_F(TimerTest, CatchUpFiresOncePerWholePeriodAndKeepsThePhase) {
    struct Case {
        bool fireOnce;
        std::vector<Call> expected;
    };
    const Case cases[] = {
        {false, {Call{100, 0, false}, Call{100, 1, false}, Call{100, 2, true}}},
        {true, {Call{100, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fireOnce);
        TimerRecorder r;
        ASSERT_EQ(r.AddTimer(100, c.fireOnce, false), 1);
        xUpdateObjTimers();  // becomes active now
        // 350 ms hold three whole periods and leave 50. The repeating timer gets three calls with
        // the last one flagged, the other a single call, and 49 + 1 ms later the rest has grown to
        // 100.
        Advance(350);
        xUpdateObjTimers();
        EXPECT_EQ(r.calls, c.expected);
        r.calls.clear();
        Advance(49);
        xUpdateObjTimers();
        EXPECT_TRUE(r.calls.empty());
        Advance(1);  // the next firing is due 50 ms after the catch-up
        xUpdateObjTimers();
        EXPECT_EQ(r.calls, (std::vector<Call>{Call{100, 0, true}}));
    }
}

TEST_F(TimerTest, ExactTimersReadTheClockThemselves) {
    TimerRecorder r;
    r.AddTimer(10, false, true);
    xUpdateObjTimers();
    // Moves the clock directly instead of using the helper, so a timer that is not exact would see
    // no time pass.
    clock.Advance(10);  // nobody refreshes the latest tick
    xUpdateObjTimers();
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST_F(TimerTest, ZeroPeriodIsRefusedAndLogged) {
    testenv::EnableLogging();
    TimerRecorder r;
    EXPECT_EQ(xAddTimer(&r, 0, false, false), 0);
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("xAddTimer: Trying to add a 0 timer, ignored"),
              std::string::npos);
}

TEST_F(TimerTest, SameOwnerAndPeriodMakeOneTimerOtherPeriodsAreIndependent) {
    TimerRecorder r;
    EXPECT_EQ(r.AddTimer(100), 1);
    // Adding it again reports success but makes no second entry.
    EXPECT_EQ(r.AddTimer(100), 1);  // pending already
    EXPECT_EQ(PendingCount(), 1);
    xUpdateObjTimers();
    EXPECT_EQ(r.AddTimer(100), 1);  // active already
    EXPECT_EQ(r.AddTimer(30), 1);
    xUpdateObjTimers();
    EXPECT_EQ(ActiveCount(), 2);
    // Both timers became active at the same tick, so 100 ms give one call for period 100 and three
    // for 30, with 10 ms left over.
    Advance(100);
    xUpdateObjTimers();
    int hundreds = 0, thirties = 0;
    for (const Call& c : r.calls) (std::get<0>(c) == 100 ? hundreds : thirties)++;
    EXPECT_EQ(hundreds, 1);
    EXPECT_EQ(thirties, 3);
}

TEST_F(TimerTest, HandlerRemovingItsOwnTimerStopsTheCatchUp) {
    TimerRecorder r;
    r.AddTimer(100);
    r.onCall = [](TimerRecorder& self) { self.RemoveTimer(100); };
    xUpdateObjTimers();
    // Five periods are due, but the removal in the first call drops the other four.
    Advance(500);
    xUpdateObjTimers();
    EXPECT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(ActiveCount(), 0);  // unlinked at the end of the frame
}

TEST_F(TimerTest, TimerAddedByAHandlerFiresOnePeriodAfterTheNextFrameBegins) {
    TimerRecorder adder, added;
    adder.AddTimer(10);
    adder.onCall = [&added](TimerRecorder&) { added.AddTimer(40); };
    xUpdateObjTimers();
    Advance(10);
    xUpdateObjTimers();  // adder fires and adds; moved to active at the end of this frame
    // The added timer counts from the frame at 10 ms, so it is silent at 49 and fires at 50. The
    // adder fires again meanwhile, but adding an active timer changes nothing.
    Advance(39);
    xUpdateObjTimers();
    EXPECT_TRUE(added.calls.empty());
    Advance(1);
    xUpdateObjTimers();
    EXPECT_EQ(added.calls.size(), 1u);
}

TEST_F(TimerTest, DestroyedOwnerLeavesNoTimers) {
    {
        TimerRecorder r;
        r.AddTimer(10);
        xUpdateObjTimers();
        r.AddTimer(20);
        EXPECT_EQ(ActiveCount(), 1);
        EXPECT_EQ(PendingCount(), 1);
    }
    EXPECT_EQ(PendingCount(), 0);  // freed at once
    EXPECT_EQ(ActiveCount(), 1);   // only marked
    // Ten periods pass for the destroyed owner. The frame must unlink the marked entry without
    // calling its handler.
    Advance(100);
    xUpdateObjTimers();
    EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(TimerTest, HandlersMayDestroyOtherOwnersAndRunANestedFrame) {
    TimerRecorder* victim = new TimerRecorder;
    victim->AddTimer(10);
    TimerRecorder killer;
    killer.AddTimer(10);
    killer.onCall = [&victim](TimerRecorder&) {
        delete victim;
        // Set to null before the nested frame, so a second run of this hook would delete null,
        // which does nothing.
        victim = nullptr;
        xUpdateObjTimers();  // a modal loop inside the handler
    };
    xUpdateObjTimers();
    Advance(10);
    xUpdateObjTimers();
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(ActiveCount(), 1);
}

TEST_F(TimerTest, ThreadRecordReleasesRemainingEntries) {
    // Outlives the record, so its destructor also has to cope with a thread that has none.
    TimerRecorder r;
    r.AddTimer(10);
    xUpdateObjTimers();
    r.AddTimer(20);
    // The record goes with both lists filled; the leak checker sees the rest.
    xThreadLocalData_LocalExit();
    EXPECT_EQ(xThreadLocalData_Get(), nullptr);
}

TEST(TimerWithoutThreadGlobals, EverythingIsIgnored) {
    // Declared first and destroyed last, so the recorder's destructor runs without globals too.
    testenv::NoGlobalsScope noGlobals;
    TimerRecorder r;
    EXPECT_EQ(r.AddTimer(10), 0);
    r.RemoveAllTimers();
    xUpdateObjTimers();
}

} // namespace
