// The message box as a player meets it, on the GUI test bench with the
// demo brand kit: opened from its resource file, its title, text, icon and
// buttons checked by their pixels, buttons clicked through posted mouse
// messages, the closing message and "GUI_CONFIRM" (offline mixer).
#include "lobbykit/dialogs/messagedialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/resources/resdata.h"
#include "platform/window.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "lobbykit/sound/soundplayer.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/guibench.h"

namespace {

using common::MessageDialog;
using common::SoundPlayer;

constexpr uint32_t kBackground = 0xFF364268;  // the box, inside its two-pixel frame
constexpr uint32_t kTitleBar = 0xFF141A2C;
constexpr uint32_t kOkGreen = 0xFF288C3C;    // the button of Return: OK, No in a question
constexpr uint32_t kCancelRed = 0xFF962828;  // Cancel, Yes

// Where things are in the box without checkbox (220, 210; 360 x 180).
constexpr int kX = 220;
constexpr int kY = 210;

class MessageDialogTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        platform::ail_test::SetOffline(true);
        soundtest::CopyBrandKit();
        SoundPlayer& player = SoundPlayer::Instance();
        ASSERT_TRUE(player.Init());
        ASSERT_TRUE(player.LoadDefineFile("xrs/sound_defines.xrs"));
        player.Enable(true);
    }
    void TearDown() override {
        SoundPlayer::Instance().Exit();
        platform::ail_test::SetOffline(false);
        GuiBenchTest::TearDown();
    }
    // The box's window; null when none is registered.
    CDialog* Box() {
        for (CWindowBase* window : Manager().GetWindowList()) {
            if (auto* dialog = dynamic_cast<CDialog*>(window)) return dialog;
        }
        return nullptr;
    }
    long State(long control) {
        CControlBase* found = Box() ? Box()->GetCtrl(control) : nullptr;
        return found ? found->GetState() : -1;
    }
    void Click(int x, int y) {
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
    }
    // The published messages of these names.
    std::vector<std::string> Messages(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const std::string& line : TakePublished()) {
            const std::string name = line.substr(0, line.find(' '));
            if (std::find(names.begin(), names.end(), name) != names.end()) out.push_back(line);
        }
        return out;
    }
    // The frequency of what the sound player plays now.
    double Heard() { return soundtest::Hz(soundtest::Mix(clock, 100)); }
    bool Logged(const std::string& line) const {
        return LogText().find("common.messagedialog - ERROR " + line + "\n") != std::string::npos;
    }
};

TEST_F(MessageDialogTest, OpensFromTheKitWithItsTitleTextAndIconAndClosesByAClick) {
    MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", "", ""));
    TakePublished();
    ASSERT_TRUE(box.Show("Leave the table", "Your seat stays free for two minutes. Do you want to leave now?", 2,
                         MessageDialog::DIALOG_TYPE_YES_NO, false, false));
    EXPECT_TRUE(box.IsShowing());
    EXPECT_EQ(Messages({"MessageDialog.OnShow", "Box.Closed"}), (std::vector<std::string>{"MessageDialog.OnShow "}));  // one empty argument
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetID(), MessageDialog::kWindow);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0);  // no quitting while the box is open
    EXPECT_EQ(box.GetResult(), MessageDialog::DIALOG_RESULT_NONE);

    Redraw();
    const testenv::Picture back = Back();
    // The icon: the error picture of the sheet, every opaque pixel of it.
    Bitmap* sheet = BitmapManager::Instance().LoadShared("gfx/messagedialog.png");
    ASSERT_NE(sheet, nullptr);
    const testenv::Picture icons = testenv::PictureOf(sheet);
    testenv::Picture shown, expected;
    shown.width = expected.width = 48;
    shown.height = expected.height = 48;
    shown.pixels.resize(48 * 48 * 4);
    expected.pixels.resize(48 * 48 * 4);
    int opaque = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const uint32_t source = icons.At(96 + x, y);
            shown.Set(x, y, back.At(kX + 16 + x, kY + 48 + y));
            expected.Set(x, y, (source >> 24) == 0xFF ? source : back.At(kX + 16 + x, kY + 48 + y));
            opaque += (source >> 24) == 0xFF;
        }
    }
    BitmapManager::Instance().Destroy(sheet);
    EXPECT_GT(opaque, 1000);
    EXPECT_TRUE(testenv::SamePicture(shown, expected, "messagedialog-icon"));
    // The title in white on the title bar, from its text area's left edge.
    const render::Rectangle<int> title = InkBox(back, render::Rectangle<int>(kX, kY, 360, 32), kTitleBar);
    EXPECT_GE(title.x, kX + 12);
    EXPECT_GT(title.width, 80);
    EXPECT_LT(title.height, 20);
    // The text, word-wrapped into its area.
    const render::Rectangle<int> text = InkBox(back, render::Rectangle<int>(kX + 80, kY + 40, 278, 92), kBackground);
    EXPECT_GE(text.x, kX + 80);
    EXPECT_GT(text.height, 25);  // more than one line
    EXPECT_LE(text.x + text.width, kX + 344);
    // Yes and No; the OK button between them is hidden.
    EXPECT_EQ(back.At(kX + 72, kY + 138), kCancelRed);
    EXPECT_EQ(back.At(kX + 288, kY + 164), kOkGreen);
    EXPECT_EQ(back.At(kX + 180, kY + 151), kBackground);

    Click(kX + 240, kY + 151);  // No
    EXPECT_EQ(Messages({"MessageDialog.OnShow", "Box.Closed"}), (std::vector<std::string>{"Box.Closed NO"}));
    EXPECT_FALSE(box.IsShowing());
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(box.GetResult(), MessageDialog::DIALOG_RESULT_NO);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 1);
    EXPECT_NEAR(Heard(), 880, 880 * 0.03);  // GUI_CONFIRM
}

