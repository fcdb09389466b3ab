// CWinCtrl: construction, the window list and its priority order, the
// default look and the draw pass. Input is in winctrlinput.cpp, the GUI
// message queue and "Gui" routing in winctrlmessages.cpp.
#include "basekit/gui/windows/winctrl.h"

#include <algorithm>
#include <cinttypes>

#include "basekit/device/mousebase.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/tooltip.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/render.h"

namespace {
ZR_MODULE_LOG(Logger, "gui.winctrl")

// Nested lookups end here, as a full stack of saved list cursors did.
constexpr int kMaxWalkDepth = 32;

// Keeps the four pointers in the order given; the bitmaps themselves are not copied. The reference
// to an array of four lets the compiler reject a target of any other size.
long Store(const BitmapClip* (&target)[4], const BitmapClip* a, const BitmapClip* b, const BitmapClip* c,
           const BitmapClip* d) {
    target[0] = a;
    target[1] = b;
    target[2] = c;
    target[3] = d;
    return 1;
}

// The priority class: the first of the four bits that the window has.
int PriorityClass(const CWindowBase* window) {
    // Lower classes stand nearer the front. A window with both XWIN_ZORDER and XWIN_ZORDERLAST
    // counts as class 1, and so does one with none of the bits.
    const uint32_t flags = GuiFlags(window->GetFlags());
    if (flags & XWIN_ZORDERFIRST) return 0;
    if (flags & XWIN_ZORDER) return 1;
    if (flags & XWIN_ZORDERLAST) return 2;
    if (flags & XWIN_ALWAYSLAST) return 3;
    return 1;
}

// Counts a nested lookup for as long as it runs.
class WalkDepth {
public:
    // The destructor takes the count back on every return path, so an early return inside a lookup
    // cannot leave it raised.
    explicit WalkDepth(int& depth) : depth_(depth) { ++depth_; }
    ~WalkDepth() { --depth_; }
    WalkDepth(const WalkDepth&) = delete;
    WalkDepth& operator=(const WalkDepth&) = delete;
    // The running lookup is already counted, so 32 nested lookups work and the 33rd is refused.
    bool Full() const { return depth_ > kMaxWalkDepth; }

private:
    int& depth_;
};

} // namespace

CWinCtrl::CWinCtrl() : m_hookup(std::make_unique<msgcoord::SubscriptionHookup<CWinCtrl>>(this)) {
    m_hookup->Subscribe("Gui", &CWinCtrl::OnGuiArguments);
}

CWinCtrl::~CWinCtrl() {
    // Marks the entries as removed as well, so a snapshot still being walked skips their windows.
    RemoveAll();
    m_queue.clear();
    m_keyEvents.clear();
    m_hookup.reset();
}

// Registering for MSG_DRAW is what makes MsgHandler, and through it GfxHandler, run; without this
// call nothing is drawn.
long CWinCtrl::Create() {
    RegisterMsg(this, MSG_DRAW, 100);
    if (glb && glb->languageTool) glb->languageTool->Create();
    return 1;
}

// ---- Windows ----

CWinCtrl::EntryList::iterator CWinCtrl::Find(const CWindowBase* window) {
    return std::find_if(m_entries.begin(), m_entries.end(), [window](const EntryPtr& e) { return e->window == window; });
}

CWinCtrl::EntryList::iterator CWinCtrl::FindId(long id) {
    return std::find_if(m_entries.begin(), m_entries.end(), [id](const EntryPtr& e) { return e->window->GetID() == id; });
}

