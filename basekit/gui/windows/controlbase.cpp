// CControlBase: construction, copies, identity, geometry, states, flags,
// text, messages, hit tests and cursors. Drawing is in controlbasedraw.cpp,
// the animations in controlanim.cpp.
#include "basekit/gui/windows/controlbase.h"

#include <algorithm>

#include "basekit/device/mouse.h"
#include "basekit/device/mousebase.h"
#include "basekit/fontsystem/font.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/tooltip.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {
// Holds a control's place, state and look in one set of fields and turns changes to them into
// repaint requests and notices. Most visible changes end in Invalidate, which adds the window's
// position and hands the area to the renderer. Mouse messages reach GuiMsgHandler, which tests
// them against m_mouseArea and records the result in m_mouseOver; SetState later reads that to
// choose between released and highlight. SetState also starts and stops the frame timers of the
// state animations. The font, window and bitmaps passed in are borrowed, while the animation lines
// and the rotated bitmap are owned and freed by the destructor.
ZR_MODULE_LOG(Logger, "gui.control.controlbase")

// The index of a state's bitmap, animation and lines; -1 for other states.
int StateIndex(long state) {
    // Disabled has slot 3 in the arrays but gives -1 here, because its animation does not move.
    // Test for a negative result before using it as an index.
    switch (state) {
    case XGUI_RELEASED: return ControlBaseFields::STATE_RELEASED_INDEX;
    case XGUI_PRESSED: return ControlBaseFields::STATE_PRESSED_INDEX;
    case XGUI_HIGHLIGHT: return ControlBaseFields::STATE_HIGHLIGHT_INDEX;
    default: return -1;
    }
}

// The flag that tells that the state's animation runs.
uint32_t AnimFlag(long state) {
    switch (state) {
    case XGUI_RELEASED: return CNTRL_ANIMNORMAL;
    case XGUI_PRESSED: return CNTRL_ANIMPRESSED;
    case XGUI_HIGHLIGHT: return CNTRL_ANIMHIGHLIGHT;
    // With 0 the mask test on m_flags fails, so a state without a moving animation counts as not
    // animating.
    default: return 0;
    }
}
} // namespace

PositionAligmentX CreatePositionAligmentXFromString(const std::string& text) {
    return text == "right" ? POSITION_ALIGMENT_RIGHT : POSITION_ALIGMENT_LEFT;
}

CControlBase::CControlBase() { m_cursor = CMouse::CURSOR_ARROW; }

// The timer base starts fresh instead of being copied. If other shows a rotated text, the copy's
// state bitmaps point into a bitmap that other owns, so they stay valid only as long as other
// keeps that look.
CControlBase::CControlBase(const CControlBase& other) : CTimer(), ControlBaseFields(other) {
    // The member-wise copy took over pointers to lines that other owns. Left in place, both
    // destructors would delete the same lists.
    std::fill(std::begin(m_currentLine), std::end(m_currentLine), nullptr);
    std::fill(std::begin(m_animLines), std::end(m_animLines), nullptr);
}

CControlBase& CControlBase::operator=(const CControlBase& other) {
    // Without this test a self-assignment would delete the control's own animation lines.
    if (this == &other) return *this;
    // This has to come before the fields are assigned: the assignment overwrites m_animLines, and
    // the old lists could then no longer be freed.
    DeleteAnimLines();
    ControlBaseFields::operator=(other);
    // As in the copy constructor, the borrowed line pointers are dropped so that other remains
    // their single owner. m_rotated is not among the copied fields and stays with this control.
    std::fill(std::begin(m_currentLine), std::end(m_currentLine), nullptr);
    std::fill(std::begin(m_animLines), std::end(m_animLines), nullptr);
    return *this;
}

CControlBase::~CControlBase() {
    // Timers go first, because TimerHandler runs the animation lines that the next call deletes.
    // The qualified name picks this class's Destroy; overrides of derived classes do not run from
    // here.
    CControlBase::Destroy();
    DeleteAnimLines();
    if (m_rotated) BitmapManager::Instance().Destroy(m_rotated);
}

long CControlBase::Create(long id, long x, long y, long width, long height, long flags) {
    m_id = id;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_flags = GuiFlags(flags);
    // Needs the width and height stored above, since SetTextArea clamps to them. The text area
    // starts as the whole control.
    SetTextArea(0, 0, GetWidth(), GetHeight());
    return 1;
}

long CControlBase::Create(long id) {
    m_id = id;
    return 1;
}

