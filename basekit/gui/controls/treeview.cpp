// TreeView: creation, the level chain, adding, filling, sorting and removing
// items, and the searches over the tree.
#include "basekit/gui/controls/treeview.h"

#include <algorithm>
#include <climits>
#include <new>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/gui/windows/winctrl.h"

namespace {

// Builds and edits the tree's data: a single chain of level records, one for each depth, and item
// records linked by plain pointers below m_rootItem. Levels must be made first, because AddItem
// refuses a parent whose level has no next one. Adding appends a row to its parent, sorts the
// siblings and refreshes the layout; removing takes a subtree apart from the leaves up and does
// the same. m_items, m_levels, m_columnRecords and m_ownedControls hold what the tree deletes,
// while the links between records own nothing. Item and level pointers from callers are looked up
// with FindItem or FindLevel before they are read.
ZR_MODULE_LOG(Logger, "gui.control.treeview")

// Sort functions that give opposite signs for swapped arguments: with them
// a list whose rows were in order stays in order when the exchange sort
// only moves a new last row.
bool IsAntisymmetric(ListSortFunction function) {
    // Add a function here only if swapping its arguments flips the sign for all rows; the shortcut
    // in SortItems depends on it. Other functions, null included, go through
    // listsort::ExchangeSort.
    return function == &StaticTextSort || function == &StaticDateSort || function == &StaticIntegerSort ||
           function == &StaticDecimalAmountSort;
}

} // namespace

TreeView::TreeView() {
    // The root item is no row of its own. It stays expanded so that top-level items count as
    // visible, and its level is the head of the chain that CreateLevel extends.
    m_rootItem.m_expanded = true;
    m_rootItem.m_level = &m_rootLevel;
}

TreeView::~TreeView() {
    // Items, levels and columns refer to each other by plain pointers, so clearing one list frees
    // nothing in another. Cells handed in by the caller are not in m_ownedControls and survive the
    // tree.
    m_levels.clear();
    m_columnRecords.clear();
    m_items.clear();
    m_ownedControls.clear();
    m_slider.reset();
}

long TreeView::Create(long id, long x, long y, long width, long height, long itemHeight, long sliderWidth,
                      long sliderButtonLength, long flags) {
    // Visible rows are the height over the item height.
    if (itemHeight <= 0) {
        // HandleMouse also divides by the item height to find the pressed row, so zero must never
        // get past this point.
        Logger().Error("TreeView::Create: invalid item height (%ld) for id %ld", itemHeight, id);
        return 0;
    }
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    m_sliderWidth = static_cast<int>(sliderWidth);
    m_itemHeight = static_cast<int>(itemHeight);
    SetBitmapCoords(0, 0);
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    // The area includes the slider's strip on the right. With x 10, width 200 and a slider 20
    // wide, the slider starts at 190 and the area runs from 10 to 210; HandleMouse therefore asks
    // the slider first.
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    m_slider = std::make_unique<SliderEx>();
    // The slider gets the tree's own id, and GuiMsgHandler recognises its value notices by that
    // id.
    m_slider->Create(id, x + width - sliderWidth, y, sliderWidth, height, sliderButtonLength, 0);
    m_slider->SetCntrlMessagingSystem(id);
    UpdateSlider();
    m_slider->SetValue(0.0);
    // Expand buttons and clickable cells draw their ids from this one counter. Tree 5 starts at
    // 1280; a clickable item then takes 1280 for its cell and 1281 for its expand button.
    m_nextExpandId = id * 256L;
    SetFirstSelectionBitmap(nullptr, nullptr, nullptr);
    SetLastSelectionBitmap(nullptr, nullptr, nullptr);
    return 1;
}

// ---- Levels ----

TreeView::Level* TreeView::FindLevel(const Level* level, const Level* start) {
    // The search starts behind the start level, so the root level is never found, and neither is
    // null. That keeps columns and sort settings from being attached to the root level through the
    // public calls.
    for (Level* l = (start ? start : &m_rootLevel)->m_next; l; l = l->m_next) {
        if (l == level) return l;
    }
    return nullptr;
}