// Returns 0 for null or a window already in the list. Otherwise the flags choose the place, all
// windows are told they are inactive, and a window without XWIN_ZORDER is brought to the front.
// The window is not owned.
long CWinCtrl::AddWindow(CWindowBase* window, GUICallback callback, void* userData) {
    if (!window || Find(window) != m_entries.end()) return 0;
    // Entries are shared so that snapshots, and this method itself, can still read the removed
    // flag after the entry has left the list.
    auto entry = std::make_shared<Entry>();
    entry->window = window;
    entry->callback = callback;
    entry->userData = userData;

    const uint32_t flags = GuiFlags(window->GetFlags());
    size_t place = 0;
    if (flags & XWIN_ZORDERFIRST) {
        place = 0;
    } else if (flags & XWIN_ZORDER) {
        // From the back: next to the rearmost window that has a class bit.
        place = 0;
        // Example: with A having XWIN_ZORDER and B no class bit, in the order A, B, the scan
        // passes over B, stops at A and inserts at 1, giving A, new, B. If no window has one of
        // the tested bits, the place stays 0, the front.
        for (size_t i = m_entries.size(); i > 0; --i) {
            const uint32_t other = GuiFlags(m_entries[i - 1]->window->GetFlags());
            if (other & XWIN_ZORDERFIRST) {
                place = i;
            } else if (other & XWIN_ZORDERLAST) {
                place = (flags & XWIN_ZORDERLAST) ? i - 1 : i;
            } else if (other & XWIN_ZORDER) {
                place = i;
            } else {
                continue;
            }
            break;
        }
    } else {
        // Behind the modal windows at the front.
        place = m_entries.size();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_entries[i]->window->IsModal()) {
                place = i;
                break;
            }
        }
    }
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(place), entry);
    // The cursor is an index, so an insertion at or before it would make it point to another
    // window. Example: cursor 1 and an insertion at 0 give cursor 2, the same window as before.
    // The size less one is the count before the insertion.
    if (m_cursor >= place && m_cursor < m_entries.size() - 1) ++m_cursor;

    SendActivation(nullptr, 0);  // all deactivated
    // Message handlers may remove the window while they run, so the flag is read again before each
    // further call on it.
    if (!(flags & XWIN_ZORDER) && !entry->removed) window->ToFront();
    if (!entry->removed) window->Invalidate();
    return 1;
}

long CWinCtrl::RemoveWindow(CWindowBase* window) {
    long removed = 0;
    for (auto it = Find(window); window && it != m_entries.end(); it = Find(window)) {
        Entry* entry = it->get();
        // Set before the erase, so that a draw pass or message loop walking a snapshot skips this
        // window from now on.
        entry->removed = true;
        if (m_frontEntry == entry) m_frontEntry = nullptr;
        const size_t index = static_cast<size_t>(it - m_entries.begin());
        m_entries.erase(it);
        // Entries behind the erased one move up by one, and the cursor follows them.
        if (m_cursor > index) --m_cursor;
        Render::Instance().InvalidateScreen();
        removed = 1;
    }
    if (removed) {
        // These plain pointers must not outlast the list entry, since the manager has no hold on
        // the window afterwards.
        if (m_lastClicked == window) m_lastClicked = nullptr;
        if (m_dragWindow == window) m_dragWindow = nullptr;
        // Runs when the entry is gone, so the removed window cannot be chosen to get the focus.
        GiveBackFocus();
    }
    return removed;
}

// Drops everything without sending activation messages or passing on the focus, unlike
// RemoveWindow.
long CWinCtrl::RemoveAll() {
    m_lastClicked = nullptr;
    m_dragWindow = nullptr;
    m_frontEntry = nullptr;
    for (const EntryPtr& entry : m_entries) entry->removed = true;
    m_entries.clear();
    m_cursor = 0;
    return 1;
}

std::vector<CWindowBase*> CWinCtrl::GetWindowList() const {
    std::vector<CWindowBase*> windows;
    for (const EntryPtr& entry : m_entries) windows.push_back(entry->window);
    return windows;
}

CWindowBase* CWinCtrl::GetWindow() { return m_cursor < m_entries.size() ? m_entries[m_cursor]->window : nullptr; }

// Also moves the cursor that GetWindow() reads. An unknown ID puts it at the end of the list, so
// GetWindow() then gives null too.
CWindowBase* CWinCtrl::GetWindow(long id) {
    auto it = FindId(id);
    m_cursor = static_cast<size_t>(it - m_entries.begin());
    return it != m_entries.end() ? (*it)->window : nullptr;
}

