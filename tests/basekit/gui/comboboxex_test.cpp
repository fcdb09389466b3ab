// CComboboxEx on the GUI test bench: the layout of the list, the frame and
// the slider, the selection and its notices, type-ahead, the drop button,
// row clicks, scrolling and what the head and the open list draw.
#include "basekit/gui/controls/comboboxex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "basekit/gui/controls/statictext.h"
#include "platform/clock.h"
#include "tests/basekit/gui/slidertest.h"

namespace {

using controltest::SliderFixture;
using testenv::GuiCall;

constexpr long kComboId = 30;
// The combo box at (10, 10), 120 × 20, list height 70 (three rows of 60),
// drop button 20 wide, slider 16 wide.
constexpr long kComboX = 10;
constexpr long kComboY = 10;
constexpr long kComboWidth = 120;
constexpr long kComboHeight = 20;
constexpr long kListTop = kComboY + kComboHeight;

constexpr uint32_t kComboBlue = 0xFF0000FF;
constexpr uint32_t kComboGreen = 0xFF00FF00;
constexpr uint32_t kComboRed = 0xFFFF0000;
constexpr uint32_t kComboGrey = 0xFF808080;

class ComboboxExTest : public SliderFixture {
protected:
    void SetUp() override {
        SliderFixture::SetUp();
        const BitmapClip* drop = ClipOf(MakeBitmap(20, 20, kComboGrey));
        Manager().SetDefaultDrop(drop, drop, drop, drop);
        ASSERT_EQ(combo.Create(kComboId, kComboX, kComboY, kComboWidth, kComboHeight, 70, 20, 16, 16, XKEY_NONE, 0), 1);
        window.AddCntrl(&combo, 0);
    }
    void TearDown() override {
        window.RemoveCntrl(&combo);
        Manager().SetDefaultDrop(nullptr, nullptr, nullptr, nullptr);
        SliderFixture::TearDown();
    }
    void AddTexts(const std::vector<std::string>& texts) { combo.Add(texts); }
    // Entries without text: only their list bitmaps show.
    void AddBlank(int count) {
        for (int i = 0; i < count; ++i) {
            auto* entry = new CStatic;
            entry->Create("", 0, 0, kComboWidth, kComboHeight, CNTRL_HASBITMAP);
            ASSERT_EQ(combo.Add(entry), 1);
        }
    }
    void Type(const std::string& character) {
        KeyboardEvent event(KeyboardEvent::STATE_PRESSED, false, character, XKEY_NONE);
        combo.GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(&event), nullptr);
    }
    // A click on the drop button (window coordinates of its middle).
    void ClickDropButton() {
        Press(combo, kComboX + kComboWidth - 10, kComboY + 10);
        Mouse(combo, kComboX + kComboWidth - 10, kComboY + 10, 0);
    }
    std::vector<GuiCall> SelectionNotices() {
        std::vector<GuiCall> found;
        for (const GuiCall& call : Calls()) {
            if (call.message == GUIMSG_SELECTIONCHANGED) found.push_back(call);
        }
        return found;
    }
    // The screen's pixels of a rectangle in window coordinates.
    testenv::Picture Cut(const testenv::Picture& screen, long x, long y, int w, int h) {
        testenv::Picture cut;
        cut.width = w;
        cut.height = h;
        cut.pixels.resize(static_cast<size_t>(w) * h * 4);
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) cut.Set(i, j, screen.At(kWindowX + x + i, kWindowY + y + j));
        }
        return cut;
    }
    // Rows of colours, 20 high, left part of a width and the rest in the
    // frame's colour.
    static testenv::Picture Rows(const std::vector<uint32_t>& colours, int rowWidth, int w, int h, uint32_t rest) {
        testenv::Picture expected;
        expected.width = w;
        expected.height = h;
        expected.pixels.resize(static_cast<size_t>(w) * h * 4);
        for (int j = 0; j < h; ++j) {
            const size_t row = static_cast<size_t>(j / kComboHeight);
            for (int i = 0; i < w; ++i) expected.Set(i, j, row < colours.size() && i < rowWidth ? colours[row] : rest);
        }
        return expected;
    }

    CComboboxEx combo;
};

