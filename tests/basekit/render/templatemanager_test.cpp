// Composite templates: the nine-part layout pixel by pixel, instances
// shared by name and size, composite clips and their clones.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/compositebitmapclip.h"
#include "basekit/render/templatemanager.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using testenv::Picture;

// The colour of pixel (x, y) of a source image: each pixel its own.
uint32_t Source(int x, int y, uint32_t tint = 0x40) { return 0xFF000000u | (x << 16) | (y << 8) | tint; }

// Each test starts with logging on and two newly written images. frame.png is 21 x 21, which
// splits into 10 + 1 + 10 both ways for the nine parts; wide.png is 20 x 10, so a mixed-up width
// and height would show in the sizes taken from it.
class TemplateTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        WriteImage("frame.png", 21, 21, 0x40);
        WriteImage("wide.png", 20, 10, 0x40);
    }
    // A failed ASSERT_TRUE leaves just this helper, and the calling test runs on without the
    // image. A second call with the same name rewrites the image; the sharing test uses this to
    // tell an old bitmap from a new one by its tint.
    static void WriteImage(const std::string& name, int width, int height, uint32_t tint) {
        Picture p;
        p.width = width;
        p.height = height;
        p.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) p.Set(x, y, Source(x, y, tint));
        }
        ASSERT_TRUE(testenv::WritePng(name, p));
    }
    // frame.png as nine parts: 10 x 10 corners around 1-pixel edges and a
    // 1 x 1 centre.
    static CompositeTemplate Frame(const std::string& name) {
        CompositeTemplate t;
        t.name = name;
        // Start and size of the three columns, used for the three rows as well. The part index row
        // * 3 + column goes row by row, so index 4, the middle, gets the one pixel at (10, 10),
        // and index 8 the 10 x 10 pixels from (11, 11).
        const long at[3] = {0, 10, 11};
        const long size[3] = {10, 1, 10};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                t.SetPart(row * 3 + column, "frame.png", at[column], at[row], size[column], size[row]);
            }
        }
        return t;
    }
    // A picture whose pixel (x, y) shows the source pixel f(x, y).
    static Picture Expected(int width, int height, const std::function<uint32_t(int, int)>& f) {
        Picture p;
        p.width = width;
        p.height = height;
        p.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) p.Set(x, y, f(x, y));
        }
        return p;
    }
    // Searches the whole log file, so a match tells that the line was written at some time, not
    // that the latest call wrote it.
    static bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find("render.templatemanager - " + line) != std::string::npos;
    }
};

TEST_F(TemplateTest, CornersKeepTheirSizeAndEdgesAreTiled) {
    TemplateManager& manager = TemplateManager::Instance();
    ASSERT_TRUE(manager.AddTemplate(Frame("Layout")));

    // 100 x 50: corners 10 x 10, a top edge 80 x 10 from x = 10, a centre
    // 80 x 30.
    Bitmap* large = manager.CreateBitmap("LAYOUT", 100, 50);
    ASSERT_NE(large, nullptr);
    // Maps a target coordinate to its source coordinate. For size 100, 9 stays 9, 10 to 89 repeat
    // the single edge pixel 10, 90 becomes 11 and 99 becomes 20, the last source pixel.
    auto along = [](int v, int size) { return v < 10 ? v : v < size - 10 ? 10 : 11 + v - (size - 10); };
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(large),
                                     Expected(100, 50, [&](int x, int y) { return Source(along(x, 100), along(y, 50)); }),
                                     "template_100x50"));
    BitmapManager::Instance().Destroy(large);

    // 15 x 15: L = T = 7, R = B = 8, nothing between; the right and bottom
    // corners show the right and bottom sides of their parts.
    Bitmap* small = manager.CreateBitmap("layout", 15, 15);
    ASSERT_NE(small, nullptr);
    // With 7 pixels for the first part and 8 for the second, 6 stays 6, 7 jumps to 13 and 14
    // reaches 20. The part at 11 to 20 thus loses its first two pixels, not its last.
    auto cut = [](int v) { return v < 7 ? v : 13 + v - 7; };
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(small),
                                     Expected(15, 15, [&](int x, int y) { return Source(cut(x), cut(y)); }),
                                     "template_15x15"));
    BitmapManager::Instance().Destroy(small);

    // Layout is asked directly for the same 15 x 15 split: the sides 7 and 8 add up to 15, and the
    // centre keeps its place at (7, 7) with no area.
    render::Rectangle<int> r[CompositeTemplate::kPartCount];
    CompositeTemplate t;
    manager.GetTemplate("layout", t);
    TemplateManager::Layout(t, 15, 15, r);
    EXPECT_EQ(r[CompositeTemplate::TopRight], render::Rectangle<int>(7, 0, 8, 7));
    EXPECT_EQ(r[CompositeTemplate::Center], render::Rectangle<int>(7, 7, 0, 0));
    EXPECT_EQ(r[CompositeTemplate::BottomRight], render::Rectangle<int>(7, 7, 8, 8));
}

