// Rectangles, colours and the blend rule.
#include <gtest/gtest.h>

#include "basekit/render/color.h"
#include "basekit/render/rect.h"
#include "basekit/render/rectangle.h"

TEST(CRectTest, EmptyNullWidthAndPointTests) {
    EXPECT_EQ(CRect(0, 0, 5, 0).IsEmpty(), 0);  // both pairs must be equal
    EXPECT_EQ(CRect(3, 4, 3, 4).IsEmpty(), 1);
    // Empty is not null: equal edges at (3, 4) make the rectangle empty, while the default one
    // counts as null.
    EXPECT_EQ(CRect(3, 4, 3, 4).IsNull(), 0);
    EXPECT_EQ(CRect().IsNull(), 1);
    // Width and height are distances, so swapped edges still give a positive size: 10 to 4 is 6.
    EXPECT_EQ(CRect(10, 0, 4, 0).Width(), 6);
    EXPECT_EQ(CRect(0, 9, 0, 2).Height(), 7);
    CRect r(1, 2, 4, 6);
    EXPECT_EQ(r.IsPntInRect(1, 2), 1);
    EXPECT_EQ(r.IsPntInRect(3, 5), 1);
    EXPECT_EQ(r.IsPntInRect(4, 5), 0);  // right and bottom are exclusive
    EXPECT_EQ(r.IsPntInRect(3, 6), 0);
    r.SetXYWH(5, 6, 10, 20);
    CRect expected(5, 6, 15, 26);
    EXPECT_EQ(r.IsEqual(&expected), 1);
    // Each side moves outwards: 5 - 2 and 6 - 3 at the top left, 15 + 2 and 26 + 3 at the bottom
    // right.
    r.Inflate(2, 3);
    EXPECT_EQ(r.IsEqual(&(expected = CRect(3, 3, 17, 29))), 1);
    r.Move(-3, 1);
    EXPECT_EQ(r.IsEqual(&(expected = CRect(0, 4, 14, 30))), 1);
}

TEST(CRectTest, IntersectCountsTouchingEdgesAndUnionNormalizes) {
    CRect a(0, 0, 10, 10), b(10, 0, 20, 10), out;
    // Both have an edge at x = 10, which counts as a hit although the result has no width. Callers
    // that need area must check the size as well. A gap of one, at x = 11, gives 0.
    EXPECT_EQ(out.Intersect(&a, &b), 1);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.right, 10);
    CRect c(11, 0, 20, 10);
    EXPECT_EQ(out.Intersect(&a, &c), 0);
    CRect d(5, 5, 30, 8);
    ASSERT_EQ(out.Intersect(&a, &d), 1);
    CRect expected(5, 5, 10, 8);
    EXPECT_EQ(out.IsEqual(&expected), 1);

    CRect e(20, 30, 10, 5), f(-5, 40, -10, 50);
    // Union puts the edges of both arguments in order through the pointers, so e and f themselves
    // change. The result then takes the smallest left and top and the largest right and bottom.
    out.Union(&e, &f);
    EXPECT_EQ(e.IsEqual(&(expected = CRect(10, 5, 20, 30))), 1);
    EXPECT_EQ(f.IsEqual(&(expected = CRect(-10, 40, -5, 50))), 1);
    EXPECT_EQ(out.IsEqual(&(expected = CRect(-10, 5, 20, 50))), 1);
}

TEST(RectangleTest, IntersectOfDisjointRectanglesIsEmpty) {
    using R = render::Rectangle<int>;
    // Left is max(0, 20) = 20 and right is min(10, 25) = 10, so the width is -10. Negative sizes
    // are kept, and IsEmpty has to cover them as well as zero.
    R apart = render::Intersect(R(0, 0, 10, 10), R(20, 20, 5, 5));
    EXPECT_EQ(apart, R(20, 20, -10, -10));
    EXPECT_TRUE(apart.IsEmpty());
    EXPECT_EQ(render::Intersect(R(0, 0, 10, 10), R(5, -5, 10, 10)), R(5, 0, 5, 5));
    EXPECT_TRUE(R(0, 0, 0, 4).IsEmpty());
    EXPECT_FALSE(R(0, 0, 1, 1).IsEmpty());
}

TEST(ColorTest, RgbaLayoutIsBlueGreenRedAlpha) {
    // The constructor takes red first, but memory holds blue first; TRGBA keeps red first in
    // memory too.
    Rgba c(0x11, 0x22, 0x33, 0x44);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    TRGBA t(1, 2, 3, 4);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&t)[0], 1);
    EXPECT_TRUE(t == TRGBA(1, 2, 3, 4));
    EXPECT_TRUE(t != TRGBA());
}

TEST(ColorTest, BlendFollowsTheOneRule) {
    struct Case {
        Rgba dest;
        Rgba src;
        Rgba expected;
    } cases[] = {
        {Rgba(0, 0, 0, 255), Rgba(255, 255, 255, 128), Rgba(127, 127, 127, 254)},
        {Rgba(0, 0, 0, 0), Rgba(255, 255, 255, 128), Rgba(127, 127, 127, 128)},
        {Rgba(10, 20, 30, 40), Rgba(1, 2, 3, 255), Rgba(1, 2, 3, 255)},
        {Rgba(10, 20, 30, 40), Rgba(1, 2, 3, 0), Rgba(10, 20, 30, 40)},
        // red: (200*155*200 >> 16) + (100*100 >> 8) = 94 + 39
        {Rgba(200, 50, 0, 200), Rgba(100, 250, 255, 100), Rgba(133, 23 + 97, 99, (155 * 200 >> 8) + 100)},
    };
    for (const Case& c : cases) {
        Rgba d = c.dest;
        // Blend works in place, hence the copy of c.dest. In the first case the kept alpha is (127
        // × 255) >> 8 = 126, plus 128 gives 254; a clear destination adds nothing and leaves 128.
        d.Blend(c.src);
        EXPECT_EQ(d, c.expected) << int(d.red) << ' ' << int(d.green) << ' ' << int(d.blue) << ' ' << int(d.alpha);
    }
}

TEST(ColorTest, RgbAddRoundsTowardMinusInfinity) {
    Rgb white(255, 255, 255);
    // Downwards, (-255 × 128) >> 8 is -127.5 rounded to -128, so 255 becomes 127. Upwards, 127.5
    // is cut to 127.
    white.Add(0, 0, 0, 128);
    EXPECT_EQ(white.red, 127);
    EXPECT_EQ(white.blue, 127);
    Rgb black(0, 0, 0);
    black.Add(255, 255, 255, 128);
    EXPECT_EQ(black.green, 127);
    Rgb c(10, 20, 30);
    c.Add(99, 98, 97, 0);
    EXPECT_EQ(c.red, 10);
    // An alpha of 255 must copy outright: the shift alone would give 10 + ((89 × 255) >> 8) = 98,
    // not 99.
    c.Add(99, 98, 97, 255 + 256);  // the low 8 bits of the alpha count
    EXPECT_EQ(c.red, 99);
    Rgba over(200, 100, 0, 64);
    Rgb base(0, 0, 100);
    base += &over;
    EXPECT_EQ(base.red, 50);
    EXPECT_EQ(base.green, 25);
    EXPECT_EQ(base.blue, 75);  // 100 + ((-100*64) >> 8) = 100 - 25
    Rgb copy;
    copy = &over;
    EXPECT_EQ(copy.red, 200);
}