int CWinCtrl::IsValidWindow(CWindowBase* window) { return window && Find(window) != m_entries.end() ? 1 : 0; }

int CWinCtrl::SetWindowCallback(long id, GUICallback callback, void* userData) {
    auto it = FindId(id);
    if (it == m_entries.end()) return 0;
    (*it)->callback = callback;
    (*it)->userData = userData;
    return 1;
}

int CWinCtrl::GetWindowCallback(long id, GUICallback& callback, void*& userData) {
    auto it = FindId(id);
    if (it == m_entries.end()) return 0;
    callback = (*it)->callback;
    userData = (*it)->userData;
    return 1;
}

bool CWinCtrl::GetWindowInfo(const CWindowBase* window, TWindowInfo& info) {
    auto it = Find(window);
    if (!window || it == m_entries.end()) return false;
    info.window = (*it)->window;
    info.callback = (*it)->callback;
    info.userData = (*it)->userData;
    return true;
}

// The window pointer inside info is ignored; just the callback and its user data are replaced.
bool CWinCtrl::SetWindowInfo(const CWindowBase* window, const TWindowInfo& info) {
    auto it = Find(window);
    if (!window || it == m_entries.end()) return false;
    (*it)->callback = info.callback;
    (*it)->userData = info.userData;
    return true;
}

long CWinCtrl::MoveBefore(long id, long otherId) { return Move(id, otherId, false); }

long CWinCtrl::MoveAfter(long id, long otherId) { return Move(id, otherId, true); }

// Example: in the list 1, 2, 3, moving 1 before 3 gives 2, 1, 3, and moving it after 3 gives 2, 3,
// 1. A later sort by priority keeps this order only within a class, and puts the front entry first
// in its own.
long CWinCtrl::Move(long id, long otherId, bool after) {
    auto it = FindId(id);
    if (it == m_entries.end()) return 0;
    // The copy keeps the entry alive between the erase and the insertion.
    EntryPtr entry = *it;
    m_entries.erase(it);
    auto other = FindId(otherId);
    // An unknown otherId, or one equal to id, since that entry has just been taken out, sends the
    // window to the back and returns 0.
    if (other == m_entries.end()) {
        m_entries.push_back(entry);
        return 0;
    }
    m_entries.insert(after ? other + 1 : other, entry);
    return 1;
}

// 0 stands both for an unknown ID and for a window that has none in front of it.
long CWinCtrl::GetWndBefore(long id) {
    auto it = FindId(id);
    if (it == m_entries.end() || it == m_entries.begin()) return 0;
    return (*(it - 1))->window->GetID();
}

CWindowBase* CWinCtrl::GetTopmostWindowAtPoint(long x, long y) {
    WalkDepth depth(m_walkDepth);
    if (depth.Full()) return nullptr;
    for (const EntryPtr& entry : m_entries) {
        CWindowBase* window = entry->window;
        // The list runs from front to back, so the first hit is the topmost. A visible modal
        // window matches any point, which hides the windows behind it from the lookup.
        if (!window->IsHidden() && (window->IsModal() || window->GetWindowRect().IsPntInRect(x, y))) return window;
    }
    return nullptr;
}

CWindowBase* CWinCtrl::GetTopmostModalWindow() {
    WalkDepth depth(m_walkDepth);
    if (depth.Full()) return nullptr;
    for (const EntryPtr& entry : m_entries) {
        if (!entry->window->IsHidden() && entry->window->IsModal()) return entry->window;
    }
    return nullptr;
}

// The first visible window, from the front, that has a focused control or is the front entry and
// takes input.
CWindowBase* CWinCtrl::GetActiveWindow() {
    for (const EntryPtr& entry : m_entries) {
        CWindowBase* window = entry->window;
        if (window->IsHidden()) continue;
        if (window->GetFocus() || (entry.get() == m_frontEntry && window->TakesInput())) return window;
    }
    return nullptr;
}

