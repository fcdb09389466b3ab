#pragma once
// Every thread that uses the foundation owns one SThreadGlobals record,
// reached through a process-wide thread-local key.
#include <map>
#include <vector>

#include "basekit/export.h"

class CLList;
class CObjPool;
namespace zr {
namespace log {
class Context;
}
} // namespace zr

// A small map of further per-thread values, keyed by address. It owns the
// values it holds.
class BASEKIT_API ThreadLocalData {
public:
    class ValueBase {
    public:
        virtual ~ValueBase() = default;
    };

    ThreadLocalData() = default;
    ~ThreadLocalData();
    ThreadLocalData(const ThreadLocalData&) = delete;
    ThreadLocalData& operator=(const ThreadLocalData&) = delete;

    ValueBase* GetValue(void* key) const;
    // Stores or replaces the value (a replaced value is not destroyed: the
    // caller disposes of it); null destroys and removes a stored value.
    void SetValue(void* key, ValueBase* value);

private:
    std::map<void*, ValueBase*> values_;
};

struct BASEKIT_API SThreadGlobals {
    SThreadGlobals();
    ~SThreadGlobals();
    SThreadGlobals(const SThreadGlobals&) = delete;
    SThreadGlobals& operator=(const SThreadGlobals&) = delete;

    char errorText[1024];
    CLList* activeTimers = nullptr;
    CLList* pendingTimers = nullptr;
    CLList* objPools = nullptr;
    CObjPool* listNodePool = nullptr;
    CObjPool* treeNodePool = nullptr;
    void* commContext = nullptr;
    std::vector<zr::log::Context*> logContexts;
    ThreadLocalData localData;
};

BASEKIT_API int xThreadLocalData_GlobalInit();
BASEKIT_API int xThreadLocalData_GlobalExit();
BASEKIT_API int xThreadLocalData_LocalInit();
BASEKIT_API int xThreadLocalData_LocalExit();
BASEKIT_API SThreadGlobals* xThreadLocalData_Get();

// Frees the record's lists of the foundation (the registered pools, which
// belong to their owners, and the two timer lists with their entries).
BASEKIT_API void xThreadLocalData_FreeLists(SThreadGlobals* record);
// Releases the record's node pools and every node kept in them.
BASEKIT_API void xThreadLocalData_FreeNodePools(SThreadGlobals* record);

// The networking library registers how its per-thread context is released,
// so that its destructors run when a thread's record goes.
BASEKIT_API void xThreadLocalData_SetCommContextDeleter(void (*deleter)(void* context));
// Releases the pools and timers that other parts of the foundation keep in
// the record; set by those parts.
BASEKIT_API void xThreadLocalData_SetTimerEntryDeleter(void (*deleter)(void* entry));
