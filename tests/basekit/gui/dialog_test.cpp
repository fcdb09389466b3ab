// Dialogs built from window definitions on the GUI test bench: opening,
// clicks and drawing, failures that leave nothing registered, hidden
// creation, copies, clones and the record list.
#include "basekit/gui/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/controls/browser/standinbrowser.h"
#include "basekit/gui/controls/browsercontrol.h"
#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/checkbox.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/controlcontainer.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/controls/groupbox.h"
#include "basekit/gui/controls/keystealer.h"
#include "basekit/gui/controls/listview.h"
#include "basekit/gui/controls/progressex.h"
#include "basekit/gui/controls/radiobutton.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/controls/scrolltext.h"
#include "basekit/gui/controls/slider.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/gui/controls/textview.h"
#include "basekit/gui/windows/tooltip.h"
#include "basekit/gui/controls/transparent.h"
#include "basekit/gui/controls/treeview.h"
#include "basekit/gui/controls/url.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/compositetemplate.h"
#include "basekit/render/templatemanager.h"
#include "platform/window.h"
#include "tests/support/guibench.h"

namespace {

using testenv::GuiCall;

// Exercises the path from definition text to working dialog. A test writes a resource file and
// loads it into the fixture's CResData, CDialog::Create builds window, controls and records from
// it, and the bench then feeds in mouse or key input and reads pixels back. Results are seen
// through four channels: the owner callback, published messages, the log and the back buffer. The
// numeric ids here must agree with the Defines block in kHead, because the text uses the names and
// the checks use the numbers. Data must be loaded before Create and freed before another load.
constexpr long kWindowId = 100;
constexpr long kOk = 1;
constexpr long kCanvas = 2;
constexpr long kHandle = 3;
constexpr long kBox = 4;
constexpr long kInner = 5;
constexpr long kLabel = 6;
constexpr long kTwo = 7;
constexpr long kLink = 8;

// Load puts this in front of each window body. An id or bitmap name used in a body has to be
// listed here; IDC_NONE is left out on purpose for the failure rows. The font is found only when a
// test points BASEKIT_FONT_DIRS at its directory.
const char kHead[] =
    "{ = Defines\n"
    " IDW_MAIN = 100\n"
    " IDC_OK = 1\n"
    " IDC_CANVAS = 2\n"
    " IDC_HANDLE = 3\n"
    " IDC_BOX = 4\n"
    " IDC_INNER = 5\n"
    " IDC_LABEL = 6\n"
    " IDC_TWO = 7\n"
    " IDC_LINK = 8\n"
    "}\n"
    "{ = Bitmaps\n"
    " IDB_RED = red.png, 0, 0, -1, -1\n"
    " IDB_BACK = blue.png, 0, 0, -1, -1\n"
    "}\n"
    "{ = Fonts\n"
    " FONT_MAIN = DejaVuSans.ttf, 12\n"
    "}\n"
    "{ = Strings\n"
    " TXT_NEWS = 1, \"Big news\"\n"
    " TXT_SITE = 2, \"https://example.org/help\"\n"
    "}\n";

// The body of the window that several tests share. The empty chunk in the middle checks that a
// chunk without a name is passed over and leaves no record. Child coordinates are relative to the
// container, so the inner button at 5, 5 in a container at 10, 150 lands at 15, 155 in the window.
const char kMain[] =
    " Create = 0, 100, 50, 300, 200, 0\n"
    " FrameFlags = XWIN_CLOSE\n"
    " FrameBitmap = IDB_BACK\n"
    " DragArea = 0, 0, 300, 20\n"
    " ; the controls, bottom to top\n"
    " { = Canvas, IDC_CANVAS\n"
    "  Create = 200, 100, 40, 40\n"
    " }\n"
    " { = DragHandle, IDC_HANDLE\n"
    "  Create = 0, 0, 300, 20\n"
    " }\n"
    " {\n"
    " }\n"
    " { = ControlContainer, IDC_BOX\n"
    "  Create = 0, 10, 150, 100, 40, NULL, 0\n"
    "  { = Button, IDC_INNER\n"
    "   Create = Inner, 5, 5, 20, 20\n"
    "   Bitmap = IDB_RED\n"
    "  }\n"
    " }\n"
    " { = Button, IDC_OK\n"
    "  Create = Okay, 20, 40, 60, 30, XKEY_ENTER\n"
    "  Bitmap = IDB_RED, IDB_RED, IDB_RED, IDB_RED\n"
    "  ReleasedMessage = Table.Deal, seven\n"
    "  { = Tooltip\n"
    "   Create = \"Press it\", 0, 0, 80, 20, 0\n"
    "   ShowDelay\n"
    "  }\n"
    " }\n";

// Global because RecordCall is a plain function with no fixture to write to. It outlives a single
// test, so SetUp clears it.
std::vector<GuiCall> g_calls;

// The owner callback that the tests hand to Create and Clone. It stores the arguments unchanged,
// so a test can compare whole GuiCall values, data pointer included.
void RecordCall(long message, long windowId, long a, long b, void* data) {
    g_calls.push_back(GuiCall{message, windowId, a, b, data});
}

// Builds on the bench directly and not on ControlTest, because here the window under test is the
// dialog itself. Dialogs are locals of the test bodies, so they are gone before TearDown frees the
// data they were created from.
class DialogTest : public GuiBenchTest {
protected:
    // The images have to exist before a definition naming them is used. The blue one is 300 x 200,
    // the size of the window in kMain, so as a frame bitmap it covers that window completely; the
    // red one is smaller than most of the buttons that show it.
    void SetUp() override {
        GuiBenchTest::SetUp();
        g_calls.clear();
        WriteImage("red.png", 16, 16, 0xFFFF0000u);
        WriteImage("blue.png", 300, 200, 0xFF0000FFu);
    }
    // Frees the definitions while the bench is still up. Some tests have already freed them at
    // their end, so this must also work on empty data.
    void TearDown() override {
        data.Free();
        GuiBenchTest::TearDown();
    }
    // Fills a picture with one colour, so a single pixel tells which image was drawn. The buffer
    // takes four bytes a pixel; the cast makes the product size_t before it can overflow an int. A
    // failed assertion leaves only this helper, not the calling test.
    static void WriteImage(const std::string& name, int width, int height, uint32_t argb) {
        testenv::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) picture.Set(x, y, argb);
        }
        ASSERT_TRUE(testenv::WritePng(name, picture));
    }
    // Wraps the body in the window chunk and overwrites the same file each time. A test that loads
    // twice calls data.Free() in between. The assertion ends only Load, so after a failed load the
    // test goes on and its Create check fails too.
    void Load(const std::string& window) {
        testenv::WriteFile("dialog.xrs", std::string(kHead) + "{ = Window, IDW_MAIN\n" + window + "}\n");
        ASSERT_EQ(data.Load("dialog.xrs"), 1);
    }
    // Compares addresses, so a copy or clone does not count as the dialog it came from.
    bool Registered(const CWindowBase* window) {
        const std::vector<CWindowBase*> list = Manager().GetWindowList();
        return std::find(list.begin(), list.end(), window) != list.end();
    }
    // Matches the dialog category, the level and the closing line break along with the message, so
    // a message that merely begins with the expected words does not pass. Messages from other
    // categories have to be looked up in LogText directly.
    bool Logged(const std::string& line) const {
        return LogText().find("gui.control.dialog - ERROR " + line + "\n") != std::string::npos;
    }
    // Notices are queued, so they are dispatched first; without that a click just made would be
    // missing. The swap empties g_calls, so the next call returns only what came later.
    std::vector<GuiCall> Calls() {
        Manager().DispatchGUIMessages();
        std::vector<GuiCall> calls;
        calls.swap(g_calls);
        return calls;
    }

    CResData data;
};