TEST_F(MessageDialogTest, EachButtonSetShowsItsButtonsAndEachButtonItsResult) {
    MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", "Box.Shown", ""));
    constexpr long kOk = 100001, kYes = 100006, kNo = 100007, kCancel = 100008, kOk2 = 100009;
    const struct Case {
        MessageDialog::DIALOG_TYPE type;
        std::vector<long> shown;
        int clickX;  // 0: the button message instead
        const char* message;
        const char* closed;
        MessageDialog::DIALOG_RESULT result;
    } cases[] = {
        {MessageDialog::DIALOG_TYPE_OK, {kOk}, kX + 180, nullptr, "Box.Closed OK", MessageDialog::DIALOG_RESULT_OK},
        {MessageDialog::DIALOG_TYPE_OK_CANCEL,
         {kOk2, kCancel},
         kX + 120,
         nullptr,
         "Box.Closed OK",
         MessageDialog::DIALOG_RESULT_OK},
        {MessageDialog::DIALOG_TYPE_OK_CANCEL,
         {kOk2, kCancel},
         kX + 240,
         nullptr,
         "Box.Closed CANCEL",
         MessageDialog::DIALOG_RESULT_CANCEL},
        {MessageDialog::DIALOG_TYPE_YES_NO,
         {kYes, kNo},
         kX + 120,
         nullptr,
         "Box.Closed YES",
         MessageDialog::DIALOG_RESULT_YES},
        {MessageDialog::DIALOG_TYPE_YES_NO,
         {kYes, kNo},
         0,
         "MessageDialog.Button.No",
         "Box.Closed NO",
         MessageDialog::DIALOG_RESULT_NO},
        {MessageDialog::DIALOG_TYPE_OK,
         {kOk},
         0,
         "MessageDialog.Button.Cancel",
         "Box.Closed CANCEL",
         MessageDialog::DIALOG_RESULT_CANCEL},
        {MessageDialog::DIALOG_TYPE_OK_CANCEL,
         {kOk2, kCancel},
         0,
         "MessageDialog.Button.Ok",
         "Box.Closed OK",
         MessageDialog::DIALOG_RESULT_OK},
        {MessageDialog::DIALOG_TYPE_YES_NO,
         {kYes, kNo},
         0,
         "MessageDialog.Button.Yes",
         "Box.Closed YES",
         MessageDialog::DIALOG_RESULT_YES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closed + std::string(c.message ? " by message" : " by click"));
        ASSERT_TRUE(box.Show("Title", "Text", 0, c.type, false, false));
        EXPECT_EQ(box.GetResult(), MessageDialog::DIALOG_RESULT_NONE);
        EXPECT_EQ(Messages({"Box.Shown", "Box.Closed"}), (std::vector<std::string>{"Box.Shown "}));
        for (long id : {kOk, kYes, kNo, kCancel, kOk2}) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(State(id), shown ? XGUI_RELEASED : XGUI_HIDDEN) << id;
        }
        EXPECT_EQ(State(100005), -1);  // this layout has no checkbox part
        if (c.message)
            soundtest::Deliver(c.message, {"ignored"});
        else
            Click(c.clickX, kY + 151);
        EXPECT_EQ(Messages({"Box.Shown", "Box.Closed"}), (std::vector<std::string>{c.closed}));
        EXPECT_EQ(box.GetResult(), c.result);
        EXPECT_FALSE(box.IsShowing());
        EXPECT_NEAR(Heard(), 880, 880 * 0.03);
    }
}

