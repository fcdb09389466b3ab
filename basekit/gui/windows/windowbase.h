#pragma once
// CWindowBase: a top-level window of the GUI drawn into the renderer's back
// buffer: a rectangle with an id, a resource id, flags, a list of controls
// (not owned; the first is the bottom-most), a focused control and a drag
// area. It passes the window manager's GUI messages on to its controls:
// mouse states from the topmost control down, keys to the focused control
// or to all, every other message to the control that it names. It
// publishes "Gui" <resource id> "visibility" "true"/"false" when shown or
// hidden and passes "Gui" commands on to its controls by resource id.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "basekit/gui/windows/guidefs.h"
#include "basekit/render/rect.h"
#include "basekit/export.h"

class CControlBase;
class CTooltip;

// The dotted mark of the focused control lies this many pixels outside the
// control's focus area.
constexpr long kFocusMarkMargin = 2;

class BASEKIT_API CWindowBase {
public:
    CWindowBase() = default;
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;
    // Calls Destroy. Virtual, so that a window deleted through its base is
    // deleted whole.
    virtual ~CWindowBase();

    long Create(std::string fileName, long id, long x, long y, long width, long height, long flags);
    long Destroy();

    void SetID(long id);
    long GetID() const { return m_id; }
    void SetResID(const std::string& resId) { m_resId = resId; }
    std::string GetResID() const { return m_resId; }
    std::string GetFileName() const { return m_fileName; }
    void SetParentId(long id) { m_parentId = id; }
    long GetParentId() const { return m_parentId; }

    long SetPos(long x, long y);
    long GetPos(long& x, long& y) const;
    long GetX() const { return m_x; }
    long GetY() const { return m_y; }
    virtual long SetSize(long width, long height);
    long GetSize(long& width, long& height) const;
    long GetWidth() const { return m_width; }
    long GetHeight() const { return m_height; }
    // The window rectangle (x, y, x + width, y + height).
    const CRect& GetWindowRect() const { return m_windowRect; }

    long SetFlag(long flags);
    long RemoveFlag(long flags);
    long SetFrameFlag(long flags);
    long GetFlags() const { return static_cast<long>(m_flags); }
    long GetFrameFlags() const { return m_frameFlags; }
    bool IsHidden() const { return (m_flags & XWIN_ISHIDDEN) != 0; }
    bool IsModal() const { return (m_flags & XWIN_MODAL) != 0; }
    // The activation flag: 1 after Create, then as message 11 says.
    int IsActivated() const { return m_activated; }

    // Asks the window manager to bring the window to the front; 1.
    long ToFront();
    void EnableSendEvents(bool on) { m_sendEvents = on; }

    // ---- Controls ----
    long AddCntrl(CControlBase* control, long flags);
    long AddCntrlAfter(CControlBase* control, CControlBase* after);
    long AddCntrlBefore(CControlBase* control, CControlBase* before);
    long RemoveCntrl(CControlBase* control);
    long RemoveAllCntrl();
    long CntrlFirst();
    long CntrlNext();
    long CntrlExists() const;
    CControlBase* GetCntrl() const;
    long NumCntrls() const { return static_cast<long>(m_controls.size()); }
    bool HasCntrl(const CControlBase* control) const;
    long SetFocus(CControlBase* control);
    CControlBase* GetFocus() const { return m_focus; }
    // Forgets the focused control without telling the controls.
    void ClearFocus() { m_focus = nullptr; }
    // The control that had the focus when another window was activated over
    // this one; activated again, the window gives it back the focus.
    CControlBase* GetFocusToRestore() const { return m_restoreFocus; }
    // Gives up the focus, keeping in mind the control that had it (or the one
    // kept before): activated again, the window gives it back.
    void YieldFocus();
    // Whether the window shows where its focus is: from the first Tab on,
    // or from the start where the window asks for it (ShowFocusCues).
    bool ShowsFocusCues() const { return m_focusCues; }
    // The window shows where its focus is from now on, as after a Tab.
    void ShowFocusCues();
    // Whether one of its controls accepts the focus now: the window takes
    // input from the keys.
    bool TakesInput() const { return FirstFocusable() != nullptr; }
    // Asks for the place of the control's focus mark to be drawn again.
    void InvalidateFocusArea(CControlBase* control);
    long StaticWindowCntrls(int on);
    int GetStaticWindowCntrls() const { return m_staticControls; }

    // ---- Slots ----
    virtual long Enable(long on);
    virtual long ShowWindow();
    virtual long HideWindow();
    virtual void Draw(CTooltip*& tooltip);
    virtual void InvalidateRect(CRect* r);
    virtual void Invalidate();
    virtual void AdjustControlXPositions(int oldWidth, int newWidth);
    virtual bool GetCurrentCursor(int x, int y, std::string& name);
    virtual HitTestResponse HitTest(long x, long y);
    virtual void SetDragArea(const CRect& area);
    virtual void GetDragArea(CRect& area);

    void SetDirtyRegion() { m_changed = true; }
    bool IsMouseEntered() const { return m_mouseEntered; }
    // Whether the renderer's clip region meets the window and its controls.
    bool IsWindowRegionDirty();

    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* d);
    // Control resource id, command and arguments.
    void OnGuiMsg(const std::list<std::string>& arguments);

    bool Clone(CWindowBase& other);
    // Consistency check: the flags, read as unsigned, are at most 0x80000000.
    operator int() const { return m_flags <= 0x80000000u ? 1 : 0; }

protected:
    // The controls as they stand; walks that call out use a copy.
    const std::vector<CControlBase*>& Controls() const { return m_controls; }
    // The controls from the bottom up as they are stacked now: in their
    // order, then the ones that lie over the others.
    std::vector<CControlBase*> StackedControls() const;
    // Whether control is still in the list during a walk over the copy.
    bool StillListed(const CControlBase* control, uint64_t generation) const;

    long m_width = 0;
    long m_height = 0;
    long m_id = 0;
    uint32_t m_flags = 0;
    int m_staticControls = 0;
    long m_frameFlags = 0;
    long m_parentId = -1;
    std::string m_resId;
    CRect m_dragArea;
    bool m_changed = true;
    long m_regionX = 0;
    long m_regionY = 0;
    long m_regionWidth = 0;
    long m_regionHeight = 0;
    CRect m_windowRect;
    long m_x = 0;
    long m_y = 0;
    int m_activated = 0;
    CControlBase* m_focus = nullptr;
    CControlBase* m_restoreFocus = nullptr;
    bool m_focusCues = false;
    bool m_sendEvents = true;
    std::string m_fileName;
    bool m_mouseEntered = false;

private:
    void Centre();
    void PublishVisibility(bool visible);
    void Insert(size_t index, CControlBase* control);
    MSG_HANDLER_RESPONSE HandleKey(long msg, long a, long b, long c);
    // A pressed Tab (Shift+Tab backwards) moves the focus to the next
    // control that accepts it, after the last one back to the first; without
    // a focus to the first (Shift+Tab: the last). Each move asks the controls
    // as they stand, so that one enabled or shown meanwhile has its place at
    // once.
    void MoveFocusByTab(long msg, long a, long b, long c, bool backwards);
    // The first control that accepts the focus; null when none does.
    CControlBase* FirstFocusable() const;
    MSG_HANDLER_RESPONSE HandleMouse(long a, long b, long c);
    void HandleActivation(long a, long c);

    std::vector<CControlBase*> m_controls;
    size_t m_cntrlCursor = 0;
    // Grows with every change of the control list.
    uint64_t m_generation = 0;
};
