// Clip regions: banded rectangles inside the bounds.
#include <gtest/gtest.h>

#include <vector>

#include "basekit/render/clipregion.h"

namespace {

using R = render::Rectangle<int>;

// GetRects may hand back a list longer than its count, so only the first count entries are copied.
std::vector<R> RectsOf(ClipRegion& region) {
    int count = -1;
    auto& list = region.GetRects(count);
    return std::vector<R>(list.begin(), list.begin() + count);
}

} // namespace

TEST(ClipRegionTest, UnionIsCutToTheBoundsAndBanded) {
    ClipRegion region;
    ASSERT_TRUE(region.Create(100, 50));
    EXPECT_TRUE(region.IsEmpty());
    // 90 + 50 and 40 + 50 pass the bounds of 100 and 50, so 10 × 10 is left.
    region.Union(R(90, 40, 50, 50));
    EXPECT_EQ(RectsOf(region), (std::vector<R>{R(90, 40, 10, 10)}));
    region.Union(R(0, 0, 20, 20));
    // The squares overlap from 10 to 20 both ways. The band edges fall at y = 10 and 20, and in
    // the middle band the two merge into one run of width 30.
    region.Union(R(10, 10, 20, 20));
    // Bands top to bottom, left to right within a band, no overlaps.
    EXPECT_EQ(RectsOf(region), (std::vector<R>{R(0, 0, 20, 10), R(0, 10, 30, 10), R(10, 20, 20, 10),
                                               R(90, 40, 10, 10)}));
    // Sharing one pixel, (29, 29), is enough. At (30, 30) nothing is shared, since right and
    // bottom are exclusive.
    EXPECT_TRUE(region.IsWithinRegion(R(29, 29, 5, 5)));
    EXPECT_FALSE(region.IsWithinRegion(R(30, 30, 5, 5)));
    EXPECT_FALSE(region.IsEmpty());
}

TEST(ClipRegionTest, LockFreezesCombiningAndClear) {
    ClipRegion region;
    region.Create(100, 100);
    region.Union(R(0, 0, 10, 10));
    region.Lock();
    region.Union(R(50, 50, 10, 10));
    region.Exclude(R(0, 0, 10, 10));
    region.Clear();
    EXPECT_EQ(RectsOf(region), (std::vector<R>{R(0, 0, 10, 10)}));
    region.Unlock();
    region.Clear();
    EXPECT_TRUE(region.IsEmpty());
    // Starting from -1 proves that GetRects writes the count for an empty region too.
    int count = -1;
    region.GetRects(count);
    EXPECT_EQ(count, 0);
}

TEST(ClipRegionTest, ListOnlyGrowsAndIsSharedWithIntersection) {
    ClipRegion region;
    region.Create(200, 200);
    for (int i = 0; i < 5; ++i) region.Union(R(i * 30, i * 30, 10, 10));
    EXPECT_EQ(RectsOf(region).size(), 5u);
    // The squares at 0 and 30 end before 45 and stay whole; those at 60, 90 and 120 go. The list
    // keeps its five entries, so count, not size(), tells how many are valid.
    region.Intersect(R(0, 0, 45, 45));
    int count = 0;
    auto& list = region.GetRects(count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list.size(), 5u);
    // The result is written into the list GetRects returned, so an earlier result has to be copied
    // before this call.
    auto& cut = region.Intersection(R(5, 5, 100, 100), count);
    EXPECT_EQ(&cut, &list);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(cut[0], R(5, 5, 5, 5));
    EXPECT_EQ(cut[1], R(30, 30, 10, 10));
}

TEST(ClipRegionTest, ExcludeXorAndRegionIntersect) {
    ClipRegion a, b;
    a.Create(100, 100);
    b.Create(100, 100);
    a.Union(R(0, 0, 30, 10));
    a.Exclude(R(10, 0, 10, 10));
    EXPECT_EQ(RectsOf(a), (std::vector<R>{R(0, 0, 10, 10), R(20, 0, 10, 10)}));
    // The strip from 0 to 30 without the two covered ends leaves the gap from 10 to 20.
    a.Xor(R(0, 0, 30, 10));
    EXPECT_EQ(RectsOf(a), (std::vector<R>{R(10, 0, 10, 10)}));
    b.Union(R(15, 0, 50, 50));
    a.Intersect(b);
    EXPECT_EQ(RectsOf(a), (std::vector<R>{R(15, 0, 5, 10)}));
    // Huge sizes neither wrap nor reach outside the bounds.
    a.Union(R(50, 50, 0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_EQ(RectsOf(a).back(), R(50, 50, 50, 50));
}
