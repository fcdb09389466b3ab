/*
 * Plays an animation whose frames lie in a grid on one bitmap. Create works out the frame
 * positions and puts a static control into the dialog; Start chooses the first frame and arms a
 * timer; each timer pass draws the current frame and then picks the next. The end of a run stops
 * the timer, hides the control if it should not be seen when idle, and reports to the callback.
 * Playing, drawing and moving do nothing while static_ is null, that is, before a successful
 * Create and after Destroy.
 */
#include "common/gui/animationcontrol.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "common.animationcontrol")

// The add flags of the animation's control and of the one kept in front.
constexpr long kAddFlags = 0x4000;
constexpr size_t kBitmapNameSize = 260;

// A 32-bit value of the item as the signed step it stands for.
long Signed(unsigned long value) { return static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(value))); }

}  // namespace

CAnimationControl::CAnimationControl() = default;

CAnimationControl::~CAnimationControl() { Destroy(); }

// Returns 1 on success. Every failure leaves static_ null, so the other methods stay without
// effect. The dialog pointer is kept and used again by Destroy, so the dialog must still exist
// then.
int CAnimationControl::Create(CResData* resources, const char* name, CDialog* dialog, int visible, Callback callback,
                              void* argument, int enter) {
    // A second Create starts afresh.
    Destroy();
    name_ = name ? name : "";
    callback_ = callback;
    argument_ = argument;
    dialog_ = dialog;
    visibleWhenIdle_ = visible;
    if (!resources || !name) return Logger().Error("CAnimationControl::Create(): Unable to get animation.");

    if (enter && !resources->EnterDataChunk())
        return Logger().Error("CAnimationControl::Create(): Unable to enter data chunk.");
    char bitmapName[kBitmapNameSize] = {};
    unsigned long count = 0, deltaX = 0, deltaY = 0;
    int unused = 0;
    const long found =
        resources->GetItem(name, KSTRING, static_cast<long>(kBitmapNameSize), bitmapName, KULONG, &originalX_, KULONG,
                           &originalY_, KULONG, &frameWidth_, KULONG, &frameHeight_, KULONG, &count, KULONG,
                           &frameDelay_, KULONG, &deltaX, KULONG, &deltaY, KBOOL, &unused, KEND);
    if (!found) {
        // The chunk entered above is left on this path too, so the caller's position in the
        // resources stays balanced.
        if (enter) resources->ExitDataChunk();
        return Logger().Error("CAnimationControl::Create(): Unable to get animation.");
    }
    // The steps are read as unsigned values: 4294967293 becomes -3 and moves the control three to
    // the left per frame.
    deltaX_ = Signed(deltaX);
    deltaY_ = Signed(deltaY);
    std::string inFront;
    // The eleventh string is optional and names a control that has to stay in front of the
    // animation.
    if (resources->FindItem(name) && resources->GetNumStrings() > 10 && resources->GetString(10))
        inFront = resources->GetString(10);
    if (enter && !resources->ExitDataChunk())
        return Logger().Error("CAnimationControl::Create(): Unable to exit data chunk.");

    source_ = resources->GetBm(bitmapName, nullptr, nullptr);
    if (!source_) return Logger().Error("CAnimationControl::Create(): Unable to get source bitmap.");
    // A frame size of 0 would divide by zero below, and a count of 0 would leave no frame to draw.
    if (frameWidth_ == 0 || frameHeight_ == 0 || count == 0) {
        return Logger().Error("CAnimationControl::Create(): Animation %s has frames of %lu x %lu, %lu of them.",
                              name_.c_str(), frameWidth_, frameHeight_, count);
    }
    // A negative size is raised to 0 first, since the cast would turn it into a huge width.
    const unsigned long width = static_cast<unsigned long>(std::max(source_->GetWidth(), 0));
    const unsigned long height = static_cast<unsigned long>(std::max(source_->GetHeight(), 0));
    const unsigned long perRow = width / frameWidth_;
    if (perRow == 0) return 0;
    // Every frame must lie inside the picture.
    const unsigned long rows = height / frameHeight_;
    // A bitmap of 200 x 100 with frames of 50 x 50 has 4 per row and 2 rows, so up to 8 frames are
    // accepted. Frame 5 then starts at x 50, y 50.
    if (count > perRow * rows) {
        return Logger().Error(
            "CAnimationControl::Create(): %lu frames of %lu x %lu do not fit the bitmap %s (%lu x %lu).", count,
            frameWidth_, frameHeight_, bitmapName, width, height);
    }
    frames_.reset(new (std::nothrow) Frame[count]);
    if (!frames_) return Logger().Error("CAnimationControl::Create(): Unable to allocate frames.");
    numFrames_ = count;
    for (unsigned long i = 0; i < count; ++i)
        frames_[i] = Frame{frameWidth_ * (i % perRow), frameHeight_ * (i / perRow)};

    static_.reset(new (std::nothrow) CStatic);
    if (!static_ ||
        !static_->Create("", static_cast<long>(originalX_), static_cast<long>(originalY_),
                         static_cast<long>(frameWidth_), static_cast<long>(frameHeight_), CNTRL_HASBITMAP)) {
        static_.reset();
        return Logger().Error("CAnimationControl::Create(): Unable to create Static control for animation");
    }
    if (dialog_) dialog_->AddCntrl(static_.get(), kAddFlags);

    long frontId = 0;
    if (!inFront.empty() && dialog_ && resources->GetResId(inFront.c_str(), &frontId)) {
        // Taken out and added again, the control lies in front of the animation.
        CControlBase* front = dialog_->GetCtrl(frontId);
        if (front && dialog_->RemoveCntrl(front)) dialog_->AddCntrl(front, kAddFlags);
    }
    static_->SetBitmap(source_, source_, source_, source_);
    if (visibleWhenIdle_)
        Draw();
    else
        static_->SetState(XGUI_HIDDEN);
    return 1;
}

