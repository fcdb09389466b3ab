// The media chunks of resource files: fonts, colours and the default look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/fontsystem/textcolormanager.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// Makes ParseColorString callable from a test, so that single colour texts can be tried without
// writing a resource file for each.
class MediaResources : public CResData {
public:
    using CResData::ParseColorString;
};

// Fonts and colours go into shared tables that outlive the CResData which loaded them. TearDown
// therefore empties those tables, or a font or colour defined by one test could still be found by
// the next.
class ResMediaTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The resource texts name fonts by bare file name, so the tests need DejaVuSans.ttf in
        // this directory. The last argument replaces a value already set in the environment.
        setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    }
    void TearDown() override {
        // The defaults test points this at a CWinCtrl on its own stack, which is gone by the time
        // TearDown runs, also when an ASSERT left the test early. It is cleared before anything
        // else here can use it.
        glb->winCtrl = nullptr;
        xFreeSharedFonts();
        FontManager::Instance().DetachAll();
        TextColorManager::Instance().Free();
        unsetenv("BASEKIT_FONT_DIRS");
        FoundationTest::TearDown();
    }
    // Reads the whole log on each call and looks for the text right after the logger name and
    // level, so the line must give the start of a message. A match tells that the message was
    // logged at some time, not that the last call logged it.
    static bool Logged(const std::string& line) {
        return ReadFile("logs/log.txt").find("gui.control.resdata - ERROR " + line) != std::string::npos;
    }
};

// The values are the file, then the size. FONT_SAME repeats FONT_MAIN with a surplus third value,
// FONT_CAPS leaves out the size and FONT_BITMAP is no TTF. The defaults test loads this chunk too.
const char kFonts[] =
    "{ = Fonts\n"
    " FONT_MAIN = DejaVuSans.ttf, 12\n"
    " FONT_SAME = DejaVuSans.ttf, 12, unused\n"
    " FONT_CAPS = DejaVuSans.TTF\n"
    " FONT_BITMAP = digits.fnt, 3\n"
    "}\n";

TEST_F(ResMediaTest, FontsAreDefinedInTheSharedTable) {
    WriteFile("fonts.xrs", std::string(kFonts) + "{ = Data\n Item = FONT_MAIN, FONT_BITMAP\n}\n");
    CResData resources;
    // The load succeeds although FONT_CAPS has no size and FONT_BITMAP gives no font: neither
    // entry fails the file.
    ASSERT_EQ(resources.Load("fonts.xrs"), 1);
    CFont* main = resources.GetFont("FONT_MAIN");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, xFindSharedFont("FONT_MAIN").Get());
    // The same file and size give one CFont under two names; the third value makes no difference.
    EXPECT_EQ(main, resources.GetFont("FONT_SAME"));
    EXPECT_EQ(main->GetSize(), 12);
    ASSERT_NE(resources.GetFont("FONT_CAPS"), nullptr);
    // A missing size is logged as an error, yet the font is still made, with size 8.
    EXPECT_EQ(resources.GetFont("FONT_CAPS")->GetSize(), 8);
    EXPECT_TRUE(Logged("Size not specified for TTF \"FONT_CAPS\""));
    EXPECT_EQ(resources.GetFont("FONT_BITMAP"), nullptr);
    EXPECT_TRUE(Logged("The \"FONT_BITMAP\" font hasn't been preloaded in the res file"));

    // The reads by index work on the current item, so the chunk has to be entered and the item
    // found first.
    ASSERT_TRUE(resources.EnterDataChunk());
    ASSERT_TRUE(resources.FindItem("Item"));
    // The L suffix picks the overload by index, since a plain 0 could also stand for a null name.
    EXPECT_EQ(resources.GetFont(0L), main);
    EXPECT_EQ(resources.GetFont(2L), nullptr);  // no value: no message

    // Fonts outlive the database.
    resources.Free();
    EXPECT_EQ(xFindSharedFont("FONT_MAIN").Get(), main);

    // The long name has 32 characters and is refused. An empty file name and an item without
    // values end in the same message.
    const struct {
        const char* item;
        const char* message;
    } broken[] = {
        {"A2345678901234567890123456789012 = DejaVuSans.ttf, 9",
         "Bitmap define name to big : \"A2345678901234567890123456789012\""},
        {"FONT_NONE = \"\"", "Font file not specified for : \"FONT_NONE\""},
        {"FONT_NONE", "Font file not specified for : \"FONT_NONE\""},
    };
    for (const auto& b : broken) {
        WriteFile("broken.xrs", std::string("{ = Fonts\n ") + b.item + "\n}\n");
        // One bad entry is enough to make the whole load return 0.
        EXPECT_EQ(resources.Load("broken.xrs"), 0) << b.item;
        EXPECT_TRUE(Logged(b.message)) << b.message;
    }
}

