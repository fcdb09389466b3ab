// CWindowBase: creation, geometry, flags, the control list, the focus,
// showing and hiding, and the region test. The messages are in
// windowbasemessages.cpp.
#include "basekit/gui/windows/windowbase.h"

#include <algorithm>

#include "basekit/device/keyboard.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"

// Keeps a window's geometry, flags, control list and focus consistent while callers and the
// controls' own handlers change them. Changes to geometry or the control list set m_changed, and
// the next IsWindowRegionDirty then measures the window again. The controls are borrowed pointers;
// each change of the list raises m_generation, so that a walk over a copy can tell whether its
// entries still stand. The focus is a pair, the control that has it and the one to give it back
// to, and hiding a window lets the window manager pass the keys on.
CWindowBase::~CWindowBase() { CWindowBase::Destroy(); }

long CWindowBase::Create(std::string fileName, long id, long x, long y, long width, long height, long flags) {
    m_fileName = std::move(fileName);
    m_id = id;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_flags = GuiFlags(flags);
    // Before the rectangle is set, because centring replaces m_x and m_y.
    Centre();
    m_windowRect.Set(m_x, m_y, m_x + m_width, m_y + m_height);
    m_focus = nullptr;
    m_restoreFocus = nullptr;
    m_focusCues = false;
    m_staticControls = 0;
    m_activated = 1;
    m_changed = true;
    return 1;
}

long CWindowBase::Destroy() {
    // A window that was never created (id 0) has nothing to announce.
    if (m_id != 0 && !IsHidden()) PublishVisibility(false);
    // Only the list is emptied; the controls themselves are not deleted.
    m_controls.clear();
    ++m_generation;
    m_cntrlCursor = 0;
    m_focus = nullptr;
    m_restoreFocus = nullptr;
    // Cleared after the announcement, which needs the id and the flags. It also keeps a second
    // call silent, such as the one the base destructor makes after CWindow's.
    m_id = 0;
    m_flags = 0;
    m_changed = true;
    return 1;
}

// Runs on creation and on a change of size but not in SetPos, so a centred window can still be
// moved. On a screen 800 wide, a window of 300 goes to 250 and one of 1000 to -100. Without a
// screen the position stays.
void CWindowBase::Centre() {
    if (!(m_flags & XWIN_CENTER) || !glb || !glb->screen) return;
    Render& render = Render::Instance();
    m_x = (render.GetActiveWidth() - m_width) / 2;
    m_y = (render.GetActiveHeight() - m_height) / 2;
}

// The controls were given the old id when they were added, so each is told the new one.
void CWindowBase::SetID(long id) {
    m_id = id;
    for (CControlBase* control : std::vector<CControlBase*>(m_controls)) control->SetParent(id, this);
}

// Invalidate works from the current position, so it is called once for the place the window leaves
// and once for the place it takes.
long CWindowBase::SetPos(long x, long y) {
    Invalidate();
    m_x = x;
    m_y = y;
    Invalidate();
    m_windowRect.Set(m_x, m_y, m_x + m_width, m_y + m_height);
    m_changed = true;
    return 1;
}

long CWindowBase::GetPos(long& x, long& y) const {
    x = m_x;
    y = m_y;
    return 1;
}

// Marks the old rectangle before anything changes and the new one only after centring, which may
// move the window. The call to Invalidate then lets a derived window mark its controls too.
long CWindowBase::SetSize(long width, long height) {
    Render& render = Render::Instance();
    render.InvalidateArea(render::Rectangle<int>(static_cast<int>(m_x), static_cast<int>(m_y),
                                                 static_cast<int>(m_width), static_cast<int>(m_height)));
    m_width = width;
    m_height = height;
    Centre();
    render.InvalidateArea(render::Rectangle<int>(static_cast<int>(m_x), static_cast<int>(m_y),
                                                 static_cast<int>(m_width), static_cast<int>(m_height)));
    Invalidate();
    m_windowRect.Set(m_x, m_y, m_x + m_width, m_y + m_height);
    m_changed = true;
    return 1;
}

long CWindowBase::GetSize(long& width, long& height) const {
    width = m_width;
    height = m_height;
    return 1;
}

// Sets bits and nothing more: XWIN_ISHIDDEN given here publishes nothing and passes no focus on,
// as HideWindow does, and XWIN_CENTER takes effect at the next SetSize.
long CWindowBase::SetFlag(long flags) {
    m_flags |= GuiFlags(flags);
    m_changed = true;
    return 1;
}

