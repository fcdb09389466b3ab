#pragma once
// A control that shows one frame of a picture strip: a canvas whose bitmap
// holds every frame, of which one at a time shows through the control's
// background clip. The game switches frames, place and visibility itself;
// the sprite has no timer of its own.
#include <memory>

#include "basekit/gui/controls/canvas.h"
#include "basekit/render/rect.h"
#include "common/export.h"

class Bitmap;

class COMMON_API CControlSprite : public Canvas {
public:
    CControlSprite() = default;
    CControlSprite(const CControlSprite&) = delete;
    CControlSprite& operator=(const CControlSprite&) = delete;
    // Leaves the window it is in.
    ~CControlSprite() override;

    using Canvas::Create;
    // A canvas of one frame at (x, y) showing the bitmap (not owned). The
    // frames are the list's entries up to the first whose x or y is -1, or,
    // without a list, the bitmap cut into frames along its top from the
    // left (a frame width below 1 is refused). The last three values are
    // not used. 1 on success.
    long Create(Bitmap* bitmap, const TPoint* frames, long frameWidth, long frameHeight, long x, long y, long, long,
                long);
    // Shows the frame; an index outside the frames is ignored.
    void SetCurrentFrame(long frame);
    void SetPosition(long x, long y) { SetPos(x, y); }
    long GetPositionX();
    long GetPositionY();
    void Show() { SetState(XGUI_RELEASED); }
    void Hide() { SetState(XGUI_HIDDEN); }

    long GetFrameCount() const { return m_frameCount; }
    const TPoint* GetFrames() const { return m_frames.get(); }

private:
    long m_frameCount = 0;
    std::unique_ptr<TPoint[]> m_frames;
};