TEST_F(ComboboxExTest, ListHeightIsWholeRowsAndTheFrameFollowsTheEntries) {
    EXPECT_EQ(combo.GetListHeight(), 60);
    const CRect& area = combo.GetDropListArea();
    EXPECT_EQ(std::make_tuple(area.left, area.top, area.right, area.bottom),
              std::make_tuple(kComboX, kListTop, kComboX + kComboWidth, kListTop + 60));
    // The parts report to the combo box and carry ids derived from its id.
    EXPECT_EQ(combo.GetDropButton()->GetID(), kComboId + 10003);
    EXPECT_EQ(combo.GetDropButton()->GetMessagingTarget(), kComboId);
    EXPECT_EQ(combo.GetDropButton()->GetX(), kComboX + kComboWidth - 20);
    EXPECT_EQ(combo.GetSlider()->GetID(), kComboId);
    EXPECT_EQ(combo.GetSlider()->GetMessagingTarget(), kComboId);
    EXPECT_EQ(combo.GetSlider()->GetUpButton()->GetID(), kComboId + 10000);
    EXPECT_EQ(combo.GetSlider()->GetX(), kComboX + kComboWidth - 16);
    EXPECT_EQ(combo.GetFrame()->GetState(), XGUI_HIDDEN);

    AddTexts({"one", "two"});
    EXPECT_FALSE(combo.NeedsSlider());
    EXPECT_EQ(combo.GetFrame()->GetHeight(), 40) << "sized to the entries";
    AddTexts({"three"});
    EXPECT_FALSE(combo.NeedsSlider());
    EXPECT_EQ(combo.GetFrame()->GetHeight(), 60);
    AddTexts({"four", "five"});
    EXPECT_TRUE(combo.NeedsSlider());
    EXPECT_EQ(combo.GetFrame()->GetHeight(), 60);
    long minimum = 0, maximum = 0, page = 0;
    combo.GetSlider()->GetRange(minimum, maximum, page);
    EXPECT_EQ(std::make_tuple(minimum, maximum, page), std::make_tuple(0L, 4L, 3L));
    EXPECT_EQ(combo.GetSelectedIndex(), -1) << "adding selects nothing";

    combo.SetFrameHeight(5);
    EXPECT_EQ(combo.GetFrame()->GetHeight(), 70);
    EXPECT_EQ(combo.GetFrame()->GetY(), kListTop);
    EXPECT_EQ(combo.GetSlider()->GetY(), kListTop + 5);
    EXPECT_EQ(combo.GetSlider()->GetHeight(), 60);

    // Everything moves together.
    combo.SetPos(kComboX + 5, kComboY + 7);
    EXPECT_EQ(combo.GetDropButton()->GetX(), kComboX + 5 + kComboWidth - 20);
    EXPECT_EQ(combo.GetSlider()->GetY(), kListTop + 7 + 5);
    EXPECT_EQ(combo.GetFrame()->GetY(), kListTop + 7);
    EXPECT_EQ(combo.GetDropListArea().top, kListTop + 7);
}

TEST_F(ComboboxExTest, CreateRefusesSizesThatLeaveNoRows) {
    const struct {
        long height;
        long listHeight;
    } cases[] = {{0, 70}, {-20, 70}, {20, -1}};
    for (const auto& c : cases) {
        CComboboxEx bad;
        EXPECT_EQ(bad.Create(kComboId + 1, 0, 0, 100, c.height, c.listHeight, 20, 16, 16, XKEY_NONE, 0), 0)
            << c.height << " " << c.listHeight;
        EXPECT_EQ(bad.GetSlider(), nullptr);
    }
    EXPECT_TRUE(Logged("gui.control.combobox - ERROR CComboboxEx::Create: invalid height (0) for id 31")) << LogText();
    EXPECT_TRUE(Logged("CComboboxEx::Create: invalid list height (-1) for id 31"));
    // A list lower than one row has no rows but works.
    CComboboxEx low;
    ASSERT_EQ(low.Create(kComboId + 2, 0, 0, 100, 20, 15, 20, 16, 16, XKEY_NONE, 0), 1);
    EXPECT_EQ(low.GetListHeight(), 0);
    low.Add("one");
    EXPECT_TRUE(low.NeedsSlider());
}

