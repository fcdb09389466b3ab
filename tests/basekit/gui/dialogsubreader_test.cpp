// Reading the sub-chunks of control definitions: tooltips, captions, scroll
// bars, browser events, list columns and rows, tree levels, expand
// buttons, the combo box's parts and the progress bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/gui/dialogs/dialogsubreader.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using namespace dialogread;
using testenv::ReadFile;
using testenv::WriteFile;

// Names that the tests use but that are not defined here, such as FONT_NONE, IDB_NONE and
// TXT_UNKNOWN, are there to make a lookup fail. Adding one of them would turn a failure case into
// a good one.
const char kSubReaderHead[] =
    "{ = Defines\n"
    " IDC_A = 1\n"
    "}\n"
    "{ = Strings\n"
    " TXT_NAME = 1, \"Name\"\n"
    "}\n"
    "{ = Fonts\n"
    " FONT_MAIN = DejaVuSans.ttf, 12\n"
    "}\n"
    "{ = Bitmaps\n"
    " IDB_ONE = tile.png, 0, 0, 4, 4\n"
    " IDB_TWO = tile.png, 4, 4, 4, 4\n"
    "}\n";

// A list column takes nine bitmaps. The last one differs from the other eight, so comparing the
// entries 8 and 0 shows that the list was read to its end.
const char kNineBitmaps[] = "IDB_ONE, IDB_ONE, IDB_ONE, IDB_ONE, IDB_ONE, IDB_ONE, IDB_ONE, IDB_ONE, IDB_TWO";

// The tests call the sub-chunk readers with the cursor inside a control's chunk. Many readers
// return a result and also set a present flag, because a chunk that is not there is mostly no
// error while a broken one is.
class DialogSubReaderTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The font directory has to be set before a reader first asks for FONT_MAIN, whose entry
        // gives a bare file name. The last argument replaces a value that is already set.
        setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
        testenv::Picture picture;
        picture.width = 8;
        picture.height = 8;
        picture.pixels.assign(8 * 8 * 4, 0xFF);
        ASSERT_TRUE(testenv::WritePng("tile.png", picture));
    }
    // The shared fonts and the font manager live outside the fixture, so they are emptied here by
    // hand; otherwise a later test would start with the fonts of this one. The definitions are
    // freed first, and the base fixture goes last.
    void TearDown() override {
        data.Free();
        glb->winCtrl = nullptr;
        xFreeSharedFonts();
        FontManager::Instance().DetachAll();
        unsetenv("BASEKIT_FONT_DIRS");
        FoundationTest::TearDown();
    }
    // Loads one control chunk and enters it, in restart mode.
    void LoadControl(const std::string& items) {
        // Tests call this several times to load one chunk after the other, so the previous
        // definitions are dropped first.
        data.Free();
        WriteFile("dialog.xrs", std::string(kSubReaderHead) + "{ = Window, IDW\n { = Any, IDC_A\n" + items + " }\n}\n");
        ASSERT_EQ(data.Load("dialog.xrs"), 1);
        // No EnterWindow runs here, so the restart mode that it would turn on is set by hand. The
        // searches then don't depend on the order of the items.
        data.RestartMode(1);
        data.MainChunk();
        ASSERT_TRUE(data.FindItem("{", "Window"));
        ASSERT_TRUE(data.EnterChunk());
        ASSERT_TRUE(data.FindItem("{", "Any"));
        ASSERT_TRUE(data.EnterChunk());
    }
    static std::string Log() { return ReadFile("logs/log.txt"); }
    static bool Logged(const std::string& line) {
        return Log().find("gui.control.dialog - ERROR " + line + "\n") != std::string::npos;
    }
    // Used to show that a failure is silent. It looks at the whole log, so errors that are
    // expected earlier in a test have to be cleared from the file first.
    static bool DialogErrors() { return Log().find("gui.control.dialog - ERROR") != std::string::npos; }

    CResData data;
};

