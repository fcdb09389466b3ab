// The caption cache: when it lays a text out again, and how the ellipsis
// rule cuts captions, measured with DejaVu Sans Mono.
#include "basekit/gui/windows/fontdrawingcache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/gui/windows/ellipsis.h"
#include "basekit/render/bitmap.h"
#include "tests/support/testenv.h"

namespace {

// Draws captions through a FontDrawingCache with a real font that counts its layouts, so a draw
// served from the kept bitmap shows as an unchanged count. The fixture's style carries the font,
// the colour and the overflow rule into each draw, and tests change it between draws to see what
// the cache notices. The boxes of the ellipsis tests are measured with the same font, so no pixel
// widths are written down there. The font is found through an environment variable that has to be
// set before it is loaded.
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu";

// One code per byte, so the texts here must be ASCII. No zero is added, as ShortenWithEllipsis
// takes the vector with its length.
std::vector<int> Codes(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }

// For the calls that take a bare pointer and read up to the zero.
std::vector<int> Terminated(const std::string& text) {
    std::vector<int> codes = Codes(text);
    codes.push_back(0);
    return codes;
}

std::string Text(const int* codes) {
    std::string s;
    while (*codes) s += static_cast<char>(*codes++);
    return s;
}

// A TrueType font that counts its layouts.
class CountingFont : public TrueTypeFont {
public:
    CountingFont() : TrueTypeFont(16) {}
    unsigned long Text(Bitmap* bitmap, const int* text, short x, short y, short width, short height, TRGBA* colour,
                       TTextInfo* info, long flags) override {
        // Counts and then draws for real, so the bitmaps hold true glyphs for the colour test.
        ++layouts;
        return TrueTypeFont::Text(bitmap, text, x, y, width, height, colour, info, flags);
    }
    using TrueTypeFont::Text;
    int layouts = 0;
};

class CaptionTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        setenv("BASEKIT_FONT_DIRS", kFontDir, 1);
        ASSERT_EQ(font.Load("DejaVuSansMono.ttf", 0), 1) << "fonts-dejavu-core is not installed";
        style.font = &font;
        style.colour = TRGBA(255, 255, 255, 255);
    }
    void TearDown() override {
        // The font manager is a singleton and would carry its fonts into the next test.
        FontManager::Instance().DetachAll();
        unsetenv("BASEKIT_FONT_DIRS");
        FoundationTest::TearDown();
    }
    long Width(const std::string& text) { return font.GetTextWidth(Terminated(text).data(), -1, -1, 0); }
    std::string Shorten(const std::string& text, long width, int start, int length) {
        // The codes are shortened in place, so the result is read from the same vector.
        std::vector<int> codes = Codes(text);
        ShortenWithEllipsis(font, codes, width, start, length);
        return std::string(codes.begin(), codes.end());
    }
    void Draw(FontDrawingCache& cache, const std::string& text, long x, long width) {
        // The temporary vector lives until the call returns, so its pointer may be used only
        // during the draw. Row, height and flags stay fixed: only text, position, width and style
        // can cause a new layout.
        cache.Draw(style, Terminated(text).data(), x, 10, width, 20, 0);
    }

    CountingFont font;
    FontDrawingCache::Style style;
};

TEST_F(CaptionTest, LaysOutOnlyWhenTextColourOrSizeChange) {
    FontDrawingCache cache;
    Draw(cache, "Deal", 0, 80);
    Draw(cache, "Deal", 0, 80);
    Draw(cache, "Deal", 30, 80);  // only moved
    EXPECT_EQ(font.layouts, 1);
    ASSERT_NE(cache.GetBitmap(), nullptr);
    // The bitmap has the size of the box, not of the text in it, which is why one pixel more of
    // width below means a new layout.
    EXPECT_EQ(cache.GetBitmap()->GetWidth(), 80);
    EXPECT_EQ(cache.GetBitmap()->GetHeight(), 20);

    style.colour = TRGBA(255, 0, 0, 255);
    Draw(cache, "Deal", 30, 80);
    EXPECT_EQ(font.layouts, 2);
    Draw(cache, "Deal", 30, 81);
    EXPECT_EQ(font.layouts, 3);
    Draw(cache, "Fold", 30, 81);
    EXPECT_EQ(font.layouts, 4);
    EXPECT_EQ(Text(cache.GetDisplayedText()), "Fold");

    // A copy keeps the texts but lays out again on its first draw.
    FontDrawingCache copy(cache);
    EXPECT_EQ(copy.GetBitmap(), nullptr);
    EXPECT_EQ(Text(copy.GetDisplayedText()), "Fold");
    Draw(copy, "Fold", 30, 81);
    EXPECT_EQ(font.layouts, 5);
}

