/*
 * Checks a buffer that starts with inline storage and moves to the heap once GetBuffer is asked
 * for more than fits. GetBuffer both grows the buffer and returns its current storage, so a
 * pointer taken earlier may be stale after a larger request. Contents survive growth, and copies
 * get storage of their own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "basekit/foundation/containers/smartbuffer.h"

namespace {

// Exposes the inline storage's address.
template <typename T, int N>
T* InlineOf(SmartBuffer<T, N>& fresh) {
    return fresh.GetBuffer(0);
}

} // namespace

TEST(SmartBufferTest, InlineUntilMoreIsAskedThenHeapKeepingContents) {
    SmartBuffer<char, 1024> buffer;
    char* inlineStorage = InlineOf(buffer);
    EXPECT_EQ(buffer.GetBuffer(1024), inlineStorage);
    for (int i = 0; i < 1024; ++i) inlineStorage[i] = static_cast<char>(i * 7);
    char* heap = buffer.GetBuffer(1025);
    ASSERT_NE(heap, inlineStorage);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(heap[i], static_cast<char>(i * 7)) << i;

    // This grows from one heap block to a larger one, so the pointer has to be fetched again.
    heap = buffer.GetBuffer(5000);
    heap[4999] = 'z';
    EXPECT_EQ(buffer.GetBuffer(10), heap);  // stays on the heap, never shrinks
    EXPECT_EQ(buffer.GetCapacity(), 5000);
    EXPECT_EQ(buffer.GetBuffer(4000), heap);
    EXPECT_EQ(heap[1023], static_cast<char>(1023 * 7));
}

TEST(SmartBufferTest, NewBufferIsZeroed) {
    SmartBuffer<int, 256> buffer;
    int* p = buffer.GetBuffer(256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p[i], 0);
}

TEST(SmartBufferTest, CopiesHoldTheirOwnStorage) {
    SmartBuffer<long, 8> grown;
    long* p = grown.GetBuffer(5000);
    for (long i = 0; i < 5000; ++i) p[i] = i;
    SmartBuffer<long, 8> copy(grown);
    long* q = copy.GetBuffer(0);
    ASSERT_NE(q, p);
    EXPECT_EQ(copy.GetCapacity(), 5000);
    for (long i = 0; i < 5000; ++i) ASSERT_EQ(q[i], i);

    SmartBuffer<long, 8> small;
    small.GetBuffer(8)[7] = 77;
    SmartBuffer<long, 8> assigned;
    assigned.GetBuffer(100);
    assigned = small;  // gives up its heap block and takes the inline size
    EXPECT_EQ(assigned.GetCapacity(), 8);
    EXPECT_EQ(assigned.GetBuffer(8)[7], 77);

    SmartBuffer<long, 8>& alias = grown;
    grown = alias;  // self-assignment keeps everything
    EXPECT_EQ(grown.GetBuffer(0)[4999], 4999);
    // The target is back at its inline 8 elements here, so the assignment has to grow it to 5000.
    assigned = grown;
    EXPECT_EQ(assigned.GetBuffer(0)[4999], 4999);
}
