// CScrollText: rendering the text into the scroll bitmap, moving it with a
// frame timer and drawing the visible window of it.
#include "basekit/gui/controls/scrolltext.h"

#include <algorithm>
#include <climits>

#include "basekit/fontsystem/font.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.scrolltext")

} // namespace

CScrollText::CScrollText() = default;

CScrollText::~CScrollText() {
    // As Stop, without asking a window that may be gone to redraw.
    RemoveAllTimers();
    m_scrolling = 0;
    m_offset = 0;
    ReleaseBitmap();
}

long CScrollText::Create(const char* text, long x, long y, long width, long height, long step, long flags) {
    // The static is made without text, so that the text is rendered once,
    // below.
    if (!CStatic::Create("", x, y, width, height, static_cast<unsigned long>(flags))) return 0;
    SetPixPerFrame(step);
    if (!SetText(std::string(text ? text : ""))) {
        // Dialogs build on the 1: the ticker stays, showing its background.
        Logger().Error("CScrollText::Create: unable to render the text \"%s\" into a %ld x %ld scroll bitmap",
                       text ? text : "", width, height);
    }
    return 1;
}

bool CScrollText::SetText(const std::string& text) {
    Stop();
    CControlBase::SetText(text);
    ReleaseBitmap();
    if (!m_font) return false;
    const short textWidth = m_font->GetTextWidth(text.c_str(), -1, -1, 0);
    const long long width = static_cast<long long>(GetWidth()) + textWidth;
    const long height = GetHeight();
    if (textWidth < 0 || width < 1 || width > INT_MAX || height < 1 || height > INT_MAX) return false;
    m_bitmap = BitmapManager::Instance().Create(static_cast<int>(width), static_cast<int>(height));
    if (!m_bitmap) return false;
    // The text begins where the control ends, one row down.
    TRGBA colour = m_textColor;
    m_font->Text(m_bitmap, text.c_str(), static_cast<short>(GetWidth()), 1, textWidth, static_cast<short>(height),
                 &colour, nullptr, 0);
    m_offset = 0;
    return true;
}

long CScrollText::SetPixPerFrame(long step) {
    m_step = step;
    return 1;
}

long CScrollText::Start(unsigned long periodMs) {
    m_scrolling = 1;
    m_period = periodMs;
    return AddTimer(periodMs, true, false);
}

long CScrollText::Stop() {
    RemoveAllTimers();
    m_scrolling = 0;
    m_offset = 0;
    Invalidate();
    return 1;
}

void CScrollText::ClearBackground() {
    if (!m_bitmap) return;
    m_bitmap->Clear();
    Invalidate();
}

void CScrollText::TimerHandler(unsigned long period, unsigned long, bool) {
    if (period != m_period || !m_bitmap) return;
    const long long offset = static_cast<long long>(m_offset) + m_step;
    if (offset < m_bitmap->GetWidth()) {
        m_offset = static_cast<int>(std::max<long long>(offset, INT_MIN));
        Invalidate();
        return;
    }
    Stop();
    // Last: the callback may start the ticker again or delete it.
    if (m_callback) m_callback->OnScrollEnd();
}

void CScrollText::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN || !m_bitmap) return;
    const long width = std::min<long>(GetWidth(), m_bitmap->GetWidth() - static_cast<long>(m_offset));
    Render::Instance().Blit(m_bitmap, static_cast<int>(GetX() + x), static_cast<int>(GetY() + y), m_offset, 0,
                            static_cast<int>(width), static_cast<int>(GetHeight()), 255);
}

void CScrollText::ReleaseBitmap() {
    if (m_bitmap) BitmapManager::Instance().Destroy(m_bitmap);
    m_bitmap = nullptr;
}
