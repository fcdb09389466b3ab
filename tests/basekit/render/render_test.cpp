// The renderer on the memory window backend: draw pass, dirty rectangles,
// layers, primitives, conversions into the front buffer, captures and the
// screen state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using R = render::Rectangle<int>;
using testenv::Picture;

// Counts every message it gets, also when no draw function is set, so tests can tell whether a
// draw pass ran at all.
class Drawer : public CMsgSys {
public:
    long MsgHandler(unsigned long message, long, long) override {
        ++calls;
        if (message == MSG_DRAW && draw) draw();
        return 0;
    }
    int calls = 0;
    std::function<void()> draw;
};

class RenderTest : public FoundationTest {
protected:
    // Sets the backend and a default screen but opens no window. Tests can therefore still change
    // the screen before they call Start or InitClientGUI.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        platform::SetMemoryScreen(platform::MemoryScreen());
        SetApplicationName("RenderTest");
    }
    // Some tests have called xExit themselves, so it may run a second time here. The default
    // screen is put back for the next test.
    void TearDown() override {
        for (Bitmap* b : bitmaps) BitmapManager::Instance().Destroy(b);
        xExit();
        platform::SetMemoryScreen(platform::MemoryScreen());
        msgcoord::Coordinator::Instance().ProcessQueue();
        FoundationTest::TearDown();
    }
    // Leaves a known state: a black frame already shown, no painted rectangles on record and a
    // call count of zero, so that a test sees only its own effects. An ASSERT failing in here ends
    // Start, not the test that called it.
    void Start(int width = 800, int height = 600) {
        ASSERT_TRUE(InitClientGUI(width, height));
        window = sglb->mainWindow;
        // Windowed, not maximised: the client area is the picture.
        ASSERT_TRUE(render().SetScreenWindowProperties(false, false, false));
        RegisterMsg(&drawer, MSG_DRAW, 100);
        Rgb black(0, 0, 0);
        render().ClearScreen(black);  // the program's picture: its black ground
        render().Flip();              // shows it
        // Takes the rectangles of the black frame off the record; otherwise the first check of a
        // test would find them too.
        platform::TakePaintedRects(window);
        drawer.calls = 0;
    }
    Render& render() { return Render::Instance(); }
    // Fills the bitmap with one colour given as 0xAARRGGBB. The fixture keeps the pointer and
    // destroys the bitmap in TearDown, so tests must not destroy it themselves.
    Bitmap* Make(int w, int h, uint32_t argb) {
        Bitmap* b = BitmapManager::Instance().Create(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Rgba c(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
                b->PutPixel(x, y, c);
            }
        }
        bitmaps.push_back(b);
        return b;
    }
    Picture Shown() {
        Picture p;
        platform::GetShownPicture(window, p.pixels, p.width, p.height);
        return p;
    }
    // The screen's back buffer as a picture.
    Picture Back() {
        // The back buffer has four bytes a pixel and no padding between rows, so a row is the
        // width times 4.
        return testenv::PictureOf(reinterpret_cast<const uint8_t*>(render().GetBackBuffer()), render().GetWidthOld(),
                                  render().GetHeightOld(), render().GetWidthOld() * 4);
    }
    static Picture Filled(int w, int h, uint32_t argb) {
        Picture p;
        p.width = w;
        p.height = h;
        // The cast comes first so that the product is worked out in size_t, not in int.
        p.pixels.resize(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) p.Set(x, y, argb);
        }
        return p;
    }
    // Does no clipping of its own: the rectangle has to lie inside the picture.
    static void Fill(Picture& p, const R& r, uint32_t argb) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) p.Set(x, y, argb);
        }
    }

    HWND window = nullptr;
    Drawer drawer;
    std::vector<Bitmap*> bitmaps;
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST_F(RenderTest, DrawsAndPresentsOnlyWhatIsDirty) {
    Start();
    // Copied to (5, 5) it covers x 5 to 25 and y 5 to 15, so the dirty area below lies wholly
    // inside it.
    Bitmap* red = Make(20, 10, 0xFFFF0000);
    drawer.draw = [&] {
        render().Copy(red, 5, 5);
        // The region is locked while the draw messages go out. If this call took effect, the
        // region would still be dirty after the flip and the last Flip would draw again.
        render().InvalidateArea(R(300, 300, 10, 10));  // locked: lost
    };
    render().Flip();
    EXPECT_EQ(drawer.calls, 0);  // nothing dirty

    render().InvalidateArea(R(10, 8, 5, 4));
    render().Flip();
    EXPECT_EQ(drawer.calls, 1);
    Picture expected = Filled(800, 600, 0xFF000000);
    Fill(expected, R(10, 8, 5, 4), 0xFFFF0000);  // only the dirty part of the copy
    EXPECT_TRUE(testenv::SamePicture(Back(), expected, "back"));
    EXPECT_TRUE(testenv::SamePicture(Shown(), expected, "shown"));
    // The window rectangle is invalidated one pixel larger on the right and
    // at the bottom.
    std::vector<RECT> painted = platform::TakePaintedRects(window);
    ASSERT_EQ(painted.size(), 1u);
    // 10 + 5 + 1 = 16 and 8 + 4 + 1 = 13.
    EXPECT_TRUE(SameRect(painted[0], RECT{10, 8, 16, 13}));
    EXPECT_FALSE(render().IsInvalidated());
    render().Flip();
    EXPECT_EQ(drawer.calls, 1);
}

