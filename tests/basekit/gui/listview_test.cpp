// ListView on the GUI test bench: the slider and the cell layout, selection
// by program, keys and mouse with the notices they send, cells made by the
// list or handed in, the checked index errors, drawing by pixels, header
// clicks that sort, and the selection kept across a sort.
#include "basekit/gui/controls/listview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/gui/controls/statictext.h"
#include "tests/basekit/gui/guiprobe.h"
#include "tests/basekit/gui/slidertest.h"

namespace {

using controltest::SliderFixture;

// Drives a ListView inside the fixture's window and checks its state, its notices and its pixels.
// Each test of the fixtures starts with four columns and no rows. Input goes either straight to
// the list in window coordinates, through Mouse and SendKey, or through the window in screen
// coordinates, which lie 100 to the right and 50 down. Reading the notices also drops them, so
// tests call ListNotices once after their setup to start from nothing. The drawing tests add
// coloured bitmaps and read single pixels from a screen picture.
constexpr long kListId = 60;
// The list sits at (10, 10) of the window, 200 × 120: a header row of 20
// and five rows of 20; the slider is 16 wide.
constexpr long kListX = 10;
constexpr long kListY = 10;
constexpr long kListW = 200;
constexpr long kListH = 120;
constexpr long kListRow = 20;
constexpr long kHeader = 20;
constexpr long kSliderW = 16;
// Four columns filling the width, so the last runs 16 under the slider.
constexpr long kWidths[4] = {70, 50, 40, 40};

// The colours of the background and the two bars all differ, so one pixel tells what was drawn in
// a row.
constexpr uint32_t kBack = 0xFF202020;
constexpr uint32_t kBar = 0xFF0000C0;        // selection (the highlight bitmap)
constexpr uint32_t kHover = 0xFF00C000;      // highlight (the pressed bitmap)

// A cell that remembers the width of its text area when it is drawn.
class WidthProbe : public CControlBase {
public:
    // It is 40 wide like column 3, so a smaller measured width can only come from the list.
    WidthProbe() { Create(0, 0, 0, 40, kListRow, 0); }
    void Draw(long, long) override {
        long x = 0, y = 0, h = 0;
        GetTextArea(x, y, drawnWidth, h);
    }
    // Stays -1 until the first draw, which keeps "not drawn" apart from a real width.
    long drawnWidth = -1;
};

// Holds the list under test and the header bitmaps, with helpers to fill rows, read cells and
// collect notices. The list is a member here and is destroyed before the base fixture, so TearDown
// takes it out of the window first.
class ListViewTest : public SliderFixture {
protected:
    void SetUp() override {
        SliderFixture::SetUp();
        ASSERT_EQ(list.Create(kListId, kListX, kListY, kListW, kListH, kListRow, kSliderW, 16, kHeader, 0), 1);
        window.AddCntrl(&list, 0);
        for (int i = 0; i < 4; ++i) AddColumn(i);
    }
    void TearDown() override {
        window.RemoveCntrl(&list);
        SliderFixture::TearDown();
    }
    // Column i with its own nine bitmaps; the normal ones of each set are
    // told apart by colour.
    void AddColumn(int i) {
        const int w = static_cast<int>(kWidths[i]);
        for (int set = 0; set < 3; ++set) {
            for (int look = 0; look < 3; ++look) {
                // Set 0 is the unsorted look, set 1 the ascending one and set 2 the descending
                // one. Set 1 with look 2 lands at index 5 with the colour 0xFF400042.
                header[i][set * 3 + look] = ClipOf(MakeBitmap(w, kHeader, 0xFF400000u + set * 0x40u + look));
            }
        }
        const BitmapClip* const* b = header[i];
        TRGBA white(255, 255, 255, 0);
        // The columns start without a sort function; the sorting tests set one with SetColumnSort.
        // A failed assertion leaves only this helper, and the test goes on.
        ASSERT_TRUE(list.AddColumn(("Col" + std::to_string(i)).c_str(), w, 2, 2, w - 4, kHeader - 4, white, b[0],
                                   b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], 0, nullptr, nullptr));
    }
    // Rows of text cells: one text per column.
    void AddRows(const std::vector<std::vector<std::string>>& rows) {
        for (const auto& row : rows) {
            // The first text creates the row and the others fill its further columns, so each row
            // passed in needs at least one text.
            const int index = list.AddItem(row[0].c_str(), nullptr, CNTRL_CENTERV);
            ASSERT_GE(index, 0);
            for (size_t j = 1; j < row.size(); ++j) ASSERT_TRUE(list.SetSubItem(index, static_cast<int>(j), row[j].c_str()));
        }
    }
    void AddNumberedRows(int count) {
        // The numbering restarts at row0 with each call, so a second batch repeats the texts of
        // the first.
        for (int i = 0; i < count; ++i) AddRows({{"row" + std::to_string(i)}});
    }
    std::string TextAt(int item, int column) {
        CControlBase* cell = nullptr;
        return list.GetSubItem(item, column, &cell) ? cell->GetText() : "<none>";
    }
    std::vector<std::string> Column0() {
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetNumItems(); ++i) texts.push_back(TextAt(i, 0));
        return texts;
    }
    // The list's own notices (highlight, scroll, selection, reselect,
    // double press) since the last call.
    std::vector<long> ListNotices() {
        std::vector<long> found;
        for (const testenv::GuiCall& call : Calls()) {
            // Keeps only calls that carry the list's own id and a zero in b; the rest do not count
            // as notices of the list.
            if (call.b != 0 || call.a != kListId) continue;
            // 3 is the highlight, 14 the scroll, 15 a new selection, 16 a press on the row already
            // selected and 30 the double press.
            if (call.message == 3 || call.message == 14 || call.message == 15 || call.message == 16 ||
                call.message == 30) {
                found.push_back(call.message);
            }
        }
        return found;
    }
    // Window coordinates of the middle of a visible row's first cell.
    static long RowY(int visibleRow) { return kListY + kHeader + visibleRow * kListRow + kListRow / 2; }
    // This is x = 70 in the window, 60 into the first column, which is 70 wide.
    static constexpr long kCellX = kListX + 60;
    long SendKey(SpecialKey key) {
        KeyboardEvent event(KeyboardEvent::STATE_PRESSED, true, "", key);
        // The event's address travels as a long, so the event has to live until the handler
        // returns, and long has to be wide enough for a pointer. The key skips the window, so the
        // list needs no focus here.
        return list.GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(&event), nullptr);
    }
    long SliderState() const { return list.GetSlider()->GetState(); }

    ListView list;
    // One row per column: entries 0 to 2 unsorted, 3 to 5 ascending, 6 to 8 descending, each set
    // beginning with its normal look.
    const BitmapClip* header[4][9] = {};
};

