// Bitmaps, clips, the bitmap manager's cache and loaders.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/render/bitmapmanager.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using R = render::Rectangle<int>;
using testenv::Picture;

// Runs bitmaps through the manager and compares their pixels with Picture objects worked out by
// hand. Most inputs are written by the tests themselves as small image files, then loaded by name;
// some formats come from stored fixtures. Bitmaps, clips and clones are handed back to the
// manager, and for shared bitmaps this is what moves the reference count the cache tests follow.
// The failure tests read the log file as well, because a null result alone does not tell the
// cause.
class BitmapTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // The manager is one instance for the whole program, so a test should give back what it loads
    // and not leave it for the next one.
    BitmapManager& bm = BitmapManager::Instance();
};

// The 3 x 2 picture of the image fixtures (data/make_fixtures.py).
Picture FixturePicture() {
    Picture p;
    p.width = 3;
    p.height = 2;
    p.pixels.resize(24);
    // Colours are written as alpha, red, green, blue, row by row: entry 4 goes to x = 4 % 3 = 1, y
    // = 4 / 3 = 1. The alphas range from 0 to 255, so a loader that drops or flattens them is
    // noticed.
    const uint32_t argb[] = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFF0A141E, 0x40FFFFFF, 0xC8010203};
    for (int i = 0; i < 6; ++i) p.Set(i % 3, i / 3, argb[i]);
    return p;
}

// A 4 x 3 gradient with varied alpha.
Picture Gradient() {
    Picture p;
    p.width = 4;
    p.height = 3;
    p.pixels.resize(48);
    for (int y = 0; y < 3; ++y) {
        // The factors keep every channel below 256, so none spills into its neighbour. At x = 3, y
        // = 2 the pixel has alpha 195, red 180, green 200 and blue 7.
        for (int x = 0; x < 4; ++x) p.Set(x, y, (uint32_t(60 * x + 15) << 24) | (uint32_t(x * 60) << 16) | (y * 100 << 8) | 7);
    }
    return p;
}

std::string Fixture(const std::string& name) { return std::string(CASINO_SOURCE_DIR) + "/tests/basekit/render/data/" + name; }

} // namespace

TEST_F(BitmapTest, PixelOperationsFollowTheArithmetic) {
    Bitmap* b = bm.Create(4, 3);
    ASSERT_NE(b, nullptr);
    // Four bytes per pixel without padding: 4 * 4 = 16 per row, and three rows make 48.
    EXPECT_EQ(b->GetPitch(), 16);
    EXPECT_EQ(b->GetByteSize(), 48);
    Rgba c(1, 2, 3, 4), out;
    EXPECT_TRUE(b->PutPixel(3, 2, c));
    // Valid columns are 0 to 3. A position outside is refused with false, not moved to the edge.
    EXPECT_FALSE(b->PutPixel(4, 0, c));
    EXPECT_FALSE(b->GetPixel(0, -1, out));
    ASSERT_TRUE(b->GetPixel(3, 2, out));
    EXPECT_EQ(out, c);

    Rgba ignored(9, 9, 9, 9);
    b->Clear(ignored);  // the colour is not used
    EXPECT_EQ(testenv::PictureOf(b).At(3, 2), 0u);
    Rgb grey(50, 60, 70);
    // Clearing with an Rgb does use the colour and makes the pixels opaque: 50, 60, 70 become
    // 0x32, 0x3C, 0x46 under alpha 0xFF.
    b->Clear(grey);
    EXPECT_EQ(testenv::PictureOf(b).At(0, 0), 0xFF323C46u);
    // The rectangle is cut to the bitmap, leaving columns 0 and 1 of rows 1 and 2. The colour
    // replaces the grey and is not blended with it, so red stays 200 and alpha becomes 100.
    b->FillRect(R(-2, 1, 4, 100), Rgba(200, 0, 0, 100));
    b->ApplyOpacity(128);  // 255 → 128, 100 → 50
    // Opacity has to come first: it takes the filled pixels to alpha 50, below the limit of 60, so
    // they keep their red. The others get 50 + 100 = 150, 60 - 100 held at 0, and 70 + 200 held at
    // 255.
    b->Colorize(100, -100, 200, 60);  // only alpha ≥ 60
    Picture expected;
    expected.width = 4;
    expected.height = 3;
    expected.pixels.resize(48);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) expected.Set(x, y, y > 0 && x < 2 ? 0x32C80000u : 0x80960000u | 0xFF);
    }
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(b), expected, "pixel-ops"));
    EXPECT_TRUE(bm.Destroy(b));
    // Destroy clears the caller's pointer, so a second call gets null and answers false.
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(bm.Destroy(b));
}