long CWindowBase::RemoveFlag(long flags) {
    m_flags &= ~GuiFlags(flags);
    m_changed = true;
    return 1;
}

// These are separate from the window flags; CWindow draws its background clip only with bit 4 set.
long CWindowBase::SetFrameFlag(long flags) {
    m_frameFlags |= flags;
    m_changed = true;
    return 1;
}

// The manager reorders its list during the call. The last argument before the data is 0, so the
// notice to the owner's callback is queued for later.
long CWindowBase::ToFront() {
    if (glb && glb->winCtrl) glb->winCtrl->SendGUIMessage(GUIMSG_TOFRONT, this, 0, 0, nullptr);
    return 1;
}

// ---- Controls ----

void CWindowBase::Insert(size_t index, CControlBase* control) {
    // An index past the end appends.
    m_controls.insert(m_controls.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_controls.size())), control);
    ++m_generation;
    m_changed = true;
    // Last, so that the control is already listed if it turns to the window from here.
    control->SetParent(m_id, this);
}

// The list runs bottom to top: XWIN_ZORDERFIRST puts the control at index 0, where it is drawn
// first and lies beneath the others. A null control is ignored and still gives 1, unlike in the
// two methods below.
long CWindowBase::AddCntrl(CControlBase* control, long flags) {
    if (!control) return 1;
    Insert((GuiFlags(flags) & XWIN_ZORDERFIRST) ? 0 : m_controls.size(), control);
    return 1;
}

long CWindowBase::AddCntrlAfter(CControlBase* control, CControlBase* after) {
    if (!control) return 0;
    auto it = std::find(m_controls.begin(), m_controls.end(), after);
    // Without a listed neighbour the control goes to the end, on top.
    if (!after || it == m_controls.end()) return AddCntrl(control, XWIN_ZORDERLAST);
    Insert(static_cast<size_t>(it - m_controls.begin()) + 1, control);
    return 1;
}

long CWindowBase::AddCntrlBefore(CControlBase* control, CControlBase* before) {
    if (!control) return 0;
    auto it = std::find(m_controls.begin(), m_controls.end(), before);
    if (!before || it == m_controls.end()) return AddCntrl(control, XWIN_ZORDERLAST);
    Insert(static_cast<size_t>(it - m_controls.begin()), control);
    return 1;
}

long CWindowBase::RemoveCntrl(CControlBase* control) {
    auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (!control || it == m_controls.end()) return 0;
    size_t index = static_cast<size_t>(it - m_controls.begin());
    m_controls.erase(it);
    // Keeps the cursor on its control: at 3, with index 1 removed, it becomes 2. When the control
    // under the cursor goes, the cursor already stands on the one after it.
    if (m_cntrlCursor > index) --m_cntrlCursor;
    ++m_generation;
    m_changed = true;
    // The control may be deleted once it is out of the list, so neither focus pointer may keep it.
    // It gets no focus message.
    if (m_focus == control) m_focus = nullptr;
    if (m_restoreFocus == control) m_restoreFocus = nullptr;
    return 1;
}

// Unlike Destroy, this keeps the id and the flags and publishes nothing.
long CWindowBase::RemoveAllCntrl() {
    m_controls.clear();
    ++m_generation;
    m_cntrlCursor = 0;
    m_changed = true;
    m_focus = nullptr;
    m_restoreFocus = nullptr;
    return 1;
}

// The window has a single cursor, so a walk inside another walk would move the outer one.
long CWindowBase::CntrlFirst() {
    m_cntrlCursor = 0;
    return CntrlExists();
}

// Stops one past the last control, where CntrlExists gives 0 and GetCntrl gives null.
long CWindowBase::CntrlNext() {
    if (m_cntrlCursor < m_controls.size()) ++m_cntrlCursor;
    return CntrlExists();
}

long CWindowBase::CntrlExists() const { return m_cntrlCursor < m_controls.size() ? 1 : 0; }

CControlBase* CWindowBase::GetCntrl() const { return CntrlExists() ? m_controls[m_cntrlCursor] : nullptr; }

// Compares addresses and does not read the control, so it can be asked about one that has been
// deleted.
bool CWindowBase::HasCntrl(const CControlBase* control) const {
    return std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end();
}

