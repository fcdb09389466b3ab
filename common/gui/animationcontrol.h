#pragma once
// A frame animation in a game dialog: the frames are cut, row by row, out of
// one source picture of the resource data, shown one at a time in a static
// control that the animation adds to the dialog, and advanced by a frame
// timer in one of five play styles. The control can move by a fixed step on
// every frame; the end of a run, and each wrap of an endless loop, is told
// to a callback. One resource item, named after the animation, describes it:
//
//   Name = bitmap, x, y, frame width, frame height, frames, delay ms,
//          step x, step y, flag[, id of a control kept in front]
//
// Runs on the GUI thread only.
#include <memory>
#include <string>

#include "basekit/foundation/threads/timer.h"
#include "basekit/render/rect.h"
#include "common/export.h"

class BitmapClip;
class CDialog;
class CResData;
class CStatic;

class COMMON_API CAnimationControl : public CTimer {
public:
    enum ANIMSTYLE {
        ANIMSTYLE_FORTHANDBACK = 0,  // 0 .. last .. 0, ends on 0
        ANIMSTYLE_FORWARD = 1,       // 0 .. last, ends on the last frame
        ANIMSTYLE_BACKWARD = 2,      // last .. 0, ends on 0
        ANIMSTYLE_PINGPONG = 3,      // back and forth without end
        ANIMSTYLE_LOOP = 4,          // 0 .. last, 0 .. without end
        ANIMSTYLE_KEEP = 5,          // as an argument of Start: the stored style
    };
    enum ANIMSTATE {
        ANIMSTATE_ENDED = 0,    // the run ended (or started without animating)
        ANIMSTATE_WRAPPED = 1,  // an endless loop went back to frame 0
    };
    typedef void (*Callback)(void* argument, CAnimationControl* animation, ANIMSTATE state);

    CAnimationControl();
    CAnimationControl(const CAnimationControl&) = delete;
    CAnimationControl& operator=(const CAnimationControl&) = delete;

    ~CAnimationControl() override;

    // Builds the animation from the item called name (enter: the item lies
    // in the resource data's data chunk); 1 on success, 0 (logged) when the
    // item is missing or short, names no bitmap, or its frames are empty or
    // do not fit the bitmap. A frame wider than the bitmap gives 0 without
    // a log line.
    int Create(CResData* resources, const char* name, CDialog* dialog, int visible, Callback callback, void* argument,
               int enter);
    // Stops, takes the control out of the dialog and frees it; always 1.
    int Destroy();

    // Plays in the style from the start frame (-1: the style's first frame);
    // without animate, shows the style's end frame and reports the end.
    void Start(ANIMSTYLE style, int animate, long startFrame);
    void Stop();
    void StopAndShowFrame(unsigned long frame);
    void StopAndHide();
    // The run ends after drawing this frame; -1 clears it.
    void StopAtFrame(long frame) { stopAt_ = frame; }
    void Hide();
    void Show();
    // -1 keeps that coordinate.
    void SetPos(long x, long y);
    void GetPos(long& x, long& y);
    int Is(const char* name) const;
    void SetAnimationCtrlFlags(long flags);
    void ClearAnimationCtrlFlags(long flags);

    unsigned long GetOriginalPosX() const { return originalX_; }
    unsigned long GetOriginalPosY() const { return originalY_; }
    void SetDeltaX(long dx) { deltaX_ = dx; }
    void SetDeltaY(long dy) { deltaY_ = dy; }
    unsigned long GetDeltaX() const { return static_cast<unsigned long>(deltaX_); }
    unsigned long GetDeltaY() const { return static_cast<unsigned long>(deltaY_); }
    unsigned long GetNumFrames() const { return numFrames_; }
    unsigned long GetCurrentFrameNr() const { return currentFrame_; }
    // A running timer keeps its period until the next Start.
    void SetFrameDelay(unsigned long ms) { frameDelay_ = ms; }
    unsigned long GetFrameDelay() const { return frameDelay_; }
    void SetUserData(unsigned long data) { userData_ = data; }
    unsigned long GetUserData() const { return userData_; }
    int IsAnimating() const { return animating_; }
    // The control that shows the frames (null before Create).
    CStatic* GetControl() const { return static_.get(); }

protected:
    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    void Draw();

private:
    struct Frame {
        unsigned long x;
        unsigned long y;
    };
    void Finish(ANIMSTATE state);
    void Report(ANIMSTATE state);
    void StopTimer();

    Callback callback_ = nullptr;
    void* argument_ = nullptr;
    CDialog* dialog_ = nullptr;
    std::unique_ptr<CStatic> static_;
    const BitmapClip* source_ = nullptr;
    std::unique_ptr<Frame[]> frames_;
    CRect clip_;
    unsigned long frameWidth_ = 0;
    unsigned long frameHeight_ = 0;
    unsigned long originalX_ = 0;
    unsigned long originalY_ = 0;
    long deltaX_ = 0;
    long deltaY_ = 0;
    long previousY_ = 0;
    long previousX_ = 0;
    ANIMSTYLE style_ = ANIMSTYLE_FORWARD;
    unsigned long currentFrame_ = 0;
    unsigned long numFrames_ = 0;
    unsigned long frameDelay_ = 0;
    // The period of the running frame timer (0: none).
    unsigned long timerPeriod_ = 0;
    long stopAt_ = -1;
    int reverse_ = 0;
    int visibleWhenIdle_ = 0;
    std::string name_;
    unsigned long userData_ = 0;
    int hidden_ = 0;
    int animating_ = 0;
};