TEST_F(BitmapTest, CreateAndReallocRefuseImpossibleSizes) {
    EXPECT_EQ(bm.Create(-1, 4), nullptr);
    EXPECT_EQ(bm.Create(32768, 16384), nullptr);  // 2^31 bytes
    // A size of 0 x 0 is allowed. It gives a bitmap object without pixels, which rotation answers
    // with null just as it does a null pointer.
    Bitmap* empty = bm.Create(0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetImage(), nullptr);
    EXPECT_EQ(RotateAndResizeBitmap(empty, 30), nullptr);
    EXPECT_EQ(RotateAndResizeBitmap(nullptr, 30), nullptr);
    // 46341 squared is 2147488281, so even the pixel count is past the largest 32-bit signed
    // number. The refusal leaves the bitmap usable for the next Realloc.
    EXPECT_FALSE(empty->Realloc(46341, 46341));
    ASSERT_TRUE(empty->Realloc(2, 2));
    EXPECT_EQ(empty->ToBitmapClip()->GetWidth(), 2);
    bm.Destroy(empty);
}

TEST_F(BitmapTest, ClipsCutToTheEdgeOrBecomeEmpty) {
    Bitmap* b = bm.Create(20, 10);
    struct Case {
        R asked, expected;
    } cases[] = {
        {R(5, 5, -1, -1), R(5, 5, 15, 5)}, {R(5, 5, 100, 2), R(5, 5, 15, 2)},
        {R(25, 0, 3, 3), R(0, 0, 0, 0)},   {R(-1, 0, 3, 3), R(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        BitmapClip* clip = bm.CreateClip(b, c.asked);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(R(clip->GetX(), clip->GetY(), clip->GetWidth(), clip->GetHeight()), c.expected);
        EXPECT_EQ(clip->GetSource(), b);
        // A clip of a clip needs a cached source.
        EXPECT_EQ(bm.CreateClip(clip, R(0, 0, 1, 1)), nullptr);
        EXPECT_EQ(bm.CloneClip(*clip), nullptr);
        bm.DestroyClip(clip);
    }
    bm.Destroy(b);
}

TEST_F(BitmapTest, SharedBitmapsAreCountedByExactName) {
    // Both files hold the same picture, so only the spelling of the name can keep the two bitmaps
    // apart.
    testenv::WritePng("a.png", FixturePicture());
    testenv::WritePng("A.png", FixturePicture());
    Bitmap* first = bm.LoadShared("a.png");
    Bitmap* second = bm.LoadShared("a.png");
    Bitmap* upper = bm.LoadShared("A.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, upper);
    EXPECT_EQ(static_cast<CachedBitmap*>(first)->GetRefCount(), 2);

    BitmapClip* clip = bm.CreateClip(first, R(1, 0, -1, -1));
    // The inner rectangle counts from the outer clip: 1 + 1 = 2 across and 0 + 1 = 1 down, which
    // leaves the single pixel at the bitmap's lower right.
    BitmapClip* inner = bm.CreateClip(clip, R(1, 1, -1, -1));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(R(inner->GetX(), inner->GetY(), inner->GetWidth(), inner->GetHeight()), R(2, 1, 1, 1));
    BitmapClip* clone = bm.CloneClip(*inner);
    ASSERT_NE(clone, nullptr);
    // Two loads, two clips and one clone each hold a reference.
    EXPECT_EQ(static_cast<CachedBitmap*>(first)->GetRefCount(), 5);
    Rgba colour;
    ASSERT_TRUE(clone->GetPixel(0, 0, colour));
    EXPECT_EQ(colour, Rgba(1, 2, 3, 200));

    bm.Destroy(first);
    bm.Destroy(second);
    bm.DestroyClip(clone);
    bm.DestroyClip(inner);
    EXPECT_TRUE(bm.IsCached(clip->GetSource()));  // the clip keeps it alive
    bm.DestroyClip(clip);
    // Gone: the next load reads the file again.
    testenv::WritePng("a.png", Gradient());
    // The new file is 4 pixels wide and the old one was 3, so the width shows whether the cache
    // still had the old bitmap.
    Bitmap* again = bm.LoadShared("a.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetWidth(), 4);
    bm.Destroy(again);
    bm.Destroy(upper);
}

TEST_F(BitmapTest, ExitForgetsCachedBitmapsButLaterDestroysFreeEachOnce) {
    testenv::WritePng("left.png", FixturePicture());
    Bitmap* bitmap = bm.LoadShared("left.png");
    BitmapClip* clip = bm.CreateClip(bitmap);
    bm.Exit();
    // Exit must not make the manager take this bitmap for an uncached one: the destroys that
    // follow still count down its two references, the load's and the clip's.
    EXPECT_TRUE(bm.IsCached(bitmap));
    bm.Destroy(bitmap);  // one reference left: the clip's
    Rgba colour;
    EXPECT_TRUE(clip->GetPixel(2, 1, colour));
    EXPECT_EQ(colour, Rgba(1, 2, 3, 200));
    bm.DestroyClip(clip);  // deleted here, once (the sanitizer checks it)
    Bitmap* fresh = bm.LoadShared("left.png");
    ASSERT_NE(fresh, nullptr);
    bm.Destroy(fresh);
}

TEST_F(BitmapTest, EveryFormatDecodesWithItsTransparency) {
    Picture expected = FixturePicture();
    // PNG, true colour with alpha; JPEG opaque within its loss.
    testenv::WritePng("rgba.png", expected);
    Bitmap* png = bm.Load("rgba.png", true);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(png), expected, "png"));
    bm.Destroy(png);

    // GIF: palette with one transparent index; the rest opaque.
    Picture gif = expected;
    // Here alpha is either 0 or 255, because a GIF marks one palette index as transparent and has
    // no values between.
    gif.Set(0, 0, 0xFFFF0000);
    gif.Set(1, 0, 0xFF00FF00);
    gif.Set(2, 0, 0x00FFFFFF);
    gif.Set(0, 1, 0xFF0000FF);
    gif.Set(1, 1, 0xFFFF0000);
    gif.Set(2, 1, 0xFF00FF00);
    Bitmap* g = bm.Load(Fixture("pixels.gif"), true);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(g), gif, "gif"));
    bm.Destroy(g);
    // The icon's mask makes its top-right pixel transparent as well.
    Picture icon = expected;
    icon.Set(2, 0, 0x000000FF);
    for (const char* name : {"pixels.bmp", "pixels.tga", "pixels.ico"}) {
        Bitmap* b = bm.Load(Fixture(name), true);
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(b), std::string(name) == "pixels.ico" ? icon : expected, name));
        bm.Destroy(b);
    }
}