TEST_F(ComboboxExTest, SelectionChangesAreAnnouncedOnce) {
    AddTexts({"Red", "Black", "Green"});
    EXPECT_TRUE(combo.SetSelected(1));
    EXPECT_EQ(combo.GetSelectedControl()->GetText(), "Black");
    EXPECT_EQ(SelectionNotices(), (std::vector<GuiCall>{{GUIMSG_SELECTIONCHANGED, kWindowId, kComboId, 0, nullptr}}));
    EXPECT_TRUE(combo.SetSelected(1));
    EXPECT_TRUE(SelectionNotices().empty()) << "the same index sends nothing";
    EXPECT_FALSE(combo.SetSelected(3));
    EXPECT_FALSE(combo.SetSelected(-2));
    EXPECT_EQ(combo.GetSelectedIndex(), 1);

    EXPECT_TRUE(combo.SetSelected("Green"));
    EXPECT_EQ(combo.GetSelectedIndex(), 2);
    EXPECT_FALSE(combo.SetSelected("green")) << "texts compare with case";
    EXPECT_FALSE(combo.SetSelected(static_cast<const char*>(nullptr)));
    EXPECT_EQ(SelectionNotices().size(), 1u);

    EXPECT_TRUE(combo.SetSelected(-1));
    EXPECT_EQ(combo.GetSelectedControl(), nullptr);
    EXPECT_EQ(SelectionNotices().size(), 1u);

    combo.SetSelected(0);
    Calls();
    EXPECT_EQ(combo.RemoveAll(), 1);
    EXPECT_EQ(combo.GetItemCount(), 0);
    EXPECT_EQ(combo.GetSelectedIndex(), -1);
    EXPECT_EQ(combo.GetSelectedControl(), nullptr);
    EXPECT_EQ(combo.GetFirstVisible(), 0);
    EXPECT_TRUE(SelectionNotices().empty()) << "RemoveAll sends nothing";
    AddTexts({"Blue"});
    EXPECT_EQ(combo.GetSelectedIndex(), -1);
    EXPECT_EQ(combo.Add(static_cast<CControlBase*>(nullptr)), 0);
}

TEST_F(ComboboxExTest, TypingSelectsTheFirstEntryWithThatLetter) {
    AddTexts({"alpha", "beta", "Bravo", "\xC3\x89lan", "", "charlie"});
    Type("b");
    EXPECT_EQ(combo.GetSelectedIndex(), -1) << "only while focused";

    window.SetFocus(&combo);
    ASSERT_TRUE(combo.IsFocused());
    ASSERT_FALSE(combo.IsListOpen());
    Type("B");
    EXPECT_EQ(combo.GetSelectedIndex(), 1) << "either case, the first that matches";
    EXPECT_EQ(SelectionNotices().size(), 1u);
    Type("C");
    EXPECT_EQ(combo.GetSelectedIndex(), 5);
    EXPECT_EQ(combo.GetFirstVisible(), 3) << "the slider keeps the last page full";
    for (const char* nothing : {"z", "\xC3\x89", "\xC3\xA9", "1"}) {
        Type(nothing);
        EXPECT_EQ(combo.GetSelectedIndex(), 5) << nothing;
    }
    // Special keys and released keys do nothing.
    KeyboardEvent special(KeyboardEvent::STATE_PRESSED, true, "a", XKEY_DOWN);
    combo.GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(&special), nullptr);
    KeyboardEvent released(KeyboardEvent::STATE_RELEASED, false, "a", XKEY_NONE);
    combo.GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(&released), nullptr);
    EXPECT_EQ(combo.GetSelectedIndex(), 5);
}