const TreeView::Level* TreeView::CreateLevel(const Level* parent, int indent) {
    Level* after = parent ? FindLevel(parent) : &m_rootLevel;
    // The chain has no branches: all items of one depth share one level, so a second level after
    // the same parent is refused.
    if (!after || after->m_next) return nullptr;
    m_levels.push_back(std::make_unique<Level>());
    Level* level = m_levels.back().get();
    level->m_indent = indent;
    after->m_next = level;
    return level;
}

bool TreeView::CreateColumn(const Level* level, int width) {
    Level* found = FindLevel(level);
    if (!found) return false;
    m_columnRecords.push_back(std::make_unique<Column>());
    m_columnRecords.back()->m_width = width;
    // The level only points to the column; m_columnRecords owns it and keeps its address stable
    // while that list grows.
    found->m_columns.push_back(m_columnRecords.back().get());
    return true;
}

bool TreeView::SetLevelSort(const Level* level, int column, ListSortFunction function, bool ascending) {
    Level* found = FindLevel(level);
    if (!found) return false;
    // These settings order the children of items at this depth, not the items themselves. Rows
    // already present keep their order until the next sort.
    found->m_sortColumn = column;
    found->m_sortFunction = function;
    found->m_ascending = ascending;
    return true;
}

void TreeView::SetExpandButtonInfo(int width, int height, int x, int y, const BitmapClip* collapsedNormal,
                                   const BitmapClip* collapsedHighlight, const BitmapClip* expandedNormal,
                                   const BitmapClip* expandedHighlight, long flags) {
    // AddItemInternal reads the width, height and flags when it creates a button, so set them
    // before adding items. The clips are kept as plain pointers and must stay alive while the tree
    // uses them.
    m_expandWidth = width;
    m_expandHeight = height;
    m_expandX = x;
    m_expandY = y;
    m_expandBitmaps[0] = collapsedNormal;
    m_expandBitmaps[1] = collapsedHighlight;
    m_expandBitmaps[2] = expandedNormal;
    m_expandBitmaps[3] = expandedHighlight;
    m_expandFlags = flags;
}

void TreeView::SetFirstSelectionBitmap(const BitmapClip* left, const BitmapClip* middle, const BitmapClip* right) {
    m_firstRowBar[0] = left;
    m_firstRowBar[1] = middle;
    m_firstRowBar[2] = right;
}

void TreeView::SetLastSelectionBitmap(const BitmapClip* left, const BitmapClip* middle, const BitmapClip* right) {
    m_lastRowBar[0] = left;
    m_lastRowBar[1] = middle;
    m_lastRowBar[2] = right;
}

int TreeView::GetColumWidth(const Item* item, int column) {
    // Only items of the tree are read: a caller's parent may be a stale pointer.
    const Item* owner = !item || item == &m_rootItem ? &m_rootItem : FindItem(item);
    if (!owner) return 0;
    // The width comes from the level below the owner, because that is where a child added to it
    // will live. For a null parent this is the first level made by CreateLevel.
    const Level* next = owner->m_level ? owner->m_level->m_next : nullptr;
    if (!next || column < 0 || column >= static_cast<int>(next->m_columns.size())) return 0;
    return next->m_columns[static_cast<size_t>(column)]->m_width;
}

// ---- Searches ----

TreeView::Item* TreeView::FindItem(const Item* item, const Item* start) {
    if (!item) return nullptr;
    // Depth-first search that compares addresses and never reads through item, so a pointer to a
    // removed item can be passed in. The root item itself is never returned; callers that accept
    // it test for it separately.
    for (Item* child : (start ? start : &m_rootItem)->m_children) {
        if (child == item) return child;
        if (Item* found = FindItem(item, child)) return found;
    }
    return nullptr;
}

TreeView::Item* TreeView::FindItemByExpandButtonId(long id, Item* start) {
    for (Item* child : (start ? start : &m_rootItem)->m_children) {
        if (child->m_expandButton && child->m_expandButton->GetID() == id) return child;
        if (Item* found = FindItemByExpandButtonId(id, child)) return found;
    }
    return nullptr;
}

TreeView::Item* TreeView::FindItemByButtonId(long id, Item* start) {
    for (Item* child : (start ? start : &m_rootItem)->m_children) {
        // Only the first cell is compared, whatever kind of control it is, so a caller's control
        // with the same id matches as well as a button from AddClickableItem.
        if (!child->m_cells.empty() && child->m_cells[0] && child->m_cells[0]->GetID() == id) return child;
        if (Item* found = FindItemByButtonId(id, child)) return found;
    }
    return nullptr;
}

