// Windows through the GUI test bench: hidden windows, mouse states inside
// and outside with the window notices, static controls, TAB, ENTER and ESC
// routing, hit tests, visibility notices, the control list and the region.
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "basekit/device/keyboard.h"
#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/checkbox.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/groupbox.h"
#include "basekit/gui/controls/radiobutton.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/basekit/gui/guiprobe.h"
#include "tests/support/guibench.h"

namespace {

using testenv::GuiCall;

class GuiWindowTest : public GuiBenchTest {
protected:
    std::vector<long> Messages() {
        std::vector<long> out;
        for (const GuiCall& call : TakeCalls()) out.push_back(call.message);
        return out;
    }
    void Settle(ProbeWindow& w) {
        Add(&w);
        Frame();
        TakeCalls();
    }
    // Offers the window a key event as the manager does.
    MSG_HANDLER_RESPONSE Key(CWindowBase& w, const KeyboardEvent& event) {
        return w.GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(&event), nullptr);
    }
    static KeyboardEvent Special(SpecialKey key) { return KeyboardEvent(KeyboardEvent::STATE_PRESSED, true, "", key); }
};

TEST_F(GuiWindowTest, AHiddenWindowIgnoresEverything) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl c(3, 0, 0, 50, 50, CNTRL_TABSTOP);
    w.AddCntrl(&c, 0);
    w.HideWindow();
    const KeyboardEvent key = Special(XKEY_LEFT);
    for (long msg : {0L, 8L, 11L, 19L, 23L, 29L, 1L}) {
        const long c3 = msg == 0 ? reinterpret_cast<long>(&key) : 3;
        EXPECT_EQ(w.GuiMsgHandler(msg, 1, 0, c3, const_cast<char*>("x")), MSG_NOT_HANDLED) << msg;
    }
    EXPECT_EQ(w.Enable(0), 1);
    EXPECT_EQ(c.GetState(), XGUI_RELEASED);
    EXPECT_TRUE(c.received.empty());
    EXPECT_EQ(w.HitTest(10, 10), HIT_NONE);
}

TEST_F(GuiWindowTest, MouseOutsideAndInsideGivesTheWindowNotices) {
    ProbeWindow w(1, 100, 100, 100, 100);
    ProbeControl c(3, 0, 0, 50, 50);
    w.AddCntrl(&c, 0);
    Settle(w);
    MoveTo(150, 150);
    EXPECT_EQ(Messages(), (std::vector<long>{24}));
    // The control hears the state in window coordinates, outside too.
    EXPECT_EQ(c.Of(8).back(), (ProbeMessage{8, 50, 50, 0}));
    // Moved outside and pressed before a frame read the pointer: the
    // pointer leaves (25), then the left button outside gives 28 (and, as no
    // window took the click, the manager deactivates the window).
    LeftDown(10, 10);
    EXPECT_EQ(Messages(), (std::vector<long>{25, 28, 11}));
    EXPECT_EQ(c.Of(8).back(), (ProbeMessage{8, -90, -90, 1}));
    MoveTo(20, 20);  // still held: 28 again on every change
    EXPECT_EQ(Messages(), (std::vector<long>{28, 11}));
    LeftUp(20, 20);
    EXPECT_TRUE(Messages().empty());
    // Pressed inside and dragged out: 28 while held (and deactivated, no
    // window taking the state), 25 once released.
    MoveTo(150, 150);
    LeftDown(150, 150);
    TakeCalls();
    MoveTo(20, 20);
    EXPECT_EQ(Messages(), (std::vector<long>{28, 11}));
    LeftUp(20, 20);
    EXPECT_EQ(Messages(), (std::vector<long>{25}));
    MoveTo(30, 30);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(GuiWindowTest, StaticControlsHearNothingButTheWindowStillTakesTheMouse) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl c(3, 0, 0, 50, 50, CNTRL_TABSTOP);
    w.AddCntrl(&c, 0);
    w.SetFocus(&c);
    EXPECT_EQ(w.StaticWindowCntrls(1), 1);
    EXPECT_EQ(w.GetFocus(), nullptr);
    c.received.clear();
    EXPECT_EQ(w.GuiMsgHandler(GUIMSG_MOUSE, 10, 10, 0, nullptr), MSG_HANDLED);
    EXPECT_EQ(w.GuiMsgHandler(GUIMSG_MOUSE, 500, 10, 1, nullptr), MSG_NOT_HANDLED);
    const KeyboardEvent key = Special(XKEY_LEFT);
    EXPECT_EQ(Key(w, key), MSG_NOT_HANDLED);
    EXPECT_EQ(w.GuiMsgHandler(1, 1, 0, 3, nullptr), MSG_NOT_HANDLED);
    EXPECT_TRUE(c.received.empty());
    Manager().DispatchGUIMessages();
    EXPECT_TRUE(TakeCalls().empty());  // no callback: the window is not in the manager
}

