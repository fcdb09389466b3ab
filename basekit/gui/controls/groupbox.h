#pragma once
// CGroupbox: the frame of a set of radio buttons. It relays keys and the
// mouse to them, draws them, and keeps at most one checked: when one
// becomes checked the others are unchecked. With the focus (Tab gives it),
// the arrow keys check the next or the previous member and Space the
// current one. It does not own them.
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/export.h"

class CRadiobutton;
class KeyboardEvent;

class BASEKIT_API CGroupbox : public CControlBase {
public:
    CGroupbox() = default;
    CGroupbox(const CGroupbox&) = delete;
    CGroupbox& operator=(const CGroupbox&) = delete;

    using CControlBase::Create;
    long Create(long id, const char* text, long x, long y, long width, long height, long flags);

    ~CGroupbox() override;
    long SetPos(long x, long y) override;
    long SetParent(long id, CWindowBase* window) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    void Invalidate() override;
    long SetState(long state) override;
    // The id of the first checked member; -1 when none is.
    long GetSelected() override;
    // Checks the members with that id and unchecks the others; 0 when no
    // member has it.
    long SetSelected(long id) override;
    // Shown and enabled, with a member that can be picked.
    bool AcceptsFocus() override;
    // The checked member (or the first that can be picked) with its caption.
    bool GetFocusArea(CRect& area) override;

    // The radio button's position is taken as relative to the group box.
    // The first member added is checked.
    long Add(CRadiobutton* radio);
    long Remove(CRadiobutton* radio);
    CRadiobutton* Get(long id);
    // A new copy of the first member with that id, or null; the caller owns it.
    CRadiobutton* Clone(long id);
    using CControlBase::Clone;
    long NumMembers() const { return static_cast<long>(m_members.size()); }

private:
    CRadiobutton* Current() const;
    MSG_HANDLER_RESPONSE OnFocusedKey(const KeyboardEvent* event);

    std::vector<CRadiobutton*> m_members;
};