TEST_F(DialogSubReaderTest, Tooltip) {
    LoadControl("  { = Tooltip\n"
                "   Create = TXT_NAME, 1, 2, 30, 40, 0\n"
                "   ShowDelay\n"
                "   Timeout = 700\n"
                "   Mirrored = TRUE\n"
                "   Bitmap = IDB_TWO\n"
                "  }\n"
                "  Create = x\n");
    TooltipDef def;
    bool present = false;
    ASSERT_EQ(ReadTooltip(data, "IDC_A", def, present), 1);
    EXPECT_TRUE(present);
    EXPECT_EQ(def.create.text[0], "Name");
    EXPECT_EQ(def.create.number[4], 40);
    EXPECT_TRUE(def.hasShowDelay);
    // The keyword alone is enough to switch the delay on: hasShowDelay is set and 1500 is filled
    // in. Timeout has a value, and so keeps its 700.
    EXPECT_EQ(def.showDelay, 1500u);  // no value
    EXPECT_EQ(def.timeout, 700u);
    EXPECT_TRUE(def.mirrored);
    EXPECT_FALSE(def.hasDownward);
    EXPECT_NE(def.bitmap, nullptr);
    // The cursor is back in the control's chunk.
    EXPECT_TRUE(data.FindItem("Create"));
    // "x" is the first value of the control's own Create. The tooltip's Create would give TXT_NAME
    // and show that the cursor was still in the sub-chunk.
    EXPECT_STREQ(data.GetString(0), "x");

    // The flags at the end are left out, and for a tooltip that fails the read, while a button
    // control may omit them.
    LoadControl("  { = Tooltip\n   Create = TXT_NAME, 1, 2, 30, 40\n  }\n");
    TooltipDef shortCreate;
    EXPECT_EQ(ReadTooltip(data, "IDC_A", shortCreate, present), 0);
    EXPECT_TRUE(Logged("Unable to get the create data for \"IDC_A\""));

    LoadControl("  Create = x\n");
    TooltipDef none;
    // A control without a tooltip is a success with present set to false. Callers need both values
    // to tell it from a broken tooltip, which returns 0.
    EXPECT_EQ(ReadTooltip(data, "IDC_A", none, present), 1);
    EXPECT_FALSE(present);
}

TEST_F(DialogSubReaderTest, CaptionFlags) {
    LoadControl("  { = Caption\n   Flags = CNTRL_CENTERV | CNTRL_CENTERH\n   AlignX = right\n  }\n");
    CaptionDef def;
    bool present = false;
    ASSERT_EQ(ReadCaption(data, "IDC_A", def, present), 1);
    EXPECT_TRUE(present);
    // The two names are combined to 0x1000 | 0x0800. The caption also takes the common keywords,
    // as the alignment below shows.
    EXPECT_EQ(def.flags, 0x1800);
    EXPECT_EQ(def.common.alignX, 1);

    LoadControl("  { = Caption\n   Flags = CNTRL_WHAT\n  }\n");
    CaptionDef bad;
    EXPECT_EQ(ReadCaption(data, "IDC_A", bad, present), 0);
    EXPECT_TRUE(Logged("Unable to get the flags for \"IDC_A\" textfield"));
}

