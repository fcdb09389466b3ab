#pragma once
// Process globals and the calling thread's record for benchmarks and fuzz
// targets that need a comm context, made once and kept for the whole run.
#include "basekit/foundation/globals.h"
#include "basekit/foundation/threadlocal.h"

inline void EnsureThreadRecord() {
    static bool done = [] {
        if (!glb) glb = new SGlobals;
        if (!sglb) sglb = new SSysGlobals;
        xThreadLocalData_GlobalInit();
        return true;
    }();
    (void)done;
    if (!xThreadLocalData_Get()) xThreadLocalData_LocalInit();
}
