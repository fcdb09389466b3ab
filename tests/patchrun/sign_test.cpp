// The updater's sign drawn headless: the kit's look (a panel framed in
// gold, the text light on it in the kit's font), and its built-in font
// where the kit's font is missing, dot by dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "patchrun/sign.h"
#include "platform/textline.h"
#include "tests/support/pixels.h"

namespace {

constexpr char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr uint32_t kPanel = 0x242C46, kGold = 0xD6B25A, kText = 0xEBEBEB;

testenv::Picture Draw(const std::string& text, const std::string& font, int width = 0, int height = 0) {
    testenv::Picture picture;
    picture.pixels = patchrun::Sign::Draw(text, font, width, height);
    picture.width = width;
    picture.height = height;
    return picture;
}
uint32_t Rgb(const testenv::Picture& picture, int x, int y) { return picture.At(x, y) & 0xFFFFFF; }

// Whether the colour lies between the panel's and the text's, the mix
// that text drawn on the panel gives.
bool OnThePanel(uint32_t colour) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = (colour >> shift) & 0xFF, panel = (kPanel >> shift) & 0xFF, text = (kText >> shift) & 0xFF;
        if (c < panel || c > text) return false;
    }
    return true;
}

// The frame: two rows and columns of gold round the panel; the panel's
// colours are the panel's and its text's only. The box of the pixels that
// are not the panel's: left, top, right, bottom (-1 when none).
std::vector<int> CheckFrameAndInk(const testenv::Picture& sign) {
    std::vector<int> ink{-1, -1, -1, -1};
    for (int y = 0; y < sign.height; ++y) {
        for (int x = 0; x < sign.width; ++x) {
            const bool frame = x < 2 || y < 2 || x >= sign.width - 2 || y >= sign.height - 2;
            const uint32_t colour = Rgb(sign, x, y);
            if (frame) {
                EXPECT_EQ(colour, kGold) << x << "," << y;
                continue;
            }
            EXPECT_TRUE(OnThePanel(colour)) << x << "," << y << ": " << std::hex << colour;
            if (colour == kPanel) continue;
            ink[0] = ink[0] < 0 ? x : std::min(ink[0], x);
            ink[1] = ink[1] < 0 ? y : ink[1];
            ink[2] = std::max(ink[2], x);
            ink[3] = y;
        }
    }
    return ink;
}

TEST(UpdaterSign, APanelFramedInGoldWithTheTextInTheKitsFont) {
    ASSERT_TRUE(std::ifstream(kFont).good()) << kFont << " is missing (fonts-dejavu-core)";
    platform::TextLine line;
    ASSERT_TRUE(platform::DrawTextLine(kFont, 16, patchrun::kUpdatingText, line));
    const testenv::Picture sign = Draw(patchrun::kUpdatingText, kFont);
    EXPECT_TRUE(testenv::WritePng(testenv::TestOutputDir() + "/updating.png", sign));
    // 24 pixels on either side of the line, 18 above and below it.
    ASSERT_EQ(sign.width, 24 + line.width + 24);
    ASSERT_EQ(sign.height, 18 + line.height + 18);
    const std::vector<int> ink = CheckFrameAndInk(sign);
    ASSERT_GE(ink[0], 0) << "no text";
    // The text in the middle (its glyphs' ink within its line), its
    // strokes in the text's colour with anti-aliased edges.
    EXPECT_NEAR(ink[0] - 0, sign.width - 1 - ink[2], 4);
    EXPECT_GE(ink[1], 18);
    EXPECT_LE(ink[3], 18 + line.height - 1);
    int full = 0, partial = 0;
    for (int y = 0; y < sign.height; ++y) {
        for (int x = 0; x < sign.width; ++x) {
            const uint32_t colour = Rgb(sign, x, y);
            full += colour == kText;
            partial += colour != kText && colour != kPanel && colour != kGold;
        }
    }
    EXPECT_GT(full, 300);
    EXPECT_GT(partial, 100);

    // Given a larger size, the sign takes it with the text in its middle.
    const testenv::Picture larger = Draw(patchrun::kUpdatingText, kFont, sign.width + 40, sign.height + 10);
    ASSERT_EQ(larger.width, sign.width + 40);
    ASSERT_EQ(larger.height, sign.height + 10);
    const std::vector<int> moved = CheckFrameAndInk(larger);
    EXPECT_EQ(moved, (std::vector<int>{ink[0] + 20, ink[1] + 5, ink[2] + 20, ink[3] + 5}));
    // Another text, other ink.
    const testenv::Picture starting = Draw(patchrun::kStartingText, kFont, sign.width, sign.height);
    EXPECT_NE(starting.pixels, sign.pixels);
    CheckFrameAndInk(starting);
}

