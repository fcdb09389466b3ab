// CWindow: the background clip, opacity through an off-screen layer, and
// drawing the controls and their tooltip.
#include "basekit/gui/windows/window.h"

#include <algorithm>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/tooltip.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

// Paints a window only when its region meets the renderer's clip region, either straight onto the
// picture or, when translucent, through a temporary layer. Both ways end in DrawContent, which
// uses the same screen coordinates for each, and the tooltip to show goes back to the caller
// through the reference. SetOpacity and SetSize store state and mark areas, so their effect is
// seen at the next Draw. The background clip is borrowed and is not deleted here.
CWindow::~CWindow() { CWindow::Destroy(); }

// Sets only the base state afresh: the background clip, the opacity and the frame flags stay as
// they were.
long CWindow::Create(std::string fileName, long id, long x, long y, long width, long height, long flags) {
    CWindowBase::Create(std::move(fileName), id, x, y, width, height, flags);
    return 1;
}

long CWindow::Destroy() {
    CWindowBase::Destroy();
    return 1;
}

// Null takes the background away. The clip itself is resized, not a copy of it, and SetSize does
// the same again later.
void CWindow::SetBitmap(const BitmapClip* clip) {
    m_bitmap = clip;
    if (clip) clip->Resize(static_cast<int>(m_width), static_cast<int>(m_height));
}

void CWindow::SetBitmap(const Bitmap* bitmap) { SetBitmap(bitmap ? bitmap->ToBitmapClip() : nullptr); }

// 0 makes Draw leave the window out, 255 draws it directly, and the values between cost a layer at
// each Draw.
void CWindow::SetOpacity(unsigned char opacity) {
    m_opacity = opacity;
    Invalidate();
}

long CWindow::SetSize(long width, long height) {
    CWindowBase::SetSize(width, height);
    if (m_bitmap) m_bitmap->Resize(static_cast<int>(width), static_cast<int>(height));
    return 1;
}

// A hidden window marks nothing, so callers that hide or show must call this while the window
// counts as shown. The controls mark their own areas as well, since they may reach beyond the
// window's rectangle.
void CWindow::Invalidate() {
    if (IsHidden()) return;
    Render::Instance().InvalidateArea(render::Rectangle<int>(static_cast<int>(m_x), static_cast<int>(m_y),
                                                             static_cast<int>(m_width), static_cast<int>(m_height)));
    for (CControlBase* control : std::vector<CControlBase*>(Controls())) {
        if (HasCntrl(control)) control->Invalidate();
    }
}

void CWindow::InvalidateRect(CRect* r) {
    if (!r) return;
    Render::Instance().InvalidateArea(
        render::Rectangle<int>(r->left, r->top, static_cast<int>(r->Width()), static_cast<int>(r->Height())));
}

void CWindow::Draw(CTooltip*& tooltip) {
    if (!IsWindowRegionDirty() || m_opacity == 0) return;
    if (m_opacity == 255) {
        DrawContent(tooltip);
        return;
    }
    // Translucent: the content goes into a window-sized layer that is then
    // laid over the picture at the opacity.
    BitmapManager& manager = BitmapManager::Instance();
    Bitmap* layer = manager.Create(static_cast<int>(m_width), static_cast<int>(m_height));
    // Without a layer the window is left out of this draw.
    if (!layer) return;
    Render& render = Render::Instance();
    Render::RenderingLayer target;
    target.pixels = layer->GetImage();
    // The layer carries the window's screen position because DrawContent draws at m_x and m_y with
    // or without it.
    target.x = static_cast<int>(m_x);
    target.y = static_cast<int>(m_y);
    target.width = layer->GetWidth();
    target.height = layer->GetHeight();
    const bool pushed = render.PushRenderingLayer(target);
    DrawContent(tooltip);
    // Popped only after a successful push, or a layer that belongs to someone else would go.
    if (pushed) render.PopRenderingLayer();
    layer->ApplyOpacity(m_opacity);
    render.Blit(layer, static_cast<int>(m_x), static_cast<int>(m_y), 255);
    manager.Destroy(layer);
}

void CWindow::DrawContent(CTooltip*& tooltip) {
    Render& render = Render::Instance();
    if (m_bitmap && (m_frameFlags & 4)) {
        // Copies the smaller of clip and window: in a window 200 wide, a clip 300 wide gives 200
        // columns and one 100 wide gives 100.
        render.Blit(m_bitmap, static_cast<int>(m_x), static_cast<int>(m_y), 0, 0,
                    std::min(m_bitmap->GetWidth(), static_cast<int>(m_width)),
                    std::min(m_bitmap->GetHeight(), static_cast<int>(m_height)), 255);
    }
    for (CControlBase* control : StackedControls()) {
        control->Draw(m_x, m_y);
        CTooltip* shown = control->GetTooltip();
        // The last control in drawing order with a visible tooltip wins; when there is none, the
        // caller's value stays.
        if (shown && shown->IsVisable()) tooltip = shown;
    }
    DrawFocusMark();
}

// Once the keys have moved the focus, a dotted frame around the focused
// control shows where it is: its dots alternate black and white, so that
// it is seen on every background. A hidden or disabled control, which takes
// no keys, has none.
void CWindow::DrawFocusMark() {
    CRect area;
    if (!m_focusCues || !m_focus || !m_focus->IsVisible() || m_focus->GetState() == XGUI_DISABLED ||
        !m_focus->GetFocusArea(area)) {
        return;
    }
    // The four edges are inclusive, hence the - 1. With m_x 100, an area from 10 to 50 and a
    // margin of 2, the frame runs from 108 to 151.
    const int left = static_cast<int>(m_x + area.left - kFocusMarkMargin);
    const int top = static_cast<int>(m_y + area.top - kFocusMarkMargin);
    const int right = static_cast<int>(m_x + area.right + kFocusMarkMargin - 1);
    const int bottom = static_cast<int>(m_y + area.bottom + kFocusMarkMargin - 1);
    if (right <= left || bottom <= top) return;
    static const Rgba kDots[2] = {Rgba(0, 0, 0, 255), Rgba(255, 255, 255, 255)};
    Render& render = Render::Instance();
    for (int x = left; x <= right; ++x) {
        render.FillRect(x, top, 1, 1, kDots[(x - left) & 1]);
        // The colour follows the parity of the distance from the top left corner, across plus
        // down, so the dots go on alternating around the corners. With bottom - top at 5, the
        // bottom row starts white.
        render.FillRect(x, bottom, 1, 1, kDots[(x - left + bottom - top) & 1]);
    }
    // The corners belong to the two rows above and are left out here.
    for (int y = top + 1; y < bottom; ++y) {
        render.FillRect(left, y, 1, 1, kDots[(y - top) & 1]);
        render.FillRect(right, y, 1, 1, kDots[(y - top + right - left) & 1]);
    }
}

// Both windows then share one clip. The opacity and the controls are not taken over.
bool CWindow::Clone(CWindow& other) {
    CWindowBase::Clone(other);
    m_bitmap = other.m_bitmap;
    return true;
}
