#pragma once
// CCheckbox: a box that toggles between checked and unchecked on a click or
// on its hot key (or Space while it has the focus, which Tab gives it), and
// reports each change to its window (6 checked, 7 unchecked; 2 when the key
// is released). It is drawn wholly from its
// state bitmaps with its text, or, with a box width, as a box bitmap with a
// separate caption control to its right.
#include <list>
#include <memory>
#include <string>

#include "basekit/gui/controls/boxcontrol.h"
#include "basekit/export.h"

class CTooltip;
class KeyboardEvent;

class BASEKIT_API CCheckbox : public CBoxControl {
public:
    CCheckbox();
    CCheckbox(const CCheckbox&) = delete;
    CCheckbox& operator=(const CCheckbox&) = delete;

    using CControlBase::Create;
    // A box width of 0 makes a box without caption.
    long Create(long id, const char* text, long x, long y, long width, long height, long boxWidth, SpecialKey hotkey,
                long flags);

    ~CCheckbox() override;
    CTooltip* GetTooltip() override;
    long SetParent(long id, CWindowBase* window) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    long SetState(long state) override;
    bool SetText(const char* text) override;
    bool SetText(const std::string& text) override;
    // "check" and "uncheck".
    void OnGuiCommandMsg(std::string command, const std::list<std::string>& args) override;
    // Checked or unchecked, shown and not read-only.
    bool AcceptsFocus() override;

    void UpdateMouseArea() override;
    // The box takes the tooltip over (the dialog reader makes it).
    void SetTooltip(CTooltip* tooltip);
    void ShowTooltip(const std::string& text, long value);
    void HideTooltip();
    void EnableToolTip(bool on);

private:
    // Space while the box has the focus.
    bool IsFocusKey(const KeyboardEvent& event) const;

    std::unique_ptr<CTooltip> m_tooltip;
};