TEST_F(BitmapTest, PalettePngKeepsPerEntryAlphaAndJpegIsOpaque) {
    // A palette PNG with per-entry alpha written through libpng.
    png_image image;
    // libpng's simplified interface expects the structure zeroed and the version set before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP;
    image.colormap_entries = 2;
    const uint8_t colormap[] = {10, 20, 30, 40, 200, 100, 50, 255};
    // The first pixel takes entry 1, the opaque one, and the second takes entry 0 with alpha 40.
    // The reversed order shows that the indices are really looked up.
    const uint8_t indices[] = {1, 0};
    ASSERT_TRUE(png_image_write_to_file(&image, "palette.png", 0, indices, 0, colormap));
    Bitmap* p = bm.Load("palette.png", true);
    ASSERT_NE(p, nullptr);
    Rgba a, b;
    p->GetPixel(0, 0, a);
    p->GetPixel(1, 0, b);
    EXPECT_EQ(a, Rgba(200, 100, 50, 255));
    EXPECT_EQ(b.alpha, 40);
    bm.Destroy(p);

    Picture flat;
    flat.width = flat.height = 16;
    flat.pixels.assign(16 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) flat.Set(x, y, 0x00C86432);  // alpha 0 in the source
    }
    // The upper-case ending must be recognised too. One flat colour keeps the JPEG loss small
    // enough for a tolerance of 2.
    ASSERT_TRUE(testenv::WriteJpeg("flat.JPEG", flat, 100));
    Bitmap* j = bm.Load("flat.JPEG", true);
    ASSERT_NE(j, nullptr);
    Rgba c;
    j->GetPixel(7, 7, c);
    EXPECT_EQ(c.alpha, 255);
    EXPECT_NEAR(c.red, 200, 2);
    EXPECT_NEAR(c.green, 100, 2);
    EXPECT_NEAR(c.blue, 50, 2);
    bm.Destroy(j);
}