// Before the program has drawn anything the window gets no picture (it
// would show black), also when asked to paint; its first picture is the
// first frame that drew, shown whole.
TEST_F(RenderTest, TheWindowGetsNoPictureBeforeTheProgramHasDrawnOne) {
    // Start is not used here, because it clears the screen to black and shows that, which already
    // counts as a picture.
    ASSERT_TRUE(InitClientGUI(800, 600));
    window = sglb->mainWindow;
    ASSERT_TRUE(render().SetScreenWindowProperties(false, false, false));
    RegisterMsg(&drawer, MSG_DRAW, 100);
    render().Flip();
    render().InvalidateScreen();
    render().Flip();
    // Both flips send the draw message, the first without any call to invalidate: the screen is
    // dirty from the beginning. As nothing is drawn in either pass, neither gives the window a
    // picture.
    EXPECT_EQ(drawer.calls, 2);
    EXPECT_FALSE(render().IsInvalidated());
    platform::InvalidateRect(window, nullptr, false);
    platform::UpdateWindow(window);
    EXPECT_TRUE(platform::TakePaintedRects(window).empty()) << "a picture before the program drew one";

    Bitmap* red = Make(20, 10, 0xFFFF0000);
    drawer.draw = [&] { render().Copy(red, 5, 5); };
    // Only the 20 × 10 area is dirty, yet the painted rectangle has to be the whole window,
    // because the window has shown nothing before.
    render().InvalidateArea(R(5, 5, 20, 10));
    render().Flip();
    std::vector<RECT> painted = platform::TakePaintedRects(window);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_TRUE(SameRect(painted[0], RECT{0, 0, 800, 600})) << "the first picture is shown whole";
    Picture expected = Filled(800, 600, 0xFF000000);
    Fill(expected, R(5, 5, 20, 10), 0xFFFF0000);
    EXPECT_TRUE(testenv::SamePicture(Shown(), expected, "first"));
}

TEST_F(RenderTest, WithFlipDisabledTheRegionGrowsAndCopiesDrawNothing) {
    Start();
    Bitmap* red = Make(4, 4, 0xFFFF0000);
    drawer.draw = [&] { render().Copy(red, 0, 0); };
    EXPECT_TRUE(render().EnableFlipScreen(false));
    render().InvalidateArea(R(0, 0, 4, 4));
    // With flipping off the region is not emptied, so both flips send the draw message. The copy
    // leaves the back buffer black and the window is not painted.
    render().Flip();
    render().Flip();
    EXPECT_EQ(drawer.calls, 2);
    EXPECT_TRUE(render().IsInvalidated());
    EXPECT_EQ(Back().At(0, 0), 0xFF000000u);
    EXPECT_TRUE(platform::TakePaintedRects(window).empty());
    EXPECT_TRUE(render().EnableFlipScreen(true));
    RECT update;
    EXPECT_TRUE(platform::GetUpdateRect(window, &update, false));  // the window is invalidated
    EXPECT_TRUE(SameRect(update, RECT{0, 0, 800, 600}));
    // Nothing is invalidated again before this flip. The 4 × 4 area kept from before is what makes
    // the copy arrive now.
    render().Flip();
    EXPECT_EQ(Back().At(3, 3), 0xFFFF0000u);
    EXPECT_FALSE(render().IsInvalidated());
}