long CControlBase::Destroy() {
    // Stops the frame timers and the animation-line timer alike. The lines themselves stay until
    // the destructor or an assignment deletes them.
    RemoveAllTimers();
    m_id = 0;
    return 1;
}

// The base makes no copy, so a caller must be ready for null from a class that does not override
// this.
CControlBase* CControlBase::Clone() { return nullptr; }

long CControlBase::LoseHotKey() {
    // Losing the hot key while it holds the control down completes the press as a click. The press
    // state is cleared before the notice goes out, so a handler that calls back finds the control
    // idle.
    if (m_pressState == 2) {
        m_pressState = 0;
        m_state = XGUI_RELEASED;
        SendGUIMessage(GUIMSG_CLICKED, m_parentId, m_id, m_messagingTarget, nullptr);
    }
    return 1;
}

long CControlBase::SetFont(CFont* font, TRGBA* colour) {
    // The font is stored before the colour is set, because SetTextColor registers the colour with
    // the current m_font. A null colour keeps the old one.
    m_font = font;
    if (colour) SetTextColor(*colour);
    return 1;
}

long CControlBase::SetTextColor(TRGBA colour) {
    m_textColor = colour;
    if (m_font) m_font->CreateColor(colour);
    Invalidate();
    return 1;
}

TRGBA CControlBase::GetTextColor() { return m_textColor; }

long CControlBase::SetBitmap(Bitmap* released, Bitmap* pressed, Bitmap* highlight, Bitmap* disabled) {
    auto clip = [](const Bitmap* b) { return b ? b->ToBitmapClip() : nullptr; };
    return SetBitmap(clip(released), clip(pressed), clip(highlight), clip(disabled));
}