// An equal generation means the list has not changed since the copy was taken, which saves the
// search. Otherwise the control has to be looked up again.
bool CWindowBase::StillListed(const CControlBase* control, uint64_t generation) const {
    return generation == m_generation || HasCntrl(control);
}

long CWindowBase::SetFocus(CControlBase* control) {
    // A focus given on purpose is the one to keep.
    m_restoreFocus = nullptr;
    // Both places are marked: the mark has to vanish from the old control and appear on the new
    // one.
    if (m_focusCues && m_focus != control) {
        InvalidateFocusArea(m_focus);
        InvalidateFocusArea(control);
    }
    // Set before the messages go out, so that handlers asking for the focus see the new one.
    m_focus = control;
    // Keys typed before the focus moved do not reach the new control. A
    // focus moved by a key (Tab) keeps the keys queued behind that key: they
    // were typed after it, for the new control.
    const bool clearKeys = glb && glb->keyboard && !(glb->winCtrl && glb->winCtrl->IsDispatchingKey());
    // A focus handler may add or remove controls, so the walk uses a copy and skips those that
    // have left the list.
    const std::vector<CControlBase*> controls = m_controls;
    const uint64_t generation = m_generation;
    for (CControlBase* each : controls) {
        if (!StillListed(each, generation)) continue;
        const bool focused = each == control;
        if (focused && clearKeys) glb->keyboard->ClearEventQueue();
        // Every control still listed is told, with 1 for the one that gets the focus and 0 for the
        // rest; a null control takes the focus from all.
        each->GuiMsgHandler(GUIMSG_FOCUS, 0, 0, focused ? 1 : 0, nullptr);
    }
    return 1;
}

void CWindowBase::ShowFocusCues() {
    if (m_focusCues) return;
    m_focusCues = true;
    InvalidateFocusArea(m_focus);
}

// Gives the focus up but remembers who had it. SetFocus clears m_restoreFocus, so both pointers
// are read before it and the memory is written after. On a second yield m_focus is already null,
// and the control remembered the first time is kept.
void CWindowBase::YieldFocus() {
    CControlBase* had = m_focus;
    CControlBase* restore = m_restoreFocus;
    SetFocus(nullptr);
    m_restoreFocus = had ? had : restore;
}

// Goes in list order, bottom to top, and gives null when no control accepts the focus.
CControlBase* CWindowBase::FirstFocusable() const {
    for (CControlBase* control : std::vector<CControlBase*>(m_controls)) {
        if (control->AcceptsFocus()) return control;
    }
    return nullptr;
}

void CWindowBase::InvalidateFocusArea(CControlBase* control) {
    CRect area;
    if (!control || !control->GetFocusArea(area)) return;
    // The mark lies around the area.
    const long margin = kFocusMarkMargin + 1;
    // The margin counts on both sides: with a margin of 3, an area 40 wide marks 46.
    Render::Instance().InvalidateArea(render::Rectangle<int>(
        static_cast<int>(m_x + area.left - margin), static_cast<int>(m_y + area.top - margin),
        static_cast<int>(area.Width() + 2 * margin), static_cast<int>(area.Height() + 2 * margin)));
}

long CWindowBase::StaticWindowCntrls(int on) {
    m_staticControls = on;
    SetFocus(nullptr);
    // Cleared once more because a handler run by SetFocus may have set a focus again.
    m_focus = nullptr;
    return 1;
}

// ---- Slots ----

long CWindowBase::Enable(long on) {
    GuiMsgHandler(GUIMSG_ENABLE, m_id, 0, on, nullptr);
    return 1;
}

long CWindowBase::ShowWindow() {
    // A highlight left from before the window was hidden is dropped, as the pointer may be
    // elsewhere by now.
    for (CControlBase* control : std::vector<CControlBase*>(m_controls)) {
        if (HasCntrl(control) && control->GetState() == XGUI_HIGHLIGHT) control->SetState(XGUI_RELEASED);
    }
    // Cleared before Invalidate, which does nothing for a hidden CWindow.
    m_flags &= ~XWIN_ISHIDDEN;
    Invalidate();
    m_changed = true;
    if (m_sendEvents) PublishVisibility(true);
    return 1;
}

