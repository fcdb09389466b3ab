#pragma once
// CSprite: equal frames cut out of one sheet bitmap, shown one after the
// other in a canvas placed into a dialog. Its frame timer draws the current
// frame onto the canvas bitmap and steps by the playing mode in the low six
// bits of the flags:
//   1  loop from the last frame back to frame 0
//   2  stop on the last frame
//   4  stop after the last frame and go back to frame 0
//   8  back and forth without end
//   16 there and back once, stopping on frame 0
#include <vector>

#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/controls/canvas.h"
#include "basekit/render/rect.h"
#include "basekit/export.h"

class Bitmap;
class CDialog;

class BASEKIT_API CSprite : public CTimer {
public:
    enum Status { kStopped = 0, kForward = 1, kBackward = 2 };
    // Bit of the flags that Create always sets.
    static constexpr long kCreatedFlag = 0x80;

    CSprite();
    // Draws and steps only for its own period while the current frame is in
    // the table.
    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    // Takes the canvas out of the dialog and frees the canvas bitmap.
    ~CSprite() override;

    // The frames are the table's entries up to the first whose x or y is -1,
    // or, without a table, the sheet cut into frames from the left along its
    // top. A frame width or height below 1 takes the sheet's. Without a dialog
    // the canvas is made but shown nowhere. 0 without a sheet, else 1.
    long Create(CDialog* dialog, Bitmap* sheet, const TPoint* frames, long frameWidth, long frameHeight, long x, long y,
                long flags, long delay, long userValue);

    void SetPosition(long x, long y);
    void SetRelativePosition(long dx, long dy);
    // The frame size, the canvas and its bitmap; sizes below 1 are refused.
    void SetSize(long width, long height);
    // Ignored outside 0 .. frame count - 1.
    void SetCurrentFrame(long frame);
    // Ignored below 1; otherwise the timer moves to the new period.
    void SetFrameDelay(long delay);
    // Ignored for anything but kStopped, kForward and kBackward.
    void SetAnimationStatus(long status);
    void SetBaseFlag(long flags);
    void ClearBaseFlag(long flags);
    long CheckBaseFlag(long flags) const { return (m_flags & flags) != 0 ? 1 : 0; }

    long GetPositionX() const { return m_x; }
    long GetPositionY() const { return m_y; }
    long GetWidth() const { return m_width; }
    long GetHeight() const { return m_height; }

private:
    // Undoes Create: the canvas leaves the dialog, the canvas bitmap and the
    // frames go, the timer stops.
    void Free();
    void DrawCurrentFrame();
    void Step();

    Bitmap* m_sheet = nullptr;
    long m_flags = 0;
    [[maybe_unused]] long m_userValue = 0;  // stored for the owner, never read here
    std::vector<TPoint> m_frames;
    long m_currentFrame = 0;
    long m_frameWidth = 0;
    long m_frameHeight = 0;
    long m_width = 0;
    long m_height = 0;
    long m_x = 0;
    long m_y = 0;
    long m_frameDelay = 0;
    long m_status = kStopped;
    Bitmap* m_canvasBitmap = nullptr;
    Canvas m_canvas;
    CDialog* m_dialog = nullptr;
};
