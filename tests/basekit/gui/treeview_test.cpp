// TreeView: the level chain, the places of cells and expand buttons,
// collapsing and expanding, keyboard and mouse selection with their
// notices, scrolling, the order of each level's children, removing items,
// the selection bar's pixels and the refusals.
#include "basekit/gui/controls/treeview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basekit/gui/controls/statictext.h"
#include "platform/window.h"
#include "tests/basekit/gui/slidertest.h"

namespace {

using controltest::SliderFixture;
using TreeItem = TreeView::Item;

// The tree makes the ids of its buttons from this one, starting at 50 * 256 = 12800, so they never
// equal the tree's own id in the recorded calls.
constexpr long kTreeId = 50;
// The tree at (10, 10) of the window, 200 × 100, rows 20 high: 5 rows; its
// slider is 16 wide.
constexpr long kTreeX = 10;
constexpr long kTreeY = 10;
constexpr int kTreeRow = 20;
// Each button picture is one solid colour, so a single pixel tells whether an item is drawn
// collapsed or expanded.
constexpr uint32_t kCollapsed = 0xFF00FF00;
constexpr uint32_t kExpanded = 0xFF0000FF;

// Every test gets an empty tree with two levels: top items with two columns, and their children
// with one. A test that needs a deeper tree adds a level itself. The items belong to the tree, so
// the tests hold plain pointers that end with RemoveItem or RemoveAllItems.
class TreeViewTest : public SliderFixture {
protected:
    void SetUp() override {
        SliderFixture::SetUp();
        ASSERT_EQ(tree.Create(kTreeId, kTreeX, kTreeY, 200, 100, kTreeRow, 16, 16, 0), 1);
        // Top items indented by 20 with cells 80 and 60 wide; their children
        // by 15 more, one cell 100 wide.
        top = tree.CreateLevel(nullptr, 20);
        ASSERT_NE(top, nullptr);
        ASSERT_TRUE(tree.CreateColumn(top, 80));
        ASSERT_TRUE(tree.CreateColumn(top, 60));
        deep = tree.CreateLevel(top, 15);
        ASSERT_NE(deep, nullptr);
        ASSERT_TRUE(tree.CreateColumn(deep, 100));
        const BitmapClip* collapsed = ClipOf(MakeBitmap(10, 10, kCollapsed));
        const BitmapClip* expanded = ClipOf(MakeBitmap(10, 10, kExpanded));
        // Buttons 14 left of the cells, centred in the row.
        tree.SetExpandButtonInfo(10, 10, -14, 0, collapsed, collapsed, expanded, expanded, CNTRL_HASBITMAP);
        window.AddCntrl(&tree, 0);
    }
    void TearDown() override {
        // The tree is a member of this class and is destroyed before the base class's window, so
        // the window must let go of it first.
        window.RemoveCntrl(&tree);
        SliderFixture::TearDown();
    }