TEST_F(DialogTest, OpensFromItsDefinitionTakesClicksAndDraws) {
    Load(kMain);
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
    EXPECT_TRUE(dialog.IsShowing());
    EXPECT_TRUE(Registered(&dialog));
    EXPECT_EQ(dialog.GetResID(), "IDW_MAIN");
    EXPECT_EQ(dialog.GetX(), 100);
    EXPECT_EQ(dialog.GetWidth(), 300);
    // The conversion to int is the dialog's self-check. It gives zero once a record of unknown
    // type is in the list, as the record test below shows.
    EXPECT_TRUE(static_cast<int>(dialog));

    // Records in definition order; the container's child before the container.
    std::vector<long> ids;
    std::vector<long> types;
    // First and Next move a cursor inside the dialog and return zero when there is no further
    // record. The id -1 asks GetGuiCtrl for the record at the cursor, so another walk started in
    // the loop body would disturb this one.
    for (long more = dialog.First(); more; more = dialog.Next()) {
        ids.push_back(dialog.GetGuiCtrl(-1)->id);
        types.push_back(dialog.GetGuiCtrl(-1)->type);
    }
    EXPECT_EQ(ids, (std::vector<long>{kCanvas, kHandle, kInner, kBox, kOk}));
    EXPECT_EQ(types, (std::vector<long>{GUICTRL_CANVAS, GUICTRL_DRAGHANDLE, GUICTRL_BUTTON,
                                        GUICTRL_CONTROLCONTAINER, GUICTRL_BUTTON}));
    auto* ok = dynamic_cast<CButton*>(dialog.GetCtrl(kOk));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetResID(), "IDC_OK");
    EXPECT_EQ(ok->GetText(), "Okay");
    EXPECT_EQ(ok->GetHotkey(), XKEY_ENTER);
    // The Create item names no flags; the flag comes from the Bitmap item.
    EXPECT_TRUE(ok->GetFlags() & CNTRL_HASBITMAP);
    // The tooltip: hidden, id 0, last in the window's list.
    CTooltip* tip = ok->GetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(tip->GetID(), 0);
    // The qualified call bypasses virtual dispatch and reads the text held by the base class,
    // whatever CTooltip itself does with GetText.
    EXPECT_EQ(tip->CControlBase::GetText(), "Press it");
    EXPECT_TRUE(dialog.HasCntrl(tip));
    EXPECT_NE(LogText().find("INFO setting tooltiptext to: Press it"), std::string::npos) << LogText();
    // The container's child is in the container and in the window.
    auto* box = dynamic_cast<CControlContainer*>(dialog.GetCtrl(kBox));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetChildren().size(), 1u);
    EXPECT_EQ(box->GetChildren()[0], dialog.GetCtrl(kInner));
    EXPECT_TRUE(dialog.HasCntrl(dialog.GetCtrl(kInner)));
    // Five records and the tooltip, which is in the window but has no record of its own. The inner
    // button counts as well, since the container's children are added to the window too.
    EXPECT_EQ(dialog.NumCntrls(), 6);

    // A click on the button reaches the owner's callback and publishes its message.
    Calls();
    TakePublished();
    // Mouse positions include the window's origin. The button covers 20 to 80 by 40 to 70 in the
    // window, so 30, 50 is 10 pixels inside its corner.
    MoveTo(100 + 30, 50 + 50);
    LeftDown(100 + 30, 50 + 50);
    LeftUp(100 + 30, 50 + 50);
    const std::vector<GuiCall> calls = Calls();
    // Searched for and not compared as a whole list, because the mouse move and the press may add
    // notices of their own.
    EXPECT_NE(std::find(calls.begin(), calls.end(), GuiCall{GUIMSG_CLICKED, kWindowId, kOk, 0, nullptr}), calls.end())
        << ::testing::PrintToString(calls);
    const std::vector<std::string> published = TakePublished();
    // ReleasedMessage gives name and argument separated by a comma; they are published joined by a
    // space.
    EXPECT_NE(std::find(published.begin(), published.end(), "Table.Deal seven"), published.end())
        << ::testing::PrintToString(published);

    // The background and the button are drawn.
    Redraw();
    const testenv::Picture back = Back();
    // The point 250, 190 is outside all the controls, so the frame bitmap shows. The next point is
    // 10, 10 into the button and so within the 16 x 16 red image, which does not fill the 60 x 30
    // button.
    EXPECT_EQ(back.At(100 + 250, 50 + 190), 0xFF0000FFu);
    EXPECT_EQ(back.At(100 + 30, 50 + 50), 0xFFFF0000u);

    // Destroyed and created again.
    EXPECT_EQ(dialog.Destroy(), 1);
    EXPECT_FALSE(Registered(&dialog));
    EXPECT_FALSE(dialog.IsShowing());
    EXPECT_EQ(dialog.GetCtrl(kOk), nullptr);
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
    EXPECT_NE(dialog.GetCtrl(kOk), nullptr);
    // A created dialog is not created again.
    EXPECT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 0);
}

