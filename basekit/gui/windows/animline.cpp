// Frame steps of state animations and the state machine of animation lines.
#include "basekit/gui/windows/animline.h"

#include <new>

#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.controlbase")

constexpr int kStepsPerCall = 5;

// Needs a frame list; the callers test for null first.
const BitmapClip* CurrentFrame(const TCntrlAnim& anim) {
    return static_cast<const BitmapClip*>(anim.frames->Get());
}

// The first line of the list named name (letter case ignored), or null.
TAnimLine* FindLine(CLList& lines, const std::string& name) {
    for (short more = lines.First(); more; more = lines.Next()) {
        auto* line = static_cast<TAnimLine*>(lines.Get());
        if (line && !xStricmp(line->name.c_str(), name.c_str())) return line;
    }
    return nullptr;
}

// The difference is unsigned, so minimum must not exceed maximum. RunAnimLines leaves out equal
// bounds, so xRand gets no span of zero.
unsigned long RandomWait(unsigned long minimum, unsigned long maximum) {
    return minimum + xRand(maximum - minimum);
}

} // namespace

// The line owns its follow records: they are deleted first, then the entries still pointing to
// them are dropped.
TAnimLine::~TAnimLine() {
    for (short more = next.First(); more; more = next.Next()) delete static_cast<TAnimLineNext*>(next.Get());
    next.KillAll();
}

// The list takes over the record only when the insertion succeeds; until then it is deleted here.
// A null name is stored as an empty one.
bool InsertAnimLineNext(CLList& list, const char* name) {
    auto* record = new (std::nothrow) TAnimLineNext;
    if (!record) return Logger().Error("CControlBase::SetAnimLine_InsertNewAnimLine: Out of memory.");
    record->name = name ? name : "";
    if (!list.InsertLast(record)) {
        delete record;
        return Logger().Error("CControlBase::SetAnimLine: Out of memory.");
    }
    return true;
}

// Deleting a line frees its follow records too. The list object itself stays, empty, with its
// owner.
void FreeAnimLineList(CLList& lines) {
    for (short more = lines.First(); more; more = lines.Next()) delete static_cast<TAnimLine*>(lines.Get());
    lines.KillAll();
}

const BitmapClip* RewindAnim(TCntrlAnim& anim) {
    if (!anim.frames) return nullptr;
    anim.frames->First();
    return CurrentFrame(anim);
}

// Moves the list's cursor by one frame and returns the frame it lands on; an unknown mode leaves
// the cursor where it is. For ping-pong, direction is 0 forwards and 1 backwards, and the turn
// takes a step of its own: three frames run 0, 1, 2, 2, 1, 0, 0, 1.
const BitmapClip* StepAnimFrame(TCntrlAnim& anim, long mode, long& direction) {
    CLList* frames = anim.frames;
    if (!frames) return nullptr;
    if (mode == ANIM_ONCE || mode == ANIM_LOOP || (mode == ANIM_PINGPONG && direction == 0)) {
        if (!frames->Next()) {
            if (mode == ANIM_LOOP) {
                frames->First();
            } else {
                if (mode == ANIM_PINGPONG) direction = 1;
                frames->Last();
            }
        }
    } else if (mode == ANIM_PINGPONG) {
        if (!frames->Prev()) {
            direction = 0;
            frames->First();
        }
    } else if (mode == ANIM_LOOPREVERSE) {
        if (!frames->Prev()) frames->Last();
    }
    return CurrentFrame(anim);
}

// Advances the current line by at most five steps a call and keeps its place in line.step between
// calls. Steps 0 and 1 pass through, 2 and 3 wait before the animation, 4 starts it, 5 waits for
// its end, 6 and 7 wait after it, and 8 picks the next line. A wait that is not over returns at
// once.
void RunAnimLines(CTimer& timer, uint32_t& flags, const BitmapClip*& stateBitmap, TCntrlAnim*& stateAnim,
                  TAnimLine*& current, CLList*& lines, TPMode& mode, uint32_t flag) {
    for (int done = 0; done < kStepsPerCall; ++done) {
        if (!current) {
            if (!lines || !lines->First()) return;
            current = static_cast<TAnimLine*>(lines->Get());
            if (!current) return;
            current->step = 0;
        }
        TAnimLine& line = *current;
        switch (line.step) {
        case 0:
        case 1:  // the line's conditions are always empty, so they hold
            ++line.step;
            break;
        case 2:
            line.start = Tick();
            if (line.maxBefore == line.minBefore) {
                line.step = 4;
            } else {
                line.wait = RandomWait(line.minBefore, line.maxBefore);
                line.step = 3;
            }
            break;
        case 3:
        case 7:
            // Shared by both waits: the increment leads from 3 to the start in 4, and from 7 to
            // the choice in 8.
            if (!line.start.Timeout(static_cast<uint32_t>(line.wait))) return;
            ++line.step;
            break;
        case 4:
            if (!line.anim) {
                line.step = 6;
                break;
            }
            stateAnim = line.anim;
            stateBitmap = RewindAnim(*stateAnim);
            flags |= flag;
            // Step 5 removes the timer by this same delay, so the delay must not change while the
            // animation runs.
            timer.AddTimer(static_cast<unsigned long>(stateAnim->delay), false, false);
            *mode.direction = 0;
            *mode.mode = ANIM_ONCE;
            line.step = 5;
            break;
        case 5: {
            TCntrlAnim* anim = line.anim;
            CLList* frames = anim ? anim->frames : nullptr;
            // No frame is moved here; the step waits until the cursor has reached the last one.
            // With four frames it returns while the number is below 3. A missing list counts as
            // finished.
            if (frames && frames->Exists() && frames->GetCurrNodeNr() < frames->GetNumNodes() - 1) return;
            if (anim) {
                timer.RemoveTimer(static_cast<unsigned long>(anim->delay));
                // The result is not stored, so stateBitmap keeps the frame it had.
                RewindAnim(*anim);
            }
            stateAnim = nullptr;
            flags &= ~flag;
            *mode.direction = 0;
            *mode.mode = ANIM_ONCE;
            line.step = 6;
            break;
        }
        case 6:
            line.start = Tick();
            if (line.maxAfter == line.minAfter) {
                line.step = 8;
            } else {
                line.wait = RandomWait(line.minAfter, line.maxAfter);
                line.step = 7;
            }
            break;
        case 8: {
            const long count = line.next.GetNumNodes();
            // Without follow records the line rests in step 8, and later calls return here again.
            if (count == 0) return;
            // Each record is one ticket in the draw, so a name entered twice has two.
            auto* chosen = static_cast<TAnimLineNext*>(line.next.Get(xRand(static_cast<unsigned long>(count))));
            const std::string name = chosen ? chosen->name : std::string();
            TAnimLine* follow = xStricmp(name.c_str(), "End") ? FindLine(*lines, name) : nullptr;
            if (!follow) {
                if (xStricmp(name.c_str(), "End")) Logger().Error("Unable to find any animation matching the name");
                stateAnim = nullptr;
                // Cleared because it points into the list that is freed next. The next call finds
                // the list empty and returns.
                current = nullptr;
                FreeAnimLineList(*lines);
                return;
            }
            current = follow;
            // Restarts the chosen line from the top, also when a line names itself as its
            // follower.
            current->step = 0;
            break;
        }
        default:
            return;
        }
    }
}
