// The translator tool's per-frame drawing: frames around drawn texts, the
// text fields under the pointer and their highlight, and the full repaint
// that keeps both on screen.
#include <algorithm>

#include "basekit/device/mousebase.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

// The width of the highlight's border.
constexpr int kHighlightBorder = 2;

Rgba ToRgba(const LanguageTool::Colour& c) { return Rgba(c.red, c.green, c.blue, c.alpha); }

} // namespace

// Drops the lock and the clip region before invalidating, so that no earlier clip limits the
// repaint.
void LanguageTool::ForceFullRepaint() {
    Render& render = Render::Instance();
    render.GetClipRegion().Unlock();
    render.GetClipRegion().Clear();
    render.InvalidateScreen();
}

// On false, x and y keep the caller's values, which RedrawScreen relies on.
bool LanguageTool::MousePosition(long& x, long& y) {
    if (!glb || !glb->mouse) return false;
    glb->mouse->GetState(&x, &y, nullptr, nullptr);
    return true;
}

// True when a full repaint was forced, because the pointer moved since the last call or the screen
// was invalidated already.
bool LanguageTool::RedrawScreen() {
    if (!Active()) return false;
    // Starting from the last position makes a missing mouse count as not moved.
    long x = m_lastMouseX, y = m_lastMouseY;
    MousePosition(x, y);
    const bool moved = x != m_lastMouseX || y != m_lastMouseY;
    m_lastMouseX = x;
    m_lastMouseY = y;
    if (!moved && !Render::Instance().IsInvalidated()) return false;
    ForceFullRepaint();
    // Fonts are numbered by first use, so the numbering starts again with each forced repaint.
    m_seenFonts.clear();
    return true;
}

// DrawHighlight leaves the areas in the list; without this call they would pile up from frame to
// frame.
void LanguageTool::ClearTextFrames() {
    if (Active()) m_highlightAreas.clear();
}

// Notes the field for DrawHighlight if the pointer is on it: a field at x 10 with width 50 is hit
// from 10 to 60. Overlapping fields each add an area.
void LanguageTool::CheckTextFieldIntersect(long x, long y, long width, long height) {
    if (!Active() || m_ownDrawing) return;
    long mouseX = 0, mouseY = 0;
    if (!MousePosition(mouseX, mouseY)) return;
    // Edges included; 64 bits so that no sum wraps.
    if (mouseX < x || mouseY < y || int64_t(mouseX) > int64_t(x) + width || int64_t(mouseY) > int64_t(y) + height) {
        return;
    }
    m_highlightAreas.push_back(
        {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width), static_cast<int32_t>(height)});
}

void LanguageTool::DrawBoundingRect(Bitmap* bitmap, short width, short height, CFont* font) {
    if (!Active() || m_ownDrawing || !bitmap || !bitmap->GetImage()) return;
    // The font's place in order of first use picks its colour. With three frame colours the fonts
    // 0, 1 and 2 get their own, and font 3 and later ones fall back to colour 0.
    size_t index = std::find(m_seenFonts.begin(), m_seenFonts.end(), font) - m_seenFonts.begin();
    if (index == m_seenFonts.size()) m_seenFonts.push_back(font);
    Colour colour = m_frameColour;
    if (m_fontVariableColours && !m_frameColours.empty()) {
        colour = index < m_frameColours.size() ? m_frameColours[index] : m_frameColours[0];
    }
    const Rgba pixel = ToRgba(colour);
    // The frame lies along the edges of the width × height text area; only
    // what of it lies inside the bitmap is written.
    const int w = width, h = height;
    const int right = std::min(w, bitmap->GetWidth()), bottom = std::min(h, bitmap->GetHeight());
    Rgba* pixels = bitmap->GetImage();
    for (int y = 0; y < bottom; ++y) {
        for (int x = 0; x < right; ++x) {
            // Distance to the nearest edge of the text area, 0 on the outermost pixels; a
            // thickness of 2 writes distances 0 and 1. It is measured to the text area, not the
            // bitmap: with width 100 in a bitmap 80 wide, x ends at 79, still 20 from the right
            // edge, so the right side is cut off instead of moved inwards.
            const int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            if (edge < m_frameThickness) pixels[static_cast<size_t>(y) * bitmap->GetWidth() + x] = pixel;
        }
    }
}

void LanguageTool::DrawHighlight() {
    if (!Active()) return;
    const Rgba border = ToRgba(m_highlightColour);
    for (const Area& area : m_highlightAreas) {
        if (area.width < 1 || area.height < 1) continue;
        // The bitmap lives for one area: it is built, blitted and destroyed before the next one.
        Bitmap* bitmap = BitmapManager::Instance().Create(area.width, area.height);
        if (!bitmap) continue;
        // Transparent inside its border.
        bitmap->Clear();
        bitmap->FillRect(render::Rectangle<int>(0, 0, area.width, kHighlightBorder), border);
        bitmap->FillRect(render::Rectangle<int>(0, area.height - kHighlightBorder, area.width, kHighlightBorder), border);
        bitmap->FillRect(render::Rectangle<int>(0, 0, kHighlightBorder, area.height), border);
        bitmap->FillRect(render::Rectangle<int>(area.width - kHighlightBorder, 0, kHighlightBorder, area.height), border);
        Render::Instance().Blit(bitmap, area.x, area.y, 255);
        BitmapManager::Instance().Destroy(bitmap);
    }
}
