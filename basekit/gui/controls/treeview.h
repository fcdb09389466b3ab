#pragma once
// TreeView: items in a tree, each a row of cell controls, with an expand
// button in front of every item that has children, a vertical SliderEx for
// scrolling, one selected item and keyboard navigation. Each depth has a
// Level record: the indentation of its items, the widths of their cells and
// the sort order of the children of its items. The levels are made first,
// then items are added below items whose level has a next level.
//
// The tree reports 15 (selection changed), 16 (the selected item pressed
// again) and 30 (pressed again within 300 ms). Cell controls handed in
// stay the caller's; the tree owns the text cells and buttons it made.
#include <memory>
#include <vector>

#include "basekit/gui/controls/button.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/listsort.h"
#include "basekit/gui/controls/rowpress.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/export.h"

class CFont;

class BASEKIT_API TreeView : public CControlBase {
public:
    // One column of a level: its width; the second value stays 0.
    struct Column {
        int m_width = 0;
        int m_reserved = 0;
    };

    // The layout and the sort order of one depth.
    struct Level {
        virtual ~Level() = default;
        int m_indent = 0;  // added to the x position of the depth above
        bool m_ascending = true;
        int m_sortColumn = -1;
        ListSortFunction m_sortFunction = nullptr;
        Level* m_next = nullptr;  // the next depth; not owned
        std::vector<Column*> m_columns;  // owned by the tree
    };

    // One row: its cells (the first is the control it was added with) and
    // its children in display order.
    struct Item {
        virtual ~Item() = default;
        listsort::RowCells m_cells;  // an entry may be empty
        std::vector<Item*> m_children;
        Level* m_level = nullptr;
        bool m_expanded = false;
        std::unique_ptr<CButton> m_expandButton;
        Item* m_parent = nullptr;           // the root item for top-level items
    };

    // The time within which a second press on the selected item is a
    // double press.
    static constexpr uint32_t kDoublePressMs = RowPress::kDoublePressMs;

    TreeView();
    TreeView(const TreeView&) = delete;
    TreeView& operator=(const TreeView&) = delete;
    ~TreeView() override;

    // Moves the slider along and lays the cells out at the new place.
    long SetPos(long x, long y) override;
    long SetSize(long w, long h) override;
    long SetParent(long id, CWindowBase* window) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    void Invalidate() override;

    using CControlBase::Create;
    // 0 when the control cannot be created or the item height is not
    // positive.
    long Create(long id, long x, long y, long width, long height, long itemHeight, long sliderWidth,
                long sliderButtonLength, long flags);

    // ---- Levels and expand buttons ----
    // A new level after parent (after the root level for null); null when
    // parent is not in the chain or already has a next level.
    const Level* CreateLevel(const Level* parent, int indent);
    bool CreateColumn(const Level* level, int width);
    bool SetLevelSort(const Level* level, int column, ListSortFunction function, bool ascending);
    void SetExpandButtonInfo(int width, int height, int x, int y, const BitmapClip* collapsedNormal,
                             const BitmapClip* collapsedHighlight, const BitmapClip* expandedNormal,
                             const BitmapClip* expandedHighlight, long flags);
    void SetFirstSelectionBitmap(const BitmapClip* left, const BitmapClip* middle, const BitmapClip* right);
    void SetLastSelectionBitmap(const BitmapClip* left, const BitmapClip* middle, const BitmapClip* right);

    // ---- Items and cells ----
    // Null parent: a top-level item. Null when the control is null, the
    // parent is not in the tree or its level has no next level.
    Item* AddItem(const Item* parent, CControlBase* control, bool expanded);
    // The first cell is a new text (the last value is not used).
    Item* AddItem(const Item* parent, bool expanded, const char* text, CFont* font, long unused);
    // The first cell is a new button that toggles the item on a double press.
    Item* AddClickableItem(const Item* parent, bool expanded, const char* text, CFont* font, long unused);
    bool SetSubItem(const Item* item, int column, CControlBase* control);
    bool SetSubItem(const Item* item, int column, const char* text);
    bool GetSubItem(const Item* item, int column, CControlBase** out);
    // Removes the item with its subtree and sets the pointer to null.
    void RemoveItem(Item*& item);
    // Removes every item; no layout, slider update or redraw follows.
    void RemoveAllItems();
    int GetNumChildItems(const Item* item);
    const Item* GetItemByIndex(int index, const Item* parent);
    const Item* GetItemParent(const Item* item);
    // Sorts the children of the item by its level, then every deeper level.
    void SortItems(const Item* item);

