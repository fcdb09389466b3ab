#pragma once
// Canvas: a control that shows one bitmap (not owned) and reacts to
// nothing; other libraries derive sprite-like controls from it.
#include "basekit/gui/windows/controlbase.h"
#include "basekit/export.h"

class Bitmap;

class BASEKIT_API Canvas : public CControlBase {
public:
    Canvas();
    Canvas(const Canvas& other);
    Canvas& operator=(const Canvas& other);
    ~Canvas() override;

    long SetDefault() override;
    // Always 1: a canvas takes no message and sends no notice.
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;

    using CControlBase::Create;
    long Create(long x, long y, long width, long height);
    // Setting the bitmap does not redraw.
    using CControlBase::SetBitmap;
    void SetBitmap(Bitmap* bitmap) { m_bitmap = bitmap; }
    Bitmap* GetBitmap() const { return m_bitmap; }

private:
    Bitmap* m_bitmap = nullptr;
};
