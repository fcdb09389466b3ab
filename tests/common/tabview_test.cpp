// Radio-button tabs on the GUI test bench: pages switched by posted clicks
// with the owner's own callback seeing every message, the owner's entry of
// the window manager restored as it was, selection while hidden, and the
// tabs and hooks that are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "common/gui/tabview.h"
#include "tests/support/guibench.h"

namespace {

using testenv::GuiCall;

// These numbers repeat the defines in kTabs and must agree with them. Pages and tabs are numbered
// without gaps because the tests reach them as kFirstPage + i and kFirstTab + i.
enum : long { kOwner = 100, kFirstPage = 101, kSecondPage = 102, kThirdPage = 103 };
enum : long { kFirstTab = 11, kSecondTab = 12, kThirdTab = 13, kCheck = 14, kButton = 15 };

// The tabs are radio buttons 90 apart inside a group box at 10, 10 of the owner, which ClickTab
// relies on for its coordinates. The owner covers y 50 to 150 and the pages start at 160, so a
// page that is showing never lies over the tabs. The checkbox and the plain button are there as
// controls that cannot become tabs.
const char kTabs[] =
    "{ = Defines\n IDW_OWNER = 100\n IDW_FIRST = 101\n IDW_SECOND = 102\n IDW_THIRD = 103\n"
    " IDC_GROUP = 10\n IDC_FIRST = 11\n IDC_SECOND = 12\n IDC_THIRD = 13\n IDC_CHECK = 14\n IDC_BUTTON = 15\n}\n"
    "{ = Window, IDW_OWNER\n Create = 0, 100, 50, 300, 100, 0\n"
    " { = Groupbox, IDC_GROUP\n  Create = Pages, 10, 10, 280, 40, 0\n"
    "  { = Radio, IDC_FIRST\n   Create = One, 0, 0, 80, 20, 16, NULL, 0\n  }\n"
    "  { = Radio, IDC_SECOND\n   Create = Two, 90, 0, 80, 20, 16, NULL, 0\n  }\n"
    "  { = Radio, IDC_THIRD\n   Create = Three, 180, 0, 80, 20, 16, NULL, 0\n  }\n"
    " }\n"
    " { = Checkbox, IDC_CHECK\n  Create = Sound, 10, 60, 100, 20, 16\n }\n"
    " { = Button, IDC_BUTTON\n  Create = Go, 150, 60, 60, 20\n }\n"
    "}\n"
    "{ = Window, IDW_FIRST\n Create = 0, 100, 160, 300, 100, 0\n}\n"
    "{ = Window, IDW_SECOND\n Create = 0, 100, 160, 300, 100, 0\n}\n"
    "{ = Window, IDW_THIRD\n Create = 0, 100, 160, 300, 100, 0\n}\n";

class TabViewTest : public GuiBenchTest {
protected:
    // Creates the owner with the bench's recording callback and its own address as user data; the
    // tests later look for both values in the window manager's entry. The pages get no callback,
    // and the first test expects them to be hidden until a tab is clicked.
    void SetUp() override {
        GuiBenchTest::SetUp();
        testenv::WriteFile("tabs.xrs", kTabs);
        ASSERT_EQ(data.Load("tabs.xrs"), 1);
        ASSERT_EQ(owner.Create(&data, kOwner, Recorder(), 0, &owner), 1);
        for (long i = 0; i < 3; ++i) ASSERT_EQ(pages[i].Create(&data, kFirstPage + i, nullptr, 1, nullptr), 1);
    }
    // Undoes SetUp in reverse: the windows go before the resource data they were created from, and
    // the base's teardown comes last. A TabView is local to its test, so it is already gone when
    // this runs.
    void TearDown() override {
        for (CDialog& page : pages) page.Destroy();
        owner.Destroy();
        data.Free();
        GuiBenchTest::TearDown();
    }
    // The bench's recording callback, as Add installs it.
    GUICallback Recorder() {
        // The callback cannot be named here, so a throwaway window is added and the callback is
        // read from its entry. The id 999 keeps clear of the ids in kTabs.
        CWindow plain;
        plain.Create("", 999, 0, 0, 1, 1, 0);
        Add(&plain);
        TWindowInfo info;
        Manager().GetWindowInfo(&plain, info);
        // The entry must go before the function returns, or the manager would keep a pointer to a
        // local window that no longer exists.
        Manager().RemoveWindow(&plain);
        return info.callback;
    }
    // Uses EXPECT because ASSERT only works in functions returning void; a failed lookup marks the
    // test as failed, but the test runs on.
    TWindowInfo Entry() {
        TWindowInfo info;
        EXPECT_TRUE(Manager().GetWindowInfo(&owner, info));
        return info;
    }
    // Aims 5 pixels inside the button: owner origin plus group box offset plus 90 for each tab, so
    // index 1 gives x = 100 + 10 + 90 + 5 = 205 and y = 65. The dispatch at the end delivers what
    // the click posted, so callers can check the result at once.
    void ClickTab(long index) {
        const int x = 100 + 10 + 90 * static_cast<int>(index) + 5, y = 50 + 10 + 5;
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
        Manager().DispatchGUIMessages();
    }
    bool Showing(long index) { return pages[index].IsShowing(); }
    // The id must be one of the owner's controls, as the pointer from GetCtrl is used unchecked.
    long State(long id) { return owner.GetCtrl(id)->GetState(); }
    // Searches the whole log text, so a line stays found once written; it does not tell which of
    // several calls wrote it.
    bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }

