// TrueType text: measuring, line fitting, wrapping and drawing, checked
// against FreeType's own metrics and rendering of DejaVu Sans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "tests/basekit/fontsystem/fontreference.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

constexpr int kSize = 16;

std::vector<int> Codes(const std::u32string& text) {
    std::vector<int> codes(text.begin(), text.end());
    codes.push_back(0);
    return codes;
}

// The set bits of the one-bit cell of code in the bitmap face at path, as
// FreeType alone gives them.
int CellBits(const char* path, int size, int code) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int bits = 0;
    if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(size), static_cast<FT_UInt>(size)) == 0 &&
        FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_DEFAULT) == 0 &&
        face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        const FT_Bitmap& cell = face->glyph->bitmap;
        for (unsigned y = 0; y < cell.rows; ++y) {
            for (unsigned x = 0; x < cell.width; ++x) bits += (cell.buffer[y * cell.pitch + (x >> 3)] >> (7 - (x & 7))) & 1;
        }
    }
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    return bits;
}

class TrueTypeFontTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        setenv("BASEKIT_FONT_DIRS", testfont::kFolder, 1);
        ASSERT_TRUE(reference.Ok()) << "fonts-dejavu-core is not installed";
        ASSERT_EQ(font.Load(testfont::kFile, 0), 1);
    }
    void TearDown() override {
        for (Bitmap*& b : bitmaps) BitmapManager::Instance().Destroy(b);
        FontManager::Instance().DetachAll();
        unsetenv("BASEKIT_FONT_DIRS");
        FoundationTest::TearDown();
    }
    Bitmap* NewBitmap(int width, int height) {
        bitmaps.push_back(BitmapManager::Instance().Create(width, height));
        return bitmaps.back();
    }
    int Width(const std::u32string& text) {
        CRect box = font.GetTextBoundingBox(Codes(text).data());
        return box.right - box.left;
    }
    // The picture of one glyph drawn with its top-left at x, y in colour c.
    static void Paint(testenv::Picture& picture, const testfont::Reference::Rendered& glyph, int x, int y,
                      uint32_t rgb) {
        for (int row = 0; row < glyph.rows; ++row) {
            for (int col = 0; col < glyph.width; ++col) {
                const unsigned s = static_cast<unsigned char>(glyph.coverage[row * glyph.width + col]);
                if (s == 0 || x + col >= picture.width || y + row >= picture.height) continue;
                picture.Set(x + col, y + row, (s << 24) | rgb);
            }
        }
    }
    static testenv::Picture Empty(int width, int height) {
        testenv::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        return picture;
    }

    testfont::Reference reference{kSize};
    TrueTypeFont font{kSize};
    std::vector<Bitmap*> bitmaps;
};

TEST_F(TrueTypeFontTest, MeasuresWithTheFaceMetrics) {
    EXPECT_EQ(font.GetCharWidth(), reference.TightWidth(U"A"));
    const FT_BBox a = reference.Box('A');
    EXPECT_EQ(font.GetCharHeight(), ((a.yMax + 63) >> 6) - (a.yMin >> 6));
    EXPECT_EQ(font.GetLineHeight(), kSize);

    for (const std::u32string text : {U"Hello", U"AVATAR", U"Wo rld ", U"x", U"\u00e9t\u00e9 \u20ac"}) {
        EXPECT_EQ(Width(text), reference.TightWidth(text)) << text.size();
    }
    const CRect empty = font.GetTextBoundingBox(Codes(U"").data());
    EXPECT_EQ(empty.left, 0);
    EXPECT_EQ(empty.top, 255);
    EXPECT_EQ(empty.right, 0);
    EXPECT_EQ(empty.bottom, -255);

    // A line break closes a line measured by advances; the previous code
    // point stays, so the kerning pair across the break counts on the next.
    const FT_Pos line1 = reference.Advance('A') + reference.Advance('b') + reference.Kerning('A', 'b');
    const FT_Pos line2 = reference.Advance('V') + reference.Kerning('b', 'V') + reference.Box('A').xMax +
                         reference.Kerning('V', 'A');
    EXPECT_EQ(Width(U"Ab\nVA"), static_cast<int>((std::max(line1, line2) + 63) >> 6));
    // The vertical extent is FreeType's upward y: "g" reaches below 0.
    EXPECT_LT(font.GetTextBoundingBox("g").top, 0);
    EXPECT_EQ(font.GetTextBoundingBox("\xc3\xa9").right, reference.TightWidth(U"\u00e9"));
}

