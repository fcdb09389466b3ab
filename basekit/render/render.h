#pragma once
// Render: the software renderer of the main window. Every frame is composed
// in a 32-bit back buffer; the dirty region says what must be drawn again.
// Once per frame Flip sends the draw message (2) while something is dirty,
// converts exactly the dirty rectangles into the front buffer of the
// screen's format and lets the window repaint them. Drawing goes to the top
// of a stack of rendering layers whose base is the back buffer. Until the
// program has drawn into the back buffer (or cleared it itself), frames do
// not reach the window, so that the window goes to the screen with its
// first picture rather than black.
#include <deque>
#include <string>

#include "basekit/foundation/messaging/winmsg.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/clipregion.h"
#include "basekit/render/msgsys.h"
#include "basekit/render/screenstate.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "basekit/export.h"

class BASEKIT_API Render : public CWinMsg, public CMsgSys {
public:
    // A pixel buffer drawn into: the screen point (px, py) is the pixel
    // (py − y) × width + (px − x). The renderer does not own the pixels.
    struct RenderingLayer {
        Rgba* pixels = nullptr;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    static Render& Instance();
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    bool Init(HWND window, int width, int height);
    void Exit();
    void SetActiveScreenSize(int width, int height);
    bool SetScreenWindowProperties(bool titleBar, bool frame, bool maximize);
    bool FullScreen(bool on);
    bool IsFullScreen() const { return m_screenState.IsFullScreen() != 0; }
    void SetMaximized(bool on);
    bool IsMaximized() const;
    bool EnableFlipScreen(bool on);
    bool IsFlipEnabled() const { return m_flipEnabled; }
    void Activate();
    void DeActivate();
    bool IsApplicationActive() const { return m_applicationActive; }

    void InvalidateArea(const render::Rectangle<int>& r) { m_dirty.Union(r); }
    void InvalidateScreen() { InvalidateArea(render::Rectangle<int>(0, 0, m_activeWidth, m_activeHeight)); }
    bool IsInvalidated() const { return !m_dirty.IsEmpty(); }
    ClipRegion& GetClipRegion() { return m_dirty; }
    void AddExcludeArea(const render::Rectangle<int>& r) { m_exclude.Union(r); }
    void ClearExcludeArea() { m_exclude.Clear(); }
    platform::POINT GetScreenOffset() const;
    CScreenState& GetScreenState() { return m_screenState; }
    HWND GetWindow() const { return m_window; }
    HDC GetWindowDC() const { return m_windowDC; }
    int GetActiveWidth() const { return m_activeWidth; }
    int GetActiveHeight() const { return m_activeHeight; }
    int GetWidthOld() const { return m_width; }
    int GetHeightOld() const { return m_height; }
    int GetDefaultWidth() const { return m_defaultWidth; }
    int GetDefaultHeight() const { return m_defaultHeight; }
    void SetDefaultSize(int width, int height) {
        m_defaultWidth = width;
        m_defaultHeight = height;
    }
    // The back buffer (width × height pixels) and the front buffer's depth.
    const Rgba* GetBackBuffer() const { return m_back; }
    int GetBitsPerPixel() const { return m_bitsPerPixel; }

    bool PushRenderingLayer(const RenderingLayer& layer);
    bool PopRenderingLayer();

    void Flip();
    bool CaptureScreen(const std::string& fileName);
    void ClearScreen(Rgb& colour);

    // Into bitmaps.
    void Copy(const Bitmap* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h);
    void Copy(const Bitmap* src, Bitmap* dst, int x, int y);
    void Copy(const BitmapClip* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h);
    void Copy(const BitmapClip* src, Bitmap* dst, int x, int y);
    void CopyForced(const Bitmap* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h);
    void CopyForced(const BitmapClip* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h);
    void Blit(const Bitmap* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h, int opacity);
    void Blit(const Bitmap* src, Bitmap* dst, int x, int y, int opacity);
    void Blit(const BitmapClip* src, Bitmap* dst, int x, int y, int sx, int sy, int w, int h, int opacity);
    void Blit(const BitmapClip* src, Bitmap* dst, int x, int y, int opacity);
    void CopyTiled(const BitmapClip* clip, Bitmap* dst, int x, int y, int sx, int sy, int w, int h);
    void VerticalFlip(const BitmapClip* clip, Bitmap* dst);

