// The pie of the time-out graphic: which quadrants the wedge covers, away
// from the rim and the radials.
#include "basekit/gui/controls/timeoutpie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPieWhite = 0xFFFFFFFFu;
constexpr uint32_t kPieBlack = 0xFF000000u;

TEST(TimeoutPieTest, WedgeCoversTheTimeLeftCounterClockwiseFromTheTop) {
    struct Case {
        long value;
        long minimum;
        long maximum;
        std::string quadrants;  // upper right, upper left, lower left, lower right: B black, W white
    };
    const Case cases[] = {
        {0, 0, 100, "BBBB"},    {25, 0, 100, "BWBB"},  {50, 0, 100, "BWWB"},
        {75, 0, 100, "BWWW"},   {100, 0, 100, "WWWW"}, {99, 0, 100, "WWWW"},
        {-5, 0, 100, "BBBB"},   // at or below the minimum: the whole disc
        {10, 5, 20, "BWBB"},    // two thirds left: from 8 o'clock on
        {15, 5, 20, "BWWW"},
    };
    const TimeoutPie pie{22, 22, 20};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        std::vector<uint32_t> pixels(44 * 44, 0x12345678u);
        DrawTimeoutPie(pixels, 44, 44, pie, c.value, c.minimum, c.maximum);
        const int probes[4][2] = {{32, 12}, {12, 12}, {12, 32}, {32, 32}};
        std::string got;
        for (const auto& p : probes) got += pixels[p[1] * 44 + p[0]] == kPieBlack ? 'B' : 'W';
        // 10 of 5..20: the wedge from 8 o'clock counter-clockwise to the top.
        if (c.value == 10 && c.minimum == 5) {
            EXPECT_EQ(pixels[32 * 44 + 14], kPieBlack);  // lower left, below the end radial
            EXPECT_EQ(pixels[25 * 44 + 8], kPieWhite);   // lower left, above it
        }
        EXPECT_EQ(got, c.quadrants);
        EXPECT_EQ(pixels[2 * 44 + 2], kPieWhite) << "the box corner is white";
        EXPECT_EQ(pixels[1 * 44 + 43], 0x12345678u) << "outside the box nothing changes";
    }
}

TEST(TimeoutPieTest, HalfDiscIsExactlyTheRightHalfAwayFromTheRadials) {
    std::vector<uint32_t> pixels(44 * 44, kPieWhite);
    DrawTimeoutPie(pixels, 44, 44, TimeoutPie{22, 22, 20}, 50, 0, 100);
    for (int y = 0; y < 44; ++y) {
        for (int x = 0; x < 44; ++x) {
            const double dx = x + 0.5 - 22, dy = y + 0.5 - 22;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 19 * 19 && d2 < 21 * 21) continue;  // the rim
            if (x == 21 || x == 22) continue;           // the radials
            const bool black = d2 < 400 && x > 22;
            ASSERT_EQ(pixels[y * 44 + x], black ? kPieBlack : kPieWhite) << x << "," << y;
        }
    }
}

} // namespace
