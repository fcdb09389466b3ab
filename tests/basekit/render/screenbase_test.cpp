// The software polygon: scan conversion into spans, direct and filtered
// drawing, the 2 × 2 averaging and the box queries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "basekit/render/screenbase.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using testenv::Picture;

constexpr long kOne = 65536;  // one texel in 16.16

class ScreenBaseTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        screen = std::make_unique<CScreenBase>();
    }
    void TearDown() override {
        for (Bitmap* b : bitmaps) BitmapManager::Instance().Destroy(b);
        FoundationTest::TearDown();
    }

    Bitmap* NewBitmap(int width, int height) {
        Bitmap* b = BitmapManager::Instance().Create(width, height);
        bitmaps.push_back(b);
        return b;
    }
    // A 4 × 4 texture: texel (x, y) is red 10x + 1, green 10y + 1, blue 7;
    // it draws as the letter 'a' + 4y + x in the pictures below.
    Bitmap* LetterTexture() {
        Bitmap* t = NewBitmap(4, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                Rgba c(static_cast<unsigned char>(10 * x + 1), static_cast<unsigned char>(10 * y + 1), 7, 99);
                t->PutPixel(x, y, c);
            }
        }
        return t;
    }
    // The texture spread over the polygon, corner by corner.
    void SpreadTexture() { screen->SetTextureCoords(0, 0, 4 * kOne, 0, 4 * kOne, 4 * kOne, 0, 4 * kOne); }
    // Corners as a rectangle (x0, y0) .. (x1, y1), clockwise from top left.
    void SetRectangle(long x0, long y0, long x1, long y1) {
        screen->SetPolygon(x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0);
    }

    // Rows of letters: '.' the untouched background (transparent black),
    // a letter the opaque texel of LetterTexture.
    static Picture Letters(const std::vector<std::string>& rows) {
        Picture p;
        p.width = static_cast<int>(rows[0].size());
        p.height = static_cast<int>(rows.size());
        p.pixels.assign(size_t(p.width) * size_t(p.height) * 4, 0);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const char c = rows[size_t(y)][size_t(x)];
                if (c == '.') continue;
                const int i = c - 'a';
                p.Set(x, y, 0xFF000007u | uint32_t(10 * (i % 4) + 1) << 16 | uint32_t(10 * (i / 4) + 1) << 8);
            }
        }
        return p;
    }

    std::unique_ptr<CScreenBase> screen;
    std::vector<Bitmap*> bitmaps;
};

struct SpanRow {
    long y, leftX, rightX;
};

void ExpectSpans(const CScreenBase& s, const std::vector<SpanRow>& rows) {
    for (const SpanRow& r : rows) {
        SCOPED_TRACE("scanline " + std::to_string(r.y));
        EXPECT_EQ(s.GetSpan(r.y).leftX, r.leftX);
        EXPECT_EQ(s.GetSpan(r.y).rightX, r.rightX);
    }
}

}  // namespace

TEST_F(ScreenBaseTest, DirectModeHalvesTheCornersOnEveryCall) {
    SetRectangle(0, 0, 200, 100);
    long minX, minY, maxX, maxY;
    ASSERT_EQ(screen->MakeDrawList(minX, minY, maxX, maxY), 1);
    EXPECT_EQ((std::vector<long>{minX, minY, maxX, maxY}), (std::vector<long>{0, 0, 100, 50}));
    EXPECT_EQ(screen->GetFirstScanline(), 0);
    EXPECT_EQ(screen->GetLastScanline(), 50);
    ExpectSpans(*screen, {{0, 0, 100}, {25, 0, 100}, {50, 0, 100}});

    ASSERT_EQ(screen->MakeDrawList(minX, minY, maxX, maxY), 1);  // halves again
    EXPECT_EQ((std::vector<long>{minX, minY, maxX, maxY}), (std::vector<long>{0, 0, 50, 25}));
    ExpectSpans(*screen, {{25, 0, 50}});

    // Negative corners shift arithmetically.
    screen->SetPolygon(-3, -5, 0, 3, -5, 0, 3, 9, 0, -3, 9, 0);
    ASSERT_EQ(screen->MakeDrawList(minX, minY, maxX, maxY), 1);
    EXPECT_EQ((std::vector<long>{minX, minY, maxX, maxY}), (std::vector<long>{-2, -3, 1, 4}));
}