TEST_F(ListViewTest, CreateRefusesRowHeightsThatCannotDivideTheHeight) {
    // Zero would divide by zero when the visible rows are counted, and a negative height gives no
    // usable count.
    for (long height : {0L, -4L}) {
        ListView bad;
        EXPECT_EQ(bad.Create(kListId + 1, 0, 0, 100, 100, height, 16, 16, 20, 0), 0) << height;
        EXPECT_TRUE(Logged("ListView::Create: invalid item height(" + std::to_string(height) + ")")) << LogText();
        // A refused Create leaves no slider behind, so callers must expect null here.
        EXPECT_EQ(bad.GetSlider(), nullptr);
    }
}

TEST_F(ListViewTest, SliderShowsOnceTheRowsExceedTheVisibleRows) {
    EXPECT_EQ(list.GetNumVisibleItems(), 5) << "(120 - 20) / 20";
    // Five rows fill the 100 below the header exactly, which does not yet call for a slider.
    AddNumberedRows(5);
    EXPECT_EQ(SliderState(), XGUI_HIDDEN);
    EXPECT_EQ(list.GetScrollPos(), 0);
    AddNumberedRows(1);
    EXPECT_EQ(SliderState(), XGUI_RELEASED);
    EXPECT_EQ(list.GetScrollPos(), 0);
    long minimum = 0, maximum = 0, page = 0;
    list.GetSlider()->GetRange(minimum, maximum, page);
    // Six rows give a maximum of 5, equal to the index of the last row, and a page of 5 for the
    // visible rows.
    EXPECT_EQ(std::vector<long>({minimum, maximum, page}), std::vector<long>({0, 5, 5}));
    // The slider stands at x = 10 + 200 - 16 = 194, inside the list, and starts below the header
    // at y = 30.
    EXPECT_EQ(list.GetSlider()->GetX(), kListX + kListW - kSliderW);
    EXPECT_EQ(list.GetSlider()->GetY(), kListY + kHeader);

    // The cells of the visible rows stand in their rows and columns; the
    // sixth row is hidden until the list scrolls.
    CControlBase* cell = nullptr;
    ASSERT_TRUE(list.GetSubItem(4, 0, &cell));
    EXPECT_EQ(std::vector<long>({cell->GetX(), cell->GetY(), cell->GetState()}),
              std::vector<long>({kListX, kListY + kHeader + 4 * kListRow, XGUI_RELEASED}));
    ASSERT_TRUE(list.GetSubItem(5, 0, &cell));
    EXPECT_EQ(cell->GetState(), XGUI_HIDDEN);
    list.SetScrollPos(1);
    // The pointer still refers to the sixth row's cell, which now has the place at y = 110 where
    // the fifth row stood.
    EXPECT_EQ(std::vector<long>({cell->GetY(), cell->GetState()}),
              std::vector<long>({kListY + kHeader + 4 * kListRow, XGUI_RELEASED}));
    ASSERT_TRUE(list.GetSubItem(0, 0, &cell));
    EXPECT_EQ(cell->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(list.GetHeaderButton(2)->GetX(), kListX + 70 + 50);

    // The list is scrolled by one at this point, so this also checks that emptying it returns the
    // position to 0.
    list.RemoveAllItems();
    EXPECT_EQ(SliderState(), XGUI_HIDDEN);
    EXPECT_EQ(list.GetScrollPos(), 0);
}

TEST_F(ListViewTest, NegativeHeaderHeightGivesTheRowsTheWholeHeight) {
    ListView bare;
    ASSERT_EQ(bare.Create(kListId + 1, 220, 10, 100, 100, 20, 16, 16, -1, 0), 1);
    window.AddCntrl(&bare, 0);
    TRGBA white(255, 255, 255, 0);
    const BitmapClip* const* b = header[0];
    ASSERT_TRUE(bare.AddColumn("", 70, 0, 0, 70, 20, white, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], 0,
                               nullptr, nullptr));
    // No header is taken off, so 100 / 20 gives five rows; a header of 20 would leave four.
    EXPECT_EQ(bare.GetNumVisibleItems(), 5);
    EXPECT_EQ(bare.GetSlider()->GetY(), 10);
    EXPECT_EQ(bare.GetSlider()->GetHeight(), 100);
    ProbeControl cell(0, 0, 0, 40, 20);
    ASSERT_EQ(bare.AddItem(&cell, nullptr), 0);
    EXPECT_EQ(std::vector<long>({cell.GetX(), cell.GetY()}), std::vector<long>({220, 10}));
    // The list is local to this test and would be gone while the window still referred to it.
    window.RemoveCntrl(&bare);
}