TEST_F(GuiWindowTest, TabMovesTheFocusAroundTheTabStops) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl a(1, 0, 0, 10, 10, CNTRL_TABSTOP), skip(2, 0, 0, 10, 10), b(3, 0, 0, 10, 10, CNTRL_TABSTOP),
        disabled(4, 0, 0, 10, 10, CNTRL_TABSTOP);
    disabled.SetState(XGUI_DISABLED);
    for (ProbeControl* c : {&a, &skip, &b, &disabled}) w.AddCntrl(c, 0);
    const KeyboardEvent tab = Special(XKEY_TAB);
    const KeyboardEvent backTab(KeyboardEvent::STATE_PRESSED, true, "", XKEY_TAB, KeyboardEvent::MOD_SHIFT);
    // Without a focus Tab starts at the first tab stop, Shift+Tab at the
    // last that takes it, and the marks show from then on.
    Key(w, backTab);
    EXPECT_EQ(w.GetFocus(), &b);
    EXPECT_TRUE(w.ShowsFocusCues());
    w.SetFocus(nullptr);
    Key(w, tab);
    EXPECT_EQ(w.GetFocus(), &a);
    w.SetFocus(&a);
    b.received.clear();
    Key(w, tab);
    EXPECT_EQ(w.GetFocus(), &b);
    // The new focus hears the TAB, the focus change, and the TAB again.
    EXPECT_EQ(b.received.size(), 3u);
    EXPECT_EQ(b.received[0].msg, 0);
    EXPECT_EQ(b.received[1], (ProbeMessage{17, 0, 0, 1}));
    EXPECT_EQ(b.received[2].msg, 0);
    Key(w, tab);  // past the last tab stop: back to the first
    EXPECT_EQ(w.GetFocus(), &a);
    EXPECT_EQ(b.Of(17).back(), (ProbeMessage{17, 0, 0, 0}));

    // A single tab stop loses the focus and gets it back.
    ProbeWindow single(2, 0, 0, 100, 100);
    ProbeControl only(5, 0, 0, 10, 10, CNTRL_TABSTOP);
    single.AddCntrl(&only, 0);
    single.SetFocus(&only);
    only.received.clear();
    Key(single, tab);
    EXPECT_EQ(only.Of(17), (std::vector<ProbeMessage>{{17, 0, 0, 0}, {17, 0, 0, 1}}));
    EXPECT_EQ(single.GetFocus(), &only);
}

