/*
 * Shows one picture of a strip by moving the canvas's background clip over an unchanged bitmap.
 * Create fills a table of frame origins, from the caller's list or by cutting the bitmap's width,
 * and SetCurrentFrame turns one entry into the clip rectangle. Until Create has succeeded the
 * table counts no frames, so every index is ignored.
 */
#include "common/gui/controlsprite.h"

#include <new>

#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"

namespace {

ZR_MODULE_LOG(Logger, "game.general.controlsprite")

}  // namespace

CControlSprite::~CControlSprite() {
    if (CWindowBase* window = GetParentWindow()) window->RemoveCntrl(this);
}

long CControlSprite::Create(Bitmap* bitmap, const TPoint* frames, long frameWidth, long frameHeight, long x, long y,
                            long, long, long) {
    if (!Canvas::Create(x, y, frameWidth, frameHeight)) return 0;
    SetBitmap(bitmap);
    m_frames.reset();
    m_frameCount = 0;
    long count = 0;
    if (frames) {
        while (frames[count].x != -1 && frames[count].y != -1) ++count;
    } else {
        if (frameWidth < 1) return Logger().Error("CControlSprite::Create: Frame width %ld is below 1.", frameWidth);
        // Whole frames only: a bitmap 200 wide cut into frames of 64 gives 3.
        count = bitmap ? bitmap->GetWidth() / frameWidth : 0;
    }
    // At least one element is allocated, so GetFrames is not null after success even with no
    // frames.
    m_frames.reset(new (std::nothrow) TPoint[count > 0 ? count : 1]);
    if (!m_frames) return Logger().Error("CControlSprite::Create: No memory for %ld frames.", count);
    for (long i = 0; i < count; ++i) m_frames[i] = frames ? frames[i] : TPoint{i * frameWidth, 0};
    m_frameCount = count;
    return 1;
}

void CControlSprite::SetCurrentFrame(long frame) {
    if (frame < 0 || frame >= m_frameCount) return;
    long w = 0, h = 0;
    GetSize(w, h);
    CRect clip;
    clip.SetXYWH(m_frames[frame].x, m_frames[frame].y, w + 1, h + 1);
    SetBkgClip(&clip);
    Invalidate();
}

long CControlSprite::GetPositionX() {
    long x = 0, y = 0;
    GetPos(x, y);
    return x;
}

long CControlSprite::GetPositionY() {
    long x = 0, y = 0;
    GetPos(x, y);
    return y;
}
