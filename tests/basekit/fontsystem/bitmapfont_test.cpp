// Bitmap fonts: read from the "Data" chunk of resource files, printed from
// the cells of an image written by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/fontsystem/bitmapfont.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using testenv::Picture;
using testenv::ReadFile;
using testenv::WriteFile;

// The image: 30 × 8, two rows of cells 4 high. Pixel (x, y) is red 8x,
// green 30y, blue 100, opaque, so every copied pixel tells where it came
// from.
uint32_t ImagePixel(int x, int y) { return 0xFF000064u | uint32_t(8 * x) << 16 | uint32_t(30 * y) << 8; }

// Groups: "AB" at x 0 (3 wide), "C" at x −1 → 1 × 4, "B" again (not used:
// the first group serves it), "D" at x 4294967295 → 3 × 5.
const char kFont[] =
    "{ = Data\n"
    " Other = 1, 2, 3\n"
    " Digits = font.png, 4, 4, 1, AB, 0, 0, 3, C, -1, 0, 4, B, 10, 0, 2, D, 4294967295, 0, 5\n"
    "}\n";

class BitmapFontTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        Picture image;
        image.width = 30;
        image.height = 8;
        image.pixels.resize(30 * 8 * 4);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 30; ++x) image.Set(x, y, ImagePixel(x, y));
        }
        ASSERT_TRUE(testenv::WritePng("font.png", image));
        target = BitmapManager::Instance().Create(120, 16);
    }
    void TearDown() override {
        BitmapManager::Instance().Destroy(target);
        FoundationTest::TearDown();
    }

    bool CreateFont(CBitmapFont& font, const std::string& text, unsigned long orientation = 0) {
        WriteFile("font.xrs", text);
        CResData resources;
        return resources.Load("font.xrs") == 1 && font.Create("Digits", &resources, orientation) == 1;
    }
    static size_t TimesLogged(const std::string& line) {
        const std::string log = ReadFile("logs/log.txt"), wanted = "font.bitmapfont - ERROR " + line;
        size_t count = 0;
        for (size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1)) ++count;
        return count;
    }

    // A cleared target with the cells (target x, image x, width) of one
    // line at y, from image row r.
    struct Cell {
        int x, sourceX, width;
    };
    static Picture Expected(int y, int row, const std::vector<Cell>& cells, Picture base = Picture()) {
        if (base.width == 0) {
            base.width = 120;
            base.height = 16;
            base.pixels.assign(120 * 16 * 4, 0);
        }
        for (const Cell& c : cells) {
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < c.width; ++i) base.Set(c.x + i, y + j, ImagePixel(c.sourceX + i, 4 * row + j));
            }
        }
        return base;
    }
    // The first column with a drawn pixel; −1 when none.
    int FirstColumn() const {
        Picture p = testenv::PictureOf(target);
        for (int x = 0; x < p.width; ++x) {
            for (int y = 0; y < p.height; ++y) {
                if (p.At(x, y)) return x;
            }
        }
        return -1;
    }

    Bitmap* target = nullptr;
};

}  // namespace

TEST_F(BitmapFontTest, PrintsCellsSideBySide) {
    CBitmapFont font;
    ASSERT_TRUE(CreateFont(font, kFont));
    EXPECT_EQ(font.GetNumCharacters(), 4u);
    EXPECT_EQ(font.GetHeight(), 4u);
    EXPECT_EQ(font.GetSpacing(), 1u);

    // B takes the first group; '?' is served by none and takes no room.
    platform::POINT at{2, 1};
    font.Print(target, &at, 0, 0, "AB?CD", 0);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target),
                                     Expected(1, 0, {{2, 0, 3}, {6, 0, 3}, {10, 4, 4}, {15, 15, 5}}), "line"));
}

// Every byte that a group serves is drawn with its cell, a control
// character too (here the first group serves A, the bell, the tab and
// byte 1); a byte that no group serves (the carriage return) takes no room.
TEST_F(BitmapFontTest, ControlCharactersAGroupServesAreDrawnOthersTakeNoRoom) {
    CBitmapFont font;
    std::string text = kFont;
    text.replace(text.find("AB,"), 3, "\"A\a\t\x01\",");
    ASSERT_TRUE(CreateFont(font, text));
    ASSERT_EQ(font.GetNumCharacters(), 4u);
    const struct {
        const char* text;
        std::vector<Cell> cells;
    } cases[] = {
        {"A\x01", {{2, 0, 3}, {6, 0, 3}}},
        {"A\tC", {{2, 0, 3}, {6, 0, 3}, {10, 4, 4}}},
        {"A\rC", {{2, 0, 3}, {6, 4, 4}}},
        {"\aC\r", {{2, 0, 3}, {6, 4, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        BitmapManager::Instance().Destroy(target);
        target = BitmapManager::Instance().Create(120, 16);
        platform::POINT at{2, 1};
        font.Print(target, &at, 0, 0, c.text, 0);
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target), Expected(1, 0, c.cells), "controls"));
    }
}

