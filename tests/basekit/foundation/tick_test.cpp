/*
 * Tests a 32-bit millisecond counter that wraps to 0 after 4294967295. The first tests do
 * arithmetic on fixed values; the clock tests move the fixture's clock and compare live ticks,
 * which read it, with plain ones, which use the latest tick that a live one has published.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "basekit/foundation/threads/tick.h"
#include "tests/support/testenv.h"

namespace {

// Exposes the protected helpers for the table below.
struct TickProbe : Tick {
    using Tick::Diff;
    using Tick::Wrap;
    // Returns the plain base part, so the tests use the operators of Tick itself.
    static Tick Make(uint32_t v) { return TickProbe(v); }
    explicit TickProbe(uint32_t v) : Tick(v, false) {}
};

TEST(TickMath, DiffAndWrap) {
    // A smaller target counts as wrapped when it lies at least 0x80000000 below the start.
    // 4294967040 to 256 is such a case and gives 256 + 256 = 512; 250 to 100 is merely 150 back
    // and gives 0.
    struct Case {
        uint32_t from, to, diff;
    } cases[] = {
        {100, 250, 150},
        {250, 100, 0},                 // slightly in the past
        {4294967040u, 256, 512},       // wrapped
        {0, 0x80000000u, 0x80000000u},
        {0x80000000u, 0, 0x80000000u}, // exactly half way counts as wrapped
        {7, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TickProbe::Diff(c.from, c.to), c.diff) << c.from << " -> " << c.to;
    }
    EXPECT_TRUE(TickProbe::Wrap(4294967040u, 256));
    EXPECT_FALSE(TickProbe::Wrap(256, 4294967040u));
    EXPECT_FALSE(TickProbe::Wrap(250, 100));
}

TEST(TickMath, OrderingAcrossTheWrap) {
    Tick a = TickProbe::Make(10), b = TickProbe::Make(10);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a >= b);
    EXPECT_FALSE(a != b);

    Tick before = TickProbe::Make(0xFFFFFF00u), after = TickProbe::Make(0x100);
    EXPECT_TRUE(before < after);
    EXPECT_TRUE(after > before);
    EXPECT_EQ(after - before, 512u);
    EXPECT_EQ(Tick::Diff(before, after), 512u);

    // 0xFFFFFF00 + 0x200 passes the end of the range and leaves 0x100.
    Tick sum = before + 0x200u;
    EXPECT_EQ(sum.GetValue(), 0x100u);
    EXPECT_EQ((after - 0x200u).GetValue(), 0xFFFFFF00u);
    Tick moved = before;
    moved += 0x200u;
    EXPECT_EQ(moved, after);
    moved -= 0x200u;
    EXPECT_EQ(moved, before);

    std::ostringstream os;
    os << after;
    EXPECT_EQ(os.str(), "256");
}

class TickClockTest : public FoundationTest {};

TEST_F(TickClockTest, ElapsedAcrossTheCounterWrap) {
    clock.SetMonotonic(0xFFFFFFFFull - 49);  // 50 ms before the wrap
    Tick start(true);
    // The counter now stands at 100, below the start value, yet the elapsed time is 150.
    clock.Advance(150);
    EXPECT_EQ(start.Elapsed(), 150u);
    EXPECT_TRUE(start.Timeout(149));
    // A timeout needs more than the given time; exactly 150 ms is not enough.
    EXPECT_FALSE(start.Timeout(150));
}

TEST_F(TickClockTest, TimeoutZeroNeedsOneMillisecond) {
    Tick t(true);
    EXPECT_FALSE(t.Timeout(0));
    clock.Advance(1);
    EXPECT_TRUE(t.Timeout(0));
}

TEST_F(TickClockTest, PlainTicksReadTheLatestTickNotTheClock) {
    Tick live(true);
    uint32_t refreshed = live.GetValue();
    clock.Advance(500);
    Tick plain;
    EXPECT_EQ(plain.GetValue(), refreshed);
    EXPECT_EQ(plain.Elapsed(), 0u);
    live.Update();
    EXPECT_EQ(live.GetValue(), refreshed + 500);
    EXPECT_EQ(plain.Elapsed(), 500u);  // the latest tick moved on

    // Arithmetic yields a plain tick even from a live one.
    Tick shifted = live + 5u;
    EXPECT_FALSE(shifted.IsLive());
    EXPECT_TRUE(live.IsLive());
}

} // namespace