// Tab walks every control that takes input (buttons, check boxes, group
// boxes, combo boxes and tab stops), past disabled and hidden ones and
// texts, around the end; Shift+Tab walks back. Once Tab has moved the
// focus, a dotted mark shows where it is.
TEST_F(GuiWindowTest, TabWalksTheControlsThatTakeInputAndShiftTabWalksBack) {
    ProbeWindow w(1, 0, 0, 400, 300);
    CButton next, disabled;
    CStatic text;
    CCheckbox box;
    CGroupbox group;
    CRadiobutton radio;
    CComboboxEx combo;
    ProbeControl field(9, 10, 250, 100, 20, CNTRL_TABSTOP);
    ASSERT_EQ(next.Create(2, "Next", 10, 10, 80, 30, XKEY_ENTER, 0), 1);
    ASSERT_EQ(text.Create("Text", 10, 50, 80, 20, 0), 1);
    ASSERT_EQ(disabled.Create(4, "Off", 10, 80, 80, 30, XKEY_NONE, 0), 1);
    ASSERT_EQ(box.Create(5, "Box", 10, 120, 80, 20, 0, XKEY_NONE, 0), 1);
    ASSERT_EQ(group.Create(6, "", 10, 150, 200, 40, 0), 1);
    ASSERT_EQ(radio.Create(7, "One", 0, 0, 80, 20, 0, XKEY_NONE, 0), 1);
    ASSERT_EQ(combo.Create(8, 10, 200, 100, 20, 60, 20, 12, 12, XKEY_NONE, 0), 1);
    combo.Add("a");
    const std::vector<CControlBase*> all = {&next, &text, &disabled, &box, &group, &combo, &field};
    for (CControlBase* c : all) w.AddCntrl(c, 0);
    group.Add(&radio);
    disabled.SetState(XGUI_DISABLED);
    Settle(w);
    w.SetFocus(&next);
    EXPECT_FALSE(w.ShowsFocusCues());
    const std::vector<CControlBase*> forwards = {&box, &group, &combo, &field, &next, &box};
    for (CControlBase* expected : forwards) {
        KeyPress(platform::VK_TAB);
        EXPECT_EQ(w.GetFocus(), expected) << expected->GetID();
    }
    EXPECT_TRUE(w.ShowsFocusCues());
    KeyDown(platform::VK_SHIFT);
    for (CControlBase* expected : std::vector<CControlBase*>{&next, &field, &combo}) {
        KeyPress(platform::VK_TAB);
        EXPECT_EQ(w.GetFocus(), expected) << expected->GetID();
    }
    KeyUp(platform::VK_SHIFT);
    KeyPress(platform::VK_TAB);
    EXPECT_EQ(w.GetFocus(), &field);

    // The mark lies around the focused control, two pixels out.
    w.SetFocus(&next);
    Redraw();
    const testenv::Picture p = Back();
    const uint32_t corner = p.At(static_cast<int>(w.GetX() + 10 - kFocusMarkMargin),
                                 static_cast<int>(w.GetY() + 10 - kFocusMarkMargin));
    const uint32_t after = p.At(static_cast<int>(w.GetX() + 10 - kFocusMarkMargin + 1),
                                static_cast<int>(w.GetY() + 10 - kFocusMarkMargin));
    EXPECT_EQ(corner, 0xFF000000u);
    EXPECT_EQ(after, 0xFFFFFFFFu);
    for (CControlBase* c : all) w.RemoveCntrl(c);
    Manager().RemoveWindow(&w);
}

// The walk asks the controls as they stand at each Tab: a button enabled or
// shown since the last one has its place in the order at once, and one
// disabled or hidden since has left it.
TEST_F(GuiWindowTest, AButtonEnabledOrShownLaterTakesItsPlaceInTheWalkAtOnce) {
    ProbeWindow w(1, 0, 0, 400, 300);
    CCheckbox terms;
    CButton read, create, cancel;
    ASSERT_EQ(terms.Create(1, "Terms", 10, 10, 80, 20, 0, XKEY_NONE, 0), 1);
    ASSERT_EQ(read.Create(2, "Read", 100, 10, 80, 30, XKEY_NONE, 0), 1);
    ASSERT_EQ(create.Create(3, "Create", 10, 50, 80, 30, XKEY_ENTER, 0), 1);
    ASSERT_EQ(cancel.Create(4, "Cancel", 100, 50, 80, 30, XKEY_ESC, 0), 1);
    const std::vector<CControlBase*> all = {&terms, &read, &create, &cancel};
    for (CControlBase* c : all) w.AddCntrl(c, 0);
    create.SetState(XGUI_DISABLED);
    Settle(w);
    const auto walk = [&](CControlBase* from, bool backwards) {
        w.SetFocus(from);
        if (backwards) KeyDown(platform::VK_SHIFT);
        KeyPress(platform::VK_TAB);
        if (backwards) KeyUp(platform::VK_SHIFT);
        return w.GetFocus();
    };
    EXPECT_EQ(walk(&read, false), &cancel);
    // Enabled as the terms box is ticked: at once between Read and Cancel.
    w.SetFocus(&terms);
    KeyPress(platform::VK_SPACE);
    ASSERT_EQ(terms.GetState(), XGUI_CHECKED);
    create.SetState(XGUI_RELEASED);
    EXPECT_EQ(walk(&read, false), &create);
    EXPECT_EQ(walk(&cancel, true), &create);
    // Disabled again, and hidden: out of the walk both ways; shown again: in.
    for (const long off : {XGUI_DISABLED, XGUI_HIDDEN}) {
        create.SetState(off);
        EXPECT_EQ(walk(&read, false), &cancel) << off;
        EXPECT_EQ(walk(&cancel, true), &read) << off;
        create.SetState(XGUI_RELEASED);
        EXPECT_EQ(walk(&read, false), &create) << off;
    }
    for (CControlBase* c : all) w.RemoveCntrl(c);
    Manager().RemoveWindow(&w);
}

