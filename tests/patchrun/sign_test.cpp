// The updater's sign drawn headless: its frame, its paper, and its text in
// the sign's font, dot by dot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "patchrun/sign.h"

namespace {

struct Picture {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
};

Picture Draw(const std::string& text) {
    Picture picture;
    picture.pixels = patchrun::Sign::Draw(text, picture.width, picture.height);
    return picture;
}

constexpr uint32_t kPaper = 0xF2F2F2, kInk = 0x202020, kFrame = 0x505050;

// The dots of the cell at (left, 20) with each dot 2 x 2 pixels: '#' ink,
// '.' paper, one row of text per row of dots.
std::string Dots(const Picture& picture, int left, int rows) {
    std::string dots;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 6; ++column) {
            const int x = left + column * 2, y = 20 + row * 2;
            const uint32_t colour = picture.At(x, y);
            const bool square = picture.At(x + 1, y) == colour && picture.At(x, y + 1) == colour &&
                                picture.At(x + 1, y + 1) == colour;
            dots += !square ? '?' : colour == kInk ? '#' : colour == kPaper ? '.' : '!';
        }
        dots += '\n';
    }
    return dots;
}

TEST(UpdaterSign, AFramedLineOfTextInTheSignsFont) {
    const Picture sign = Draw("Sg.");
    // 24 pixels on either side, cells 12 wide less the last one's room;
    // 20 above and below nine rows of dots.
    ASSERT_EQ(sign.width, 24 + 3 * 12 - 2 + 24);
    ASSERT_EQ(sign.height, 20 + 18 + 20);
    for (int x = 0; x < sign.width; ++x) {
        EXPECT_EQ(sign.At(x, 0), kFrame);
        EXPECT_EQ(sign.At(x, sign.height - 1), kFrame);
    }
    for (int y = 0; y < sign.height; ++y) {
        EXPECT_EQ(sign.At(0, y), kFrame);
        EXPECT_EQ(sign.At(sign.width - 1, y), kFrame);
    }
    EXPECT_EQ(sign.At(1, 1), kPaper);
    EXPECT_EQ(sign.At(23, 19), kPaper);
    EXPECT_EQ(Dots(sign, 24, 9),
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
    EXPECT_EQ(Dots(sign, 36, 9),
              "......\n"
              "......\n"
              ".####.\n"
              "#...#.\n"
              "#...#.\n"
              "#...#.\n"
              ".####.\n"
              "....#.\n"
              ".###..\n");
    EXPECT_EQ(Dots(sign, 48, 7).substr(35), ".##...\n.##...\n");
}

// Every character of the sign's texts has ink; a character the font lacks
// keeps its room and draws nothing.
TEST(UpdaterSign, EveryCharacterOfItsTextsHasAGlyph) {
    for (const std::string text : {patchrun::kUpdatingText, patchrun::kStartingText}) {
        SCOPED_TRACE(text);
        const Picture sign = Draw(text);
        for (size_t i = 0; i < text.size(); ++i) {
            const bool inked = Dots(sign, 24 + static_cast<int>(i) * 12, 9).find('#') != std::string::npos;
            EXPECT_EQ(inked, text[i] != ' ') << "character " << i << " '" << text[i] << "'";
        }
    }
    const Picture unknown = Draw("S~S");
    EXPECT_EQ(unknown.width, Draw("S S").width);
    EXPECT_EQ(Dots(unknown, 36, 9).find('#'), std::string::npos);
    EXPECT_EQ(Dots(unknown, 48, 9), Dots(unknown, 24, 9));
}

}  // namespace