int TreeView::GetNumChildItems(const Item* item) {
    const Item* owner = item ? FindItem(item) : &m_rootItem;
    return owner ? static_cast<int>(owner->m_children.size()) : 0;
}

const TreeView::Item* TreeView::GetItemByIndex(int index, const Item* parent) {
    const Item* owner = parent ? FindItem(parent) : &m_rootItem;
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    if (!owner || index < 0 || static_cast<size_t>(index) >= owner->m_children.size()) {
        Logger().Error("TreeView::GetItemByIndex: no child %d", index);
        return nullptr;
    }
    return owner->m_children[static_cast<size_t>(index)];
}

const TreeView::Item* TreeView::GetItemParent(const Item* item) {
    const Item* found = FindItem(item);
    // The root item is internal, so a top-level item reports null, the same answer as for an item
    // that is not in the tree.
    if (!found || found->m_parent == &m_rootItem) return nullptr;
    return found->m_parent;
}

// ---- Adding ----

TreeView::Item* TreeView::AddItemInternal(Item* parent, CControlBase* control, bool expanded) {
    if (m_parentWindow) control->SetParent(m_parentId, m_parentWindow);
    auto item = std::make_unique<Item>();
    item->m_expanded = expanded;
    // The caller must have checked that the parent's level has a next one. A new item always sits
    // exactly one level deeper than its parent.
    item->m_level = parent->m_level->m_next;
    item->m_cells.push_back(control);
    item->m_parent = parent;

    // Every item gets an expand button, even without children, because OfferToItems uses it
    // without a null test. With a window set, it starts hidden.
    item->m_expandButton = std::make_unique<CButton>();
    CButton* button = item->m_expandButton.get();
    button->Create(m_nextExpandId++, "", 0, 0, m_expandWidth, m_expandHeight, XKEY_NONE, m_expandFlags);
    button->SetFont(m_font, nullptr);
    button->SetTextColor(m_textColor);
    button->SetCntrlMessagingSystem(m_id);
    if (m_parentWindow) {
        button->SetParent(m_parentId, m_parentWindow);
        button->SetState(XGUI_HIDDEN);
    }

    Item* added = item.get();
    parent->m_children.push_back(added);
    m_items.push_back(std::move(item));
    // The new row was appended last, which is the case the shortcut in SortItems is made for.
    SortItems(parent);
    Refresh();
    return added;
}

TreeView::Item* TreeView::AddItem(const Item* parent, CControlBase* control, bool expanded) {
    if (!control) return nullptr;
    Item* owner = parent ? FindItem(parent) : &m_rootItem;
    if (!owner || !owner->m_level || !owner->m_level->m_next) return nullptr;
    control->SetTextColor(m_textColor);
    control->SetFont(m_font, nullptr);
    return AddItemInternal(owner, control, expanded);
}

TreeView::Item* TreeView::AddItem(const Item* parent, bool expanded, const char* text, CFont* font, long) {
    auto cell = std::make_unique<CStatic>();
    cell->Create("", 0, 0, GetColumWidth(parent, 0), m_itemHeight, CNTRL_CENTERV);
    // The text is set before AddItem because the row is sorted in during that call.
    cell->SetText(text ? text : "");
    cell->SetTextColor(m_textColor);
    CStatic* control = cell.get();
    // Ownership passes to the tree before AddItem runs, so control is still valid for SetFont
    // below even if the parent was refused and item is null.
    m_ownedControls.push_back(std::move(cell));
    Item* item = AddItem(parent, control, expanded);
    // AddItem gave it the default font.
    control->SetFont(font ? font : m_font, nullptr);
    return item;
}

TreeView::Item* TreeView::AddClickableItem(const Item* parent, bool expanded, const char* text, CFont* font, long) {
    auto cell = std::make_unique<CButton>();
    // The id is kept in the button, so a double click message carrying it leads back to this item
    // through FindItemByButtonId, and the item is toggled.
    cell->Create(m_nextExpandId++, "", 0, 0, GetColumWidth(parent, 0), m_itemHeight, XKEY_NONE, CNTRL_CENTERV);
    cell->SetText(text ? text : "");
    cell->SetTextColor(m_textColor);
    cell->SetCntrlMessagingSystem(m_id);
    cell->EnableMoveText(false);
    CButton* control = cell.get();
    m_ownedControls.push_back(std::move(cell));
    Item* item = AddItem(parent, control, expanded);
    control->SetFont(font ? font : m_font, nullptr);
    return item;
}

