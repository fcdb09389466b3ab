#pragma once
// The records of a control's animation lines: small scripts that wait a
// random time, play an animation once, wait again and go on with one of
// their named follow-up lines. Each state's list owns its lines.
#include "basekit/foundation/threads/tick.h"

class CLList;
struct TCntrlAnim;

// One follow-up of a line: the name of the line to go on with. The name is
// not copied: the caller keeps it valid for the control's life.
struct TAnimLineNext {
    char* name = nullptr;
    long conditions[6] = {};  // always empty in this system
};

struct TAnimLine {
    long step = 0;  // 0 to 8
    Tick start;
    unsigned long wait = 0;  // the random delay of the waiting steps, ms
    char* name = nullptr;    // not copied
    long conditions[4] = {};  // always empty in this system
    unsigned long minBefore = 0;
    unsigned long maxBefore = 0;
    long reserved = 0;
    TCntrlAnim* anim = nullptr;  // not owned; null for a line that only waits
    unsigned long minAfter = 0;
    unsigned long maxAfter = 0;
    CLList* next = nullptr;  // TAnimLineNext records, owned
};

// How a line sets the animation mode and the ping-pong direction of its
// state.
struct TPMode {
    long* mode = nullptr;
    long* direction = nullptr;
};
