// CControlBase: state animations and animation lines. Each of the released,
// pressed and highlight states can show the frames of an animation moved by
// a frame timer whose period is the animation's delay; animation lines run
// on the shared 20 ms timer.
#include <new>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/animline.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/windowbase.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.controlbase")

// The period of the timer that runs the animation lines.
constexpr unsigned long kLinePeriod = 20;

// The index of an animating state (released 0, pressed 1, highlight 2) and
// its flag; -1 for the others.
int AnimatingIndex(long state) {
    switch (state) {
    case XGUI_RELEASED: return 0;
    case XGUI_PRESSED: return 1;
    case XGUI_HIGHLIGHT: return 2;
    default: return -1;
    }
}

constexpr uint32_t kAnimFlag[3] = {CNTRL_ANIMNORMAL, CNTRL_ANIMPRESSED, CNTRL_ANIMHIGHLIGHT};

const BitmapClip* FrameAtCursor(const TCntrlAnim* anim) {
    return anim && anim->frames ? static_cast<const BitmapClip*>(anim->frames->Get()) : nullptr;
}

} // namespace

void CControlBase::TimerHandler(unsigned long period, unsigned long, bool) {
    if (period == kLinePeriod) AnimLineHandlerAll();
    // Frames move only in a shown window; a control that is in no window
    // yet does not animate.
    if (!m_parentWindow || m_parentWindow->IsHidden()) return;
    const int index = AnimatingIndex(m_state);
    if (index < 0 || !(m_flags & kAnimFlag[index]) || m_animMode[index] == ANIM_STOP) return;
    TCntrlAnim* anim = m_stateAnim[index];
    if (!anim || static_cast<unsigned long>(anim->delay) != period) return;
    if (const BitmapClip* frame = StepAnimFrame(*anim, m_animMode[index], m_pingPong[index])) {
        m_stateBitmap[index] = frame;
    }
    Invalidate();
}

long CControlBase::SetAnimBitmap(TCntrlAnim* anim, long state, long mode) {
    if (!anim) return 1;
    int index = AnimatingIndex(state);
    if (index >= 0) {
        m_flags |= kAnimFlag[index];
        m_animMode[index] = mode;
        m_pingPong[index] = 0;
    } else if (state == XGUI_DISABLED) {
        index = STATE_DISABLED_INDEX;  // shows its current frame and never moves
    } else {
        return 1;
    }
    m_stateAnim[index] = anim;
    m_stateBitmap[index] = FrameAtCursor(anim);
    AddTimer(static_cast<unsigned long>(anim->delay), false, false);
    return 1;
}

long CControlBase::SetFrameRate(long state, long delay) {
    const int first = AnimatingIndex(state);
    if (first < 0) return 1;
    // Released passes the delay on to pressed and highlight, pressed to
    // highlight. The delay is written into the shared animation.
    static const int kCascade[3][3] = {{0, 1, 2}, {1, 2, -1}, {2, -1, -1}};
    for (int index : kCascade[first]) {
        if (index < 0) break;
        if (!(m_flags & kAnimFlag[index])) continue;
        TCntrlAnim* anim = m_stateAnim[index];
        if (!anim) return 0;
        RemoveTimer(static_cast<unsigned long>(anim->delay));
        anim->delay = delay;
        AddTimer(static_cast<unsigned long>(delay), false, false);
    }
    return 1;
}

long CControlBase::SetAnimLine(long type, char* name, unsigned long minBefore, unsigned long maxBefore,
                               TCntrlAnim* anim, unsigned long minAfter, unsigned long maxAfter, char* next1,
                               char* next2, char* next3, char* next4, char* next5) {
    int index;
    switch (type) {
    case XGUI_PRESSED: index = STATE_PRESSED_INDEX; break;
    case XGUI_RELEASED: index = STATE_RELEASED_INDEX; break;
    case XGUI_HIGHLIGHT: index = STATE_HIGHLIGHT_INDEX; break;
    case XGUI_DISABLED: index = STATE_DISABLED_INDEX; break;  // stored, never run
    default: return Logger().Error("CControlBase::SetAnimLine: Invalid type.");
    }
    if (!m_animLines[index]) {
        m_animLines[index] = new (std::nothrow) CLList;
        if (!m_animLines[index]) return Logger().Error("CControlBase::SetAnimLine: Out of memory.");
    }
    auto* line = new (std::nothrow) TAnimLine;
    if (!line) return Logger().Error("CControlBase::SetAnimLine: Out of memory.");
    line->start = Tick();
    line->name = name ? name : "";
    line->minBefore = minBefore;
    line->maxBefore = maxBefore;
    line->anim = anim;
    line->minAfter = minAfter;
    line->maxAfter = maxAfter;
    for (char* next : {next1, next2, next3, next4, next5}) {
        if (next && !SetAnimLine_InsertNewAnimLine(&line->next, next)) {
            delete line;
            return Logger().Error("CControlBase::SetAnimLine: Out of memory.");
        }
    }
    if (!m_animLines[index]->InsertLast(line)) {
        delete line;
        return Logger().Error("CControlBase::SetAnimLine: Out of memory.");
    }
    AddTimer(kLinePeriod, false, false);
    return 1;
}

long CControlBase::SetAnimLine_InsertNewAnimLine(CLList* list, char* name) {
    return list && InsertAnimLineNext(*list, name) ? 1 : 0;
}

void CControlBase::AnimLineHandler(const BitmapClip*& stateBitmap, TCntrlAnim*& stateAnim, TAnimLine*& currentLine,
                                   CLList*& lines, TPMode& mode, long flag) {
    RunAnimLines(*this, m_flags, stateBitmap, stateAnim, currentLine, lines, mode, static_cast<uint32_t>(flag));
}

void CControlBase::AnimLineHandlerAll() {
    for (int index : {STATE_RELEASED_INDEX, STATE_PRESSED_INDEX, STATE_HIGHLIGHT_INDEX}) {
        TPMode mode{&m_animMode[index], &m_pingPong[index]};
        AnimLineHandler(m_stateBitmap[index], m_stateAnim[index], m_currentLine[index], m_animLines[index], mode,
                        static_cast<long>(kAnimFlag[index]));
    }
}

void CControlBase::DeleteAnimLines() {
    for (CLList*& lines : m_animLines) {
        if (!lines) continue;
        FreeAnimLineList(*lines);
        delete lines;
        lines = nullptr;
    }
    for (TAnimLine*& line : m_currentLine) line = nullptr;
}
