// CComboboxEx: creation, the entries, the selection and the layout of the
// parts.
#include "basekit/gui/controls/comboboxex.h"

#include <utility>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.combobox")

} // namespace

CComboboxEx::CComboboxEx() = default;

CComboboxEx::~CComboboxEx() { CComboboxEx::Destroy(); }

long CComboboxEx::Create(long id, long x, long y, long width, long height, long listHeight, long dropButtonWidth,
                         long sliderWidth, long sliderButtonLength, SpecialKey hotkey, long flags) {
    // The item height is the head's height: the rows of the list are counted
    // by dividing by it.
    if (height <= 0) {
        Logger().Error("CComboboxEx::Create: invalid height (%ld) for id %ld", height, id);
        return 0;
    }
    if (listHeight < 0) {
        Logger().Error("CComboboxEx::Create: invalid list height (%ld) for id %ld", listHeight, id);
        return 0;
    }
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    m_dropListFlags = flags;
    SetBitmapCoords(0, 0);
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    m_dropButtonWidth = dropButtonWidth;
    m_sliderWidth = sliderWidth;
    SetHotkey(hotkey);
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;

    // The list is cut down to whole rows: 105 with a head height of 20 gives 105 / 20 = 5 rows and
    // a height of 100. A list lower than one row becomes 0.
    m_listHeight = listHeight / height * height;
    m_dropListArea.SetXYWH(x, y + height, width, m_listHeight);

    m_dropButton = std::make_unique<CButton>();
    m_dropButton->Create(id + kDropButtonId, nullptr, x + width - dropButtonWidth, y, dropButtonWidth, height,
                         XKEY_NONE, 0);
    // Without the default look's bitmaps the button is its whole area: a
    // bitmap button without bitmaps would take no click.
    const BitmapClip* const* drop = glb && glb->winCtrl ? glb->winCtrl->GetDefaultDrop() : nullptr;
    // Entry 2 is the highlight bitmap, the one CButton::Hits reads to decide on a click, so the
    // bitmap flag is set just when that one exists.
    if (drop && drop[2]) {
        m_dropButton->SetFlag(CNTRL_HASBITMAP);
        m_dropButton->SetBitmap(drop[0], drop[1], drop[2], drop[3]);
    }
    m_dropButton->SetCntrlMessagingSystem(id);

    m_slider = std::make_unique<SliderEx>();
    m_slider->Create(id, x + width - sliderWidth, y + height, sliderWidth, m_listHeight, sliderButtonLength, 0);
    m_slider->SetCntrlMessagingSystem(id);

    m_selectedControl = nullptr;
    // The -1 values are worked out from the control's size and m_dropButtonWidth, so this has to
    // come after both are set.
    SetSelItemTextArea(0, 0, -1, -1);

    m_frame = std::make_unique<CStatic>();
    m_frame->Create(nullptr, x, y + height, width, 0, 0);
    m_frame->SetFlag(CNTRL_HASBITMAP);
    m_frame->SetState(XGUI_HIDDEN);
    m_frame->SetCntrlMessagingSystem(id);
    return 1;
}

long CComboboxEx::Destroy() {
    m_slider.reset();
    m_dropButton.reset();
    m_frame.reset();
    RemoveAll();
    return CControlBase::Destroy();
}

long CComboboxEx::VisibleRows() const { return GetHeight() > 0 ? m_listHeight / GetHeight() : 0; }

// Takes ownership of the entry, which must not be null. An entry added before the combo has a
// window gets its parent later, from SetParent.
void CComboboxEx::TakeEntry(CControlBase* entry) {
    entry->SetBitmap(m_listBitmaps[0], m_listBitmaps[1], m_listBitmaps[2], m_listBitmaps[3]);
    if (m_parentWindow) entry->SetParent(m_parentId, m_parentWindow);
    entry->SetFlag(m_dropListFlags);
    m_entries.emplace_back(entry);
}

void CComboboxEx::UpdateRange() {
    const long count = GetItemCount();
    const long rows = VisibleRows();
    if (m_slider) {
        if (m_fixedMode) {
            m_slider->SetRangeFixedDragBitmap(0, count - 1, rows);
        } else {
            m_slider->SetRange(0, count - 1, rows);
        }
    }
    // With a head of 20, a list height of 100 and a frame height of 4, three entries need 60, so
    // there is no slider and the frame is 68 high. Eight entries need 160, so the slider is needed
    // and the frame stops at 108.
    const long entriesHeight = GetHeight() * count;
    m_needsSlider = entriesHeight > m_listHeight;
    const long shown = m_needsSlider ? m_listHeight : entriesHeight;
    if (m_frame) m_frame->SetSize(GetWidth(), shown + 2 * m_frameHeight);
}