long CControlBase::SetBitmap(const BitmapClip* released, const BitmapClip* pressed, const BitmapClip* highlight,
                             const BitmapClip* disabled) {
    // The order must match the STATE_..._INDEX values 0 to 3, as the array position decides which
    // state shows the clip.
    const BitmapClip* clips[4] = {released, pressed, highlight, disabled};
    for (int i = 0; i < 4; ++i) {
        m_stateBitmap[i] = clips[i];
        // Resize is called on the clip passed in, not on a copy, so controls that share a clip
        // also share its size.
        if (clips[i]) clips[i]->Resize(static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
    }
    return 1;
}

long CControlBase::RotateText(int angle, bool force) {
    // A successful rotation empties m_text, so a further call returns here, even with force, until
    // new text is set.
    if (m_text.empty() || (!force && m_rotation == angle)) return 1;
    if (!m_font) {
        Logger().Error("CControlBase::RotateText() Not a valid CFont object");
        return 1;
    }
    BitmapManager& manager = BitmapManager::Instance();
    Bitmap* flat = manager.Create(static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
    if (!flat) return 1;
    // The font has its own layout flags, so the control's alignment and wrapping flags are
    // translated one by one.
    long flags = 0;
    if (m_flags & CNTRL_CENTERH) flags |= TEXT_CENTERH;
    if (m_flags & CNTRL_RIGHTJUSTIFIED) flags |= TEXT_RIGHTJUSTIFY;
    if (m_flags & CNTRL_CENTERV) flags |= TEXT_CENTERV;
    if (m_flags & CNTRL_NOWORDWRAP) flags |= TEXT_NOWORDWRAP;
    TRGBA colour = m_textColor;
    m_font->Text(flat, m_text.c_str(), 0, 0, static_cast<short>(flat->GetWidth()),
                 static_cast<short>(flat->GetHeight()), &colour, nullptr, flags);
    Bitmap* rotated = RotateAndResizeBitmap(flat, -angle);
    manager.Destroy(flat);
    if (!rotated) return 1;
    // The text now lives in the bitmap. The steps up to here can fail and return with the old text
    // and look intact.
    SetText(std::string());
    // The state bitmaps must move to the new bitmap before the old m_rotated is destroyed below,
    // or they would point to freed memory. SetSize follows so that it resizes the new clips and
    // not the old ones.
    SetBitmap(rotated, rotated, rotated, rotated);
    SetSize(rotated->GetWidth(), rotated->GetHeight());
    Invalidate();
    // The control keeps its rotated look and frees the one it replaces.
    if (m_rotated) manager.Destroy(m_rotated);
    m_rotated = rotated;
    m_rotation = angle;
    return 1;
}

CTooltip* CControlBase::GetTooltip() { return nullptr; }

CControlBase* CControlBase::GetCtrl(long id) { return id == m_id ? this : nullptr; }

TGuiCtrl* CControlBase::GetGuiCtrl(long) { return nullptr; }

long CControlBase::SetDefault() { return 1; }

void CControlBase::SetID(long id) { m_id = id; }

long CControlBase::GetID() const { return m_id; }

long CControlBase::GetPos(long& x, long& y) {
    x = m_x;
    y = m_y;
    return 1;
}

long CControlBase::GetX() const { return m_x; }

long CControlBase::GetY() const { return m_y; }

long CControlBase::SetPos(long x, long y) {
    // An unchanged position returns early, which also leaves a mouse area set by SetMouseAreaXYWH
    // in place. A real move replaces it with the control's full rectangle.
    if (x == m_x && y == m_y) return 1;
    // Invalidate reads the current position, so the call before the change repaints the place
    // being left and the one after it the new place.
    Invalidate();
    m_x = x;
    m_y = y;
    Invalidate();
    m_mouseArea.Set(x, y, x + GetWidth(), y + GetHeight());
    if (m_parentWindow) m_parentWindow->SetDirtyRegion();
    return 1;
}

long CControlBase::GetSize(long& w, long& h) {
    w = GetWidth();
    h = GetHeight();
    return 1;
}

long CControlBase::SetSize(long w, long h) {
    if (w == m_width && h == m_height) return 1;
    Invalidate();
    m_width = w;
    m_height = h;
    m_mouseArea.Set(GetX(), GetY(), GetX() + w, GetY() + h);
    for (const BitmapClip* clip : m_stateBitmap) {
        if (clip) clip->Resize(static_cast<int>(w), static_cast<int>(h));
    }
    // Clamps the stored text area to the new size. The clamped values replace the old ones, so an
    // area cut by shrinking does not widen again when the control grows.
    SetTextArea(m_textX, m_textY, m_textWidth, m_textHeight);
    Invalidate();
    if (m_parentWindow) m_parentWindow->SetDirtyRegion();
    return 1;
}

long CControlBase::GetWidth() const { return m_width; }

long CControlBase::GetHeight() const { return m_height; }

long CControlBase::SetHotkey(SpecialKey key) {
    m_hotkey = key;
    return 1;
}

SpecialKey CControlBase::GetHotkey() { return m_hotkey; }

long CControlBase::SetFlag(long flags) {
    m_flags |= GuiFlags(flags);
    return 1;
}

long CControlBase::GetFlags() { return static_cast<long>(m_flags); }

long CControlBase::GetParent(long* id, CWindowBase** window) {
    // The id pointer is required and the window pointer optional; without id nothing is written.
    if (!id) return 0;
    *id = m_parentId;
    if (window) *window = m_parentWindow;
    return 1;
}

long CControlBase::GetParentId() const { return m_parentId; }

long CControlBase::SetParent(long id, CWindowBase* window) {
    m_parentId = id;
    m_parentWindow = window;
    if (window && (GuiFlags(window->GetFlags()) & XWIN_HIGHLIGHTIFINACTIVE)) m_highlightIfInactive = 1;
    return 1;
}

CWindowBase* CControlBase::GetParentWindow() const { return m_parentWindow; }

void CControlBase::TakeFocus() {
    if (m_parentWindow) m_parentWindow->SetFocus(this);
}

bool CControlBase::HasFocus() const { return m_parentWindow && m_parentWindow->GetFocus() == this; }

bool CControlBase::AcceptsFocus() { return (GuiFlags(m_flags) & CNTRL_TABSTOP) && (m_state & 2); }

bool CControlBase::GetFocusArea(CRect&) { return false; }

long CControlBase::RemoveFlag(long flags) {
    m_flags &= ~GuiFlags(flags);
    Invalidate();
    return 1;
}

MSG_HANDLER_RESPONSE CControlBase::GuiMsgHandler(long msg, long a, long b, long, void*) {
    if (msg != GUIMSG_MOUSE || m_state == XGUI_HIDDEN) return MSG_NOT_HANDLED;
    // The result is compared with m_mouseOver, so a notice goes out when the pointer crosses the
    // edge and not on each move inside.
    bool inside = m_mouseArea.IsPntInRect(a, b) != 0;
    if (inside && m_mouseOver == 0) {
        // The pointer is tracked for a disabled control too, without notices, so that SetState
        // knows where it is when the control is enabled again.
        m_mouseOver = 1;
        if (m_state != XGUI_DISABLED) {
            SendGUIMessage(GUIMSG_ENTER, m_parentId, m_id, m_messagingTarget, nullptr);
            PublishWords(m_enterMessages);
        }
    } else if (!inside && m_mouseOver == 1) {
        m_mouseOver = 0;
        if (m_state != XGUI_DISABLED) {
            SendGUIMessage(GUIMSG_LEAVE, m_parentId, m_id, m_messagingTarget, nullptr);
            PublishWords(m_leaveMessages);
        }
    }
    // The message is reported as not handled even after a notice, so the sender can pass the same
    // mouse move on to other controls.
    return MSG_NOT_HANDLED;
}

MSG_HANDLER_RESPONSE CControlBase::InternalMsgHandler(long id, long msg, long a, long b, long c, void* data) {
    if (id != m_id) return MSG_NOT_HANDLED;
    // The call is virtual, so a derived control's handler receives the message.
    return GuiMsgHandler(msg, a, b, c, data);
}

void CControlBase::InvalidateRect(const render::Rectangle<int>& r) {
    if (!IsVisible()) return;
    // This overload takes control coordinates, while the CRect one takes window coordinates. For a
    // 100x40 control at (20,30) in a window at (200,100), the part x 90, y 10, 50 wide, 10 high is
    // cut to 10 wide, moves to (110,40) in the window and ends at (310,140).
    render::Rectangle<int> own(0, 0, static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
    render::Rectangle<int> part = render::Intersect(r, own);
    if (part.IsEmpty()) return;
    part.x += static_cast<int>(GetX());
    part.y += static_cast<int>(GetY());
    if (m_parentWindow) {
        part.x += static_cast<int>(m_parentWindow->GetX());
        part.y += static_cast<int>(m_parentWindow->GetY());
    }
    Render::Instance().InvalidateArea(part);
}

void CControlBase::InvalidateRect(CRect* r) {
    if (!r || !IsVisible()) return;
    // Works on a copy, so the caller's rectangle keeps its window coordinates.
    CRect moved(*r);
    if (m_parentWindow) moved.Move(m_parentWindow->GetX(), m_parentWindow->GetY());
    Render::Instance().InvalidateArea(
        render::Rectangle<int>(moved.left, moved.top, static_cast<int>(moved.Width()), static_cast<int>(moved.Height())));
}

void CControlBase::Invalidate() {
    if (!IsVisible()) return;
    CRect r(GetX(), GetY(), GetX() + GetWidth(), GetY() + GetHeight());
    InvalidateRect(&r);
}

long CControlBase::SetState(long state) {
    // Asking for the current state changes nothing: the animation is not restarted and the saved
    // state is kept.
    if (state == m_state) return 0;
    // The running state animation stops.
    int running = StateIndex(m_state);
    // Must run while m_state still holds the old state. The delay identifies the timer, so it has
    // to equal the value given to AddTimer; SetFrameRate therefore swaps the timer when it changes
    // a delay.
    if (running >= 0 && (m_flags & AnimFlag(m_state)) && m_stateAnim[running]) RemoveTimer(m_stateAnim[running]->delay);

    switch (state) {
    case XGUI_PRESSED:
        if (m_flags & CNTRL_ANIMPRESSED) StartStateAnimation(STATE_PRESSED_INDEX);
        m_savedState = XGUI_NOSTATE;
        break;
    case XGUI_RELEASED:
        if (m_flags & CNTRL_ANIMNORMAL) StartStateAnimation(STATE_RELEASED_INDEX);
        // Released doubles as the request to enable or show again and then brings back the saved
        // state. A control disabled while checked, for example, returns to checked. A saved
        // disabled state is not restored.
        if (m_savedState != XGUI_NOSTATE && m_savedState != XGUI_DISABLED) {
            state = m_savedState;
            m_savedState = XGUI_NOSTATE;
        }
        break;
    case XGUI_HIGHLIGHT:
        if (m_flags & CNTRL_ANIMHIGHLIGHT) StartStateAnimation(STATE_HIGHLIGHT_INDEX);
        m_savedState = XGUI_NOSTATE;
        break;
    case XGUI_DISABLED:
        // Pressed is not saved, since the press is over by the time the control comes back. Coming
        // from hidden, the state saved on hiding is kept.
        if (m_state != XGUI_PRESSED && m_state != XGUI_HIDDEN) m_savedState = m_state;
        break;
    case XGUI_HIDDEN:
        if (m_state != XGUI_PRESSED) m_savedState = m_state;
        break;
    default:
        m_savedState = XGUI_NOSTATE;
        break;
    }

    // Invalidate does nothing while the control is hidden, so it is called on both sides of the
    // change: this call covers a control about to hide, the later one a control that has just
    // appeared.
    Invalidate();
    // The focus mark lies outside the control: hidden or disabled, the
    // control loses it, shown or enabled again, it has it back.
    if (HasFocus()) m_parentWindow->InvalidateFocusArea(this);
    // With the pointer over the control, released becomes highlight at once, without waiting for
    // the next mouse move. The stored state can therefore differ from the one asked for.
    m_state = (m_mouseOver && state == XGUI_RELEASED) ? XGUI_HIGHLIGHT : state;
    Invalidate();
    if (glb && glb->mouse) glb->mouse->MakeDirty();
    if (m_state != XGUI_HIGHLIGHT) {
        if (CTooltip* tooltip = GetTooltip()) tooltip->Stop(true);
    }
    return 1;
}

void CControlBase::StartStateAnimation(int index) {
    TCntrlAnim* anim = m_stateAnim[index];
    if (!anim) return;
    AddTimer(static_cast<unsigned long>(anim->delay), false, false);
    if (anim->frames) {
        anim->frames->First();
        // The highlight shows its first frame immediately. The other states keep their present
        // bitmap until TimerHandler makes the first step.
        if (index == STATE_HIGHLIGHT_INDEX) m_stateBitmap[index] = static_cast<const BitmapClip*>(anim->frames->Get());
    }
}

long CControlBase::GetState() { return m_state; }

long CControlBase::SetCntrlMessagingSystem(long target) {
    m_messagingTarget = target;
    return 1;
}

std::string CControlBase::GetText() { return m_text; }

// Null counts as empty text; building a std::string from a null pointer would be undefined.
bool CControlBase::SetText(const char* text) { return SetText(std::string(text ? text : "")); }

bool CControlBase::SetText(const std::string& text) {
    if (text != m_text) {
        m_text = text;
        Invalidate();
    }
    return true;
}

bool CControlBase::HighLightIfInactive() { return m_highlightIfInactive != 0; }

long CControlBase::GetSelected() { return 0; }

long CControlBase::SetSelected(long) { return 0; }

long CControlBase::GetMouseArea(CRect* area) {
    if (area) area->Copy(&m_mouseArea);
    return 1;
}

long CControlBase::SetMouseAreaXYWH(long x, long y, long w, long h) {
    // Window coordinates. The area holds until SetPos or SetSize makes a real change or Copy is
    // called, as these compute it anew.
    m_mouseArea.Set(x, y, x + w, y + h);
    return 1;
}

long CControlBase::SetTextArea(long x, long y, long w, long h) {
    const long width = GetWidth();
    const long height = GetHeight();
    // The start is kept inside the control, and -1 as a size means the full one, cut to the room
    // right of or below the start. In a control 100 wide, x 30 with w -1 gives 70, and x 120
    // becomes 99 with a width of 1. In a control of width 0, both end as 0.
    m_textX = std::max(std::min(x, width - 1), 0L);
    m_textY = std::max(std::min(y, height - 1), 0L);
    m_textWidth = std::max(std::min(w == -1 ? width : w, width - m_textX), 0L);
    m_textHeight = std::max(std::min(h == -1 ? height : h, height - m_textY), 0L);
    return 1;
}

long CControlBase::GetTextArea(long& x, long& y, long& w, long& h) {
    x = m_textX;
    y = m_textY;
    w = m_textWidth;
    h = m_textHeight;
    return 1;
}

long CControlBase::GetTextWidth() {
    if (!m_font) {
        Logger().Error("CControlBase::GetTextWidth() Not a valid CFont object");
        return 0;
    }
    return static_cast<long>(m_font->GetTextWidth(m_text.c_str(), -1, -1, 0));
}

long CControlBase::GetTextXOffset() { return m_textX; }

long CControlBase::GetTextYOffset() { return m_textY; }

long CControlBase::SetBitmapCoords(long x, long y) {
    m_bitmapX = x;
    m_bitmapY = y;
    return 1;
}

long CControlBase::GetBitmapCoords(long& x, long& y) {
    x = m_bitmapX;
    y = m_bitmapY;
    return 1;
}

void CControlBase::HandlePasteFromClipboard(const char*) {}

void CControlBase::SetCursor(const std::string& name) { m_cursor = name; }

bool CControlBase::GetCurrentCursor(int x, int y, std::string& name) {
    // On false, name is left as the caller passed it. A disabled control offers no cursor,
    // although HitTest still reports it as hit.
    if (!m_mouseArea.IsPntInRect(x, y) || m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return false;
    name = m_cursor;
    return true;
}

bool CControlBase::IsVisible() {
    // A hidden window hides its controls without changing their m_state, so they reappear with it
    // in the state they had.
    if (m_parentWindow && (GuiFlags(m_parentWindow->GetFlags()) & XWIN_ISHIDDEN)) return false;
    return m_state != XGUI_HIDDEN;
}

void CControlBase::OnGuiCommandMsg(std::string, const std::list<std::string>&) {}

HitTestResponse CControlBase::HitTest(long x, long y) {
    if (!m_mouseArea.IsPntInRect(x, y) || m_state == XGUI_HIDDEN) return HIT_NONE;
    return HIT_CLIENT;
}

void CControlBase::SetBackgroundColor(const Rgba& colour) {
    m_backgroundColor = colour;
    Invalidate();
}

void CControlBase::SetBorderWidth(int width) {
    m_borderWidth = width;
    Invalidate();
}

void CControlBase::SetBorderColor(const Rgba& colour) {
    m_borderColor = colour;
    Invalidate();
}

void CControlBase::SetTextOverflow(TextOverflow overflow) {
    if (overflow == m_textOverflow) return;
    m_textOverflow = overflow;
    Invalidate();
}

void CControlBase::SetEllipsisPart(int start, int length) {
    m_ellipsisStart = start;
    m_ellipsisLength = length;
    Invalidate();
}

long CControlBase::SetBkgClip(CRect* clip) {
    if (!clip) return 0;
    m_bkgClip.Copy(clip);
    // Limits the size of the clip and not its place: left stays and right moves. In a control 100
    // wide, a clip from 30 to 150 becomes 30 to 130.
    if (m_bkgClip.Width() > GetWidth()) m_bkgClip.right = static_cast<int32_t>(m_bkgClip.left + GetWidth());
    if (m_bkgClip.Height() > GetHeight()) m_bkgClip.bottom = static_cast<int32_t>(m_bkgClip.top + GetHeight());
    Invalidate();
    return 1;
}

void CControlBase::Copy(CControlBase& other) {
    // Takes over far less than assignment does: window, font, animations and text area stay as
    // they are. Fields are written directly, so no repaint is requested here.
    for (int i = 0; i < 4; ++i) m_stateBitmap[i] = other.m_stateBitmap[i];
    m_id = other.m_id;
    m_flags = other.m_flags;
    m_x = other.m_x;
    m_y = other.m_y;
    m_width = other.m_width;
    m_height = other.m_height;
    m_text = other.m_text;
    m_state = other.m_state;
    // Computed from the copied geometry, so a special mouse area of other is not taken over.
    m_mouseArea.Set(m_x, m_y, m_x + m_width, m_y + m_height);
}

void CControlBase::OnGuiMsg(const std::list<std::string>& args) {
    // The list needs at least the command; front() and std::next below are undefined on an empty
    // one. The words "a", "b", "c" become command "a" with arguments "b" and "c".
    if (args.empty()) return;
    std::list<std::string> rest(std::next(args.begin()), args.end());
    OnGuiCommandMsg(args.front(), rest);
}

CControlBase::operator int() const {
    // Every state a dialog's control can be in, and any messaging target.
    if (m_enabledRecord != 0 && m_enabledRecord != 1) return 0;
    if (m_state < 0 || m_state > XGUI_UNCHECKED) return 0;
    // Fails when the top bit is set together with any other bit: 0x80000000 alone passes and
    // 0x80000001 does not. A control without a window skips this test.
    if (m_parentWindow && GuiFlags(m_parentWindow->GetFlags()) > 0x80000000u) return 0;
    return 1;
}

long CControlBase::SendGUIMessage(long msg, long, long a, long b, void* data) {
    // Without a window manager the notice is dropped and 0 returned, so controls can be used
    // before one exists.
    if (!glb || !glb->winCtrl) return 0;
    return glb->winCtrl->SendGUIMessage(msg, m_parentWindow, a, b, data);
}

void CControlBase::PublishWords(const std::vector<std::string>& words) {
    if (words.empty()) return;
    // The words form one message, not several: the first is its name and the others its arguments.
    // Calling AddEnterMessage three times thus gives one message with two arguments.
    msgcoord::Message message(words.front());
    for (size_t i = 1; i < words.size(); ++i) message.AddArgument(words[i]);
    msgcoord::Coordinator::Instance().SendAsync(message);
}