TEST_F(ListViewTest, SelectionMakesItsRowVisibleByTheLeastScroll) {
    AddNumberedRows(10);
    ListNotices();
    EXPECT_TRUE(list.SetSelection(5, true));
    // Rows 0 to 4 are visible, so row 5 becomes the last visible one at position 5 - 4 = 1.
    EXPECT_EQ(list.GetScrollPos(), 1) << "one row past the last visible scrolls by one";
    EXPECT_TRUE(list.SetSelection(9, true));
    EXPECT_EQ(list.GetScrollPos(), 5);
    EXPECT_TRUE(list.SetSelection(2, true));
    EXPECT_EQ(list.GetScrollPos(), 2) << "a row above becomes the first visible";
    // Rows 2 to 6 are visible and row 7 is not; with false the selection changes but the list does
    // not scroll to it.
    EXPECT_TRUE(list.SetSelection(7, false));
    EXPECT_EQ(list.GetScrollPos(), 2);
    EXPECT_TRUE(list.SetSelection(7, true)) << "the current selection answers true";
    // Row 7 is still out of view: selecting the current row again does not scroll, even when
    // visibility is asked for.
    EXPECT_EQ(list.GetScrollPos(), 2);
    EXPECT_FALSE(list.SetSelection(10, true));
    // -1 is refused like any other bad index; ClearSelection is the way to have no selection.
    EXPECT_FALSE(list.SetSelection(-1, true));
    EXPECT_EQ(list.GetSelection(), 7);
    const std::vector<long> notices = ListNotices();
    // Rows 5, 9, 2 and 7 each sent one notice; the repeated selection and the two refused ones
    // sent none.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), 15L), 4);

    list.ClearSelection();
    EXPECT_EQ(list.GetSelection(), -1);
    EXPECT_TRUE(ListNotices().empty()) << "clearing sends no 15";
}

TEST_F(ListViewTest, ArrowKeysMoveTheSelection) {
    AddNumberedRows(7);
    ListNotices();
    EXPECT_EQ(SendKey(XKEY_DOWN), MSG_HANDLED);
    EXPECT_EQ(list.GetSelection(), 0) << "down without a selection selects the first row";
    EXPECT_EQ(SendKey(XKEY_UP), MSG_HANDLED) << "up on the first row is still taken";
    EXPECT_EQ(list.GetSelection(), 0);
    for (int i = 0; i < 6; ++i) SendKey(XKEY_DOWN);
    EXPECT_EQ(list.GetSelection(), 6);
    // Row 6 is the last visible one at position 6 - 4 = 2.
    EXPECT_EQ(list.GetScrollPos(), 2);
    // At the last row the key is still taken, though the selection has nowhere to go.
    EXPECT_EQ(SendKey(XKEY_DOWN), MSG_HANDLED);
    EXPECT_EQ(list.GetSelection(), 6);
    EXPECT_EQ(SendKey(XKEY_LEFT), MSG_NOT_HANDLED);

    list.KeylistenerOnOff(false);
    EXPECT_EQ(SendKey(XKEY_UP), MSG_NOT_HANDLED);
    list.KeylistenerOnOff(true);
    // The key listener is on again, so only the read-only flag can refuse the next key.
    list.SetFlag(CNTRL_READONLY);
    EXPECT_EQ(SendKey(XKEY_UP), MSG_NOT_HANDLED);
    EXPECT_EQ(list.GetSelection(), 6);
}

