// CControlBase: drawing the background, the border and the state bitmaps,
// whole, tiled, from a background clip or cut to a clip parent.
#include <algorithm>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/render.h"

// Paints a control in two separate parts: Draw fills the background and frames it, while both
// DrawBitmap forms end in DrawSource for the state bitmaps. DrawSource takes the first of four
// ways that applies: tiles, the background clip, the cut to the clip parent, or a plain blit
// cropped to the control. Positions add the bitmap offset and the caller's x and y to the
// control's place, except in the clip parent way. Only Draw tests for the hidden state, so whoever
// calls DrawBitmap decides that beforehand. Bitmaps are blitted with m_opacity, which the fill and
// the frame do not receive.
void CControlBase::Draw(long x, long y) {
    if (GetState() == XGUI_HIDDEN) return;
    const int px = static_cast<int>(GetX() + m_bitmapX + x);
    const int py = static_cast<int>(GetY() + m_bitmapY + y);
    const int w = static_cast<int>(GetWidth());
    const int h = static_cast<int>(GetHeight());
    Render& render = Render::Instance();
    if (m_backgroundColor.alpha > 0) render.FillRect(px, py, w, h, m_backgroundColor);
    if (m_borderWidth >= 1 && m_borderColor.alpha > 0) render.FrameRect(px, py, w, h, m_borderColor, m_borderWidth);
}

long CControlBase::DrawBitmap(const BitmapClip* clip, long x, long y) { return DrawSource(clip, x, y, true); }

// A bitmap draws as its whole-bitmap clip, never tiled.
long CControlBase::DrawBitmap(const Bitmap* bitmap, long x, long y) {
    return bitmap ? DrawSource(bitmap->ToBitmapClip(), x, y, false) : 1;
}

// The result is 1 on every path, drawn or not, so it cannot be used to tell whether anything
// appeared.
long CControlBase::DrawSource(const BitmapClip* clip, long x, long y, bool mayTile) {
    if (!clip) return 1;
    const int px = static_cast<int>(GetX() + m_bitmapX + x);
    const int py = static_cast<int>(GetY() + m_bitmapY + y);
    const int w = static_cast<int>(GetWidth());
    const int h = static_cast<int>(GetHeight());
    Render& render = Render::Instance();
    // Tested first, so a tiled control ignores both its background clip and its clip parent.
    // CNTRL_BC_TRANSPARENT has the same value as CNTRL_TILED and selects this way too.
    if (mayTile && (m_flags & CNTRL_TILED)) {
        DrawTiledBitmap(px, py, w, h, clip);
        return 1;
    }
    // The clip chooses the part of the bitmap to show, and its own size is used, not cropped to
    // the control's width and height.
    if (!m_bkgClip.IsEmpty()) {
        render.Blit(clip, px, py, m_bkgClip.left, m_bkgClip.top, static_cast<int>(m_bkgClip.Width()),
                    static_cast<int>(m_bkgClip.Height()), m_opacity);
        return 1;
    }
    if ((m_flags & CNTRL_CLIPBYPARENT) && m_clipParent) {
        // The control's own place inside the clip parent; the offsets do not
        // apply here.
        const long dw = std::min(clip->GetWidth(), w);
        const long dh = std::min(clip->GetHeight(), h);
        long qx = 0, qy = 0, qw = 0, qh = 0;
        m_clipParent->GetPos(qx, qy);
        m_clipParent->GetSize(qw, qh);
        const long rx = GetX() - qx;
        const long ry = GetY() - qy;
        // Coordinates from here on are relative to the clip parent. A bitmap that merely touches
        // the left or top edge (rx + dw == 0) passes this test and is stopped by the
        // empty-rectangle test below.
        if (rx + dw < 0 || ry + dh < 0 || rx >= qw || ry >= qh) return 1;
        const long left = std::max(rx, 0L);
        const long top = std::max(ry, 0L);
        const long right = std::min(rx + dw, qw);
        const long bottom = std::min(ry + dh, qh);
        if (right <= left || bottom <= top) return 1;
        // What is cut off on the left or top must also be skipped in the source, hence left - rx
        // and top - ry. With the parent at 100 and 50 wide, the control at 90 and dw 30, rx is
        // -10, left 0 and right 20: 20 columns are drawn at 100, starting from source column 10.
        render.Blit(clip, static_cast<int>(qx + left), static_cast<int>(qy + top), static_cast<int>(left - rx),
                    static_cast<int>(top - ry), static_cast<int>(right - left), static_cast<int>(bottom - top),
                    m_opacity);
        return 1;
    }
    render.Blit(clip, px, py, 0, 0, std::min(clip->GetWidth(), w), std::min(clip->GetHeight(), h), m_opacity);
    return 1;
}

void CControlBase::DrawTiledBitmap(int x, int y, int w, int h, const BitmapClip* clip) {
    // A clip of zero width or height would divide by zero below.
    if (!clip || clip->GetWidth() == 0 || clip->GetHeight() == 0) return;
    const int cw = clip->GetWidth();
    const int ch = clip->GetHeight();
    const int columns = w / cw;
    const int rows = h / ch;
    // Full tiles come first, then a right strip, a bottom strip and the corner. For w 100 and cw
    // 30 that is 3 columns and a strip of 10.
    const int restW = w > 0 ? w % cw : 0;
    const int restH = h > 0 ? h % ch : 0;
    Render& render = Render::Instance();
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) render.Blit(clip, x + cw * i, y + ch * j, 0, 0, cw, ch, m_opacity);
    }
    if (restW >= 1 && rows >= 1) {
        for (int j = 0; j < rows; ++j) render.Blit(clip, x + cw * columns, y + ch * j, 0, 0, restW, ch, m_opacity);
    }
    if (restH >= 1 && columns >= 1) {
        for (int i = 0; i < columns; ++i) render.Blit(clip, x + cw * i, y + ch * rows, 0, 0, cw, restH, m_opacity);
    }
    // When the control is smaller than one tile both ways, rows and columns are 0 and this corner
    // piece is the only blit.
    if (restW >= 1 && restH >= 1) render.Blit(clip, x + cw * columns, y + ch * rows, 0, 0, restW, restH, m_opacity);
}