    // A null parent means a top item. Items start expanded unless a test asks otherwise, so their
    // children show at once. The result is null where the tree refuses the item.
    TreeItem* Add(const TreeItem* parent, const char* text, bool expanded = true) {
        return tree.AddItem(parent, expanded, text, nullptr, 0);
    }
    CControlBase* Cell(const TreeItem* item, int column = 0) {
        // GetSubItem can fail without writing to its output, as it does for an item of another
        // tree. Starting from null makes that failure visible to the caller.
        CControlBase* cell = nullptr;
        tree.GetSubItem(item, column, &cell);
        return cell;
    }
    // The texts of the shown first cells, top to bottom.
    std::vector<std::string> Shown() {
        std::vector<std::pair<long, std::string>> rows;
        Collect(nullptr, rows);
        // The pairs sort by y first, so the result follows the places on the screen and not the
        // order in which the tree stores its items. A wrong layout therefore shows up as a wrong
        // order.
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> texts;
        for (const auto& row : rows) texts.push_back(row.second);
        return texts;
    }
    // The walk goes on below hidden and collapsed items too. A child that wrongly stayed visible
    // under a collapsed parent would then turn up in the list.
    void Collect(const TreeItem* parent, std::vector<std::pair<long, std::string>>& rows) {
        for (int i = 0; i < tree.GetNumChildItems(parent); ++i) {
            const TreeItem* item = tree.GetItemByIndex(i, parent);
            CControlBase* cell = item->m_cells[0];
            if (cell->GetState() != XGUI_HIDDEN) rows.emplace_back(cell->GetY(), cell->GetText());
            Collect(item, rows);
        }
    }
    // The texts of the children, in order.
    std::vector<std::string> Children(const TreeItem* parent) {
        // This is the stored order, whether or not the children are visible, so sorting can be
        // checked apart from the layout.
        std::vector<std::string> texts;
        for (int i = 0; i < tree.GetNumChildItems(parent); ++i) {
            texts.push_back(tree.GetItemByIndex(i, parent)->m_cells[0]->GetText());
        }
        return texts;
    }
    // Screen coordinates of a point of the window.
    static int ScreenX(long x) { return static_cast<int>(kWindowX + x); }
    static int ScreenY(long y) { return static_cast<int>(kWindowY + y); }
    // The pointer moves to the place before the button goes down, as with a real mouse, and the
    // input is given in screen coordinates. Press, in contrast, names the tree as the target and
    // stays in window coordinates.
    void Click(long x, long y) {
        MoveTo(ScreenX(x), ScreenY(y));
        LeftDown(ScreenX(x), ScreenY(y));
        LeftUp(ScreenX(x), ScreenY(y));
    }
    // A press and release of the tree at a window point.
    void Press(long x, long y) {
        Mouse(tree, x, y, 0);
        Mouse(tree, x, y, 1);
        Mouse(tree, x, y, 0);
    }
    // The selection notices of the tree (15, 16, 30) since the last call.
    std::vector<long> TreeNotices() {
        // Calls also returns what other controls and other messages recorded. The filter on the
        // tree's id and the three selection messages drops those, and the order of the rest is
        // kept.
        std::vector<long> numbers;
        for (const testenv::GuiCall& call : Calls()) {
            const bool selection = call.message == GUIMSG_SELECTIONCHANGED || call.message == GUIMSG_RESELECTED ||
                                   call.message == GUIMSG_DOUBLECLICK;
            if (call.a == kTreeId && selection) numbers.push_back(call.message);
        }
        return numbers;
    }