TEST_F(ListViewTest, PressesSelectReselectAndDoublePress) {
    AddNumberedRows(3);
    // The button has to be seen up over the list before a press counts, so each press here follows
    // such a call.
    Mouse(list, kCellX, RowY(1), 0);
    ListNotices();
    Mouse(list, kCellX, RowY(1), 1);
    EXPECT_EQ(list.GetSelection(), 1);
    EXPECT_EQ(ListNotices(), std::vector<long>({15}));
    Mouse(list, kCellX, RowY(1), 0);
    // 299 ms after the first press is still a double press; the reselect notice comes before the
    // double press notice.
    Advance(299);
    Mouse(list, kCellX, RowY(1), 1);
    EXPECT_EQ(ListNotices(), std::vector<long>({16, 30}));
    Mouse(list, kCellX, RowY(1), 0);
    Advance(300);
    Mouse(list, kCellX, RowY(1), 1);
    // The limit is exclusive: at exactly 300 ms the press is only a reselect.
    EXPECT_EQ(ListNotices(), std::vector<long>({16})) << "300 ms after the last press tick";
    Mouse(list, kCellX, RowY(1), 0);
    Advance(100);
    Mouse(list, kCellX, RowY(1), 1);
    EXPECT_EQ(ListNotices(), std::vector<long>({16, 30})) << "the late press restarted the tick";

    // Holding the button over other rows changes nothing.
    Mouse(list, kCellX, RowY(2), 1);
    EXPECT_EQ(list.GetSelection(), 1);
    // Releases the button, so that the next call is a new press and not the old one still held.
    Mouse(list, kCellX, RowY(2), 0);
    // Below the last row a press selects nothing.
    Mouse(list, kCellX, RowY(4), 1);
    EXPECT_EQ(list.GetSelection(), 1);
    EXPECT_TRUE(ListNotices().empty());
}

TEST_F(ListViewTest, PressThatStartedOutsideNeverSelects) {
    AddNumberedRows(3);
    // (300, 200) is outside the list, which ends at x = 210 and y = 130, so the button is already
    // down when the pointer enters.
    Mouse(list, 300, 200, 1);
    Mouse(list, kCellX, RowY(0), 1);
    Mouse(list, kCellX, RowY(2), 1);
    EXPECT_EQ(list.GetSelection(), -1);
    Mouse(list, kCellX, RowY(2), 0);
    Mouse(list, kCellX, RowY(2), 1);
    EXPECT_EQ(list.GetSelection(), 2) << "armed once the button was seen up inside";
}

TEST_F(ListViewTest, HoverHighlightsRowsAndLeavingClearsIt) {
    AddNumberedRows(3);
    Mouse(list, kCellX, RowY(0), 0);
    EXPECT_EQ(list.GetHighlight(), -1) << "highlighting is off by default";
    list.HighlightOnOff(true);
    ListNotices();
    Mouse(list, kCellX, RowY(0), 0);
    Mouse(list, kCellX, RowY(2), 0);
    EXPECT_EQ(list.GetHighlight(), 2);
    // Three pixels further is still the same row, so this move must not send a notice.
    Mouse(list, kCellX, RowY(2) + 3, 0);
    Mouse(list, 300, 200, 0);
    EXPECT_EQ(list.GetHighlight(), -1);
    // One notice each for entering row 0, reaching row 2 and leaving the list.
    EXPECT_EQ(ListNotices(), std::vector<long>({3, 3, 3}));
    EXPECT_TRUE(list.SetHighlight(1));
    // Three rows end at index 2; the refused call sends no notice, which the next check relies on.
    EXPECT_FALSE(list.SetHighlight(3));
    EXPECT_EQ(ListNotices(), std::vector<long>({3}));
}

TEST_F(ListViewTest, WheelScrollsTheFocusedListAndReportsIt) {
    AddNumberedRows(12);
    // A press gives the list the focus, which the wheel goes to.
    MoveTo(100 + kCellX, 50 + RowY(0));
    LeftDown(100 + kCellX, 50 + RowY(0));
    LeftUp(100 + kCellX, 50 + RowY(0));
    ListNotices();
    Wheel(-1);
    // One wheel step moves three rows. Twelve rows allow positions up to 7, so the end of the list
    // does not cut the step short.
    EXPECT_EQ(list.GetScrollPos(), 3);
    EXPECT_EQ(ListNotices(), std::vector<long>({14}));
    CControlBase* cell = nullptr;
    ASSERT_TRUE(list.GetSubItem(3, 0, &cell));
    EXPECT_EQ(std::vector<long>({cell->GetY(), cell->GetState()}),
              std::vector<long>({kListY + kHeader, XGUI_RELEASED}));
}