TEST_F(DialogTest, FailuresLeaveNothingRegistered) {
    // The controls of each row go into a small window; the first row's
    // window itself has a short "Create".
    const struct {
        // The chunks placed after the window's own Create item. Some rows put a valid control
        // before or around the faulty one, so the cleanup has something to remove.
        const char* controls;
        // The exact error text from the dialog's log category, or null where the dialog itself
        // logs nothing that the test checks.
        const char* message;
        // A row that gives two values gets this six-value window, which is valid, so its failure
        // must come from the controls. The first row replaces it with one that has five values.
        const char* window = " Create = 0, 1, 2, 30, 40, 0\n";
    } cases[] = {
        {"", "Unable to get the windows create data", " Create = 0, 1, 2, 3, 4\n"},
        {" { = Slider2, IDC_OK\n }\n", "Unknown window control type (Slider2) for GetKeyword ({) for id=1"},
        {" { = Button, IDC_NONE\n }\n", "Missing control id for : Button, IDC_NONE"},
        {" { = Canvas, IDC_CANVAS\n  Create = 1, 2, 3, 4\n }\n"
         " { = Button, IDC_OK\n  Create = Okay, 1, 2\n }\n",
         "Unable to get the create data for \"IDC_OK\""},
        {" { = ControlContainer, IDC_BOX\n  Create = 0, 1, 2, 3, 4, NULL, 0\n"
         "  { = Canvas, IDC_CANVAS\n  }\n }\n",
         "\"Create\" keyword missing for static cntrl"},
        {" { = Button, IDC_OK\n  Create = Okay, 1, 2, 3, 4\n"
         "  { = Tooltip\n   Create = tip\n  }\n }\n",
         "Unable to get the create data for \"IDC_OK\""},
        {" { = Button, IDC_OK\n  Create = Okay, 1, 2, 3, 4\n  Font = none\n }\n",
         "Unable to get the font in the \"IDC_OK\" button ctrl"},
        {" { = Static, IDC_OK\n  TextColor = 1, 2, 3\n }\n", "\"Create\" keyword missing for static cntrl"},
        {" CreateStatic = IDC_OK, x, 1, 2, 3, 4\n", "Unable to get the create data for \"IDC_OK\""},
        {" { = Edit, IDC_OK\n  Create = name, 1, 2, 3, 4, 5\n }\n",
         "Unable to get the cntrl create data for \"IDC_OK\""},
        {" { = Checkbox, IDC_OK\n  Create = Sound, 1, 2, 3, 4, 5\n"
         "  { = Caption\n   Flags = nonsense\n  }\n }\n",
         "Unable to get the flags for \"IDC_OK\" textfield"},
        {" { = Slider, IDC_OK\n  Create = 1, 2, 16, 100, 0, 9, 0, 1, 0\n"
         "  Flags = nonsense\n }\n",
         "Unable to get the flags for \"IDC_OK\" slider"},
        {" { = URL, IDC_OK\n  Create = Help, TXT_SITE, 1, 2, 3, 4, NULL\n }\n",
         "Unable to get the create data for \"IDC_OK\""},
        // A group box holds radio buttons only.
        {" { = Groupbox, IDC_BOX\n  Create = Seats, 1, 2, 3, 4, 0\n"
         "  { = Radio, IDC_INNER\n   Create = One, 1, 2, 3, 4, 2, NULL, 0\n  }\n"
         "  { = Button, IDC_OK\n   Create = Okay, 1, 2, 3, 4\n  }\n }\n",
         "Unable to add a Button to a groupbox"},
        {" { = Scrolltext, IDC_OK\n  Create = News, 1, 2, 3, 4, 1\n }\n",
         "Unable to get the create data for \"IDC_OK\""},
        {" { = ProgressEx, IDC_OK\n  Create = Loading, 1, 2, 3\n }\n",
         "Unable to get the cntrl create data for \"IDC_OK\""},
        // A progress bar needs its bar, without a message.
        {" { = ProgressEx, IDC_OK\n  Create = Loading, 1, 2, 3, 4\n }\n", nullptr},
        {" { = Transparent, IDC_OK\n  TextColor = 1, 2, 3\n }\n", "\"Create\" keyword missing for static cntrl"},
        // A control whose Create refuses its data fails the dialog.
        {" { = Video, IDC_OK\n  Create = missing.ogv, 1, 2\n }\n", nullptr},
        {" { = TreeView, IDC_OK\n  Slider = 1\n }\n", "\"Create\" keyword missing for TreeView cntrl"},
        {" { = TreeView, IDC_OK\n  Create = 1, 2, 100, 100, 0, 16, 16, 0\n }\n", nullptr},
        {" { = TreeView, IDC_OK\n  Create = 1, 2, 100, 100, 20, 16, 16, 0\n"
         "  ExpandButton = 9, 9, 0, 0, IDB_RED, IDB_RED, IDB_RED, IDB_RED, nonsense\n }\n",
         "Unable to get the flags for column in ListView. id(IDC_OK)"},
        {" { = ListView, IDC_OK\n  Create = 1, 2, 100, 100, 0, 16, 16, 20, 0\n }\n", nullptr},
    };
    // A fresh dialog for each row keeps one failure from affecting the next. The trace prints the
    // definition, as the rows have no names.
    for (const auto& c : cases) {
        const std::string window = std::string(c.window) + c.controls;
        SCOPED_TRACE(window);
        Load(window);
        CDialog dialog;
        EXPECT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 0);
        if (c.message) {
            EXPECT_TRUE(Logged(c.message)) << LogText();
        }
        EXPECT_FALSE(Registered(&dialog));
        // A failure in the controls undoes the window as well: the id is back to 0 and controls
        // built before the faulty one are gone. In the row with a valid canvas ahead of a bad
        // button, the canvas must not stay behind. A failing window item behaves differently, as
        // the next test shows.
        EXPECT_EQ(dialog.GetID(), 0);
        EXPECT_EQ(dialog.NumCntrls(), 0);
        data.Free();
    }
}

// XWIN_CLOSE asks for a frame but no FrameBitmap follows, so Create fails after the window exists
// and before any control is built. Unlike a control failure, this keeps the window's id until
// Destroy is called.
TEST_F(DialogTest, WindowItemFailureNeedsDestroyBeforeCreate) {
    Load(" Create = 0, 1, 2, 30, 40, 0\n FrameFlags = XWIN_CLOSE\n");
    CDialog dialog;
    EXPECT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 0);
    EXPECT_TRUE(Logged("Unable to find the titlebar bitmap keyword"));
    EXPECT_EQ(dialog.GetID(), kWindowId);  // created, not registered
    EXPECT_FALSE(Registered(&dialog));
    // Refused because the half-made window still counts as created, not because of the definition.
    EXPECT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 0);
    // Clears the leftover window, after which the same object accepts a valid definition. The data
    // is freed separately, since Destroy does not unload it.
    dialog.Destroy();
    data.Free();
    Load(" Create = 0, 1, 2, 30, 40, 0\n");
    EXPECT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
}

// The fourth argument of Create asks for a hidden window. Such a dialog is still created
// successfully, and the message names it by its resource id, not by its number.
TEST_F(DialogTest, CreatedHiddenAnnouncesItself) {
    Load(" Create = 0, 1, 2, 30, 40, 0\n");
    // Empties the list first, so the visibility message must come from this Create.
    TakePublished();
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 1, nullptr), 1);
    EXPECT_FALSE(dialog.IsShowing());
    EXPECT_TRUE(dialog.IsHidden());
    const std::vector<std::string> published = TakePublished();
    EXPECT_NE(std::find(published.begin(), published.end(), "Gui IDW_MAIN visibility false"), published.end())
        << ::testing::PrintToString(published);
    // A dialog that was never created can be asked too and reports that it isn't showing.
    CDialog never;
    EXPECT_FALSE(never.IsShowing());
}

