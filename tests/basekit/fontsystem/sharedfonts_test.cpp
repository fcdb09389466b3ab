// The shared font table and the named colours of resource files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/fontsystem/textcolormanager.h"
#include "basekit/foundation/process/languagetool.h"
#include "tests/basekit/fontsystem/fontreference.h"
#include "tests/support/testenv.h"

namespace {

// The shared font table and the FontManager are global, so TearDown empties both; otherwise fonts
// would carry over into the next test.
class SharedFontsTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        setenv("BASEKIT_FONT_DIRS", testfont::kFolder, 1);
    }
    void TearDown() override {
        xFreeSharedFonts();
        FontManager::Instance().DetachAll();
        unsetenv("BASEKIT_FONT_DIRS");
        FoundationTest::TearDown();
    }
};

// Two lookups are at work: one by file and size, which lets definitions share a font, and one by
// name, where a later definition replaces an earlier one.
TEST_F(SharedFontsTest, FontsAreSharedByFileAndSizeAndNamedByTheirLastDefinition) {
    SmartPointer<CFont> a = xLoadSharedFont("FONT_A", "DejaVuSans.ttf", 12);
    SmartPointer<CFont> b = xLoadSharedFont("FONT_B", "DejaVuSans.ttf", 12);
    ASSERT_FALSE(a.IsNull());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a->GetSize(), 12);
    EXPECT_EQ(a->QueryFlag(), 1);

    // FONT_A now names the size 14 font, while the size 12 one stays reachable through FONT_B.
    SmartPointer<CFont> bigger = xLoadSharedFont("FONT_A", "DejaVuSans.ttf", 14);
    ASSERT_FALSE(bigger.IsNull());
    EXPECT_FALSE(bigger == a);
    EXPECT_TRUE(xFindSharedFont("FONT_A") == bigger);
    EXPECT_TRUE(xFindSharedFont("FONT_B") == a);
    // Unlike colour names, font names are matched by exact case.
    EXPECT_TRUE(xFindSharedFont("font_a").IsNull());

    // Sizes below 1 load at 8; "tbf" counts as TrueType in any case.
    std::filesystem::copy_file(std::string(testfont::kFolder) + "/" + testfont::kFile, "Casino.TBF");
    SmartPointer<CFont> small = xLoadSharedFont("FONT_S", "Casino.TBF", 0);
    ASSERT_FALSE(small.IsNull());
    EXPECT_EQ(small->GetSize(), 8);
    EXPECT_TRUE(xLoadSharedFont("FONT_T", "Casino.TBF", 0) == small);

    // Other files and missing files give no font.
    EXPECT_TRUE(xLoadSharedFont("FONT_X", "font.fnt", 12).IsNull());
    EXPECT_TRUE(xLoadSharedFont("FONT_X", "DejaVuSans", 12).IsNull());
    EXPECT_TRUE(xLoadSharedFont("FONT_X", "missing.ttf", 12).IsNull());
    // A failed load does not register its name.
    EXPECT_TRUE(xFindSharedFont("FONT_X").IsNull());
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("TrueTypeFont::Load(\"missing.ttf\") failed"), std::string::npos);

    // Only the difference is checked. It is two and not three, because FONT_A had already moved on
    // to the bigger font.
    const long before = a->_GetCounter();
    xFreeSharedFonts();
    EXPECT_TRUE(xFindSharedFont("FONT_B").IsNull());
    EXPECT_EQ(a->_GetCounter(), before - 2);  // by file and FONT_B
}

TEST_F(SharedFontsTest, EveryDefinitionGetsItsOwnFontWhileTheTranslatorShowsFrames) {
    LanguageTool& tool = *glb->languageTool;
    EXPECT_FALSE(tool.ParseDebugOptions("other", "yes"));
    // Option name and value are both accepted in any case, as the lower-case call below shows too.
    ASSERT_TRUE(tool.ParseDebugOptions("ShowTextFrames", "YES"));
    SmartPointer<CFont> a = xLoadSharedFont("FONT_A", "DejaVuSans.ttf", 12);
    SmartPointer<CFont> b = xLoadSharedFont("FONT_B", "DejaVuSans.ttf", 12);
    // Switched off before the checks, so that a failing ASSERT cannot leave the global option on.
    tool.ParseDebugOptions("showtextframes", "no");
    ASSERT_FALSE(a.IsNull());
    EXPECT_FALSE(a == b);
    // With the option off, sharing is back. Both a and b were entered under the same file and
    // size, and the search stops at the first.
    EXPECT_TRUE(xLoadSharedFont("FONT_C", "DejaVuSans.ttf", 12) == a);  // the first by-file entry
}

TEST(TextColorManagerTest, ColoursByNameInAnyCase) {
    TextColorManager colours;
    colours.AddColor("Gold", new TRGBA(255, 215, 0, 255));
    TRGBA colour;
    ASSERT_TRUE(colours.GetColor("GOLD", colour));
    EXPECT_EQ(colour, TRGBA(255, 215, 0, 255));
    // The same name in another case replaces the colour instead of adding a second one.
    colours.AddColor("gOLD", new TRGBA(1, 2, 3, 4));
    TextColorManager copy(colours);
    ASSERT_TRUE(copy.GetColor("gold", colour));
    EXPECT_EQ(colour, TRGBA(1, 2, 3, 4));
    EXPECT_FALSE(colours.GetColor("silver", colour));
    EXPECT_FALSE(colours.GetColor(nullptr, colour));
    colours.Free();
    EXPECT_FALSE(colours.GetColor("gold", colour));
    // The copy has its own colours, so freeing the source does not touch them.
    EXPECT_TRUE(copy.GetColor("gold", colour));
}

} // namespace