TEST_F(TemplateTest, EmptyPartsStayTransparentAndBrokenOnesBuildNothing) {
    TemplateManager& manager = TemplateManager::Instance();
    CompositeTemplate hollow = Frame("hollow");
    hollow.SetPart(CompositeTemplate::Center, "", 0, 0, 0, 0);
    ASSERT_TRUE(manager.AddTemplate(hollow));
    Bitmap* built = manager.CreateBitmap("hollow", 30, 30);
    ASSERT_NE(built, nullptr);
    auto along = [](int v) { return v < 10 ? v : v < 20 ? 10 : 11 + v - 20; };
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(built), Expected(30, 30, [&](int x, int y) {
                                         // The centre spans 10 to 19 both ways. Its expected value
                                         // 0 has zero alpha too, so an opaque black fill would
                                         // fail here.
                                         bool centre = x >= 10 && x < 20 && y >= 10 && y < 20;
                                         return centre ? 0u : Source(along(x), along(y));
                                     }),
                                     "template_hollow"));
    BitmapManager::Instance().Destroy(built);

    // Registering does not need the image to exist: AddTemplate succeeds and the failure comes
    // from CreateBitmap. One part that cannot be loaded is enough to get no bitmap at all,
    // although the other eight are good.
    CompositeTemplate missing = Frame("missing");
    missing.SetPart(CompositeTemplate::Bottom, "nowhere.png", 0, 0, 1, 1);
    ASSERT_TRUE(manager.AddTemplate(missing));
    EXPECT_EQ(manager.CreateBitmap("missing", 30, 30), nullptr);
    EXPECT_EQ(manager.CreateBitmap("unknown", 30, 30), nullptr);
    EXPECT_EQ(manager.CreateBitmap("hollow", 0, 30), nullptr);
}

TEST_F(TemplateTest, DescriptionsRegisterOnceByLowerCaseName) {
    TemplateManager& manager = TemplateManager::Instance();
    EXPECT_TRUE(manager.AddTemplate(Frame("Panel")));
    EXPECT_TRUE(manager.AddTemplate(Frame("panel")));
    EXPECT_TRUE(Logged("INFO TemplateManager::AddTemplate: Template \"panel\" already present."));
    // Differs from the registered template in one number, the height of the top part, 9 instead of
    // 10. That is enough to turn the harmless repeat above into an error.
    CompositeTemplate other = Frame("PANEL");
    other.SetPart(CompositeTemplate::Top, "frame.png", 10, 0, 1, 9);
    EXPECT_FALSE(manager.AddTemplate(other));
    EXPECT_TRUE(Logged("ERROR TemplateManager::AddTemplate: Template \"panel\" already exists, but with another "
                       "definition."));
    // The refused definition must not have replaced the first one: a top part of height 9 would
    // break this comparison.
    CompositeTemplate kept;
    ASSERT_TRUE(manager.GetTemplate("Panel", kept));
    EXPECT_EQ(kept, Frame("panel"));
    EXPECT_FALSE(manager.GetTemplate("none", kept));
}

