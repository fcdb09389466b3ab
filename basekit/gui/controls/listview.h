#pragma once
// ListView: the multi-column list control. A row of column header buttons,
// below it rows of cells, and a vertical SliderEx at the right edge whose
// value is the first visible row. Every cell is a control: text cells are
// statics the list makes and owns; a caller may hand in any control, which
// stays the caller's. The list places the cells of the visible rows, hides
// the others, draws the selection and highlight bars, routes the mouse and
// the arrow keys, and reports highlight (3), scrolling (14), selection (15),
// a press on the selected row (16) and a double press (30). A header click
// sorts the rows by that column once the column has a sort function; the
// direction is the bitmap set its header button shows.
//
// The slider, the header buttons and the cells stay out of the window's
// control list: the list draws them and hands them its messages.
#include <string>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/listsort.h"
#include "basekit/gui/controls/rowpress.h"
#include "basekit/export.h"

class BitmapClip;
class CButton;
class CFont;
class CStatic;
class SliderEx;

class BASEKIT_API ListView : public CControlBase {
public:
    // A second press on the selected row less than this after the last
    // press is a double press.
    static constexpr uint32_t kDoublePressMs = RowPress::kDoublePressMs;
    // Header buttons have the list's id plus this plus the column index.
    static constexpr long kHeaderIdOffset = 20000;

    // One row: its cells by column (an entry may be empty; a row may have
    // fewer entries than there are columns) and the caller's data.
    struct Item {
        listsort::RowCells cells;
        unsigned long data = 0;
    };

    // One column. The nine header bitmaps are three sets of (normal,
    // highlight, pressed): unsorted, ascending, descending.
    struct Column {
        enum { UNSORTED = 0, ASCENDING = 3, DESCENDING = 6 };
        enum { NORMAL = 0, HIGHLIGHT = 1, PRESSED = 2 };

        int width = -1;
        CButton* button = nullptr;  // owned
        const BitmapClip* bitmaps[9] = {};
        CFont* itemFont = nullptr;
        CFont* infoFont = nullptr;
        ListSortFunction sortFunction = nullptr;
        int secondaryColumn = -1;
        ListSortFunction secondaryFunction = nullptr;
        TRGBA itemColour = TRGBA(0, 0, 0, 255);
        CRect textArea;  // inside the header button; text cells use left, top and width
    };

    ListView();
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;
    ~ListView() override;

    long SetPos(long x, long y) override;
    long SetSize(long w, long h) override;
    long SetParent(long id, CWindowBase* window) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    void Invalidate() override;
    long SetState(long state) override;
    bool GetCurrentCursor(int x, int y, std::string& cursor) override;

    // ---- Creation and columns ----
    using CControlBase::Create;
    // 0 when the item height is not positive (it divides the height into
    // rows); a negative header height shows no header row.
    long Create(long id, long x, long y, long width, long height, long itemHeight, long sliderWidth,
                long sliderButtonLength, long headerHeight, long flags);
    // The nine bitmaps are required.
    bool AddColumn(const char* text, long width, long textX, long textY, long textW, long textH, TRGBA& textColour,
                   const BitmapClip* unsortedNormal, const BitmapClip* unsortedHighlight,
                   const BitmapClip* unsortedPressed, const BitmapClip* ascendingNormal,
                   const BitmapClip* ascendingHighlight, const BitmapClip* ascendingPressed,
                   const BitmapClip* descendingNormal, const BitmapClip* descendingHighlight,
                   const BitmapClip* descendingPressed, long buttonFlags, CFont* headerFont, CFont* infoFont);
    bool SetColumnText(int column, const std::string& text);
    std::string GetColumnText(int column);
    bool SetColumnTextArea(int column, long x, long y, long w, long h);
    CRect GetColumnTextArea(int column) const;
    long GetColumnWidth(int column);
    void SetColumnHeaderHeight(int height);
    void ShowColumnHeaders(bool show);
    // A column index that names no column is logged; nothing changes.
    void SetFontAndColorForItems(int column, const TRGBA& colour, const CFont* font);
    void GetFontAndColorForItems(int column, TRGBA& colour, CFont*& font);
    int GetNumColumns() const { return static_cast<int>(m_columns.size()); }

    // ---- Rows and cells ----
    // -1 when the control is null.
    int AddItem(CControlBase* control, CFont* font);
    // -1 when the list has no columns.
    int AddItem(const char* text, TRGBA& colour, CFont* font, long flags);
    int AddItem(const char* text, CFont* font, long flags);
    bool SetSubItem(int item, int column, CControlBase* control, bool applyStyle);
    bool SetSubItem(int item, int column, const char* text, TRGBA& colour, CFont* font);
    bool SetSubItem(int item, int column, const char* text);
    bool GetSubItem(int item, int column, CControlBase** out);
    unsigned long GetItemData(int item);
    void SetItemData(int item, unsigned long data);
    unsigned long GetSubItemData(int item, int column);
    void SetSubItemData(int item, int column, unsigned long data);
    std::string GetSubItemStrData(int item, int column);
    void SetSubItemStrData(int item, int column, const std::string& text);
    int GetNumItems() const { return static_cast<int>(m_items.size()); }
    int IndexOf(const Item* item) const;
    // Deletes the rows and the list's own cells (a caller's cells stay
    // alive); the highlight index is kept.
    void RemoveAllItems();
    // RemoveAllItems, then the columns with their header buttons.
    void Clear();

