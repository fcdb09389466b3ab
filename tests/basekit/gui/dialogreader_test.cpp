// Reading window definitions: the window chunk, the "Create" items of the
// control types and the common control keywords, with their messages.
#include <gtest/gtest.h>

#include <string>

#include "basekit/gui/dialogs/dialogreader.h"
#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

using namespace dialogread;
using testenv::ReadFile;
using testenv::WriteFile;

// Stands in front of the definitions in each test here. IDW_EMPTY has a number but no window
// chunk, so a lookup can fail after its id is known. TXT_OK turns into "Okay", which shows whether
// a value went through the string table. The two bitmaps are separate quarters of tile.png, so
// their clips can be told apart by pointer.
const char kReaderHead[] =
    "{ = Defines\n"
    " IDW_MAIN = 100\n"
    " IDW_EMPTY = 101\n"
    " IDC_A = 1\n"
    "}\n"
    "{ = Strings\n"
    " TXT_OK = 1, \"Okay\"\n"
    "}\n"
    "{ = Bitmaps\n"
    " IDB_ONE = tile.png, 0, 0, 4, 4\n"
    " IDB_TWO = tile.png, 4, 4, 4, 4\n"
    "}\n"
    "{ = Animations\n"
    " Spin = tile.png, 50, 2, 2, 4, 4, 2, 2\n"
    "}\n";

// Each test writes a definitions file, loads it into data and moves the cursor into the chunk
// under test; the reader functions then work from that cursor. What they report goes to the log
// file, which the tests read back as text.
class DialogReaderTest : public FoundationTest {
protected:
    // The base set-up comes first, then logging, as the message checks depend on the log file. The
    // picture is 8 by 8 with four bytes a pixel and must exist before a reader asks for IDB_ONE,
    // IDB_TWO or Spin, which are cut from it. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        testenv::Picture picture;
        picture.width = 8;
        picture.height = 8;
        picture.pixels.assign(8 * 8 * 4, 0xFF);
        ASSERT_TRUE(testenv::WritePng("tile.png", picture));
    }
    // The definitions are freed while the base fixture is still set up. The window control pointer
    // is global, so it is cleared here to keep one test's value from reaching the next.
    void TearDown() override {
        data.Free();
        glb->winCtrl = nullptr;
        FoundationTest::TearDown();
    }
    // Loads the head and body, and enters the chunk "{ = Window, IDW_MAIN".
    void LoadWindow(const std::string& body) {
        // The body is pasted between the opening line and the closing brace, so each of its items
        // must end with a newline; otherwise the brace would join the last item.
        WriteFile("dialog.xrs", std::string(kReaderHead) + "{ = Window, IDW_MAIN\n" + body + "}\n");
        ASSERT_EQ(data.Load("dialog.xrs"), 1);
        std::string name;
        // 100 is the number the head gives IDW_MAIN. EnterWindow turns it back into the name and
        // leaves the cursor inside the chunk. A failing ASSERT leaves this helper alone, and the
        // calling test goes on.
        ASSERT_EQ(EnterWindow(data, 100, name), 1);
        EXPECT_EQ(name, "IDW_MAIN");
    }
    // Loads a window with one control chunk and enters that chunk.
    void LoadControl(const std::string& type, const std::string& items) {
        LoadWindow(" { = " + type + ", IDC_A\n" + items + " }\n");
        // FindItem puts the cursor on the chunk whose first value is the type, and EnterChunk then
        // steps into the chunk at the cursor, so the two calls can't be swapped. The type serves
        // just for this search; tests that pass "Any" choose the control type through the layout
        // instead.
        ASSERT_TRUE(data.FindItem("{", type.c_str()));
        ASSERT_TRUE(data.EnterChunk());
    }
    static std::string Log() { return ReadFile("logs/log.txt"); }
    static bool Logged(const std::string& line) {
        // The closing newline makes the message match to its end: "... create data for "IDC_A"" is
        // not satisfied by a line that goes on with " button control". Whatever stands before the
        // category on the line is ignored.
        return Log().find("gui.control.dialog - ERROR " + line + "\n") != std::string::npos;
    }

    CResData data;
};