// The focused combo box by the keys alone: closed, the arrows, Home, End
// and the page keys move the selection; Alt+Down or F4 opens the list at
// the selection, where the same keys move the marked row into sight,
// Return picks it and Escape closes the list as it was. Only the focused
// combo box takes them, and it takes Return and Escape only while open.
TEST_F(ComboboxExTest, TheKeysMoveTheSelectionAndWorkTheOpenList) {
    AddTexts({"a", "b", "c", "d", "e", "f"});
    const auto key = [&](SpecialKey k, int modifiers = KeyboardEvent::MOD_NONE) {
        KeyboardEvent event(KeyboardEvent::STATE_PRESSED, true, "", k, modifiers);
        return combo.GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(&event), nullptr);
    };
    EXPECT_EQ(key(XKEY_DOWN), MSG_NOT_HANDLED);
    EXPECT_EQ(combo.GetSelectedIndex(), -1);
    Mouse(combo, 300, 250, 0);  // the pointer rests off the combo box
    ASSERT_TRUE(combo.AcceptsFocus());
    window.SetFocus(&combo);
    const struct {
        SpecialKey key;
        int selected;
    } closed[] = {{XKEY_DOWN, 0}, {XKEY_DOWN, 1}, {XKEY_UP, 0}, {XKEY_UP, 0},       {XKEY_END, 5},
                  {XKEY_DOWN, 5}, {XKEY_HOME, 0}, {XKEY_PAGEDOWN, 3}, {XKEY_PAGEUP, 0}};
    for (const auto& step : closed) {
        EXPECT_EQ(key(step.key), MSG_HANDLED) << step.key;
        EXPECT_EQ(combo.GetSelectedIndex(), step.selected) << step.key;
        EXPECT_FALSE(combo.IsListOpen());
    }
    EXPECT_EQ(SelectionNotices().size(), 7u) << "one for each change";
    EXPECT_EQ(key(XKEY_ENTER), MSG_NOT_HANDLED) << "Return is the window's while closed";
    EXPECT_EQ(key(XKEY_ESC), MSG_NOT_HANDLED);

    combo.SetSelected(1);
    EXPECT_EQ(key(XKEY_DOWN, KeyboardEvent::MOD_ALT), MSG_HANDLED);
    ASSERT_TRUE(combo.IsListOpen());
    EXPECT_EQ(combo.GetHoverIndex(), 1);
    EXPECT_EQ(key(XKEY_END), MSG_HANDLED);
    EXPECT_EQ(combo.GetHoverIndex(), 5);
    EXPECT_EQ(combo.GetFirstVisible(), 3) << "the marked row is in sight";
    EXPECT_EQ(key(XKEY_UP), MSG_HANDLED);
    EXPECT_EQ(key(XKEY_UP), MSG_HANDLED);
    EXPECT_EQ(key(XKEY_UP), MSG_HANDLED);
    EXPECT_EQ(combo.GetHoverIndex(), 2);
    EXPECT_EQ(combo.GetFirstVisible(), 2);
    EXPECT_EQ(combo.GetSelectedIndex(), 1) << "marking selects nothing";
    Mouse(combo, 300, 250, 0);  // the pointer's state again, as a control's change asks
    EXPECT_EQ(combo.GetHoverIndex(), 2) << "the resting pointer took the mark away";
    Mouse(combo, 301, 250, 0);
    EXPECT_EQ(combo.GetHoverIndex(), -1) << "a moved pointer marks what it is over";
    EXPECT_EQ(key(XKEY_ESC), MSG_HANDLED);
    EXPECT_FALSE(combo.IsListOpen());
    EXPECT_EQ(combo.GetSelectedIndex(), 1);

    SelectionNotices();
    EXPECT_EQ(key(XKEY_F4), MSG_HANDLED);
    ASSERT_TRUE(combo.IsListOpen());
    EXPECT_EQ(key(XKEY_DOWN), MSG_HANDLED);
    EXPECT_EQ(key(XKEY_ENTER), MSG_HANDLED);
    EXPECT_FALSE(combo.IsListOpen());
    EXPECT_EQ(combo.GetSelectedIndex(), 2);
    EXPECT_EQ(SelectionNotices().size(), 1u);
}

TEST_F(ComboboxExTest, DropButtonTogglesTheListAndTheHeadOnlyFocuses) {
    AddTexts({"one", "two"});
    Press(combo, kComboX + 20, kComboY + 10);
    EXPECT_EQ(window.GetFocus(), &combo);
    EXPECT_FALSE(combo.IsListOpen()) << "the head does not open the list";
    EXPECT_EQ(combo.GetState(), XGUI_HIGHLIGHT);
    Mouse(combo, kComboX + 20, kComboY + 10, 0);

    ClickDropButton();
    EXPECT_TRUE(combo.IsListOpen());
    ClickDropButton();
    EXPECT_FALSE(combo.IsListOpen());
    ClickDropButton();
    ASSERT_TRUE(combo.IsListOpen());
    // Losing the focus closes it.
    window.SetFocus(nullptr);
    EXPECT_FALSE(combo.IsListOpen());
    // Leaving the head ends the highlight.
    Mouse(combo, 300, 200, 0);
    EXPECT_EQ(combo.GetState(), XGUI_RELEASED);
    // A disabled combo box takes nothing.
    combo.SetState(XGUI_DISABLED);
    ClickDropButton();
    EXPECT_FALSE(combo.IsListOpen());
}