TEST_F(ScreenBaseTest, ScanConversionFollowsBothChains) {
    // A diamond listed clockwise: top, right, bottom, left.
    screen->SetPolygon(6, 0, 0, 11, 5, 0, 6, 10, 0, 1, 5, 0);
    SpreadTexture();
    long minX, minY, maxX, maxY;
    ASSERT_EQ(screen->CalcDrawList(minX, minY, maxX, maxY), 1);
    EXPECT_EQ((std::vector<long>{minX, minY, maxX, maxY}), (std::vector<long>{1, 0, 11, 10}));
    ExpectSpans(*screen, {{0, 6, 6}, {3, 3, 9}, {5, 1, 11}, {8, 4, 8}, {10, 6, 6}});
    // v runs down the left chain from corner 0 to corner 3 in 16.16 steps
    // of (4 × 65536) / 5; u along the right chain from corner 0 to 1.
    EXPECT_EQ(screen->GetSpan(2).leftV, 2 * (4 * kOne / 5));
    EXPECT_EQ(screen->GetSpan(2).rightU, 2 * (4 * kOne / 5));
    EXPECT_EQ(screen->GetSpan(5).leftV, 4 * kOne);

    // Where two edges share a scanline the later one holds: the first
    // edge, stepped in 16.16, reaches x 9.99 at scanline 3, the next
    // starts at 10.
    screen->SetPolygon(0, 0, 0, 10, 3, 0, 10, 6, 0, 0, 6, 0);
    ASSERT_EQ(screen->CalcDrawList(minX, minY, maxX, maxY), 1);
    ExpectSpans(*screen, {{2, 0, 6}, {3, 0, 10}, {6, 0, 10}});

    // A flat polygon is one scanline from its leftmost to its rightmost
    // corner.
    screen->SetPolygon(4, 7, 0, 9, 7, 0, 2, 7, 0, 5, 7, 0);
    ASSERT_EQ(screen->CalcDrawList(minX, minY, maxX, maxY), 1);
    ExpectSpans(*screen, {{7, 2, 9}});
}

TEST_F(ScreenBaseTest, ScanlinesOutsideTheTablesAreLeftOut) {
    struct Case {
        long top, bottom;
        long result, first, last;
    } cases[] = {
        {-10, 2100, 1, 0, 2047},  // reaches past both ends
        {2047, 2047, 1, 2047, 2047},
        {2048, 3000, 0, 2048, 2047},  // wholly below the last scanline
        {-30, -1, 0, 0, -1},          // wholly above the first
        {-2147483647 - 1, 2147483647, 1, 0, 2047},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + " .. " + std::to_string(c.bottom));
        screen->SetPolygon(0, c.top, 0, 300, c.top, 0, 300, c.bottom, 0, 0, c.bottom, 0);
        long minX, minY, maxX, maxY;
        EXPECT_EQ(screen->CalcDrawList(minX, minY, maxX, maxY), c.result);
        EXPECT_EQ(screen->GetFirstScanline(), c.first);
        EXPECT_EQ(screen->GetLastScanline(), c.last);
    }
    screen->SetPolygon(0, 0, 0, 300, 0, 0, 300, 2047, 0, 0, 2047, 0);
    long minX, minY, maxX, maxY;
    screen->CalcDrawList(minX, minY, maxX, maxY);
    ExpectSpans(*screen, {{0, 0, 300}, {2047, 0, 300}});

    // Drawing a polygon wholly below the tables fails and draws nothing.
    Bitmap* target = NewBitmap(8, 6);
    screen->SetTexture(LetterTexture());
    SetRectangle(0, 5000, 10, 5010);
    CRect* extent = nullptr;
    EXPECT_EQ(screen->DrawPolygonBitmap(target, extent), 0);
    EXPECT_TRUE(
        testenv::SamePicture(testenv::PictureOf(target), Letters(std::vector<std::string>(6, "........")), "below"));
}

TEST_F(ScreenBaseTest, DirectModeDrawsTheNearestTexels) {
    Bitmap* target = NewBitmap(8, 6);
    screen->SetTexture(LetterTexture());
    SpreadTexture();
    SetRectangle(0, 0, 10, 6);  // pixels 0 .. 5 by 0 .. 3
    CRect extent;
    CRect* extentPointer = &extent;
    ASSERT_EQ(screen->DrawPolygonBitmap(target, extentPointer), 1);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target),
                                     Letters({"aabcdd..", "eefghh..", "iijkll..", "mmnopp..", "........", "........"}),
                                     "direct"));
    EXPECT_TRUE(extent.IsEqual(std::make_unique<CRect>(0, 0, 5, 3).get()));
    EXPECT_TRUE(screen->GetLastDrawnRegion()->IsEqual(std::make_unique<CRect>(0, 0, 5, 3).get()));

    // Texture coordinates outside the texture take its edge texels.
    target->Clear();
    SetRectangle(0, 0, 6, 2);
    screen->SetTextureCoords(-2 * kOne, -5 * kOne, 6 * kOne, -5 * kOne, 6 * kOne, 9 * kOne, -2 * kOne, 9 * kOne);
    CRect* none = nullptr;
    ASSERT_EQ(screen->DrawPolygonBitmap(target, none), 1);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target),
                                     Letters({"aadd....", "mmpp....", "........", "........", "........", "........"}),
                                     "clamped"));
}