    TreeView tree;
    const TreeView::Level* top = nullptr;
    const TreeView::Level* deep = nullptr;
};

// Levels form a single chain: each one, and the root, can have just one next level. An item takes
// the level after its parent's, so the depth of the chain limits the depth of the tree.
TEST_F(TreeViewTest, LevelChainOfDepthTwoTakesTopItemsAndTheirChildren) {
    EXPECT_EQ(tree.CreateLevel(top, 5), nullptr) << "top already has a next level";
    EXPECT_EQ(tree.CreateLevel(nullptr, 5), nullptr) << "the root level already has one";
    TreeView::Level foreign;
    EXPECT_EQ(tree.CreateLevel(&foreign, 5), nullptr);
    EXPECT_FALSE(tree.CreateColumn(&foreign, 10));
    EXPECT_FALSE(tree.SetLevelSort(nullptr, 0, StaticTextSort, true));

    TreeItem* a = Add(nullptr, "A");
    ASSERT_NE(a, nullptr);
    TreeItem* a1 = Add(a, "A1");
    ASSERT_NE(a1, nullptr);
    // A1 sits on the last level, so there is no level for a child of it.
    EXPECT_EQ(Add(a1, "too deep"), nullptr);
    EXPECT_EQ(tree.AddItem(a, nullptr, true), nullptr);
    TreeItem stranger;
    CStatic spare;
    EXPECT_EQ(tree.AddItem(&stranger, &spare, true), nullptr);

    EXPECT_EQ(tree.GetItemParent(a1), a);
    EXPECT_EQ(tree.GetItemParent(a), nullptr);
    EXPECT_EQ(tree.GetItemParent(&stranger), nullptr);
    // A null parent stands for the root here as well, so this counts the top items. A's child is
    // not included.
    EXPECT_EQ(tree.GetNumChildItems(nullptr), 1);
    EXPECT_EQ(tree.GetNumChildItems(a), 1);
    // A has one child, so index 1 is just past the end. That gives null and a log entry.
    EXPECT_EQ(tree.GetItemByIndex(1, a), nullptr);
    EXPECT_TRUE(Logged("TreeView::GetItemByIndex"));
    EXPECT_EQ(a->m_level, top);
    EXPECT_EQ(a1->m_level, deep);
}

TEST_F(TreeViewTest, CellsAndExpandButtonsFollowIndentsAndColumns) {
    TreeItem* a = Add(nullptr, "A");
    TreeItem* a1 = Add(a, "A1");
    TreeItem* b = Add(nullptr, "B", false);
    ASSERT_TRUE(tree.SetSubItem(a, 1, "A second"));

    struct Place {
        CControlBase* cell;
        long x, y;
    } const places[] = {
        {Cell(a), 30, 10},      // 10 + 20
        {Cell(a, 1), 110, 10},  // after the first column, 80
        {Cell(a1), 45, 30},     // 10 + 20 + 15
        {Cell(b), 30, 50},
    };
    for (const Place& p : places) {
        EXPECT_EQ(std::make_pair(p.cell->GetX(), p.cell->GetY()), std::make_pair(p.x, p.y)) << p.cell->GetText();
        EXPECT_EQ(p.cell->GetState(), XGUI_RELEASED);
    }
    // The button of an item with children: 14 left of its cell, centred.
    CButton* button = a->m_expandButton.get();
    // The cell starts at x 30, and 30 - 14 = 16. The row starts at y 10 and is 20 high, so a
    // button 10 high has 5 above it and begins at 15.
    EXPECT_EQ(std::make_tuple(button->GetX(), button->GetY(), button->GetState()),
              std::make_tuple(16L, 15L, long{XGUI_RELEASED}));
    EXPECT_EQ(a1->m_expandButton->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(b->m_expandButton->GetState(), XGUI_HIDDEN);
    // The ids count up from kTreeId * 256 in the order the items were added, across levels: A has
    // 12800 and its child 12801. An item takes its number even while its button is hidden.
    EXPECT_EQ(button->GetID(), kTreeId * 256);
    EXPECT_EQ(a1->m_expandButton->GetID(), kTreeId * 256 + 1);

    // B's first child makes its button appear, collapsed; the child stays
    // hidden.
    TreeItem* b1 = Add(b, "B1");
    EXPECT_EQ(b->m_expandButton->GetState(), XGUI_RELEASED);
    EXPECT_EQ(Cell(b1)->GetState(), XGUI_HIDDEN);
    const testenv::Picture screen = Screen();
    // The probes hit the centres of the 10 x 10 buttons. B is on the third row, so its button
    // begins at 10 + 2 * 20 + 5 = 55.
    EXPECT_EQ(screen.At(ScreenX(16 + 5), ScreenY(15 + 5)), kExpanded);
    EXPECT_EQ(screen.At(ScreenX(16 + 5), ScreenY(55 + 5)), kCollapsed);

    // Moving the tree takes the cells, buttons and slider along at once.
    const long sliderX = tree.GetSlider()->GetX();
    tree.SetPos(kTreeX + 10, kTreeY + 20);
    // The tree moved by 10 and 20, which takes A1's cell from (45, 30) to (55, 50) and A's button
    // from (16, 15) to (26, 35).
    EXPECT_EQ(std::make_pair(Cell(a1)->GetX(), Cell(a1)->GetY()), std::make_pair(55L, 50L));
    EXPECT_EQ(std::make_pair(button->GetX(), button->GetY()), std::make_pair(26L, 35L));
    EXPECT_EQ(tree.GetSlider()->GetX(), sliderX + 10);
    // y 35 lies in A's row, which now runs from 30 to 50. Before the move the same point was in
    // A1's row, so selecting A proves that the hit test uses the new place.
    Press(100, kTreeY + 20 + 5);
    EXPECT_EQ(tree.GetSelection(), a) << "the mouse area moved too";
}

TEST_F(TreeViewTest, CollapsingHidesTheWholeSubtreeAndExpandingRestoresIt) {
    // A third depth, so that a child can hold an expanded subtree.
    const TreeView::Level* third = tree.CreateLevel(deep, 10);
    // The new level follows deep, which was the end of the chain, so A1 can now take children.
    ASSERT_TRUE(tree.CreateColumn(third, 50));
    TreeItem* a = Add(nullptr, "A");
    TreeItem* a1 = Add(a, "A1");
    Add(a1, "A1a");
    Add(a, "A2", false);
    Add(nullptr, "B");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A", "A1", "A1a", "A2", "B"}));

    // A click on A's expand button collapses A; the rows below close up.
    Click(16 + 5, 15 + 5);
    // The click on the button also selects the item, which lets ENTER act on A in the next step.
    EXPECT_FALSE(a->m_expanded);
    EXPECT_EQ(tree.GetSelection(), a);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A", "B"}));
    // B was on the fifth row. With A's three descendants gone it is the second row, at y 10 + 20 =
    // 30.
    EXPECT_EQ(Cell(tree.GetItemByIndex(1, nullptr))->GetY(), kTreeY + kTreeRow);
    EXPECT_NE(a->m_expandButton->GetState(), XGUI_HIDDEN);

    // ENTER on the selection opens it again, A1 still expanded.
    KeyPress(platform::VK_RETURN);
    // Collapsing A hid A1 and A1a but left A1's own expanded flag alone, so the whole subtree
    // returns and not just the direct children.
    EXPECT_TRUE(a->m_expanded);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A", "A1", "A1a", "A2", "B"}));
    // A1's cell is indented by 15 more than A's and its button moves with it, so the button begins
    // at x 31. Its row is one lower, with the button at y 35.
    Click(16 + 5 + 15, 35 + 5);  // A1's button
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A", "A1", "A2", "B"}));
    EXPECT_EQ(tree.GetSelection(), a1);
}

TEST_F(TreeViewTest, ArrowKeysWalkTheVisibleItems) {
    TreeItem* a = Add(nullptr, "A");
    TreeItem* a1 = Add(a, "A1");
    TreeItem* a2 = Add(a, "A2");
    TreeItem* b = Add(nullptr, "B", false);
    Add(b, "B1");
    TreeItem* c = Add(nullptr, "C");
    // The walk starts from a known item. This first selection sends nothing, so the notices
    // counted in the loop come from the keys alone.
    ASSERT_TRUE(tree.SetSelection(a, false));
    EXPECT_TRUE(TreeNotices().empty()) << "the first selection is silent";

    const struct {
        unsigned key;
        const TreeItem* selected;
    } steps[] = {
        {platform::VK_DOWN, a1},  // into the expanded item
        {platform::VK_DOWN, a2},
        {platform::VK_DOWN, b},  // last child: the parent's next sibling
        {platform::VK_DOWN, c},  // B is collapsed
        {platform::VK_DOWN, c},  // the very last item
        {platform::VK_UP, b},
        {platform::VK_UP, a2},  // the expanded previous sibling's last child
        {platform::VK_UP, a1},
        {platform::VK_UP, a},
        {platform::VK_UP, a},  // the first top item
    };
    int step = 0;
    for (const auto& s : steps) {
        // The selection is read before the key so that the step knows whether it should change. At
        // either end of the list the key has no effect, and then no notice may be sent either.
        const TreeItem* before = tree.GetSelection();
        KeyPress(s.key);
        EXPECT_EQ(tree.GetSelection(), s.selected) << "step " << step;
        const std::vector<long> expected =
            before == s.selected ? std::vector<long>{} : std::vector<long>{GUIMSG_SELECTIONCHANGED};
        EXPECT_EQ(TreeNotices(), expected) << "step " << step;
        ++step;
    }
}

TEST_F(TreeViewTest, PressesSelectAndRepeatedPressesReport16And30) {
    Add(nullptr, "A");
    TreeItem* b = Add(nullptr, "B");
    Add(nullptr, "C");
    // y 35 is 25 below the tree's top edge, which is the second row, B.
    Press(100, kTreeY + kTreeRow + 5);
    EXPECT_EQ(tree.GetSelection(), b);
    EXPECT_EQ(TreeNotices(), std::vector<long>{GUIMSG_SELECTIONCHANGED});
    EXPECT_EQ(window.GetFocus(), &tree);

    Advance(100);
    Press(100, kTreeY + kTreeRow + 5);
    // A second press within the limit sends both notices, the reselection first. The double click
    // comes on top of it and does not replace it.
    EXPECT_EQ(TreeNotices(), (std::vector<long>{GUIMSG_RESELECTED, GUIMSG_DOUBLECLICK}));
    Advance(300);
    Press(100, kTreeY + kTreeRow + 5);
    // The limit is strict: 300 is too late and 299 is still a double click. The late press is
    // itself the start of the next pair, which is why the press 299 after it counts.
    EXPECT_EQ(TreeNotices(), std::vector<long>{GUIMSG_RESELECTED}) << "300 ms after the last press";
    Advance(299);
    Press(100, kTreeY + kTreeRow + 5);
    EXPECT_EQ(TreeNotices(), (std::vector<long>{GUIMSG_RESELECTED, GUIMSG_DOUBLECLICK}));

    // Held down and moved to another row: no new selection.
    Mouse(tree, 100, kTreeY + kTreeRow + 5, 0);
    // The long pause keeps the next press from counting as a double click, so a single reselection
    // is expected below.
    Advance(1000);
    Mouse(tree, 100, kTreeY + kTreeRow + 5, 1);
    Mouse(tree, 100, kTreeY + 2 * kTreeRow + 5, 1);
    EXPECT_EQ(tree.GetSelection(), b);
    EXPECT_EQ(TreeNotices(), std::vector<long>{GUIMSG_RESELECTED});
    // Below the last item: nothing selected, nothing sent.
    Mouse(tree, 100, kTreeY + 90, 0);
    // The point is 90 below the top edge, on the fifth row, while only three items exist.
    Mouse(tree, 100, kTreeY + 90, 1);
    EXPECT_EQ(tree.GetSelection(), b);
    EXPECT_TRUE(TreeNotices().empty());
}

// The cell of a clickable item is itself a button. It takes the first id and the item's expand
// button the second, so one such item uses two numbers. A single press leaves the item as it is;
// only the second press in quick succession toggles it.
TEST_F(TreeViewTest, ClickableItemTogglesOnADoublePress) {
    TreeItem* a = tree.AddClickableItem(nullptr, false, "Open", nullptr, 0);
    ASSERT_NE(a, nullptr);
    Add(a, "inside");
    EXPECT_EQ(Cell(a)->GetID(), kTreeId * 256) << "counts with the expand buttons";
    EXPECT_EQ(a->m_expandButton->GetID(), kTreeId * 256 + 1);
    Advance(1000);  // a button's first click is never a double click
    Mouse(tree, 60, kTreeY + 5, 0);
    Mouse(tree, 60, kTreeY + 5, 1);
    Mouse(tree, 60, kTreeY + 5, 0);
    EXPECT_FALSE(a->m_expanded);
    Advance(50);
    Mouse(tree, 60, kTreeY + 5, 1);
    Mouse(tree, 60, kTreeY + 5, 0);
    EXPECT_TRUE(a->m_expanded);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Open", "inside"}));
}

TEST_F(TreeViewTest, ScrollingShowsTheRowsFromTheSliderValue) {
    std::vector<TreeItem*> items;
    for (int i = 0; i < 8; ++i) items.push_back(Add(nullptr, ("T" + std::to_string(i)).c_str(), i != 7));
    // A collapsed item's children do not count as rows.
    Add(items[7], "hidden");
    tree.ExpandCurrentSelection();  // no selection: nothing happens
    // The ENTER key test shows that an expand request works on the selection. Without one, even
    // the collapsed T7 must stay as it is.
    EXPECT_FALSE(items[7]->m_expanded);
    SliderEx* slider = tree.GetSlider();
    EXPECT_EQ(slider->GetState(), XGUI_RELEASED);

    ASSERT_TRUE(tree.SetSelection(items[7], true));
    // T7 is the eighth row and five fit. It becomes the lowest visible row when the first one is 7
    // - 4 = 3.
    EXPECT_EQ(slider->GetValue(), 3) << "the row after the last visible one scrolls by what it needs";
    EXPECT_EQ(Shown(), (std::vector<std::string>{"T3", "T4", "T5", "T6", "T7"}));
    EXPECT_EQ(Cell(items[3])->GetY(), kTreeY);

    ASSERT_TRUE(tree.SetSelection(items[1], true));
    // T1 lies above the first visible row, T3. Scrolling up stops as soon as T1 is the top row, so
    // the value is 1 and not 0.
    EXPECT_EQ(slider->GetValue(), 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"T1", "T2", "T3", "T4", "T5"}));