TEST_F(ResMediaTest, ColoursByNameWordOrNumbers) {
    // Copy refers to the entry above it in another case, Loud uses a colour word, Spaced has
    // separators in front that are skipped, and Wide goes past one byte: 300 - 256 = 44 is kept.
    WriteFile("colours.xrs",
              "{ = Colors\n"
              " Gold = \"255 215 0 255\"\n"
              " Copy = GOLD\n"
              " Loud = RED\n"
              " Spaced = \", , 1 2 3 4\"\n"
              " Wide = \"300 1 2 3\"\n"
              "}\n"
              "{ = Data\n"
              " Item = copy, \"9 8 7 6\", Unknown\n"
              "}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("colours.xrs"), 1);
    const struct {
        const char* name;
        TRGBA colour;
    } named[] = {{"gold", TRGBA(255, 215, 0, 255)}, {"Copy", TRGBA(255, 215, 0, 255)},
                 {"loud", TRGBA(255, 0, 0, 255)},   {"spaced", TRGBA(1, 2, 3, 4)},
                 {"wide", TRGBA(44, 1, 2, 3)}};
    for (const auto& n : named) {
        TRGBA colour;
        ASSERT_TRUE(TextColorManager::Instance().GetColor(n.name, colour)) << n.name;
        EXPECT_EQ(colour, n.colour) << n.name;
    }
    ASSERT_TRUE(resources.EnterDataChunk());
    ASSERT_TRUE(resources.FindItem("Item"));
    TRGBA colour;
    // The values of Item are a colour name, four numbers and an unknown name. Index 3 lies past
    // the last value and gives 0 as well.
    EXPECT_EQ(resources.GetColor(0, &colour), 1);
    EXPECT_EQ(colour, TRGBA(255, 215, 0, 255));
    EXPECT_EQ(resources.GetColor(1, &colour), 1);
    EXPECT_EQ(colour, TRGBA(9, 8, 7, 6));
    EXPECT_EQ(resources.GetColor(2, &colour), 0);
    EXPECT_TRUE(Logged("Unknown color(Unknown)."));
    EXPECT_EQ(resources.GetColor(3, &colour), 0);

    // The message quotes the text left where reading stopped: "1 2 x 4" stops at "x 4", while "1 2
    // 3" has run out and leaves the brackets empty. A null message means that none is checked.
    const struct {
        const char* text;
        long ok;
        const char* message;
    } parsed[] = {
        {"1 2 3", 0, "Invalid color format()."},
        {"10,20,30,40", 0, "Invalid color format()."},  // only the first number is read
        {"1 2 x 4", 0, "Invalid color format(x 4)."},
        {"purple", 0, "Unknown color(purple)."},
        {"  ", 0, nullptr},
        {"White", 1, nullptr},
        {"yellow", 1, nullptr},
    };
    // This parser has loaded no file, and no chunk above defines White or yellow, so both are
    // found as colour words.
    MediaResources parser;
    for (const auto& p : parsed) {
        TRGBA c;
        EXPECT_EQ(parser.ParseColorString(p.text, &c), p.ok) << p.text;
        if (p.message) {
            EXPECT_TRUE(Logged(p.message)) << p.message;
        }
    }

    // Inside a Colors chunk, a bad format or a name of 32 characters fails the load instead of
    // skipping the entry.
    WriteFile("broken.xrs", "{ = Colors\n Bad = \"1 2 3\"\n}\n");
    EXPECT_EQ(resources.Load("broken.xrs"), 0);
    WriteFile("broken.xrs", "{ = Colors\n A2345678901234567890123456789012 = red\n}\n");
    EXPECT_EQ(resources.Load("broken.xrs"), 0);
    EXPECT_TRUE(Logged("Color define name to big : \"A2345678901234567890123456789012\""));
    // Colours outlive the database.
    resources.Free();
    EXPECT_TRUE(TextColorManager::Instance().GetColor("gold", colour));
}

TEST_F(ResMediaTest, DefaultsReachTheWindowManager) {
    CWinCtrl windows;
    // Must be set before Load, which hands the defaults over to this window manager.
    glb->winCtrl = &windows;
    // FONT_MAIN comes from the Fonts chunk in front. The item name matches in lower case here and
    // as "Font" below, and the unknown item Other does not fail the load.
    WriteFile("look.xrs", std::string(kFonts) + "{ = Defaults\n ; the look\n font = FONT_MAIN\n Other = x\n}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("look.xrs"), 1);
    EXPECT_EQ(windows.GetDefaultFont(), xFindSharedFont("FONT_MAIN").Get());
    // A default that the chunk does not mention stays unset.
    EXPECT_EQ(windows.GetDefaultCaret(), nullptr);

    // The items name fonts and bitmaps that are not defined, and Check has no value at all. Each
    // must fail the load with the message of its own default.
    const struct {
        const char* item;
        const char* message;
    } broken[] = {
        {"Font = FONT_NONE", "Unable to get the default font"},
        {"Caret = nothing", "Unable to get the default caret bitmap"},
        {"Check", "Unable to get the default check bitmap"},
        {"Close = a, b, c", "Unable to get the default close bitmaps"},
        {"Drop = a", "Unable to get the default drop bitmaps"},
        {"ArrowUp = a", "Unable to get the default arrow up bitmaps"},
        {"ArrowDown = a", "Unable to get the default arrow down bitmaps"},
    };
    glb->winCtrl = nullptr;  // without a window manager the values are still checked
    for (const auto& b : broken) {
        WriteFile("broken.xrs", std::string("{ = Defaults\n ") + b.item + "\n}\n");
        EXPECT_EQ(resources.Load("broken.xrs"), 0) << b.item;
        EXPECT_TRUE(Logged(b.message)) << b.message;
    }
}

} // namespace