TEST_F(ListViewTest, CellsOfTheListAndOfTheCaller) {
    AddRows({{"a", "b"}});
    CControlBase* own = nullptr;
    ASSERT_TRUE(list.GetSubItem(0, 0, &own));
    // Handing back the cell's own static keeps it.
    ASSERT_TRUE(list.SetSubItem(0, 0, own, false));
    // The cell must not be deleted when it is replaced by itself, or the list would keep a
    // dangling pointer.
    EXPECT_EQ(TextAt(0, 0), "a");

    // A caller's control replaces the list's static; replacing the caller's
    // control leaves it alive.
    ProbeControl mine(0, 0, 0, 40, 20);
    mine.SetText("mine");
    ASSERT_TRUE(list.SetSubItem(0, 1, &mine, true));
    EXPECT_EQ(TextAt(0, 1), "mine");
    // Taking the control in ties it to the window the list belongs to.
    EXPECT_EQ(mine.GetParentWindow(), &window);
    ASSERT_TRUE(list.SetSubItem(0, 1, "text"));
    // Reading the control after its replacement shows that the list did not delete it; controls
    // handed in stay the caller's.
    EXPECT_EQ(mine.GetText(), "mine");
    EXPECT_EQ(TextAt(0, 1), "text");

    // Column 3 of a row with two cells: one empty cell between.
    ProbeControl last(0, 0, 0, 40, 20);
    ASSERT_TRUE(list.SetSubItem(0, 3, &last, false));
    // Starts from a junk value that is not null, so the null afterwards shows that GetSubItem
    // cleared it on failure.
    CControlBase* cell = reinterpret_cast<CControlBase*>(1);
    EXPECT_FALSE(list.GetSubItem(0, 2, &cell));
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(last.GetX(), kListX + 70 + 50 + 40);

    list.SetItemData(0, 77);
    list.SetSubItemData(0, 3, 5);
    list.SetSubItemStrData(0, 3, "2026-12-14");
    EXPECT_EQ(list.GetItemData(0), 77u);
    // The data of a cell is stored in the control itself, so the caller's control shows it
    // directly.
    EXPECT_EQ(last.GetUserData(), 5u);
    EXPECT_EQ(list.GetSubItemStrData(0, 3), "2026-12-14");

    list.HighlightOnOff(true);
    list.SetHighlight(0);
    // Removing the rows keeps the columns and leaves the caller's controls alive, still tied to
    // their window; Clear below drops the columns too.
    list.RemoveAllItems();
    EXPECT_EQ(list.GetNumItems(), 0);
    EXPECT_EQ(list.GetNumColumns(), 4);
    EXPECT_EQ(list.GetHighlight(), 0) << "RemoveAllItems keeps the highlight index";
    EXPECT_EQ(mine.GetText(), "mine");
    EXPECT_EQ(last.GetParentWindow(), &window);
    list.Clear();
    EXPECT_EQ(list.GetNumColumns(), 0);
    EXPECT_EQ(list.AddItem("x", nullptr, 0), -1) << "text rows need a column";
}

TEST_F(ListViewTest, IndexErrorsAreLoggedAndChangeNothing) {
    AddRows({{"a"}});
    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* line;
    };
    TRGBA colour(1, 2, 3, 0);
    ProbeControl mine(0, 0, 0, 40, 20);
    // The lambdas refer to the list and locals of this test and run only in the loop below, so
    // these must outlive the table.
    const Case cases[] = {
        {"text cell beyond the columns", [&] { return list.SetSubItem(0, 4, "x"); },
         "ListView::SetSubItem: invalid subItemIndex(4)"},
        {"coloured text on no row", [&] { return list.SetSubItem(-1, 1, "x", colour, nullptr); },
         "ListView::SetSubItem: invalid itemIndex(-1)"},
        {"control on no row", [&] { return list.SetSubItem(1, 0, &mine, false); },
         "ListView::SetSubItem: invalid itemIndex(1)"},
        {"control on a negative column", [&] { return list.SetSubItem(0, -1, &mine, false); },
         "ListView::SetSubItem: invalid subItemIndex(-1)"},
        {"cell of no row", [&] { CControlBase* c; return list.GetSubItem(3, 0, &c); },
         "ListView::SetSubItem: invalid itemIndex(3)"},
        {"data of no row", [&] { return list.GetItemData(2) != 0; },
         "ListView::GetItemAt: invalid itemIndex(2)\n"},
        {"data of an empty cell", [&] { return list.GetSubItemData(0, 2) != 0; },
         "ListView::GetSubItemData: Subitem 2 of item 0 does not exist"},
        {"text data of no column", [&] { return !list.GetSubItemStrData(0, 9).empty(); },
         "ListView::GetSubItemStrData: Subitem 9 of item 0 does not exist"},
        {"sorting no column", [&] { return list.SetColumnSorting(4, true); },
         "ListView::SetColumnSorting(): Invalid column idx(4)"},
        {"title of no column", [&] { return list.SetColumnText(-1, "t"); },
         "ListView::SetColumnText: Invalid column idx(-1)"},
    };
    for (const Case& c : cases) {
        // The calls that read data are wrapped so that a zero or an empty text also counts as
        // false.
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_TRUE(Logged(c.line)) << c.what << "\n" << LogText();
    }
    // This setter gives no result to check, so the log is the only sign of the refusal.
    list.SetItemData(4, 1);
    EXPECT_TRUE(Logged("ListView::SetItemUserData: invalid itemIndex(4)"));
    // Comes from the GetItemData(2) case above, which logs two lines: one for the row lookup and
    // this one.
    EXPECT_TRUE(Logged("ListView::GetItemUserData: invalid itemIndex(2)"));
    EXPECT_FALSE(Logged("invalid subItemIndex(2)")) << "an existing empty cell is only missing";
    EXPECT_EQ(list.GetNumItems(), 1);
    EXPECT_EQ(TextAt(0, 0), "a");

    ListView bare;
    ASSERT_EQ(bare.Create(kListId + 1, 0, 0, 100, 100, 20, 16, 16, 20, 0), 1);
    EXPECT_EQ(bare.AddItem("row", nullptr, 0), -1);
    EXPECT_FALSE(bare.SetSubItem(-1, 1, "cell")) << "a resource row of a list without columns";
}