TEST_F(ComboboxExTest, CursorCoversTheListOnlyWhileOpenAndHidingHidesTheButton) {
    AddTexts({"one", "two"});
    combo.SetCursor("hand");
    std::string name;
    EXPECT_TRUE(combo.GetCurrentCursor(kComboX + 5, kComboY + 5, name));
    EXPECT_EQ(name, "hand");
    EXPECT_FALSE(combo.GetCurrentCursor(kComboX + 5, kListTop + 5, name));
    ClickDropButton();
    ASSERT_TRUE(combo.IsListOpen());
    EXPECT_TRUE(combo.GetCurrentCursor(kComboX + 5, kListTop + 5, name));
    EXPECT_FALSE(combo.GetCurrentCursor(kComboX + 5, kListTop + 60, name));

    Mouse(combo, 300, 250, 0);
    combo.SetState(XGUI_HIDDEN);
    EXPECT_EQ(combo.GetDropButton()->GetState(), XGUI_HIDDEN);
    combo.SetState(XGUI_RELEASED);
    EXPECT_EQ(combo.GetDropButton()->GetState(), XGUI_RELEASED);
}

TEST_F(ComboboxExTest, ARowIsSelectedByAPressAndReleaseInsideTheList) {
    AddTexts({"one", "two", "three"});
    ClickDropButton();
    ASSERT_TRUE(combo.IsListOpen());
    Calls();

    // Pressed in the list, released outside it: nothing; coming back with
    // the button up does not select either.
    Mouse(combo, kComboX + 30, kListTop + 25, 0);
    EXPECT_EQ(combo.GetHoverIndex(), 1);
    Mouse(combo, kComboX + 30, kListTop + 25, 1);
    Mouse(combo, 300, 250, 1);
    Mouse(combo, 300, 250, 0);
    EXPECT_TRUE(combo.IsListOpen());
    EXPECT_EQ(combo.GetHoverIndex(), -1);
    Mouse(combo, kComboX + 30, kListTop + 45, 0);
    EXPECT_EQ(combo.GetSelectedIndex(), -1);
    EXPECT_TRUE(combo.IsListOpen());
    EXPECT_EQ(combo.GetHoverIndex(), 2);

    // A click on the third row.
    EXPECT_EQ(combo.GuiMsgHandler(GUIMSG_MOUSE, kComboX + 30, kListTop + 45, 1, nullptr), MSG_HANDLED);
    EXPECT_EQ(combo.GuiMsgHandler(GUIMSG_MOUSE, kComboX + 30, kListTop + 45, 0, nullptr), MSG_HANDLED);
    EXPECT_EQ(combo.GetSelectedIndex(), 2);
    EXPECT_FALSE(combo.IsListOpen());
    EXPECT_EQ(SelectionNotices().size(), 1u);

    // A press outside the open list closes it.
    ClickDropButton();
    ASSERT_TRUE(combo.IsListOpen());
    Mouse(combo, 300, 250, 0);
    Mouse(combo, 300, 250, 1);
    EXPECT_FALSE(combo.IsListOpen());
    EXPECT_EQ(combo.GetSelectedIndex(), 2);
}

TEST_F(ComboboxExTest, TheSliderScrollsTheOpenList) {
    AddTexts({"a", "b", "c", "d", "e", "f"});
    combo.SetSelected(4);
    ClickDropButton();
    ASSERT_TRUE(combo.IsListOpen());
    EXPECT_EQ(combo.GetFirstVisible(), 3) << "opened at the selection, the last page full";
    combo.GuiMsgHandler(GUIMSG_WHEEL, 1, 0, 0, nullptr);
    EXPECT_EQ(combo.GetFirstVisible(), 0);
    // The slider's down arrow, at the bottom of the list.
    const long arrowX = kComboX + kComboWidth - 8;
    const long arrowY = kListTop + 60 - 8;
    EXPECT_EQ(combo.GuiMsgHandler(GUIMSG_MOUSE, arrowX, arrowY, 0, nullptr), MSG_HANDLED);
    combo.GuiMsgHandler(GUIMSG_MOUSE, arrowX, arrowY, 1, nullptr);
    EXPECT_EQ(combo.GetFirstVisible(), 1) << "one row";
    combo.GuiMsgHandler(GUIMSG_MOUSE, arrowX, arrowY, 0, nullptr);
    EXPECT_TRUE(combo.IsListOpen());
    // A row click counts from the first row shown.
    Mouse(combo, kComboX + 30, kListTop + 5, 0);
    Mouse(combo, kComboX + 30, kListTop + 5, 1);
    Mouse(combo, kComboX + 30, kListTop + 5, 0);
    EXPECT_EQ(combo.GetSelectedIndex(), 1);
}