TEST_F(DialogSubReaderTest, ScrollBarWithItsButtons) {
    // The scroll bar is a chunk of its own with further chunks for its buttons. Flags stands on
    // both levels, and each value must land in its own part: 0x400 for the bar and 0x8 for the
    // drag button.
    LoadControl("  { = Slider\n"
                "   Flags = CNTRL_HSLIDER\n"
                "   MouseWheelDelta = 12\n"
                "   { = Drag\n"
                "    Flags = CNTRL_TILED\n"
                "    DragBitmap = IDB_ONE, IDB_TWO\n"
                "    TrackBitmap = IDB_TWO, IDB_ONE, IDB_TWO\n"
                "   }\n"
                "   { = Up\n"
                "    Bitmap = IDB_ONE\n"
                "   }\n"
                "  }\n");
    SliderDef def;
    bool present = false;
    ASSERT_EQ(ReadSliderSubChunk(data, "IDC_A", def, present), 1);
    EXPECT_TRUE(present);
    EXPECT_EQ(def.flags, 0x400);
    EXPECT_TRUE(def.hasWheelDelta);
    EXPECT_EQ(def.wheelDelta, 12);
    EXPECT_FALSE(def.hasButtonDelta);
    EXPECT_TRUE(def.parts[kSliderUp].present);
    EXPECT_TRUE(def.parts[kSliderUp].common.hasBitmap);
    // A button that isn't written is left as not present and doesn't fail the bar.
    EXPECT_FALSE(def.parts[kSliderDown].present);
    EXPECT_EQ(def.parts[kSliderDrag].flags, 0x8);
    ASSERT_TRUE(def.hasThumbBitmaps);
    EXPECT_NE(def.dragBitmaps[1], nullptr);
    EXPECT_EQ(def.dragBitmaps[2], nullptr);  // missing: null
    EXPECT_EQ(def.trackBitmaps[0], def.trackBitmaps[2]);

    // A plain slider reads no thumb bitmaps.
    LoadControl("  { = Drag\n   DragBitmap = IDB_ONE, IDB_ONE, IDB_ONE\n  }\n");
    SliderDef plain;
    // ReadSlider reads the chunk the cursor is already in, whereas ReadSliderSubChunk first looks
    // for a Slider chunk. The false turns off the thumb bitmaps, so the DragBitmap item is passed
    // over although it is valid.
    ASSERT_EQ(ReadSlider(data, "IDC_A", false, plain), 1);
    EXPECT_FALSE(plain.hasThumbBitmaps);

    // The wording tells which part failed. The last case fails in the common keywords, not in the
    // flags, and so has a different message.
    const struct {
        const char* items;
        const char* message;
    } broken[] = {
        {"  Flags = CNTRL_NO\n", "Unable to get the flags for \"IDC_A\" slider"},
        {"  { = Up\n   Flags = CNTRL_NO\n  }\n", "Unable to get the flags for \"IDC_A\" up button"},
        {"  { = Down\n   Flags = CNTRL_NO\n  }\n", "Unable to get the flags for \"IDC_A\" down button"},
        {"  { = Drag\n   Flags = CNTRL_NO\n  }\n", "Unable to get the flags for \"IDC_A\" drag button"},
        {"  { = Drag\n   State = XGUI_NO\n  }\n", "Unable to get the state value for \"IDC_A\" button ctrl"},
    };
    for (const auto& b : broken) {
        LoadControl(b.items);
        SliderDef def2;
        EXPECT_EQ(ReadSlider(data, "IDC_A", true, def2), 0) << b.items;
        EXPECT_TRUE(Logged(b.message)) << b.message;
    }
}

TEST_F(DialogSubReaderTest, BrowserEvents) {
    LoadControl("  { = Events\n   OnBeforeBrowse = a, b\n   OnLoadEnd = x, y, z, extra\n  }\n");
    EventsDef def;
    bool present = false;
    // Short or absent events are not failures. The present flag and the has flag of each event
    // tell what was written.
    ReadEvents(data, def, present);
    EXPECT_TRUE(present);
    EXPECT_TRUE(def.hasBeforeBrowse);
    EXPECT_EQ(def.beforeBrowse[1], "b");
    EXPECT_EQ(def.beforeBrowse[3], "");  // missing: empty
    EXPECT_EQ(def.loadEnd[2], "z");
    EXPECT_FALSE(def.hasResourceRedirect);
}

