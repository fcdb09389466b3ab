// Cursors: the system cursors by name, image and animated cursors of the
// "Cursors" chunk, what they draw and the areas they invalidate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/device/cursormanager.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using R = render::Rectangle<int>;
using testenv::WriteFile;

// Opaque ARGB values. In frames.png red fills the left 8 x 8 half (IDB_F0) and blue the right one
// (IDB_F1), so the colour on the screen tells which frame was drawn.
constexpr uint32_t kCursorRed = 0xFFFF0000u;
constexpr uint32_t kCursorBlue = 0xFF0000FFu;

// Pixel (x, y) of the pointer image: its own colour everywhere.
uint32_t PointerPixel(int x, int y) { return 0xFF000000u | (x << 16) | (y << 8) | 0x80; }

// Good and broken definitions side by side, with type names and keys in mixed case. Pointer and
// Corner put their hot spots outside the image, Hand repeats a system cursor's name, one image
// cursor has no name, and Busy mixes usable frames with one of an unknown bitmap and one without a
// duration. The tests rely on these names and numbers, so change both together.
const char kCursors[] =
    "{ = Bitmaps\n"
    " IDB_POINTER = pointer.png, 0, 0, -1, -1\n"
    " IDB_F0 = frames.png, 0, 0, 8, 8\n"
    " IDB_F1 = frames.png, 8, 0, 8, 8\n"
    "}\n"
    "{ = Cursors\n"
    " { = imagecursor, Pointer\n"
    "  Image = IDB_POINTER\n"
    "  HotSpot = 100, 100\n"
    "  Size = 32, 32\n"
    " }\n"
    " { = ImageCursor, Corner\n"
    "  hotspot = -5, 0\n"
    "  image = idb_pointer\n"
    "  ALWAYSREDRAW = true\n"
    " }\n"
    " { = imagecursor, Missing\n"
    "  Image = IDB_NONE\n"
    " }\n"
    " ; a comment\n"
    " Stray = IDB_POINTER\n"
    " { = othercursor, Other\n"
    "  Image = IDB_POINTER\n"
    " }\n"
    " { = imagecursor, Hand\n"
    "  Image = IDB_POINTER\n"
    " }\n"
    " { = imagecursor\n"
    "  Image = IDB_POINTER\n"
    " }\n"
    " { = animatedcursor, Busy\n"
    "  { = animation\n"
    "   frame = IDB_F0, 100\n"
    "   frame = IDB_NONE, 100\n"
    "   frame = IDB_F1\n"
    "   Frame = IDB_F1, 100\n"
    "  }\n"
    "  Size = 8, 8\n"
    "  HotSpot = 4, 4\n"
    " }\n"
    " { = animatedcursor, NoSize\n"
    "  { = animation\n"
    "   frame = IDB_F0, 100\n"
    "  }\n"
    " }\n"
    " { = AnimatedCursor, Once\n"
    "  { = animation\n"
    "   frame = IDB_F0, 50\n"
    "  }\n"
    "  Size = 8, 8\n"
    "  Loop = false\n"
    " }\n"
    " { = animatedcursor, NoFrames\n"
    "  Size = 8, 8\n"
    " }\n"
    "}\n";