// In every set of buttons of both layouts the button that Return presses
// has the kit's green and the other one its red: OK, and in a question No,
// the safe answer that Return gives.
TEST_F(MessageDialogTest, TheButtonThatReturnPressesHasTheKitsGreen) {
    struct Button {
        int x;  // in the box
        const char* result;
    };
    const struct {
        MessageDialog::DIALOG_TYPE type;
        std::vector<Button> buttons;
    } sets[] = {
        {MessageDialog::DIALOG_TYPE_OK, {{130, "OK"}}},
        {MessageDialog::DIALOG_TYPE_YES_NO, {{70, "YES"}, {190, "NO"}}},
        {MessageDialog::DIALOG_TYPE_OK_CANCEL, {{70, "OK"}, {190, "CANCEL"}}},
    };
    for (const bool checkbox : {false, true}) {
        MessageDialog box;
        ASSERT_TRUE(box.Init("Box.Closed", "", checkbox ? "Box.Ticked" : ""));
        const int top = checkbox ? 195 + 166 : kY + 136;  // the buttons' top edge on the screen
        for (const auto& set : sets) {
            ASSERT_TRUE(box.Show("Title", "Text", 0, set.type, checkbox, false));
            Redraw();
            const testenv::Picture back = Back();
            std::string green;
            for (const Button& button : set.buttons) {
                SCOPED_TRACE(std::string(button.result) + (checkbox ? " with the checkbox" : ""));
                const uint32_t look = back.At(kX + button.x + 3, top + 3);
                EXPECT_TRUE(look == kOkGreen || look == kCancelRed) << std::hex << look;
                if (look == kOkGreen) {
                    EXPECT_EQ(green, "") << "two green buttons";
                    green = button.result;
                }
            }
            TakePublished();
            KeyPress(platform::VK_RETURN);
            Frame(2);
            EXPECT_EQ(Messages({"Box.Closed"}), (std::vector<std::string>{"Box.Closed " + green}))
                << "Return does not press the green button" << (checkbox ? " (with the checkbox)" : "");
        }
    }
}

TEST_F(MessageDialogTest, TheCheckboxLayoutReportsTheCheckbox) {
    MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", "Box.Shown", "Box.DontShow"));
    ASSERT_TRUE(box.Show("Tip", "The table opens in its own window.", 0, MessageDialog::DIALOG_TYPE_OK, true, false));
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetID(), MessageDialog::kWindowWithCheckbox);
    // The part and its checkbox start cleared.
    EXPECT_EQ(State(100005), XGUI_UNCHECKED);
    EXPECT_EQ(State(100011), XGUI_UNCHECKED);
    const int boxX = kX + 80 + 8, boxY = 195 + 132 + 2 + 8;  // the checkbox's box
    Redraw();
    EXPECT_EQ(Back().At(boxX - 7, boxY), 0xFF5A5A5A);  // the box's frame
    TakePublished();
    Click(boxX, boxY);
    EXPECT_EQ(Messages({"Box.DontShow", "Box.Closed"}), (std::vector<std::string>{"Box.DontShow 1"}));
    EXPECT_TRUE(box.IsShowing());
    Click(boxX, boxY);
    EXPECT_EQ(Messages({"Box.DontShow", "Box.Closed"}), (std::vector<std::string>{"Box.DontShow 0"}));
    Click(kX + 180, 195 + 181);  // OK
    EXPECT_EQ(Messages({"Box.DontShow", "Box.Closed"}), (std::vector<std::string>{"Box.Closed OK"}));

    // Without the checkbox asked for, its part is hidden.
    ASSERT_TRUE(box.Show("Tip", "Text", 0, MessageDialog::DIALOG_TYPE_OK, false, false));
    EXPECT_EQ(State(100005), XGUI_HIDDEN);
    EXPECT_EQ(State(100011), XGUI_HIDDEN);
    Redraw();
    EXPECT_EQ(Back().At(boxX - 7, boxY), kBackground);
    box.Destroy();
    EXPECT_EQ(Messages({"Box.DontShow", "Box.Closed"}), std::vector<std::string>());
}