    // Onto the screen: Copy writes the back buffer (only while flip is
    // enabled), Blit and BlitForced the current layer; all only inside the
    // dirty rectangles. FillRect and FrameRect draw into the current layer
    // whatever is dirty.
    void Copy(const Bitmap* src, int x, int y, int sx, int sy, int w, int h);
    void Copy(const Bitmap* src, int x, int y);
    void Copy(const BitmapClip* src, int x, int y, int sx, int sy, int w, int h);
    void Copy(const BitmapClip* src, int x, int y);
    void Blit(const Bitmap* src, int x, int y, int sx, int sy, int w, int h, int opacity);
    void Blit(const Bitmap* src, int x, int y, int opacity);
    void Blit(const BitmapClip* src, int x, int y, int sx, int sy, int w, int h, int opacity);
    void Blit(const BitmapClip* src, int x, int y, int opacity);
    void BlitForced(const Bitmap* src, int x, int y, int sx, int sy, int w, int h);
    void FillRect(int x, int y, int w, int h, const Rgba& colour);
    void FrameRect(int x, int y, int w, int h, const Rgba& colour, int thickness);

    long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) override;

private:
    Render() = default;
    ~Render() override;

    enum class Op { Copy, CopyRows, Blend };
    struct Target {
        Rgba* pixels;
        int64_t x, y, width, height;  // the target's rectangle in its own coordinates
    };
    void CreateBuffers();
    void CreateFrontBuffer();
    void ReleaseFrontBuffer();
    void ConvertToFront(const render::Rectangle<int>& r);
    // Marks the excluded areas of the window (at the screen offset) as painted.
    void ValidateExcluded(const platform::POINT& offset);
    // Draws src (sx, sy, w, h) at (x, y) into the target, cut to the limit
    // rectangle (in the target's coordinates as given by its origin).
    static void Draw(const Bitmap* src, const Target& target, int64_t x, int64_t y, int64_t sx, int64_t sy,
                     int64_t w, int64_t h, int64_t limitX, int64_t limitY, int64_t limitW, int64_t limitH, Op op,
                     int opacity);
    static bool SourceInside(const Bitmap* src, int sx, int sy, int w, int h);
    void DrawToLayer(const Bitmap* src, int x, int y, int sx, int sy, int w, int h, Op op, int opacity);
    void BlendRect(int64_t x, int64_t y, int64_t w, int64_t h, const Rgba& colour);
    void InvalidateWindow(bool);
    void RegisterMessages(bool on);

    HDC m_windowDC = nullptr;
    HWND m_window = nullptr;
    HDC m_memoryDC = nullptr;
    HBITMAP m_front = nullptr;
    HGDIOBJ m_previousObject = nullptr;
    BITMAPINFO* m_frontInfo = nullptr;
    uint8_t* m_frontBits = nullptr;
    bool m_frontDrawn = false;    // a frame was converted into the front buffer
    bool m_pictureDrawn = false;  // the program drew into the back buffer since it was made
    Rgba* m_back = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    int m_activeWidth = 0;
    int m_activeHeight = 0;
    bool m_flipEnabled = true;
    bool m_applicationActive = true;
    HPALETTE m_greyPalette = nullptr;
    CScreenState m_screenState;
    ClipRegion m_dirty;
    ClipRegion m_exclude;
    bool m_paletteDevice = false;
    int m_defaultWidth = 0;
    int m_defaultHeight = 0;
    std::deque<RenderingLayer> m_layers;
};