    // ---- Selection, highlight, scrolling and appearance ----
    int GetSelection() const { return m_selection; }
    bool SetSelection(int item, bool makeVisible);
    void ClearSelection();
    int GetHighlight() const { return m_highlight; }
    bool SetHighlight(int item);
    void ClearHighlight();
    void HighlightOnOff(bool on) { m_highlightOn = on; }
    void KeylistenerOnOff(bool on) { m_keyListenerOn = on; }
    int GetScrollPos() const;
    void SetScrollPos(int position);
    int GetNumVisibleItems() const { return m_visibleRows; }
    int GetItemHeight() const { return m_itemHeight; }
    int GetSliderWidth() const { return m_sliderWidth; }
    void SetFirstSelectionBitmap(const BitmapClip* left, const BitmapClip* middle, const BitmapClip* right);
    void SetLastSelectionBitmap(const BitmapClip* left, const BitmapClip* middle, const BitmapClip* right);
    void SetItemColor(const TRGBA& colour) { m_itemColour = colour; }
    TRGBA GetItemColor() const { return m_itemColour; }
    void SetColumnColor(const TRGBA& colour) { m_columnColour = colour; }
    TRGBA GetColumnColor() const { return m_columnColour; }
    void SetVisible(bool visible) { m_visible = visible; }
    // Off: filling no longer recomputes the slider and the cell places; on
    // again: both are recomputed once.
    void EnableUpdateSlider(bool on);

    SliderEx* GetSlider() const { return m_slider; }
    CButton* GetHeaderButton(int column) const;

    // ---- Sorting ----
    // A null function disables the header button; a function enables it.
    void SetColumnSort(int column, ListSortFunction function, int secondaryColumn,
                       ListSortFunction secondaryFunction);
    bool SetColumnSorting(int column, bool ascending);
    // Sorts the rows by the sort column in the direction its header shows;
    // the selected row stays selected.
    void SortItems();
    int GetSortColumn() const { return m_sortColumnIndex; }
    bool IsSortedAscending() const;

protected:
    // Null, with an error line, when the index names no row.
    Item* GetItemAt(int index);
    void UpdateColumnHeaders();
    void UpdateSlider();
    void UpdateControlPositions();

    void SortItems(int column, ListSortFunction function, int secondaryColumn, ListSortFunction secondaryFunction,
                   bool ascending);
    int CompareItems(const Item* a, const Item* b, int column, ListSortFunction function, int secondaryColumn,
                     ListSortFunction secondaryFunction) const;

private:
    int HeaderOffset() const { return m_showHeaders ? m_headerHeight : 0; }
    // The x of a column's left edge, relative to the list.
    long ColumnLeft(size_t column) const;
    // The row under window y, or -1.
    int RowAt(long y) const;
    void Refresh();
    // Free the rows with the list's own cells, and the columns with their
    // header buttons.
    void DeleteRows();
    void DeleteColumns();
    void Notify(long msg);
    // A new static of the list's own for a text cell.
    CStatic* MakeTextCell(const char* text, const Column& column, long flags);
    void ForgetOwnedCell(CControlBase* cell);
    bool IsOwnedCell(const CControlBase* cell) const;
    // The cell of an existing row and column; logs the texts of GetSubItem
    // when the indices name none.
    bool CheckCell(int item, int column) const;
    CControlBase* CellAt(int item, int column) const;

    MSG_HANDLER_RESPONSE HandleKey(long c);
    MSG_HANDLER_RESPONSE HandleMouse(long x, long y, long buttons);
    void HeaderClicked(int column);
    // Shows the set (Column::UNSORTED, ASCENDING, DESCENDING) on the header.
    void ShowHeaderSet(Column& column, int set);
    void DrawSelectionBar(const BitmapClip* const parts[3], int x, int y, int room);
    void DrawCells(Item& row, long x, long y, bool narrowLast);

    SliderEx* m_slider = nullptr;  // owned
    std::vector<Item*> m_items;     // owned
    std::vector<Column*> m_columns;  // owned
    std::vector<CControlBase*> m_ownedCells;
    int m_itemHeight = 0;
    int m_sliderWidth = 20;
    int m_selection = -1;
    int m_highlight = -1;
    int m_visibleRows = 0;
    bool m_showHeaders = true;
    int m_headerHeight = 0;
    Column* m_sortColumn = nullptr;
    int m_sortColumnIndex = -1;
    RowPress m_rowPress;
    bool m_buttonHeld = false;
    bool m_sliderUpdatesOn = true;
    const BitmapClip* m_lastRowBar[3] = {};
    const BitmapClip* m_firstRowBar[3] = {};
    bool m_visible = false;
    TRGBA m_itemColour = TRGBA(0, 0, 0, 255);
    TRGBA m_columnColour = TRGBA(0, 0, 0, 255);
    bool m_highlightOn = false;
    bool m_keyListenerOn = true;
};