// ---- Drawing ----

class ListViewDrawTest : public ListViewTest {
protected:
    void SetUp() override {
        ListViewTest::SetUp();
        // The background covers the whole list, while the bars are 8 wide and must be repeated to
        // fill a row.
        const BitmapClip* back = ClipOf(MakeBitmap(kListW, kListH, kBack));
        // The highlight bar is the second bitmap and the selection bar the third; swapping them
        // swaps the colours the tests expect.
        list.SetBitmap(back, ClipOf(MakeBitmap(8, kListRow, kHover)), ClipOf(MakeBitmap(8, kListRow, kBar)), back);
        list.SetFlag(CNTRL_HASBITMAP);
    }
    // Screen pixel at list coordinates, near the right end of a row where no
    // text is.
    uint32_t RowPixel(const testenv::Picture& screen, int visibleRow, long x) {
        // RowY already includes the list's place in the window, so y needs only the window's 50,
        // while x needs the window's 100 and the list's 10.
        return screen.At(static_cast<int>(100 + kListX + x), static_cast<int>(50 + RowY(visibleRow)));
    }
};

TEST_F(ListViewDrawTest, SelectionAndHighlightBars) {
    // The sixth row brings in the slider, so the bars end at 200 - 16 = 184. A pixel at 180 is
    // still on the bar and one at 196 is not.
    AddNumberedRows(6);
    list.HighlightOnOff(true);
    list.SetSelection(1, false);
    // The pointer rests on the third row (the window hands the list the
    // pointer every frame).
    MoveTo(static_cast<int>(100 + kCellX), static_cast<int>(50 + RowY(2)));
    EXPECT_EQ(list.GetHighlight(), 2);
    testenv::Picture screen = Screen();
    EXPECT_EQ(RowPixel(screen, 0, 180), kBack);
    EXPECT_EQ(RowPixel(screen, 1, 180), kBar);
    EXPECT_EQ(RowPixel(screen, 2, 180), kHover);
    EXPECT_NE(RowPixel(screen, 1, kListW - 4), kBar) << "the slider column is left out";

    MoveTo(static_cast<int>(100 + kCellX), static_cast<int>(50 + RowY(1)));
    screen = Screen();
    EXPECT_EQ(RowPixel(screen, 1, 180), kBar) << "the selection wins over the highlight";
    // The highlight has followed the pointer to row 1, so row 2 is back to the plain background.
    EXPECT_EQ(RowPixel(screen, 2, 180), kBack);

    list.SetFlag(CNTRL_READONLY);
    screen = Screen();
    // The selection is still stored, but a read-only list does not draw its bar.
    EXPECT_EQ(RowPixel(screen, 1, 180), kBack);
    list.RemoveFlag(CNTRL_READONLY);
    list.SetScrollPos(1);
    // Row 1 is selected and the list is scrolled by one, so its bar is drawn in the first visible
    // row.
    EXPECT_EQ(RowPixel(Screen(), 0, 180), kBar) << "bars follow the scrolled rows";
}

