/*
 * Checks the table kinds and equality of CGameLink, the start values of the global structures,
 * Forkable's answer and the critical section with its scoped lock. The lock tests start a second
 * thread, which shows from outside whether the lock is held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "basekit/foundation/threads/critsec.h"
#include "basekit/foundation/process/globals.h"

namespace {

TEST(GameLink, KindsOfTables) {
    struct Case {
        long type;
        int tournament, playable, instant, web;
    } cases[] = {
        {0, 0, 0, 0, 0},  {1, 0, 1, 0, 0},  {2, 1, 1, 0, 0},  {3, 1, 1, 0, 0}, {5, 0, 1, 0, 0},
        {6, 0, 0, 0, 0},  {11, 1, 0, 0, 0}, {12, 1, 0, 0, 0}, {13, 0, 0, 1, 0}, {15, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The kinds overlap: types 2 and 3 are tournament and playable at once, 11 and 12 are
        // tournaments but not playable, and 0 and 6 are none of the four.
        CGameLink link(7, 0, static_cast<ETableType>(c.type), 0);
        EXPECT_EQ(link.isTournament(), c.tournament) << c.type;
        EXPECT_EQ(link.isPlyable(), c.playable) << c.type;
        EXPECT_EQ(link.isInstantGame(), c.instant) << c.type;
        EXPECT_EQ(link.isWebGame(), c.web) << c.type;
    }
}

TEST(GameLink, EqualityAndFields) {
    CGameLink def;
    EXPECT_EQ(def.tableId(), 0);
    EXPECT_EQ(def.isTable(0), 1);
    EXPECT_EQ(def.isGame(0), 1);
    EXPECT_EQ(def.isOffset(0), 1);
    EXPECT_EQ(def.isType(TABLETYPE_NONE), 1);

    // The two links differ in the last value alone, so equality has to take that one into account
    // too.
    CGameLink a(1, 2, TABLETYPE_CASH, 3), b(1, 2, TABLETYPE_CASH, 4);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.gameId(), 2);
}

TEST(Globals, Defaults) {
    SGlobals g;
    EXPECT_STREQ(g.applicationName, "Noname");
    EXPECT_STREQ(g.ownFileName, "NoName");
    EXPECT_EQ(g.activeServer, 1);
    EXPECT_EQ(g.quitRequestsEnabled, 1);
    EXPECT_EQ(g.blockingSleep, 1);
    EXPECT_EQ(g.tlsKey, 0xFFFFFFFFu);
    EXPECT_EQ(g.tlsKeyValid, 0);
    uint8_t zeros[4096] = {};
    EXPECT_EQ(std::memcmp(g.globalFlags, zeros, sizeof zeros), 0);

    SSysGlobals s;
    EXPECT_EQ(s.mainWindow, nullptr);
    EXPECT_EQ(s.classAtom, 0);
    EXPECT_EQ(s.winMsgList, nullptr);
}

TEST(Globals, ForkGoesOnAsTheParent) {
    Forkable f;
    EXPECT_EQ(f.Fork(), FORK_PARENT);
    EXPECT_NE(xGetThreadID(), 0ul);
}

TEST(CriticalSection, ReentrantForTheOwnerBlocksOthers) {
    CCriticalSection cs("test");
    EXPECT_TRUE(cs.Enter());
    EXPECT_TRUE(cs.Enter());
    std::atomic<bool> entered{false};
    auto other = std::async(std::launch::async, [&] {
        cs.Enter();
        entered = true;
        cs.Leave();
    });
    EXPECT_TRUE(cs.Leave());
    // Still held once: the other thread cannot be inside.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_FALSE(entered);
    // Has to come before other.get(), which waits for a thread that cannot go on until this second
    // Leave; the other way round the test would hang.
    EXPECT_TRUE(cs.Leave());
    other.get();
    EXPECT_TRUE(entered);
}

bool GuardedEarlyReturn(CCriticalSection& cs, bool early) {
    CSLock lock(cs);
    if (early) return true;
    return false;
}

TEST(CriticalSection, ScopedLockLeavesOnEarlyReturn) {
    CCriticalSection cs;
    GuardedEarlyReturn(cs, true);
    GuardedEarlyReturn(cs, false);
    // The lock lets its owner in again, so entering it once more on this thread would succeed even
    // if a lock had been left held. Only another thread can tell.
    auto other = std::async(std::launch::async, [&] {
        CSLock lock(cs);
        return true;
    });
    EXPECT_TRUE(other.get());  // would hang if a lock had been left held
}

} // namespace