// The focused button hidden or disabled under its mark (the table's seat
// button once the player sits down): the next frame draws the place of the
// mark again, so that no dotted frame stays around a button that has gone,
// and none around one that takes no keys.
TEST_F(GuiWindowTest, TheMarkGoesWithTheFocusedButtonHiddenOrDisabled) {
    for (const long off : {XGUI_HIDDEN, XGUI_DISABLED}) {
        SCOPED_TRACE(off);
        ProbeWindow w(1, 0, 0, 400, 300);
        CButton red, sit;
        ASSERT_EQ(red.Create(2, "Red", 10, 10, 80, 30, XKEY_NONE, 0), 1);
        ASSERT_EQ(sit.Create(3, "Sit down", 110, 10, 80, 30, XKEY_NONE, 0), 1);
        const std::vector<CControlBase*> all = {&red, &sit};
        for (CControlBase* c : all) w.AddCntrl(c, 0);
        // The table's green ground.
        w.SetBitmap(MakeBitmap(400, 300, 0xFF146428));
        w.SetFrameFlag(4);
        Settle(w);
        Redraw();
        // The mark's corner, a black dot.
        const int x = static_cast<int>(w.GetX() + 110 - kFocusMarkMargin);
        const int y = static_cast<int>(w.GetY() + 10 - kFocusMarkMargin);
        ASSERT_EQ(Back().At(x, y), 0xFF146428u);
        w.SetFocus(&red);
        KeyPress(platform::VK_TAB);
        ASSERT_EQ(w.GetFocus(), &sit);
        Frame();
        ASSERT_EQ(Back().At(x, y), 0xFF000000u) << "no mark around the focused button";
        sit.SetState(off);
        Frame();
        EXPECT_EQ(Back().At(x, y), 0xFF146428u) << "the mark stayed";
        for (CControlBase* c : all) w.RemoveCntrl(c);
        Manager().RemoveWindow(&w);
    }
}

// A key goes to the focused control first: a focused button takes Return
// before the button whose hot key it is, which still takes it while a field
// has the focus.
TEST_F(GuiWindowTest, TheFocusedControlHearsAKeyFirst) {
    ProbeWindow w(1, 0, 0, 400, 300);
    CButton next, cancel;
    ProbeControl field(5, 10, 100, 100, 20, CNTRL_TABSTOP);
    ASSERT_EQ(next.Create(2, "Next", 10, 10, 80, 30, XKEY_ENTER, 0), 1);
    ASSERT_EQ(cancel.Create(3, "Cancel", 100, 10, 80, 30, XKEY_ESC, 0), 1);
    const std::vector<CControlBase*> all = {&next, &cancel, &field};
    for (CControlBase* c : all) w.AddCntrl(c, 0);
    Settle(w);
    w.SetFocus(&cancel);
    TakeCalls();
    KeyPress(platform::VK_RETURN);
    std::vector<GuiCall> pressed;
    for (const GuiCall& call : TakeCalls()) {
        if (call.message == GUIMSG_PRESSED || call.message == GUIMSG_CLICKED) pressed.push_back(call);
    }
    EXPECT_EQ(pressed, (std::vector<GuiCall>{{1, 1, 3, 0, nullptr}, {2, 1, 3, 0, nullptr}}));
    EXPECT_EQ(next.GetState(), XGUI_RELEASED) << "the hot key's button stayed";
    w.SetFocus(&field);
    TakeCalls();
    KeyDown(platform::VK_RETURN);
    EXPECT_EQ(next.GetState(), XGUI_PRESSED);
    KeyUp(platform::VK_RETURN);
    for (CControlBase* c : all) w.RemoveCntrl(c);
    Manager().RemoveWindow(&w);
}