// The dots of the built-in font's cell at (left, top), each dot 2 x 2
// pixels: '#' text, '.' panel, one row of text per row of dots.
std::string Dots(const testenv::Picture& picture, int left, int top, int rows) {
    std::string dots;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 6; ++column) {
            const int x = left + column * 2, y = top + row * 2;
            const uint32_t colour = Rgb(picture, x, y);
            const bool square = Rgb(picture, x + 1, y) == colour && Rgb(picture, x, y + 1) == colour &&
                                Rgb(picture, x + 1, y + 1) == colour;
            dots += !square ? '?' : colour == kText ? '#' : colour == kPanel ? '.' : '!';
        }
        dots += '\n';
    }
    return dots;
}

TEST(UpdaterSign, WithoutTheKitsFontItsOwnFontDrawsTheText) {
    const testenv::Picture sign = Draw("Sg.", "");
    EXPECT_EQ(Draw("Sg.", "missing.ttf").pixels, sign.pixels);
    // 24 pixels on either side, cells 12 wide less the last one's room;
    // 18 above and below nine rows of dots.
    ASSERT_EQ(sign.width, 24 + 3 * 12 - 2 + 24);
    ASSERT_EQ(sign.height, 18 + 18 + 18);
    CheckFrameAndInk(sign);
    EXPECT_EQ(Dots(sign, 24, 18, 9),
              ".####.\n"
              "#.....\n"
              "#.....\n"
              ".###..\n"
              "....#.\n"
              "....#.\n"
              "####..\n"
              "......\n"
              "......\n");
    // Below the line.
    EXPECT_EQ(Dots(sign, 36, 18, 9),
              "......\n"
              "......\n"
              ".####.\n"
              "#...#.\n"
              "#...#.\n"
              "#...#.\n"
              ".####.\n"
              "....#.\n"
              ".###..\n");
    EXPECT_EQ(Dots(sign, 48, 18, 7).substr(35), ".##...\n.##...\n");
}

// Every character of the sign's texts has ink in the built-in font; a
// character it lacks keeps its room and draws nothing.
TEST(UpdaterSign, EveryCharacterOfItsTextsHasAGlyphOfItsOwnFont) {
    for (const std::string text : {patchrun::kUpdatingText, patchrun::kStartingText}) {
        SCOPED_TRACE(text);
        const testenv::Picture sign = Draw(text, "");
        for (size_t i = 0; i < text.size(); ++i) {
            const bool inked = Dots(sign, 24 + static_cast<int>(i) * 12, 18, 9).find('#') != std::string::npos;
            EXPECT_EQ(inked, text[i] != ' ') << "character " << i << " '" << text[i] << "'";
        }
    }
    const testenv::Picture unknown = Draw("S~S", "");
    EXPECT_EQ(unknown.width, Draw("S S", "").width);
    EXPECT_EQ(Dots(unknown, 36, 18, 9).find('#'), std::string::npos);
    EXPECT_EQ(Dots(unknown, 48, 18, 9), Dots(unknown, 24, 18, 9));
}

}  // namespace