TEST_F(ScreenBaseTest, DirectModeStaysInsideTheTarget) {
    Bitmap* target = NewBitmap(8, 6);
    screen->SetTexture(LetterTexture());
    SpreadTexture();
    struct Case {
        const char* name;
        long x0, y0, x1, y1;
        std::vector<std::string> picture;
        long drawn[4];
    } cases[] = {
        // Off the top left: the skipped pixels step the texels on.
        {"topleft",
         -4,
         -2,
         6,
         4,
         {"fghh....", "jkll....", "nopp....", "........", "........", "........"},
         {0, 0, 3, 2}},
        // Off the bottom right: the last column and row are the target's.
        {"bottomright",
         10,
         6,
         20,
         12,
         {"........", "........", "........", ".....aab", ".....eef", ".....iij"},
         {5, 3, 7, 5}},
        // Wholly outside: nothing drawn, the drawn rectangle empty.
        {"outside", 20, 0, 30, 6, std::vector<std::string>(6, "........"), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->Clear();
        SetRectangle(c.x0, c.y0, c.x1, c.y1);
        CRect clip(0, 0, 8, 6);
        CRect drawn(9, 9, 9, 9);
        CRect* extent = nullptr;
        ASSERT_EQ(screen->DrawPolygonSoftware(reinterpret_cast<unsigned char*>(target->GetImage()), &clip, 32, 6, 4,
                                              &drawn, extent),
                  1);
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target), Letters(c.picture), c.name));
        EXPECT_EQ((std::vector<long>{drawn.left, drawn.top, drawn.right, drawn.bottom}),
                  (std::vector<long>(c.drawn, c.drawn + 4)));
    }
}

TEST_F(ScreenBaseTest, RotatedSpansAreAtLeastTwoPixelsWide) {
    Bitmap* target = NewBitmap(12, 12);
    screen->SetTexture(LetterTexture());
    screen->SetTextureCoords(0, 0, 0, 0, 0, 0, 0, 0);  // all texel a
    screen->SetPolygon(12, 0, 0, 22, 10, 0, 12, 20, 0, 2, 10, 0);
    CRect* extent = nullptr;
    ASSERT_EQ(screen->DrawPolygonBitmap(target, extent), 1);
    EXPECT_TRUE(testenv::SamePicture(
        testenv::PictureOf(target),
        Letters({"......aaa...", ".....aaa....", "....aaaaa...", "...aaaaaaa..", "..aaaaaaaaa.", ".aaaaaaaaaaa",
                 "..aaaaaaaaa.", "...aaaaaaa..", "....aaaaa...", ".....aaa....", "......aaa...", "............"}),
        "diamond"));

    // Cut by a narrower clip: the span ends at its right edge.
    target->Clear();
    screen->SetPolygon(12, 0, 0, 22, 10, 0, 12, 20, 0, 2, 10, 0);
    CRect clip(0, 0, 8, 4);
    CRect drawn;
    ASSERT_EQ(screen->DrawPolygonSoftware(reinterpret_cast<unsigned char*>(target->GetImage()), &clip, 48, 12, 4,
                                          &drawn, extent),
              1);
    Picture expected =
        Letters({"......aa....", ".....aaa....", "....aaaa....", "...aaaaa....", "............", "............",
                 "............", "............", "............", "............", "............", "............"});
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target), expected, "diamond-clipped"));
}

TEST_F(ScreenBaseTest, NothingIsDrawnWithoutTextureOrUsableTarget) {
    Bitmap* target = NewBitmap(8, 6);
    SetRectangle(0, 0, 10, 6);
    CRect* extent = nullptr;
    EXPECT_EQ(screen->DrawPolygonBitmap(target, extent), 0);
    EXPECT_EQ(screen->DrawPolygonBitmap(nullptr, extent), 0);
    screen->SetTexture(LetterTexture());
    CRect clip(0, 0, 8, 6), drawn;
    EXPECT_EQ(screen->DrawPolygonSoftware(reinterpret_cast<unsigned char*>(target->GetImage()), &clip, 24, 6, 3, &drawn,
                                          extent),
              0);
    EXPECT_EQ(testenv::PictureOf(target).At(0, 0), 0u);
    EXPECT_NE(testenv::ReadFile("logs/log.txt")
                  .find("render.screenbase - ERROR CScreenBase::DrawPolygonSoftware: No texture."),
              std::string::npos);
}