TEST_F(GuiWindowTest, EnterReachesTheFocusAloneOnlyWhenMultilineAndEscapeReachesAll) {
    struct Case {
        long focusFlags;
        SpecialKey key;
        bool othersHear;
    };
    const Case cases[] = {
        {CNTRL_TABSTOP, XKEY_ENTER, true},
        {CNTRL_TABSTOP | CNTRL_MULTILINE, XKEY_ENTER, false},
        {CNTRL_TABSTOP | CNTRL_MULTILINE, XKEY_ESC, true},
        {CNTRL_TABSTOP, XKEY_LEFT, false},
        {0, XKEY_LEFT, true},
    };
    for (const Case& k : cases) {
        ProbeWindow w(1, 0, 0, 100, 100);
        ProbeControl focus(1, 0, 0, 10, 10, k.focusFlags), other(2, 0, 0, 10, 10);
        w.AddCntrl(&focus, 0);
        w.AddCntrl(&other, 0);
        w.SetFocus(&focus);
        Key(w, Special(k.key));
        EXPECT_EQ(focus.keys.size(), 1u) << k.key;
        EXPECT_EQ(other.keys.size(), k.othersHear ? 1u : 0u) << k.key << " flags " << k.focusFlags;
    }
}

// Keys typed before the focus moved do not reach the new control; keys
// behind the key that moved it (Tab, then the next field's text typed before
// a frame read them) do.
TEST_F(GuiWindowTest, SetFocusEmptiesTheKeyboardQueueUnlessAKeyMovedIt) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl a(1, 0, 0, 10, 10, CNTRL_TABSTOP), b(2, 0, 0, 10, 10, CNTRL_TABSTOP);
    w.AddCntrl(&a, 0);
    w.AddCntrl(&b, 0);
    Settle(w);
    w.SetFocus(&a);
    QueueChar('x');
    w.SetFocus(&b);  // by a click or the program
    Frame();
    EXPECT_TRUE(a.keys.empty());
    EXPECT_TRUE(b.keys.empty());

    w.SetFocus(&a);
    a.takeKeys = true;
    a.onMessage = [&](long msg) {
        if (msg == GUIMSG_KEY) w.SetFocus(&b);
    };
    QueueChar('x');
    QueueChar('y');
    Frame();
    ASSERT_EQ(a.keys.size(), 1u);
    ASSERT_EQ(b.keys.size(), 1u);
    EXPECT_EQ(b.keys[0].GetCharacter(), "y");

    // Tab and the next field's text in one frame.
    a.onMessage = nullptr;
    a.takeKeys = b.takeKeys = false;
    w.SetFocus(&a);
    a.keys.clear();
    b.keys.clear();
    QueueKeyDown(platform::VK_TAB);
    for (const char c : {'P', 'W'}) {
        QueueKeyDown(static_cast<unsigned>(c));
        QueueChar(static_cast<unsigned>(std::tolower(c)));
    }
    Frame();
    EXPECT_EQ(w.GetFocus(), &b);
    std::string typed;
    for (const KeyboardEvent& key : b.keys) typed += key.GetCharacter();
    EXPECT_EQ(typed, "pw");
}

// A window shown and given its field's focus before it is activated keeps
// that focus when it comes to the front.
TEST_F(GuiWindowTest, AFocusGivenBeforeActivationStays) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl first(3, 0, 0, 10, 10, CNTRL_TABSTOP), field(4, 0, 20, 10, 10, CNTRL_TABSTOP);
    w.AddCntrl(&first, 0);
    w.AddCntrl(&field, 0);
    Settle(w);
    w.GuiMsgHandler(GUIMSG_ACTIVATE, 1, 0, 0, nullptr);
    w.SetFocus(&field);
    w.GuiMsgHandler(GUIMSG_ACTIVATE, 1, 0, 1, nullptr);
    EXPECT_EQ(w.GetFocus(), &field);
}