// Does nothing while a visible window still has the focus. Otherwise the windows are tried from
// the front, and the first with a focus to restore is activated.
void CWinCtrl::GiveBackFocus() {
    for (const EntryPtr& entry : m_entries) {
        if (!entry->window->IsHidden() && entry->window->GetFocus()) return;
    }
    for (const EntryPtr& entry : m_entries) {
        CWindowBase* window = entry->window;
        if (window->IsHidden()) continue;
        if (window->GetFocusToRestore()) {
            // The handlers run by this call may change the list being walked, so the loop must end
            // right after it.
            SendActivation(window, 1);
            return;
        }
        // The window in front keeps the keys, without a focus of its own.
        if (entry.get() == m_frontEntry && window->TakesInput()) return;
    }
}

void CWinCtrl::RemoveFocusFromAllWindowsBut(CWindowBase* keep) {
    // Walks a snapshot because a focus handler may add or remove windows.
    for (const EntryPtr& entry : Snapshot()) {
        CWindowBase* window = entry->window;
        if (entry->removed || window == keep) continue;
        if (CControlBase* focus = window->GetFocus()) {
            // The control is told before its window forgets it, while the window still names it as
            // the focus.
            focus->GuiMsgHandler(GUIMSG_FOCUS, window->GetID(), focus->GetID(), 0, nullptr);
            window->ClearFocus();
        }
    }
}

void CWinCtrl::Invalidate() { Render::Instance().InvalidateScreen(); }

void CWinCtrl::InvalidateRect(CRect* r) {
    if (!r) return;
    Render::Instance().InvalidateArea(
        render::Rectangle<int>(r->left, r->top, static_cast<int>(r->Width()), static_cast<int>(r->Height())));
}

void CWinCtrl::PrintWinList() {
    Logger().Info("\nWindowList\n");
    long position = 0;
    for (const EntryPtr& entry : m_entries) {
        Logger().Info("win %ld: %" PRIxPTR " : %s\n", position++, reinterpret_cast<uintptr_t>(entry.get()),
                      entry->window->GetResID().c_str());
    }
    Logger().Info("--------------\n\n");
}

TRGBA* CWinCtrl::MakeCol(unsigned char r, unsigned char g, unsigned char b, unsigned char a, TRGBA& colour) {
    colour.Set(r, g, b, a);
    return &colour;
}

// The window moves to the front of its priority class, not of the whole list: one with
// XWIN_ZORDERLAST still stands behind those of classes 0 and 1.
long CWinCtrl::ToFront(CWindowBase* window) {
    auto it = Find(window);
    if (it == m_entries.end()) return 0;
    m_frontEntry = it->get();
    SortWindowListByPriority();
    // A shown window that takes input takes the keys from the windows it now
    // stands over; they have their focus back when activated again.
    if (!window->IsHidden() && window->TakesInput()) {
        bool behind = false;
        for (const EntryPtr& entry : Snapshot()) {
            if (entry->window == window) {
                // The snapshot is taken after the sort and runs from front to back, so windows met
                // after this one are those it now stands over.
                behind = true;
            } else if (behind && !entry->removed && entry->window->GetFocus()) {
                entry->window->YieldFocus();
            }
        }
    }
    SendActivation(window, 1);
    Render::Instance().InvalidateScreen();
    return 1;
}

// Tells every listed window about an activation. Given a window, all receive its ID; given null,
// each receives its own ID, which AddWindow uses with c = 0 to deactivate them all.
void CWinCtrl::SendActivation(const CWindowBase* activated, long c) {
    for (const EntryPtr& each : Snapshot()) {
        if (each->removed) continue;
        const long a = activated ? activated->GetID() : each->window->GetID();
        each->window->GuiMsgHandler(GUIMSG_ACTIVATE, a, 0, c, nullptr);
    }
}