long CWindowBase::HideWindow() {
    // Comes before the flag, since a hidden CWindow would mark nothing and its picture would stay
    // on the screen.
    Invalidate();
    m_flags |= XWIN_ISHIDDEN;
    m_changed = true;
    for (CControlBase* control : std::vector<CControlBase*>(m_controls)) {
        if (HasCntrl(control)) control->LoseHotKey();
    }
    // The manager offers no mouse state to hidden windows, so no later message would reset this.
    m_mouseEntered = false;
    if (m_sendEvents) PublishVisibility(false);
    // A window that held the keys hands them back to the one it covered.
    if (glb && glb->winCtrl) glb->winCtrl->GiveBackFocus();
    return 1;
}

// The arguments are in the order that CWinCtrl::OnGuiMsg reads: the window's resource id first,
// then what is handed on to the window.
void CWindowBase::PublishVisibility(bool visible) {
    msgcoord::Message message("Gui");
    message.AddArgument(m_resId);
    message.AddArgument("visibility");
    message.AddArgument(visible ? "true" : "false");
    msgcoord::Coordinator::Instance().SendAsync(message);
}

// The base has no picture, so these three do nothing; CWindow overrides them.
void CWindowBase::Draw(CTooltip*&) {}

void CWindowBase::InvalidateRect(CRect*) {}

void CWindowBase::Invalidate() {}

// Right-aligned controls keep their distance from the right edge: from 200 to 260 they move by 60,
// and back by -60.
void CWindowBase::AdjustControlXPositions(int oldWidth, int newWidth) {
    if (oldWidth == newWidth) return;
    for (CControlBase* control : std::vector<CControlBase*>(m_controls)) {
        if (HasCntrl(control) && control->get_position_aligment_x() == POSITION_ALIGMENT_RIGHT) {
            control->MoveX(newWidth - oldWidth);
        }
    }
}

void CWindowBase::SetDragArea(const CRect& area) { m_dragArea = area; }

// While the area is empty, the manager limits dragging to the active screen instead.
void CWindowBase::GetDragArea(CRect& area) { area = m_dragArea; }

// Moves the controls that lie over others to the end and keeps the order within both groups: A, B,
// C with B lying over others becomes A, C, B. Works on a copy, so the list keeps its own order.
std::vector<CControlBase*> CWindowBase::StackedControls() const {
    std::vector<CControlBase*> controls = m_controls;
    std::stable_partition(controls.begin(), controls.end(),
                          [](const CControlBase* control) { return !control->LiesOverOthers(); });
    return controls;
}

bool CWindowBase::IsWindowRegionDirty() {
    if (m_changed) {
        long left = m_x, top = m_y, right = m_x + m_width, bottom = m_y + m_height;
        // The region grows to hold controls that stick out: for a window at 100 with width 200, a
        // control at 180 with width 50 moves the right edge from 300 to 330.
        for (CControlBase* control : m_controls) {
            long cx = 0, cy = 0, cw = 0, ch = 0;
            control->GetPos(cx, cy);
            control->GetSize(cw, ch);
            left = std::min(left, m_x + cx);
            top = std::min(top, m_y + cy);
            right = std::max(right, m_x + cx + cw);
            bottom = std::max(bottom, m_y + cy + ch);
        }
        m_regionX = left;
        m_regionY = top;
        m_regionWidth = right - left;
        m_regionHeight = bottom - top;
        m_changed = false;
    }
    // Asked on every call, because the clip region changes without the window changing.
    return Render::Instance().GetClipRegion().IsWithinRegion(
        render::Rectangle<int>(static_cast<int>(m_regionX), static_cast<int>(m_regionY),
                               static_cast<int>(m_regionWidth), static_cast<int>(m_regionHeight)));
}

// The copy gets the same id and resource id, so lookups by either can match both windows. The
// controls stay with the other window.
bool CWindowBase::Clone(CWindowBase& other) {
    m_width = other.m_width;
    m_height = other.m_height;
    m_id = other.m_id;
    m_flags = other.m_flags;
    m_staticControls = other.m_staticControls;
    m_frameFlags = other.m_frameFlags;
    m_parentId = other.m_parentId;
    m_resId = other.m_resId;
    m_windowRect = other.m_windowRect;
    m_x = other.m_x;
    m_y = other.m_y;
    m_activated = other.m_activated;
    m_sendEvents = other.m_sendEvents;
    // The other window's focus is a control that is not in this list.
    m_focus = nullptr;
    m_changed = true;
    return true;
}