// Copying a dialog hands over the same control pointers, and the controls live until the last
// holder goes. The test lets holders go in both orders: copies before the original, then the
// original before a copy.
TEST_F(DialogTest, CopiesShareTheControlsAndDeleteThemOnce) {
    Load(kMain);
    // On the heap so that it can be destroyed in the middle of the test, while a copy is still in
    // use.
    auto original = std::make_unique<CDialog>();
    ASSERT_EQ(original->Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
    CControlBase* ok = original->GetCtrl(kOk);
    {
        CDialog copy(*original);
        EXPECT_EQ(copy.GetCtrl(kOk), ok);
        EXPECT_EQ(copy.NumCntrls(), original->NumCntrls());
        CDialog assigned;
        // Assignment to a dialog that was never created has to join the sharing just as copy
        // construction does.
        assigned = copy;
        EXPECT_EQ(assigned.GetCtrl(kOk), ok);
    }
    // The copies let go; the original still holds its controls.
    EXPECT_EQ(original->GetCtrl(kOk), ok);
    EXPECT_EQ(ok->GetText(), "Okay");
    CDialog last(*original);
    // Now the copy is the only holder. The lookup compares pointers, but reading the text
    // afterwards really touches the control, which would be freed memory if the original had
    // deleted it.
    original.reset();
    EXPECT_EQ(last.GetCtrl(kOk), ok);
    EXPECT_EQ(ok->GetText(), "Okay");  // still alive under the sanitizer
}

// In contrast to a copy, a clone gets control objects of its own and is registered as a separate
// window. It works only if the controls' types support it; a button does, a canvas does not.
TEST_F(DialogTest, ClonesCopyControlsThatCanBeCloned) {
    Load(" Create = 0, 10, 20, 100, 60, 0\n { = Button, IDC_OK\n  Create = Okay, 1, 2, 30, 20\n }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
    CDialog clone;
    ASSERT_TRUE(clone.Clone(dialog, RecordCall, nullptr));
    EXPECT_TRUE(Registered(&clone));
    CControlBase* copied = clone.GetCtrl(kOk);
    ASSERT_NE(copied, nullptr);
    // Same id, different object: this is what tells a clone from a copy.
    EXPECT_NE(copied, dialog.GetCtrl(kOk));
    EXPECT_EQ(copied->GetText(), "Okay");
    EXPECT_TRUE(clone.HasCntrl(copied));
    clone.Destroy();
    data.Free();

    Load(" Create = 0, 10, 20, 100, 60, 0\n { = Canvas, IDC_CANVAS\n  Create = 1, 2, 3, 4\n }\n");
    CDialog withCanvas;
    ASSERT_EQ(withCanvas.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
    CDialog other;
    // One control that can't be cloned makes the whole call fail. The message names window and
    // control by their resource ids.
    EXPECT_FALSE(other.Clone(withCanvas, RecordCall, nullptr));
    EXPECT_TRUE(Logged("CDialog::Clone: Failed to clone dialog(IDW_MAIN), control(IDC_CANVAS)'s type does not "
                       "support cloning atm."));
}

TEST_F(DialogTest, BrowserControlWithItsEvents) {
    // The factory is a local that the wrapper is given by address, so it must outlive the dialog
    // that uses it and be replaced before the test ends.
    browser::StandInBrowserFactory factory;
    browser::BrowserHandlerWrapper::SetFactory(&factory);
    Load(" Create = 0, 10, 20, 300, 200, 0\n"
         " { = BrowserControl, IDC_OK\n"
         "  Create = about:blank, 5, 6, 200, 100\n"
         "  { = Events\n   OnLoadEnd = about:, blank, Page.Loaded\n  }\n"
         " }\n");
    {
        // The inner scope destroys the dialog and its browser control while the local factory is
        // still installed.
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
        auto* browser = dynamic_cast<BrowserControl*>(dialog.GetCtrl(kOk));
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->GetWidth(), 200);
        EXPECT_EQ(dialog.GetGuiCtrl(kOk)->type, GUICTRL_BROWSERCONTROL);
    }
    // Puts the default back for later tests; the next one asserts that it is in place.
    browser::BrowserHandlerWrapper::SetFactory(browser::BrowserHandlerWrapper::DefaultFactory());
}

TEST_F(DialogTest, ABrowserControlShowsTheStandInsWhitePageWhenTheProgramInstallsNoBrowser) {
    // Guards the test's premise: a factory left installed by another test would make the pixel
    // checks meaningless.
    ASSERT_EQ(browser::BrowserHandlerWrapper::GetFactory(), browser::BrowserHandlerWrapper::DefaultFactory());
    Load(" Create = 0, 10, 20, 300, 200, 0\n"
         " { = BrowserControl, IDC_OK\n  Create = about:blank, 5, 6, 200, 100\n }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
    ASSERT_NE(dynamic_cast<BrowserControl*>(dialog.GetCtrl(kOk)), nullptr);
    Redraw();
    const testenv::Picture screen = Back();
    // The page starts at 15, 26 on the screen and is 200 x 100. The first point is its middle; the
    // second, at x 215, is the first column to the right of it.
    EXPECT_EQ(screen.At(10 + 5 + 100, 20 + 6 + 50), 0xFFFFFFFFu) << "the page";
    EXPECT_NE(screen.At(10 + 5 + 200, 20 + 6 + 50), 0xFFFFFFFFu) << "beside the page";
    dialog.Destroy();
}

TEST_F(DialogTest, TransparentWindowWithItsCatcher) {
    Load(" Create = 0, 10, 20, 300, 200, 0\n { = Transparent, IDC_OK\n  Create = 5, 6, 100, 50\n }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
    auto* transparent = dynamic_cast<CTransparent*>(dialog.GetCtrl(kOk));
    ASSERT_NE(transparent, nullptr);
    EXPECT_EQ(dialog.GetGuiCtrl(kOk)->type, GUICTRL_TRANSPARENT);
    EXPECT_EQ(transparent->GetWidth(), 100);
    // The catcher is a platform window of its own, so its place is measured against the main
    // window. It must lie over the control: 10 + 5 = 15 across and 20 + 6 = 26 down.
    RECT catcher{}, main{};
    ASSERT_TRUE(platform::GetWindowRect(transparent->GetCatcher(), &catcher));
    ASSERT_TRUE(platform::GetWindowRect(window, &main));
    EXPECT_EQ(catcher.left - main.left, 15);
    EXPECT_EQ(catcher.top - main.top, 26);
    EXPECT_EQ(catcher.right - catcher.left, 100);
}

// Works on the record list by control id. An id that is not there gives false, an empty text or
// null and changes nothing, so callers can tell it from success.
TEST_F(DialogTest, RecordsTextsStatesAndKeyStealer) {
    Load(kMain);
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1);
    EXPECT_TRUE(dialog.SetText(kOk, "Deal"));
    EXPECT_EQ(dialog.GetText(kOk), "Deal");
    // The same call with a std::string, as the one above takes a literal.
    EXPECT_TRUE(dialog.SetText(kOk, std::string("Again")));
    EXPECT_FALSE(dialog.SetText(99, "none"));
    EXPECT_EQ(dialog.GetText(99), "");
    EXPECT_TRUE(dialog.SetCtrlState(kOk, XGUI_DISABLED));
    EXPECT_EQ(dialog.GetCtrl(kOk)->GetState(), XGUI_DISABLED);
    EXPECT_FALSE(dialog.SetCtrlState(99, XGUI_DISABLED));
    EXPECT_EQ(dialog.GetGuiCtrl(kInner)->type, GUICTRL_BUTTON);

    dialog.AddKeyStealer();
    TGuiCtrl* stealer = nullptr;
    // The loop leaves the last record in stealer, which shows that the key stealer is added behind
    // the existing controls.
    for (long more = dialog.First(); more; more = dialog.Next()) stealer = dialog.GetGuiCtrl(-1);
    ASSERT_NE(stealer, nullptr);
    EXPECT_EQ(stealer->type, GUICTRL_KEYSTEALER);
    EXPECT_NE(dynamic_cast<CKeyStealer*>(stealer->control), nullptr);
    EXPECT_TRUE(dialog.HasCntrl(stealer->control));

    // Taken out, the record is the caller's.
    TGuiCtrl* record = dialog.GetGuiCtrl(kOk);
    // Removal takes the record from the list and its control from the window, but deletes neither,
    // so both can be used afterwards.
    ASSERT_EQ(dialog.RemoveGuiCntrl(record), 1);
    EXPECT_EQ(dialog.GetGuiCtrl(kOk), nullptr);
    EXPECT_FALSE(dialog.HasCntrl(record->control));
    // Giving the record back returns it to the dialog, so the test does not delete it.
    // XWIN_ZORDERFIRST puts it at the head of the list, where it was last among the defined
    // controls before.
    dialog.AddGuiCtrl(record, XWIN_ZORDERFIRST);
    dialog.First();
    EXPECT_EQ(dialog.GetGuiCtrl(-1), record);

    // A record of no known type fails the check.
    EXPECT_TRUE(static_cast<int>(dialog));
    auto* bad = new TGuiCtrl;
    // The type is all that the self-check needs to reject the record, so no other field is filled
    // in.
    bad->type = 23;
    dialog.AddGuiCtrl(bad, XWIN_ZORDERLAST);
    EXPECT_FALSE(static_cast<int>(dialog));
}

} // namespace

// Covers controls made of several parts and the two ways to define a static. It also pins down who
// holds a control: a tooltip is in the window, while a radio button has a record in the dialog but
// belongs to its group box.
TEST_F(DialogTest, TextsChoicesAndEditFromTheirDefinitions) {
    Load(" Create = 0, 100, 50, 300, 200, 0\n"
         " CreateStatic = IDC_LABEL, ignored, 10, 5, 80, 16, 0\n"
         " { = Static, IDC_CANVAS\n"
         "  Create = Title, 10, 25, 80, 16\n"
         "  { = Tooltip\n"
         "   Create = \"About it\", 0, 0, 80, 20, 0\n"
         "  }\n"
         " }\n"
         " { = Checkbox, IDC_OK\n"
         "  Create = Sound, 10, 50, 100, 20, 16, XKEY_F5\n"
         "  { = Caption\n"
         "   Flags = CNTRL_CENTERV\n"
         "   BackgroundColor = \"0 255 0 255\"\n"
         "  }\n"
         "  { = Tooltip\n"
         "   Create = \"Sound on\", 0, 0, 80, 20, 0\n"
         "  }\n"
         " }\n"
         " { = URL, IDC_LINK\n"
         "  Create = Help, TXT_SITE, 10, 150, 60, 20, XKEY_F1, 0\n"
         "  Wicket = true\n"
         "  Header = \"X-Seat: 3\"\n"
         " }\n"
         " { = Edit, IDC_HANDLE\n"
         "  Create = Seed, 10, 80, 100, 20, 6, 0\n"
         " }\n"
         " { = Groupbox, IDC_BOX\n"
         "  Create = Seats, 150, 30, 120, 100, 0\n"
         "  ; plain items are ignored\n"
         "  { = Radio, IDC_INNER\n"
         "   Create = One, 10, 20, 100, 20, 16, NULL, 0\n"
         "  }\n"
         "  { = Radio, IDC_TWO\n"
         "   Create = Two, 10, 50, 100, 20, 16, NULL, 0\n"
         "  }\n"
         " }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1) << LogText();

    auto* label = dynamic_cast<CStatic*>(dialog.GetCtrl(kLabel));
    ASSERT_NE(label, nullptr);
    // The one-line CreateStatic shows its id name as the text until the program sets another; its
    // second field is not used. It also keeps no resource id, whereas the Static chunk below does.
    EXPECT_EQ(label->GetText(), "IDC_LABEL");
    EXPECT_EQ(label->GetX(), 10);
    EXPECT_EQ(label->GetResID(), "");
    auto* title = dynamic_cast<CStatic*>(dialog.GetCtrl(kCanvas));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetID(), kCanvas);
    EXPECT_EQ(title->GetResID(), "IDC_CANVAS");
    ASSERT_NE(title->GetTooltip(), nullptr);
    EXPECT_TRUE(dialog.HasCntrl(title->GetTooltip()));

    auto* box = dynamic_cast<CCheckbox*>(dialog.GetCtrl(kOk));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetHotkey(), XKEY_F5);
    ASSERT_NE(box->GetCaption(), nullptr);
    EXPECT_TRUE(box->GetCaption()->GetFlags() & CNTRL_CENTERV);
    CTooltip* boxTip = box->GetTooltip();
    ASSERT_NE(boxTip, nullptr);
    EXPECT_EQ(boxTip->GetState(), XGUI_HIDDEN);
    EXPECT_TRUE(dialog.HasCntrl(boxTip));

    auto* link = dynamic_cast<CURL*>(dialog.GetCtrl(kLink));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetText(), "Help");
    // The definition names TXT_SITE and the control holds the string behind it.
    EXPECT_EQ(link->GetURL(), "https://example.org/help");
    EXPECT_EQ(link->GetHotkey(), XKEY_F1);

    // The radio buttons are the group box's, not the window's.
    auto* group = dynamic_cast<CGroupbox*>(dialog.GetCtrl(kBox));
    ASSERT_NE(group, nullptr);
    auto* two = dynamic_cast<CRadiobutton*>(dialog.GetCtrl(kTwo));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(group->Get(kTwo), two);
    EXPECT_FALSE(dialog.HasCntrl(two));
    // No item picks a choice, so the first radio button starts selected.
    EXPECT_EQ(group->GetSelected(), kInner);

    // The caption's background is drawn right of the box.
    Redraw();
    testenv::Picture back = Back();
    // The check box is at 10, 50 with a box 16 wide, so its caption starts at 26. The point is 40
    // into the caption and halfway down its 20 rows.
    EXPECT_EQ(back.At(100 + 26 + 40, 50 + 50 + 10), 0xFF00FF00u);

    // Clicks reach the check box and the second radio button.
    Calls();
    // The point is 5, 5 into the check box at 10, 50.
    MoveTo(100 + 15, 50 + 55);
    LeftDown(100 + 15, 50 + 55);
    LeftUp(100 + 15, 50 + 55);
    EXPECT_EQ(box->GetState(), XGUI_CHECKED);
    std::vector<GuiCall> calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), GuiCall{GUIMSG_CHECKED, kWindowId, kOk, 0, nullptr}), calls.end())
        << ::testing::PrintToString(calls);
    // Positions add up through the group box: it is at 150, 30 and the second button at 10, 50
    // inside it, which makes 160, 80. The click goes 5, 5 into that.
    MoveTo(100 + 150 + 15, 50 + 30 + 55);
    LeftDown(100 + 150 + 15, 50 + 30 + 55);
    LeftUp(100 + 150 + 15, 50 + 30 + 55);
    EXPECT_EQ(group->GetSelected(), kTwo);

    // Typed text goes into the edit up to its six characters.
    auto* edit = dynamic_cast<Edit*>(dialog.GetCtrl(kHandle));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetMaxLength(), 6);
    // The click gives the edit the keyboard focus; typed text would not reach it otherwise.
    MoveTo(100 + 50, 50 + 90);
    LeftDown(100 + 50, 50 + 90);
    LeftUp(100 + 50, 50 + 90);
    TypeText("abc");
    // The edit starts with the four letters of Seed, so two more fit and the c is dropped. The
    // next check looks for the ab anywhere, so it doesn't depend on where the click put the caret.
    EXPECT_EQ(edit->GetText().size(), 6u);
    EXPECT_NE(edit->GetText().find("ab"), std::string::npos) << edit->GetText();
}