TEST_F(BitmapTest, FailuresLogTheirCauseAndGiveNull) {
    testenv::WritePng("real.png", FixturePicture());
    // The copies contain a valid PNG, so they can only fail because of their names: one has no
    // ending, the other an ending that is not decoded. The target comes first in xCopyFile.
    xCopyFile("image", "real.png");
    xCopyFile("image.tif", "real.png");
    // The signature is correct but no valid chunk follows, so the format is accepted and the
    // decoding fails.
    testenv::WriteFile("broken.png", "\x89PNG\r\n\x1a\nnot really");
    EXPECT_EQ(bm.LoadShared("missing.png"), nullptr);
    EXPECT_EQ(bm.Load("missing2.png", false), nullptr);
    EXPECT_EQ(bm.Load("image", true), nullptr);
    EXPECT_EQ(bm.Load("image.tif", true), nullptr);  // a known number, not decoded here
    EXPECT_EQ(bm.Load("broken.png", true), nullptr);
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("Failed to load bitmap(missing.png): File not found."), std::string::npos);
    EXPECT_LT(log.find("Failed to load bitmap(missing.png)"), log.find("Failed to insert bitmap in cache(missing.png)."));
    // The false passed to Load keeps a missing file out of the log.
    EXPECT_EQ(log.find("missing2.png"), std::string::npos);
    EXPECT_NE(log.find("Unsupported bitmap format of file(image)."), std::string::npos);
    // These two failures leave no line with the file name, so the null result is the only sign the
    // caller gets.
    EXPECT_EQ(log.find("image.tif"), std::string::npos);
    EXPECT_EQ(log.find("broken.png"), std::string::npos);
}

TEST_F(BitmapTest, OversizedImagesAreRefusedFromTheirHeader) {
    // A PNG head claiming 20000 x 10 pixels; nothing behind it.
    Picture wide;
    wide.width = 20000;
    wide.height = 1;
    wide.pixels.assign(20000 * 4, 0);
    ASSERT_TRUE(testenv::WritePng("wide.png", wide));
    // With a height of 1 the pixels take only 80000 bytes, so it is the width and not the memory
    // needed that gets the image refused.
    EXPECT_EQ(bm.Load("wide.png", true), nullptr);
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("wide.png): 20000 x 1"), std::string::npos) << log;
}

TEST_F(BitmapTest, ScrambledAndArchivedFilesDecodeLikeTheirPlainTwins) {
    testenv::WritePng("plain.png", FixturePicture());
    xCopyFile("scrambled.png", "plain.png");
    // The file is scrambled in place. Load gets no hint of this and must still return the same
    // pixels.
    ASSERT_EQ(xCryptFile("scrambled.png"), 1);
    Bitmap* b = bm.Load("scrambled.png", true);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(b), FixturePicture(), "scrambled"));
    bm.Destroy(b);

    // Archived: a module archive and a language archive; the language
    // variant wins, the format comes from the requested name.
    testenv::WritePng("lang.png", Gradient());
    // This one is scrambled before it is packed, so loading it later has to undo both steps.
    xCryptFile("lang.png");
    {
        CArchive module;
        ASSERT_EQ(module.OpenNew("module.wpk"), 1);
        ASSERT_EQ(module.AddFile("plain.png", "pic.png", 1, 0), 1);
        module.Close();
        CArchive language;
        ASSERT_EQ(language.OpenNew("lang.wpk"), 1);
        ASSERT_EQ(language.AddFile("lang.png", "language/_de/pic.png", 1, 0), 1);
        language.Close();
    }
    auto& vfm = VirtualFileManager::Instance();
    ASSERT_TRUE(vfm.OpenArchive("module.wpk", false));
    // Only the module archive is open at this point, so the fixture picture is expected; the same
    // name gives the gradient once the language archive is open and the language is set.
    Bitmap* fromModule = bm.Load("pic.png", true);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(fromModule), FixturePicture(), "module"));
    bm.Destroy(fromModule);
    ASSERT_TRUE(vfm.OpenArchive("lang.wpk", true));
    LanguageHandler::Instance().SetCurrentLanguage("de");
    Bitmap* fromLanguage = bm.Load("pic.png", true);
    // The language handler is shared by the whole program, so the setting is changed again
    // straight after the load.
    LanguageHandler::Instance().SetCurrentLanguage("");
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(fromLanguage), Gradient(), "language"));
    // The bitmap keeps the name that was asked for, not the language path inside the archive.
    EXPECT_EQ(fromLanguage ? fromLanguage->GetFilename() : "", "pic.png");
    bm.Destroy(fromLanguage);
    vfm.CloseArchive("module.wpk");
    vfm.CloseArchive("lang.wpk");
}