    // The wheel moves the slider, which lays the tree out again.
    EXPECT_EQ(tree.GuiMsgHandler(GUIMSG_WHEEL, -1, 0, 0, nullptr), MSG_NOT_HANDLED);
    // The value goes from 1 to 3, where the last of the eight rows is at the bottom. The tree
    // reports the message as not handled although it has scrolled.
    EXPECT_EQ(slider->GetValue(), 3);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"T3", "T4", "T5", "T6", "T7"}));

    // With few rows the slider hides at value 0.
    for (int i = 2; i < 8; ++i) tree.RemoveItem(items[static_cast<size_t>(i)]);
    // RemoveItem takes the pointer by reference and clears it when the item has been removed, so
    // the vector holds no stale pointers for these entries.
    EXPECT_EQ(items[2], nullptr);
    EXPECT_EQ(slider->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"T0", "T1"}));
}

TEST_F(TreeViewTest, EachLevelKeepsItsChildrenSorted) {
    // The sort set on a level applies to the children of that level's items. Setting it on top
    // therefore orders what is below a and b, not a and b themselves.
    ASSERT_TRUE(tree.SetLevelSort(top, 0, StaticTextSort, true));
    TreeItem* b = Add(nullptr, "b");
    TreeItem* a = Add(nullptr, "a");
    for (const char* text : {"delta", "alpha", "charlie", "bravo"}) Add(b, text);
    EXPECT_EQ(Children(nullptr), (std::vector<std::string>{"b", "a"})) << "top items keep their order";
    EXPECT_EQ(Children(b), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));

    // Changing the direction does not sort anything by itself. Existing children keep their order
    // until SortItems is called for them or an item is added among them.
    ASSERT_TRUE(tree.SetLevelSort(top, 0, StaticTextSort, false));
    Add(a, "x");
    EXPECT_EQ(Children(b), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}))
        << "only the new item's parent and what is below it sort";
    tree.SortItems(b);
    EXPECT_EQ(Children(b), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
    // Shown reads the y of the cells, so the tree is laid out again after the sort before the
    // screen order is compared.
    tree.UpdateControlPositions();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"b", "delta", "charlie", "bravo", "alpha"}));

    ASSERT_TRUE(tree.SetLevelSort(top, 0, StaticTextSort, true));
    tree.SortItems(b);
    EXPECT_EQ(Children(b), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
}