TEST_F(TrueTypeFontTest, LineFitting) {
    const short hello = static_cast<short>(Width(U"Hello"));
    const struct {
        std::u32string text;
        short maxWidth;
        int expected;
    } cases[] = {
        {U"Hello world", static_cast<short>(Width(U"Hello world")), 11},
        {U"Hello world", static_cast<short>(hello + 1), 5},             // cut at the blank
        {U"Hello brave new world", static_cast<short>(Width(U"Hello brave") + 1), 11},
        {U"Hello\tworld", hello, 5},                                     // tabs cut too
        {U"Unbreakable", static_cast<short>(Width(U"Unbre")), 5},        // inside the word
        {U"Unbreakable words", static_cast<short>(Width(U"Unbre")), 5},
        {U"Hello", 0, 0},                                                // nothing fits
        {U" Hello", hello, 5},                                           // a blank at 0 is no cut
        {U"ab\ncd", 1000, 3},                                            // the line break goes with its line
        {U"ab\rcd", 1000, 3},
        {U"ab\ncd", static_cast<short>(Width(U"a")), 1},
        {U"\nab", 1000, 3},                                              // a break at 0 is not one
    };
    for (const auto& c : cases) {
        CRect line;
        std::vector<int> codes = Codes(c.text);
        EXPECT_EQ(font.checkLineBreak(codes.data(), c.maxWidth, line), c.expected) << codes.size();
        if (c.expected == 0) {
            EXPECT_EQ(line.right, 0);
        }
    }
    CRect line;
    font.checkLineBreak(Codes(U"Hello world").data(), static_cast<short>(hello + 1), line);
    EXPECT_EQ(line.right, hello);
}

TEST_F(TrueTypeFontTest, WrappingCountsLinesAndSkipsOneBlank) {
    const short width = static_cast<short>(std::max(Width(U"three"), Width(U"two")) + 2);
    EXPECT_EQ(font.GetTextHeight("one two three", width, 0, 0), 2 * kSize + font.GetCharHeight());
    EXPECT_EQ(font.GetTextWidth("one two three", width, 0, 0), Width(U"three"));
    EXPECT_EQ(font.GetTextHeight("one two three", -1, 0, 0), font.GetCharHeight() - kSize);
    EXPECT_EQ(font.GetTextHeight("", width, 0, 0), font.GetCharHeight() - kSize);
    EXPECT_EQ(font.GetTextWidth("one two three", -1, 0, 0), Width(U"one two three"));

    std::vector<std::string> lines;
    std::string text = "WWWW  i";  // the second blank starts the next line
    EXPECT_EQ(font.DoLineBreak(text, lines, static_cast<short>(Width(U"WWWW") + 1)), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"WWWW", " i"}));
    lines.clear();
    text = "caf\xc3\xa9 au lait";
    font.DoLineBreak(text, lines, static_cast<short>(Width(U"caf\u00e9 au") + 1));
    EXPECT_EQ(lines, (std::vector<std::string>{"caf\xc3\xa9 au", "lait"}));
}

