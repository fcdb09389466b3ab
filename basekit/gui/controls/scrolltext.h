#pragma once
// CScrollText: a one-line ticker. Its text is rendered once into a bitmap
// of (control width + text width) x control height, the text starting at
// the control's right edge, and a frame timer moves the window shown by the
// control through it from left to right, a fixed number of pixels per
// timer call. When the text has left the control on the left the ticker
// stops and tells its callback.
#include <string>

#include "basekit/gui/controls/statictext.h"
#include "basekit/export.h"

class Bitmap;

// Told when the text of a ticker has scrolled out. The ticker does not own
// it; the caller keeps it alive while it is registered.
class BASEKIT_API IScrollTextCallbackInterface {
public:
    IScrollTextCallbackInterface() = default;
    virtual void OnScrollEnd() = 0;

protected:
    // Nothing deletes a callback through this interface.
    ~IScrollTextCallbackInterface() = default;
};

class BASEKIT_API CScrollText : public CStatic {
public:
    CScrollText();
    CScrollText(const CScrollText&) = delete;
    CScrollText& operator=(const CScrollText&) = delete;

    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    ~CScrollText() override;
    void Draw(long x, long y) override;
    // Stops the ticker and renders the text anew; false when the scroll
    // bitmap cannot be made (the control then shows only its background).
    using CStatic::SetText;
    bool SetText(const std::string& text) override;

    using CStatic::Create;
    // Always 1 once the static exists, even when the text could not be
    // rendered (logged).
    long Create(const char* text, long x, long y, long width, long height, long step, long flags);
    long SetPixPerFrame(long step);
    // Starts moving the text: one step per call of a frame timer of the
    // period, at most one call per frame. The result of adding the timer.
    long Start(unsigned long periodMs);
    // Stops and brings the text back to the right edge.
    long Stop();
    long IsScrolling() const { return m_scrolling; }
    void SetCallbackInterface(IScrollTextCallbackInterface* callback) { m_callback = callback; }
    // Clears the rendered text until the next SetText.
    void ClearBackground();

    int GetScrollOffset() const { return m_offset; }
    const Bitmap* GetScrollBitmap() const { return m_bitmap; }

private:
    void ReleaseBitmap();

    unsigned long m_period = 0;
    int m_offset = 0;
    long m_step = 1;
    Bitmap* m_bitmap = nullptr;
    long m_scrolling = 0;
    IScrollTextCallbackInterface* m_callback = nullptr;  // not owned
};