// The order after every insert and removal is the exchange sort's, also for
// functions that are not transitive (a text without a number equals every
// number).
TEST_F(TreeViewTest, ChildOrderIsTheExchangeSortsForEveryFunction) {
    // Swapping the arguments gives a descending order while the flag still says ascending, so a
    // tree that recognised only the known functions would fail this case. The plus sign in the
    // table turns the lambda into a plain function pointer.
    auto reversed = [](CControlBase* x, CControlBase* y) { return StaticIntegerSort(y, x); };
    struct Case {
        ListSortFunction function;
        bool ascending;
    } const cases[] = {
        {StaticIntegerSort, true},
        {StaticIntegerSort, false},
        {StaticTextSort, true},
        {+reversed, true},
    };
    // The fixed seed gives the same steps on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    // The list mixes numbers with texts that have none, and it holds "3" twice. With such values
    // the result depends on which pairs are compared and when, so an ordinary sort could give
    // another order.
    const char* const words[] = {"5", "x", "3", "12", "", "7", "y", "3", "-2", "40"};
    for (const Case& c : cases) {
        tree.RemoveAllItems();
        ASSERT_TRUE(tree.SetLevelSort(top, 0, c.function, c.ascending));
        TreeItem* parent = Add(nullptr, "parent");
        // The expected order is kept as pointers and not as texts, so two cells with the same text
        // still count as different and a swap between them is noticed.
        std::vector<CStatic*> expected;
        // The test owns the cells, and the tree only refers to them. A cell whose item was removed
        // stays alive until the case ends.
        std::vector<std::unique_ptr<CStatic>> cells;
        listsort::SortKey key;
        key.column = 0;
        key.function = c.function;
        for (int step = 0; step < 60; ++step) {
            const bool remove = !expected.empty() && random() % 4 == 0;
            if (remove) {
                const size_t index = random() % expected.size();
                // The tree hands out items as const, while RemoveItem needs a pointer it can
                // clear.
                TreeItem* item = const_cast<TreeItem*>(tree.GetItemByIndex(static_cast<int>(index), parent));
                ASSERT_EQ(item->m_cells[0], expected[index]);
                tree.RemoveItem(item);
                expected.erase(expected.begin() + static_cast<long>(index));
            } else {
                cells.push_back(std::make_unique<CStatic>());
                cells.back()->Create(words[random() % 10], 0, 0, 10, 10, 0);
                ASSERT_NE(tree.AddItem(parent, cells.back().get(), true), nullptr);
                expected.push_back(cells.back().get());
            }
            // The reference sort starts from the previous result with the one change applied. It
            // may not start from a fresh list, because with these functions the order before the
            // sort affects the order after it. It also runs after a removal, which can change the
            // order of the rest.
            listsort::ExchangeSort(expected, 1, key, c.ascending,
                                   [](CStatic* s) { return listsort::RowCells{s}; });
            std::vector<CStatic*> actual;
            for (int i = 0; i < tree.GetNumChildItems(parent); ++i) {
                actual.push_back(static_cast<CStatic*>(tree.GetItemByIndex(i, parent)->m_cells[0]));
            }
            ASSERT_EQ(actual, expected) << "step " << step;
        }
        // The tree is emptied while the cells still exist. They are destroyed at the end of this
        // pass, and the tree would otherwise refer to dead controls.
        tree.RemoveAllItems();
    }
}