TEST_F(RenderTest, LayerPrimitivesFollowTheBlendAndClipRules) {
    Start();
    Bitmap* opaque = Make(4, 4, 0xFF204060);
    Bitmap* half = Make(4, 4, 0x80FFFFFF);
    Bitmap* layerBitmap = Make(10, 10, 0x00000000);
    drawer.draw = [&] {
        render().Blit(opaque, 0, 0, 128);  // alpha 255 × 128 >> 8 = 127
        // Blending makes the black ground slightly clear: its alpha goes from 255 to 254.
        render().Blit(half, 10, 0, 255);
        render().Blit(opaque, 20, 0, 0);  // below 1: nothing
        // From (1, 1) a 4 × 4 source would reach to 5 in a bitmap of 4. Blit does not cut such a
        // source but drops the whole call.
        render().Blit(opaque, 30, 0, 1, 1, 4, 4, 255);  // source not inside: nothing
        render().FillRect(40, 0, 3, 3, Rgba(0, 0, 255, 255));
        render().FrameRect(50, 0, 5, 5, Rgba(0, 255, 0, 255), 3);  // 3 > 5 / 2: filled
        render().FrameRect(60, 0, 6, 6, Rgba(0, 255, 0, 255), 1);
        render().FrameRect(70, 0, 6, 6, Rgba(0, 255, 0, 0), 1);  // alpha 0: nothing
        // A pushed layer at (100, 0): screen point (101, 1) is its pixel (1, 1).
        Render::RenderingLayer layer{layerBitmap->GetImage(), 100, 0, 10, 10};
        // The coordinates stay those of the screen while the layer is pushed. The layer takes off
        // its own origin, and the pixels go into layerBitmap instead of the back buffer.
        ASSERT_TRUE(render().PushRenderingLayer(layer));
        render().FillRect(101, 1, 2, 2, Rgba(255, 0, 0, 255));
        // From 108 the bitmap would reach to 112, but the layer ends at 110, so its top left 2 × 2
        // pixels are left.
        render().Blit(opaque, 108, 8, 255);  // cut to the layer
        ASSERT_TRUE(render().PopRenderingLayer());
        // The one pushed layer is already off, so a further pop is refused.
        EXPECT_FALSE(render().PopRenderingLayer());
    };
    render().InvalidateScreen();
    render().Flip();
    // Opaque source pixels are no longer copied once the opacity scales their alpha to 127. 0x20
    // becomes (32 × 127) >> 8 = 15, 0x40 becomes 31 and 0x60 becomes 47.
    Picture expected = Filled(800, 600, 0xFF000000);
    // ((0 × 128 × 255) >> 16) + ((c × 127) >> 8); alpha ((128 × 255) >> 8) + 127 = 254
    Fill(expected, R(0, 0, 4, 4), 0xFE0F1F2F);
    Fill(expected, R(10, 0, 4, 4), 0xFE7F7F7F);  // (255 × 128) >> 8 = 127; alpha 126 + 128
    Fill(expected, R(40, 0, 3, 3), 0xFF0000FF);
    Fill(expected, R(50, 0, 5, 5), 0xFF00FF00);
    Fill(expected, R(60, 0, 6, 1), 0xFF00FF00);
    Fill(expected, R(60, 5, 6, 1), 0xFF00FF00);
    // The corners belong to the top and bottom rows. The right column is x = 60 + 6 - 1 = 65.
    Fill(expected, R(60, 1, 1, 4), 0xFF00FF00);
    Fill(expected, R(65, 1, 1, 4), 0xFF00FF00);
    EXPECT_TRUE(testenv::SamePicture(Back(), expected, "screen"));
    // The layer starts clear, so this also shows that nothing but the two drawn squares reached
    // it. The screen picture above has no trace of them.
    Picture layer = Filled(10, 10, 0);
    Fill(layer, R(1, 1, 2, 2), 0xFFFF0000);
    Fill(layer, R(8, 8, 2, 2), 0xFF204060);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(layerBitmap), layer, "layer"));
}

