#pragma once
// CWindow: a window that draws: an optional background clip (frame flag 4),
// its controls bottom to top, a dotted mark around the focused control once
// Tab has moved the focus, the tooltip that one of them shows, and the whole
// window at an opacity through an off-screen bitmap.
#include "basekit/gui/windows/windowbase.h"
#include "basekit/export.h"

class Bitmap;
class BitmapClip;

class BASEKIT_API CWindow : public CWindowBase {
public:
    CWindow() = default;
    ~CWindow() override;

    long Create(std::string fileName, long id, long x, long y, long width, long height, long flags);
    long Destroy();

    void SetBitmap(const BitmapClip* clip);
    void SetBitmap(const Bitmap* bitmap);
    const BitmapClip* GetBitmap() const { return m_bitmap; }
    void SetOpacity(unsigned char opacity);
    unsigned char GetOpacity() const { return m_opacity; }

    long SetSize(long width, long height) override;
    void Invalidate() override;
    void InvalidateRect(CRect* r) override;
    void Draw(CTooltip*& tooltip) override;

    bool Clone(CWindow& other);

private:
    void DrawContent(CTooltip*& tooltip);
    void DrawFocusMark();

    const BitmapClip* m_bitmap = nullptr;
    unsigned char m_opacity = 255;
};