    CResData data;
    CDialog owner;
    CDialog pages[3];
};

TEST_F(TabViewTest, ClickedTabsSwitchPagesAndTheOwnerSeesEveryMessage) {
    // What the owner's callback gets for the clicks without tabs, once the
    // owner is active and under the pointer.
    MoveTo(100 + 150, 50 + 80);
    LeftDown(100 + 150, 50 + 80);
    LeftUp(100 + 150, 50 + 80);
    Manager().DispatchGUIMessages();
    // Drops the calls of the warm-up click, so that the reference run holds only the two tab
    // clicks.
    TakeCalls();
    // The same two clicks are repeated below with the tab view hooked in. Ending on tab 0 leaves
    // the first button checked, which the hooked run needs as its starting state.
    ClickTab(1);
    ClickTab(0);
    const std::vector<GuiCall> plain = TakeCalls();
    ASSERT_FALSE(plain.empty());

    const TWindowInfo before = Entry();
    EXPECT_EQ(before.window, &owner);
    EXPECT_EQ(before.userData, &owner);
    {
        TabView tabs;
        // The block limits the life of tabs, so that its destructor has run before the owner's
        // entry is read again.
        ASSERT_TRUE(tabs.Init(&owner));
        EXPECT_EQ(Entry().callback, &TabView::winCallback);
        // The hook replaces the user data along with the callback, yet the owner's callback must
        // still receive &owner, which the comparison of the recorded calls checks.
        EXPECT_EQ(Entry().userData, &tabs);
        // The first button is checked: its tab is selected, no page is
        // touched.
        ASSERT_EQ(State(kFirstTab), XGUI_CHECKED);
        for (long i = 0; i < 3; ++i) ASSERT_TRUE(tabs.AddTabView(kFirstTab + i, &pages[i]));
        EXPECT_EQ(tabs.Selected(), TabView::Tab(kFirstTab, &pages[0]));
        for (long i = 0; i < 3; ++i) EXPECT_FALSE(Showing(i));

        ClickTab(1);
        EXPECT_TRUE(Showing(1));
        EXPECT_FALSE(Showing(0));
        EXPECT_EQ(tabs.Selected(), TabView::Tab(kSecondTab, &pages[1]));
        ClickTab(0);
        EXPECT_TRUE(Showing(0));
        EXPECT_FALSE(Showing(1));
        EXPECT_EQ(tabs.Selected(), TabView::Tab(kFirstTab, &pages[0]));
        // The same messages, each with the window id as its fourth value.
        const std::vector<GuiCall> hooked = TakeCalls();
        // Must be an ASSERT, since the loop indexes both lists by the size of plain.
        ASSERT_EQ(hooked.size(), plain.size()) << ::testing::PrintToString(hooked);
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(hooked[i].message, plain[i].message) << i;
            EXPECT_EQ(hooked[i].window, kOwner) << i;
            EXPECT_EQ(hooked[i].a, plain[i].a) << i;
            EXPECT_EQ(hooked[i].b, kOwner) << i;
            EXPECT_EQ(hooked[i].data, &owner) << i;
        }
        // Makes sure that the message for the newly checked tab is among those passed on, and not
        // swallowed by the tab view. The lambda lets the search stop at the first match.
        const bool sawChecked = [&] {
            for (const GuiCall& call : hooked) {
                if (call.message == GUIMSG_CHECKED && call.a == kSecondTab) return true;
            }
            return false;
        }();
        EXPECT_TRUE(sawChecked);
    }
    // Gone, the tab view leaves the owner's entry as it found it.
    const TWindowInfo after = Entry();
    EXPECT_EQ(after.window, before.window);
    EXPECT_EQ(after.callback, before.callback);
    EXPECT_EQ(after.userData, before.userData);
}

