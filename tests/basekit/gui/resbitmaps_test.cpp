// The "Bitmaps" chunk: named clips of image files and sheets, and their
// release by the last copy of the database.
#include <gtest/gtest.h>

#include <string>

#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/compositebitmapclip.h"
#include "basekit/render/templatemanager.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// Writes two images of known size, and the tests load small resource files that cut clips out of
// them. Results are checked through the clips the database returns, through the log, and through
// the image cache. A reference count of 1 after a fresh LoadShared means the database has given
// back its own references, since the one left belongs to the test.
class ResBitmapsTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // Logged() reads the log file, so logging has to be on before a resource file is loaded.
        testenv::EnableLogging();
        WriteImage("wide.png", 100, 50);
        WriteImage("sheet.png", 64, 32);
    }
    void TearDown() override {
        // One test points this global at a CWinCtrl on its own stack, which is gone by now. It is
        // cleared before the base class tears down.
        glb->winCtrl = nullptr;
        FoundationTest::TearDown();
    }
    static void WriteImage(const std::string& name, int width, int height) {
        testenv::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        for (int y = 0; y < height; ++y) {
            // Each pixel holds its own position, x in the green byte and y in the blue one: (16,
            // 8) becomes 0xFF001008.
            for (int x = 0; x < width; ++x) picture.Set(x, y, 0xFF000000u | (x << 8) | y);
        }
        ASSERT_TRUE(testenv::WritePng(name, picture));
    }
    static bool Logged(const std::string& line) {
        // Searches the whole log of the test so far, so the line may come from an earlier load.
        // The text may also be just the start of the logged message.
        return ReadFile("logs/log.txt").find("gui.control.resdata - ERROR " + line) != std::string::npos;
    }
    // The image of a loaded clip, whether the cache still holds it.
    static bool Cached(const BitmapClip* clip) {
        // Reads the image out of the clip, so the clip must still belong to a living database.
        return clip && BitmapManager::Instance().IsCached(clip->GetSource());
    }
};

