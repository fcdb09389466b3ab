#pragma once
// CTooltip: the tooltip of a control. Bound to an owner, it shows next to
// the owner a moment after the pointer came to rest on it (500 ms) and hides
// after a time-out (5000 ms) or when the pointer leaves. Its size follows
// its text; it opens above its anchor (or below, with a flipped
// background), to the right (or, mirrored, to the left), and can fade in
// and out. A text given explicitly (Show, StartFade) is not stopped by the
// pointer; a click dismisses it. The window manager draws a visible
// tooltip after all windows.
//
// The text area of a tooltip holds four margins, unclamped: left, top,
// right, bottom.
#include <string>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/export.h"

class Bitmap;
class BitmapClip;

class BASEKIT_API CTooltip : public CControlBase {
public:
    static constexpr unsigned long kDefaultDelay = 500;
    static constexpr unsigned long kDefaultTimeout = 5000;
    // The extra height of a shown tooltip.
    static constexpr long kShowExtraHeight = 6;

    CTooltip();
    ~CTooltip() override;
    CTooltip(const CTooltip&) = delete;
    CTooltip& operator=(const CTooltip&) = delete;

    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    long SetPos(long x, long y) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    std::string GetText() override;
    bool SetText(const char* text) override;
    bool SetText(const std::string& text) override;
    long SetTextArea(long left, long top, long right, long bottom) override;

    using CControlBase::Create;
    // x, y: the anchor's offset from the owner.
    long Create(long id, const char* text, long x, long y, long width, long height, long flags);

    void SetDelay(unsigned long ms) { m_delay = ms; }
    void SetTimeout(unsigned long ms) { m_defaultTimeout = ms; }
    void SetMirrored(bool on) { m_mirrored = on; }
    void SetDownward(bool on) { m_downward = on; }
    void SetButtonParent(CControlBase* owner) { m_owner = owner; }
    bool IsVisable() const { return m_visible; }
    // The background; null is ignored.
    using CControlBase::SetBitmap;
    void SetBitmap(const BitmapClip* background);
    void Enable(bool on);

    // The hover: shows the configured text after the delay, once per hover.
    void Start();
    // Hides a hover tooltip; with clearShownOnce the next hover shows it again.
    void Stop(bool clearShownOnce);
    // Shows text on the next frame, for timeout ms (-1: until clicked).
    void Show(const std::string& text, long timeout);
    // Fades from opacity in direction (1 in, -1 out) over steps frames, at
    // once or after the delay.
    void StartFade(int opacity, int direction, bool immediate, int steps);
    void StopFading();
    void SetFadeStep(long step);
    long EstimateFadeStep();

private:
    // Size and place for text; extraHeight while showing.
    void Layout(const std::string& text, bool extraHeight);
    void Show();
    void Hide();
    void MakeFlipped();

    unsigned long m_delay = kDefaultDelay;
    unsigned long m_defaultTimeout = kDefaultTimeout;
    bool m_mirrored = false;
    bool m_downward = false;
    unsigned long m_delayPeriod = kDefaultDelay;
    long m_timeout = kDefaultTimeout;  // -1: none
    bool m_visible = false;
    bool m_pending = false;
    bool m_shownOnce = false;
    bool m_messageMode = false;
    bool m_dismissed = false;
    long m_anchorX = 0;
    long m_anchorY = 0;
    std::string m_configuredText;
    std::string m_currentText;
    CControlBase* m_owner = nullptr;
    const BitmapClip* m_background = nullptr;
    Bitmap* m_flipped = nullptr;
    FontDrawingCache m_cache;
    Bitmap* m_fadeBitmap = nullptr;
    long m_fadeStep = 0;
    long m_fadeSteps = 0;
    long m_fadeDirection = 0;
    long m_fading = 0;
};