TEST_F(BitmapFontTest, LinesMoveDownAndRowsPickLowerCells) {
    CBitmapFont font;
    ASSERT_TRUE(CreateFont(font, kFont));
    platform::POINT at{5, 0};
    font.Print(target, &at, 0, 1, "A\nDC\n\nA", 1);  // line gap 1: lines at y 0, 5, 10 (empty), 15
    Picture expected = Expected(0, 1, {{5, 0, 3}});
    expected = Expected(5, 1, {{5, 15, 5}, {11, 4, 4}}, expected);
    // The last line reaches past the target's bottom: only its top row.
    for (int i = 0; i < 3; ++i) expected.Set(5 + i, 15, ImagePixel(i, 4));
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(target), expected, "lines"));

    // A row below the image draws nothing.
    target->Clear();
    font.Print(target, &at, 0, 0, "ACD", 2);
    EXPECT_EQ(FirstColumn(), -1);
}

TEST_F(BitmapFontTest, OrientationPlacesTheLine) {
    CBitmapFont font;
    ASSERT_TRUE(CreateFont(font, kFont));
    // "DDDDDDD" is 7 × 5 + 6 × 1 = 41 wide.
    struct Case {
        unsigned long orientation, areaWidth;
        int x, firstColumn;
    } cases[] = {
        {0, 100, 3, 3}, {1, 100, 3, 62}, {2, 100, 3, 32},  // (100 − 41) / 2 = 29
        {7, 100, 3, 3},                                    // unknown: left-aligned
        {1, 30, 20, 9}, {2, 30, 20, 15},                   // wider than the area: (30 − 41) / 2 = −5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + " in " + std::to_string(c.areaWidth));
        target->Clear();
        font.SetPrintOrientation(c.orientation);
        platform::POINT at{c.x, 0};
        font.Print(target, &at, c.areaWidth, 0, "DDDDDDD", 0);
        EXPECT_EQ(FirstColumn(), c.firstColumn);
    }
    // The orientation of Create.
    CBitmapFont right;
    ASSERT_TRUE(CreateFont(right, kFont, 1));
    target->Clear();
    platform::POINT at{0, 0};
    right.Print(target, &at, 50, 0, "D", 0);
    EXPECT_EQ(FirstColumn(), 45);
}

TEST_F(BitmapFontTest, CreateFailsWithOneLineAndKeepsWhatItRead) {
    struct Case {
        const char* name;
        std::string text;
        const char* line;
        size_t characters;
    } cases[] = {
        {"no chunk", "{ = Values\n}\n", "CBitmapFont::Create: Couldn't find datachunk in res script.", 0},
        {"no item", "{ = Data\n Other = 1\n}\n", "CBitmapFont::Create: Unable to find font data.", 0},
        {"bad start", "{ = Data\n Digits = font.png, 4, tall, 1\n}\n",
         "CBitmapFont::Create: Couldn't start of font data.", 0},
        {"short start", "{ = Data\n Digits = font.png, 4, 4\n}\n", "CBitmapFont::Create: Couldn't start of font data.",
         0},
        {"missing group", "{ = Data\n Digits = font.png, 3, 4, 1, AB, 0, 0, 3, C, -1, 0, 4, D, 1\n}\n",
         "CBitmapFont::Create: Couldn't get character coords.", 2},
        {"huge count", "{ = Data\n Digits = font.png, 4294967295, 4, 1, AB, 0, 0, 3\n}\n",
         "CBitmapFont::Create: Couldn't get character coords.", 1},
        {"no image", "{ = Data\n Digits = none.png, 1, 4, 1, AB, 0, 0, 3\n}\n",
         "CBitmapFont::Create: Unable to load bitmap.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = TimesLogged(c.line);
        CBitmapFont font;
        EXPECT_FALSE(CreateFont(font, c.text));
        EXPECT_EQ(TimesLogged(c.line), before + 1);
        EXPECT_EQ(font.GetNumCharacters(), c.characters);
        EXPECT_EQ(font.GetImage(), nullptr);
        platform::POINT at{0, 0};
        font.Print(target, &at, 0, 0, "AB", 0);  // nothing without an image
        EXPECT_EQ(FirstColumn(), -1);
    }

    // The next Create starts afresh; Destroy empties the font.
    CBitmapFont font;
    EXPECT_FALSE(CreateFont(font, cases[4].text));
    ASSERT_TRUE(CreateFont(font, kFont));
    EXPECT_EQ(font.GetNumCharacters(), 4u);
    EXPECT_EQ(font.Destroy(), 1);
    EXPECT_EQ(font.GetNumCharacters(), 0u);
    EXPECT_EQ(font.GetImage(), nullptr);
    EXPECT_EQ(font.Create("Digits", nullptr, 0), 0);
}
