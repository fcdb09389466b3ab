/*
 * Checks the counted pointers, the font list built on them, and the glyph and kerning caches of a
 * single font. Ownership is followed through two counters: the one in each font, which shows who
 * still holds it, and the global one of CFreeType, which shows how many managers and fonts are
 * alive. Metrics are compared with a second face that the test opens from the same file through
 * FreeType directly. Both faces must be set to the same pixel size before their values can be
 * compared.
 */
#include "basekit/fontsystem/fontmanager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/testenv.h"

namespace {

// Serves as a file to read or copy and also as a font name: LoadFont accepts a full path as well
// as a bare file name.
const char* const kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Writes its id to the log when it is destroyed, so the vector shows which objects went and in
// what order.
class CountedFont : public RefCount {
public:
    explicit CountedFont(std::vector<int>* log, int id) : log_(log), id_(id) {}
    virtual ~CountedFont() { log_->push_back(id_); }

private:
    std::vector<int>* log_;
    int id_;
};

// The optimiser cannot follow the counts below and takes the deletes on
// paths where the count is not zero for uses after them.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
TEST(SmartPointerTest, CountsHoldersAndDeletesWithTheLast) {
    // Declared before the pointers, because locals are destroyed in reverse order and a destructor
    // may still write to it.
    std::vector<int> deleted;
    SmartPointer<CountedFont> a(new CountedFont(&deleted, 1));
    EXPECT_EQ(a->_GetCounter(), 1);
    {
        SmartPointer<CountedFont> b(a);
        EXPECT_EQ(a->_GetCounter(), 2);
        EXPECT_TRUE(a == b);
    }
    EXPECT_EQ(a->_GetCounter(), 1);
    a = a.Get();  // takes the new reference first: stays alive
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(a->_GetCounter(), 1);
    SmartPointer<CountedFont> c(new CountedFont(&deleted, 2));
    a = c;
    // Taking c's object drops the last reference to the first one, which is deleted within the
    // assignment.
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(c->_GetCounter(), 2);
    // The count of object 2 goes from 2 to 1 here and to 0 on the next line, so it is deleted
    // once, after object 1.
    a = nullptr;
    c = nullptr;
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
    EXPECT_TRUE(c.IsNull());
}
#pragma GCC diagnostic pop

class FontManagerTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_FALSE(testenv::ReadFile(kSystemFont).empty())
            << kSystemFont << " is missing (scripts/install-deps installs fonts-dejavu-core)";
        // Cleared before and after each test, so that neither the caller's environment nor an
        // earlier test decides which folders are searched.
        unsetenv("BASEKIT_FONT_DIRS");
    }
    void TearDown() override {
        unsetenv("BASEKIT_FONT_DIRS");
        TempDirTest::TearDown();
    }
};

TEST_F(FontManagerTest, LoadsOncePerNameAndSize) {
    // Other code in the process may hold FreeType references too, so the test compares with this
    // starting value instead of zero.
    unsigned short before = CFreeType::ReferenceCount();
    {
        FontManager manager;
        SmartPointer<FontManager::Font> a = manager.LoadFont("DejaVuSans.ttf", 12);  // from the system folders
        ASSERT_FALSE(a.IsNull());
        EXPECT_EQ(a->GetName(), "DejaVuSans.ttf");
        EXPECT_EQ(a->GetSize(), 12);
        SmartPointer<FontManager::Font> again = manager.LoadFont("DejaVuSans.ttf", 12);
        EXPECT_TRUE(a == again);
        EXPECT_EQ(a->_GetCounter(), 3);  // list, a, again

        SmartPointer<FontManager::Font> bigger = manager.LoadFont("DejaVuSans.ttf", 14);
        // The file is found whatever the case of its name, but the list compares names exactly, so
        // this makes a third font.
        SmartPointer<FontManager::Font> otherCase = manager.LoadFont("dejavusans.ttf", 12);
        ASSERT_FALSE(bigger.IsNull());
        ASSERT_FALSE(otherCase.IsNull());
        EXPECT_FALSE(a == bigger);
        EXPECT_FALSE(a == otherCase);
        EXPECT_EQ(manager.GetFontCount(), 3u);
        EXPECT_TRUE(manager.FindFont("DejaVuSans.ttf", 14) == bigger);
        EXPECT_TRUE(manager.FindFont("DejaVuSans.ttf", 13).IsNull());
        EXPECT_EQ(CFreeType::ReferenceCount(), before + 4);  // manager and three fonts
    }
    // The smart pointers go first, then the manager with its list, which held the last reference
    // to each font.
    EXPECT_EQ(CFreeType::ReferenceCount(), before);
}