// Gives each test the two pictures and the cursor database as files, and helpers that separate
// what a cursor draws from what it invalidates. The tests load the database themselves, since some
// need a screen first and others a fresh process.
class CursorTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // Selected before any test opens its window, so that the windows and cursors of these
        // tests come from the memory backend.
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        testenv::Picture pointer = Solid(32, 32, 0);
        for (int y = 0; y < 32; ++y) {
            // Each pixel encodes its own place: (9, 15) becomes 0xFF090F80. A picture shifted or
            // cut wrongly by a single pixel therefore fails the comparison.
            for (int x = 0; x < 32; ++x) pointer.Set(x, y, PointerPixel(x, y));
        }
        ASSERT_TRUE(testenv::WritePng("pointer.png", pointer));
        testenv::Picture frames = Solid(16, 8, kCursorRed);
        for (int y = 0; y < 8; ++y) {
            for (int x = 8; x < 16; ++x) frames.Set(x, y, kCursorBlue);
        }
        ASSERT_TRUE(testenv::WritePng("frames.png", frames));
        WriteFile("cursors.xrs", kCursors);
    }
    void TearDown() override {
        // The clips are released while the managers behind them still exist; xExit comes after
        // that.
        resources.Free();
        xExit();
        FoundationTest::TearDown();
    }
    static testenv::Picture Solid(int width, int height, uint32_t argb) {
        testenv::Picture p;
        p.width = width;
        p.height = height;
        p.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) p.Set(x, y, argb);
        }
        return p;
    }
    // A 64 x 48 screen with nothing dirty.
    void StartScreen() {
        ASSERT_TRUE(InitClientGUI(64, 48));
        ASSERT_TRUE(render().SetScreenWindowProperties(false, false, false));
        // Opening the screen leaves areas of its own to redraw. Flipping and then clearing the
        // region makes sure that Dirty later reports what the cursor added and nothing else.
        render().Flip();
        render().GetClipRegion().Clear();
    }
    static Render& render() { return Render::Instance(); }
    static std::vector<R> Dirty() {
        int count = 0;
        // count, not the container's size, says how many entries are valid, so the copy stops
        // there.
        auto& rects = render().GetClipRegion().GetRects(count);
        return std::vector<R>(rects.begin(), rects.begin() + count);
    }
    // What the cursor draws at (x, y) onto a black screen.
    static testenv::Picture Drawn(Cursor* cursor, int x, int y) {
        Rgb black(0, 0, 0);
        // The whole screen is made dirty first, so that neither the clearing nor the drawing is
        // clipped to an older region. The region is emptied again afterwards, which lets the next
        // Invalidate be checked alone. The cursor also remembers this place as the one it was last
        // drawn at.
        render().InvalidateScreen();
        render().ClearScreen(black);
        cursor->Draw(x, y);
        render().GetClipRegion().Clear();
        return testenv::PictureOf(reinterpret_cast<const uint8_t*>(render().GetBackBuffer()), 64, 48, 64 * 4);
    }
    void Frame(uint32_t ms) {
        // The order matters: the test clock moves, Tick takes over the new time, and then the
        // timers act on it. Updating the timers first would let them run on the old time.
        clock.Advance(ms);
        Tick refresh(true);
        xUpdateObjTimers();
    }

    CResData resources;
};

// The manager registers the system cursors when it is made and empties
// itself for good at exit (xExit, which every test here ends with): checks
// that need it as made run in a fresh process of this test program.
template <typename Checks>
void InAFreshManager(Checks checks) {
    // The threadsafe style starts the test program again for the child, SetUp included, so the
    // manager singleton is made anew there; a mere fork would inherit the parent's emptied one.
    // The checks run in the child alone. A failed expectation would be lost with that process, so
    // it is turned into exit code 1, which the parent reports. _Exit skips TearDown and the static
    // destructors.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            checks();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CursorTest, SystemCursorsByNameInAnyCase) {
    InAFreshManager([] {
        const struct {
            const char* name;
            uint16_t id;
        } cases[] = {{"ARROW", platform::IDC_ARROW}, {"wait", platform::IDC_WAIT}, {"IBeam", platform::IDC_IBEAM},
                     {"sizeall", platform::IDC_SIZEALL}, {"Hand", platform::IDC_HAND}};
        for (const auto& c : cases) {
            // The cast checks the kind of cursor too: a missing name and a cursor of another class
            // both give null.
            auto* cursor = dynamic_cast<WindowsCursor*>(CursorManager::Instance().GetCursor(c.name));
            ASSERT_NE(cursor, nullptr) << c.name;
            // LR_SHARED gives the same handle for each load of a system cursor, which is what
            // makes comparing handles meaningful.
            HANDLE shared = platform::LoadImageW(nullptr, platform::MakeIntResourceW(c.id), platform::IMAGE_CURSOR, 0, 0,
                                                 platform::LR_SHARED);
            EXPECT_EQ(cursor->GetHandle(), shared) << c.name;
            cursor->OnSetCursor();
            EXPECT_EQ(platform::GetCursor(), cursor->GetHandle()) << c.name;
        }
        EXPECT_EQ(CursorManager::Instance().GetCursor("cross"), nullptr);
    });
}