// Control characters that the face has no glyph for (here all below 0x20
// but the tab and the line breaks) take no room and draw nothing, in every
// path: the box, the width and height, one line, right-justified, centred,
// wrapped and broken into lines.
TEST_F(TrueTypeFontTest, ControlCharactersWithoutAGlyphTakeNoRoomAndDrawNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"Pocket 22 black\a", "Pocket 22 black"},
        {"\x01"
         "AV\x1f"
         "A \x07"
         "b\x02",
         "AVA b"},
        {"two\x03 words and\x07 more", "two words and more"},
    };
    const long modes[] = {TEXT_NOWORDWRAP, TEXT_NOWORDWRAP | TEXT_RIGHTJUSTIFY,
                          TEXT_NOWORDWRAP | TEXT_CENTERH | TEXT_CENTERV, TEXT_CENTERH};
    for (const auto& [with, without] : cases) {
        SCOPED_TRACE(without);
        EXPECT_EQ(font.GetTextWidth(with.c_str(), -1, 0, 0), font.GetTextWidth(without.c_str(), -1, 0, 0));
        EXPECT_EQ(font.GetTextBoundingBox(with.c_str()).right, font.GetTextBoundingBox(without.c_str()).right);
        const short narrow = static_cast<short>(Width(U"two words") + 1);
        EXPECT_EQ(font.GetTextHeight(with.c_str(), narrow, 0, 0), font.GetTextHeight(without.c_str(), narrow, 0, 0));
        for (const long mode : modes) {
            Bitmap* drawn = NewBitmap(220, 60);
            Bitmap* plain = NewBitmap(220, 60);
            const short width = mode & TEXT_NOWORDWRAP ? 220 : narrow;
            const unsigned long a = font.Text(drawn, with.c_str(), 2, 2, width, 56, nullptr, nullptr, mode);
            const unsigned long b = font.Text(plain, without.c_str(), 2, 2, width, 56, nullptr, nullptr, mode);
            EXPECT_EQ(a, b) << mode;
            EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(drawn), testenv::PictureOf(plain),
                                             "controls-" + std::to_string(mode)));
        }
    }
    // Code points as well as UTF-8; a tab ends a word.
    Bitmap* drawn = NewBitmap(120, 24);
    Bitmap* plain = NewBitmap(120, 24);
    font.Text(drawn, Codes(U"ab\u0007\u00e9").data(), 1, 1, 120, 24, nullptr, nullptr, TEXT_NOWORDWRAP);
    font.Text(plain, Codes(U"ab\u00e9").data(), 1, 1, 120, 24, nullptr, nullptr, TEXT_NOWORDWRAP);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(drawn), testenv::PictureOf(plain), "controls-codes"));
    std::vector<std::string> lines;
    std::string text = "Hello\tworld";
    font.DoLineBreak(text, lines, static_cast<short>(std::max(Width(U"Hello"), Width(U"\tworld")) + 1));
    EXPECT_EQ(lines, (std::vector<std::string>{"Hello", "\tworld"}));
}

// A tab is measured by its glyph (the face has none for it, so its
// missing-glyph box's) and, as a carriage return does, draws nothing and
// starts the kerning anew; a control character without a glyph is as if
// it were not there, kerning included.
TEST_F(TrueTypeFontTest, ATabKeepsItsWidthAndStartsTheKerningAnew) {
    ASSERT_NE(reference.Kerning('A', 'V'), 0) << "the test needs a kerned pair";
    const int advanceA = static_cast<int>((reference.Advance('A') + 63) >> 6);
    const struct {
        std::u32string text;
        int width;
    } widths[] = {
        {U"A\tV", reference.TightWidth(U"A\tV")},
        {U"AV\t", reference.TightWidth(U"AV\t")},
        {U"A\rV", std::max(advanceA, reference.TightWidth(U"V"))},
        {U"A\u0007V", reference.TightWidth(U"AV")},
    };
    EXPECT_GT(reference.TightWidth(U"A\tV"), reference.TightWidth(U"AV"));
    for (const auto& c : widths) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.text.begin(), c.text.end())));
        EXPECT_EQ(font.GetTextWidth(Codes(c.text).data(), -1, 0, 0), c.width);
        EXPECT_EQ(font.GetTextBoundingBox(Codes(c.text).data()).right, c.width);
    }
    const struct {
        std::u32string text, same;
        bool asKerned;  // draws as "AV" does
    } pictures[] = {
        {U"A\tV", U"A\rV", false},
        {U"A\u0007V", U"AV", true},
    };
    for (const long mode : {long{TEXT_NOWORDWRAP}, long{TEXT_NOWORDWRAP | TEXT_RIGHTJUSTIFY}}) {
        auto draw = [&](const std::u32string& text) {
            Bitmap* bitmap = NewBitmap(80, 24);
            font.Text(bitmap, Codes(text).data(), 1, 1, 78, 22, nullptr, nullptr, mode);
            return testenv::PictureOf(bitmap);
        };
        const testenv::Picture kerned = draw(U"AV");
        for (const auto& c : pictures) {
            SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.text.begin(), c.text.end())));
            const testenv::Picture drawn = draw(c.text);
            EXPECT_TRUE(testenv::SamePicture(drawn, draw(c.same), "kerning-" + std::to_string(mode)));
            EXPECT_EQ(drawn.pixels == kerned.pixels, c.asKerned) << mode;
        }
    }
}

