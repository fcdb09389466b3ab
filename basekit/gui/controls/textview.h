#pragma once
// TextView: a long text, word-wrapped into a fixed rectangle and laid out
// once into a bitmap, with a vertical SliderEx at its right edge that shows
// only while the text is taller than the view. The slider's value is the
// first text row shown. The slider stays out of the window's control list:
// the view draws it and hands it the mouse.
#include <memory>
#include <string>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/export.h"

class Bitmap;

class BASEKIT_API TextView : public CControlBase {
public:
    TextView();
    ~TextView() override;

    long SetPos(long x, long y) override;
    long SetSize(long w, long h) override;
    long SetParent(long id, CWindowBase* window) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    void Invalidate() override;
    using CControlBase::SetText;
    // Lays the text out; false without a font (nothing stored) or when the
    // view is too narrow for text or the bitmap cannot be made (nothing
    // shown).
    bool SetText(const std::string& text) override;

    using CControlBase::Create;
    long Create(long id, long x, long y, long width, long height, long sliderWidth, long buttonLength, long flags);

    SliderEx* GetSlider() const { return m_slider.get(); }
    const Bitmap* GetTextBitmap() const { return m_textBitmap; }

private:
    int GetBitmapHeight() const;
    void UpdateSlider();
    void ReleaseTextBitmap();

    std::unique_ptr<SliderEx> m_slider;
    long m_sliderWidth = 0;
    Bitmap* m_textBitmap = nullptr;  // owned
};