// Sub-chunks are applied to the part they name and to no other. This is checked on a slider of its
// own and on the slider inside a text view, where the chunks nest two deep.
TEST_F(DialogTest, SlidersAndTextViewsWithTheirParts) {
    // FONT_MAIN names only a file, so the font search needs this directory. It must be set before
    // the dialog is created and is cleared again at the end.
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    Load(" Create = 0, 100, 50, 300, 200, 0\n"
         " { = Slider, IDC_OK\n"
         "  Create = 10, 10, 16, 100, 0, 20, 3, 5, 0\n"
         "  { = Down\n"
         "   Flags = CNTRL_CENTERV\n"
         "   Bitmap = IDB_RED\n"
         "  }\n"
         "  { = Drag\n"
         "   Bitmap = IDB_RED\n"
         "  }\n"
         " }\n"
         " { = TextView, IDC_BOX\n"
         "  Create = 60, 10, 100, 60, 12, 12, 0\n"
         "  Text = TXT_NEWS\n"
         "  Font = FONT_MAIN\n"
         "  { = Slider\n"
         "   MouseWheelDelta = 7\n"
         "   { = Up\n"
         "    Flags = CNTRL_CENTERV\n"
         "   }\n"
         "  }\n"
         " }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1) << LogText();

    auto* slider = dynamic_cast<CSlider*>(dialog.GetCtrl(kOk));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValue(), 3);
    CButton* down = slider->GetDownButton();
    EXPECT_TRUE(down->GetFlags() & CNTRL_CENTERV);
    // The flag comes from the Bitmap item again; the Flags item gives only the centring. The up
    // button has no chunk, so it stays without the centring flag.
    EXPECT_TRUE(down->GetFlags() & CNTRL_HASBITMAP);
    EXPECT_FALSE(slider->GetUpButton()->GetFlags() & CNTRL_CENTERV);

    // The down arrow is drawn red and steps the value on a press.
    Redraw();
    // The slider is at 10, 10 and is 16 x 100, so the point is in the middle across and 8 above
    // its lower end, which is where the down button sits.
    EXPECT_EQ(Back().At(100 + 10 + 8, 50 + 10 + 100 - 8), 0xFFFF0000u);
    Calls();
    MoveTo(100 + 10 + 8, 50 + 10 + 100 - 8);
    LeftDown(100 + 10 + 8, 50 + 10 + 100 - 8);
    LeftUp(100 + 10 + 8, 50 + 10 + 100 - 8);
    // The slider started at 3, and one press and release makes exactly one step.
    EXPECT_EQ(slider->GetValue(), 4);

    auto* view = dynamic_cast<TextView*>(dialog.GetCtrl(kBox));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetText(), "Big news");
    ASSERT_NE(view->GetSlider(), nullptr);
    // The Up chunk inside the view's Slider chunk reaches that slider's up button and leaves its
    // down button alone.
    EXPECT_TRUE(view->GetSlider()->GetUpButton()->GetFlags() & CNTRL_CENTERV);
    EXPECT_FALSE(view->GetSlider()->GetDownButton()->GetFlags() & CNTRL_CENTERV);
    // The dialog goes first, because its controls use the font. Data, shared fonts and font
    // manager follow, so the next test does not find a font from this one.
    dialog.Destroy();
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}