CControlBase* CComboboxEx::GetCtrl(long id) {
    if (id == m_id) return this;
    // An id of 0 finds no entry, even one whose own id is 0. The drop button, the slider and the
    // frame are not searched.
    if (id == 0) return nullptr;
    for (const auto& entry : m_entries) {
        if (CControlBase* found = entry->GetCtrl(id)) return found;
    }
    return nullptr;
}

long CComboboxEx::Add(CControlBase* entry) {
    if (!entry) return 0;
    TakeEntry(entry);
    UpdateRange();
    return 1;
}

// Null entries are skipped and the range is worked out once for the whole batch. The caller's
// vector still holds the pointers afterwards, but the combo owns them and the caller must not
// delete them.
long CComboboxEx::Add(std::vector<CControlBase*>& entries) {
    for (CControlBase* entry : entries) {
        if (entry) TakeEntry(entry);
    }
    UpdateRange();
    Invalidate();
    return 1;
}

namespace {

std::unique_ptr<CStatic> MakeTextEntry(const char* text, long width, long height, CFont* font, TRGBA colour) {
    auto entry = std::make_unique<CStatic>();
    entry->Create(text, 0, 0, width, height, CNTRL_CENTERV);
    entry->SetFont(font, &colour);
    return entry;
}

} // namespace

long CComboboxEx::Add(const char* text) {
    return Add(MakeTextEntry(text, GetWidth(), GetHeight(), m_font, m_textColor).release());
}

long CComboboxEx::Add(std::vector<std::string> texts) {
    std::vector<CControlBase*> entries;
    // With the room reserved, push_back does not have to allocate while a released entry is held
    // by nothing but its raw pointer.
    entries.reserve(texts.size());
    for (const std::string& text : texts) {
        entries.push_back(MakeTextEntry(text.c_str(), GetWidth(), GetHeight(), m_font, m_textColor).release());
    }
    return Add(entries);
}

// The selection is reset along with the entries because m_selectedControl points at one of them.
// No GUIMSG_SELECTIONCHANGED is sent for this.
long CComboboxEx::RemoveAll() {
    m_entries.clear();
    m_selectedIndex = -1;
    m_selectedControl = nullptr;
    m_firstVisible = 0;
    return 1;
}

// With three entries, -1 to 2 are accepted, and -1 clears the selection. Choosing the present
// index again succeeds without a notice. The fields are set before the notice goes out, so a
// receiver can already read the new selection.
bool CComboboxEx::SetSelected(int index) {
    if (index == m_selectedIndex) return true;
    if (index != -1 && (index < 0 || index >= GetItemCount())) return false;
    m_selectedIndex = index;
    m_selectedControl = index == -1 ? nullptr : m_entries[static_cast<size_t>(index)].get();
    SendGUIMessage(GUIMSG_SELECTIONCHANGED, m_parentId, m_id, m_messagingTarget, nullptr);
    Invalidate();
    return true;
}

bool CComboboxEx::SetSelected(const char* text) {
    if (!text) return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // The first entry with exactly this text wins; a later duplicate can be reached by its
        // index.
        if (m_entries[i]->GetText() == text) return SetSelected(static_cast<int>(i));
    }
    return false;
}

CComboboxEx::TextArea CComboboxEx::ResolveTextArea(long x, long y, long w, long h) const {
    // A width of -1 means up to the drop button, so 120 with a button of 20 gives 100, and a
    // height of -1 means the head's height. The result is stored as plain numbers and does not
    // follow a later resize by itself.
    return TextArea{x, y, w == -1 ? GetWidth() - m_dropButtonWidth : w, h == -1 ? GetHeight() : h};
}

void CComboboxEx::SetSelItemTextArea(long x, long y, long w, long h) { m_selItemArea = ResolveTextArea(x, y, w, h); }

void CComboboxEx::SetListItemTextArea(long x, long y, long w, long h) { m_listItemArea = ResolveTextArea(x, y, w, h); }