TEST_F(ListViewDrawTest, FirstAndLastRowBarsInThreeParts) {
    constexpr uint32_t kLeft = 0xFFC00000, kMiddle = 0xFF00C0C0, kRight = 0xFFC0C000;
    constexpr uint32_t kLastMiddle = 0xFFC000C0;
    list.SetFirstSelectionBitmap(ClipOf(MakeBitmap(4, kListRow, kLeft)), ClipOf(MakeBitmap(8, kListRow, kMiddle)),
                                 ClipOf(MakeBitmap(6, kListRow, kRight)));
    // The last row gets only a middle part, which then has to reach the right edge by itself.
    list.SetLastSelectionBitmap(nullptr, ClipOf(MakeBitmap(8, kListRow, kLastMiddle)), nullptr);
    AddNumberedRows(5);
    list.SetSelection(0, false);
    testenv::Picture screen = Screen();
    EXPECT_EQ(RowPixel(screen, 0, 1), kLeft);
    EXPECT_EQ(RowPixel(screen, 0, 180), kMiddle);
    EXPECT_EQ(RowPixel(screen, 0, kListW - 1), kRight) << "without the slider the right part closes the bar";
    // The right part is 6 wide and covers 194 to 199, so 193 is the last pixel of the middle.
    EXPECT_EQ(RowPixel(screen, 0, kListW - 7), kMiddle);
    list.SetSelection(4, false);
    EXPECT_EQ(RowPixel(Screen(), 4, kListW - 1), kLastMiddle);
    list.SetSelection(2, false);
    EXPECT_EQ(RowPixel(Screen(), 2, kListW - 1), kBar) << "rows between use the tiled bar";

    // A sixth row makes the slider appear, which changes how the first row's bar ends.
    AddNumberedRows(1);
    list.SetSelection(0, false);
    screen = Screen();
    // At 183 a right part moved next to the slider would show; the middle colour there means it is
    // left out.
    EXPECT_EQ(RowPixel(screen, 0, kListW - kSliderW - 1), kMiddle) << "with the slider the middle runs up to it";
    EXPECT_NE(RowPixel(screen, 0, kListW - 1), kRight);
}

TEST_F(ListViewDrawTest, LastColumnOfAScrollingListIsDrawnNarrower) {
    AddNumberedRows(5);
    WidthProbe probe;
    ASSERT_TRUE(list.SetSubItem(0, 3, &probe, false));
    // Drawing the screen makes the probe record its width; the picture itself is not needed.
    Screen();
    EXPECT_EQ(probe.drawnWidth, 40) << "without scrolling nothing is cut";
    AddNumberedRows(1);
    Screen();
    EXPECT_EQ(probe.drawnWidth, 40 - 16) << "16 of the last column lie under the slider";
    long x = 0, y = 0, w = 0, h = 0;
    probe.GetTextArea(x, y, w, h);
    // The narrowing applies only during the draw, so asking the cell afterwards gives its full
    // width again.
    EXPECT_EQ(w, 40) << "restored after drawing";
}

TEST_F(ListViewDrawTest, HiddenOrInvisibleListDrawsNothing) {
    AddNumberedRows(2);
    list.SetSelection(0, false);
    list.SetVisible(false);
    EXPECT_NE(RowPixel(Screen(), 0, 180), kBar);
    // A list that is not visible also leaves mouse calls to others, even when they hit a row.
    EXPECT_EQ(list.GuiMsgHandler(GUIMSG_MOUSE, kCellX, RowY(1), 1, nullptr), MSG_NOT_HANDLED);
    list.SetState(XGUI_RELEASED);
    // The selection was kept while the list was hidden, so its bar is back at once.
    EXPECT_EQ(RowPixel(Screen(), 0, 180), kBar);
}

// ---- Sorting ----

TEST_F(ListViewTest, HeaderClicksSortAscendingThenToggle) {
    AddRows({{"b", "10"}, {"C", "9"}, {"a", "1,000"}});
    list.SetColumnSort(0, StaticTextSort, -1, nullptr);
    list.SetColumnSort(1, StaticIntegerSort, -1, nullptr);
    // Column 2 was given no sort function, and its header button is disabled for that reason.
    EXPECT_EQ(list.GetHeaderButton(2)->GetState(), XGUI_DISABLED);
    EXPECT_EQ(list.GetHeaderButton(0)->GetState(), XGUI_RELEASED);
    auto click = [&](int column) {
        const long x = 100 + kListX + (column == 0 ? 30 : 70 + 25);
        MoveTo(x, 50 + kListY + kHeader / 2);
        LeftDown(x, 50 + kListY + kHeader / 2);
        LeftUp(x, 50 + kListY + kHeader / 2);
    };
    click(0);
    // 'C' is 0x43 and comes before 'a' at 0x61, so the order is not the one of a dictionary.
    EXPECT_EQ(Column0(), std::vector<std::string>({"C", "a", "b"})) << "byte order";
    // Entry 3 is the normal look of the ascending set; after the second click entry 6, from the
    // descending set, takes its place.
    EXPECT_EQ(list.GetHeaderButton(0)->GetStateBitmap(0), header[0][3]);
    EXPECT_TRUE(list.IsSortedAscending());
    click(0);
    EXPECT_EQ(Column0(), std::vector<std::string>({"b", "a", "C"}));
    EXPECT_EQ(list.GetHeaderButton(0)->GetStateBitmap(0), header[0][6]);
    click(0);
    EXPECT_EQ(Column0(), std::vector<std::string>({"C", "a", "b"}));

    click(1);
    EXPECT_EQ(Column0(), std::vector<std::string>({"C", "b", "a"})) << "9 < 10 < 1,000";
    EXPECT_EQ(list.GetSortColumn(), 1);
    const CButton* first = list.GetHeaderButton(0);
    // States 1 and 2 show entries 2 and 1: the button keeps its looks in another order than
    // AddColumn takes them.
    EXPECT_EQ(std::vector<const BitmapClip*>({first->GetStateBitmap(0), first->GetStateBitmap(1),
                                              first->GetStateBitmap(2)}),
              std::vector<const BitmapClip*>({header[0][0], header[0][2], header[0][1]}))
        << "the first header shows its unsorted set again";
    CControlBase* cell = nullptr;
    ASSERT_TRUE(list.GetSubItem(0, 0, &cell));
    EXPECT_EQ(cell->GetY(), kListY + kHeader) << "the cells moved with their rows";

    click(2);
    EXPECT_EQ(list.GetSortColumn(), 1) << "a column without a sort function takes no clicks";
}