// A combo box owns its entries, which makes records and lookups by id work differently from other
// controls. The definition mixes entries, part settings and a child chunk that must be ignored.
TEST_F(DialogTest, ComboBoxWithItsPartsEntriesAndDefault) {
    Load(
        " Create = 0, 100, 50, 300, 200, 0\n"
        " { = ComboboxEx, IDC_BOX\n"
        "  Create = 10, 10, 120, 20, 70, 20, 16, 16, NULL, 0\n"
        "  TextArea = 4, 2, 80, 16\n"
        "  Text = TXT_NEWS\n"
        "  CreateStatic = IDC_LABEL, x, 0, 0, 120, 20, 0\n"
        "  { = Slider\n"
        "   MouseWheelDelta = 7\n"
        "  }\n"
        "  { = Button\n"
        "   Create = 0, 0, 0, 24, 20, NULL, CNTRL_CENTERV\n"
        "  }\n"
        "  { = DropList\n"
        "   Flags = CNTRL_HASBITMAP\n"
        "   Bitmap = IDB_RED, IDB_RED, IDB_RED, IDB_RED\n"
        "   FrameSize = 5\n"
        "   FrameBitmap = IDB_BACK\n"
        "  }\n"
        "  { = Static, IDC_TWO\n"
        "   Create = x, 1, 2, 3, 4\n"
        "  }\n"
        "  Text = Plain\n"
        "  DefaultText = Plain\n"
        " }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1) << LogText();
    auto* combo = dynamic_cast<CComboboxEx*>(dialog.GetCtrl(kBox));
    ASSERT_NE(combo, nullptr);
    // The static defined in place first, the texts together at the end; the
    // child chunk is no entry.
    ASSERT_EQ(combo->GetItemCount(), 3);
    // The order is the static, Big news, Plain, so DefaultText finds Plain at index 2. The index
    // therefore depends on the static coming first, although a Text item stands before it.
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(combo->GetSelectedControl()->GetText(), "Plain");
    EXPECT_EQ(dialog.GetCtrl(kTwo), nullptr);
    // The in-place static keeps its record; the combo box owns the control,
    // which its id reaches.
    ASSERT_NE(dialog.GetGuiCtrl(kLabel), nullptr);
    // The null pointer keeps the dialog from owning the static a second time. Code that walks the
    // records must expect it; access by id goes through the combo box instead.
    EXPECT_EQ(dialog.GetGuiCtrl(kLabel)->control, nullptr);
    EXPECT_TRUE(dialog.SetText(kLabel, "Table"));
    EXPECT_EQ(dialog.GetText(kLabel), "Table");
    // The entry was given no flags or bitmaps of its own; they come from the DropList chunk.
    EXPECT_TRUE(combo->GetSelectedControl()->GetFlags() & CNTRL_HASBITMAP) << "the drop list flags";
    EXPECT_NE(combo->GetSelectedControl()->GetStateBitmap(0), nullptr) << "the list bitmaps";
    CButton* button = combo->GetDropButton();
    // The button's definition gives only its width; it is set against the right edge of the combo
    // box, 10 + 120 - 24 = 106.
    EXPECT_EQ(button->GetX(), 10 + 120 - 24);
    EXPECT_EQ(button->GetWidth(), 24);
    EXPECT_TRUE(button->GetFlags() & CNTRL_CENTERV);
    EXPECT_FALSE(button->GetFlags() & CNTRL_HASBITMAP) << "the low flags are replaced";
    EXPECT_EQ(combo->GetFrame()->GetHeight(), 70);
    // The slider starts below the closed box and inside the list's frame: 10 + 20 + 5 = 35.
    EXPECT_EQ(combo->GetSlider()->GetY(), 35);
    EXPECT_TRUE(static_cast<int>(dialog));
    // Index 0 is the static, so selecting it gives access to the control that the id should find.
    // The text set earlier through the dialog is there as well.
    ASSERT_TRUE(combo->SetSelected(0));
    EXPECT_EQ(dialog.GetCtrl(kLabel), combo->GetSelectedControl());
    EXPECT_EQ(combo->GetSelectedControl()->GetText(), "Table");
    // Gone with the combo box's entries, the static is no longer found.
    combo->RemoveAll();
    EXPECT_EQ(dialog.GetCtrl(kLabel), nullptr);
    EXPECT_FALSE(dialog.SetText(kLabel, "Table"));
    dialog.Destroy();
}

TEST_F(DialogTest, ComboBoxWithoutHeightFailsTheDialog) {
    Load(
        " Create = 0, 100, 50, 300, 200, 0\n"
        " { = ComboboxEx, IDC_BOX\n"
        "  Create = 10, 10, 120, 0, 70, 20, 16, 16, NULL, 0\n"
        "  Text = Plain\n"
        " }\n");
    CDialog dialog;
    EXPECT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 0);
    EXPECT_FALSE(Registered(&dialog));
    // Searches the log directly because the combo box reports under its own category, which Logged
    // does not match. The id 4 is IDC_BOX.
    EXPECT_NE(LogText().find("gui.control.combobox - ERROR CComboboxEx::Create: invalid height (0) for id 4"),
              std::string::npos)
        << LogText();
}