// Also called by Create and the destructor, so it must work when nothing was built. The timers go
// first, and the control leaves the dialog before it is deleted, so the dialog keeps no pointer to
// it.
int CAnimationControl::Destroy() {
    RemoveAllTimers();
    timerPeriod_ = 0;
    animating_ = 0;
    frames_.reset();
    numFrames_ = 0;
    currentFrame_ = 0;
    if (static_) {
        if (dialog_) dialog_->RemoveCntrl(static_.get());
        static_.reset();
    }
    return 1;
}

// ---- drawing ----

void CAnimationControl::Draw() {
    if (!static_ || currentFrame_ >= numFrames_) return;
    // Drawing brings back a control that was hidden for being idle, but not one hidden through
    // Hide, which sets hidden_.
    if (static_->GetState() == XGUI_HIDDEN && !hidden_) static_->SetState(XGUI_RELEASED);
    const Frame& frame = frames_[currentFrame_];
    // One pixel more than the frame, as far as the picture reaches.
    const unsigned long w = std::min(frameWidth_ + 1, static_cast<unsigned long>(source_->GetWidth()) - frame.x);
    // With a bitmap height of 100 and frames of 50, the upper row gets 51 and the lower row, at y
    // 50, gets the 50 that are left.
    const unsigned long h = std::min(frameHeight_ + 1, static_cast<unsigned long>(source_->GetHeight()) - frame.y);
    clip_.SetXYWH(static_cast<long>(frame.x), static_cast<long>(frame.y), static_cast<long>(w), static_cast<long>(h));
    static_->SetBkgClip(&clip_);
    static_->Invalidate();
    if (deltaX_ || deltaY_) {
        // The place the control left is painted again.
        long x = previousX_, y = previousY_, cw = 0, ch = 0;
        static_->GetSize(cw, ch);
        // The stored position is relative to the dialog, so the dialog's own position is added for
        // the renderer.
        if (dialog_) {
            x += dialog_->GetX();
            y += dialog_->GetY();
        }
        Render::Instance().InvalidateArea(render::Rectangle<int>(static_cast<int>(x), static_cast<int>(y),
                                                                 static_cast<int>(cw), static_cast<int>(ch)));
    }
}

