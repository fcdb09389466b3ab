#pragma once
// CTransparent: a control that lets a window of another component (an HTML
// window of a browser, a child window of the main window) live inside one of
// the toolkit's windows. The control owns an invisible "BUTTON" child window
// of the main window lying exactly over its area: it turns clicks into the
// control's release notice and hands every pointer move on to the main
// window, so that the toolkit keeps tracking the pointer. The foreign window
// lies below that catcher; the control keeps it at its place, repaints it on
// every draw and can copy its picture into an image of its own, which it
// draws in the toolkit's back buffer.
#include <cstdint>

#include "basekit/foundation/messaging/winmsg.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/export.h"

class Bitmap;
class BitmapClip;

class BASEKIT_API CTransparent : public CControlBase, private CWinMsg {
public:
    // The control's id and the catcher's child id.
    static constexpr long kControlId = 1004;
    static constexpr long kCatcherId = 1000;

    CTransparent();
    ~CTransparent() override;
    CTransparent(const CTransparent&) = delete;
    CTransparent& operator=(const CTransparent&) = delete;

    CControlBase* Clone() override;
    long SetSize(long w, long h) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    long SetState(long state) override;

    using CControlBase::Create;
    // Position and size within the window; 0 when the control base cannot
    // be made (then nothing else is made).
    long Create(long x, long y, long width, long height, unsigned long flags, CWindowBase* window);
    // Takes the foreign window (never owned). place: puts it at the
    // control's place, directly below the catcher. show: shows it with the
    // catcher, else hides both.
    void SetBrowser(HWND browser, bool show, bool place);
    // true hides the catcher, so that clicks reach the window below.
    void EnableMouseClickButton(bool enable);
    // Copies the foreign window's picture into the image, at most once in
    // two seconds (whole seconds of the clock).
    void DoCopyImage();

    // The catcher's window procedure.
    static LRESULT MouseCallBack(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A captured picture (32-bit rows, bottom-up, width x height) into the
    // image, top-down: the area both cover, each pixel opaque. On a screen of
    // 16 bits the picture is not converted and the image turns opaque black.
    static void CopyBits(Bitmap& image, const uint8_t* bits, int width, int height, int screenDepth);

    HWND GetBrowser() const { return m_browser; }
    HWND GetCatcher() const { return m_catcher; }
    const Bitmap* GetImage() const { return m_image; }

protected:
    long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) override;
    void MoveWindows();
    void CopyBitmapBits(Bitmap& image, const uint8_t* bits, int width, int height);

private:
    // Makes the image at the control's size, filled, and sets it as the four
    // state bitmaps; the previous image and clip are freed.
    bool MakeImage(const Bitmap* copyOf = nullptr);
    void FreeImage();
    // The position of the control's window (0, 0 without one).
    void WindowOrigin(const CWindowBase* window, long& x, long& y) const;
    void RepaintBrowser();

    HWND m_browser = nullptr;
    Bitmap* m_image = nullptr;
    BitmapClip* m_imageClip = nullptr;
    HWND m_catcher = nullptr;
    int16_t m_catcherX = 0;
    int16_t m_catcherY = 0;
    int64_t m_lastCopy = 0;
};
