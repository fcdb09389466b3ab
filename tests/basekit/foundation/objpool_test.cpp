/*
 * Tests a pool that keeps ready objects in a ring, creates one through a callback when the ring is
 * empty and destroys what does not fit. Init comes before Alloc and Free, and Handler does the
 * upkeep one object at a time, filling up to the minimum or draining surplus as the test clock
 * advances. The callbacks count into one global record that the fixture resets, so the tests can
 * tell reuse from creation. Pools that trim are registered in the thread's record and cannot start
 * without it. The later tests follow list nodes through a pool that belongs to the thread using
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "tests/support/testenv.h"

namespace {

// Counts what the pool does with its objects.
struct Counts {
    // The callbacks receive no context, so the counts have to be global.
    int created = 0, destroyed = 0, prepared = 0, cleared = 0;
} g_counts;

void* Create() {
    ++g_counts.created;
    return std::malloc(16);
}
void Destroy(void* p) {
    ++g_counts.destroyed;
    std::free(p);
}
// Called for objects handed out, while Clear is called for objects given back, including one that
// the full ring then destroys.
void Prepare(void*) { ++g_counts.prepared; }
void Clear(void*) { ++g_counts.cleared; }

class ObjPoolTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // Without the reset, counts from an earlier test would carry over.
        g_counts = Counts();
    }
    int Init(CObjPool& pool, unsigned long minimum, long trim, unsigned long capacity) {
        return pool.Init(minimum, trim, capacity, Create, Destroy, Prepare, Clear);
    }
    // A thread without a record, or one whose list of pools does not exist yet, counts as having
    // none registered.
    static long RegisteredPools() {
        SThreadGlobals* t = xThreadLocalData_Get();
        return t && t->objPools ? t->objPools->GetNumNodes() : 0;
    }
};

} // namespace

// One of the 256 slots stays empty, so 255 objects are kept and the last one given back is
// destroyed at once. The destructor releases the other 255, which brings the total to 256.
TEST_F(ObjPoolTest, RingKeepsCapacityLessOneAndDestroysTheRest) {
    {
        CObjPool pool;
        ASSERT_EQ(Init(pool, 0, -1, 256), 1);
        std::vector<void*> objects;
        for (int i = 0; i < 256; ++i) objects.push_back(pool.Alloc());
        EXPECT_EQ(g_counts.created, 256);
        EXPECT_EQ(g_counts.prepared, 256);
        for (void* o : objects) pool.Free(o);
        EXPECT_EQ(pool.GetReadyCount(), 255u);
        EXPECT_EQ(g_counts.cleared, 256);
        EXPECT_EQ(g_counts.destroyed, 1);  // the 256th at once

        void* again = pool.Alloc();
        EXPECT_EQ(again, objects[0]);  // handed out in the order given back
        EXPECT_EQ(g_counts.created, 256);
        pool.Free(again);
    }
    EXPECT_EQ(g_counts.destroyed, 256);
    EXPECT_EQ(g_counts.created, g_counts.destroyed);
}

TEST_F(ObjPoolTest, AllocOnEmptyRingCreates) {
    CObjPool pool;
    ASSERT_EQ(Init(pool, 0, -1, 8), 1);
    void* o = pool.Alloc();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(pool.GetReadyCount(), 0u);
    EXPECT_EQ(g_counts.created, 1);
    pool.Free(o);
}

TEST_F(ObjPoolTest, MinimumIsFilledAtInitAndRefilledOnePerHandlerCall) {
    CObjPool pool;
    ASSERT_EQ(Init(pool, 4, 1000, 16), 1);
    EXPECT_EQ(pool.GetReadyCount(), 4u);
    std::vector<void*> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetReadyCount(), 0u);
    // Four objects are missing, but each call creates one, so the refill is spread over four
    // calls. A fifth call adds nothing because the minimum has been reached.
    for (unsigned long expected = 1; expected <= 4; ++expected) {
        pool.Handler();
        EXPECT_EQ(pool.GetReadyCount(), expected);
    }
    pool.Handler();
    EXPECT_EQ(pool.GetReadyCount(), 4u);
    // These objects were not given back, so the pool no longer knows them and the test must free
    // them itself.
    for (void* o : taken) Destroy(o);
}

TEST_F(ObjPoolTest, SurplusDrainsOnePerTrimInterval) {
    CObjPool pool;
    ASSERT_EQ(Init(pool, 0, 1000, 32), 1);
    std::vector<void*> objects;
    for (int i = 0; i < 10; ++i) objects.push_back(pool.Alloc());
    for (void* o : objects) pool.Free(o);
    ASSERT_EQ(pool.GetReadyCount(), 10u);

    clock.Advance(1000);  // not more than the interval yet
    pool.Handler();
    EXPECT_EQ(pool.GetReadyCount(), 10u);
    // The counter is unsigned, so a condition such as left >= 0 would hold forever; the break at 0
    // ends the loop.
    for (unsigned long left = 9;; --left) {
        // The wait must exceed the interval of 1000, so 1001 is the shortest step that releases an
        // object.
        clock.Advance(1001);
        pool.Handler();
        pool.Handler();  // a second call in the same interval gives back nothing
        EXPECT_EQ(pool.GetReadyCount(), left);
        if (left == 0) break;
    }
}

TEST_F(ObjPoolTest, OnlyPoolsWithATrimIntervalAreRegistered) {
    CObjPool never;
    ASSERT_EQ(Init(never, 0, -1, 8), 1);
    EXPECT_EQ(RegisteredPools(), 0);
    void* o = never.Alloc();
    never.Free(o);
    // However long the wait, a trim interval of -1 keeps the object in the ring.
    clock.Advance(100000);
    never.Handler();
    EXPECT_EQ(never.GetReadyCount(), 1u);
    {
        CObjPool trimmed;
        ASSERT_EQ(Init(trimmed, 0, 500, 8), 1);
        ASSERT_EQ(Init(trimmed, 0, 500, 8), 1);  // registered once
        EXPECT_EQ(RegisteredPools(), 1);
    }
    // The destructor must take the pool out of the thread's list, or the list would keep a pointer
    // to a dead object.
    EXPECT_EQ(RegisteredPools(), 0);
}

TEST_F(ObjPoolTest, InitFailures) {
    CObjPool noSlots;
    EXPECT_EQ(Init(noSlots, 0, -1, 0), 0);
    CObjPool tooSmall;
    EXPECT_EQ(Init(tooSmall, 4, -1, 4), 0);  // the ring holds only 3
    CObjPool nothing;
    // The minimum of 1 makes Init create an object, and the null from the callback fails it. Alloc
    // afterwards passes on null too.
    EXPECT_EQ(nothing.Init(1, -1, 8, [] { return static_cast<void*>(nullptr); }, Destroy, Prepare, Clear), 0);
    EXPECT_EQ(nothing.Alloc(), nullptr);
}

TEST(ObjPoolNoThreadDataTest, TrimmedPoolNeedsThreadData) {
    testenv::NoGlobalsScope noGlobals;
    CObjPool pool;
    EXPECT_EQ(pool.Init(0, 500, 8, Create, Destroy, Prepare, Clear), 0);
}

// ---- List nodes from the thread's pool ----

TEST_F(ObjPoolTest, ListNodesAreRecycledThroughTheThreadsPool) {
    ASSERT_TRUE(IsUsingObjectPools());
    CNode* first = CLList::AllocNode();
    ASSERT_NE(first, nullptr);
    SThreadGlobals* thread = xThreadLocalData_Get();
    ASSERT_NE(thread->listNodePool, nullptr);
    // A nonzero value here shows that a recycled node comes back with its data cleared.
    first->data = first;
    CLList::FreeNode(first);
    EXPECT_EQ(thread->listNodePool->GetReadyCount(), 1u);
    CNode* again = CLList::AllocNode();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->data, nullptr);
    EXPECT_EQ(again->next, nullptr);
    CLList::FreeNode(again);

    {
        CLList list;
        for (int i = 0; i < 300; ++i) list.InsertLast(nullptr);
    }
    // The list gives back 300 nodes, but a ring of 256 slots keeps 255 of them.
    EXPECT_EQ(thread->listNodePool->GetReadyCount(), 255u);
}

TEST_F(ObjPoolTest, WithoutPoolsOrThreadDataNodesComeFromTheAllocator) {
    SetUsingObjectPools(false);
    CNode* node = CLList::AllocNode();
    CLList::FreeNode(node);
    // The switch is set back here because later tests rely on pools being in use. The thread's
    // pool is still null, so neither call created it.
    SetUsingObjectPools(true);
    EXPECT_EQ(xThreadLocalData_Get()->listNodePool, nullptr);

    std::thread worker([] {
        CLList list;  // no thread-local record on this thread
        list.InsertLast(nullptr);
    });
    worker.join();
}

TEST_F(ObjPoolTest, NodeGoesToThePoolOfTheFreeingThread) {
    CNode* node = CLList::AllocNode();
    // Taken here because the same call inside the worker would return the worker's own record.
    CObjPool* mainPool = xThreadLocalData_Get()->listNodePool;
    std::thread worker([node] {
        ASSERT_EQ(xThreadLocalData_LocalInit(), 1);
        CNode* own = CLList::AllocNode();  // creates this thread's pool
        CLList::FreeNode(own);
        CLList::FreeNode(node);
        // The worker's own node and the one from the main thread are both here, so a node goes to
        // the pool of the thread that frees it. The main pool therefore stays empty.
        EXPECT_EQ(xThreadLocalData_Get()->listNodePool->GetReadyCount(), 2u);
        EXPECT_EQ(xThreadLocalData_LocalExit(), 1);  // releases the pool and its nodes
    });
    worker.join();
    EXPECT_EQ(mainPool->GetReadyCount(), 0u);
}