TEST_F(ScreenBaseTest, FilteredModeAveragesTwoByTwoBlocks) {
    Bitmap* target = NewBitmap(8, 6);
    Rgb background(0, 0, 80);
    Bitmap* texture = NewBitmap(1, 1);
    Rgba colour(200, 100, 40, 255);
    texture->PutPixel(0, 0, colour);
    screen->SetTexture(texture);
    screen->SetPolygonMode(0, 1);

    const uint32_t bg = 0xFF000050, c = 0xFFC86428;
    struct Case {
        const char* name;
        long x0, y0, x1, y1;
        std::vector<std::vector<uint32_t>> rows;  // rows 0 .. 3
        long extent[4];
        long drawn[4];
    } cases[] = {
        // Doubled columns 2 .. 8: the last block is half covered, its
        // average (100, 50, 60, 127) blended over the background.
        {"even",
         2,
         2,
         8,
         5,
         {{bg, bg, bg, bg, bg, bg},
          {bg, c, c, c, 0xFE311844, bg},
          {bg, c, c, c, 0xFE311844, bg},
          {bg, bg, bg, bg, bg, bg}},
         {1, 1, 4, 2},
         {1, 1, 4, 2}},
        // Odd start: the first block column and row are half covered, the
        // corner block a quarter ((50, 25, 70, 63) blended).
        {"odd",
         3,
         3,
         9,
         5,
         {{bg, bg, bg, bg, bg, bg},
          {bg, 0xFE0C064C, 0xFE311844, 0xFE311844, 0xFE311844, bg},
          {bg, 0xFE311844, c, c, c, bg},
          {bg, bg, bg, bg, bg, bg}},
         {1, 1, 4, 2},
         {1, 1, 4, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        target->Clear(background);
        SetRectangle(k.x0, k.y0, k.x1, k.y1);
        CRect extent;
        CRect* extentPointer = &extent;
        ASSERT_EQ(screen->DrawPolygonBitmap(target, extentPointer), 1);
        Picture expected = testenv::PictureOf(target);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) expected.Set(x, y, y < 4 && x < 6 ? k.rows[size_t(y)][size_t(x)] : bg);
        }
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target), expected, k.name));
        EXPECT_EQ((std::vector<long>{extent.left, extent.top, extent.right, extent.bottom}),
                  (std::vector<long>(k.extent, k.extent + 4)));
        const CRect* drawn = screen->GetLastDrawnRegion();
        EXPECT_EQ((std::vector<long>{drawn->left, drawn->top, drawn->right, drawn->bottom}),
                  (std::vector<long>(k.drawn, k.drawn + 4)));
    }
}

TEST_F(ScreenBaseTest, FilteredModeStaysInsideTheTarget) {
    Bitmap* target = NewBitmap(8, 6);
    Bitmap* texture = NewBitmap(1, 1);
    Rgba colour(200, 100, 40, 255);
    texture->PutPixel(0, 0, colour);
    screen->SetTexture(texture);
    screen->SetPolygonMode(0, 1);

    // Larger than the target on every side: every pixel fully covered.
    SetRectangle(-11, -7, 31, 29);
    CRect* extent = nullptr;
    ASSERT_EQ(screen->DrawPolygonBitmap(target, extent), 1);
    Picture expected = testenv::PictureOf(target);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) expected.Set(x, y, 0xFFC86428);
    }
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target), expected, "cover"));
    const CRect* drawn = screen->GetLastDrawnRegion();
    EXPECT_EQ((std::vector<long>{drawn->left, drawn->top, drawn->right, drawn->bottom}),
              (std::vector<long>{0, 0, 7, 5}));

    // Wholly outside: result 1, drawn empty, nothing touched.
    target->Clear();
    SetRectangle(40, 2, 60, 8);
    ASSERT_EQ(screen->DrawPolygonBitmap(target, extent), 1);
    EXPECT_TRUE(screen->GetLastDrawnRegion()->IsNull());
    EXPECT_TRUE(
        testenv::SamePicture(testenv::PictureOf(target), Letters(std::vector<std::string>(6, "........")), "outside"));
}

