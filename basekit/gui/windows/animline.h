#pragma once
// Control animations: the records of a control's animation lines, the step
// of a state animation's frame cursor and the state machine of the lines.
// Animation lines are small scripts that wait a random time, play an
// animation once, wait again and go on with one of their named follow-up
// lines. Each state's list owns its lines; the names are copies, so the
// resource data that gave them may be freed while the control lives.
#include <cstdint>
#include <string>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/export.h"

class BitmapClip;
class CTimer;
struct TCntrlAnim;

// One follow-up of a line: the name of the line to go on with.
struct BASEKIT_API TAnimLineNext {
    std::string name;
    long conditions[6] = {};  // always empty in this system
};

struct BASEKIT_API TAnimLine {
    TAnimLine() = default;
    TAnimLine(const TAnimLine&) = delete;
    TAnimLine& operator=(const TAnimLine&) = delete;
    ~TAnimLine();

    long step = 0;  // 0 to 8
    Tick start;
    unsigned long wait = 0;  // the random delay of the waiting steps, ms
    std::string name;
    long conditions[4] = {};  // always empty in this system
    unsigned long minBefore = 0;
    unsigned long maxBefore = 0;
    long reserved = 0;
    TCntrlAnim* anim = nullptr;  // not owned; null for a line that only waits
    unsigned long minAfter = 0;
    unsigned long maxAfter = 0;
    CLList next;  // TAnimLineNext records, owned
};

// How a line sets the animation mode and the ping-pong direction (0
// forward, 1 backward) of its state.
struct BASEKIT_API TPMode {
    long* mode = nullptr;
    long* direction = nullptr;
};

// Appends a follow-up record named name to list; false after its error
// line when out of memory.
BASEKIT_API bool InsertAnimLineNext(CLList& list, const char* name);
// Releases the lines of a line list (the list stays, empty).
BASEKIT_API void FreeAnimLineList(CLList& lines);

// Moves the frame cursor of anim one step in mode, with the state's
// direction; returns the frame the cursor then stands on, or null.
BASEKIT_API const BitmapClip* StepAnimFrame(TCntrlAnim& anim, long mode, long& direction);
// Puts the frame cursor on the first frame and returns that frame (or null).
BASEKIT_API const BitmapClip* RewindAnim(TCntrlAnim& anim);

// Runs at most five steps of one state's lines, stopping at the first step
// that has to wait. timer owns the frame timers of the line animations;
// flag is the state's animation flag in flags.
BASEKIT_API void RunAnimLines(CTimer& timer, uint32_t& flags, const BitmapClip*& stateBitmap, TCntrlAnim*& stateAnim,
                  TAnimLine*& current, CLList*& lines, TPMode& mode, uint32_t flag);
