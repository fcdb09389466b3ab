#pragma once
// A fixed ring of released objects of one kind, handed out again without
// going to the system allocator. Four callbacks create, destroy, prepare
// (on hand-out) and clear (on give-back) the objects. A pool may keep a
// minimum of ready objects and give surplus ones back slowly; such pools
// are registered with their thread and serviced once per frame.
// A pool belongs to one thread.
#include <cstdint>

#include "basekit/foundation/threads/tick.h"
#include "basekit/export.h"

class BASEKIT_API CObjPool {
public:
    typedef void* (*CreateFunc)();
    typedef void (*ObjectFunc)(void* object);
    static constexpr uint32_t kNever = 0xFFFFFFFFu;  // trim interval: never give back

    CObjPool();
    ~CObjPool();
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    // trimInterval -1 means never; capacity is the number of ring slots
    // (the ring holds at most capacity - 1 objects).
    int Init(unsigned long minimum, long trimInterval, unsigned long capacity, CreateFunc create,
             ObjectFunc destroy, ObjectFunc prepare, ObjectFunc clear);
    void* Alloc();
    void Free(void* object);
    // The periodic service: refills towards the minimum and gives surplus
    // objects back one per trim interval.
    int Handler();

    unsigned long GetReadyCount() const { return m_ready; }

    void* Alloc_FromPool();
    bool Free_ToPool(void* object);
    void* Alloc_FromSystem();
    void Free_ToSystem(void* object);
    bool Enqueue(void* object);
    void* Dequeue();
    bool Handler_AddNewToPool();
    void Handler_DeleteOneFromPool();

private:
    void Release();

    CreateFunc m_create = nullptr;
    ObjectFunc m_destroy = nullptr;
    ObjectFunc m_prepare = nullptr;
    ObjectFunc m_clear = nullptr;
    uint32_t m_minimum = 0;
    uint32_t m_trimInterval = kNever;
    Tick m_lastTrim;
    uint32_t m_ready = 0;
    uint32_t m_capacity = 0;
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    void** m_ring = nullptr;
    bool m_registered = false;
};

// Whether the list and tree classes take their nodes from per-thread pools
// (on at start).
BASEKIT_API bool IsUsingObjectPools();
BASEKIT_API void SetUsingObjectPools(bool use);

struct SThreadGlobals;
// The calling thread's node pool kept in the given slot of its thread-local
// record: no minimum, never trimmed, 256 ring slots (so at most 255 free
// nodes). Made with the given functions when create is set and the thread
// has none yet; null without pools or thread-local data.
BASEKIT_API CObjPool* xThreadNodePool(CObjPool* SThreadGlobals::*slot, bool create, CObjPool::CreateFunc createNode,
                          CObjPool::ObjectFunc destroy, CObjPool::ObjectFunc prepare, CObjPool::ObjectFunc clear);