TEST_F(ListViewTest, SecondaryColumnBreaksTiesAndEqualRowsKeepTheirOrder) {
    AddRows({{"x", "2", "first"}, {"y", "1", "second"}, {"x", "1", "third"}, {"y", "1", "fourth"}});
    list.SetColumnSort(0, StaticTextSort, 1, StaticIntegerSort);
    ASSERT_TRUE(list.SetColumnSorting(0, true));
    std::vector<std::string> third;
    for (int i = 0; i < 4; ++i) third.push_back(TextAt(i, 2));
    // The two "x" rows are ordered by 1 < 2, which puts "third" before "first"; the "y" rows tie
    // on both columns and keep their order.
    EXPECT_EQ(third, std::vector<std::string>({"third", "first", "second", "fourth"}));
    list.SetColumnSort(0, StaticTextSort, -1, nullptr);
    ASSERT_TRUE(list.SetColumnSorting(0, false));
    third.clear();
    for (int i = 0; i < 4; ++i) third.push_back(TextAt(i, 2));
    // Without a secondary column, rows with the same name keep the order of the sort before, so
    // "third" stays ahead of "first" in the descending result too.
    EXPECT_EQ(third, std::vector<std::string>({"second", "fourth", "third", "first"}));
}

TEST_F(ListViewTest, SelectedRowStaysSelectedAcrossASort) {
    AddRows({{"c"}, {"a"}, {"b"}});
    list.SetColumnSort(0, StaticTextSort, -1, nullptr);
    list.SetSelection(0, false);
    ListNotices();
    ASSERT_TRUE(list.SetColumnSorting(0, true));
    // The selection follows the row "c" from index 0 to index 2, not the index.
    EXPECT_EQ(list.GetSelection(), 2);
    EXPECT_EQ(TextAt(2, 0), "c");
    // The new index is reported as one ordinary selection notice.
    EXPECT_EQ(ListNotices(), std::vector<long>({15}));
    list.SortItems();
    EXPECT_TRUE(ListNotices().empty()) << "the index did not change";

    list.SetFlag(CNTRL_READONLY);
    ASSERT_TRUE(list.SetColumnSorting(0, false));
    EXPECT_EQ(list.GetSelection(), 2) << "read-only lists keep the index";
    // Descending order puts "a" at index 2, so the unchanged index now stands on another row.
    EXPECT_EQ(TextAt(2, 0), "a");
    EXPECT_TRUE(ListNotices().empty());
}

TEST_F(ListViewTest, SameBitmapForBothDirectionsAlwaysSortsAscending) {
    // Drops the four columns of SetUp, so that the column added next has index 0.
    list.Clear();
    const BitmapClip* one = ClipOf(MakeBitmap(70, kHeader, 0xFF808080));
    TRGBA white(255, 255, 255, 0);
    ASSERT_TRUE(list.AddColumn("Only", 70, 0, 0, 70, kHeader, white, one, one, one, one, one, one, one, one, one, 0,
                               nullptr, nullptr));
    AddRows({{"b"}, {"a"}});
    list.SetColumnSort(0, StaticTextSort, -1, nullptr);
    // Descending is asked for, but with one bitmap for both directions the user could not see it,
    // and the list sorts ascending.
    ASSERT_TRUE(list.SetColumnSorting(0, false));
    EXPECT_EQ(Column0(), std::vector<std::string>({"a", "b"}));
    // Sends the header's click notice directly, with the id of column 0's button. A toggle would
    // give "b", "a".
    list.GuiMsgHandler(GUIMSG_CLICKED, kWindowId, kListId + ListView::kHeaderIdOffset, kListId, nullptr);
    EXPECT_EQ(Column0(), std::vector<std::string>({"a", "b"}));
    list.Clear();
    EXPECT_EQ(list.GetSortColumn(), 0) << "Clear forgets the sort column, not its index";
    EXPECT_FALSE(list.IsSortedAscending());
}

} // namespace