TEST_F(RenderTest, BitmapPrimitivesTilesAndClips) {
    // Start is not needed: these overloads name their destination bitmap, so they work without a
    // window or a layer.
    Render& r = render();
    Bitmap* dst = Make(25, 15, 0xFF000000);
    Bitmap* tile = Make(10, 10, 0xFF112233);
    Rgba mark(1, 1, 1, 255);
    // One odd pixel in the corner shows where each tile begins and which way up it is.
    tile->PutPixel(0, 0, mark);
    BitmapClip* clip = BitmapManager::Instance().CreateClip(tile);
    r.CopyTiled(clip, dst, 0, 0, 0, 0, 25, 15);
    // Tiles start at x = 0, 10, 20 and y = 0, 10.
    for (int y : {0, 10}) {
        for (int x : {0, 10, 20}) EXPECT_EQ(testenv::PictureOf(dst).At(x, y), 0xFF010101u) << x << "," << y;
    }
    // 24 - 20 = 4 and 14 - 10 = 4, so this is tile pixel (4, 4), in a tile cut off at the right
    // and the bottom.
    EXPECT_EQ(testenv::PictureOf(dst).At(24, 14), 0xFF112233u);

    Bitmap* flipped = Make(10, 10, 0);
    r.VerticalFlip(clip, flipped);
    EXPECT_EQ(testenv::PictureOf(flipped).At(0, 9), 0xFF010101u);
    // One row fewer than the source: the sizes must agree, and nothing is drawn if they don't.
    Bitmap* wrong = Make(10, 9, 0);
    r.VerticalFlip(clip, wrong);
    EXPECT_EQ(testenv::PictureOf(wrong).At(0, 8), 0u);

    // Clip variants cut the source rectangle to the clip first.
    Bitmap* out = Make(4, 4, 0);
    BitmapClip* corner = BitmapManager::Instance().CreateClip(tile, R(8, 8, 2, 2));
    // 100 × 100 is asked for, but the clip holds 2 × 2 pixels, so no more than that lands at (1,
    // 1).
    r.Copy(corner, out, 1, 1, 0, 0, 100, 100);
    Picture expected = Filled(4, 4, 0);
    Fill(expected, R(1, 1, 2, 2), 0xFF112233);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(out), expected, "clip-copy"));
    // Huge coordinates neither wrap nor write outside.
    r.Copy(tile, out, 0x7FFFFFF0, 0x7FFFFFF0);
    r.Blit(tile, out, -0x7FFFFFF0, 0, 255);
    // The source is cut to the 2 × 2 pixels left in the destination. Pixel (2, 2) held the plain
    // colour before, so finding the mark there shows that this call wrote it.
    r.CopyForced(tile, out, 2, 2, 0, 0, 10, 10);
    EXPECT_EQ(testenv::PictureOf(out).At(2, 2), 0xFF010101u);
    EXPECT_EQ(testenv::PictureOf(out).At(3, 3), 0xFF112233u);
    // The fixture tracks bitmaps but not clips, so the test gives them back itself, while the tile
    // they were made from still exists.
    BitmapManager::Instance().DestroyClip(corner);
    BitmapManager::Instance().DestroyClip(clip);
}