// The installer's day list: a look without scroll-bar pictures, so its bar
// is drawn plain. As a person clicks, through the frame: a click on an
// arrow moves the open list by one row; a held arrow steps at once, then
// again after the 251 ms delay and every 101 ms, until it is let go.
TEST_F(ComboboxExTest, ThePlainScrollBarsArrowsStepTheListAndRepeatWhileHeld) {
    Manager().SetDefaultArrowUp(nullptr, nullptr, nullptr, nullptr);
    Manager().SetDefaultArrowDown(nullptr, nullptr, nullptr, nullptr);
    constexpr long kDaysX = 200;
    CComboboxEx days;
    ASSERT_EQ(days.Create(kComboId + 1, kDaysX, kComboY, kComboWidth, kComboHeight, 70, 20, 16, 16, XKEY_NONE, 0), 1);
    window.AddCntrl(&days, 0);
    std::vector<std::string> texts;
    for (int day = 1; day <= 20; ++day) texts.push_back(std::to_string(day));
    days.Add(texts);
    const int dropX = static_cast<int>(kWindowX + kDaysX + kComboWidth - 10);
    const int dropY = static_cast<int>(kWindowY + kComboY + 10);
    MoveTo(dropX, dropY);
    LeftDown(dropX, dropY);
    LeftUp(dropX, dropY);
    ASSERT_TRUE(days.IsListOpen());
    ASSERT_EQ(days.GetFirstVisible(), 0);
    ASSERT_EQ(days.GetSlider()->GetUpButton()->GetStateBitmap(2), nullptr) << "the arrows have no pictures";

    const int arrowX = static_cast<int>(kWindowX + kDaysX + kComboWidth - 8);
    const int upY = static_cast<int>(kWindowY + kListTop + 8);
    const int downY = static_cast<int>(kWindowY + kListTop + 60 - 8);
    // Presses the arrow and holds it: the first row shown at each of the
    // times (ms since the press), the timers run every millisecond; then
    // lets go.
    const auto hold = [&](int y, const std::vector<uint32_t>& times) {
        std::map<uint32_t, long> rows;
        const uint32_t pressed = platform::TickCount();
        LeftDown(arrowX, y);
        for (uint32_t t : times) {
            while (platform::TickCount() - pressed < t) Advance(1);
            rows[t] = days.GetFirstVisible();
        }
        LeftUp(arrowX, y);
        return rows;
    };
    const std::vector<uint32_t> times = {0, 340, 400, 500, 600, 700, 800};
    MoveTo(arrowX, downY);
    EXPECT_EQ(hold(downY, {0}), (std::map<uint32_t, long>{{0, 1}})) << "a click on the down arrow: one row";
    Advance(500);
    EXPECT_EQ(days.GetFirstVisible(), 1) << "a click does not repeat";
    EXPECT_EQ(hold(downY, times),
              (std::map<uint32_t, long>{{0, 2}, {340, 2}, {400, 3}, {500, 4}, {600, 5}, {700, 6}, {800, 7}}));
    Advance(500);
    EXPECT_EQ(days.GetFirstVisible(), 7) << "letting go ends the repeat";
    MoveTo(arrowX, upY);
    EXPECT_EQ(hold(upY, {0}), (std::map<uint32_t, long>{{0, 6}})) << "a click on the up arrow: one row";
    EXPECT_EQ(hold(upY, times),
              (std::map<uint32_t, long>{{0, 5}, {340, 5}, {400, 4}, {500, 3}, {600, 2}, {700, 1}, {800, 0}}));
    Advance(500);
    EXPECT_EQ(days.GetFirstVisible(), 0);
    EXPECT_TRUE(days.IsListOpen());
    EXPECT_EQ(days.GetSelectedIndex(), -1) << "scrolling selects nothing";
    EXPECT_FALSE(Logged("no valid pointer")) << LogText();
    window.RemoveCntrl(&days);
}