TEST_F(TreeViewTest, RemovingFallsBackToTheParentOrToNoSelection) {
    TreeItem* a = Add(nullptr, "A");
    TreeItem* a1 = Add(a, "A1");
    Add(a, "A2");
    TreeItem* b = Add(nullptr, "B");
    CStatic own;
    own.Create("mine", 0, 0, 50, 20, 0);
    // The cell made by the tree is replaced by one of the caller's, so the removal below can show
    // that the tree does not delete what it did not make.
    ASSERT_TRUE(tree.SetSubItem(a1, 0, &own));

    ASSERT_TRUE(tree.SetSelection(a1, true));
    tree.RemoveItem(a1);
    EXPECT_EQ(a1, nullptr);
    EXPECT_EQ(tree.GetSelection(), a);
    // Selecting A1 was the first selection and sent nothing, so this one notice comes from the
    // removal moving the selection to A.
    EXPECT_EQ(TreeNotices(), std::vector<long>{GUIMSG_SELECTIONCHANGED});
    EXPECT_EQ(own.GetText(), "mine") << "the caller's cell stays alive";

    // A with its remaining child goes; so does the selection.
    tree.RemoveItem(a);
    // A is a top item, so there is no parent to fall back to and the selection becomes empty.
    EXPECT_EQ(tree.GetSelection(), nullptr);
    EXPECT_EQ(tree.GetNumChildItems(nullptr), 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"B"});
    EXPECT_EQ(Cell(b)->GetY(), kTreeY);

    TreeItem outsider;
    TreeItem* stranger = &outsider;
    // The pointer is only cleared for an item that was found in the tree, so a caller can tell
    // from it whether anything was removed.
    tree.RemoveItem(stranger);
    EXPECT_NE(stranger, nullptr) << "not in the tree: ignored";

    ASSERT_TRUE(tree.SetSelection(b, false));
    Add(b, "B1");
    tree.RemoveAllItems();
    EXPECT_EQ(tree.GetNumChildItems(nullptr), 0);
    EXPECT_EQ(tree.GetSelection(), nullptr);
    EXPECT_FALSE(tree.SetSelection(b, false));
    // Drawing once more checks that the emptied tree no longer uses the items and cells that are
    // gone.
    Screen();
}