    // ---- Selection and expansion ----
    const Item* GetSelection() const { return m_selection; }
    bool SetSelection(const Item* item, bool makeVisible);
    void SelectNext(const Item* item, bool descend);
    void SelectPrev(const Item* item);
    void ExpandCurrentSelection();
    int GetItemHeight() const { return m_itemHeight; }
    int GetNumVisibleItems() const { return m_visibleRows; }
    SliderEx* GetSlider() const { return m_slider.get(); }
    // Lays out the whole tree.
    void UpdateControlPositions();

protected:
    Item* FindItem(const Item* item, const Item* start = nullptr);
    Level* FindLevel(const Level* level, const Level* start = nullptr);
    Item* FindItemByExpandButtonId(long id, Item* start = nullptr);
    Item* FindItemByButtonId(long id, Item* start = nullptr);
    // The item's position in the visible order below start (the root item
    // for null); false when it is below a collapsed item.
    bool GetOrderByItem(const Item* item, const Item* start, int& order);
    // The item at that position; order counts down to it.
    Item* GetItemByOrder(int& order, Item* start = nullptr);
    // The rows below an expanded item; 0 for a collapsed one.
    int GetTreeAltitute(const Item* item) const;
    // The width of that column of the level below the item's.
    int GetColumWidth(const Item* item, int column);
    Item* AddItemInternal(Item* parent, CControlBase* control, bool expanded);
    static int CompareItems(const Item* a, const Item* b, int column, ListSortFunction function);
    void SortItems(Item* item, int column, ListSortFunction function, bool ascending);
    void UpdateSlider();
    void DrawTree(const Item* item, long x, long y);

private:
    // The layout of item's children; row counts the rows from the top.
    void UpdateControlPositions(Item* item, int& row, int xOffset, bool shown);
    void DrawSelectionBar(long x, long y);
    void Toggle(Item* item);
    void Notify(long msg);
    void Refresh();
    // Deletes the cells of the item that the tree made.
    void DeleteOwnedCells(Item* item);
    bool OwnsControl(const CControlBase* control) const;
    void DeleteOwnedControl(CControlBase* control);
    MSG_HANDLER_RESPONSE HandleKey(const KeyboardEvent* event);
    MSG_HANDLER_RESPONSE HandleMouse(long x, long y, long buttons);
    // Offers a message to the cells and expand buttons below item; true
    // when an expand button took it.
    bool OfferToItems(Item* item, long msg, long a, long b, long c, void* data);

    std::unique_ptr<SliderEx> m_slider;
    Item m_rootItem;
    Level m_rootLevel;
    std::vector<std::unique_ptr<CControlBase>> m_ownedControls;
    int m_itemHeight = 0;
    int m_sliderWidth = 20;
    const Item* m_selection = nullptr;
    int m_visibleRows = 0;
    RowPress m_rowPress;
    bool m_buttonHeld = false;
    std::vector<std::unique_ptr<Column>> m_columnRecords;
    std::vector<std::unique_ptr<Level>> m_levels;
    std::vector<std::unique_ptr<Item>> m_items;
    int m_expandWidth = 0;
    int m_expandHeight = 0;
    int m_expandX = 0;
    int m_expandY = 0;
    // Computed in long: tree ids above 8,388,607 times 256 leave 32 bits.
    long m_nextExpandId = 0;
    const BitmapClip* m_expandBitmaps[4] = {};  // collapsed normal, highlight, expanded normal, highlight
    long m_expandFlags = 0;
    const BitmapClip* m_lastRowBar[3] = {};   // left, middle, right
    const BitmapClip* m_firstRowBar[3] = {};  // left, middle, right
};
