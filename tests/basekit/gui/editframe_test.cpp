// An edit field in a window of the running frame: a click gives it the
// focus, typed characters and Ctrl+V (the character 0x16) reach it through
// the keyboard and the window manager, and its notices reach the owner;
// Tab and Shift+Tab between two filled fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/gui/controls/edit.h"
#include "basekit/gui/controls/validinput.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "platform/clipboard.h"
#include "platform/window.h"
#include "tests/support/guibench.h"

namespace {

using testenv::GuiCall;

class EditFrameTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        platform::ClearClipboard();
        ASSERT_EQ(window_.Create("", kWindow, 100, 100, 300, 60, 0), 1);
        ASSERT_EQ(edit_.Create(kEdit, "", 10, 10, 200, 24, 4, 0), 1);
        ASSERT_EQ(other_.Create(kOther, "", 10, 36, 200, 20, 20, 0), 1);
        for (Edit* edit : {&edit_, &other_}) {
            window_.AddCntrl(edit, 0);
            edit->SetParent(kWindow, &window_);
        }
        Add(&window_);
        Frame();
        TakeCalls();
    }
    void TearDown() override {
        platform::ClearClipboard();
        ValidInput::Instance().ResetFilters();
        GuiBenchTest::TearDown();
    }
    static std::vector<long> Messages(const std::vector<GuiCall>& calls) {
        std::vector<long> out;
        for (const GuiCall& call : calls) out.push_back(call.message);
        return out;
    }

    static constexpr long kWindow = 3;
    static constexpr long kEdit = 40;
    static constexpr long kOther = 41;
    CWindow window_;
    Edit edit_;
    Edit other_;
};

TEST_F(EditFrameTest, ClickTypeAndPaste) {
    testenv::WriteFile("filters.xrs", "{ = ValidInput\n Digits = 0-9\n}\n");
    ASSERT_TRUE(ValidInput::Instance().LoadConfig("filters.xrs"));
    ASSERT_TRUE(edit_.SetValidInputFilter("Digits"));
    ASSERT_TRUE(edit_.SetRegularExpression("^[0-9]{0,3}$"));

    MoveTo(150, 120);  // the edit arms on a hover with the button up
    LeftDown(150, 120);
    LeftUp(150, 120);
    EXPECT_EQ(window_.GetFocus(), &edit_);
    EXPECT_TRUE(edit_.IsCaretActive());
    TakeCalls();

    TypeText("1");
    TypeText("x");
    const std::vector<GuiCall> typed = TakeCalls();
    ASSERT_EQ(Messages(typed), (std::vector<long>{GUIMSG_KEY, GUIMSG_TEXTCHANGED, GUIMSG_KEY}));
    EXPECT_EQ(typed.front().a, kEdit);

    // Each pasted digit passes alone, the whole text would not: refused.
    ASSERT_TRUE(platform::SetClipboardText("234"));
    TypeText("\x16");
    EXPECT_EQ(Messages(TakeCalls()), (std::vector<long>{GUIMSG_KEY}));
    ASSERT_TRUE(platform::SetClipboardText("23"));
    TypeText("\x16");
    EXPECT_EQ(Messages(TakeCalls()), (std::vector<long>{GUIMSG_KEY, GUIMSG_TEXTCHANGED}));
    EXPECT_EQ(edit_.GetText(), "123");

    KeyPress(platform::VK_BACK);
    EXPECT_EQ(Messages(TakeCalls()), (std::vector<long>{GUIMSG_TEXTCHANGED}));
    EXPECT_EQ(edit_.GetText(), "12");

    // A press elsewhere in the window ends the editing.
    MoveTo(290, 150);
    LeftDown(290, 150);
    LeftUp(290, 150);
    EXPECT_FALSE(edit_.IsCaretActive());
    EXPECT_EQ(edit_.GetState(), XGUI_RELEASED);
    TypeText("5");
    EXPECT_EQ(edit_.GetText(), "12");
}

// A filled field reached by Tab or Shift+Tab takes the typing behind its
// text; a field given the focus back once its window is active again (a box
// over it has gone) keeps its caret where it stood.
TEST_F(EditFrameTest, TabPutsTheCaretBehindTheTextAndAFocusGivenBackKeepsItsPlace) {
    edit_.SetText("12");
    other_.SetText("Spin");
    window_.SetFocus(&edit_);
    KeyPress(platform::VK_TAB);
    EXPECT_EQ(window_.GetFocus(), &other_);
    TypeText("qa");
    EXPECT_EQ(other_.GetText(), "Spinqa");
    KeyDown(platform::VK_SHIFT);
    KeyPress(platform::VK_TAB);
    KeyUp(platform::VK_SHIFT);
    EXPECT_EQ(window_.GetFocus(), &edit_);
    TypeText("3");
    EXPECT_EQ(edit_.GetText(), "123");

    KeyPress(platform::VK_LEFT);
    window_.GuiMsgHandler(GUIMSG_ACTIVATE, kWindow, 0, 0, nullptr);
    EXPECT_EQ(window_.GetFocus(), nullptr);
    window_.GuiMsgHandler(GUIMSG_ACTIVATE, kWindow, 0, 1, nullptr);
    EXPECT_EQ(window_.GetFocus(), &edit_);
    TypeText("9");
    EXPECT_EQ(edit_.GetText(), "1293");
}

} // namespace