// Tiles land where the tiling of the whole requested area puts them, however
// far that area reaches past the bitmap on any side.
TEST_F(RenderTest, TilingCoversOnlyTheDestinationWithTheSameTiles) {
    Render& r = render();
    // Each tile pixel gets its own colour, red for the column and green for the row, so that a
    // shift by a single pixel shows up.
    Bitmap* tile = Make(3, 2, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            Rgba c(uint8_t(10 + x), uint8_t(20 + y), 7, 255);
            tile->PutPixel(x, y, c);
        }
    }
    BitmapClip* clip = BitmapManager::Instance().CreateClip(tile);
    struct Case {
        int x, y, w, h;
    };
    // The far cases check the phase of the tiling, not only the clipping. For x = -2000000000,
    // destination column 0 lies 2000000000 pixels into the area; that modulo 3 is 2, so it must
    // show tile column 2. The area ends at x = 9, so columns 9 and 10 stay black.
    const Case cases[] = {{0, 0, 10, 7},       {2, 1, 5, 3},          {-4, -3, 12, 9},      {-7, -5, 4, 3},
                          {11, 0, 5, 5},        {-2000000000, -3, 2000000009, 8},          {0, 0, 16000, 16000},
                          {-1000, -1001, 2000000000, 2000000000}, {4, 5, 1, 1}};
    for (const Case& c : cases) {
        Bitmap* dst = Make(11, 8, 0xFF000000);
        r.CopyTiled(clip, dst, c.x, c.y, 0, 0, c.w, c.h);
        Picture expected = Filled(11, 8, 0xFF000000);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 11; ++x) {
                // u and v are the pixel's place within the requested area. Outside it the black
                // ground stays; inside, the remainders by 3 and 2 pick the tile pixel.
                const int64_t u = int64_t(x) - c.x, v = int64_t(y) - c.y;
                if (u < 0 || v < 0 || u >= c.w || v >= c.h) continue;
                expected.Set(x, y, 0xFF000000u | uint32_t(10 + u % 3) << 16 | uint32_t(20 + v % 2) << 8 | 7u);
            }
        }
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(dst), expected, "tiled"))
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    BitmapManager::Instance().DestroyClip(clip);
}

TEST_F(RenderTest, FrontBufferConvertsToTheScreenDepth) {
    // The back buffer stays 32 bits deep in the picture the tests read; the loss appears in what
    // the window shows. For 16 bits, 200 >> 3 = 25 is widened to 200 | 6 = 206, 100 becomes 99 and
    // 50 becomes 49.
    struct Case {
        int bits;
        bool palette;
        uint32_t shown;  // what the window shows of the colour (200, 100, 50)
    } cases[] = {
        {32, false, 0xFFC86432},
        {24, false, 0xFFC86432},
        // 5-5-5: 25, 12, 6 widened back to 8 bits
        {16, false, 0xFF000000 | (((25 << 3) | (25 >> 2)) << 16) | (((12 << 3) | (12 >> 2)) << 8) | ((6 << 3) | (6 >> 2))},
        // grey index 6 + 1 + 12 + 50 + 1 + 6 + 50 = 126, shown through the grey table
        {8, true, 0xFF7E7E7E},
    };
    for (const Case& c : cases) {
        platform::MemoryScreen screen;
        screen.bits = c.bits;
        screen.palette = c.palette;
        // The screen is set before Start, since the depth is checked right after it and each round
        // opens its window afresh.
        platform::SetMemoryScreen(screen);
        Start(64, 48);
        EXPECT_EQ(render().GetBitsPerPixel(), c.bits);
        Bitmap* colour = Make(3, 2, 0xFFC86432);
        drawer.draw = [&] { render().Copy(colour, 1, 1); };
        render().InvalidateArea(R(0, 0, 8, 8));
        render().Flip();
        Picture expected = Filled(64, 48, 0xFF000000);
        Fill(expected, R(1, 1, 3, 2), c.shown);
        EXPECT_TRUE(testenv::SamePicture(Shown(), expected, "depth-" + std::to_string(c.bits)));
        // The draw function holds a reference to colour, which ends with this round, so it is
        // dropped before the next Start can send a draw message.
        drawer.draw = nullptr;
        xExit();
    }
}