TEST_F(CursorTest, ResourceCursorsLoadAndBrokenOnesAreSkipped) {
    InAFreshManager([this] {
        ASSERT_EQ(resources.Load("cursors.xrs"), 1);
        CursorManager& manager = CursorManager::Instance();

        auto* pointer = dynamic_cast<ImageCursor*>(manager.GetCursor("POINTER"));
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer->GetHotX(), 31);  // 100, 100 on 32 x 32
        EXPECT_EQ(pointer->GetHotY(), 31);
        auto* corner = dynamic_cast<ImageCursor*>(manager.GetCursor("corner"));
        ASSERT_NE(corner, nullptr);
        // The -5 of the definition is raised to 0, just as 100 was lowered to 31, the last column
        // of a 32-pixel image.
        EXPECT_EQ(corner->GetHotX(), 0);
        EXPECT_EQ(corner->GetHotY(), 0);

        // The first definition wins: the resource "Hand" is released.
        EXPECT_NE(dynamic_cast<WindowsCursor*>(manager.GetCursor("hand")), nullptr);
        // One reason each: an unknown bitmap, an unknown cursor type, a plain key instead of a
        // block, an animation without a size, and a size without an animation.
        for (const char* skipped : {"Missing", "Other", "Stray", "NoSize", "NoFrames"}) {
            EXPECT_EQ(manager.GetCursor(skipped), nullptr) << skipped;
        }

        auto* busy = dynamic_cast<AnimatedCursor*>(manager.GetCursor("busy"));
        ASSERT_NE(busy, nullptr);
        // Busy has no Loop key, so looping is the default; Once turns it off.
        EXPECT_TRUE(busy->IsLooping());
        EXPECT_EQ(busy->GetHotX(), 4);
        EXPECT_EQ(busy->GetRect(), R(0, 0, 8, 8));
        auto* once = dynamic_cast<AnimatedCursor*>(manager.GetCursor("once"));
        ASSERT_NE(once, nullptr);
        EXPECT_FALSE(once->IsLooping());

        // Cursors own their clips: they outlive the database, and the images
        // go back once the cursors are destroyed, with the system cursors.
        const Bitmap* image = resources.GetBm("IDB_POINTER", nullptr, nullptr)->GetSource();
        // The image's address was taken beforehand, because the database's clip cannot be asked
        // for it after Free.
        resources.Free();
        EXPECT_TRUE(BitmapManager::Instance().IsCached(image));
        manager.DestroyCursors();
        EXPECT_FALSE(BitmapManager::Instance().IsCached(image));
        for (const char* gone : {"pointer", "corner", "busy", "once"}) EXPECT_EQ(manager.GetCursor(gone), nullptr) << gone;
        // The system cursors are not registered again after DestroyCursors, which is why this test
        // may not share its manager with others.
        EXPECT_EQ(manager.GetCursor("arrow"), nullptr);
    });
}

