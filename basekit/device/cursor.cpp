/*
 * Blits image and animated cursors into the frame and marks the screen areas to repaint for them.
 * In both kinds m_rect holds the place of the last Draw; Invalidate compares it with the place for
 * the new position but leaves it unchanged. A frame therefore has to invalidate before it draws,
 * or the old place is lost. System cursors go to the window layer instead.
 */
#include "basekit/device/cursor.h"

#include <algorithm>

#include "basekit/render/bitmap.h"
#include "basekit/render/render.h"

namespace {

// 0 .. size − 1 (0 for an empty size).
int Clamp(int value, int size) { return std::max(0, std::min(value, size - 1)); }

void InvalidateArea(const render::Rectangle<int>& r) { Render::Instance().InvalidateArea(r); }

} // namespace

WindowsCursor::WindowsCursor(const unsigned short* resource) {
    // A null result is tried once more; after a second failure the handle stays null.
    for (int attempt = 0; attempt < 2 && !m_handle; ++attempt) {
        m_handle = static_cast<HCURSOR>(
            platform::LoadImageW(nullptr, resource, platform::IMAGE_CURSOR, 0, 0, platform::LR_SHARED));
    }
}

void WindowsCursor::OnSetCursor() { platform::SetCursor(m_handle); }

ImageCursor::ImageCursor(const BitmapClip* image, int hotX, int hotY, int alwaysRedraw)
    : m_image(image), m_alwaysRedraw(alwaysRedraw != 0) {
    // A null image counts as 0 by 0. With a width of 32 a hot spot of 40 becomes 31.
    const int width = image ? image->GetWidth() : 0;
    const int height = image ? image->GetHeight() : 0;
    m_hotX = Clamp(hotX, width);
    m_hotY = Clamp(hotY, height);
    m_rect = render::Rectangle<int>(0, 0, width, height);
}

void ImageCursor::Draw(int x, int y) {
    m_rect.x = x - m_hotX;
    m_rect.y = y - m_hotY;
    Render::Instance().Blit(m_image, m_rect.x, m_rect.y, 255);
}

void ImageCursor::Invalidate(int x, int y) {
    const render::Rectangle<int> now(x - m_hotX, y - m_hotY, m_rect.width, m_rect.height);
    if (now == m_rect && !m_alwaysRedraw) return;
    // The old area wipes the cursor away, the new one shows it.
    InvalidateArea(m_rect);
    InvalidateArea(now);
}

void ImageCursor::Deactivate() { InvalidateArea(m_rect); }

void ImageCursor::OnSetCursor() { platform::SetCursor(nullptr); }

AnimatedCursor::AnimatedCursor(const render::Animation& animation, int hotX, int hotY, bool loop)
    : m_animation(animation), m_rect(animation.GetBounds()), m_loop(loop) {
    m_hotX = Clamp(hotX, m_rect.width);
    m_hotY = Clamp(hotY, m_rect.height);
}

void AnimatedCursor::Activate() { m_animation.Play(m_loop); }

void AnimatedCursor::Deactivate() {
    m_animation.Stop();
    InvalidateArea(m_rect);
}

void AnimatedCursor::Draw(int x, int y) {
    m_rect.x = x - m_hotX;
    m_rect.y = y - m_hotY;
    m_lastFrame = m_animation.GetCurrentFrame();
    Render::Instance().Blit(m_animation.GetCurrentImage(), m_rect.x, m_rect.y, 255);
}

void AnimatedCursor::Invalidate(int x, int y) {
    const render::Rectangle<int> now(x - m_hotX, y - m_hotY, m_rect.width, m_rect.height);
    if (now == m_rect) {
        // At rest, the area is repainted only when the animation has left the frame noted by the
        // last Draw.
        if (m_animation.GetCurrentFrame() != m_lastFrame) InvalidateArea(m_rect);
        return;
    }
    InvalidateArea(m_rect);
    InvalidateArea(now);
}

void AnimatedCursor::OnSetCursor() { platform::SetCursor(nullptr); }