// ---- playing ----

void CAnimationControl::StopTimer() {
    // The timer is removed by its period, which is why the period is remembered; 0 means that none
    // is running.
    if (timerPeriod_) RemoveTimer(timerPeriod_);
    timerPeriod_ = 0;
    animating_ = 0;
}

void CAnimationControl::Report(ANIMSTATE state) {
    if (callback_) callback_(argument_, this, state);
}

void CAnimationControl::Start(ANIMSTYLE style, int animate, long startFrame) {
    if (!static_) return;
    if (style != ANIMSTYLE_KEEP) style_ = style;
    reverse_ = 0;
    RemoveAllTimers();
    timerPeriod_ = 0;
    // Without animation the end is shown and reported at once. Ping-pong has no end to jump to, so
    // it is played regardless.
    if (!animate && style_ != ANIMSTYLE_PINGPONG) {
        animating_ = 0;
        // A forward run rests on its last frame, the three styles below on frame 0.
        if (style_ == ANIMSTYLE_FORWARD)
            currentFrame_ = numFrames_ - 1;
        else if (style_ == ANIMSTYLE_FORTHANDBACK || style_ == ANIMSTYLE_BACKWARD || style_ == ANIMSTYLE_LOOP)
            currentFrame_ = 0;
        Draw();
        Report(ANIMSTATE_ENDED);
        return;
    }
    // The backward start follows the argument, not the stored style.
    currentFrame_ = style == ANIMSTYLE_BACKWARD ? numFrames_ - 1 : 0;
    // A start frame of -1 or one out of range is ignored and the default start stays.
    if (startFrame != -1 && startFrame >= 0 && static_cast<unsigned long>(startFrame) < numFrames_)
        currentFrame_ = static_cast<unsigned long>(startFrame);
    animating_ = 1;
    // A delay of 0 starts no timer (the frame timers ignore it).
    if (AddTimer(frameDelay_, false, false)) timerPeriod_ = frameDelay_;
}

void CAnimationControl::Stop() {
    if (!static_) return;
    StopTimer();
    // Drawing can make the control visible again, so a caller that wants it hidden has to hide it
    // after Stop.
    Draw();
}

void CAnimationControl::StopAndShowFrame(unsigned long frame) {
    if (!static_ || frame >= numFrames_) return;
    currentFrame_ = frame;
    Stop();
}

void CAnimationControl::StopAndHide() {
    if (!static_) return;
    StopTimer();
    static_->SetState(XGUI_HIDDEN);
}

// Hiding follows Stop, whose drawing would undo it. The report comes last, so a callback that
// starts the animation again is not overruled.
void CAnimationControl::Finish(ANIMSTATE state) {
    Stop();
    if (!visibleWhenIdle_) static_->SetState(XGUI_HIDDEN);
    Report(state);
}