TEST_F(TreeViewTest, SubItemsReplaceOnlyWhatTheTreeMade) {
    TreeItem* a = Add(nullptr, "A");
    ASSERT_TRUE(tree.SetSubItem(a, 1, "made"));
    CControlBase* made = Cell(a, 1);
    // The tree made this control from the text, so the tree owns it. The steps below depend on
    // that: replacing it deletes it, while a control handed in by the caller is left alone.
    ASSERT_NE(made, nullptr);
    // The cell's own control handed back is kept, not deleted.
    EXPECT_TRUE(tree.SetSubItem(a, 1, made));
    EXPECT_EQ(Cell(a, 1), made);
    EXPECT_EQ(made->GetText(), "made");

    CStatic mine;
    mine.Create("mine", 0, 0, 60, 20, 0);
    EXPECT_TRUE(tree.SetSubItem(a, 1, &mine));  // the made one is deleted here
    EXPECT_TRUE(tree.SetSubItem(a, 1, "again"));
    EXPECT_EQ(mine.GetText(), "mine");
    EXPECT_EQ(Cell(a, 1)->GetText(), "again");

    // Refusals.
    EXPECT_FALSE(tree.SetSubItem(a, 2, &mine));
    // Top items have two columns, so the valid indexes are 0 and 1. The form that takes a control
    // and the one that takes a text log different messages for the same mistake.
    EXPECT_TRUE(Logged("TreeView::SetSubItem: invalid subItemIndex(2)"));
    EXPECT_FALSE(tree.SetSubItem(a, -1, &mine));
    EXPECT_FALSE(tree.SetSubItem(a, 2, "text"));
    EXPECT_TRUE(Logged("TreeView::SetSubItem(): SubItemIndex out of range(2), index(2)"));
    // The output starts as a real pointer so that the two failures can be told apart: a bad index
    // clears it, while an unknown item leaves it untouched.
    CControlBase* out = &mine;
    EXPECT_FALSE(tree.GetSubItem(a, 5, &out));
    EXPECT_EQ(out, nullptr);
    TreeItem stranger;
    out = &mine;
    EXPECT_FALSE(tree.GetSubItem(&stranger, 0, &out));
    EXPECT_EQ(out, &mine);
}

TEST_F(TreeViewTest, CreateRefusesRowsWithoutHeight) {
    for (const long height : {0L, -20L}) {
        TreeView broken;
        EXPECT_EQ(broken.Create(51, 0, 0, 100, 100, height, 16, 16, 0), 0);
        EXPECT_TRUE(Logged("gui.control.treeview - ERROR TreeView::Create: invalid item height (" +
                           std::to_string(height) + ")"));
        // After the refused Create the tree stays unusable but harmless to call: adding an item
        // just returns null.
        EXPECT_EQ(broken.AddItem(nullptr, true, "x", nullptr, 0), nullptr);
    }
}