TEST_F(GuiWindowTest, HitTestAnswersForTheTopmostControl) {
    ProbeWindow w(1, 100, 100, 100, 100);
    ProbeControl under(1, 0, 0, 60, 60), over(2, 40, 40, 60, 60);
    over.dragHandle = true;
    w.AddCntrl(&under, 0);
    w.AddCntrl(&over, 0);
    EXPECT_EQ(w.HitTest(150, 150), HIT_DRAGHANDLE);
    EXPECT_EQ(w.HitTest(110, 110), HIT_CLIENT);
    EXPECT_EQ(w.HitTest(199, 105), HIT_CLIENT);  // inside, on no control
    EXPECT_EQ(w.HitTest(200, 105), HIT_NONE);
    w.RemoveCntrl(&over);
    EXPECT_EQ(w.HitTest(150, 150), HIT_CLIENT);
}

TEST_F(GuiWindowTest, ShowingAndHidingPublishVisibility) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl c(3, 0, 0, 10, 10);
    w.AddCntrl(&c, 0);
    c.SetState(XGUI_HIGHLIGHT);
    w.HideWindow();
    w.ShowWindow();
    EXPECT_EQ(c.GetState(), XGUI_RELEASED);
    EXPECT_EQ(TakePublished(), (std::vector<std::string>{"Gui WIN1 visibility false", "Gui WIN1 visibility true"}));
    w.EnableSendEvents(false);
    w.HideWindow();
    w.ShowWindow();
    EXPECT_TRUE(TakePublished().empty());
    // Destroying a visible window tells it anyway.
    w.Destroy();
    EXPECT_EQ(TakePublished(), (std::vector<std::string>{"Gui WIN1 visibility false"}));
    EXPECT_EQ(w.GetID(), 0);
    EXPECT_EQ(w.NumCntrls(), 0);
}

TEST_F(GuiWindowTest, ControlsAreListedInTheirOrder) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl a(1, 0, 0, 1, 1), b(2, 0, 0, 1, 1), c(3, 0, 0, 1, 1), d(4, 0, 0, 1, 1), e(5, 0, 0, 1, 1);
    w.AddCntrl(&a, 0);
    w.AddCntrl(&b, XWIN_ZORDERFIRST);
    w.AddCntrlAfter(&c, &b);
    w.AddCntrlBefore(&d, &b);
    ProbeControl stranger(9, 0, 0, 1, 1);
    w.AddCntrlAfter(&e, &stranger);  // falls back to the end
    EXPECT_EQ(w.AddCntrl(nullptr, 0), 1);
    EXPECT_EQ(w.AddCntrlAfter(nullptr, &a), 0);
    std::vector<long> ids;
    for (long ok = w.CntrlFirst(); ok; ok = w.CntrlNext()) ids.push_back(w.GetCntrl()->GetID());
    EXPECT_EQ(ids, (std::vector<long>{4, 2, 3, 1, 5}));
    EXPECT_EQ(a.GetParentWindow(), &w);
    EXPECT_EQ(a.GetParentId(), 1);
    w.SetID(7);
    EXPECT_EQ(e.GetParentId(), 7);
    EXPECT_EQ(w.RemoveCntrl(&stranger), 0);
    EXPECT_EQ(w.RemoveCntrl(&a), 1);
    EXPECT_EQ(w.NumCntrls(), 4);
}

TEST_F(GuiWindowTest, ActivationTellsTheOwnerWhichWindowBecameActive) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl c(3, 0, 0, 10, 10, CNTRL_TABSTOP);
    w.AddCntrl(&c, 0);
    Settle(w);
    w.SetFocus(&c);
    w.GuiMsgHandler(GUIMSG_ACTIVATE, 1, 0, 0, nullptr);  // deactivated: the focus goes
    EXPECT_EQ(w.GetFocus(), nullptr);
    w.GuiMsgHandler(GUIMSG_ACTIVATE, 5, 0, 1, nullptr);  // another window
    w.GuiMsgHandler(GUIMSG_ACTIVATE, 1, 0, 1, nullptr);
    Manager().DispatchGUIMessages();
    EXPECT_EQ(TakeCalls(), (std::vector<GuiCall>{{11, 1, 0, 0, nullptr}, {11, 1, 5, 0, nullptr}, {11, 1, 1, 0, nullptr}}));
    EXPECT_EQ(w.IsActivated(), 1);
}