TEST_F(MessageDialogTest, QuitRequestsComeBackAsTheBoxWasToldAndARefusedShowChangesNothing) {
    MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", "", ""));
    // Restore quit: what was set before the box opened comes back.
    xEnableUserWantToQuit(0);
    ASSERT_TRUE(box.Show("One", "Text", 0, MessageDialog::DIALOG_TYPE_OK, false, true));
    // A second Show is refused and leaves the open box alone.
    EXPECT_FALSE(box.Show("Two", "Text", 1, MessageDialog::DIALOG_TYPE_YES_NO, false, false));
    EXPECT_TRUE(Logged("Show: Message box is already showing."));
    EXPECT_EQ(State(100001), XGUI_RELEASED);
    box.Destroy();
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0);
    EXPECT_EQ(box.GetResult(), MessageDialog::DIALOG_RESULT_NONE);  // closed without a result
    // Without restore quit, closing lets the player quit whatever was set before.
    ASSERT_TRUE(box.Show("One", "Text", 0, MessageDialog::DIALOG_TYPE_OK, false, false));
    box.Destroy();
    EXPECT_EQ(xIsEnableUserWantToQuit(), 1);
    EXPECT_EQ(Messages({"Box.Closed"}), std::vector<std::string>());
}

// The button messages act only while this box is open: a closed box plays
// no sound, sends no result and leaves quit requests alone.
TEST_F(MessageDialogTest, ButtonMessagesPressOnlyAnOpenBox) {
    MessageDialog open, closed;
    ASSERT_TRUE(open.Init("Open.Closed", "", ""));
    ASSERT_TRUE(closed.Init("Closed.Closed", "", ""));
    soundtest::Mix(clock, 200);
    xEnableUserWantToQuit(0);
    soundtest::Deliver("MessageDialog.Button.Ok");
    EXPECT_EQ(Messages({"Open.Closed", "Closed.Closed"}), std::vector<std::string>());
    EXPECT_EQ(soundtest::Peak(soundtest::Mix(clock, 100)), 0);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0);
    EXPECT_EQ(closed.GetResult(), MessageDialog::DIALOG_RESULT_NONE);

    ASSERT_TRUE(open.Show("Title", "Text", 3, MessageDialog::DIALOG_TYPE_OK_CANCEL, false, false));
    soundtest::Deliver("MessageDialog.Button.Cancel");
    EXPECT_EQ(Messages({"Open.Closed", "Closed.Closed"}), (std::vector<std::string>{"Open.Closed CANCEL"}));
    EXPECT_EQ(closed.GetResult(), MessageDialog::DIALOG_RESULT_NONE);
}

TEST_F(MessageDialogTest, WithoutItsLayoutTheBoxNeverOpensAndNothingStaysHalfBuilt) {
    ASSERT_TRUE(std::filesystem::remove("xrs/gui_common_messagedialog.xrs"));
    MessageDialog box;
    EXPECT_FALSE(box.Init("Box.Closed", "", ""));
    EXPECT_TRUE(Logged("Init: Failed to load xrs/gui_common_messagedialog.xrs"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(box.Show("Title", "Text", 0, MessageDialog::DIALOG_TYPE_OK, false, false));
        EXPECT_FALSE(box.IsShowing());
        EXPECT_EQ(Box(), nullptr);
    }
    EXPECT_FALSE(Logged("Show: Message box is already showing."));
    EXPECT_NE(LogText().find("common.messagedialog - ERROR Show: Couldn't create dlg.\n"), std::string::npos);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 1);
}

// Without a closed message nothing is sent; an empty word sends the message
// without argument.
TEST_F(MessageDialogTest, MessagesWithoutNamesOrArguments) {
    MessageDialog silent, named;
    ASSERT_TRUE(silent.Init("", "", ""));
    ASSERT_TRUE(named.Init("Box.Closed", "", "Box.Ticked"));
    ASSERT_TRUE(silent.Show("Title", "Text", 0, MessageDialog::DIALOG_TYPE_OK, false, false));
    Click(kX + 180, kY + 151);
    EXPECT_FALSE(silent.IsShowing());
    EXPECT_EQ(silent.GetResult(), MessageDialog::DIALOG_RESULT_OK);
    silent.SendCheckboxMsg("1");
    named.SendClosedMsg("");
    named.SendCheckboxMsg("");
    named.SendShowedMsg("x");
    EXPECT_EQ(Messages({"Box.Closed", "Box.Ticked", "MessageDialog.OnShow"}),
              (std::vector<std::string>{"MessageDialog.OnShow ", "Box.Closed", "Box.Ticked", "MessageDialog.OnShow x"}));
}

