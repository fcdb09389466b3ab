#include "basekit/foundation/threads/threadlocal.h"

#include <atomic>
#include <cstring>
#include <new>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/containers/objpool.h"
#include "platform/thread.h"

namespace {
ZR_MODULE_LOG(Logger, "syncronization.threadlocaldata")
std::atomic<void (*)(void*)> g_commDeleter{nullptr};
std::atomic<void (*)(void*)> g_timerDeleter{nullptr};

// The record is asked for on every list node and socket pass, so each
// thread keeps what the key gave it beside the key it came from. Only this
// file sets the key's values (on the thread they belong to); a new or
// freed key starts a new generation, which every thread's copy must match.
std::atomic<uint32_t> g_keyGeneration{1};

struct RecordCopy {
    const SGlobals* globals = nullptr;
    uint32_t key = platform::kInvalidTlsKey;
    uint32_t generation = 0;
    SThreadGlobals* record = nullptr;
};

// Initial-exec: one load relative to the thread pointer, as the library is
// loaded with the program.
__attribute__((tls_model("initial-exec"))) thread_local RecordCopy t_record;

void RememberRecord(SThreadGlobals* record) {
    t_record = RecordCopy{glb, glb->tlsKey, g_keyGeneration.load(std::memory_order_relaxed), record};
}

// What the key holds, remembered: the first call on a thread, or a new key.
__attribute__((noinline)) SThreadGlobals* RecordFromKey() {
    auto* record = static_cast<SThreadGlobals*>(platform::TlsGetValue(glb->tlsKey));
    RememberRecord(record);
    return record;
}

void FreeTimerList(CLList*& list) {
    if (!list) return;
    void (*deleter)(void*) = g_timerDeleter.load();
    for (list->First(); list->Exists(); list->Next()) {
        void* entry = list->Get();
        if (entry && deleter) deleter(entry);
    }
    delete list;
    list = nullptr;
}
} // namespace

ThreadLocalData::~ThreadLocalData() {
    for (auto& kv : values_) delete kv.second;
    values_.clear();
}

ThreadLocalData::ValueBase* ThreadLocalData::GetValue(void* key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second;
}

void ThreadLocalData::SetValue(void* key, ValueBase* value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        if (value) values_.emplace(key, value);
        return;
    }
    if (!value) {
        delete it->second;
        values_.erase(it);
        return;
    }
    it->second = value;
}

void xThreadLocalData_FreeLists(SThreadGlobals* record) {
    if (!record) return;
    delete record->objPools;  // the pools themselves belong to their owners
    record->objPools = nullptr;
    FreeTimerList(record->activeTimers);
    FreeTimerList(record->pendingTimers);
}

void xThreadLocalData_FreeNodePools(SThreadGlobals* record) {
    if (!record) return;
    CObjPool* listNodePool = record->listNodePool;
    CObjPool* treeNodePool = record->treeNodePool;
    record->listNodePool = nullptr;
    record->treeNodePool = nullptr;
    delete listNodePool;
    delete treeNodePool;
}

SThreadGlobals::SThreadGlobals() { std::memset(errorText, 0, sizeof errorText); }

SThreadGlobals::~SThreadGlobals() = default;

void xThreadLocalData_SetCommContextDeleter(void (*deleter)(void*)) { g_commDeleter.store(deleter); }

void xThreadLocalData_SetTimerEntryDeleter(void (*deleter)(void*)) { g_timerDeleter.store(deleter); }

int xThreadLocalData_GlobalInit() {
    if (!glb) return Logger().Error("xThreadLocalData_GlobalInit: Process globals are missing.");
    if (glb->tlsKeyValid) {
        return Logger().Error("xThreadLocalData_GlobalInit: ThreadLocalData is already initialized.");
    }
    uint32_t key = platform::kInvalidTlsKey;
    if (!platform::TlsAlloc(key)) {
        return Logger().Error(
            "xThreadLocalData_GlobalInit: Unable to create key for local thread data. TlsAlloc failed");
    }
    glb->tlsKey = key;
    glb->tlsKeyValid = 1;
    g_keyGeneration.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

int xThreadLocalData_GlobalExit() {
    if (!glb || glb->tlsKeyValid != 1) return 1;
    glb->tlsKeyValid = 0;
    g_keyGeneration.fetch_add(1, std::memory_order_relaxed);
    int result = 1;
    if (!platform::TlsFree(glb->tlsKey)) {
        result = Logger().Error("xThreadLocalData_GlobalExit: Unable to free key for local thread data. TlsFree failed.");
    }
    glb->tlsKey = platform::kInvalidTlsKey;
    return result;
}

int xThreadLocalData_LocalInit() {
    if (!glb || !glb->tlsKeyValid) return Logger().Error("xThreadLocalData_LocalInit: Key is invalid.");
    if (platform::TlsGetValue(glb->tlsKey)) {
        return Logger().Error("xThreadLocalData_LocalInit: Value is not NULL. LocalInit has already been run.");
    }
    SThreadGlobals* record = new (std::nothrow) SThreadGlobals;
    if (!record) return Logger().Error("xThreadLocalData_LocalInit: Out of memory.");
    if (!platform::TlsSetValue(glb->tlsKey, record)) {
        delete record;
        return Logger().Error("xThreadLocalData_LocalInit: Unable to set memory. TlsSetValue failed.");
    }
    RememberRecord(record);
    return 1;
}

int xThreadLocalData_LocalExit() {
    if (!glb || !glb->tlsKeyValid) return Logger().Error("xThreadLocalData_LocalExit: Key is invalid.");
    SThreadGlobals* record = static_cast<SThreadGlobals*>(platform::TlsGetValue(glb->tlsKey));
    if (!record) return Logger().Error("xThreadLocalData_LocalExit: Value is NULL.");

    xThreadLocalData_FreeLists(record);
    if (record->commContext) {
        if (void (*deleter)(void*) = g_commDeleter.load()) deleter(record->commContext);
        record->commContext = nullptr;
    }
    record->logContexts.clear();

    // The key is cleared before the record goes, so that nothing freed while
    // it is torn down reaches back into it.
    bool cleared = platform::TlsSetValue(glb->tlsKey, nullptr);
    RememberRecord(nullptr);
    // The node pools go last: nodes freed while the record is torn down
    // are released directly, as the key is already cleared.
    CObjPool* nodePools[] = {record->listNodePool, record->treeNodePool};
    delete record;
    for (CObjPool* pool : nodePools) delete pool;
    if (!cleared) {
        return Logger().Error("xThreadLocalData_LocalExit: Unable to set memory. TlsSetValue failed.");
    }
    return 1;
}

SThreadGlobals* xThreadLocalData_Get() {
    if (!glb || !glb->tlsKeyValid) return nullptr;
    const RecordCopy& copy = t_record;
    if (copy.globals == glb && copy.key == glb->tlsKey &&
        copy.generation == g_keyGeneration.load(std::memory_order_relaxed)) {
        return copy.record;
    }
    return RecordFromKey();
}