// The clips are also kept in m_listBitmaps, from which TakeEntry gives them to entries added
// later.
void CComboboxEx::SetListBitmap(const BitmapClip* released, const BitmapClip* pressed, const BitmapClip* highlight,
                                const BitmapClip* disabled) {
    const BitmapClip* clips[4] = {released, pressed, highlight, disabled};
    for (int i = 0; i < 4; ++i) m_listBitmaps[i] = clips[i];
    for (const auto& entry : m_entries) entry->SetBitmap(released, pressed, highlight, disabled);
}

// The frame surrounds the list with m_frameHeight above and below. With the head ending at 30, a
// frame height of 4 and a list of 100, the frame runs from 30 to 138 and the slider starts at 34.
// One clip serves all four states, so the frame looks the same in each.
void CComboboxEx::SetFrameBitmap(const BitmapClip* frame) {
    m_frameBitmap = frame;
    const long bottom = GetY() + GetHeight();
    if (m_frame) {
        m_frame->SetBitmap(frame, frame, frame, frame);
        m_frame->SetPos(GetX(), bottom);
        m_frame->SetSize(GetWidth(), m_listHeight + 2 * m_frameHeight);
    }
    if (m_slider) {
        m_slider->SetPos(m_slider->GetX(), bottom + m_frameHeight);
        m_slider->SetSize(m_slider->GetWidth(), m_listHeight);
    }
}

void CComboboxEx::SetFrameHeight(long height) {
    m_frameHeight = height;
    // Setting the same bitmap again moves and resizes the frame and the slider for the new height.
    SetFrameBitmap(m_frameBitmap);
}

void CComboboxEx::SetFixedMode(int on) {
    m_fixedMode = on != 0;
    if (m_slider) m_slider->SetRangeFixedDragBitmap(0, GetItemCount() - 1, VisibleRows());
}

long CComboboxEx::SetState(long state) {
    const long result = CControlBase::SetState(state);
    if ((state == XGUI_HIDDEN || state == XGUI_RELEASED) && m_dropButton) m_dropButton->SetState(state);
    return result;
}

long CComboboxEx::SetParent(long id, CWindowBase* window) {
    CControlBase::SetParent(id, window);
    for (const auto& entry : m_entries) entry->SetParent(id, window);
    if (m_dropButton) m_dropButton->SetParent(id, window);
    if (m_slider) m_slider->SetParent(id, window);
    if (m_frame) m_frame->SetParent(id, window);
    return 1;
}

long CComboboxEx::SetPos(long x, long y) {
    Invalidate();
    // The offset is taken before the base stores the new position, which would make it 0. Each
    // part moves by it and keeps its place relative to the head: going from (10, 10) to (50, 30)
    // takes a drop button at x 110 to 150.
    const long dx = x - GetX();
    const long dy = y - GetY();
    CControlBase::SetPos(x, y);
    for (CControlBase* part : {static_cast<CControlBase*>(m_dropButton.get()),
                               static_cast<CControlBase*>(m_slider.get()), static_cast<CControlBase*>(m_frame.get())}) {
        if (part) part->SetPos(part->GetX() + dx, part->GetY() + dy);
    }
    m_mouseArea = CRect(x, y, x + GetWidth(), y + GetHeight());
    m_dropListArea.SetXYWH(x, y + GetHeight(), GetWidth(), m_listHeight);
    // The first call marked the old place for redrawing, this one marks the new place.
    Invalidate();
    return 1;
}

long CComboboxEx::SetSize(long w, long h) {
    Invalidate();
    CControlBase::SetSize(w, h);
    m_mouseArea = CRect(GetX(), GetY(), GetX() + w, GetY() + h);
    m_dropListArea.SetXYWH(GetX(), GetY() + h, w, m_listHeight);
    Invalidate();
    return 1;
}

void CComboboxEx::Invalidate() {
    CRect area;
    // The area takes in the list and both frame edges even while the list is closed, so that a
    // list just closed is painted over.
    area.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight() + m_listHeight + 2 * m_frameHeight);
    InvalidateRect(&area);
}

bool CComboboxEx::GetCurrentCursor(int x, int y, std::string& name) {
    // The list area counts just while the list is open. On false, name is left untouched.
    if (!m_mouseArea.IsPntInRect(x, y) && !(m_listOpen && m_dropListArea.IsPntInRect(x, y))) return false;
    name = m_cursor;
    return true;
}