// A page behind the box whose field holds the focus, with its own Return
// and Escape buttons, as the installer's key-code page has them.
const char kPage[] =
    "{ = Defines\n IDW_PAGE = 700\n IDC_FIELD = 701\n IDC_NEXT = 702\n IDC_CANCEL = 703\n}\n"
    "{ = Window, IDW_PAGE\n Create = 0, 100, 100, 600, 400, 0\n"
    " { = Edit, IDC_FIELD\n  Create = \"\", 20, 20, 300, 24, 100, 0\n }\n"
    " { = Button, IDC_NEXT\n  Create = \"Next\", 400, 350, 90, 30, XKEY_ENTER, 0\n }\n"
    " { = Button, IDC_CANCEL\n  Create = \"Cancel\", 500, 350, 90, 30, XKEY_ESC, 0\n }\n}\n";

std::vector<long> pageClicks;

void PageCallback(long message, long, long control, long, void*) {
    if (message == GUIMSG_CLICKED) pageClicks.push_back(control);
}

// Return and Escape act on the open box, whichever control of the window
// behind held the keys before: Return is OK, and No in a question (the safe
// answer, as Escape); Escape is No, Cancel, and OK where OK is the only
// button. The field and the buttons behind take neither; once the box has
// gone, the field has the keys back with its caret where it stood.
TEST_F(MessageDialogTest, ReturnAndEscapeAnswerTheOpenBoxOverAFocusedFieldBehindIt) {
    testenv::WriteFile("page.xrs", kPage);
    CResData data;
    ASSERT_EQ(data.Load("page.xrs"), 1);
    CDialog page;
    ASSERT_EQ(page.Create(&data, 700, &PageCallback, 0, nullptr), 1) << LogText();
    auto* field = dynamic_cast<Edit*>(page.GetCtrl(701));
    ASSERT_NE(field, nullptr);
    MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", "", ""));
    const struct {
        MessageDialog::DIALOG_TYPE type;
        unsigned key;
        const char* closed;
    } cases[] = {
        {MessageDialog::DIALOG_TYPE_OK, platform::VK_RETURN, "Box.Closed OK"},
        {MessageDialog::DIALOG_TYPE_OK, platform::VK_ESCAPE, "Box.Closed OK"},
        {MessageDialog::DIALOG_TYPE_YES_NO, platform::VK_RETURN, "Box.Closed NO"},
        {MessageDialog::DIALOG_TYPE_YES_NO, platform::VK_ESCAPE, "Box.Closed NO"},
        {MessageDialog::DIALOG_TYPE_OK_CANCEL, platform::VK_RETURN, "Box.Closed OK"},
        {MessageDialog::DIALOG_TYPE_OK_CANCEL, platform::VK_ESCAPE, "Box.Closed CANCEL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closed + std::string(c.key == platform::VK_RETURN ? " by Return" : " by Escape"));
        page.SetFocus(field);
        TypeText("ab");
        ASSERT_EQ(field->GetText(), "ab");
        pageClicks.clear();
        ASSERT_TRUE(box.Show("Title", "Text", 0, c.type, false, false));
        TakePublished();
        KeyPress(c.key);
        Frame(2);
        EXPECT_EQ(Messages({"Box.Closed"}), (std::vector<std::string>{c.closed}));
        EXPECT_FALSE(box.IsShowing());
        EXPECT_EQ(pageClicks, std::vector<long>()) << "a button behind the box took the key";
        EXPECT_EQ(field->GetText(), "ab");
        EXPECT_EQ(page.GetFocus(), field);
        TypeText("c");
        EXPECT_EQ(field->GetText(), "abc");
        KeyPress(c.key);
        Frame(2);
        EXPECT_EQ(pageClicks, (std::vector<long>{c.key == platform::VK_RETURN ? 702L : 703L}));
        field->SetText("");
    }
    page.Destroy();
    data.Free();
}

}  // namespace