// A face with glyphs for control characters (the X server's fixed font, a
// face of one-bit cells) measures and draws them as any other character.
TEST_F(TrueTypeFontTest, AControlCharacterTheFaceServesIsACharacterLikeAnyOther) {
    constexpr char kFixed[] = "/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz";
    TrueTypeFont fixed(13);
    ASSERT_EQ(fixed.Load(kFixed, 0), 1) << "xfonts-base is not installed";
    // Every cell is 6 pixels wide.
    EXPECT_EQ(fixed.GetTextWidth("A\x01" "A", -1, 0, 0) - fixed.GetTextWidth("AA", -1, 0, 0), 6);
    EXPECT_EQ(fixed.GetTextBoundingBox("A\x01" "A").right - fixed.GetTextBoundingBox("AA").right, 6);
    // Each cell is drawn as its bits, right of the one before: a set bit
    // is a pixel of full coverage, a clear one none.
    Bitmap* bitmap = NewBitmap(40, 20);
    fixed.Text(bitmap, "A\x01", 0, 0, 40, 20, nullptr, nullptr, TEXT_NOWORDWRAP);
    const testenv::Picture drawn = testenv::PictureOf(bitmap);
    int ink[2] = {0, 0};
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < 12; ++x) {
            const uint32_t alpha = drawn.At(x, y) >> 24;
            EXPECT_TRUE(alpha == 0 || alpha == 255) << x << ", " << y;
            ink[x / 6] += alpha ? 1 : 0;
        }
    }
    EXPECT_EQ(ink[0], CellBits(kFixed, 13, 'A'));
    EXPECT_EQ(ink[1], CellBits(kFixed, 13, 1));
    EXPECT_GT(ink[1], 0);
}

TEST_F(TrueTypeFontTest, DrawsFreeTypeCoverageAsAlpha) {
    const testfont::Reference::Rendered glyph = reference.Render('I', 0);
    ASSERT_GT(glyph.rows, 0);
    const int ascent = kSize - glyph.top + 1;  // one line: y + line height - char height + char height - top + 1

    for (int x : {2, -5}) {  // left of the bitmap: moved to its edge, not cut
        Bitmap* bitmap = NewBitmap(20, 30);
        TRGBA red(200, 10, 20, 77);
        TTextInfo info;
        const unsigned long result =
            font.Text(bitmap, "I", static_cast<short>(x), 0, 20, 30, &red, &info, TEXT_NOWORDWRAP);
        EXPECT_EQ(font.GetColor().alpha, 255);
        testenv::Picture expected = Empty(20, 30);
        Paint(expected, glyph, std::max(x + glyph.left, 0), ascent, 0xC80A14);
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(bitmap), expected, "glyph-I"));
        const CRect box = font.GetTextBoundingBox("I");
        EXPECT_EQ(result, (static_cast<unsigned long>(box.bottom - box.top) << 16) |
                              static_cast<unsigned long>(box.right - box.left));
        EXPECT_EQ(info.x, x);
        EXPECT_EQ(info.y, kSize - font.GetCharHeight());
        EXPECT_EQ(info.width, box.right - box.left);
    }
    EXPECT_EQ(font.Text(nullptr, "I", 0, 0, 1, 1, nullptr, nullptr, 0), 0u);
}

TEST_F(TrueTypeFontTest, RightJustifiedTextEndsAtTheClipEdge) {
    Bitmap* bitmap = NewBitmap(40, 24);
    font.Text(bitmap, "I", 0, 0, 40, 24, nullptr, nullptr, TEXT_NOWORDWRAP | TEXT_RIGHTJUSTIFY);
    const FT_Pos pen = 40 * 64 - reference.Advance('I');
    const testfont::Reference::Rendered glyph = reference.Render('I', static_cast<int>(pen & 63));
    testenv::Picture expected = Empty(40, 24);
    Paint(expected, glyph, static_cast<int>(pen >> 6) + glyph.left, kSize - glyph.top + 1, 0xFFFFFF);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(bitmap), expected, "right-justified"));
}

