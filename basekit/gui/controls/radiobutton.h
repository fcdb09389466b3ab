#pragma once
// CRadiobutton: an option that the user can only check; it lives in a
// CGroupbox, which relays input to it and unchecks the others whenever one
// becomes checked. Checking tells the group box at once (message 13, by a
// direct call); the group box unchecks the others with message 7.
#include <memory>
#include <string>

#include "basekit/gui/controls/boxcontrol.h"
#include "basekit/export.h"

class BitmapClip;
class CGroupbox;

// Between a radio button and its group box: "this one is now checked"
// (b = its id, c = 1).
constexpr long kGroupMemberChecked = 13;

class BASEKIT_API CRadiobutton : public CBoxControl {
public:
    CRadiobutton();
    CRadiobutton(const CRadiobutton& other);
    CRadiobutton& operator=(const CRadiobutton&) = delete;

    using CControlBase::Create;
    long Create(long id, const char* text, long x, long y, long width, long height, long boxWidth, SpecialKey hotkey,
                long flags);

    ~CRadiobutton() override;
    CControlBase* Clone() override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    // XGUI_DISABLED only disables; XGUI_RELEASED enables again and keeps
    // the checked or unchecked state.
    long SetState(long state) override;
    bool SetText(const char* text) override;
    bool SetText(const std::string& text) override;

    using CControlBase::SetParent;
    long SetParent(long id, CWindowBase* window, CGroupbox* groupBox);
    void UpdateMouseArea() override;
    void SetDisabledBitmaps(const BitmapClip* unchecked, const BitmapClip* checked);
    CGroupbox* GetGroupbox() const { return m_groupBox; }
    bool IsEnabled() const { return m_enabled != 0; }
    // Enabled and shown: the user can pick it.
    bool IsSelectable() const;
    // What its hot key does: checked, the group told, 6 to the window (also
    // when it was checked already).
    void Pick();

private:
    void TellGroup();

    CGroupbox* m_groupBox = nullptr;  // not owned
    int m_enabled = 1;
    bool m_hover = false;
    const BitmapClip* m_disabledUnchecked = nullptr;
    const BitmapClip* m_disabledChecked = nullptr;
};