TEST_F(ComboboxExTest, OpenListDrawsTheFrameTheRowsAndTheHoveredRow) {
    const BitmapClip* released = ClipOf(MakeBitmap(kComboWidth, kComboHeight, kComboBlue));
    const BitmapClip* highlight = ClipOf(MakeBitmap(kComboWidth, kComboHeight, kComboGreen));
    combo.SetListBitmap(released, released, highlight, released);
    combo.SetFrameBitmap(ClipOf(MakeBitmap(kComboWidth, 80, kComboRed)));
    combo.SetFrameHeight(5);
    AddBlank(2);
    ClickDropButton();
    ASSERT_TRUE(combo.IsListOpen());
    // The pointer over the second row (frames poll the real pointer).
    MoveTo(kWindowX + kComboX + 30, kWindowY + kListTop + 30);
    ASSERT_EQ(combo.GetHoverIndex(), 1) << "the row counts without the frame";

    // Two rows without slider, 120 - 2 × 5 wide, inside the frame.
    EXPECT_TRUE(testenv::SamePicture(Cut(Screen(), kComboX + 5, kListTop + 5, 115, 60),
                                     Rows({kComboBlue, kComboGreen}, 110, 115, 60, kComboRed), "two-rows"));
    // The frame is drawn whole, the list height plus twice the frame.
    const testenv::Picture screen = Screen();
    EXPECT_EQ(screen.At(kWindowX + kComboX + 2, kWindowY + kListTop + 68), kComboRed);
    EXPECT_EQ(screen.At(kWindowX + kComboX + 2, kWindowY + kListTop), kComboRed);
}

TEST_F(ComboboxExTest, ListDrawingEndsAtTheLastEntry) {
    const BitmapClip* released = ClipOf(MakeBitmap(kComboWidth, kComboHeight, kComboBlue));
    combo.SetListBitmap(released, released, released, released);
    combo.SetFrameBitmap(ClipOf(MakeBitmap(kComboWidth, 60, kComboRed)));
    combo.SetDroplistFlags(CNTRL_HASBITMAP);
    AddTexts({"alpha", "beta"});
    window.SetFocus(&combo);
    // Typing moves the first row shown to the last entry; without a slider
    // nothing pulls it back, so one row is left to draw.
    Type("b");
    ASSERT_EQ(combo.GetFirstVisible(), 1);
    ClickDropButton();
    ASSERT_TRUE(combo.IsListOpen());
    const testenv::Picture screen = Screen();
    EXPECT_EQ(screen.At(kWindowX + kComboX + kComboWidth - 3, kWindowY + kListTop + 10), kComboBlue);
    EXPECT_EQ(screen.At(kWindowX + kComboX + kComboWidth - 3, kWindowY + kListTop + 30), kComboRed);
    EXPECT_EQ(screen.At(kWindowX + kComboX + kComboWidth - 3, kWindowY + kListTop + 50), kComboRed);
}

TEST_F(ComboboxExTest, TheHeadShowsOnlyTheTextOfTheSelection) {
    const BitmapClip* released = ClipOf(MakeBitmap(kComboWidth, kComboHeight, kComboBlue));
    combo.SetListBitmap(released, released, released, released);
    AddTexts({"Holdem", "Omaha"});
    const render::Rectangle<int> head(kWindowX + kComboX, kWindowY + kComboY, kComboWidth - 20, kComboHeight);
    const uint32_t background = Screen().At(kWindowX + kComboX + 1, kWindowY + kComboY + 1);
    EXPECT_TRUE(InkBox(Screen(), head, background).IsEmpty());
    combo.SetSelected(1);
    const testenv::Picture screen = Screen();
    const render::Rectangle<int> ink = InkBox(screen, head, background);
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_NE(screen.At(kWindowX + kComboX + kComboWidth - 22, kWindowY + kComboY + 1), kComboBlue)
        << "no entry bitmap in the head";
    EXPECT_EQ(screen.At(kWindowX + kComboX + kComboWidth - 10, kWindowY + kComboY + 10), kComboGrey)
        << "the drop button";
}

} // namespace