TEST_F(RenderTest, CapturesWriteTheTopLeftPictureAndLoadBack) {
    Start(1000, 700);
    EXPECT_EQ(render().GetWidthOld(), 1000);
    Bitmap* mark = Make(2, 2, 0xFF0A0B0C);
    // The mark fills the last two columns and rows of the 800 × 600 capture, though the window is
    // 1000 × 700. A capture off by one pixel, or scaled to fit, would lose or move it.
    drawer.draw = [&] { render().Copy(mark, 798, 598); };
    render().InvalidateScreen();
    render().Flip();
    ASSERT_TRUE(render().CaptureScreen("capture.bmp"));
    std::string file = testenv::ReadFile("capture.bmp");
    // 54 bytes of headers and 800 × 600 × 4 bytes of pixels.
    ASSERT_EQ(file.size(), 54u + 1920000u);
    // Numbers are stored low byte first: 0x20, 3 is 800, and 0xA8, 0xFD, 0xFF, 0xFF is -600. In a
    // bitmap file a negative height means that the rows run from top to bottom.
    const unsigned char head[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x20, 3, 0, 0,
                                  0xA8, 0xFD, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(file.substr(0, sizeof head), std::string(reinterpret_cast<const char*>(head), sizeof head));
    Bitmap* back = BitmapManager::Instance().Load("capture.bmp", true);
    ASSERT_NE(back, nullptr);
    // Handed to the fixture, so that TearDown destroys the loaded bitmap like those from Make.
    bitmaps.push_back(back);
    Picture expected = Filled(800, 600, 0xFF000000);
    Fill(expected, R(798, 598, 2, 2), 0xFF0A0B0C);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(back), expected, "capture"));

    // The capture follows the active size when that is smaller, while the window stays as it is.
    render().SetActiveScreenSize(100, 50);
    ASSERT_TRUE(render().CaptureScreen("small.bmp"));
    std::string small = testenv::ReadFile("small.bmp");
    EXPECT_EQ(small.size(), 54u + 100u * 50u * 4u);
    EXPECT_EQ(static_cast<unsigned char>(small[18]), 100);
    // Puts the height together from its four bytes. Going through uint8_t first keeps a negative
    // char from spreading its sign into the higher bits.
    EXPECT_EQ(static_cast<int32_t>(uint32_t(uint8_t(small[22])) | uint32_t(uint8_t(small[23])) << 8 |
                                   uint32_t(uint8_t(small[24])) << 16 | uint32_t(uint8_t(small[25])) << 24),
              -50);
    EXPECT_FALSE(render().CaptureScreen("no/such/folder/x.bmp"));
}

TEST_F(RenderTest, InitTakesAFittingSizeOrFails) {
    struct Case {
        int screenWidth, screenHeight, width, height;
    } cases[] = {{1024, 768, 800, 664}, {800, 600, 800, 600}};
    for (const Case& c : cases) {
        platform::MemoryScreen screen;
        screen.width = c.screenWidth;
        screen.height = c.screenHeight;
        platform::SetMemoryScreen(screen);
        // Asks for more than either screen holds, so the size that results comes from the screen
        // and not from the request.
        ASSERT_TRUE(InitClientGUI(2000, 2000));
        EXPECT_EQ(render().GetActiveWidth(), c.width);
        EXPECT_EQ(render().GetActiveHeight(), c.height);
        xExit();
    }
    platform::MemoryScreen tiny;
    tiny.width = 640;
    tiny.height = 480;
    platform::SetMemoryScreen(tiny);
    EXPECT_FALSE(InitClientGUI(800, 600));
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("Screen resolution is too low."), std::string::npos);
    // The cause has to come before the failure that follows from it.
    EXPECT_LT(log.find("Screen resolution is too low."), log.find("Failed to init screen state."));
}