// The nested Level chunks set both the depth of the tree and the columns at each depth. Items are
// then added by hand, since the definition holds none.
TEST_F(DialogTest, TreeViewsWithTheirLevelsSelectionBarAndExpandButtons) {
    Load(" Create = 0, 100, 50, 300, 200, 0\n"
         " { = TreeView, IDC_BOX\n"
         "  Create = 10, 10, 200, 100, 20, 16, 16, CNTRL_HASBITMAP\n"
         "  StartBitmaps = IDB_RED, IDB_RED, IDB_RED\n"
         "  { = Level\n"
         "   Indent = 20\n"
         "   Column = 80\n"
         "   Column = 40\n"
         "   { = Level\n"
         "    Indent = 15\n"
         "    Column = 90\n"
         "   }\n"
         "  }\n"
         "  ; only the first level at each depth counts\n"
         "  { = Level\n"
         "   Indent = 99\n"
         "  }\n"
         "  ExpandButton = 10, 10, -14, 0, IDB_RED, IDB_RED, IDB_RED, IDB_RED, CNTRL_HASBITMAP\n"
         " }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1) << LogText();
    auto* tree = dynamic_cast<TreeView*>(dialog.GetCtrl(kBox));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetItemHeight(), 20);

    TreeView::Item* a = tree->AddItem(nullptr, false, "A", nullptr, 0);
    ASSERT_NE(a, nullptr);
    TreeView::Item* a1 = tree->AddItem(a, true, "A1", nullptr, 0);
    ASSERT_NE(a1, nullptr);
    // The definition has two levels, and a1 is already on the second, so nothing can go under it.
    EXPECT_EQ(tree->AddItem(a1, true, "deeper", nullptr, 0), nullptr) << "two levels";
    TreeView::Item* b = tree->AddItem(nullptr, true, "B", nullptr, 0);
    ASSERT_TRUE(tree->SetSubItem(b, 1, "second"));
    // The top level has two Column items, so the valid indexes are 0 and 1.
    EXPECT_FALSE(tree->SetSubItem(b, 2, "third"));
    CControlBase* cell = nullptr;
    ASSERT_TRUE(tree->GetSubItem(b, 0, &cell));
    // Across it is the tree's 10 plus the indent of 20; the later Level with 99 had no effect.
    // Down it is 10 plus one row of 20, because A is collapsed and A1 takes up no row.
    EXPECT_EQ(std::make_pair(cell->GetX(), cell->GetY()), std::make_pair(30L, 30L));

    // A's collapsed button, red, 14 left of its cell; B has none.
    Redraw();
    // A's cell starts at 30, and the offset of -14 puts the button at 16. It is 10 high in a row
    // of 20, so it starts at 15. The second point is the same spot one row lower, at B. The third
    // is off the button and must stay clear until A is selected.
    EXPECT_EQ(Back().At(100 + 16 + 4, 50 + 15 + 4), 0xFFFF0000u);
    EXPECT_NE(Back().At(100 + 16 + 4, 50 + 35 + 4), 0xFFFF0000u);
    EXPECT_NE(Back().At(100 + 150, 50 + 15), 0xFFFF0000u);
    // The first row's bar from "StartBitmaps" once A is selected.
    ASSERT_TRUE(tree->SetSelection(a, true));
    Redraw();
    EXPECT_EQ(Back().At(100 + 150, 50 + 15), 0xFFFF0000u);
    dialog.Destroy();
}