// Draws first and steps afterwards. With 3 forward frames the passes draw 0, 1 and 2; the third
// steps to 3, is set back to 2 and finishes. Start does not draw, so the first frame appears after
// one delay.
void CAnimationControl::TimerHandler(unsigned long, unsigned long, bool) {
    if (!static_ || numFrames_ == 0) return;
    if (deltaX_ || deltaY_) {
        // The old position is saved before the move because Draw repaints the area the control
        // left.
        static_->GetPos(previousX_, previousY_);
        static_->SetPos(previousX_ + deltaX_, previousY_ + deltaY_);
    }
    Draw();
    // Tested after drawing, so the frame to stop at is on screen; -1 means no such frame.
    if (stopAt_ != -1 && static_cast<unsigned long>(stopAt_) == currentFrame_) {
        Finish(ANIMSTATE_ENDED);
        return;
    }
    const bool steps = style_ == ANIMSTYLE_FORTHANDBACK || style_ == ANIMSTYLE_FORWARD || style_ == ANIMSTYLE_PINGPONG;
    if (steps) currentFrame_ = reverse_ ? currentFrame_ - 1 : currentFrame_ + 1;
    if (currentFrame_ >= numFrames_ && style_ != ANIMSTYLE_BACKWARD) {
        currentFrame_ = numFrames_ - 1;
        if (style_ == ANIMSTYLE_FORTHANDBACK || style_ == ANIMSTYLE_PINGPONG) {
            // The index was set back to the last frame, so that frame is drawn twice at the turn:
            // 3 frames going forth and back show 0, 1, 2, 2, 1, 0.
            reverse_ = 1;
        } else {
            Finish(ANIMSTATE_ENDED);
            return;
        }
    }
    // Backward runs test for 0 before stepping down, which keeps the unsigned index from wrapping;
    // 3 frames are drawn as 2, 1, 0.
    if (style_ == ANIMSTYLE_BACKWARD) {
        if (currentFrame_ == 0) {
            Finish(ANIMSTATE_ENDED);
            return;
        }
        --currentFrame_;
    }
    if (currentFrame_ == 0 && reverse_ && (style_ == ANIMSTYLE_FORTHANDBACK || style_ == ANIMSTYLE_PINGPONG)) {
        if (style_ == ANIMSTYLE_PINGPONG) {
            // Ping-pong turns here without drawing frame 0 twice: after 0, 1, 2, 2, 1 come 0 and
            // 1.
            reverse_ = 0;
        } else {
            Stop();
            // Set after Stop has drawn frame 0, so the picture stays on frame 0 while the index
            // rests on the last one.
            currentFrame_ = numFrames_ - 1;
            if (!visibleWhenIdle_) static_->SetState(XGUI_HIDDEN);
            Report(ANIMSTATE_ENDED);
            return;
        }
    }
    if (style_ == ANIMSTYLE_LOOP) {
        currentFrame_ = (currentFrame_ + 1) % numFrames_;
        // A loop reports each wrap but keeps its timer; if it was hidden here, the next pass's
        // Draw shows it again.
        if (currentFrame_ == 0) {
            if (!visibleWhenIdle_) static_->SetState(XGUI_HIDDEN);
            Report(ANIMSTATE_WRAPPED);
        }
    }
}

// ---- the control ----

void CAnimationControl::Hide() {
    if (!static_) return;
    // The flag outlasts the state change: later passes keep drawing and stepping, yet the control
    // stays hidden until Show.
    hidden_ = 1;
    static_->SetState(XGUI_HIDDEN);
    static_->Invalidate();
}

void CAnimationControl::Show() {
    if (!static_) return;
    hidden_ = 0;
    static_->SetState(XGUI_RELEASED);
    static_->Invalidate();
}

void CAnimationControl::SetPos(long x, long y) {
    if (!static_) return;
    long cx = 0, cy = 0;
    static_->GetPos(cx, cy);
    // The value -1 keeps a coordinate, so (-1, 40) changes only y.
    static_->SetPos(x == -1 ? cx : x, y == -1 ? cy : y);
    static_->Invalidate();
}

void CAnimationControl::GetPos(long& x, long& y) {
    // Without a control x and y keep what the caller put in them.
    if (static_) static_->GetPos(x, y);
}

// The comparison ignores case, and a null name matches nothing.
int CAnimationControl::Is(const char* name) const { return name && xStricmp(name, name_.c_str()) == 0 ? 1 : 0; }

void CAnimationControl::SetAnimationCtrlFlags(long flags) {
    if (static_) static_->SetFlag(flags);
}

// SetFlag only adds bits: the control's own removal clears them.
void CAnimationControl::ClearAnimationCtrlFlags(long flags) {
    if (static_) static_->RemoveFlag(flags);
}