TEST_F(RenderTest, DrawingWithoutLayersOrBuffersIsRefused) {
    // Without Start there is neither a layer nor a back buffer. The calls must return without
    // drawing and leave their refusal in the log, which is all that can be checked here.
    render().FillRect(0, 0, 5, 5, Rgba(1, 2, 3, 255));
    render().FrameRect(0, 0, 5, 5, Rgba(1, 2, 3, 255), 1);
    render().Flip();
    EXPECT_FALSE(render().CaptureScreen("x.bmp"));
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("CaptureScreen: not created"), std::string::npos);
    EXPECT_NE(log.find("FillRect"), std::string::npos);
}

TEST_F(RenderTest, WindowedMaximisesUnlessClearedAndFullScreenCentres) {
    Start();
    EXPECT_TRUE(render().SetScreenWindowProperties(false, false, true));
    EXPECT_TRUE(render().IsMaximized());
    // Maximised, the client area is larger than the picture, which is centred in it: (768 - 600) /
    // 2 = 84 gives the other offset. Without that the client area is the picture and the offset is
    // 0.
    EXPECT_EQ(render().GetScreenOffset().x, 112);  // (1024 - 800) / 2
    EXPECT_EQ(render().GetScreenOffset().y, 84);
    EXPECT_TRUE(render().SetScreenWindowProperties(true, true, false));
    EXPECT_FALSE(render().IsMaximized());
    EXPECT_EQ(render().GetScreenOffset().x, 0);
    RECT client;
    platform::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 800);

    EXPECT_TRUE(render().FullScreen(true));
    EXPECT_TRUE(render().IsFullScreen());
    EXPECT_EQ(render().GetScreenOffset().x, 112);
    render().InvalidateArea(R(0, 0, 1, 1));
    Bitmap* dot = Make(1, 1, 0xFFFFFFFF);
    drawer.draw = [&] { render().Copy(dot, 0, 0); };
    render().Flip();
    // Shown covers the whole screen now, so picture pixel (0, 0) is looked up at the offset.
    EXPECT_EQ(Shown().At(112, 84), 0xFFFFFFFFu);  // the picture is centred
    EXPECT_TRUE(render().FullScreen(false));
    EXPECT_FALSE(render().IsFullScreen());
    platform::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 800);

    // The system menu key is swallowed; other commands reach the default.
    platform::SendMessage(window, platform::WM_SYSCOMMAND, platform::SC_KEYMENU, 0);
    EXPECT_FALSE(render().IsMaximized());
    platform::SendMessage(window, platform::WM_SYSCOMMAND, platform::SC_MAXIMIZE, 0);
    EXPECT_TRUE(render().IsMaximized());
}

// Through SDL's dummy video driver the picture takes the SDL path (window
// surface, streaming texture, software renderer) without a display.
TEST_F(RenderTest, SdlDummyDriverShowsWhatIsDrawn) {
    // SDL reads this variable when its video part starts, so it has to be set before Start opens
    // the window. The 1 replaces a value that is already there.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetWindowBackend(platform::WindowBackend::Sdl);
    Start();
    // Makes sure the rest really runs on SDL and not on another backend.
    ASSERT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Sdl);
    drawer.draw = [&] { render().FillRect(10, 10, 20, 20, Rgba(255, 0, 0, 255)); };
    render().InvalidateScreen();
    // One pass of xHandler, without a direct call to Flip, has to draw and show the frame.
    xHandler();
    Picture shown;
    ASSERT_TRUE(platform::ReadWindowFromScreen(window, shown.pixels, shown.width, shown.height));
    ASSERT_EQ(shown.width, 800);
    ASSERT_EQ(shown.height, 600);
    for (size_t i = 3; i < shown.pixels.size(); i += 4) shown.pixels[i] = 255;  // the screen has no alpha
    Picture expected = Filled(800, 600, 0xFF000000);
    Fill(expected, R(10, 10, 20, 20), 0xFFFF0000);
    EXPECT_TRUE(testenv::SamePicture(shown, expected, "sdl-dummy"));

    // The window is closed while SDL is still the backend that owns it. Only then is the memory
    // backend put back and the variable removed, so that later tests don't inherit them.
    xExit();
    platform::SetWindowBackend(platform::WindowBackend::Memory);
    unsetenv("SDL_VIDEODRIVER");
}