TEST_F(ScreenBaseTest, CopyFilteredBlendsOnlyInsideTheDestination) {
    // A 4 × 4 source: the top left block sums to (40, 80, 120, 1020) / 4;
    // at (−1, −1) only the bottom right block lands, on pixel (0, 0).
    std::vector<Rgba> source(16, Rgba(0, 0, 0, 0));
    source[0] = source[1] = source[4] = source[5] = Rgba(30, 20, 10, 255);
    source[10] = source[11] = source[14] = Rgba(100, 200, 40, 255);
    source[15] = Rgba(0, 0, 0, 0);
    std::vector<Rgba> destination(4, Rgba(9, 9, 9, 255));
    auto* bytes = reinterpret_cast<unsigned char*>(destination.data());
    screen->CopyFiltered(-1, -1, bytes, 8, 2, reinterpret_cast<unsigned char*>(source.data()), 16, 4);
    // (75, 150, 30, 191) blended over (9, 9, 9, 255).
    EXPECT_EQ(destination[0], Rgba(57, 113, 24, 254));
    EXPECT_EQ(destination[1], Rgba(9, 9, 9, 255));
    EXPECT_EQ(destination[3], Rgba(9, 9, 9, 255));

    screen->CopyFiltered(1, 1, bytes, 8, 2, reinterpret_cast<unsigned char*>(source.data()), 16, 4);
    EXPECT_EQ(destination[3], Rgba(30, 20, 10, 255));
    EXPECT_EQ(destination[1], Rgba(9, 9, 9, 255));

    // A single source row gives no output row.
    screen->CopyFiltered(0, 0, bytes, 8, 2, reinterpret_cast<unsigned char*>(source.data()), 16, 1);
    EXPECT_EQ(destination[1], Rgba(9, 9, 9, 255));
}

TEST_F(ScreenBaseTest, BoxesFromTheScanlinesAndCorners) {
    std::unique_ptr<CRect> card = screen->GetCardPolygonBox();
    EXPECT_EQ((std::vector<long>{card->left, card->top, card->right, card->bottom}),
              (std::vector<long>{50, 50, 50, 0}));
    EXPECT_EQ(screen->GetFirstScanline(), 50);
    std::unique_ptr<CRect> none = screen->GetPolygonBoundingBox();  // first 50 after last 0
    EXPECT_EQ((std::vector<long>{none->left, none->top, none->right, none->bottom}),
              (std::vector<long>{999999999, 50, 0, 0}));

    screen->SetPolygon(6, 2, 0, 11, 5, 0, 6, 10, 0, 1, 5, 0);
    long minX, minY, maxX, maxY;
    ASSERT_EQ(screen->CalcDrawList(minX, minY, maxX, maxY), 1);
    std::unique_ptr<CRect> box = screen->GetPolygonBoundingBox();
    EXPECT_EQ((std::vector<long>{box->left, box->top, box->right, box->bottom}), (std::vector<long>{1, 2, 11, 10}));
    card = screen->GetCardPolygonBox();
    EXPECT_EQ((std::vector<long>{card->left, card->top, card->right, card->bottom}), (std::vector<long>{6, 2, 11, 10}));
}

TEST_F(ScreenBaseTest, PointInsideHalvesThePolygonEachTime) {
    Render& render = Render::Instance();
    const int oldWidth = render.GetActiveWidth(), oldHeight = render.GetActiveHeight();
    render.SetActiveScreenSize(100, 50);
    screen->SetPolygon(12, 0, 0, 22, 10, 0, 12, 20, 0, 2, 10, 0);  // the diamond, halved on the first call
    EXPECT_EQ(screen->IsPointInsidePolygon(6, 5), 1);
    screen->SetPolygon(12, 0, 0, 22, 10, 0, 12, 20, 0, 2, 10, 0);
    EXPECT_EQ(screen->IsPointInsidePolygon(0, 5), 0);
    EXPECT_EQ(screen->IsPointInsidePolygon(6, 5), 0);  // halved twice: (3, 5) is the bottom corner
    EXPECT_EQ(screen->IsPointInsidePolygon(1, 2), 1);  // three times: scanlines 0 .. 2
    EXPECT_EQ(screen->IsPointInsidePolygon(1, -1), 0);
    render.SetActiveScreenSize(0, 0);
    EXPECT_EQ(screen->IsPointInsidePolygon(0, 0), 0);  // the span lies right of the screen
    render.SetActiveScreenSize(oldWidth, oldHeight);
}
