// Radio buttons in a group box: at most one checked, the order of the
// notices of a click, selection by id, moving, disabling and enabling.
#include "basekit/gui/controls/groupbox.h"

#include <gtest/gtest.h>

#include "basekit/device/keyboardevent.h"
#include "basekit/gui/controls/radiobutton.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;
using testenv::GuiCall;
using Numbers = std::vector<long>;

constexpr long kGroup = 10;
constexpr long kIds[3] = {11, 12, 13};

class GroupboxTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_EQ(group.Create(kGroup, "Speed", 20, 30, 200, 100, 0), 1);
        window.AddCntrl(&group, 0);
        for (int i = 0; i < 3; ++i) {
            // Relative to the group box: rows of 20 pixels from (10, 10).
            ASSERT_EQ(radios[i].Create(kIds[i], "", 10, 10 + 20 * i, 100, 16, 0, SpecialKey(XKEY_F1 + i), 0), 1);
            ASSERT_EQ(group.Add(&radios[i]), 1);
        }
        Calls();
    }
    void TearDown() override {
        window.RemoveCntrl(&group);
        ControlTest::TearDown();
    }
    // The point inside member i, in window coordinates.
    long X() const { return 20 + 10 + 5; }
    long Y(int i) const { return 30 + 10 + 20 * i + 5; }
    MSG_HANDLER_RESPONSE Mouse(int i, long buttons) { return group.GuiMsgHandler(8, X(), Y(i), buttons, nullptr); }
    std::vector<GuiCall> Sent() { return Calls(); }
    GuiCall N(long message, int member) const { return GuiCall{message, kWindowId, kIds[member], 0, nullptr}; }

    CGroupbox group;
    CRadiobutton radios[3];
};

TEST_F(GroupboxTest, FirstMemberIsCheckedAndMembersArePlacedInTheGroup) {
    EXPECT_EQ(group.GetSelected(), kIds[0]);
    EXPECT_EQ(radios[1].GetState(), XGUI_UNCHECKED);
    EXPECT_EQ(radios[2].GetX(), 30);
    EXPECT_EQ(radios[2].GetY(), 80);
    EXPECT_EQ(radios[2].GetGroupbox(), &group);
    EXPECT_EQ(group.Get(kIds[1]), &radios[1]);
    EXPECT_EQ(group.Get(99), nullptr);

    group.SetPos(50, 40);  // members move by the same offset
    EXPECT_EQ(radios[2].GetX(), 60);
    EXPECT_EQ(radios[2].GetY(), 90);
    group.SetSize(10, 10);  // resizing leaves them
    EXPECT_EQ(radios[2].GetX(), 60);

    std::unique_ptr<CRadiobutton> copy(group.Clone(kIds[1]));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), kIds[1]);
    EXPECT_EQ(copy->GetGroupbox(), &group);
    EXPECT_EQ(group.Clone(99), nullptr);
}

TEST_F(GroupboxTest, ClickUnchecksTheOthersInTheOrderOfTheMessages) {
    EXPECT_EQ(Mouse(1, 0), MSG_NOT_HANDLED);  // hover arms member 1 (member 0 sees the pointer outside)
    EXPECT_EQ(Mouse(1, 1), MSG_HANDLED);
    EXPECT_EQ(group.GetSelected(), kIds[1]);
    EXPECT_EQ(radios[0].GetState(), XGUI_UNCHECKED);
    EXPECT_EQ(Sent(), (std::vector<GuiCall>{N(7, 0), N(7, 2), N(7, 0), N(7, 2), N(6, 1)}));

    // A checked one clicked again: taken, nothing sent.
    Mouse(1, 0);
    EXPECT_EQ(Mouse(1, 1), MSG_HANDLED);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(group.GetSelected(), kIds[1]);

    // The hot key of member 2 through the group box.
    KeyboardEvent f3(KeyboardEvent::STATE_PRESSED, true, "", XKEY_F3);
    EXPECT_EQ(group.GuiMsgHandler(0, 0, 0, reinterpret_cast<long>(&f3), nullptr), MSG_HANDLED);
    EXPECT_EQ(group.GetSelected(), kIds[2]);
    EXPECT_EQ(Sent().back(), N(6, 2));
}