TEST_F(FontManagerTest, OwnFolderComesFirstAndMissingFontsAreLogged) {
    testenv::EnableLogging();
    std::filesystem::create_directory("own");
    std::filesystem::copy_file(kSystemFont, "own/Casino.TTF");
    // The first folder does not exist and must be passed over. The second holds Casino.TTF, which
    // the lower-case request below has to match.
    setenv("BASEKIT_FONT_DIRS", (Dir() + "/nothing:" + Dir() + "/own").c_str(), 1);
    FontManager manager;
    EXPECT_FALSE(manager.LoadFont("casino.ttf", 10).IsNull());
    EXPECT_TRUE(manager.LoadFont("missing-font.ttf", 10).IsNull());
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("FontManager::LoadFont(): Failed to load font!"),
              std::string::npos);
    // The failed load left no entry behind.
    EXPECT_EQ(manager.GetFontCount(), 1u);
}

// LoadFont takes over a new[] buffer only if it builds a new font from it. When the font is
// already listed, or the bytes are no font, the buffer stays with the caller, who must delete it.
TEST_F(FontManagerTest, MemoryFontTakesItsBufferOnlyWhenMadeFromIt) {
    std::string bytes = testenv::ReadFile(kSystemFont);
    FontManager manager;
    char* buffer = new char[bytes.size()];
    std::memcpy(buffer, bytes.data(), bytes.size());
    SmartPointer<FontManager::Font> font = manager.LoadFont(buffer, static_cast<int>(bytes.size()), "mem", 16);
    ASSERT_FALSE(font.IsNull());  // the font owns buffer now

    char* second = new char[bytes.size()];
    // The match is made by name and size alone: second was never filled, yet the first font comes
    // back.
    EXPECT_TRUE(manager.LoadFont(second, static_cast<int>(bytes.size()), "mem", 16) == font);
    delete[] second;  // not taken

    // 64 zero bytes, which FreeType does not recognise as a font.
    char* junk = new char[64]();
    EXPECT_TRUE(manager.LoadFont(junk, 64, "junk", 16).IsNull());
    delete[] junk;
    EXPECT_TRUE(manager.LoadFont(nullptr, 0, "none", 16).IsNull());
}

TEST_F(FontManagerTest, DetachAllReleasesTheListsReferences) {
    FontManager manager;
    manager.DetachAll();  // empty: nothing happens
    SmartPointer<FontManager::Font> kept = manager.LoadFont(kSystemFont, 10);
    // The returned pointer is dropped at once, so the list holds the only reference to this font
    // and to the next one.
    manager.LoadFont(kSystemFont, 11);
    manager.LoadFont(kSystemFont, 12);
    unsigned short references = CFreeType::ReferenceCount();
    manager.DetachAll();
    EXPECT_EQ(manager.GetFontCount(), 0u);
    EXPECT_EQ(CFreeType::ReferenceCount(), references - 2);  // two fonts went, the kept one lives
    EXPECT_EQ(kept->_GetCounter(), 1);
    // A font outlives its place in the list: it keeps its own FreeType reference and can still
    // load glyphs.
    EXPECT_GT(kept->GetGlyphAdvance('A'), 0);
    EXPECT_TRUE(manager.FindFont(kSystemFont, 10).IsNull());
}

