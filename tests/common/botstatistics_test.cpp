/*
 * Drives one bot statistics object through moves of numbered bots between numbered states and
 * checks the counters, links and walks that result. Time passes only when a test advances the
 * clock, so the expected times are exact. State and join-table records are read through a walk or
 * a lookup, and the pointers obtained are kept and read again after later calls, so a record has
 * to stay in place while bots move. The last test does the same from several threads at once and
 * checks totals once they have ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/statistics/botstatistics.h"
#include "tests/support/testenv.h"

namespace {

class BotStatisticsTest : public FoundationTest {};

// The walk's position is kept inside stats, since GetNextState takes no argument; calling this
// restarts a walk over the states already under way on the same object.
std::vector<long> StateIds(BotStatistics& stats) {
    std::vector<long> ids;
    for (BotStatistics::State* s = stats.GetFirstState(); s; s = stats.GetNextState()) ids.push_back(s->id);
    return ids;
}

} // namespace

TEST_F(BotStatisticsTest, StatesCountEntriesExitsAndTime) {
    BotStatistics stats;
    EXPECT_EQ(stats.GetFirstBot(), nullptr);
    EXPECT_EQ(stats.GetFirstState(), nullptr);
    EXPECT_EQ(stats.GetNextBotCount(), nullptr);

    stats.BindStateName(1, "Login", 10);
    stats.EnterState(5, 1);
    // Time is credited on leaving: these 500 go to state 1 when the bot enters state 2, while
    // state 2, not yet left, still shows 0.
    clock.Advance(500);
    stats.EnterState(5, 2);
    stats.EnterState(5, 2);  // already there: nothing changes

    const BotStatistics::State* one = stats.GetState(1);
    const BotStatistics::State* two = stats.GetState(2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->name, "Login");
    EXPECT_EQ(one->value, 10);
    EXPECT_EQ(one->current, 0);
    EXPECT_EQ(one->entries, 1);
    EXPECT_EQ(one->exits, 1);
    EXPECT_EQ(one->exitsSince, 1);
    EXPECT_EQ(one->time, 500u);
    EXPECT_EQ(two->current, 1);
    EXPECT_EQ(two->entries, 1);
    EXPECT_EQ(two->entriesSince, 1);
    EXPECT_EQ(two->active, 1);
    EXPECT_EQ(two->changed, 1);
    EXPECT_EQ(two->time, 0u);
    EXPECT_EQ(stats.GetState(3), nullptr);

    const BotStatistics::Bot* bot = stats.GetFirstBot();
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->id, 5);
    // Compares addresses: a bot points at the very records that GetState returns.
    EXPECT_EQ(bot->state, two);
    EXPECT_EQ(bot->previousState, one);
    EXPECT_EQ(stats.GetNextBot(), nullptr);
    EXPECT_EQ(stats.GetNumBots(), 1);

    // The join-table states are a set of their own.
    stats.EnterJoinTableState(5, 1);
    clock.Advance(40);
    stats.EnterJoinTableState(5, 3);
    // Binding after the state was entered names the existing record and keeps its counts.
    stats.BindJoinTableStateName(3, "Seated", 0);
    const BotStatistics::State* joined = stats.GetFirstJoinTableState();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->id, 1);
    EXPECT_EQ(joined->time, 40u);
    joined = stats.GetNextJoinTableState();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->name, "Seated");
    EXPECT_EQ(joined->current, 1);
    EXPECT_EQ(stats.GetNextJoinTableState(), nullptr);
    EXPECT_EQ(one->entries, 1);  // the ordinary state 1 untouched
}

TEST_F(BotStatisticsTest, BotNamesAndRemoval) {
    BotStatistics stats;
    stats.BindBotName(1, "poker");
    stats.BindBotName(2, "poker");
    stats.EnterState(3, 7);  // a bot without a name
    stats.IncreaseThreadCount("poker");
    stats.IncreaseThreadCount("poker");
    stats.DecreaseThreadCount("poker");
    stats.IncreaseThreadCount("nobody");  // no record: nothing
    EXPECT_EQ(stats.GetNumBots(), 3);

    const BotStatistics::BotCount* count = stats.GetFirstBotCount();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->name, "poker");
    // Bots bound to the name and threads running under it are counted apart: two bindings give 2,
    // two increases and one decrease give 1.
    EXPECT_EQ(count->count, 2);
    EXPECT_EQ(count->threads, 1);
    EXPECT_EQ(stats.GetNextBotCount(), nullptr);

    // Bot 3 is already in state 7, so two bots are there until the removal leaves one.
    stats.EnterState(1, 7);
    stats.EnterJoinTableState(1, 2);
    // Makes the zero time below meaningful: an ordinary exit would have credited 1000.
    clock.Advance(1000);
    stats.RemoveBot(1);  // leaves both states: exits, but no time and no exits-since
    const BotStatistics::State* seven = stats.GetState(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->current, 1);
    EXPECT_EQ(seven->exits, 1);
    EXPECT_EQ(seven->exitsSince, 0);
    EXPECT_EQ(seven->time, 0u);
    const BotStatistics::State* join = stats.GetFirstJoinTableState();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->current, 0);
    EXPECT_EQ(join->exits, 1);
    EXPECT_EQ(stats.GetNumBots(), 2);

    stats.RemoveBot(2);  // no states: skipped
    EXPECT_EQ(stats.GetFirstBotCount(), nullptr);  // the name's last bot
    EXPECT_EQ(stats.GetNumBots(), 1);
    stats.RemoveBot(3);  // no name record: the number of bots stays
    stats.RemoveBot(3);
    EXPECT_EQ(stats.GetNumBots(), 1);
    // The walk finds no bot although GetNumBots still says 1, so the number is not taken from the
    // records.
    EXPECT_EQ(stats.GetFirstBot(), nullptr);
    // The second removal of bot 3 must not count another exit, which would take this below zero.
    EXPECT_EQ(seven->current, 0);
}

TEST_F(BotStatisticsTest, IterationInKeyOrderSurvivesRemoval) {
    BotStatistics stats;
    // Entered out of order, so that the order of the walk can only come from the keys.
    for (long id : {30L, 10L, 20L}) stats.EnterState(id, id);
    EXPECT_EQ(StateIds(stats), (std::vector<long>{10, 20, 30}));
    const BotStatistics::Bot* bot = stats.GetFirstBot();
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->id, 10);
    stats.RemoveBot(10);  // the record the position stands on
    // The walk goes on from key 10 to the next larger key, without needing the removed record.
    bot = stats.GetNextBot();
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->id, 20);
    stats.BindBotName(15, "late");  // behind the position: not visited
    bot = stats.GetNextBot();
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->id, 30);
    EXPECT_EQ(stats.GetNextBot(), nullptr);
    EXPECT_EQ(stats.GetNextBot(), nullptr);
}

TEST_F(BotStatisticsTest, CopiesHaveRecordsOfTheirOwn) {
    BotStatistics stats;
    stats.BindBotName(1, "b");
    stats.EnterState(1, 4);
    stats.EnterState(1, 5);
    stats.EnterJoinTableState(1, 6);
    BotStatistics copy(stats);
    // Raises the entries of state 4 to 2 in the original only; the copy keeps 1.
    stats.EnterState(1, 4);
    const BotStatistics::Bot* bot = copy.GetFirstBot();
    ASSERT_NE(bot, nullptr);
    // The links inside a copied bot must lead to the copy's own records, not to those of the
    // original.
    EXPECT_EQ(bot->state, copy.GetState(5));
    EXPECT_EQ(bot->previousState, copy.GetState(4));
    EXPECT_EQ(bot->joinTableState, copy.GetFirstJoinTableState());
    EXPECT_EQ(copy.GetState(4)->entries, 1);
    EXPECT_EQ(stats.GetState(4)->entries, 2);
    EXPECT_EQ(copy.GetNumBots(), 1);

    BotStatistics assigned;
    // Assignment must replace what was there: state 9 is gone afterwards.
    assigned.EnterState(9, 9);
    assigned = copy;
    copy.RemoveBot(1);
    EXPECT_EQ(assigned.GetState(9), nullptr);
    bot = assigned.GetFirstBot();
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->state, assigned.GetState(5));
    EXPECT_EQ(assigned.GetFirstBotCount()->count, 1);
    EXPECT_EQ(copy.GetFirstBotCount(), nullptr);
}

// Eight threads of five bots each move through four states while a monitor
// iterates; every thread runs with its bot name's thread count raised.
TEST_F(BotStatisticsTest, ThreadsShareOneObject) {
    constexpr int kThreads = 8, kBotsPerThread = 5, kEntries = 10000;
    BotStatistics stats;
    for (long state = 1; state <= 4; ++state) stats.BindStateName(state, "S", state);
    std::atomic<bool> done{false};
    std::thread monitor([&] {
        while (!done.load()) {
            // Held over the whole walk: a bot moving between two steps could be counted in both
            // its old and its new state, and the sum could exceed 40.
            stats.Lock();
            long current = 0;
            for (BotStatistics::State* s = stats.GetFirstState(); s; s = stats.GetNextState()) current += s->current;
            EXPECT_LE(current, kThreads * kBotsPerThread);
            stats.Unlock();
            stats.GetState(2);
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&stats, t] {
            const char* name = t % 2 ? "beta" : "alpha";
            // Bot numbers start at t * 100 and b stays below 5, so no two threads share a bot.
            for (int b = 0; b < kBotsPerThread; ++b) stats.BindBotName(t * 100 + b, name);
            stats.IncreaseThreadCount(name);
            for (int i = 0; i < kEntries; ++i) {
                // All five bots enter state 1 for i = 0 to 4, state 2 for 5 to 9, and state 1
                // again from 20. Each call thus changes a bot's state and counts as an entry.
                stats.EnterState(t * 100 + i % kBotsPerThread, 1 + (i / kBotsPerThread) % 4);
            }
            // Threads 0 to 3 are two of each name, so both counts fall from 4 to 2.
            if (t < 4) stats.DecreaseThreadCount(name);
        });
    }
    // The writers are joined before done is set, so the monitor keeps walking while they run.
    for (std::thread& thread : threads) thread.join();
    done = true;
    monitor.join();

    long entries = 0, exits = 0, current = 0;
    for (BotStatistics::State* s = stats.GetFirstState(); s; s = stats.GetNextState()) {
        entries += s->entries;
        exits += s->exits;
        current += s->current;
    }
    EXPECT_EQ(entries, kThreads * kEntries);
    // A bot's first entry leaves no state: 10000 - 5 = 9995 exits a thread, 79960 in all.
    EXPECT_EQ(exits, kThreads * (kEntries - kBotsPerThread));
    EXPECT_EQ(current, kThreads * kBotsPerThread);
    EXPECT_EQ(stats.GetNumBots(), kThreads * kBotsPerThread);
    for (BotStatistics::BotCount* c = stats.GetFirstBotCount(); c; c = stats.GetNextBotCount()) {
        // Four threads use each name with five bots apiece, which makes 20.
        EXPECT_EQ(c->count, kThreads / 2 * kBotsPerThread) << c->name;
        EXPECT_EQ(c->threads, 2) << c->name;
    }
}
