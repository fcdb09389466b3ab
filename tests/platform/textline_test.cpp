// A line of text in a font file, drawn headless: its box from the font's
// metrics, its glyphs where the pen puts them, and the errors of what
// cannot be drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/textline.h"
#include "tests/support/testenv.h"

namespace {

constexpr char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextLineTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_FALSE(testenv::ReadFile(kFont).empty()) << kFont << " is missing (fonts-dejavu-core)";
    }
    static platform::TextLine Draw(const std::string& text, int size = 20) {
        platform::TextLine line;
        EXPECT_TRUE(platform::DrawTextLine(kFont, size, text, line)) << platform::GetLastError();
        return line;
    }
    // The rows (from the top) and columns of the line with ink at half
    // cover or more: first and last of each, -1 when there is none.
    struct Ink {
        int top = -1, bottom = -1, left = -1, right = -1;
    };
    static Ink InkOf(const platform::TextLine& line) {
        Ink ink;
        for (int y = 0; y < line.height; ++y) {
            for (int x = 0; x < line.width; ++x) {
                if (line.coverage[static_cast<size_t>(y) * line.width + x] < 128) continue;
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
        return ink;
    }
};

TEST_F(TextLineTest, GlyphsStandOnTheBaselineOneAfterAnother) {
    const platform::TextLine l = Draw("l");
    // DejaVu Sans: ascent 0.928 em, descent 0.236 em.
    EXPECT_EQ(l.baseline, 19);
    EXPECT_EQ(l.height, 19 + 5);
    ASSERT_EQ(l.coverage.size(), static_cast<size_t>(l.width) * l.height);
    const Ink stem = InkOf(l);
    EXPECT_EQ(stem.bottom, l.baseline - 1) << "the stem ends on the baseline";
    EXPECT_LE(stem.top, 5) << "and rises to the ascender";
    EXPECT_LE(stem.right - stem.left, 2) << "a narrow stem";

    // Descenders go below the baseline.
    EXPECT_GT(InkOf(Draw("g")).bottom, l.baseline);
    // Each glyph follows the one before: the second 'l' at the first's
    // advance, the line's width their advances.
    const platform::TextLine two = Draw("ll");
    EXPECT_NEAR(two.width, 2 * l.width, 1);
    const Ink both = InkOf(two);
    EXPECT_NEAR(both.right - stem.right, two.width - l.width, 1);
    // Anti-aliased: a round glyph has edge pixels part covered.
    const platform::TextLine o = Draw("o");
    bool partly = false;
    for (uint8_t value : o.coverage) partly = partly || (value > 0 && value < 255);
    EXPECT_TRUE(partly);
    // Nothing to draw: the box of the font without width.
    const platform::TextLine none = Draw("");
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, l.height);
}

// Each byte that starts no well-formed character draws U+FFFD.
TEST_F(TextLineTest, BadUtf8DrawsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* bad;
        std::string as;
    } cases[] = {
        {"a\xFF-", "a" + r + "-"},
        {"a\xC0\xAF-", "a" + r + r + "-"},          // overlong
        {"a\xED\xA0\x80-", "a" + r + r + r + "-"},  // a surrogate
        {"a\xE2\x82-", "a" + r + r + "-"},          // cut short
        {"a\xF0\x9F\x82", "a" + r + r + r},         // cut by the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        const platform::TextLine bad = Draw(c.bad), as = Draw(c.as);
        EXPECT_EQ(bad.width, as.width);
        EXPECT_EQ(bad.coverage, as.coverage);
    }
}

TEST_F(TextLineTest, WhatCannotBeDrawnIsRefused) {
    testenv::WriteFile("nofont.ttf", "not a font at all");
    const struct {
        std::string file;
        int size;
        int error;
    } cases[] = {
        {"missing.ttf", 20, ENOENT},
        {"nofont.ttf", 20, EINVAL},
        {".", 20, EINVAL},
        {kFont, 0, EINVAL},
        {kFont, platform::kMaxTextLinePixelSize + 1, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " at " + std::to_string(c.size));
        platform::TextLine line;
        line.width = 7;
        EXPECT_FALSE(platform::DrawTextLine(c.file, c.size, "a", line));
        EXPECT_EQ(platform::GetLastError(), c.error);
        EXPECT_EQ(line.width, 7) << "untouched";
    }
    platform::TextLine line;
    EXPECT_FALSE(platform::DrawTextLine(kFont, platform::kMaxTextLinePixelSize, std::string(400, 'W'), line));
    EXPECT_EQ(platform::GetLastError(), EINVAL) << "wider than any line";
}

}  // namespace