TEST_F(TemplateTest, MinusOneReachesTheBitmapsEdge) {
    CompositeTemplate t;
    // The size is worked out when the part is set: 20 - 4 = 16 wide and 10 - 2 = 8 high.
    EXPECT_TRUE(t.SetPart(CompositeTemplate::Left, "wide.png", 4, 2, -1, -1));
    EXPECT_EQ(t.parts[CompositeTemplate::Left].width, 16);
    EXPECT_EQ(t.parts[CompositeTemplate::Left].height, 8);
    // The start lies beyond the 20-pixel image, where 20 - 30 would give -10; the width stops at 0
    // instead.
    EXPECT_TRUE(t.SetPart(CompositeTemplate::Right, "wide.png", 30, 2, -1, 5));
    EXPECT_EQ(t.parts[CompositeTemplate::Right].width, 0);
    // Without an image to measure, -1 stays as it is and the call still succeeds.
    EXPECT_TRUE(t.SetPart(CompositeTemplate::Top, "nowhere.png", 0, 0, -1, -1));
    EXPECT_EQ(t.parts[CompositeTemplate::Top].width, -1);
}

TEST_F(TemplateTest, ClipsOfOneSizeShareTheirBitmapUntilTheLastGoes) {
    ASSERT_TRUE(TemplateManager::Instance().AddTemplate(Frame("shared")));
    CompositeTemplate t;
    ASSERT_TRUE(TemplateManager::Instance().GetTemplate("shared", t));
    BitmapManager& bitmaps = BitmapManager::Instance();
    // Clips made with new are handed to DestroyClip, which ends their hold on the shared bitmap.
    // The order of those calls below is what the test is about.
    BitmapClip* first = new CompositeBitmapClip(t);
    BitmapClip* second = new CompositeBitmapClip(t);
    EXPECT_EQ(first->GetSource(), nullptr);  // no bitmap before the first resize
    EXPECT_EQ(first->GetWidth(), 0);
    ASSERT_TRUE(first->Resize(40, 30));
    ASSERT_TRUE(second->Resize(40, 30));
    EXPECT_EQ(first->GetSource(), second->GetSource());
    EXPECT_EQ(first->GetWidth(), 40);
    EXPECT_EQ(first->GetHeight(), 30);

    // 0 x 0 builds nothing: the clip keeps what it had.
    const Bitmap* before = first->GetSource();
    EXPECT_FALSE(first->Resize(0, 0));
    EXPECT_EQ(first->GetSource(), before);
    EXPECT_EQ(first->GetWidth(), 40);

    // The clone is built again from the registered template.
    BitmapClip* clone = bitmaps.CloneClip(*first);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSource(), nullptr);
    EXPECT_EQ(dynamic_cast<CompositeBitmapClip*>(clone)->GetTemplateName(), "shared");
    bitmaps.DestroyClip(clone);

    // While one clip holds the bitmap a rewritten image does not show; once
    // both are gone the next clip is built anew.
    bitmaps.DestroyClip(first);
    WriteImage("frame.png", 21, 21, 0x90);
    // The second clip still holds the 40 x 30 bitmap, so this one joins it and the rewritten file
    // is not read for it.
    BitmapClip* third = new CompositeBitmapClip(t);
    ASSERT_TRUE(third->Resize(40, 30));
    EXPECT_EQ(third->GetSource(), second->GetSource());
    Rgba pixel;
    ASSERT_TRUE(third->GetPixel(0, 0, pixel));
    // The tint sits in the lowest byte of the source colour, which is blue: 0x40 means the old
    // image, 0x90 the new one.
    EXPECT_EQ(pixel.blue, 0x40);
    bitmaps.DestroyClip(second);
    bitmaps.DestroyClip(third);
    BitmapClip* fresh = new CompositeBitmapClip(t);
    ASSERT_TRUE(fresh->Resize(40, 30));
    ASSERT_TRUE(fresh->GetPixel(0, 0, pixel));
    EXPECT_EQ(pixel.blue, 0x90);
    // Resizing to the size it has keeps it.
    const Bitmap* own = fresh->GetSource();
    ASSERT_TRUE(fresh->Resize(40, 30));
    EXPECT_EQ(fresh->GetSource(), own);
    bitmaps.DestroyClip(fresh);
}

TEST_F(TemplateTest, OnlyCompositeClipsOfKnownTemplatesAreCloned) {
    CompositeTemplate unknown = Frame("never-registered");
    // Lives on the stack, so it is not given to DestroyClip. Cloning fails because the template
    // was never added to the manager, even though the clip itself was built from a complete
    // description.
    CompositeBitmapClip clip(unknown);
    EXPECT_EQ(BitmapManager::Instance().CloneClip(clip), nullptr);
}

} // namespace