TEST_F(TreeViewTest, ExpandIdsDoNotOverflowForLargeTreeIds) {
    TreeView large;
    // 8388608 * 256 is 2147483648, one more than the largest signed 32-bit value. The expected id
    // therefore needs a long of 64 bits, and the tree must not multiply in int.
    const long id = 8388608;  // times 256 leaves 32 bits
    ASSERT_EQ(large.Create(id, 0, 0, 100, 100, kTreeRow, 16, 16, 0), 1);
    const TreeView::Level* level = large.CreateLevel(nullptr, 0);
    large.CreateColumn(level, 50);
    TreeItem* item = large.AddItem(nullptr, true, "x", nullptr, 0);
    EXPECT_EQ(item->m_expandButton->GetID(), id * 256);
}

// The selection bar: three parts on the first row, the right part left of
// the slider; the highlight bitmap on other rows; the control's bitmap
// drawn even without CNTRL_HASBITMAP.
TEST_F(TreeViewTest, SelectionBarLeavesRoomForTheSlider) {
    constexpr uint32_t kBack = 0xFF202020;
    constexpr uint32_t kLeft = 0xFFFF0000;
    constexpr uint32_t kMiddle = 0xFF00FFFF;
    constexpr uint32_t kRight = 0xFFFFFF00;
    constexpr uint32_t kBar = 0xFFFF00FF;
    const BitmapClip* back = ClipOf(MakeBitmap(200, 100, kBack));
    const BitmapClip* bar = ClipOf(MakeBitmap(8, 8, kBar));
    // The third bitmap is the one used for the selected row; the others are the plain background.
    // All of them are solid colours, so each part can be recognised by one pixel.
    tree.SetBitmap(back, back, bar, back);
    tree.SetFirstSelectionBitmap(ClipOf(MakeBitmap(6, kTreeRow, kLeft)), ClipOf(MakeBitmap(10, kTreeRow, kMiddle)),
                                 ClipOf(MakeBitmap(6, kTreeRow, kRight)));
    std::vector<TreeItem*> items;
    // Eight rows do not fit into five, so the slider shows and the bar has to leave room for it.
    // The texts are empty so that no letters cover the probed pixels.
    for (int i = 0; i < 8; ++i) items.push_back(tree.AddItem(nullptr, true, "", nullptr, 0));
    ASSERT_TRUE(tree.SetSelection(items[0], false));

    // Without CNTRL_HASBITMAP: the background, no bar.
    testenv::Picture screen = Screen();
    EXPECT_EQ(screen.At(ScreenX(kTreeX + 2), ScreenY(kTreeY + 2)), kBack);

    tree.SetFlag(CNTRL_HASBITMAP);
    screen = Screen();
    const int row = ScreenY(kTreeY + 5);
    EXPECT_EQ(screen.At(ScreenX(kTreeX + 2), row), kLeft);
    // The bar is 200 - 16 = 184 wide. The left part covers 0 to 5, the right part 178 to 183, and
    // the middle picture, only 10 wide, fills 6 to 177. The probes take the pixels on both sides
    // of each border.
    EXPECT_EQ(screen.At(ScreenX(kTreeX + 6), row), kMiddle);
    EXPECT_EQ(screen.At(ScreenX(kTreeX + 200 - 16 - 7), row), kMiddle);
    EXPECT_EQ(screen.At(ScreenX(kTreeX + 200 - 16 - 6), row), kRight);
    EXPECT_EQ(screen.At(ScreenX(kTreeX + 200 - 16 - 1), row), kRight);

    // Row 2 has no set of its own: the highlight bitmap up to the slider.
    ASSERT_TRUE(tree.SetSelection(items[2], false));
    screen = Screen();
    const int third = ScreenY(kTreeY + 2 * kTreeRow + 5);
    EXPECT_EQ(screen.At(ScreenX(kTreeX), third), kBar);
    EXPECT_EQ(screen.At(ScreenX(kTreeX + 200 - 17), third), kBar);
    // Offset 183 is the last pixel of the bar and 184 the first of the slider.
    EXPECT_NE(screen.At(ScreenX(kTreeX + 200 - 16), third), kBar);
    // The first row is no longer selected, so its three-part bar must be gone and the background
    // visible again.
    EXPECT_EQ(screen.At(ScreenX(kTreeX + 2), row), kBack);

    // Read-only trees draw no bar.
    tree.SetFlag(CNTRL_READONLY);
    screen = Screen();
    // The third item is still selected, so only the read-only flag can have removed the bar.
    EXPECT_EQ(screen.At(ScreenX(kTreeX), third), kBack);
}

} // namespace