TEST_F(TabViewTest, SelectingWhileHiddenKeepsTheNewPageHidden) {
    TabView tabs;
    ASSERT_TRUE(tabs.Init(&owner));
    for (long i = 0; i < 3; ++i) ASSERT_TRUE(tabs.AddTabView(kFirstTab + i, &pages[i]));
    // Here no click checks the button: Select itself has to move the check mark as well as show
    // the page.
    ASSERT_TRUE(tabs.Select(kSecondTab));
    EXPECT_EQ(State(kSecondTab), XGUI_CHECKED);
    EXPECT_EQ(State(kFirstTab), XGUI_UNCHECKED);
    EXPECT_TRUE(Showing(1));
    // Hides the owner together with the page of the selected tab.
    tabs.Show(false);
    EXPECT_FALSE(tabs.IsVisible());
    EXPECT_FALSE(owner.IsShowing());
    EXPECT_FALSE(Showing(1));
    // Selection and check mark move to the third tab, but neither the old nor the new page may
    // appear while the whole is hidden.
    ASSERT_TRUE(tabs.Select(kThirdTab));
    EXPECT_FALSE(Showing(1));
    EXPECT_FALSE(Showing(2));
    EXPECT_EQ(State(kThirdTab), XGUI_CHECKED);
    // Showing again brings up the page selected in the meantime, not the one that was visible
    // before hiding.
    tabs.Show(true);
    EXPECT_TRUE(owner.IsShowing());
    EXPECT_TRUE(Showing(2));
    EXPECT_FALSE(Showing(1));
    // The checkbox was never added as a tab, so it cannot be selected.
    EXPECT_FALSE(tabs.Select(kCheck));
}

TEST_F(TabViewTest, RefusedTabsAndHooks) {
    TabView tabs;
    ASSERT_TRUE(tabs.Init(&owner));
    EXPECT_TRUE(tabs.AddTabView(kFirstTab, &pages[0]));
    // A control serves one tab only, even when the second attempt brings a different page.
    EXPECT_FALSE(tabs.AddTabView(kFirstTab, &pages[1]));
    // The checkbox exists in the owner but is not a radio button; the plain button below is
    // refused as well.
    EXPECT_FALSE(tabs.AddTabView(kCheck, &pages[1]));
    EXPECT_TRUE(
        Logged("gui.control.tabview - ERROR TabView::AddTabView() - Tab controls can only be of type "
               "'CTRLT_RADIOBTN'"));
    EXPECT_FALSE(tabs.AddTabView(kButton, &pages[1]));
    // No control in kTabs has the id 99, which leads to the other error line.
    EXPECT_FALSE(tabs.AddTabView(99, &pages[1]));
    EXPECT_TRUE(Logged("gui.control.tabview - ERROR TabView::AddTabView() - Tab control not found in owner window"));

    // A dialog is hooked once.
    TabView second;
    // The owner's entry already holds TabView::winCallback from the first hook, so a second one
    // would find its own function as the callback to pass messages on to.
    EXPECT_FALSE(second.Init(&owner));
    EXPECT_TRUE(Logged("gui.control.tabview - ERROR TabView::Init() - Callbacks are equal."));
    // A window the manager does not hold: refused without a line.
    const std::string before = LogText();
    CDialog loose;
    // The dialog was never created, so the manager has no entry for it.
    EXPECT_FALSE(second.Init(&loose));
    EXPECT_EQ(LogText(), before);

    // Hooked anew on a page, the tab view gives the owner its callback back.
    const GUICallback ownerCallback = Recorder();
    ASSERT_TRUE(tabs.Init(&pages[0]));
    TWindowInfo entry;
    ASSERT_TRUE(Manager().GetWindowInfo(&owner, entry));
    EXPECT_EQ(entry.callback, ownerCallback);
    EXPECT_EQ(entry.userData, &owner);
    // An entry another hook took over is left alone.
    TWindowInfo other{&pages[0], ownerCallback, &pages[1]};
    // Replaces the page's entry while tabs still counts as hooked there, as a later hook would do.
    ASSERT_TRUE(Manager().SetWindowInfo(&pages[0], other));
    // Init with null lets go of the page. Restoring the saved entry here would wipe out the newer
    // hook, so the user data must still be &pages[1].
    tabs.Init(nullptr);
    ASSERT_TRUE(Manager().GetWindowInfo(&pages[0], entry));
    EXPECT_EQ(entry.userData, &pages[1]);
}

}  // namespace
