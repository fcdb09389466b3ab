// TreeView: the selection, keyboard navigation, expanding and collapsing,
// and the messages of the mouse, the keys, the slider and the buttons.
#include "basekit/device/keyboardevent.h"
#include "basekit/gui/controls/treeview.h"
#include "basekit/gui/windows/windowbase.h"

// Turns messages into changes of the selection and of which items are expanded. GuiMsgHandler
// first offers each message to the cells and expand buttons, then sends keys to HandleKey, pointer
// messages to HandleMouse and button ids to Toggle. Arrow keys end in SetSelection, which scrolls,
// reports and redraws; a press on a row goes through m_rowPress, which reports through Notify.
// m_pressState and m_buttonHeld carry the state of a press from one message to the next. Until
// Create has made the slider, the tree itself handles no message.
void TreeView::Notify(long msg) { SendGUIMessage(msg, m_parentId, m_id, m_messagingTarget, nullptr); }

bool TreeView::SetSelection(const Item* item, bool makeVisible) {
    // Null and the root item are refused here, so this call cannot clear the selection.
    if (!FindItem(item)) return false;
    if (item == m_selection) return true;
    const bool hadSelection = m_selection != nullptr;
    m_selection = item;
    int order = 0;
    // Scrolls just far enough. With first row 10 and 5 visible rows, order 14 changes nothing, 15
    // sets the slider to 11 and 7 sets it to 7. An item below a collapsed one has no order and
    // does not scroll.
    if (makeVisible && m_slider && GetOrderByItem(item, nullptr, order)) {
        const long first = m_slider->GetValue();
        if (order < first) {
            m_slider->SetValue(order);
        } else if (order >= first + m_visibleRows) {
            m_slider->SetValue(order - m_visibleRows + 1);
        }
    }
    // The very first selection is not reported. Later ones are, after m_selection has changed, so
    // a listener reads the new item.
    if (hadSelection) Notify(GUIMSG_SELECTIONCHANGED);
    Refresh();
    return true;
}

void TreeView::SelectNext(const Item* item, bool descend) {
    Item* found = FindItem(item);
    if (!found || !found->m_parent) return;
    if (found->m_expanded && !found->m_children.empty() && descend) {
        SetSelection(found->m_children.front(), true);
    } else if (found->m_parent->m_children.back() == found) {
        // Without false, an expanded parent would lead straight back to its first child. Past the
        // last row the climb reaches the root item, which FindItem does not return, and the
        // selection stays.
        SelectNext(found->m_parent, false);
    } else {
        const auto& siblings = found->m_parent->m_children;
        for (size_t i = 0; i + 1 < siblings.size(); ++i) {
            if (siblings[i] == found) {
                SetSelection(siblings[i + 1], true);
                break;
            }
        }
    }
    UpdateSlider();
    UpdateControlPositions();
}

void TreeView::SelectPrev(const Item* item) {
    Item* found = FindItem(item);
    if (!found || !found->m_parent) return;
    const auto& siblings = found->m_parent->m_children;
    // A first child keeps this target, since the loop starts at the second sibling. For the first
    // top-level item it is the root item, which SetSelection refuses.
    const Item* target = found->m_parent;
    for (size_t i = 1; i < siblings.size(); ++i) {
        if (siblings[i] != found) continue;
        const Item* previous = siblings[i - 1];
        // One level down only.
        target = previous->m_expanded && !previous->m_children.empty() ? previous->m_children.back() : previous;
        break;
    }
    SetSelection(target, true);
    UpdateSlider();
    UpdateControlPositions();
}

void TreeView::ExpandCurrentSelection() {
    if (!m_selection) return;
    // FindItem gives writable access to the const selection. It finds it because RemoveItem and
    // RemoveAllItems move or clear a selection that goes away.
    FindItem(m_selection)->m_expanded = true;
    Refresh();
}

void TreeView::Toggle(Item* item) {
    item->m_expanded = !item->m_expanded;
    // Done before SetSelection, which scrolls by the slider and returns early, without a refresh,
    // when the item is already selected.
    UpdateSlider();
    UpdateControlPositions();
    SetSelection(item, true);
    Invalidate();
}