TEST_F(GuiWindowTest, EnableSetsEveryControlsState) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl a(1, 0, 0, 10, 10), b(2, 0, 0, 10, 10);
    w.AddCntrl(&a, 0);
    w.AddCntrl(&b, 0);
    b.SetState(XGUI_CHECKED);
    w.Enable(0);
    EXPECT_EQ(a.GetState(), XGUI_DISABLED);
    EXPECT_EQ(b.GetState(), XGUI_DISABLED);
    w.Enable(1);
    EXPECT_EQ(a.GetState(), XGUI_RELEASED);
    EXPECT_EQ(b.GetState(), XGUI_CHECKED);
}

TEST_F(GuiWindowTest, RegionCoversControlsOutsideTheWindowAndSkipsCleanFrames) {
    ProbeWindow w(1, 100, 100, 50, 50);
    ProbeControl outside(1, 60, 0, 20, 20);  // reaches out to x 180
    outside.SetBackgroundColor(Rgba(0, 255, 0, 255));
    w.AddCntrl(&outside, 0);
    Add(&w);
    Redraw();
    EXPECT_EQ(Back().At(170, 110), 0xFF00FF00u);
    Frame();
    Render::Instance().InvalidateArea(render::Rectangle<int>(175, 105, 2, 2));
    EXPECT_TRUE(w.IsWindowRegionDirty());
    Frame();
    Render::Instance().InvalidateArea(render::Rectangle<int>(300, 300, 2, 2));
    EXPECT_FALSE(w.IsWindowRegionDirty());
}

TEST_F(GuiWindowTest, CloneCopiesTheWindowButNotItsControls) {
    ProbeWindow w(1, 10, 20, 30, 40, XWIN_MODAL);
    ProbeControl c(3, 0, 0, 10, 10);
    w.AddCntrl(&c, 0);
    w.SetFrameFlag(4);
    CWindow copy;
    EXPECT_TRUE(copy.Clone(w));
    EXPECT_EQ(copy.GetID(), 1);
    EXPECT_EQ(copy.GetX(), 10);
    EXPECT_EQ(copy.GetHeight(), 40);
    EXPECT_EQ(copy.GetResID(), "WIN1");
    EXPECT_EQ(copy.GetFlags(), static_cast<long>(XWIN_MODAL));
    EXPECT_EQ(copy.GetFrameFlags(), 4);
    EXPECT_EQ(copy.NumCntrls(), 0);
    // The flags as 32 bits: at most 0x80000000 is consistent.
    EXPECT_TRUE(static_cast<int>(copy));
    copy.RemoveFlag(0xFFFF);
    copy.SetFlag(static_cast<long>(XWIN_ISMOVING));
    EXPECT_EQ(copy.GetFlags(), 0x80000000L);
    EXPECT_TRUE(static_cast<int>(copy));
    copy.SetFlag(1);
    EXPECT_FALSE(static_cast<int>(copy));
}

TEST_F(GuiWindowTest, CentredWindowsSitInTheMiddleOfTheScreen) {
    ProbeWindow w(1, 0, 0, 200, 100, XWIN_CENTER);
    EXPECT_EQ(w.GetX(), 300);
    EXPECT_EQ(w.GetY(), 250);
    w.SetSize(401, 201);
    EXPECT_EQ(w.GetX(), 199);
    EXPECT_EQ(w.GetY(), 199);
}

TEST_F(GuiWindowTest, RightAlignedControlsFollowTheWidth) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl left(1, 10, 0, 10, 10), right(2, 80, 0, 10, 10);
    right.set_position_aligment_x(CreatePositionAligmentXFromString("right"));
    EXPECT_EQ(CreatePositionAligmentXFromString("Right"), POSITION_ALIGMENT_LEFT);
    w.AddCntrl(&left, 0);
    w.AddCntrl(&right, 0);
    w.AdjustControlXPositions(100, 150);
    EXPECT_EQ(left.GetX(), 10);
    EXPECT_EQ(right.GetX(), 130);
}

} // namespace