// ---- Cells ----

bool TreeView::OwnsControl(const CControlBase* control) const {
    return std::any_of(m_ownedControls.begin(), m_ownedControls.end(),
                       [control](const std::unique_ptr<CControlBase>& c) { return c.get() == control; });
}

void TreeView::DeleteOwnedControl(CControlBase* control) {
    auto it = std::find_if(m_ownedControls.begin(), m_ownedControls.end(),
                           [control](const std::unique_ptr<CControlBase>& c) { return c.get() == control; });
    if (it != m_ownedControls.end()) m_ownedControls.erase(it);
}

bool TreeView::SetSubItem(const Item* item, int column, CControlBase* control) {
    Item* found = FindItem(item);
    if (!found || !found->m_level || !control) return false;
    if (column < 0 || column >= static_cast<int>(found->m_level->m_columns.size())) {
        Logger().Error("TreeView::SetSubItem: invalid subItemIndex(%d)", column);
        return false;
    }
    if (m_parentWindow) control->SetParent(m_parentId, m_parentWindow);
    control->SetTextColor(m_textColor);
    control->SetFont(m_font, nullptr);
    const size_t index = static_cast<size_t>(column);
    if (found->m_cells.size() < index + 1) {
        // Skipped columns become empty entries: setting column 2 on an item with one cell gives
        // three entries, with column 1 null. Code that walks the cells must test for null.
        found->m_cells.resize(index + 1, nullptr);
    } else if (CControlBase* old = found->m_cells[index]; old && old != control && OwnsControl(old)) {
        // The cell's own control handed back stays alive.
        DeleteOwnedControl(old);
    }
    found->m_cells[index] = control;
    // Only the layout is refreshed. The siblings are not sorted again, so a changed sort cell
    // takes effect at the next SortItems.
    Refresh();
    return true;
}

bool TreeView::SetSubItem(const Item* item, int column, const char* text) {
    Item* found = FindItem(item);
    if (!found || !found->m_level) return false;
    const int count = static_cast<int>(found->m_level->m_columns.size());
    if (column < 0 || column >= count) {
        Logger().Error("TreeView::SetSubItem(): SubItemIndex out of range(%d), index(%d)", count, column);
        return false;
    }
    const Column* record = found->m_level->m_columns[static_cast<size_t>(column)];
    if (!record) {
        Logger().Error("TreeView::SetSubItem(): Column is NULL! (%d)", column);
        return false;
    }
    auto cell = std::make_unique<CStatic>();
    cell->Create("", 0, 0, record->m_width, m_itemHeight, CNTRL_CENTERV);
    cell->SetText(text ? text : "");
    cell->SetTextColor(m_textColor);
    cell->SetFont(m_font, nullptr);
    // The tree takes ownership only after the cell was accepted; on refusal the local pointer
    // deletes it. The call also deletes a text the tree had made for this column earlier.
    if (!SetSubItem(found, column, cell.get())) return false;
    m_ownedControls.push_back(std::move(cell));
    return true;
}

bool TreeView::GetSubItem(const Item* item, int column, CControlBase** out) {
    const Item* found = FindItem(item);
    // When the item is not found, out is left as it was; a bad column or an empty cell sets it to
    // null. Callers should go by the result.
    if (!found || !found->m_level || !out) return false;
    *out = nullptr;
    if (column < 0 || column >= static_cast<int>(found->m_level->m_columns.size())) {
        Logger().Error("TreeView::SetSubItem: invalid subItemIndex(%d)", column);
        return false;
    }
    const size_t index = static_cast<size_t>(column);
    if (index >= found->m_cells.size() || !found->m_cells[index]) return false;
    *out = found->m_cells[index];
    return true;
}

// ---- Sorting ----

int TreeView::CompareItems(const Item* a, const Item* b, int column, ListSortFunction function) {
    listsort::SortKey key;
    key.column = column;
    key.function = function;
    // The tree limits the column only by the cells the items have.
    return listsort::CompareRows(a->m_cells, b->m_cells, INT_MAX, key);
}