TEST_F(CaptionTest, TranslatorDialogLaysOutEveryDraw) {
    // While the option is on, the cache is passed over: two equal draws make two layouts.
    ASSERT_TRUE(glb->languageTool->ParseDebugOptions("showtextframes", "yes"));
    FontDrawingCache cache;
    Draw(cache, "Deal", 0, 80);
    Draw(cache, "Deal", 0, 80);
    glb->languageTool->ParseDebugOptions("showtextframes", "no");
    EXPECT_EQ(font.layouts, 2);
    // With the option off again, the last layout is still good for the same text, so the count
    // stays at 2.
    Draw(cache, "Deal", 0, 80);
    EXPECT_EQ(font.layouts, 2);
}

TEST_F(CaptionTest, TheLaidOutTextCarriesTheColour) {
    FontDrawingCache cache;
    style.colour = TRGBA(0, 255, 0, 255);
    Draw(cache, "MM", 0, 40);
    ASSERT_NE(cache.GetBitmap(), nullptr);
    int inked = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            Rgba c;
            ASSERT_TRUE(cache.GetBitmap()->GetPixel(x, y, c));
            // Pixels without ink carry no colour worth checking. Those at the glyphs' soft edges
            // are checked too: they may differ in alpha, not in colour.
            if (c.alpha == 0) continue;
            ++inked;
            EXPECT_EQ(c.green, 255);
            EXPECT_EQ(c.red, 0);
        }
    }
    // Without this an empty bitmap would pass, as the loop would have checked nothing.
    EXPECT_GT(inked, 20);
}

TEST_F(CaptionTest, EmptyTextAndMissingFontDrawNothing) {
    FontDrawingCache cache;
    // An empty text does not even reach the font.
    Draw(cache, "", 0, 80);
    EXPECT_EQ(cache.GetBitmap(), nullptr);
    EXPECT_EQ(font.layouts, 0);

    style.font = nullptr;
    Draw(cache, "Deal", 0, 80);
    Draw(cache, "Deal", 0, 80);
    EXPECT_EQ(cache.GetBitmap(), nullptr);
    const std::string log = testenv::ReadFile("logs/log.txt");
    const std::string line = "gui.control.controlbase - ERROR FontDrawingCache::Draw: The control has no font!";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // First and last find agree only if the line stands there once, although two draws had no
    // font.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";

    // The font arrives: the same text is laid out now.
    style.font = &font;
    // The draws without a font must not count as having laid out "Deal", or the unchanged text
    // would stay without a bitmap.
    Draw(cache, "Deal", 0, 80);
    EXPECT_NE(cache.GetBitmap(), nullptr);
    EXPECT_EQ(font.layouts, 1);
}

TEST_F(CaptionTest, EllipsisRuleCutsTheCaptionToTheBox) {
    style.overflow = 1;
    FontDrawingCache cache;
    // "abc..." just fits the box, and one more letter before the dots would not.
    Draw(cache, "abcdefgh", 0, Width("abc..."));
    EXPECT_EQ(Text(cache.GetDisplayedText()), "abc...");
    // The cut starts from the text passed in, so a wider box shows the whole caption again.
    Draw(cache, "abcdefgh", 0, Width("abcdefgh"));
    EXPECT_EQ(Text(cache.GetDisplayedText()), "abcdefgh");

    // Without the rule the narrow box leaves the text as it is.
    style.overflow = 0;
    Draw(cache, "abcdefgh", 0, Width("abc..."));
    EXPECT_EQ(Text(cache.GetDisplayedText()), "abcdefgh");
}

TEST_F(CaptionTest, EllipsisCutsOnlyItsPart) {
    // The text cut is "abcdefgh" in all cases; fits only sets the width of the box. Cutting may
    // begin at start and take length characters, with -1 for up to the end. With 0 and 4 only
    // "abcd" may go: "a...efgh" is a pixel too wide, so "...efgh" is left. A start behind the end
    // leaves nothing to cut, and the dots are added all the same.
    struct Case {
        std::string fits;  // the box is exactly as wide as this
        int start;
        int length;
        long less;  // pixels taken off the box
        std::string expected;
    };
    const Case cases[] = {
        {"abcdefgh", 0, -1, 0, "abcdefgh"},     // exactly as wide: unchanged
        {"abcdefgh", 0, -1, 1, "abcde..."},     // "..." is as wide as three letters
        {"abc...", 0, -1, 0, "abc..."},
        {"abc...", 0, -1, 1, "ab..."},
        {"abcd...", 3, -1, 0, "abcd..."},       // the first three stay whole
        {"...", 3, -1, 0, "abc..."},            // even when they do not fit
        {"abcdefgh", 0, 4, 1, "...efgh"},      // the last four always stay
        {"...efgh", 0, 4, 0, "...efgh"},
        {"abcdefgh", 10, -1, 1, "abcdefgh..."},  // nothing to cut
        {"...", 0, -1, 1, ""},                  // not even "..." fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fits + " " + std::to_string(c.start) + "," + std::to_string(c.length));
        // One pixel taken off turns an exact fit into a miss, which pins the comparison at its
        // edge: "abc..." stays at its own width and becomes "ab..." one pixel below.
        EXPECT_EQ(Shorten("abcdefgh", Width(c.fits) - c.less, c.start, c.length), c.expected);
    }
}

} // namespace