TEST_F(ResBitmapsTest, SingleBitmapsAndSheetEntries) {
    // A size of -1 takes the rest of the image: IDB_REST starts at (10, 20) in a 100 x 50 image
    // and gets 90 x 30, and IDB_EDGE at (48, 16) in the 64 x 32 sheet gets 16 x 16.
    WriteFile("bitmaps.xrs",
              "{ = Bitmaps\n"
              " ; a comment\n"
              " IDB_REST = wide.png, 10, 20, -1, -1\n"
              " IDB_Corner = wide.png, 0, 0, 8, 4\n"
              " { = sheet.png\n"
              "  IDB_CELL = 16, 8, 16, 8\n"
              "  IDB_EDGE = 48, 16, -1, -1\n"
              " }\n"
              "}\n"
              "{ = Data\n"
              " Item = idb_rest, IDB_NONE\n"
              "}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("bitmaps.xrs"), 1);
    // The names differ in case from the file, as lookups ignore it. px and py give the place
    // inside a sheet and are 0 for a bitmap with an image of its own, even for IDB_REST, which
    // starts at (10, 20).
    const struct {
        const char* name;
        int x, y, width, height;
        long px, py;
    } cases[] = {
        {"IDB_REST", 10, 20, 90, 30, 0, 0},
        {"idb_corner", 0, 0, 8, 4, 0, 0},
        {"Idb_Cell", 16, 8, 16, 8, 16, 8},
        {"IDB_EDGE", 48, 16, 16, 16, 48, 16},
    };
    for (const auto& c : cases) {
        // -1 is not an expected result, so a position that GetBm fails to write shows up.
        long px = -1;
        long py = -1;
        const BitmapClip* clip = resources.GetBm(c.name, &px, &py);
        ASSERT_NE(clip, nullptr) << c.name;
        EXPECT_EQ(clip->GetX(), c.x) << c.name;
        EXPECT_EQ(clip->GetY(), c.y) << c.name;
        EXPECT_EQ(clip->GetWidth(), c.width) << c.name;
        EXPECT_EQ(clip->GetHeight(), c.height) << c.name;
        EXPECT_EQ(px, c.px) << c.name;
        EXPECT_EQ(py, c.py) << c.name;
    }
    EXPECT_EQ(resources.GetBm(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(resources.GetBm("IDB_MISSING", nullptr, nullptr), nullptr);
    // The name is logged in lower case, the form in which bitmaps are looked up.
    EXPECT_TRUE(Logged("Unable to find the \"idb_missing\" bitmap in the res file"));
    ASSERT_TRUE(resources.EnterDataChunk());
    ASSERT_TRUE(resources.FindItem("Item"));
    // The item names the bitmap in element 0, and both ways of asking lead to the same clip
    // object. Index 5 is past the item's two elements and gives null.
    EXPECT_EQ(resources.GetBitmap(0, nullptr, nullptr), resources.GetBm("IDB_REST", nullptr, nullptr));
    EXPECT_EQ(resources.GetBitmap(5, nullptr, nullptr), nullptr);

    // Two entries of one image: the database gives back every reference.
    const BitmapClip* rest = resources.GetBm("IDB_REST", nullptr, nullptr);
    const BitmapClip* cell = resources.GetBm("IDB_CELL", nullptr, nullptr);
    // Checked before Free, because the clips go with the database and must not be read afterwards.
    EXPECT_TRUE(Cached(rest));
    resources.Free();
    Bitmap* again = BitmapManager::Instance().LoadShared("wide.png");
    ASSERT_NE(again, nullptr);
    // LoadShared takes one reference for the test. A higher count would mean that IDB_REST or
    // IDB_Corner had kept theirs.
    EXPECT_EQ(static_cast<CachedBitmap*>(again)->GetRefCount(), 1);
    BitmapManager::Instance().Destroy(again);
    (void)cell;
}

TEST_F(ResBitmapsTest, CopiesShareTheRecordsUntilTheLastGoes) {
    WriteFile("one.xrs", "{ = Bitmaps\n IDB_A = wide.png, 0, 0, 5, 5\n}\n");
    // Created with new so that the original can be deleted while its copy lives on.
    auto* resources = new CResData;
    ASSERT_EQ(resources->Load("one.xrs"), 1);
    CResData copy(*resources);
    const BitmapClip* clip = copy.GetBm("IDB_A", nullptr, nullptr);
    ASSERT_NE(clip, nullptr);
    delete resources;
    EXPECT_TRUE(Cached(clip));
    // The same pointer as before the delete shows that the copy shares the clip and did not make
    // its own.
    EXPECT_EQ(copy.GetBm("IDB_A", nullptr, nullptr), clip);
    // The last holder lets go here, so the image loses its reference and the clip must not be used
    // again.
    copy.Free();
    Bitmap* again = BitmapManager::Instance().LoadShared("wide.png");
    EXPECT_EQ(static_cast<CachedBitmap*>(again)->GetRefCount(), 1);
    BitmapManager::Instance().Destroy(again);
}

TEST_F(ResBitmapsTest, BrokenEntriesFailTheLoad) {
    // Each text becomes the body of a Bitmaps chunk, and one bad entry is enough to fail the load.
    // The long name has 32 characters, one more than the 31 that fit. Duplicates fail whether they
    // stand alone or in a sheet, and names that differ only in case count as duplicates.
    const struct {
        const char* chunk;
        const char* message;  // null: none
    } cases[] = {
        {" IDB_A = wide.png, 0, 0, 5, 5\n idb_a = wide.png, 1, 1, 5, 5\n", nullptr},
        {" { = sheet.png\n  IDB_A = 0, 0, 4, 4\n  IDB_A = 4, 4, 4, 4\n }\n",
         "CResData::Copybitmap: Duplicate copy of defname(idb_a) in file(broken.xrs)."},
        {" IDB_A = wide.png, 0, 0, 5\n", "Failed to read in the x,y,w,h data fields for bitmap \"IDB_A\""},
        {" { = sheet.png\n  IDB_A = 0, 0, x, 4\n }\n", "Failed to read in the x,y,w,h data fields for bitmap"},
        {" IDB_A\n", "fname is invalid"},
        {" { = missing.png\n }\n", "Couldn't load bitmap"},
        {" A2345678901234567890123456789012 = wide.png, 0, 0, 1, 1\n",
         "Bitmap define name to big : \"A2345678901234567890123456789012\""},
        {" IDB_A = missing.png, 0, 0, 1, 1\n", nullptr},
        {" { = template, T1\n }\n", "CResData::LoadBitmaps: Incorrect template identifier."},
        {" { = Template, T2, wide.png, sheet.png\n }\n", "CResData::LoadBitmaps: Failed to load template."},
        {" { = template, T3, wide.png\n  Left = 1, 2, 3\n }\n",
         "CResData::LoadBitmaps: Incorrect template element specification."},
    };
    for (const auto& c : cases) {
        WriteFile("broken.xrs", std::string("{ = Bitmaps\n") + c.chunk + "}\n");
        // A new database for each case: its destructor has to return the images that were loaded
        // before the bad entry was reached.
        CResData resources;
        EXPECT_EQ(resources.Load("broken.xrs"), 0) << c.chunk;
        if (c.message) {
            EXPECT_TRUE(Logged(c.message)) << c.message;
        }
    }
    // Every image went back with its database.
    Bitmap* again = BitmapManager::Instance().LoadShared("wide.png");
    // Several cases load wide.png before they fail, so a reference kept by a failed load would
    // raise this count.
    EXPECT_EQ(static_cast<CachedBitmap*>(again)->GetRefCount(), 1);
    BitmapManager::Instance().Destroy(again);
}

TEST_F(ResBitmapsTest, TemplatesAreDescribedOnceAndGetBmMakesTheirClips) {
    // The second block names the same template in another case. It does not fail the load, and it
    // does not replace the first: TopLeft stays at 0, 0, 10, 10 and not 9, 9, 9, 9.
    WriteFile("templates.xrs",
              "{ = Bitmaps\n"
              " { = template, Frame_A, wide.png\n"
              "  TopRight = 1, 2, 3, 4\n"
              "  top = 5, 6, 7, 8, sheet.png\n"
              "  TopLeft = 0, 0, 10, 10\n"
              "  ; parts are found in any order\n"
              "  CENTER = x, 1, -1, -1\n"
              " }\n"
              " { = TEMPLATE, frame_a, sheet.png\n"
              "  TopLeft = 9, 9, 9, 9\n"
              " }\n"
              "}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("templates.xrs"), 1);
    CompositeTemplate t;
    ASSERT_TRUE(TemplateManager::Instance().GetTemplate("frame_a", t));
    // Parts are read in the template's order and not in the order of the file. Top switches to
    // sheet.png, so TopRight uses it too although it is written first. Center also inherits it,
    // reads the x that is no number as 0, and its -1 sizes become 64 and 32 - 1 = 31. Parts that
    // are not described stay empty.
    const struct {
        int index;
        const char* image;
        long x, y, w, h;
    } parts[] = {
        {CompositeTemplate::TopLeft, "wide.png", 0, 0, 10, 10},
        {CompositeTemplate::Top, "sheet.png", 5, 6, 7, 8},
        {CompositeTemplate::TopRight, "sheet.png", 1, 2, 3, 4},  // the image of the part before
        {CompositeTemplate::Left, "", 0, 0, 0, 0},
        {CompositeTemplate::Center, "sheet.png", 0, 1, 64, 31},
        {CompositeTemplate::BottomRight, "", 0, 0, 0, 0},
    };
    for (const auto& p : parts) {
        const CompositeTemplate::Part& part = t.parts[p.index];
        EXPECT_EQ(part.bitmapName, p.image) << p.index;
        EXPECT_EQ(part.x, p.x) << p.index;
        EXPECT_EQ(part.y, p.y) << p.index;
        EXPECT_EQ(part.width, p.w) << p.index;
        EXPECT_EQ(part.height, p.h) << p.index;
    }

    // A new clip on every call, without a bitmap until it is resized; the
    // database destroys them.
    long x = -7;
    long y = -7;
    // For a template, GetBm leaves the position arguments as they were, which the -7 values show.
    const BitmapClip* first = resources.GetBm("FRAME_A", &x, &y);
    const BitmapClip* second = resources.GetBm("frame_a", nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(first->GetSource(), nullptr);
    EXPECT_EQ(dynamic_cast<const CompositeBitmapClip*>(first)->GetTemplateName(), "frame_a");
    // Resize works through the const pointer and gives the clip its size.
    ASSERT_TRUE(first->Resize(30, 20));
    EXPECT_EQ(first->GetWidth(), 30);
    // Templates outlive the database.
    resources.Free();
    EXPECT_TRUE(TemplateManager::Instance().GetTemplate("Frame_A", t));
}

TEST_F(ResBitmapsTest, DefaultBitmapsReachTheWindowManager) {
    CWinCtrl windows;
    // Set before Load, because loading the Defaults chunk hands the clips to this window manager.
    glb->winCtrl = &windows;
    WriteFile("look.xrs",
              "{ = Bitmaps\n"
              " { = sheet.png\n"
              "  CARET = 0, 0, 2, 10\n  CHECK = 2, 0, 8, 8\n"
              "  B1 = 0, 16, 8, 8\n  B2 = 8, 16, 8, 8\n  B3 = 16, 16, 8, 8\n  B4 = 24, 16, 8, 8\n"
              " }\n"
              "}\n"
              "{ = Defaults\n"
              " Caret = CARET\n Check = check\n Close = B1, B2, B3, B4\n Drop = B4, B3, B2, B1\n"
              " ArrowUp = B1, B1, B2, B2\n ArrowDown = B3, B3, B4, B4\n"
              "}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("look.xrs"), 1);
    EXPECT_EQ(windows.GetDefaultCaret(), resources.GetBm("CARET", nullptr, nullptr));
    EXPECT_EQ(windows.GetDefaultCheck(), resources.GetBm("CHECK", nullptr, nullptr));
    const BitmapClip* b1 = resources.GetBm("B1", nullptr, nullptr);
    const BitmapClip* b4 = resources.GetBm("B4", nullptr, nullptr);
    // Each button takes four clips in the order listed. Drop lists them backwards, so its first
    // clip has to be B4, which a fixed order would miss.
    EXPECT_EQ(windows.GetDefaultClose()[0], b1);
    EXPECT_EQ(windows.GetDefaultClose()[3], b4);
    EXPECT_EQ(windows.GetDefaultDrop()[0], b4);
    EXPECT_EQ(windows.GetDefaultArrowUp()[1], b1);
    EXPECT_EQ(windows.GetDefaultArrowDown()[3], b4);
}

TEST_F(ResBitmapsTest, AnimationsAreCutIntoFrames) {
    WriteImage("anim.png", 200, 100);
    WriteFile("anims.xrs",
              "{ = Animations\n"
              " Spin = anim.png, 70, 8, 4, 32, 16, 10, 4\n"
              "}\n"
              "{ = Data\n"
              " Item = SPIN, Missing\n"
              "}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("anims.xrs"), 1);
    ASSERT_TRUE(resources.EnterDataChunk());
    ASSERT_TRUE(resources.FindItem("Item"));
    TCntrlAnim* spin = resources.GetAnim(0);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->delay, 70);
    // Fatal on a wrong count, because the loop below indexes the table of ten with i.
    ASSERT_EQ(spin->frames->GetNumNodes(), 10);
    // Frame i starts at x = 8 + (i % 4) * 32 and y = 4 + (i / 4) * 16. Frame 5 is the second on
    // the second line, at (40, 20); frame 9 is at (40, 36).
    const int expected[10][2] = {{8, 4},  {40, 4},  {72, 4},  {104, 4}, {8, 20},
                                 {40, 20}, {72, 20}, {104, 20}, {8, 36}, {40, 36}};
    int i = 0;
    // The list keeps its own position, so First, Exists and Next move a cursor inside it.
    for (spin->frames->First(); spin->frames->Exists(); spin->frames->Next(), ++i) {
        const auto* clip = static_cast<const BitmapClip*>(spin->frames->Get());
        ASSERT_NE(clip, nullptr) << i;
        EXPECT_EQ(clip->GetX(), expected[i][0]) << i;
        EXPECT_EQ(clip->GetY(), expected[i][1]) << i;
        EXPECT_EQ(clip->GetWidth(), 32);
        EXPECT_EQ(clip->GetHeight(), 16);
    }
    EXPECT_EQ(resources.GetAnim(1), nullptr);
    // Animation names are logged as the item spells them, unlike the lower-case bitmap names.
    EXPECT_TRUE(Logged("Unable to find the \"Missing\" anim in the res file"));
    EXPECT_EQ(resources.GetAnim(2), nullptr);
    // Destroys the animation together with its frames, so spin must not be used below.
    resources.Free();
    Bitmap* again = BitmapManager::Instance().LoadShared("anim.png");
    EXPECT_EQ(static_cast<CachedBitmap*>(again)->GetRefCount(), 1);  // the frames gave theirs back
    BitmapManager::Instance().Destroy(again);

    const char kFields[] = "Failed to read in the frame delay,x,y,w,h,col,row,transFlag data fields for animation";
    const struct {
        const char* item;
        const char* message;
    } broken[] = {
        {"Spin = anim.png, 70, 0, 0, 32, 16, 10, 0", kFields},
        {"Spin = anim.png, 70, 0, 0, 32, 16, 10", kFields},
        {"Spin = anim.png, 70, 0, 0, 32, 16, 5000, 4", kFields},
        {"Spin = anim.png, 70, 0, 0, 32, 16, -1, 4", kFields},
        {"Spin = anim.png, 70, 0, 0, 2147483647, 16, 10, 4", kFields},
        {"Spin = missing.png, 70, 0, 0, 32, 16, 10, 4", "Failed to load temporary bitmap for anim"},
        {"Spin = anim.png, 70, 0, 0, 32, 16, 0, 4", "Failed to create the \"Spin\" animation"},
        {"Spin", "fname is invalid"},
    };
    for (const auto& b : broken) {
        WriteFile("broken.xrs", std::string("{ = Animations\n ") + b.item + "\n}\n");
        // The same database is loaded again after Free and after each failure, so a failed load
        // must leave it usable.
        EXPECT_EQ(resources.Load("broken.xrs"), 0) << b.item;
        EXPECT_TRUE(Logged(b.message)) << b.message;
    }
}

} // namespace
