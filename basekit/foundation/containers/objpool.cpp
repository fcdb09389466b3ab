/*
 * Recycles objects through a ring of pointers: Free clears an object and queues it, and Alloc
 * takes the oldest queued one or creates another, then prepares it. An object that finds the ring
 * full is destroyed instead. Init has to run first, since it supplies the callbacks and the ring.
 * Handler is the periodic step and adds or drops at most one object per call. No lock guards the
 * ring; the on/off switch is the atomic part.
 */
#include "basekit/foundation/containers/objpool.h"

#include <atomic>
#include <new>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/threads/threadlocal.h"

namespace {
std::atomic<bool> g_useObjectPools{true};
constexpr uint32_t kMaxCapacity = 0x10000000u;  // keeps the ring's byte size in range
} // namespace

bool IsUsingObjectPools() { return g_useObjectPools.load(std::memory_order_relaxed); }

void SetUsingObjectPools(bool use) { g_useObjectPools.store(use, std::memory_order_relaxed); }

CObjPool* xThreadNodePool(CObjPool* SThreadGlobals::*slot, bool create, CObjPool::CreateFunc createNode,
                          CObjPool::ObjectFunc destroy, CObjPool::ObjectFunc prepare, CObjPool::ObjectFunc clear) {
    constexpr unsigned long kNodePoolSlots = 256;
    if (!IsUsingObjectPools()) return nullptr;
    SThreadGlobals* thread = xThreadLocalData_Get();
    if (!thread) return nullptr;
    if (!(thread->*slot) && create) {
        CObjPool* pool = new (std::nothrow) CObjPool;
        if (!pool) return nullptr;
        // A minimum of 0 creates no objects up front, and -1 becomes kNever, so this pool is not
        // registered with the thread's list.
        if (!pool->Init(0, -1, kNodePoolSlots, createNode, destroy, prepare, clear)) {
            delete pool;
            return nullptr;
        }
        // The slot is filled after Init has succeeded, so a failed attempt leaves it null and a
        // later call tries again.
        thread->*slot = pool;
    }
    return thread->*slot;
}

CObjPool::CObjPool() = default;

CObjPool::~CObjPool() { Release(); }

void CObjPool::Release() {
    if (m_ring) {
        while (void* object = Dequeue()) {
            if (m_clear) m_clear(object);
            Free_ToSystem(object);
        }
        xFreeMem(m_ring);
        m_ring = nullptr;
    }
    m_capacity = m_write = m_read = m_ready = 0;
    if (m_registered) {
        SThreadGlobals* thread = xThreadLocalData_Get();
        if (thread && thread->objPools) thread->objPools->DeleteItem(this);
        m_registered = false;
    }
}

int CObjPool::Init(unsigned long minimum, long trimInterval, unsigned long capacity, CreateFunc create,
                   ObjectFunc destroy, ObjectFunc prepare, ObjectFunc clear) {
    // Releasing first lets Init run again: the old objects go through the old callbacks before
    // those are replaced.
    Release();
    m_create = create;
    m_destroy = destroy;
    m_prepare = prepare;
    m_clear = clear;
    m_minimum = static_cast<uint32_t>(minimum);
    m_trimInterval = static_cast<uint32_t>(trimInterval);
    m_lastTrim = Tick(true);
    if (capacity < 1 || capacity > kMaxCapacity) return 0;
    m_ring = static_cast<void**>(xAllocMem(capacity * sizeof(void*)));
    if (!m_ring) return 0;
    m_capacity = static_cast<uint32_t>(capacity);
    for (uint32_t i = 0; i < m_capacity; ++i) m_ring[i] = nullptr;

    // The ring must have more slots than the minimum: with minimum 4 and capacity 4 the fourth
    // object finds it full and Init returns 0.
    while (m_ready < m_minimum) {
        if (!Handler_AddNewToPool()) return 0;
    }
    if (m_trimInterval != kNever && !m_registered) {
        SThreadGlobals* thread = xThreadLocalData_Get();
        if (!thread) return 0;
        if (!thread->objPools) thread->objPools = new CLList;
        if (!thread->objPools->IfNotInsertLast(this)) return 0;
        m_registered = true;
    }
    return 1;
}

bool CObjPool::Enqueue(void* object) {
    if (!m_ring) return false;
    // One slot stays empty to tell full from empty. With capacity 4, m_write 3 and m_read 0, next
    // wraps to 0 and the ring is full with 3 objects.
    uint32_t next = m_write + 1 == m_capacity ? 0 : m_write + 1;
    if (next == m_read) return false;  // full
    m_ring[m_write] = object;
    m_write = next;
    ++m_ready;
    return true;
}

void* CObjPool::Dequeue() {
    if (!m_ring || m_read == m_write) return nullptr;
    void* object = m_ring[m_read];
    m_ring[m_read] = nullptr;
    m_read = m_read + 1 == m_capacity ? 0 : m_read + 1;
    --m_ready;
    return object;
}

void* CObjPool::Alloc_FromPool() { return Dequeue(); }

bool CObjPool::Free_ToPool(void* object) { return Enqueue(object); }

void* CObjPool::Alloc_FromSystem() { return m_create ? m_create() : nullptr; }

void CObjPool::Free_ToSystem(void* object) {
    if (m_destroy) m_destroy(object);
}

void* CObjPool::Alloc() {
    void* object = Alloc_FromPool();
    if (!object) object = Alloc_FromSystem();
    if (object && m_prepare) m_prepare(object);
    return object;
}

void CObjPool::Free(void* object) {
    if (!object) return;
    if (m_clear) m_clear(object);
    if (!Free_ToPool(object)) Free_ToSystem(object);
}

bool CObjPool::Handler_AddNewToPool() {
    void* object = Alloc_FromSystem();
    if (!object) return false;
    if (!Enqueue(object)) {
        Free_ToSystem(object);
        return false;
    }
    return true;
}

void CObjPool::Handler_DeleteOneFromPool() {
    if (void* object = Dequeue()) Free_ToSystem(object);
}

int CObjPool::Handler() {
    if (m_minimum != 0 && m_ready < m_minimum) Handler_AddNewToPool();
    if (m_trimInterval == kNever) return 1;
    if (m_ready > m_minimum) {
        Tick now(true);
        // m_lastTrim moves here when an object is dropped, so after a long quiet spell the first
        // surplus object can go at once and the next one waits a full interval.
        if (now - m_lastTrim > m_trimInterval) {
            m_lastTrim = now;
            Handler_DeleteOneFromPool();
        }
    }
    return 1;
}