TEST_F(DialogSubReaderTest, ListColumnsAndRows) {
    // The two Text rows stand before and after the columns, so reading columns and reading rows
    // must each pick out their own items from the same chunk. The first column has a text area
    // that is out of range on all sides, and the second has none.
    LoadControl(std::string("  Text = FONT_MAIN, first, second, third\n"
                            "  { = Column\n"
                            "   Create = TXT_NAME, 100\n"
                            "   TextArea = 150, -3, -1, 99\n"
                            "   Bitmap = ") +
                kNineBitmaps +
                "\n"
                "   Flags = CNTRL_CENTERV\n"
                "   Font = FONT_NONE\n"
                "   TextColor = \"1 2 3 4\"\n"
                "  }\n"
                "  { = Column\n"
                "   Create = TXT_UNKNOWN, 50\n"
                "   Bitmap = " +
                kNineBitmaps +
                "\n"
                "   Flags = 0\n"
                "  }\n"
                "  Text = FONT_MAIN, only\n");
    std::vector<ColumnDef> columns;
    ASSERT_EQ(ReadListColumns(data, 1, 20, columns), 1);
    // The rows are read next, and the first of them stands above the columns, so the search has to
    // start from the top again.
    EXPECT_EQ(data.GetRestartMode(), 1);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].title, "Name");
    // The column is 100 wide and the header 20 high. A left of 150 is cut to 99, the last pixel
    // column, and a top of -3 is raised to 0. The width of -1 then covers what is left, 100 - 99 =
    // 1, and the height of 99 is cut to 20.
    EXPECT_EQ(columns[0].textArea[0], 99);  // limited to the column
    EXPECT_EQ(columns[0].textArea[1], 0);
    EXPECT_EQ(columns[0].textArea[2], 1);   // -1: to the right edge
    EXPECT_EQ(columns[0].textArea[3], 20);  // limited to the header
    EXPECT_EQ(columns[0].colour, TRGBA(1, 2, 3, 4));
    // A column accepts an unknown font with a message and a null pointer. For a row, the same
    // mistake fails the read.
    EXPECT_EQ(columns[0].font, nullptr);
    EXPECT_TRUE(Logged("Unable to get the font for the column 0 in control 1"));
    EXPECT_EQ(columns[0].flags, 0x1000);
    EXPECT_NE(columns[0].bitmaps[8], columns[0].bitmaps[0]);
    EXPECT_EQ(columns[1].title, "");  // no fallback to the key
    // Without a TextColor the text is opaque black, and without a TextArea it gets the whole
    // column, 50 by 20.
    EXPECT_EQ(columns[1].colour, TRGBA(0, 0, 0, 255));
    const long whole[4] = {0, 0, 50, 20};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(columns[1].textArea[i], whole[i]);

    std::vector<RowDef> rows;
    ASSERT_EQ(ReadListRows(data, "IDC_A", rows), 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].font, nullptr);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(rows[1].cells.size(), 1u);

    LoadControl("  Text = FONT_NONE, x\n");
    rows.clear();
    EXPECT_EQ(ReadListRows(data, "IDC_A", rows), 0);
    EXPECT_TRUE(Logged("Unable to get the font in the \"IDC_A\" ListView column."));
}

