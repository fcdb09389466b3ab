// TextView: layout of the text into its bitmap, the slider that scrolls it,
// drawing and the messages of the slider's parts.
#include "basekit/gui/controls/textview.h"

#include <algorithm>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/fontsystem/font.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.textview")

} // namespace

TextView::TextView() = default;

// The slider goes first, then the text bitmap goes back to BitmapManager, which made it. The
// member is a plain pointer, so nothing else would release it.
TextView::~TextView() {
    m_slider.reset();
    ReleaseTextBitmap();
}

// The slider is created with the view's own id, and the value-changed case in GuiMsgHandler
// compares against that id. It starts hidden because there is no text to scroll yet.
long TextView::Create(long id, long x, long y, long width, long height, long sliderWidth, long buttonLength,
                      long flags) {
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    m_sliderWidth = sliderWidth;
    SetBitmapCoords(0, 0);
    // With no window control the font stays null, and SetText then returns false before it stores
    // anything.
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    m_slider = std::make_unique<SliderEx>();
    m_slider->Create(id, x + width - sliderWidth, y, sliderWidth, height, buttonLength, 0);
    m_slider->SetCntrlMessagingSystem(id);
    m_slider->SetValue(0.0);
    m_slider->SetState(XGUI_HIDDEN);
    UpdateSlider();
    return 1;
}

void TextView::ReleaseTextBitmap() {
    if (m_textBitmap) BitmapManager::Instance().Destroy(m_textBitmap);
    m_textBitmap = nullptr;
}

// The text is stored and the old bitmap released before the layout can fail, so a failure shows
// nothing rather than the previous text. Each exit after that point updates the slider to match.
bool TextView::SetText(const std::string& text) {
    if (!m_font) return false;
    CControlBase::SetText(text);
    // A quarter of the slider's width is kept free as a gap between text and slider: a view 200
    // wide with a slider of 16 leaves 200 - 16 - 4 = 180. The room is kept even while the slider
    // is hidden, so the wrapping doesn't depend on it.
    const long textWidth = GetWidth() - m_sliderWidth - m_sliderWidth / 4;
    ReleaseTextBitmap();
    if (textWidth <= 0) {
        Logger().Error("TextView::SetText: the view (%ld wide) leaves no room for text", GetWidth());
        UpdateSlider();
        return false;
    }
    const short textHeight = m_font->GetTextHeight(text.c_str(), static_cast<short>(textWidth), -1, 0);
    // Short text gets a bitmap exactly as high as the view, so nothing overflows. Otherwise 5 rows
    // are added: in a view of 100, text of 99 gives 100 and no slider, while text of 100 gives 105
    // and a slider.
    const long height = textHeight < GetHeight() ? GetHeight() : textHeight + 5;
    m_textBitmap = BitmapManager::Instance().Create(static_cast<int>(textWidth), static_cast<int>(height));
    if (!m_textBitmap) {
        Logger().Error("TextView::SetText: cannot make a text bitmap of %ld x %ld", textWidth, height);
        UpdateSlider();
        return false;
    }
    m_textBitmap->Clear();
    TRGBA colour = m_textColor;
    TTextInfo info;
    m_font->Text(m_textBitmap, text.c_str(), 0, 0, static_cast<short>(textWidth), static_cast<short>(height),
                 &colour, &info, 0);
    UpdateSlider();
    return true;
}

int TextView::GetBitmapHeight() const { return m_textBitmap ? m_textBitmap->GetHeight() : 0; }

// Must run after each change of the text bitmap, since the range comes from its height. Showing or
// hiding waits until the view has a parent window; SetParent calls this again for that reason.
void TextView::UpdateSlider() {
    if (!m_slider) return;
    const int height = GetBitmapHeight();
    m_slider->SetRange(0, height - 1, GetHeight());
    if (m_parentWindow) m_slider->ShowForOverflow(height > GetHeight());
}

long TextView::SetParent(long id, CWindowBase* window) {
    CControlBase::SetParent(id, window);
    // The window doesn't know the slider, so the view has to pass its parent on.
    if (m_slider) m_slider->SetParent(id, window);
    // Text set before the view joined its window shows its slider now.
    if (window) UpdateSlider();
    return 1;
}

void TextView::Invalidate() {
    CControlBase::Invalidate();
    if (m_slider) m_slider->Invalidate();
}

long TextView::SetSize(long w, long h) {
    CControlBase::SetSize(w, h);
    m_mouseArea = CRect(GetX(), GetY(), GetX() + GetWidth(), GetY() + GetHeight());
    return 1;
}

long TextView::SetPos(long x, long y) {
    // Marks the old place for redrawing; the second call, after the move, marks the new one. Both
    // reach the slider through the override above.
    Invalidate();
    // The offsets must be taken before the base class stores the new position. Moving the view
    // from x 10 to 30 gives dx 20, and the slider keeps its place at the right edge.
    const long dx = x - GetX();
    const long dy = y - GetY();
    CControlBase::SetPos(x, y);
    if (m_slider) m_slider->SetPos(m_slider->GetX() + dx, m_slider->GetY() + dy);
    Invalidate();
    return 1;
}

void TextView::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    if (m_flags & CNTRL_HASBITMAP) DrawBitmap(m_stateBitmap[STATE_RELEASED_INDEX], x, y);
    if (m_textBitmap) {
        const long row = m_slider ? m_slider->GetValue() : 0;
        // The bitmap is not laid out again when the view is resized, so the number of rows is
        // limited to what the bitmap has.
        const int rows = std::min(m_textBitmap->GetHeight(), static_cast<int>(GetHeight()));
        Render::Instance().Blit(m_textBitmap, static_cast<int>(GetX() + m_bitmapX + x),
                                static_cast<int>(GetY() + m_bitmapY + y), 0, static_cast<int>(row),
                                m_textBitmap->GetWidth(), rows, 255);
    }
    if (m_slider && m_slider->GetState() != XGUI_HIDDEN) m_slider->Draw(x, y);
}

MSG_HANDLER_RESPONSE TextView::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    if (m_state == XGUI_DISABLED || !m_slider) return MSG_NOT_HANDLED;
    switch (msg) {
    case GUIMSG_PRESSED:
    case GUIMSG_CLICKED:
    case GUIMSG_WHEEL:
        // The slider sees these messages, but the view still reports them as not handled, whatever
        // the slider did with them.
        PassViewMessageToSlider(*this, m_slider.get(), msg, a, b, c);
        return MSG_NOT_HANDLED;
    case GUIMSG_MOUSE:
        if (m_slider->GuiMsgHandler(GUIMSG_MOUSE, a, b, c, nullptr) == MSG_HANDLED) {
            // The slider took the mouse, so the view must not go on counting as pressed itself.
            m_pressState = 0;
            return MSG_HANDLED;
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_VALUECHANGED:
        if (b == m_id) {
            TakeFocus();
            // Draw reads the first row from the slider's value, so a redraw is all that scrolling
            // needs.
            if (m_slider->GetValue() >= 0) Invalidate();
        }
        return MSG_NOT_HANDLED;
    default:
        return MSG_NOT_HANDLED;
    }
}
