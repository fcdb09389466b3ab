#pragma once
// Process globals and the calling thread's record for tests, benchmarks and
// fuzz targets that need a comm context.
#include <memory>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/threads/threadlocal.h"

// Made once and kept for the whole run.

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

namespace testenv {

// Creates and installs glb and sglb and the thread-local key and record of
// the calling thread; undoes all of it when destroyed.
class GlobalsScope {
public:
    GlobalsScope() : globals_(new SGlobals), sysGlobals_(new SSysGlobals), oldGlb_(glb), oldSglb_(sglb) {
        glb = globals_.get();
        sglb = sysGlobals_.get();
        xThreadLocalData_GlobalInit();
        xThreadLocalData_LocalInit();
    }
    ~GlobalsScope() {
        if (xThreadLocalData_Get()) xThreadLocalData_LocalExit();
        xThreadLocalData_GlobalExit();
        glb = oldGlb_;
        sglb = oldSglb_;
    }
    GlobalsScope(const GlobalsScope&) = delete;
    GlobalsScope& operator=(const GlobalsScope&) = delete;

private:
    std::unique_ptr<SGlobals> globals_;
    std::unique_ptr<SSysGlobals> sysGlobals_;
    SGlobals* oldGlb_;
    SSysGlobals* oldSglb_;
};

// Takes glb and sglb away, as in a process that never made them, and puts
// back what was there when destroyed. Earlier tests may have left globals
// for threads that outlive them (pool workers): those must be idle.
class NoGlobalsScope {
public:
    NoGlobalsScope() : oldGlb_(glb), oldSglb_(sglb) {
        glb = nullptr;
        sglb = nullptr;
    }
    ~NoGlobalsScope() {
        glb = oldGlb_;
        sglb = oldSglb_;
    }
    NoGlobalsScope(const NoGlobalsScope&) = delete;
    NoGlobalsScope& operator=(const NoGlobalsScope&) = delete;

private:
    SGlobals* oldGlb_;
    SSysGlobals* oldSglb_;
};

} // namespace testenv