TEST_F(TrueTypeFontTest, CentringMovesTheWholeLine) {
    const int width = Width(U"Tic");
    Bitmap* centred = NewBitmap(100, 40);
    Bitmap* placed = NewBitmap(100, 40);
    font.Text(centred, "Tic", 0, 0, 100, 40, nullptr, nullptr, TEXT_NOWORDWRAP | TEXT_CENTERH | TEXT_CENTERV);
    const int down = (40 - font.GetCharHeight()) / 2 - (kSize - font.GetCharHeight());
    font.Text(placed, "Tic", static_cast<short>((100 - width) / 2), static_cast<short>(down), 100, 40, nullptr,
              nullptr, TEXT_NOWORDWRAP);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(centred), testenv::PictureOf(placed), "centred"));

    // Code points and UTF-8 draw the same.
    Bitmap* utf8 = NewBitmap(60, 24);
    Bitmap* codes = NewBitmap(60, 24);
    font.Text(utf8, "\xc3\xa9\xe2\x82\xac", 1, 1, 60, 24, nullptr, nullptr, TEXT_NOWORDWRAP);
    font.Text(codes, Codes(U"\u00e9\u20ac").data(), 1, 1, 60, 24, nullptr, nullptr, TEXT_NOWORDWRAP);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(utf8), testenv::PictureOf(codes), "utf8"));
}

TEST_F(TrueTypeFontTest, WrappedTextDrawsOneLinePerRow) {
    const short width = static_cast<short>(Width(U"three") + 2);
    Bitmap* bitmap = NewBitmap(width, 80);
    TTextInfo info;
    font.Text(bitmap, "one two three", 0, 0, width, 80, nullptr, &info, 0);
    EXPECT_EQ(info.y, kSize - font.GetCharHeight() + 3 * kSize);
    // The same as drawing each line by itself at its row.
    Bitmap* lines = NewBitmap(width, 80);
    for (const auto& [word, row] : {std::pair<const char*, int>{"one", 0}, {"two", 1}, {"three", 2}}) {
        font.Text(lines, word, 0, static_cast<short>(row * kSize), width, 80, nullptr, nullptr, TEXT_NOWORDWRAP);
    }
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(bitmap), testenv::PictureOf(lines), "wrapped"));
}

TEST_F(TrueTypeFontTest, OversizedGlyphsAreNotDrawn) {
    for (const auto& [size, drawn] : {std::pair<long, bool>{5000, true}, {6000, false}}) {
        TrueTypeFont huge(size);
        ASSERT_EQ(huge.Load(testfont::kFile, 0), 1);
        Bitmap* bitmap = NewBitmap(8, 8);
        huge.Text(bitmap, "I", -600, -3000, 8, 8, nullptr, nullptr, TEXT_NOWORDWRAP);
        const testenv::Picture picture = testenv::PictureOf(bitmap);
        EXPECT_EQ(picture.At(2, 2) != 0, drawn) << size;
    }
}

} // namespace

namespace {

// Rendered glyphs are kept per font: text drawn again (from the kept
// coverage, and after thousands of other glyphs pushed it out) is the same
// to the pixel, and the kept coverage stays within its bound.
TEST_F(TrueTypeFontTest, TextDrawnAgainFromKeptGlyphsIsTheSame) {
    const char* line = "Jackpot 1,250,000.00 EUR: AVAWAY fiffl Tj ÄÖÜ ß";
    auto draw = [&] {
        Bitmap* bitmap = NewBitmap(420, 24);
        font.Text(bitmap, line, 1, 0, 420, 24, nullptr, nullptr, TEXT_NOWORDWRAP);
        return testenv::PictureOf(bitmap);
    };
    const testenv::Picture first = draw();
    EXPECT_TRUE(testenv::SamePicture(draw(), first, "kept-glyphs"));

    const SmartPointer<FontManager::Font> face = FontManager::Instance().LoadFont(testfont::kFile, kSize);
    ASSERT_FALSE(face.IsNull());
    std::vector<int> many;
    for (int code = 0x21; code < 0x21 + 9000; ++code) many.push_back(code);
    many.push_back(0);
    Bitmap* wide = NewBitmap(2000, 24);
    for (size_t at = 0; at + 1 < many.size(); at += 100) {
        std::vector<int> part(many.begin() + static_cast<long>(at),
                              many.begin() + static_cast<long>(std::min(at + 100, many.size() - 1)));
        part.push_back(0);
        font.Text(wide, part.data(), 0, 0, 2000, 24, nullptr, nullptr, TEXT_NOWORDWRAP);
    }
    EXPECT_LE(face->GetRenderedBytes(), FontManager::Font::kRenderedBytes);
    EXPECT_GT(face->GetRenderedBytes(), FontManager::Font::kRenderedBytes / 2);
    EXPECT_TRUE(testenv::SamePicture(draw(), first, "glyphs-drawn-anew"));
}

}  // namespace
