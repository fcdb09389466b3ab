// CSprite: creation, the frame timer and the playing modes.
#include "basekit/gui/dialogs/sprite.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "basekit/foundation/logging/log.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "render.sprite")

constexpr long kModeMask = 63;
// The modes are single bits but are compared as whole values after masking. A combination such as
// 1 | 2 = 3 matches none of them, and Step then leaves the frame where it is.
constexpr long kModeLoop = 1;
constexpr long kModeStopOnLast = 2;
constexpr long kModeStopAtFirst = 4;
constexpr long kModeBackAndForth = 8;
constexpr long kModeThereAndBack = 16;

// Guards the casts from long to int for bitmap sizes and blit positions, which could change the
// value where long is wider than int.
bool FitsInt(long value) { return value >= INT_MIN && value <= INT_MAX; }

// A frame-sized bitmap for the canvas, cleared to transparent; NULL when
// the size does not make one.
Bitmap* MakeCanvasBitmap(long width, long height) {
    if (!FitsInt(width) || !FitsInt(height)) return nullptr;
    return BitmapManager::Instance().Create(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace

CSprite::CSprite() = default;

CSprite::~CSprite() { Free(); }

void CSprite::Free() {
    // The canvas is invalidated while it still belongs to the dialog, then removed and detached
    // from its parent.
    if (m_dialog) {
        m_canvas.Invalidate();
        m_dialog->RemoveCntrl(&m_canvas);
        m_canvas.SetParent(0, nullptr);
        m_dialog = nullptr;
    }
    m_canvas.SetBitmap(nullptr);
    if (m_canvasBitmap) BitmapManager::Instance().Destroy(m_canvasBitmap);
    m_frames.clear();
    RemoveAllTimers();
}

// Starts with Free, so an earlier animation is gone even when this call fails.
long CSprite::Create(CDialog* dialog, Bitmap* sheet, const TPoint* frames, long frameWidth, long frameHeight, long x,
                     long y, long flags, long delay, long userValue) {
    Free();
    if (!sheet) return Logger().Error("CSprite::Create: No sheet bitmap.");
    // The sheet is only referred to: Free does not destroy it, and each drawn frame reads from it,
    // so it must outlive the animation.
    m_sheet = sheet;
    // A frame size below 1 stands for the full width or height of the sheet.
    m_frameWidth = frameWidth < 1 ? sheet->GetWidth() : frameWidth;
    m_frameHeight = frameHeight < 1 ? sheet->GetHeight() : frameHeight;
    m_width = m_frameWidth;
    m_height = m_frameHeight;
    m_flags = flags | kCreatedFlag;
    m_userValue = userValue;
    m_x = x;
    m_y = y;
    m_status = kForward;
    m_currentFrame = 0;
    m_frameDelay = delay;
    AddTimer(static_cast<unsigned long>(delay));

    if (frames) {
        // The list has no count and must end with an entry that has -1 in x or y: (0,0), (32,0),
        // (-1,-1) gives two frames.
        for (const TPoint* frame = frames; frame->x != -1 && frame->y != -1; ++frame) m_frames.push_back(*frame);
    } else if (m_frameWidth > 0) {
        // Without a list the frames lie side by side at the top of the sheet. A sheet 100 wide
        // with frames of 32 gives three, at 0, 32 and 64; the last 4 pixels are unused.
        const long count = sheet->GetWidth() / m_frameWidth;
        for (long i = 0; i < count; ++i) m_frames.push_back(TPoint{i * m_frameWidth, 0});
    }

    m_canvasBitmap = MakeCanvasBitmap(m_frameWidth, m_frameHeight);
    if (!m_canvasBitmap) {
        Free();
        return Logger().Error("CSprite::Create: Cannot make a canvas bitmap of %ld x %ld.", m_frameWidth,
                              m_frameHeight);
    }
    m_canvas.Create(x, y, m_frameWidth, m_frameHeight);
    m_canvas.SetBitmap(m_canvasBitmap);
    // Set only after the canvas is complete, so the Free on the failure path above does not try to
    // remove a canvas that was never added.
    m_dialog = dialog;
    if (m_dialog) m_dialog->AddCntrl(&m_canvas, XWIN_ZORDERLAST);
    return 1;
}

void CSprite::SetPosition(long x, long y) {
    m_x = x;
    m_y = y;
    m_canvas.SetPos(x, y);
}

void CSprite::SetRelativePosition(long dx, long dy) { SetPosition(m_x + dx, m_y + dy); }

void CSprite::SetSize(long width, long height) {
    if (width < 1 || height < 1) {
        Logger().Error("CSprite::SetSize: Bad size %ld x %ld.", width, height);
        return;
    }
    // The canvas bitmap stays frame-sized, so that a larger frame is not cut.
    Bitmap* bitmap = MakeCanvasBitmap(width, height);
    // The new bitmap is made before the old one is given up, so a failure leaves the sprite as it
    // was.
    if (!bitmap) {
        Logger().Error("CSprite::SetSize: Cannot make a canvas bitmap of %ld x %ld.", width, height);
        return;
    }
    m_canvas.SetBitmap(bitmap);
    if (m_canvasBitmap) BitmapManager::Instance().Destroy(m_canvasBitmap);
    m_canvasBitmap = bitmap;
    // Later blits copy this size from the sheet, so the picture is not scaled. The frame positions
    // computed in Create stay the same.
    m_frameWidth = m_width = width;
    m_frameHeight = m_height = height;
    m_canvas.SetSize(width, height);
}

// An index out of range is ignored. The new frame appears with the next timer tick, as nothing is
// drawn here.
void CSprite::SetCurrentFrame(long frame) {
    if (frame >= 0 && frame < static_cast<long>(m_frames.size())) m_currentFrame = frame;
}

void CSprite::SetFrameDelay(long delay) {
    if (delay < 1) return;
    // The timer is identified by its period, so it must be removed before m_frameDelay changes.
    RemoveTimer(static_cast<unsigned long>(m_frameDelay));
    m_frameDelay = delay;
    AddTimer(static_cast<unsigned long>(delay));
}

// Unknown values are ignored and the frame is kept. Restarting a sprite that stopped on its last
// frame in mode 2 therefore stops it again at the next tick, unless the frame is set back too.
void CSprite::SetAnimationStatus(long status) {
    if (status == kStopped || status == kForward || status == kBackward) m_status = status;
}

// The playing mode shares this word: adding 4 to a sprite in mode 1 gives 5, which is no mode.
// Clear the old mode bit before setting another.
void CSprite::SetBaseFlag(long flags) {
    m_flags |= flags;
    m_canvas.Invalidate();
}

void CSprite::ClearBaseFlag(long flags) {
    m_flags &= ~flags;
    m_canvas.Invalidate();
}

void CSprite::TimerHandler(unsigned long period, unsigned long, bool) {
    // Timers are told apart by their 32-bit period.
    if (static_cast<uint32_t>(period) != static_cast<uint32_t>(m_frameDelay)) return;
    // Also covers an empty frame list, so that drawing and stepping can rely on a valid index.
    if (m_currentFrame < 0 || m_currentFrame >= static_cast<long>(m_frames.size())) return;
    // Drawn before stepping, so the first tick shows the starting frame. A stopped sprite is still
    // redrawn at each tick.
    DrawCurrentFrame();
    if (m_status != kStopped) Step();
}

// The index is not checked here; TimerHandler does that before the call.
void CSprite::DrawCurrentFrame() {
    const TPoint& frame = m_frames[static_cast<size_t>(m_currentFrame)];
    if (!m_canvasBitmap || !FitsInt(frame.x) || !FitsInt(frame.y)) return;
    // Blended over what the canvas holds: the previous frame is not cleared.
    Render::Instance().Blit(m_sheet, m_canvasBitmap, 0, 0, static_cast<int>(frame.x), static_cast<int>(frame.y),
                            static_cast<int>(m_frameWidth), static_cast<int>(m_frameHeight), 255);
    m_canvas.Invalidate();
}

// Chooses the frame for the next tick. With three frames, mode 8 plays 0, 1, 2, 1, 0, 1 and so on,
// while mode 16 plays 0, 1, 2, 1, 0 and stops.
void CSprite::Step() {
    const long last = static_cast<long>(m_frames.size()) - 1;
    const bool atLast = m_currentFrame >= last;
    const bool atFirst = m_currentFrame <= 0;
    const long mode = m_flags & kModeMask;
    // The modes that turn round go both ways; the others always go forward.
    const bool backward = m_status == kBackward && (mode == kModeBackAndForth || mode == kModeThereAndBack);
    if (mode == kModeLoop) {
        m_currentFrame = atLast ? 0 : m_currentFrame + 1;
    } else if (mode == kModeStopOnLast) {
        if (atLast) {
            m_status = kStopped;
        } else {
            ++m_currentFrame;
        }
    } else if (mode == kModeStopAtFirst) {
        // The sprite stops but still moves to frame 0, which the next tick draws, so it comes to
        // rest on the first frame.
        if (atLast) m_status = kStopped;
        m_currentFrame = atLast ? 0 : m_currentFrame + 1;
    } else if ((mode == kModeBackAndForth || mode == kModeThereAndBack) && !backward) {
        if (!atLast) {
            ++m_currentFrame;
        } else {
            // A single frame has no frame before it to turn round to.
            m_status = kBackward;
            m_currentFrame = std::max(last - 1, 0L);
        }
    } else if (backward) {
        if (!atFirst) {
            --m_currentFrame;
        } else if (mode == kModeBackAndForth) {
            m_status = kForward;
            // Frame 0 has just been drawn, so the way forward goes on with frame 1; with a single
            // frame last is 0 and the index stays 0.
            m_currentFrame = std::min(1L, last);
        } else {
            m_status = kStopped;
        }
    }
}
