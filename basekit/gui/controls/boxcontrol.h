#pragma once
// CBoxControl: what check boxes and radio buttons share: a box drawn from
// the state bitmaps (or the default check mark) and, with a box width, a
// caption control to its right that the box owns and moves with itself.
// Neither runs the control base's timer work.
#include <memory>
#include <string>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/export.h"

class BitmapClip;

class BASEKIT_API CBoxControl : public CControlBase {
public:
    CBoxControl() = default;
    // Copies clone the caption.
    CBoxControl(const CBoxControl& other);
    CBoxControl& operator=(const CBoxControl&) = delete;
    ~CBoxControl() override;

    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    long SetTextColor(TRGBA colour) override;
    long SetPos(long x, long y) override;
    long SetSize(long width, long height) override;
    virtual void UpdateMouseArea() = 0;
    // The box with its caption's text.
    bool GetFocusArea(CRect& area) override;

    // The caption control, or null. SetCaption takes it over and lays it
    // right of the box.
    CControlBase* GetCaption() const { return m_caption.get(); }
    void SetCaption(CControlBase* caption);

protected:
    // The part of Create that both share: 0 when the control base fails.
    long CreateBox(long id, const char* text, long x, long y, long width, long height, long boxWidth, SpecialKey hotkey,
                   long flags);
    // The caption's text measured in the caption's width with the caption's
    // font (the box's where the caption has none).
    void CaptionTextSize(long& width, long& height) const;
    // The caption-less text in the text area, one pixel right and down
    // when shifted.
    void DrawText(long x, long y, bool shifted);
    void Notify(long message);

    const BitmapClip* m_checkMark = nullptr;  // not owned
    long m_boxWidth = 0;
    int m_toggled = 0;
    int m_noCaption = 1;
    std::unique_ptr<CControlBase> m_caption;
    FontDrawingCache m_cache;
};