TEST_F(GroupboxTest, SelectionById) {
    EXPECT_EQ(group.SetSelected(kIds[2]), 1);
    EXPECT_EQ(group.GetSelected(), kIds[2]);
    EXPECT_EQ(group.SetSelected(99), 0);
    EXPECT_EQ(group.GetSelected(), -1);
    for (const CRadiobutton& r : radios) EXPECT_EQ(const_cast<CRadiobutton&>(r).GetState(), XGUI_UNCHECKED);
    // With none checked the group still relays input.
    Mouse(0, 0);
    EXPECT_EQ(Mouse(0, 1), MSG_HANDLED);
    EXPECT_EQ(group.GetSelected(), kIds[0]);
    CGroupbox empty;
    EXPECT_EQ(empty.SetSelected(1), 0);
    EXPECT_EQ(empty.GetSelected(), -1);
}

TEST_F(GroupboxTest, DisabledMembersKeepTheirStateAndEnablingKeepsTheSelection) {
    group.SetSelected(kIds[1]);
    Sent();
    radios[2].SetState(XGUI_DISABLED);
    EXPECT_FALSE(radios[2].IsEnabled());
    Mouse(2, 0);
    EXPECT_EQ(Mouse(2, 1), MSG_NOT_HANDLED);
    EXPECT_EQ(group.GetSelected(), kIds[1]);

    window.Enable(0);
    window.Enable(1);
    EXPECT_TRUE(radios[2].IsEnabled());
    EXPECT_EQ(group.GetSelected(), kIds[1]);
    EXPECT_EQ(radios[1].GetState(), XGUI_CHECKED);
    Mouse(2, 0);
    EXPECT_EQ(Mouse(2, 1), MSG_HANDLED);
    EXPECT_EQ(group.GetSelected(), kIds[2]);
}

// With the focus the arrows check the next or the previous member, around
// the ends and past members that cannot be picked, and Space checks the
// current one; without the focus the group takes none of them.
TEST_F(GroupboxTest, TheFocusedGroupsArrowsAndSpaceCheckItsMembers) {
    const auto key = [&](SpecialKey k) {
        KeyboardEvent event(KeyboardEvent::STATE_PRESSED, true, "", k);
        return group.GuiMsgHandler(0, 0, 0, reinterpret_cast<long>(&event), nullptr);
    };
    EXPECT_EQ(key(XKEY_DOWN), MSG_NOT_HANDLED);
    EXPECT_EQ(group.GetSelected(), kIds[0]);
    ASSERT_TRUE(group.AcceptsFocus());
    window.SetFocus(&group);
    Calls();
    EXPECT_EQ(key(XKEY_DOWN), MSG_HANDLED);
    EXPECT_EQ(group.GetSelected(), kIds[1]);
    EXPECT_EQ(Sent().back(), N(6, 1));
    EXPECT_EQ(key(XKEY_RIGHT), MSG_HANDLED);
    EXPECT_EQ(group.GetSelected(), kIds[2]);
    EXPECT_EQ(key(XKEY_DOWN), MSG_HANDLED);  // around the end
    EXPECT_EQ(group.GetSelected(), kIds[0]);
    radios[2].SetState(XGUI_HIDDEN);
    EXPECT_EQ(key(XKEY_UP), MSG_HANDLED);  // past the hidden one
    EXPECT_EQ(group.GetSelected(), kIds[1]);
    radios[0].SetState(XGUI_DISABLED);
    EXPECT_EQ(key(XKEY_LEFT), MSG_HANDLED);  // nothing else to pick
    EXPECT_EQ(group.GetSelected(), kIds[1]);
    EXPECT_EQ(key(XKEY_ENTER), MSG_NOT_HANDLED);

    group.SetSelected(-1);
    Calls();
    EXPECT_EQ(key(XKEY_SPACE), MSG_HANDLED);  // the first that can be picked
    EXPECT_EQ(group.GetSelected(), kIds[1]);
    EXPECT_EQ(Sent().back(), N(6, 1));
    for (CRadiobutton& radio : radios) radio.SetState(XGUI_DISABLED);
    EXPECT_FALSE(group.AcceptsFocus()) << "no member can be picked";
}

TEST_F(GroupboxTest, RadioButtonsSendNoEnterOrLeave) {
    radios[1].GuiMsgHandler(8, X(), Y(1), 0, nullptr);
    radios[1].GuiMsgHandler(8, 500, 500, 0, nullptr);
    EXPECT_TRUE(Sent().empty());
}

} // namespace