void TreeView::SortItems(const Item* item) {
    // The root item is compared by address because FindItem never returns it; AddItemInternal and
    // RemoveItem pass it for top-level rows. Null sorts nothing.
    Item* found = item == &m_rootItem ? &m_rootItem : FindItem(item);
    if (!found || !found->m_level) return;
    const Level& level = *found->m_level;
    SortItems(found, level.m_sortColumn, level.m_sortFunction, level.m_ascending);
}

void TreeView::SortItems(Item* item, int column, ListSortFunction function, bool ascending) {
    std::vector<Item*>& rows = item->m_children;
    const auto outOfOrder = [&](size_t i) {
        const int r = CompareItems(rows[i], rows[i + 1], column, function);
        // Equal rows are never out of order, in either direction, so a new row stays behind the
        // ones it equals.
        return ascending ? r > 0 : r < 0;
    };
    // The exchange sort moves only the last row when every other pair is in
    // order and the function gives opposite signs for swapped arguments:
    // it then moves left past each neighbour it is out of order with, one
    // place per pass. Doing just that keeps the order and saves the passes
    // after an insert.
    size_t ordered = 0;
    const bool fast = rows.size() >= 2 && IsAntisymmetric(function);
    if (fast) {
        while (ordered + 2 < rows.size() && !outOfOrder(ordered)) ++ordered;
    }
    if (fast && ordered + 2 == rows.size()) {
        // The loop above checked every pair except the last. Ascending rows 1, 3, 5, 2 pass the
        // pairs 1-3 and 3-5; then 2 swaps with 5 and with 3 and stops at 1.
        for (size_t i = rows.size() - 1; i > 0 && outOfOrder(i - 1); --i) std::swap(rows[i - 1], rows[i]);
    } else {
        listsort::SortKey key;
        key.column = column;
        key.function = function;
        listsort::ExchangeSort(rows, INT_MAX, key, ascending, [](const Item* row) -> const listsort::RowCells& {
            return row->m_cells;
        });
    }
    // Each child's own children are sorted by that child's level, so one call orders the whole
    // subtree.
    for (Item* child : rows) {
        if (child->m_level) SortItems(child, child->m_level->m_sortColumn, child->m_level->m_sortFunction,
                                      child->m_level->m_ascending);
    }
}

// ---- Removing ----

void TreeView::DeleteOwnedCells(Item* item) {
    for (CControlBase* cell : item->m_cells) {
        if (cell && OwnsControl(cell)) DeleteOwnedControl(cell);
    }
    item->m_cells.clear();
}

void TreeView::RemoveItem(Item*& item) {
    if (!item) return;
    Item* found = FindItem(item);
    if (!found) return;
    while (!found->m_children.empty()) {
        Item* child = found->m_children.front();
        // A local copy is passed because the call removes the entry from m_children and then sets
        // its argument to null. Each call shortens the list, which ends the loop.
        RemoveItem(child);
    }
    DeleteOwnedCells(found);
    Item* parent = found->m_parent;
    auto& siblings = parent->m_children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), found));
    SortItems(parent);
    // The selection climbs to the parent, so removing a subtree moves it up step by step to the
    // nearest remaining item. A top-level item has no such parent, and the selection becomes null.
    if (m_selection == found && parent != &m_rootItem) {
        SetSelection(parent, true);
    } else {
        if (m_selection == found) m_selection = nullptr;
        Refresh();
    }
    // The record is freed last, since its address is still needed above for the sibling list and
    // the selection test.
    auto owned = std::find_if(m_items.begin(), m_items.end(),
                              [found](const std::unique_ptr<Item>& i) { return i.get() == found; });
    if (owned != m_items.end()) m_items.erase(owned);
    item = nullptr;
}

void TreeView::RemoveAllItems() {
    // Levels, columns and the id counter are kept, so new items can be added at once and get ids
    // not used before.
    m_rootItem.m_cells.clear();
    m_rootItem.m_children.clear();
    m_items.clear();
    m_ownedControls.clear();
    m_selection = nullptr;
}

void TreeView::Refresh() {
    // Shared last step of adding, removing, cell changes and selection: the scroll range first,
    // then the positions, then the redraw.
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
}