// Both controls change what they show after creation: the ticker with the clock, the bar with its
// value. The test checks their internal bitmaps as well as the screen.
TEST_F(DialogTest, TickerAndProgressBarFromTheirDefinitions) {
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    // The bar's look comes from a template that must be registered before Create. Its name is
    // lower case here and mixed case in the definition, so the lookup ignores case.
    CompositeTemplate bar;
    bar.name = "dialog_test_bar";
    bar.SetPart(CompositeTemplate::Center, "red.png", 0, 0, 16, 16);
    ASSERT_TRUE(TemplateManager::Instance().AddTemplate(bar));
    Load(" Create = 0, 100, 50, 300, 200, 0\n"
         " { = Scrolltext, IDC_LABEL\n"
         "  Create = Hello, 10, 30, 120, 20, 4, 0\n"
         "  Delay = 40\n"
         "  Text = \"News ticker\"\n"
         "  Font = FONT_MAIN\n"
         " }\n"
         " { = ProgressEx, IDC_TWO\n"
         "  Create = Loading, 10, 60, 240, 20\n"
         "  Bitmap = IDB_BACK\n"
         "  { = Bar\n"
         "   BarBitmap = Dialog_Test_Bar\n"
         "   DisplayArea = 20, 5, 200, 10\n"
         "  }\n"
         " }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1) << LogText();

    // The text is rendered in the ticker's own font, and it runs.
    auto* ticker = dynamic_cast<CScrollText*>(dialog.GetCtrl(kLabel));
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->GetText(), "News ticker");
    ASSERT_NE(ticker->GetFont(), nullptr);
    ASSERT_NE(ticker->GetScrollBitmap(), nullptr);
    // The bitmap is the control's 120 pixels plus the width of the text, measured in the ticker's
    // own font.
    EXPECT_EQ(ticker->GetScrollBitmap()->GetWidth(), 120 + ticker->GetFont()->GetTextWidth("News ticker", -1, -1, 0));
    EXPECT_EQ(ticker->IsScrolling(), 1);
    Frame();
    // One Delay of 40 on the manual clock gives one step of 4, the step named in Create. The frame
    // before it lets the ticker start from the old time.
    clock.Advance(40);
    Tick(true);  // the frame time, as the main loop refreshes it
    Frame();
    EXPECT_EQ(ticker->GetScrollOffset(), 4);

    auto* progress = dynamic_cast<CProgressEx*>(dialog.GetCtrl(kTwo));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetText(), "Loading");
    double minimum = -1, maximum = -1;
    progress->GetRange(minimum, maximum);
    // The definition sets no range; the upper end is 1.0, so the value below is a fraction.
    EXPECT_EQ(maximum, 1.0);
    progress->SetValue(0.25);
    const testenv::Picture composed = testenv::PictureOf(progress->GetComposedBitmap());
    EXPECT_EQ(composed.At(0, 0), 0xFF0000FFu);
    // A quarter of the display area's 200 pixels is 50, so columns 20 to 69 are red. These two
    // checks take the last red column and the first blue one, which catches an error of a single
    // pixel.
    EXPECT_EQ(composed.At(20 + 49, 5), 0xFFFF0000u);
    EXPECT_EQ(composed.At(20 + 50, 5), 0xFF0000FFu);
    Redraw();
    // The point is at 20, 14 in the control: first column and last row of the display area, which
    // covers rows 5 to 14.
    EXPECT_EQ(Back().At(100 + 10 + 20, 50 + 60 + 14), 0xFFFF0000u);

    dialog.Destroy();
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}

namespace {

TEST_F(DialogTest, ListViewWithColumnsRowsAndBars) {
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    // Both columns use the same nine images and flags, so they differ only in title, width and
    // text area.
    const std::string bitmaps = "   Bitmap = IDB_RED, IDB_RED, IDB_RED, IDB_RED, IDB_RED, IDB_RED, IDB_RED, IDB_RED, "
                                "IDB_RED\n   Flags = 0\n";
    Load(" Create = 0, 100, 50, 300, 200, 0\n"
         " { = ListView, IDC_OK\n"
         "  Create = 10, 10, 200, 120, 20, 16, 16, 20, 0\n"
         "  StartBitmaps = IDB_RED, IDB_RED, IDB_RED\n"
         "  { = Slider\n"
         "   MouseWheelDelta = 2\n"
         "  }\n"
         "  { = Column\n"
         "   Create = TXT_NEWS, 120\n" +
         bitmaps +
         "  }\n"
         "  { = Column\n"
         "   Create = Plain, 60\n"
         "   TextArea = 4, 2, -1, -1\n" +
         bitmaps +
         "  }\n"
         "  Text = FONT_MAIN, Alice, 100\n"
         "  Text = FONT_MAIN, Bob, 20, extra\n"
         " }\n");
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, kWindowId, RecordCall, 0, nullptr), 1) << LogText();
    auto* list = dynamic_cast<ListView*>(dialog.GetCtrl(kOk));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetNumColumns(), 2);
    EXPECT_EQ(list->GetColumnText(0), "Big news");
    EXPECT_EQ(list->GetColumnText(1), "") << "titles have no fallback to the key";
    EXPECT_EQ(list->GetColumnWidth(1), 60);
    const CRect area = list->GetColumnTextArea(1);
    // The -1 values stand for the space that is left: 60 - 4 = 56 across and 20 - 2 = 18 down.
    EXPECT_EQ(std::vector<long>({area.left, area.top, area.Width(), area.Height()}),
              std::vector<long>({4, 2, 56, 18}));
    ASSERT_EQ(list->GetNumItems(), 2);
    CControlBase* cell = nullptr;
    ASSERT_TRUE(list->GetSubItem(1, 1, &cell));
    // The first field of a Text item is the font and the rest fill the columns in order, so row 1,
    // column 1 is Bob's 20.
    EXPECT_EQ(cell->GetText(), "20");
    // The definition doesn't ask for centring; the cells get it on their own.
    EXPECT_TRUE(cell->GetFlags() & CNTRL_CENTERV);
    EXPECT_EQ(cell->GetParentWindow(), &dialog);
    EXPECT_NE(LogText().find("ListView::SetSubItem: invalid subItemIndex(2)"), std::string::npos)
        << "the third text has no column: logged and skipped";
    // Header buttons get ids far above those of the dialog's own controls, so their notices can't
    // be mistaken for one of them.
    EXPECT_EQ(list->GetHeaderButton(1)->GetID(), kOk + 20001);

    // The slider's wheel delta came from its sub-chunk.
    list->GetSlider()->SetRange(0, 99, 10);
    list->GetSlider()->SetState(XGUI_RELEASED);
    list->GetSlider()->GuiMsgHandler(GUIMSG_WHEEL, -1, 0, 0, nullptr);
    EXPECT_EQ(list->GetSlider()->GetValue(), 2);
    dialog.Destroy();
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}

} // namespace