TEST_F(FontManagerTest, DetachRemovesByIdentity) {
    FontManager manager;
    SmartPointer<FontManager::Font> a = manager.LoadFont(kSystemFont, 10);
    SmartPointer<FontManager::Font> b = manager.LoadFont(kSystemFont, 11);
    // Only the list's reference goes; a still holds the font, so its count falls from 2 to 1.
    manager.Detach(a);
    EXPECT_EQ(manager.GetFontCount(), 1u);
    EXPECT_EQ(a->_GetCounter(), 1);
    manager.Detach(a);  // no longer listed
    EXPECT_EQ(manager.GetFontCount(), 1u);
    EXPECT_TRUE(manager.FindFont(kSystemFont, 11) == b);
}

TEST_F(FontManagerTest, CopiesShareTheFonts) {
    FontManager manager;
    SmartPointer<FontManager::Font> a = manager.LoadFont(kSystemFont, 10);
    SmartPointer<FontManager::Font> b = manager.LoadFont(kSystemFont, 11);
    {
        FontManager copy(manager);
        // Held by the manager, the copy and the local pointer: copying a manager shares its fonts
        // and loads nothing again.
        EXPECT_EQ(a->_GetCounter(), 3);
        EXPECT_EQ(b->_GetCounter(), 3);
        EXPECT_TRUE(copy.FindFont(kSystemFont, 11) == b);
    }
    EXPECT_EQ(a->_GetCounter(), 2);
    const FontManager& same = manager;
    // Assigning a manager to itself must neither lose the fonts nor count them twice.
    manager = same;
    EXPECT_EQ(a->_GetCounter(), 2);
    FontManager other;
    other.LoadFont(kSystemFont, 20);
    other = manager;
    // The list is replaced, not extended: the size 20 font is gone and only the two shared ones
    // remain.
    EXPECT_EQ(other.GetFontCount(), 2u);
    EXPECT_EQ(a->_GetCounter(), 3);
}

// The glyph cache against FreeType itself: unhinted outlines, 26.6 metrics.
TEST_F(FontManagerTest, GlyphsAreCachedUnhintedIn26Dot6) {
    FontManager manager;
    SmartPointer<FontManager::Font> font = manager.LoadFont(kSystemFont, 20);
    ASSERT_FALSE(font.IsNull());
    ASSERT_EQ(FT_Set_Pixel_Sizes(*font, 20, 20), 0);  // the renderer sizes the face
    FT_Face face = nullptr;
    CFreeType library;
    ASSERT_EQ(FT_New_Face(library, kSystemFont, 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 20, 20), 0);
    // The space has no outline, and 0x20AC, the euro sign, lies outside Latin-1.
    for (int code : {int('A'), int('g'), int('W'), int(' '), 0x20AC}) {
        ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_NO_HINTING), 0);
        FT_Glyph glyph = nullptr;
        ASSERT_EQ(FT_Get_Glyph(face->glyph, &glyph), 0);
        FT_BBox expected;
        // Unscaled means that the box stays in 1/64 pixel and is not rounded to whole pixels.
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_UNSCALED, &expected);
        FT_Done_Glyph(glyph);

        FT_Glyph cached = font->LoadGlyph(code);
        ASSERT_NE(cached, nullptr) << code;
        // The second call must return the same pointer, which proves that the glyph was kept and
        // not loaded again.
        EXPECT_EQ(font->LoadGlyph(code), cached);
        const FT_BBox box = font->GetBoundingBox(code);
        EXPECT_EQ(box.xMin, expected.xMin) << code;
        EXPECT_EQ(box.yMin, expected.yMin) << code;
        EXPECT_EQ(box.xMax, expected.xMax) << code;
        EXPECT_EQ(box.yMax, expected.yMax) << code;
        // The slot of the reference face still holds this character, because the calls on font
        // work on a face of their own.
        EXPECT_EQ(font->GetGlyphAdvance(code), face->glyph->advance.x) << code;
        const FT_Pos bearingY = face->glyph->metrics.horiBearingY;
        // A bearing of zero is replaced by the top of the glyph's box.
        EXPECT_EQ(font->GetGlyphHotizontalBearingY(code), bearingY ? bearingY : expected.yMax) << code;
    }

    const FT_UInt a = FT_Get_Char_Index(face, 'A');
    const FT_UInt v = FT_Get_Char_Index(face, 'V');
    FT_Vector kerning = {0, 0};
    FT_Get_Kerning(face, a, v, FT_KERNING_DEFAULT, &kerning);
    // GetKerning takes the current character first and the previous one second, the reverse of
    // FT_Get_Kerning. This is the pair "AV".
    EXPECT_EQ(font->GetKerning('V', 'A'), FT_HAS_KERNING(face) ? kerning.x : 0);
    // A previous character of 0 means that there is none, as at the start of a line.
    EXPECT_EQ(font->GetKerning('V', 0), 0);
    FT_Done_Face(face);

    // Codes outside the cache have no glyph and zero metrics.
    EXPECT_NE(font->LoadGlyph(65534), nullptr);  // the last slot (the face's missing glyph)
    // The range check must see the full int. Cut to 16 bits, 70000 would become 4464 and -65536
    // would become 0, and both are valid slots.
    for (int code : {65535, 70000, -1, -65536}) {
        EXPECT_EQ(font->LoadGlyph(code), nullptr) << code;
        EXPECT_EQ(font->GetGlyphAdvance(code), 0) << code;
        EXPECT_EQ(font->GetGlyphVerticalBearing(code), 0) << code;
        const FT_BBox box = font->GetBoundingBox(code);
        // The OR of the four values is zero only if each of them is.
        EXPECT_EQ(box.xMin | box.yMin | box.xMax | box.yMax, 0) << code;
    }

    // The base line only ever grows: after 5, the values 3 and -10 change nothing.
    font->UpdateBaseLine(5);
    font->UpdateBaseLine(3);
    font->UpdateBaseLine(-10);
    EXPECT_EQ(font->GetBaseLine(), 5);
}

