#pragma once
// CButton: the push button. It shows one bitmap per state with an optional
// overlay and a caption, highlights under the pointer, takes clicks only on
// the opaque pixels of its highlight bitmap (unless CNTRL_BTNTRANSCLICK),
// can be pressed with a hot key (and with Space or Return while it has the
// focus, which Tab gives it) and reports pressed (1), clicked (2),
// highlighted (3), highlight ended (20) and double click (30) to its
// window's owner. A click publishes its release message; it can carry a
// tooltip.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/export.h"

class CTooltip;
class KeyboardEvent;

class BASEKIT_API CButton : public CControlBase {
public:
    // A click less than this after the last recorded click is a double click.
    static constexpr uint32_t kDoubleClickMs = 300;

    CButton();
    // Copies take every field but the tooltip.
    CButton(const CButton& other);
    CButton& operator=(const CButton& other);
    ~CButton() override;

    CControlBase* Clone() override;
    CTooltip* GetTooltip() override;
    long SetDefault() override;
    long SetSize(long w, long h) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    void OnGuiCommandMsg(std::string command, const std::list<std::string>& args) override;
    // Released or highlighted and shown.
    bool AcceptsFocus() override;
    // The button's rectangle.
    bool GetFocusArea(CRect& area) override;

    using CControlBase::Create;
    virtual long Create(long id, const char* text, long x, long y, long width, long height, SpecialKey hotKey,
                        long flags);

    // Drawn over the state bitmap of the same state; not owned.
    void SetOverlayBitmaps(const BitmapClip* released, const BitmapClip* pressed, const BitmapClip* highlight,
                           const BitmapClip* disabled);
    void EnableMoveText(bool on) { m_moveText = on; }
    // For a button that its owner draws itself where it has no pictures (the
    // plain arrows of a scroll bar): without a highlight bitmap to test, its
    // whole area takes the pointer.
    void EnableClicksWithoutBitmap(bool on) { m_clicksWithoutBitmap = on; }
    // One word of the message published on a click: its name, then its
    // arguments.
    void AddReleaseMessage(const std::string& word) { m_releaseMessage.push_back(word); }

    // The tooltip, made by SetTooltip; x, y is its offset from the button.
    long SetTooltip(long id, const char* text, long x, long y, long w, long h, long flags);
    void SetTooltipText(const char* text);
    void SetTooltipMessage(std::string text);
    void SetTooltipPosition(long x, long y);
    void ShowTooltip(std::string text, long timeout);
    void HideTooltip();
    void EnableToolTip(bool on);
    int IsTooltipVisible();

protected:
    // The notice msg to the owner, with a = the button's id.
    void Notify(long msg);
    void PublishRelease();
    void StopTooltip(bool clearShownOnce);
    // Space or Return while the button has the focus.
    bool IsFocusKey(const KeyboardEvent& event) const;
    // Whether (a, b) hits the button; log and false without a highlight
    // bitmap to test.
    bool Hits(long a, long b, bool& missingBitmap);

    std::unique_ptr<CTooltip> m_tooltip;
    FontDrawingCache m_cache;
    std::vector<std::string> m_releaseMessage;
    const BitmapClip* m_overlay[4] = {};  // released, pressed, highlight, disabled
    Tick m_lastClick;
    bool m_moveText = false;
    bool m_clicksWithoutBitmap = false;
};
