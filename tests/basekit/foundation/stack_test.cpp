/*
 * Checks two small classes: a stack of untyped pointers that it does not own, and StateDump, which
 * asks a Forkable for a fork and calls a Dumpable depending on the answer. A dump is made at once
 * with DumpStateImmediate, or requested with SetStateDumpPending and carried out by the next
 * CheckPendingStateDump.
 */
#include <gtest/gtest.h>

#include "basekit/foundation/containers/stack.h"
#include "basekit/foundation/logging/statedump.h"
#include "tests/support/testenv.h"

TEST(StackTest, LastInFirstOut) {
    CStack stack;
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_NE(stack.IsEmpty(), 0);
    int a = 1, b = 2;
    EXPECT_EQ(stack.Push(&a), 1);
    EXPECT_EQ(stack.Push(&b), 1);
    EXPECT_EQ(stack.IsEmpty(), 0);
    EXPECT_EQ(stack.Top(), &b);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_NE(stack.IsEmpty(), 0);
    EXPECT_EQ(a + b, 3);  // the items are never the stack's
}

// The first item is still on the stack when the stack is destroyed. It is a local variable, so
// freeing it would be an error.
TEST(StackTest, ItemsLeftAreNotFreed) {
    int item = 7;
    CStack stack;
    stack.Push(&item);
    stack.Push(nullptr);
    // Pop gives nullptr for a null item as well as for an empty stack; IsEmpty is what tells them
    // apart.
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.IsEmpty(), 0);  // a null item is still an item
}

namespace {

class CountingDump : public StateDump::Dumpable {
public:
    void Dump() override { ++dumps; }
    int dumps = 0;
};

// Answers the fork with a fixed result.
class FixedFork : public Forkable {
public:
    explicit FixedFork(int answer) : answer_(answer) {}
    // The cast lets a test pass in 7 as well, which StateDump reports as an unknown fork result.
    FORK_RESULT Fork() override { return static_cast<FORK_RESULT>(answer_); }

private:
    int answer_;
};

} // namespace

TEST(StateDumpTest, ResultFollowsTheForkAnswer) {
    struct Case {
        int fork;
        StateDump::DUMP_RESULT result;
        // Calls made in this process. Answer 2 reports a finished dump without a call here, while
        // 1 and 3 make the call and differ in the result.
        int dumps;
    } cases[] = {
        {0, StateDump::DUMP_FORK_FAILED, 0},   {1, StateDump::DUMP_DONE, 1},
        {2, StateDump::DUMP_DONE, 0},          {3, StateDump::DUMP_DONE_BY_CHILD, 1},
        {7, StateDump::DUMP_FORK_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        FixedFork fork(c.fork);
        CountingDump dumpable;
        StateDump dump(fork);
        dump.SetDumpable(&dumpable);
        EXPECT_EQ(dump.DumpStateImmediate(), c.result) << c.fork;
        EXPECT_EQ(dumpable.dumps, c.dumps) << c.fork;
    }
}

TEST(StateDumpTest, PendingRequestIsDumpedOnceOnThisPlatform) {
    Forkable fork;  // starts no process
    CountingDump dumpable;
    StateDump dump(fork);
    dump.SetDumpable(&dumpable);
    EXPECT_EQ(dump.CheckPendingStateDump(), StateDump::DUMP_NOT_PENDING);
    EXPECT_EQ(dumpable.dumps, 0);
    dump.SetStateDumpPending();
    EXPECT_TRUE(dump.IsWaitingForStateDump());
    // The check itself clears the request, so the same request is not dumped twice.
    EXPECT_EQ(dump.CheckPendingStateDump(), StateDump::DUMP_DONE);
    EXPECT_EQ(dumpable.dumps, 1);
    EXPECT_FALSE(dump.IsWaitingForStateDump());
    EXPECT_EQ(dump.CheckPendingStateDump(), StateDump::DUMP_NOT_PENDING);
}

TEST(StateDumpTest, PendingRequestWithoutDumpableIsCleared) {
    Forkable fork;
    StateDump dump(fork);
    dump.SetStateDumpPending();
    // The request is dropped even though nothing could be dumped, so setting a dumpable later does
    // not bring it back.
    EXPECT_EQ(dump.CheckPendingStateDump(), StateDump::DUMP_NO_DUMPABLE);
    EXPECT_FALSE(dump.IsWaitingForStateDump());
}
