/*
 * Drives the process-wide timer scheduler with invented clock values and counts the callbacks that
 * fire. A Ticker turns elapsed milliseconds into an absolute tick, and Owners hold the alarms
 * under test. The table test runs short scripts of starts and steps against expected counts; the
 * other tests cover state queries, clock jumps, destruction, copying and the very first tick. The
 * clock is static and runs on from test to test, so the order within a test is start first, then
 * step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "timer/repeatabletimer.h"
#include "timer/singlealarm.h"
#include "timer/ticktimer.h"
#include "timer/timer.h"

namespace {

// Ticks with chosen values: every tick of a test lies after those of the
// tests before it, so the scheduler's previous tick never gets in the way.
class Ticker {
public:
    Ticker() { Step(0); }  // the scheduler measures from here
    void Step(uint32_t ms) {
        now_ += ms;
        Tick t(false);
        // Adds just the difference to the value a new Tick holds, so it ends at now_ whatever that
        // value is.
        t += now_ - t.GetValue();
        timer::Timer::Instance().Tick(t);
    }
    void StepTo(uint32_t value) {
        now_ = value;
        Step(0);
    }
    static uint32_t Now() { return now_; }

private:
    static uint32_t now_;
};
// Starting well above zero leaves room for the test that steps back by 1000.
uint32_t Ticker::now_ = 5000;

// An owner with one alarm of each kind; each callback counts and then runs
// an optional action.
struct Owner {
    Owner() {
        // The callbacks are bound to this address, so an Owner has to stay where it was built.
        single.SetNotify(this, &Owner::OnSingle, "Owner::OnSingle");
        repeat.SetNotify(this, &Owner::OnRepeat, "Owner::OnRepeat");
        tick.SetNotify(this, &Owner::OnTick, "Owner::OnTick");
    }
    // The count rises before the action runs, so an action can test for the first firing with
    // singles == 1.
    void OnSingle() { ++singles; if (onSingle) onSingle(); }
    void OnRepeat() { ++repeats; if (onRepeat) onRepeat(); }
    void OnTick() { ++ticks; }

    timer::SingleAlarm single;
    timer::RepeatableTimer repeat;
    timer::TickTimer tick;
    int singles = 0, repeats = 0, ticks = 0;
    std::function<void()> onSingle, onRepeat;
};

struct Case {
    const char* name;
    std::function<void(Owner&, Owner&)> start;  // two owners: a and b
    std::vector<uint32_t> steps;                  // elapsed ms of each tick
    // The expected fire counts of a and b after each tick, as
    // "singles/repeats" of a, then of b.
    std::vector<std::string> expected;
};

std::string Counts(const Owner& a, const Owner& b) {
    return std::to_string(a.singles) + "/" + std::to_string(a.repeats) + " " + std::to_string(b.singles) + "/" +
           std::to_string(b.repeats);
}

} // namespace

TEST(TimerTest, EdgeCasesOnInjectedTicks) {
    // A count of -1 runs without end. With 30 left, a 250 ms tick passes the expiry by 220, which
    // is two periods of 100 and 20 more, so 80 remain: 79 does not fire and 1 does. In the period
    // 0 case the 5 ms step spans five periods and still fires once.
    const Case cases[] = {
        {"single 300 on 100 ms ticks fires on the third, counting the tick that adds it",
         [](Owner& a, Owner&) { a.single.Start(300); },
         {100, 100, 100, 100},
         {"0/0 0/0", "0/0 0/0", "1/0 0/0", "1/0 0/0"}},
        {"a long tick fires a repeatable timer once and keeps the grid (100 left, 250 passes, 50 left)",
         [](Owner& a, Owner&) { a.repeat.Start(100, -1); },
         {0, 250, 49, 1},
         {"0/0 0/0", "0/1 0/0", "0/1 0/0", "0/2 0/0"}},
        {"with 30 left a 250 ms tick leaves 80",
         [](Owner& a, Owner&) { a.repeat.Start(100, -1); },
         {70, 250, 79, 1},
         {"0/0 0/0", "0/1 0/0", "0/1 0/0", "0/2 0/0"}},
        {"count 3 fires three times", [](Owner& a, Owner&) { a.repeat.Start(100, 3); },
         {100, 100, 100, 100, 100},
         {"0/1 0/0", "0/2 0/0", "0/3 0/0", "0/3 0/0", "0/3 0/0"}},
        {"count 0 fires once", [](Owner& a, Owner&) { a.repeat.Start(100, 0); },
         {100, 100},
         {"0/1 0/0", "0/1 0/0"}},
        {"period 0 runs as 1 ms", [](Owner& a, Owner&) { a.repeat.Start(0, -1); },
         {0, 1, 5},
         {"0/0 0/0", "0/1 0/0", "0/2 0/0"}},
        {"a paused timer calls nothing and still stops after its count",
         [](Owner& a, Owner&) {
             a.repeat.Start(100, 2);
             // Pause has to follow Start, because Start clears a pause.
             a.repeat.Pause();
         },
         {100, 100, 100},
         {"0/0 0/0", "0/0 0/0", "0/0 0/0"}},
        {"restart from the callback fires again 500 ms later",
         [](Owner& a, Owner&) {
             // The condition restarts the alarm once. It fires at 100, and the steps of 400 and
             // 100 then make up the 500.
             a.onSingle = [&a] { if (a.singles == 1) a.single.Restart(500); };
             a.single.Start(100);
         },
         {100, 400, 100, 500},
         {"1/0 0/0", "1/0 0/0", "2/0 0/0", "2/0 0/0"}},
        {"a stop from an earlier callback still lets a later expired alarm fire this tick",
         [](Owner& a, Owner& b) {
             // Both alarms expire in the same tick and a comes first, so b is stopped when its
             // firing is already due.
             a.onSingle = [&b] { b.single.Stop(); };
             a.single.Start(100);
             b.single.Start(100);
         },
         {100, 100},
         {"1/0 1/0", "1/0 1/0"}},
        {"an alarm started by a callback waits for the next tick",
         [](Owner& a, Owner& b) {
             // Even a delay of 0 does not fire within the running walk; the following tick of 0 ms
             // fires it.
             a.onSingle = [&b] { b.single.Start(0); };
             a.single.Start(100);
         },
         {100, 0},
         {"1/0 0/0", "1/0 1/0"}},
        {"start from the own callback: the count set is lowered by the running firing",
         [](Owner& a, Owner&) {
             // The first firing sets the count to 2 and then lowers it to 1, so one more firing
             // follows and the total is 2.
             a.onRepeat = [&a] { if (a.repeats == 1) a.repeat.Start(100, 2); };
             a.repeat.Start(100, -1);
         },
         {100, 100, 100},
         {"0/1 0/0", "0/2 0/0", "0/2 0/0"}},
        {"stop and start before the tick keeps the alarm; start and stop drops it",
         [](Owner& a, Owner& b) {
             a.single.Start(100);
             a.single.Stop();
             a.single.Start(100);
             b.single.Start(100);
             b.single.Stop();
         },
         {100},
         {"1/0 0/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Ticker comes before the owners, so its tick of 0 sets the base while their alarms do
        // not exist yet and the first step counts in full.
        Ticker ticker;
        Owner a, b;
        c.start(a, b);
        // Has to stop the test here, since the loop indexes expected by the position in steps.
        ASSERT_EQ(c.steps.size(), c.expected.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            ticker.Step(c.steps[i]);
            EXPECT_EQ(Counts(a, b), c.expected[i]) << "after tick " << i;
        }
    }
}

TEST(TimerTest, StateQueries) {
    Ticker ticker;
    Owner a;
    a.repeat.Start(100, 2);
    a.repeat.Pause();
    EXPECT_TRUE(a.repeat.is_paused());
    EXPECT_TRUE(a.repeat.IsActive());
    ticker.Step(100);
    // The first 100 ms use up one of the two counts and these 150 ms the other, so the timer ends
    // without a callback. The elapsed total counts paused time: 100 + 150 = 250.
    ticker.Step(150);
    EXPECT_FALSE(a.repeat.IsActive());
    EXPECT_EQ(a.repeat.get_time_elapsed(), 250);
    EXPECT_EQ(a.repeats, 0);

    a.repeat.Start(100, -1);  // Start clears the pause and the total
    EXPECT_FALSE(a.repeat.is_paused());
    EXPECT_EQ(a.repeat.get_time_elapsed(), 0);
    for (int i = 0; i < 50; ++i) ticker.Step(100);
    EXPECT_TRUE(a.repeat.IsActive());
    EXPECT_EQ(a.repeats, 50);
    a.repeat.Stop();
    EXPECT_FALSE(a.repeat.IsActive());
}

TEST(TimerTest, TickTimerFiresEveryTickUntilStopped) {
    Ticker ticker;
    Owner a;
    a.tick.Start();
    // A tick with no time elapsed counts for a TickTimer as well, which makes two firings with the
    // next step.
    ticker.Step(0);
    ticker.Step(7);
    a.tick.Stop();
    ticker.Step(7);
    EXPECT_EQ(a.ticks, 2);
}

TEST(TimerTest, BackwardTickGivesNothingAndIsTheNewBase) {
    Ticker ticker;
    Owner a;
    a.single.Start(100);
    ticker.Step(0);
    // Taken as an unsigned difference, the step back would be over four billion ms and expire the
    // alarm. It counts as 0 instead, so the full 100 ms remain: 99 and then 1.
    ticker.StepTo(Ticker::Now() - 1000);  // backwards: elapsed 0
    EXPECT_EQ(a.singles, 0);
    ticker.Step(99);
    EXPECT_EQ(a.singles, 0);
    ticker.Step(1);
    EXPECT_EQ(a.singles, 1);
}

TEST(TimerTest, CounterWrapGivesTheWrappedDifference) {
    Ticker ticker;
    // The value lies 64 below the wrap, so a step of 99 ends at 35. The jump comes before the
    // owner exists and cannot age its alarm.
    ticker.StepTo(0xFFFFFFC0u);
    Owner a;
    a.single.Start(100);
    ticker.Step(0);
    EXPECT_EQ(a.singles, 0);
    ticker.Step(99);  // wraps past zero
    EXPECT_EQ(a.singles, 0);
    ticker.Step(1);
    EXPECT_EQ(a.singles, 1);
    // Puts the shared clock back to its starting value for the tests that run later.
    ticker.StepTo(5000);
}

TEST(TimerTest, AlarmDestroyedDuringTheWalkIsSkipped) {
    Ticker ticker;
    Owner a;
    auto b = std::make_unique<Owner>();
    // Both alarms are due in this tick. Unlike a stopped alarm, which would still fire, a
    // destroyed one must be dropped from the walk at once.
    a.onSingle = [&b] { b.reset(); };
    a.single.Start(100);
    b->single.Start(100);
    // a runs first (added first); b is destroyed before its turn.
    ticker.Step(100);
    EXPECT_EQ(a.singles, 1);
    EXPECT_EQ(b, nullptr);
    // A second walk shows that no pointer to the destroyed alarm was left behind.
    ticker.Step(100);
}

TEST(TimerTest, DestroyedBeforeItsAddIsNeverWalked) {
    Ticker ticker;
    {
        Owner gone;
        // Start leaves the alarm waiting to be added at the next tick, and the owner dies before
        // that tick comes.
        gone.tick.Start();
    }
    Owner a;
    a.tick.Start();
    ticker.Step(1);
    EXPECT_EQ(a.ticks, 1);
}

TEST(TimerTest, CopyTakesNoCallback) {
    Ticker ticker;
    Owner a;
    timer::SingleAlarm copy(a.single);
    EXPECT_EQ(copy.GetName(), "Owner::OnSingle");
    copy.Start(0);
    ticker.Step(0);  // fires without a callback
    EXPECT_EQ(a.singles, 0);
    // Being inactive shows that the alarm did expire, so the zero count above is due to the
    // missing callback.
    EXPECT_FALSE(copy.IsActive());
    a.single = copy;  // the owner's callback is deleted once, here
    a.single.Start(0);
    ticker.Step(0);
    EXPECT_EQ(a.singles, 0);
}

// Runs in a fresh process: the scheduler there has never ticked.
void FirstTickScenario() {
    Owner a, b;
    a.single.Start(0);
    b.single.Start(100);
    Tick t(false);
    t += 123456;
    timer::Timer::Instance().Tick(t);
    // The result travels as the exit code, because the parent process cannot see counters of this
    // one. The value 123456 would expire both alarms if it counted as elapsed time; with 0 elapsed
    // just the alarm of 0 ms fires.
    std::exit(a.singles == 1 && b.singles == 0 ? 0 : 1);
}

TEST(TimerTest, FirstTickGivesEveryAlarmZero) {
    // This style runs the test binary again for the child. A plain fork would inherit a scheduler
    // that earlier tests have already ticked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FirstTickScenario(), ::testing::ExitedWithCode(0), "");
}