// Keeps the existing order inside each class, apart from the front entry, which leads its own.
// Example: A, B, C, D with classes 1, 2, 1, 0 and C as the front entry become D, C, A, B.
void CWinCtrl::SortWindowListByPriority() {
    EntryList sorted;
    sorted.reserve(m_entries.size());
    // PriorityClass returns nothing outside 0 to 3, so each entry is copied exactly once. A new
    // class must widen this loop, or its windows would vanish from the list.
    for (int cls = 0; cls < 4; ++cls) {
        for (const EntryPtr& entry : m_entries) {
            if (entry.get() == m_frontEntry && PriorityClass(entry->window) == cls) sorted.push_back(entry);
        }
        for (const EntryPtr& entry : m_entries) {
            if (entry.get() != m_frontEntry && PriorityClass(entry->window) == cls) sorted.push_back(entry);
        }
    }
    m_entries.swap(sorted);
}

// ---- The default look ----

long CWinCtrl::SetDefaultFont(CFont* font) {
    // The default look is held as bare pointers, here and in the setters below, so the font and
    // bitmaps must live as long as they are in use.
    m_defaultFont = font;
    return 1;
}

long CWinCtrl::SetDefaultCaret(const BitmapClip* caret) {
    m_defaultCaret = caret;
    return 1;
}

long CWinCtrl::SetDefaultCheck(const BitmapClip* check) {
    m_defaultCheck = check;
    return 1;
}

long CWinCtrl::SetDefaultClose(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c, const BitmapClip* d) {
    return Store(m_defaultClose, a, b, c, d);
}

long CWinCtrl::SetDefaultDrop(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c, const BitmapClip* d) {
    return Store(m_defaultDrop, a, b, c, d);
}

long CWinCtrl::SetDefaultArrowUp(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c,
                                 const BitmapClip* d) {
    return Store(m_defaultArrowUp, a, b, c, d);
}

long CWinCtrl::SetDefaultArrowDown(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c,
                                   const BitmapClip* d) {
    return Store(m_defaultArrowDown, a, b, c, d);
}

// ---- Drawing ----

long CWinCtrl::MsgHandler(unsigned long message, long, long) {
    // Other messages are ignored, and the result is 1 either way.
    if (message == static_cast<unsigned long>(MSG_DRAW)) GfxHandler();
    return 1;
}

// The order of painting decides what covers what: the windows from back to front, then one
// tooltip, then the mouse pointer on top of all.
void CWinCtrl::GfxHandler() {
    LanguageTool* tool = glb ? glb->languageTool : nullptr;
    // Drawing runs window code that may change the list. The snapshot keeps the loop valid, and
    // the removed flag is checked before each window is used.
    const EntryList entries = Snapshot();
    bool highlight = false;
    if (tool) {
        tool->ProcessMessages();
        tool->SaveToScreenToFile(GetWindowList());
        highlight = tool->RedrawScreen();
    }
    CTooltip* tooltip = nullptr;
    long tooltipX = 0, tooltipY = 0;
    for (size_t i = entries.size(); i > 0; --i) {
        const EntryPtr& entry = entries[i - 1];
        if (tool) tool->ClearTextFrames();
        if (entry->removed || entry->window->IsHidden()) continue;
        CWindowBase* window = entry->window;
        CTooltip* shown = nullptr;
        window->Draw(shown);
        // The first tooltip reported wins, which is that of the rearmost window having one. Its
        // window's position is kept along with it, because CTooltip::Draw adds this offset to its
        // own position.
        if (shown && !tooltip) {
            tooltip = shown;
            tooltipX = window->GetX();
            tooltipY = window->GetY();
        }
        if (highlight && tool) tool->DrawHighlight();
    }
    // Checked here again, since a tooltip that has faded out clears its visible flag without being
    // hidden.
    if (tooltip && tooltip->IsVisable()) tooltip->Draw(tooltipX, tooltipY);
    if (glb && glb->mouse) glb->mouse->Draw();
}