// The whole word has to match, in any case: "comboboxex" is found, "Static2" is not. Tooltip and
// KeyStealer have control type numbers of their own, yet their keywords give -1 like an unknown
// word.
TEST(GuiCtrlTypeTest, KeywordsMatchWithoutCase) {
    const struct {
        const char* keyword;
        long type;
    } cases[] = {
        {"Static", GUICTRL_STATIC},         {"BUTTON", GUICTRL_BUTTON},       {"groupbox", GUICTRL_GROUPBOX},
        {"Radio", GUICTRL_RADIO},           {"Slider", GUICTRL_SLIDER},       {"comboboxex", GUICTRL_COMBOBOXEX},
        {"Edit", GUICTRL_EDIT},             {"Checkbox", GUICTRL_CHECKBOX},   {"Scrolltext", GUICTRL_SCROLLTEXT},
        {"Timeout", GUICTRL_TIMEOUT},       {"url", GUICTRL_URL},             {"ControlContainer", GUICTRL_CONTROLCONTAINER},
        {"Video", GUICTRL_VIDEO},           {"ListView", GUICTRL_LISTVIEW},   {"ProgressEx", GUICTRL_PROGRESSEX},
        {"TreeView", GUICTRL_TREEVIEW},     {"textview", GUICTRL_TEXTVIEW},   {"Canvas", GUICTRL_CANVAS},
        {"DragHandle", GUICTRL_DRAGHANDLE}, {"Transparent", GUICTRL_TRANSPARENT},
        {"BrowserControl", GUICTRL_BROWSERCONTROL},
        // Not written in window chunks.
        {"Tooltip", -1}, {"CreateStatic", -1}, {"KeyStealer", -1}, {"Static2", -1}, {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(GuiCtrlTypeOf(c.keyword), c.type) << c.keyword;
    // A null keyword is a valid argument and counts as unknown.
    EXPECT_EQ(GuiCtrlTypeOf(nullptr), -1);
}

TEST_F(DialogReaderTest, WindowIsFoundByItsId) {
    WriteFile("dialog.xrs", std::string(kReaderHead) + "{ = Window, IDW_MAIN\n Create = 0, 1, 2, 3, 4, 0\n}\n");
    ASSERT_EQ(data.Load("dialog.xrs"), 1);
    std::string name;
    // The two failures differ. 555 is in no define, so the message can give just the number; 101
    // is known as IDW_EMPTY but has no chunk, so the second message gives the name.
    EXPECT_EQ(EnterWindow(data, 555, name), 0);
    EXPECT_TRUE(Logged("CDialog::Create: Unknown id: 555."));
    EXPECT_EQ(EnterWindow(data, 101, name), 0);
    EXPECT_TRUE(Logged("Unable to find specified window in the resource data IDW_EMPTY"));
    // Found from anywhere in the file, in restart mode.
    data.MainChunk();
    data.FirstItem();
    // Runs the cursor past the last item of the main chunk, so a search going forward from here
    // would find nothing.
    while (data.NextItem()) {}
    ASSERT_EQ(EnterWindow(data, 100, name), 1);
    EXPECT_EQ(data.GetRestartMode(), 1);
    // Finding Create proves that the cursor is inside the window's chunk, since the main chunk has
    // no such item.
    EXPECT_TRUE(data.FindItem("Create"));
}

TEST_F(DialogReaderTest, WindowItems) {
    // Create stands last to show that the order of items doesn't matter. Its first value is a
    // plain word and the read still completes; x, y, width, height and flags come from the values
    // after it.
    LoadWindow(" Opacity = 300\n"
               " DragArea = 1, 2, 30, 40\n"
               " FrameFlags = XWIN_CLOSE\n"
               " FrameBitmap = IDB_TWO\n"
               " Create = unused, 10, 20, 300, 200, XWIN_CLOSE | XWIN_DRAG\n");
    WindowDef def;
    ASSERT_EQ(ReadWindow(data, def), kWindowComplete);
    EXPECT_EQ(def.x, 10);
    EXPECT_EQ(def.y, 20);
    EXPECT_EQ(def.width, 300);
    EXPECT_EQ(def.height, 200);
    // Names joined with | are combined bit by bit: 0x24 is 0x20 | 0x04.
    EXPECT_EQ(def.flags, 0x24);
    EXPECT_TRUE(def.hasFrameFlags);
    EXPECT_NE(def.frameBitmap, nullptr);
    EXPECT_TRUE(def.hasOpacity);
    // The opacity keeps its low byte and is not limited to 255: 300 - 256 gives 44.
    EXPECT_EQ(def.opacity, 300 & 0xFF);
    ASSERT_TRUE(def.hasDragArea);
    EXPECT_EQ(def.dragArea[3], 40);
}

// Create decides between the two bad results. Without a readable Create the window fails as a
// whole; once it is read, a bad frame, opacity or drag area gives kWindowPlaceOnly, so the caller
// still has the window's place. An unknown flag name makes its item unreadable and is not taken as
// 0.
TEST_F(DialogReaderTest, BrokenWindowItems) {
    const struct {
        const char* items;
        WindowRead result;
        const char* message;
    } cases[] = {
        {" Opacity = 3\n", kWindowFailed, "\"Create\" keyword missing for window"},
        {" Create = 0, 1, 2, 3, 4\n", kWindowFailed, "Unable to get the windows create data"},
        {" Create = 0, 1, 2, 3, 4, XWIN_NOPE\n", kWindowFailed, "Unable to get the windows create data"},
        {" Create = 0, 1, 2, 3, 4, 0\n FrameFlags = XWIN_NOPE\n", kWindowPlaceOnly, "Unable to get the frame flags"},
        {" Create = 0, 1, 2, 3, 4, 0\n FrameFlags = XWIN_CLOSE\n", kWindowPlaceOnly,
         "Unable to find the titlebar bitmap keyword"},
        {" Create = 0, 1, 2, 3, 4, 0\n FrameFlags = XWIN_CLOSE\n FrameBitmap = IDB_NONE\n", kWindowPlaceOnly,
         "Unable to get all the titlebar bitmaps"},
        {" Create = 0, 1, 2, 3, 4, 0\n Opacity = half\n", kWindowPlaceOnly, "Unable to get the opacity value"},
        {" Create = 0, 1, 2, 3, 4, 0\n DragArea = 1, 2, 3\n", kWindowPlaceOnly, "Unable to get the drag area"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        LoadWindow(c.items);
        WindowDef def;
        EXPECT_EQ(ReadWindow(data, def), c.result);
        EXPECT_TRUE(Logged(c.message));
        data.Free();
    }
    // A frame bitmap is only needed with frame flag 4.
    LoadWindow(" Create = 0, 1, 2, 3, 4, 0\n FrameFlags = XWIN_DRAG\n");
    WindowDef def;
    EXPECT_EQ(ReadWindow(data, def), kWindowComplete);
    // A null frame bitmap is therefore a normal outcome of a complete read, and users of the
    // definition have to allow for it.
    EXPECT_EQ(def.frameBitmap, nullptr);
}

// A layout says what stands at each position of a Create item, and ReadCreate stores a value under
// that same position. For a button the text is at 0, the numbers at 1 to 4, the hot key at 5 and
// the flags at 6. A radio button has one more number, which moves its hot key to 6. The wording of
// the failure message also depends on the control type.
TEST_F(DialogReaderTest, CreateItemsByLayout) {
    const struct {
        long type;
        const char* create;
        bool ok;
        const char* message;
    } cases[] = {
        // Optional hot key and flags may be left out.
        {GUICTRL_BUTTON, "TXT_OK, 1, 2, 3, 4", true, nullptr},
        {GUICTRL_BUTTON, "TXT_OK, 1, 2, 3", false, "Unable to get the create data for \"IDC_A\""},
        {GUICTRL_EDIT, "text, 1, 2, 3, 4, 5", false, "Unable to get the cntrl create data for \"IDC_A\""},
        {GUICTRL_EDIT, "text, 1, 2, 3, 4, 5, CNTRL_PASSWORD, XGUI_DISABLED", true, nullptr},
        {GUICTRL_RADIO, "text, 1, 2, 3, 4, 5, XKEY_F12, 0", true, nullptr},
        {GUICTRL_RADIO, "text, 1, 2, 3, 4, 5, XKEY_BAD, 0", false, "Unable to get the create data for \"IDC_A\""},
        {GUICTRL_CONTROLCONTAINER, ", 1, 2, 3, 4, NULL, 0", true, nullptr},
        {GUICTRL_VIDEO, "TXT_OK, 1, 2", true, nullptr},
        {GUICTRL_TIMEOUT, "1, 2, 3, 4, 5, 6, seven, 0", false, "Unable to get the cntrl create data for \"IDC_A\""},
        {GUICTRL_CANVAS, "1, 2, 3, 4", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        const CreateLayout* layout = CreateLayoutOf(c.type);
        // Some types have no layout, so the pointer is checked before it is dereferenced for
        // ReadCreate.
        ASSERT_NE(layout, nullptr);
        LoadControl("Any", std::string("  Create = ") + c.create + "\n");
        CreateValues values;
        EXPECT_EQ(ReadCreate(data, *layout, "IDC_A", values), c.ok ? 1 : 0);
        if (c.message) {
            EXPECT_TRUE(Logged(c.message));
        }
        if (c.type == GUICTRL_BUTTON && c.ok) {
            EXPECT_EQ(values.text[0], "Okay");  // a text is its resource string
            // An optional value that is left out gets a default, here XKEY_NONE and 0. A written 0
            // looks the same in number, so has is what tells the two apart.
            EXPECT_FALSE(values.has[5]);
            EXPECT_EQ(values.hotkey[5], XKEY_NONE);
            EXPECT_EQ(values.number[6], 0);
            EXPECT_EQ(values.number[4], 4);
        }
        if (c.type == GUICTRL_EDIT && c.ok) {
            EXPECT_EQ(values.text[0], "text");  // no string: the value itself
            EXPECT_TRUE(values.has[7]);
        }
        if (c.type == GUICTRL_RADIO && c.ok) {
            // Key names are translated to numbers, XKEY_F12 to 27. An unknown one such as XKEY_BAD
            // fails the read, although leaving the hot key out of a button is allowed.
            EXPECT_EQ(values.hotkey[6], 27);
        }
        if (c.type == GUICTRL_VIDEO) {
            EXPECT_EQ(values.text[0], "TXT_OK");  // raw
        }
        data.Free();
    }
    // A null layout is the answer for a control type that has no Create item of this kind and for
    // numbers that are no type. -1 is included, so the result of GuiCtrlTypeOf can be passed
    // straight on.
    EXPECT_EQ(CreateLayoutOf(GUICTRL_KEYSTEALER), nullptr);
    EXPECT_EQ(CreateLayoutOf(23), nullptr);
    EXPECT_EQ(CreateLayoutOf(-1), nullptr);
}

// The messages are expected word for word, and they don't identify the type: canvas, video and
// browser controls all say "static", and a slider says "button". Some of them also add the
// control's name in brackets.
TEST_F(DialogReaderTest, MissingCreateNamesTheControl) {
    const struct {
        long type;
        const char* message;
    } cases[] = {
        {GUICTRL_STATIC, "\"Create\" keyword missing for static cntrl"},
        {GUICTRL_CANVAS, "\"Create\" keyword missing for static cntrl"},
        {GUICTRL_TRANSPARENT, "\"Create\" keyword missing for static cntrl"},
        {GUICTRL_BROWSERCONTROL, "\"Create\" keyword missing for static cntrl"},
        {GUICTRL_VIDEO, "\"Create\" keyword missing for static cntrl"},
        {GUICTRL_SLIDER, "\"Create\" keyword missing for button cntrl"},
        {GUICTRL_EDIT, "\"Create\" keyword missing for edit cntrl (\"IDC_A\")"},
        {GUICTRL_PROGRESSEX, "\"Create\" keyword missing for progress cntrl (\"IDC_A\")"},
        {GUICTRL_CONTROLCONTAINER, "\"Create\" keyword missing for menu cntrl"},
        {GUICTRL_DRAGHANDLE, "\"Create\" keyword missing for drag handle cntrl"},
        {GUICTRL_LISTVIEW, "\"Create\" keyword missing for ListView cntrl"},
        {GUICTRL_TOOLTIP, "\"Create\" keyword missing for tooltip cntrl"},
    };
    // One chunk serves all the cases, because it has no Create and each read ends at that search.
    LoadControl("Any", "  Font = none\n");
    for (const auto& c : cases) {
        CreateValues values;
        // The layout is dereferenced unchecked, so a type added to the table must have one.
        // Tooltip has a layout although GuiCtrlTypeOf doesn't know its keyword.
        EXPECT_EQ(ReadCreate(data, *CreateLayoutOf(c.type), "IDC_A", values), 0);
        EXPECT_TRUE(Logged(c.message)) << c.message;
    }
}

// The reader looks for the keywords in its own fixed order, with Bitmap before Cursor, while the
// chunk lists Cursor first and Bitmap last. Font is left out, which is no failure.
TEST_F(DialogReaderTest, CommonKeywordsFoundAnywhereAndRead) {
    LoadControl("Button",
                "  Cursor = hand\n"
                "  Border = 2, \"10 20 30 40\"\n"
                "  BackgroundColor = \"1 2 3 4\"\n"
                "  TextOverflow = ELLIPSIS\n"
                "  TextArea = 1, 2, 3, 4\n"
                "  State = XGUI_DISABLED\n"
                "  AlignX = right\n"
                "  ResizeRotated = TRUE\n"
                "  TextColor = \"5 6 7 8\"\n"
                "  LeaveMessage = bye, TXT_OK\n"
                "  EnterMessage = hello\n"
                "  AnimLine = XGUI_PRESSED, first, 1, 2, Spin, 3, 4, second, third\n"
                "  AnimLine = XGUI_RELEASED, second, 1, 2, none, 3, 4, first\n"
                "  AnimBitmap = Spin, XGUI_HIGHLIGHT, ANIM_PINGPONG\n"
                "  Bitmap = IDB_ONE, IDB_TWO, IDB_ONE, IDB_TWO\n");
    CommonDef def;
    ASSERT_EQ(ReadCommon(data, "button", "IDC_A", def), 1);
    // reached counts the keywords tried, so the full count means that none of them stopped the
    // read.
    EXPECT_EQ(def.reached, kCommonKeywordCount);
    EXPECT_TRUE(def.hasBitmapFlag);
    ASSERT_TRUE(def.hasBitmap);
    // Bitmaps are compared by pointer. The same name gives the same clip, so the entries 0 and 2
    // are equal, and 0 and 1 differ.
    EXPECT_NE(def.bitmaps[0], def.bitmaps[1]);
    EXPECT_EQ(def.bitmaps[0], def.bitmaps[2]);
    ASSERT_EQ(def.animBitmaps.size(), 1u);
    EXPECT_NE(def.animBitmaps[0].anim, nullptr);
    ASSERT_EQ(def.animLines.size(), 2u);
    EXPECT_EQ(def.animLines[0].name, "first");
    EXPECT_NE(def.animLines[0].anim, nullptr);
    // The names of the following lines start at the eighth value, after the state, the line's own
    // name, two numbers, the animation and two more numbers. "second, third" therefore gives a
    // count of 2.
    EXPECT_EQ(def.animLines[0].nextCount, 2);
    EXPECT_EQ(def.animLines[0].next[1], "third");
    EXPECT_EQ(def.animLines[1].anim, nullptr);  // "None" in any case
    EXPECT_EQ(def.animLines[1].maxAfter, 4u);
    EXPECT_EQ(def.enterMessages, std::vector<std::string>{"hello"});
    // Each message goes through the string table. "bye" has no entry and stays as written, while
    // TXT_OK becomes "Okay".
    EXPECT_EQ(def.leaveMessages, (std::vector<std::string>{"bye", "Okay"}));
    EXPECT_TRUE(def.hasTextColor);
    EXPECT_EQ(def.textColor, TRGBA(5, 6, 7, 8));
    EXPECT_TRUE(def.resizeRotated);
    EXPECT_EQ(def.alignX, 1);
    EXPECT_TRUE(def.hasState);
    EXPECT_TRUE(def.hasTextArea);
    EXPECT_EQ(def.textArea[3], 4);
    EXPECT_EQ(def.textOverflow, 1);
    // Colours move to pixels byte by byte.
    ASSERT_TRUE(def.hasBackground);
    EXPECT_EQ(def.background.red, 1);
    EXPECT_EQ(def.background.blue, 3);
    EXPECT_EQ(def.background.alpha, 4);
    EXPECT_EQ(def.borderWidth, 2);
    EXPECT_EQ(def.borderColor.green, 20);
    EXPECT_EQ(def.cursor, "hand");
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

TEST_F(DialogReaderTest, CommonKeywordDefaultsAndFallbacks) {
    LoadControl("Static",
                "  Bitmap = IDB_TWO, IDB_ONE\n"
                "  TextColor = nocolour\n"
                "  BackgroundColor = nocolour\n"
                "  TextOverflow = clip\n"
                "  AlignX = Right\n"
                "  Border = 3\n"
                "  Cursor\n");
    CommonDef def;
    ASSERT_EQ(ReadCommon(data, "static", "IDC_A", def), 1);
    // Other than four values: value 0 for every state.
    for (const BitmapClip* clip : def.bitmaps) EXPECT_EQ(clip, def.bitmaps[0]);
    // An unreadable colour is reported and replaced, and the read goes on. The text falls back to
    // opaque white; the background falls back to zero in alpha too, so its black is fully
    // transparent.
    EXPECT_EQ(def.textColor, TRGBA(255, 255, 255, 255));
    EXPECT_TRUE(Logged("Unable to get the text color in the \"IDC_A\" static ctrl. Using white as default."));
    EXPECT_EQ(def.background.alpha, 0);
    EXPECT_EQ(def.background.red, 0);
    EXPECT_TRUE(Logged("Unable to get the background color in the \"IDC_A\" static ctrl. Using black as default."));
    EXPECT_EQ(def.textOverflow, 0);
    // The has flag records that the keyword was written, even where its value gives the same 0 as
    // the default.
    EXPECT_TRUE(def.hasTextOverflow);
    EXPECT_EQ(def.alignX, 0);  // only "right" exactly
    EXPECT_EQ(def.borderWidth, 3);
    EXPECT_EQ(def.borderColor.alpha, 0);
    // A keyword without a value counts as not given here.
    EXPECT_FALSE(def.hasCursor);
    EXPECT_FALSE(def.resizeRotated);
    EXPECT_FALSE(def.hasTextArea);
    data.Free();

    LoadControl("Static", "  Font = none\n");
    CommonDef plain;
    // Unlike a colour, a font that can't be found ends the read with 0.
    EXPECT_EQ(ReadCommon(data, "static", "IDC_A", plain), 0);
    EXPECT_TRUE(Logged("Unable to get the font in the \"IDC_A\" static ctrl"));
    // This check has to come before the next part, which writes exactly this warning to the same
    // log. The doubled opening quote belongs to the logged text.
    EXPECT_EQ(Log().find("item ''AlignX' not found"), std::string::npos);  // not reached
    data.Free();

    LoadControl("Static", "  Cursor = hand\n");
    CommonDef noAlign;
    ASSERT_EQ(ReadCommon(data, "static", "IDC_A", noAlign), 1);
    EXPECT_NE(Log().find("WARN item ''AlignX' not found"), std::string::npos) << Log();
}

// Each chunk has one bad item followed by a good Cursor, so a cursor in the result would mean that
// the reader went on after the failure. Where two messages are given, the first is about the value
// and the second about the keyword as a whole; a null means that just the first is checked. Some
// of them say "button" although the control is a checkbox.
TEST_F(DialogReaderTest, FailingCommonKeywordStopsTheRest) {
    const struct {
        const char* item;
        CommonKeyword failing;
        const char* messages[2];
    } cases[] = {
        {"Bitmap = IDB_ONE, IDB_NONE, IDB_ONE, IDB_ONE", kBitmap,
         {"Unable to get the Bitmap's in the \"IDC_A\" checkbox ctrl", nullptr}},
        {"AnimBitmap = Spin, XGUI_PRESSED", kAnimBitmap,
         {"Unable to get one of the anim bitmaps in the \"IDC_A\" button",
          "Unable to get the AnimBitmap's in the \"IDC_A\" checkbox ctrl"}},
        {"AnimLine = XGUI_NOPE, a, 1, 2, Spin, 3, 4, b", kAnimLine,
         {"Unable to get the bitmap type from animLine in the \"IDC_A\" button",
          "Unable to get the AnimLines in the \"IDC_A\" checkbox ctrl"}},
        {"AnimLine = XGUI_PRESSED, a, 1, 2", kAnimLine, {"animationname is invalid in the \"IDC_A\" button", nullptr}},
        {"AnimLine = XGUI_PRESSED, a, 1, 2, Spun, 3, 4, b", kAnimLine,
         {"animation is invalid in the \"IDC_A\" button", nullptr}},
        {"AnimLine = XGUI_PRESSED, a, x, 2, Spin, 3, 4, b", kAnimLine,
         {"Unable to get one of the animLine bitmaps in the \"IDC_A\" button", nullptr}},
        {"AnimLine = XGUI_PRESSED, a, 1, 2, Spin, 3, 4", kAnimLine,
         {"Unable to get one of the animLine new object in the \"IDC_A\" button", nullptr}},
        {"State = XGUI_NOPE", kState, {"Unable to get the state value for \"IDC_A\" checkbox ctrl", nullptr}},
        {"TextArea = 1, 2, 3", kTextArea, {"Unable to get the text area values for \"IDC_A\"", nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        LoadControl("Checkbox", std::string("  ") + c.item + "\n  Cursor = hand\n");
        CommonDef def;
        EXPECT_EQ(ReadCommon(data, "checkbox", "IDC_A", def), 0);
        // The failing keyword is counted as well, hence the + 1 on its enum value.
        EXPECT_EQ(def.reached, c.failing + 1);
        EXPECT_FALSE(def.hasCursor);
        for (const char* message : c.messages) {
            if (message) {
                EXPECT_TRUE(Logged(message)) << message;
            }
        }
        // This relies on the order of the enum, in which the bitmap and animation keywords are not
        // above kAnimLine. Moving them changes which cases are checked here.
        if (c.failing <= kAnimLine) {
            EXPECT_TRUE(def.hasBitmapFlag);  // set before the values are read
        }
        data.Free();
    }
}

TEST_F(DialogReaderTest, CreateStaticItem) {
    LoadWindow(" CreateStatic = TXT_OK, x, 1, 2, 3, 4, CNTRL_CENTERV\n"
               " CreateStatic = TXT_OK, x, 1, 2, 3\n");
    // ReadValues takes the item at the cursor and does no search itself, so the test finds the
    // first CreateStatic and later steps to the second with NextItem. The two items have to stay
    // next to each other.
    ASSERT_TRUE(data.FindItem("CreateStatic"));
    CreateValues values;
    ASSERT_EQ(ReadValues(data, CreateStaticLayout(), "TXT_OK", values), 1);
    EXPECT_EQ(values.text[0], "Okay");
    // Positions count from the start of the item: the text is 0, the x is 1, the four numbers are
    // 2 to 5 and the flags are 6. The second item ends at position 4, so its read fails.
    EXPECT_EQ(values.number[5], 4);
    EXPECT_EQ(values.number[6], 0x1000);
    ASSERT_TRUE(data.NextItem());
    EXPECT_EQ(ReadValues(data, CreateStaticLayout(), "TXT_OK", values), 0);
    EXPECT_TRUE(Logged("Unable to get the create data for \"TXT_OK\""));
}

} // namespace