// Create, Flags and Bitmap are required in a column. A TextArea may be absent, but once written it
// needs all four values.
TEST_F(DialogSubReaderTest, BrokenListColumns) {
    const std::string bitmaps = std::string("   Bitmap = ") + kNineBitmaps + "\n";
    const struct {
        std::string items;
        const char* message;
    } cases[] = {
        {"   Flags = 0\n" + bitmaps, "CDialog::GetListView: Could not find create tag for column."},
        {"   Create = TXT_NAME, 10\n" + bitmaps, "CDialog::GetListView: Could not find flags tag for column."},
        {"   Create = TXT_NAME, 10\n   Flags = 0\n", "CDialog::GetListView: Could not find bitmap tag for column."},
        {"   Create = TXT_NAME, 10\n   Flags = 0\n   TextArea = 1, 2, 3\n" + bitmaps,
         "CDialog::GetListView: Incorrect TextArea format. Expected left,top,width,height."},
        // A missing bitmap fails without a message.
        {"   Create = TXT_NAME, 10\n   Flags = 0\n   Bitmap = IDB_ONE, IDB_NONE\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        // Empties the log for each case, so a message can't come from an earlier one and the
        // silent case can be checked for having no error at all.
        testenv::WriteFile("logs/log.txt", "");
        LoadControl("  { = Column\n" + c.items + "  }\n");
        std::vector<ColumnDef> columns;
        EXPECT_EQ(ReadListColumns(data, 1, 20, columns), 0);
        // The mode has to be back on after a failure too, since the caller goes on using the same
        // cursor.
        EXPECT_EQ(data.GetRestartMode(), 1);
        if (c.message) {
            EXPECT_TRUE(Logged(c.message));
        } else {
            EXPECT_FALSE(DialogErrors());
        }
    }
}

TEST_F(DialogSubReaderTest, TreeLevelsAndExpandButton) {
    // Depth comes from nesting: the Level inside the first Level becomes the second entry. A chunk
    // beside the first one is no deeper level, so its indent of 9 must not turn up. Repeated
    // Column items are collected in the order they are written.
    LoadControl("  { = Level\n"
                "   Indent = 4\n"
                "   Column = 100\n"
                "   Column = 60\n"
                "   { = Level\n"
                "    Column = 80\n"
                "   }\n"
                "  }\n"
                "  { = Level\n"
                "   Indent = 9\n"
                "  }\n"
                "  ExpandButton = 9, 10, 1, 2, IDB_ONE, IDB_TWO, IDB_ONE, IDB_TWO, CNTRL_TILED\n");
    std::vector<LevelDef> levels;
    ReadTreeLevels(data, levels);
    ASSERT_EQ(levels.size(), 2u);  // the second top-level chunk is not read
    EXPECT_EQ(levels[0].indent, 4);
    EXPECT_EQ(levels[0].columns, (std::vector<long>{100, 60}));
    // The inner level has no Indent and gets 0; it doesn't take over the 4 of the level around it.
    EXPECT_EQ(levels[1].indent, 0);
    EXPECT_EQ(levels[1].columns, std::vector<long>{80});
    EXPECT_EQ(data.GetRestartMode(), 1);

    ExpandButtonDef button;
    bool present = false;
    ASSERT_EQ(ReadExpandButton(data, "IDC_A", button, present), 1);
    EXPECT_TRUE(present);
    // The item starts with width and height, followed by x and y, so 10 is the height and 2 the y.
    // Create items put the position first.
    EXPECT_EQ(button.height, 10);
    EXPECT_EQ(button.y, 2);
    EXPECT_NE(button.bitmaps[1], button.bitmaps[0]);
    EXPECT_EQ(button.flags, 0x8);

    // Too few numbers and an unknown flag are reported, while an unknown bitmap fails without a
    // message. The flag message speaks of a ListView column although the item is an expand button.
    const struct {
        const char* item;
        const char* message;
    } broken[] = {
        {"ExpandButton = 9, 10, 1", "Unable to get width / height ExpandButton.(IDC_A)"},
        {"ExpandButton = 9, 10, 1, 2, IDB_ONE, IDB_TWO, IDB_ONE, IDB_TWO, CNTRL_NO",
         "Unable to get the flags for column in ListView. id(IDC_A)"},
        {"ExpandButton = 9, 10, 1, 2, IDB_ONE, IDB_NONE, IDB_ONE, IDB_TWO, 0", nullptr},
    };
    for (const auto& b : broken) {
        testenv::WriteFile("logs/log.txt", "");
        LoadControl(std::string("  ") + b.item + "\n");
        ExpandButtonDef def;
        EXPECT_EQ(ReadExpandButton(data, "IDC_A", def, present), 0) << b.item;
        if (b.message) {
            EXPECT_TRUE(Logged(b.message)) << b.message;
        } else {
            EXPECT_FALSE(DialogErrors());
        }
    }
}

TEST_F(DialogSubReaderTest, ComboBoxParts) {
    LoadControl("  TextArea = 3, 4\n"
                "  { = Button\n   Create = x, 1, 2, 16, 18, XKEY_F12, CNTRL_TILED\n  }\n"
                "  { = DropList\n   Flags = CNTRL_TILED\n   FrameSize = 2\n   TextArea = 1, 1, 50\n  }\n");
    long area[4] = {};
    ASSERT_TRUE(ReadComboTextArea(data, area));
    EXPECT_EQ(area[1], 4);
    // The values left out become -1, where a list column would reject an area that is not
    // complete.
    EXPECT_EQ(area[2], -1);
    ComboButtonDef button;
    ASSERT_EQ(ReadComboButton(data, "IDC_A", button), 1);
    // The flags of 0x8 come from the last value of Create. hasFlags stands for a separate Flags
    // item, which this button doesn't have.
    EXPECT_FALSE(button.hasFlags);
    // The array holds just the numbers, without the leading x, so the 16 is at index 2. In a
    // CreateValues it would be at 3.
    EXPECT_EQ(button.create[2], 16);
    EXPECT_EQ(button.hotkey, 27);
    EXPECT_EQ(button.flags, 0x8);
    DropListDef list;
    ASSERT_EQ(ReadDropList(data, "IDC_A", list), 1);
    EXPECT_EQ(list.flags, 0x8);
    EXPECT_EQ(list.frameSize, 2);
    EXPECT_EQ(list.textArea[3], -1);
    EXPECT_FALSE(list.hasFrameBitmap);

    // Unlike the button control, the combo box's button needs the hot key and the flags in its
    // Create, and a Button chunk without a Create fails.
    const struct {
        const char* items;
        const char* message;
    } broken[] = {
        {"  { = Button\n   Flags = CNTRL_NO\n  }\n", "Unable to get the flags for \"IDC_A\" button"},
        {"  { = Button\n   Bitmap = IDB_ONE\n  }\n", "Unable to get the data for \"IDC_A\" button control"},
        {"  { = Button\n   Create = x, 1, 2, 16, 18\n  }\n", "Unable to get the create data for \"IDC_A\" button control"},
        {"  { = DropList\n   Flags = CNTRL_NO\n  }\n", "Unable to get the flags for \"IDC_A\" droplist"},
    };
    for (const auto& b : broken) {
        LoadControl(b.items);
        ComboButtonDef button2;
        DropListDef list2;
        // The && stops at the button if that fails. The last case has no Button chunk at all,
        // which must count as a success so that the drop list is read and can log its message.
        EXPECT_EQ(ReadComboButton(data, "IDC_A", button2) && ReadDropList(data, "IDC_A", list2), 0) << b.items;
        EXPECT_TRUE(Logged(b.message)) << b.message;
    }
}

TEST_F(DialogSubReaderTest, ProgressBar) {
    LoadControl("  { = Bar\n   BarBitmap = bar_template, CNTRL_TILED\n   DisplayArea = 1, 2, x\n  }\n");
    BarDef def;
    ASSERT_EQ(ReadProgressBar(data, def), 1);
    // The name is kept as text and not looked up; bar_template isn't among the bitmaps, and the
    // read still succeeds.
    EXPECT_EQ(def.bitmapName, "bar_template");
    EXPECT_EQ(def.bitmapFlags, 0x8);
    EXPECT_EQ(def.displayArea[1], 2);
    EXPECT_EQ(def.displayArea[2], 0);  // unreadable: 0

    LoadControl("  Bitmap = IDB_ONE\n");
    BarDef none;
    // Here a chunk that isn't there returns 0, where a tooltip would return 1, but it is not
    // reported as an error. The log is not emptied in between, so the check below covers the first
    // read as well.
    EXPECT_EQ(ReadProgressBar(data, none), 0);
    EXPECT_FALSE(DialogErrors());
}

} // namespace