TEST_F(BitmapTest, RotationAndGreyCopies) {
    Bitmap* source = bm.Create(3, 2);
    Picture picture = FixturePicture();
    // The 24 bytes can be copied in one go because both sides store 3 * 2 pixels of four bytes in
    // the same order, without row padding.
    std::memcpy(static_cast<void*>(source->GetImage()), picture.pixels.data(), 24);

    // A quarter turn clockwise moves the left column to the top row.
    Bitmap* quarter = RotateAndResizeBitmap(source, 90);
    Picture expected;
    expected.width = 2;
    expected.height = 3;
    expected.pixels.resize(24);
    for (int y = 0; y < 3; ++y) {
        // Target (0, 0) takes source (0, 1) and target (1, 0) takes source (0, 0), so the left
        // column is read from bottom to top.
        for (int x = 0; x < 2; ++x) expected.Set(x, y, picture.At(y, 1 - x));
    }
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(quarter), expected, "rotate-90"));
    bm.Destroy(quarter);
    Bitmap* half = RotateAndResizeBitmap(source, -180);
    Rgba corner;
    half->GetPixel(0, 0, corner);
    EXPECT_EQ(corner, Rgba(1, 2, 3, 200));
    bm.Destroy(half);

    // 45 degrees: the bounds grow, the corners stay transparent, the
    // centre keeps its colour.
    Bitmap* square = bm.Create(10, 10);
    Rgb red(255, 0, 0);
    square->Clear(red);
    Bitmap* turned = RotateAndResizeBitmap(square, 45);
    ASSERT_NE(turned, nullptr);
    // A 10 x 10 square turned by 45 degrees spans 10 times the root of 2, about 14.14, which is
    // rounded up to 15.
    EXPECT_EQ(turned->GetWidth(), 15);
    EXPECT_EQ(turned->GetHeight(), 15);
    Rgba c;
    turned->GetPixel(0, 0, c);
    EXPECT_EQ(c.alpha, 0);
    turned->GetPixel(7, 7, c);
    EXPECT_EQ(c, Rgba(255, 0, 0, 255));
    bm.Destroy(turned);
    bm.Destroy(square);

    Bitmap* grey = bm.Create(2, 2);
    BitmapClip* clip = bm.CreateClip(source, R(1, 0, 2, 2));
    ConvertBitmapToGreyScale(clip, grey);
    Picture greys;
    greys.width = greys.height = 2;
    greys.pixels.resize(16);
    // Grey is the plain average of the three channels and alpha is kept: pure green gives 255 / 3
    // = 85, or 0x55, and 1, 2, 3 give 2. The clip starts at column 1, so the source's first column
    // does not appear.
    greys.Set(0, 0, 0x80555555);
    greys.Set(1, 0, 0x00555555);
    greys.Set(0, 1, 0x40FFFFFF);
    greys.Set(1, 1, 0xC8020202);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(grey), greys, "grey"));
    // A null source must be tolerated without a crash.
    ConvertBitmapToGreyScale(nullptr, grey);
    bm.DestroyClip(clip);
    bm.Destroy(grey);
    bm.Destroy(source);
}

// The depth is asked of the class, without a bitmap, and agrees with the four bytes per pixel seen
// in the pitch.
TEST_F(BitmapTest, ColorDepthIsTheScreens) { EXPECT_EQ(Bitmap::GetColorDepth(), 32); }