TEST_F(CursorTest, ImageCursorDrawsAtItsHotSpotAndInvalidatesWhereItMoves) {
    StartScreen();
    ASSERT_EQ(resources.Load("cursors.xrs"), 1);
    // A cursor from the database, not a system one, so this works even when an earlier test has
    // emptied the manager.
    Cursor* pointer = CursorManager::Instance().GetCursor("pointer");
    ASSERT_NE(pointer, nullptr);

    testenv::Picture expected = Solid(64, 48, 0xFF000000u);
    // The image starts at 40 - 31 = 9 across and 16 - 31 = -15 down. Its first 15 rows fall off
    // the screen, which leaves rows 15 to 31, 17 in all, at the top.
    for (int y = 0; y < 17; ++y) {  // hot spot (31, 31) at (40, 16): the top is cut
        for (int x = 0; x < 32; ++x) expected.Set(9 + x, y, PointerPixel(x, y + 15));
    }
    EXPECT_TRUE(testenv::SamePicture(Drawn(pointer, 40, 16), expected, "image_cursor"));

    pointer->Invalidate(40, 16);  // where it was drawn: nothing
    EXPECT_TRUE(Dirty().empty());
    pointer->Invalidate(41, 16);  // the old and the new area
    // The old area spans columns 9 to 40 and the new one 10 to 41; they overlap and come back as
    // one rectangle, 33 wide.
    EXPECT_EQ(Dirty(), std::vector<R>({R(9, 0, 33, 17)}));
    render().GetClipRegion().Clear();
    pointer->Deactivate();
    // The area is 32 wide from column 9 again: Deactivate goes by the last drawing at (40, 16),
    // since Invalidate at 41 drew nothing.
    EXPECT_EQ(Dirty(), std::vector<R>({R(9, 0, 32, 17)}));
    pointer->OnSetCursor();
    EXPECT_EQ(platform::GetCursor(), nullptr);  // only the drawn image shows

    // Always-redraw invalidates its area on every frame, moved or not.
    Cursor* corner = CursorManager::Instance().GetCursor("corner");
    Drawn(corner, 10, 10);
    corner->Invalidate(10, 10);
    // With its hot spot at (0, 0) the image begins at the pointer itself, and 10 + 32 = 42 still
    // fits the 48 rows, so nothing is cut.
    EXPECT_EQ(Dirty(), std::vector<R>({R(10, 10, 32, 32)}));
}

TEST_F(CursorTest, AnimatedCursorInvalidatesWhenItsFrameChanges) {
    StartScreen();
    ASSERT_EQ(resources.Load("cursors.xrs"), 1);
    Cursor* busy = CursorManager::Instance().GetCursor("busy");
    ASSERT_NE(busy, nullptr);
    // Activate starts the animation, and the timers are updated once before the clock moves, so
    // the first picture shows frame 0.
    busy->Activate();
    xUpdateObjTimers();

    testenv::Picture expected = Solid(64, 48, 0xFF000000u);
    // The hot spot (4, 4) at (20, 20) puts the 8 x 8 frame on columns and rows 16 to 23.
    for (int y = 16; y < 24; ++y) {
        for (int x = 16; x < 24; ++x) expected.Set(x, y, kCursorRed);
    }
    EXPECT_TRUE(testenv::SamePicture(Drawn(busy, 20, 20), expected, "animated_cursor_0"));
    busy->Invalidate(20, 20);
    EXPECT_TRUE(Dirty().empty());  // same place, same frame

    Frame(100);
    Frame(100);  // more than the first frame's 100 ms
    busy->Invalidate(20, 20);
    // The place is unchanged, so this area can come from the change of frame alone.
    EXPECT_EQ(Dirty(), std::vector<R>({R(16, 16, 8, 8)}));
    for (int y = 16; y < 24; ++y) {
        for (int x = 16; x < 24; ++x) expected.Set(x, y, kCursorBlue);
    }
    EXPECT_TRUE(testenv::SamePicture(Drawn(busy, 20, 20), expected, "animated_cursor_1"));

    busy->Invalidate(30, 20);  // moved
    // The new area starts at 30 - 4 = 26, beyond the old one's end at 24, so the two stay separate
    // rectangles.
    EXPECT_EQ(Dirty(), std::vector<R>({R(16, 16, 8, 8), R(26, 16, 8, 8)}));
    render().GetClipRegion().Clear();
    busy->Deactivate();
    // Again the place of the last drawing, (20, 20), and not the (30, 20) that was merely
    // invalidated.
    EXPECT_EQ(Dirty(), std::vector<R>({R(16, 16, 8, 8)}));
    // The blue frame was showing, so a current frame of 0 means that Deactivate has also rewound
    // the animation.
    EXPECT_EQ(dynamic_cast<AnimatedCursor*>(busy)->GetAnimation().GetCurrentFrame(), 0);  // stopped
}

} // namespace