// Kept kerning is FreeType's to the unit: for more pairs than there are
// slots (pairs push each other out), read twice, and after the face is
// sized anew (FreeType rounds small sizes' kerning differently).
TEST_F(FontManagerTest, KeptKerningIsFreeTypes) {
    FontManager manager;
    SmartPointer<FontManager::Font> font = manager.LoadFont(kSystemFont, 20);
    ASSERT_FALSE(font.IsNull());
    FT_Face face = nullptr;
    CFreeType library;
    ASSERT_EQ(FT_New_Face(library, kSystemFont, 0, &face), 0);
    ASSERT_TRUE(FT_HAS_KERNING(face));
    std::vector<int> codes = {0x20AC, 0x1F0A1, 70000};  // the last two beyond the glyph slots
    // Adds the 95 printable ASCII characters. With the three above that makes 98 codes, or 9604
    // ordered pairs in each pass.
    for (int c = 0x20; c < 0x7F; ++c) codes.push_back(c);
    // Coming back to 20 after 9 shows that kerning kept for one size is not handed out for
    // another.
    for (int pixels : {20, 9, 20}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(*font, pixels, pixels), 0);
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, pixels, pixels), 0);
        int kerned = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (int left : codes) {
                for (int right : codes) {
                    const FT_UInt l = FT_Get_Char_Index(face, static_cast<FT_ULong>(left));
                    const FT_UInt r = FT_Get_Char_Index(face, static_cast<FT_ULong>(right));
                    FT_Vector expected = {0, 0};
                    // Glyph index 0 stands for a character the face lacks; such pairs are expected
                    // to have no kerning.
                    if (l && r) FT_Get_Kerning(face, l, r, FT_KERNING_DEFAULT, &expected);
                    ASSERT_EQ(font->GetKerning(right, left), expected.x) << left << ' ' << right << ' ' << pixels;
                    kerned += expected.x != 0;
                }
            }
        }
        // Guards against an empty success: if each pair had zero kerning, the comparisons above
        // would prove nothing.
        EXPECT_GT(kerned, 0) << pixels;
    }
    FT_Done_Face(face);
}

} // namespace