bool TreeView::OfferToItems(Item* item, long msg, long a, long b, long c, void* data) {
    // By index: a cell's notice may come back to the tree before the walk
    // ends.
    for (size_t i = 0; i < item->m_children.size(); ++i) {
        Item* child = item->m_children[i];
        for (size_t j = 0; j < child->m_cells.size(); ++j) {
            // The cells' answers are ignored; only an expand button ends the walk.
            if (CControlBase* cell = child->m_cells[j]) cell->GuiMsgHandler(msg, a, b, c, data);
        }
        if (child->m_expandButton->GuiMsgHandler(msg, a, b, c, data) == MSG_HANDLED) return true;
        if (OfferToItems(child, msg, a, b, c, data)) return true;
    }
    return false;
}

MSG_HANDLER_RESPONSE TreeView::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    if (m_state == XGUI_DISABLED || !m_slider) return MSG_NOT_HANDLED;
    if (OfferToItems(&m_rootItem, msg, a, b, c, data)) return MSG_HANDLED;
    switch (msg) {
    case GUIMSG_KEY:
        return HandleKey(reinterpret_cast<const KeyboardEvent*>(c));
    case GUIMSG_PRESSED:
    case GUIMSG_WHEEL:
        PassViewMessageToSlider(*this, m_slider.get(), msg, a, b, c);
        return MSG_NOT_HANDLED;
    case GUIMSG_CLICKED:
        PassViewMessageToSlider(*this, m_slider.get(), msg, a, b, c);
        if (Item* item = FindItemByExpandButtonId(b)) Toggle(item);
        return MSG_NOT_HANDLED;
    case GUIMSG_MOUSE:
        return HandleMouse(a, b, c);
    case GUIMSG_VALUECHANGED:
        if (b == m_id) {
            TakeFocus();
            UpdateControlPositions();
            Invalidate();
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_DOUBLECLICK:
        TakeFocus();
        m_slider->GuiMsgHandler(GUIMSG_DOUBLECLICK, a, b, c, nullptr);
        if (Item* item = FindItemByButtonId(b)) Toggle(item);
        return MSG_NOT_HANDLED;
    default:
        return MSG_NOT_HANDLED;
    }
}

MSG_HANDLER_RESPONSE TreeView::HandleKey(const KeyboardEvent* event) {
    if (!event || event->GetState() != KeyboardEvent::STATE_PRESSED || !event->IsSpecial()) return MSG_NOT_HANDLED;
    switch (event->GetSpecialKey()) {
    case XKEY_DOWN:
        SelectNext(m_selection, true);
        return MSG_HANDLED;
    case XKEY_UP:
        SelectPrev(m_selection);
        return MSG_HANDLED;
    case XKEY_ENTER:
        if (Item* item = FindItem(m_selection)) {
            item->m_expanded = !item->m_expanded;
            Refresh();
        }
        return MSG_HANDLED;
    default:
        return MSG_NOT_HANDLED;
    }
}

MSG_HANDLER_RESPONSE TreeView::HandleMouse(long x, long y, long buttons) {
    if (m_slider->GuiMsgHandler(GUIMSG_MOUSE, x, y, buttons, nullptr) == MSG_HANDLED) {
        // After the slider took the pointer, the button must be seen up over the tree before a
        // press counts, so dragging off the slider selects nothing.
        m_pressState = 0;
        return MSG_HANDLED;
    }
    if (!m_mouseArea.IsPntInRect(x, y)) return MSG_NOT_HANDLED;
    const bool down = buttons == 1;
    // A press that started outside never selects.
    if (m_pressState == 0 && !down) m_pressState = 1;
    if (m_pressState != 1) return MSG_NOT_HANDLED;
    if (!down) {
        m_buttonHeld = false;
        return MSG_NOT_HANDLED;
    }
    if (m_buttonHeld) return MSG_NOT_HANDLED;
    TakeFocus();
    // With slider value 3, the tree at y 100, rows 20 high and the pointer at 145, the order is 3
    // + 45 / 20 = 5, counted from zero.
    int order = static_cast<int>(m_slider->GetValue() + (y - GetY()) / m_itemHeight);
    if (const Item* item = GetItemByOrder(order)) {
        m_rowPress.Press(item, m_selection, [this](long msg) { Notify(msg); });
        Invalidate();
    }
    // One press acts once: moves with the button held are ignored until it is seen up.
    m_buttonHeld = true;
    return MSG_HANDLED;
}
