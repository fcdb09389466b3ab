/*
 * Tests how game sessions measure playing time, move money and report to the player through a
 * table. The table used here stores each message as a line of text, and the fixture moves the
 * clock by hand, so minutes of play pass at once. A session is built, usually started with Init,
 * and then driven by timer updates or direct calls. The practice test works on a real user in the
 * database, while the last test replaces two queries with fixed answers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/threads/timer.h"
#include "common/session/gamesessionbase.h"
#include "common/session/gamesessiontable.h"
#include "db/dbconn.h"
#include "tests/common/testtable.h"

namespace {

// Records what the sessions tell their players.
class SessionTable : public GameSessionTable {
public:
    long SendGameTimer(long player, int on, unsigned long minutes) override {
        sent.push_back("timer " + std::to_string(player) + " " + std::to_string(on) + " " + std::to_string(minutes));
        return 1;
    }
    // Only the minutes and the wagered amount are recorded; the second amount is ignored.
    long SendRealityCheck(long, unsigned long minutes, const xmoney& wagered, const xmoney&) override {
        sent.push_back("reality " + std::to_string(minutes) + " " + std::to_string(wagered.ToLong()));
        return 1;
    }
    long SendSessionLimitExceeded(long, unsigned long minutes) override {
        sent.push_back("limit " + std::to_string(minutes));
        return 1;
    }
    long SendGameDisabled(long, unsigned long game) override {
        sent.push_back("disabled " + std::to_string(game));
        return 1;
    }
    long SendBetLimitUpdate(long, const xmoney& loss, const xmoney& wager, bool locked, const std::string&,
                            const std::string&, const std::string&) override {
        sent.push_back("limits " + std::to_string(loss.ToLong()) + " " + std::to_string(wager.ToLong()) +
                       (locked ? " locked" : ""));
        return 1;
    }
    // The messages of that kind ("timer", "reality", ...).
    std::vector<std::string> Of(const std::string& kind) const {
        std::vector<std::string> out;
        for (const std::string& s : sent) {
            // The space after the kind matters: without it, asking for "limit" would also return
            // the "limits" messages.
            if (s.rfind(kind + " ", 0) == 0) out.push_back(s);
        }
        return out;
    }
    std::vector<std::string> sent;
};

class SessionTest : public CommonTest {
protected:
    // One frame every 10 s of session time.
    void RunFor(unsigned long ms) {
        // Time passes in whole frames, so it is rounded up: RunFor(61000) makes seven frames,
        // which is 70 s. The clock moves before the timers are updated, so each update sees the
        // new time.
        for (unsigned long t = 0; t < ms; t += 10000) {
            clock.Advance(10000);
            Tick refresh(true);
            xUpdateObjTimers();
        }
    }
    SessionTable table;
};

} // namespace

TEST_F(SessionTest, ProtectedSessionReportsLimitOnceAndRealityChecksEveryFiveMinutes) {
    GameSessionBase session(nullptr, &table, 42, 3, 77, 5, 0, true);
    ASSERT_TRUE(session.Init());
    // Init sends the first timer message itself, with 0 minutes played.
    EXPECT_EQ(table.sent, std::vector<std::string>{"timer 42 1 0"});
    RunFor(61000);
    EXPECT_EQ(table.Of("timer").back(), "timer 42 1 1");
    session.SetSessionLimit(1);  // already past: reported at once
    EXPECT_EQ(table.Of("limit"), std::vector<std::string>{"limit 1"});
    RunFor(60000);
    // The limit is set again a minute later, still exceeded, and must not lead to a second report.
    session.SetSessionLimit(1);
    EXPECT_EQ(table.Of("limit").size(), 1u);  // once per session
    EXPECT_TRUE(session.IsSessionLimitExceeded());

    EXPECT_TRUE(table.Of("reality").empty());  // not before the first interval
    RunFor(180000);                           // 5 minutes 1 second in all
    // The frames so far add up to 70 + 60 + 180 = 310 s, just past the first interval of 300 s.
    EXPECT_EQ(table.Of("reality"), std::vector<std::string>{"reality 5 0"});
    RunFor(600000);
    // At 910 s the marks at 300, 600 and 900 s have passed, hence three messages.
    EXPECT_EQ(table.Of("reality").size(), 3u);  // every 5 minutes on the 30 s timer
}

TEST_F(SessionTest, PracticeSessionMovesMoneyAndSendsNoProtectionMessages) {
    CDBConn db;
    db.Init();
    c2dbUser user;
    user.id = static_cast<uint32_t>(AddUser(db, "anna"));
    ASSERT_NE(user.id, 0u);
    long result = 0;
    db.IncUserCash(user.id, 0, 0, xmoney(100), 0, result, nullptr, nullptr, nullptr, "", false, false);

    ForFunGameSession session(&db, &table, user.id, 3, 77);
    ASSERT_TRUE(session.Init());
    // Init reports the bet limits even for a practice session; -1 is sent for both here.
    EXPECT_EQ(table.Of("limits"), std::vector<std::string>{"limits -1 -1"});
    EXPECT_TRUE(session.DecIncUserCash(xmoney(10), 0, xmoney(4), 0));
    // The stake is higher than the balance, so the call fails and must leave the cash as it was.
    EXPECT_FALSE(session.DecIncUserCash(xmoney(1000), 0, xmoney(0), 0));
    EXPECT_TRUE(session.JPIncrease(0, 0, xmoney(10), true));
    xmoney cash;
    db.GetUserCash(user.id, cash, result);
    // 100 - 10 + 4 = 94 after the bet, and the jackpot share of 10 leaves 84.
    EXPECT_EQ(cash.ToLong(), 84);
    EXPECT_EQ(session.GetWagered().ToLong(), 0);  // the totals are the base's

    // Both are set to one minute and ten minutes follow, so silence means the session does not
    // send these messages. The timer message still goes out.
    session.SetSessionLimit(1);
    session.SetRealityCheckInterval(1);
    RunFor(600000);
    EXPECT_TRUE(table.Of("limit").empty());
    EXPECT_TRUE(table.Of("reality").empty());
    EXPECT_FALSE(table.Of("timer").empty());
}

TEST_F(SessionTest, InertWithoutTableAndTotalsOfTheBase) {
    // With a null table there is nobody to report to, yet Init must succeed and the running timers
    // must cope with it.
    GameSessionBase inert(nullptr, nullptr, 42, 3, 77, 5, 1, true);
    EXPECT_TRUE(inert.Init());
    RunFor(120000);
    EXPECT_TRUE(table.sent.empty());

    GameSessionBase session(nullptr, &table, 42, 3, 77, 0, 0, false);
    // The last argument decides whether the jackpot share counts as wagered: false leaves the
    // total at 0, true adds 5.
    EXPECT_TRUE(session.JPIncrease(0, 0, xmoney(5), false));
    EXPECT_EQ(session.GetWagered().ToLong(), 0);
    EXPECT_TRUE(session.JPIncrease(0, 0, xmoney(5), true));
    EXPECT_TRUE(session.DecIncUserCash(xmoney(2), 0, xmoney(3), 0));
    xmoney paid(4);
    // The won total takes the 4 in paid, not the 9 asked for: 3 + 4 + 1 = 8. Wagered is 5 + 2 = 7.
    EXPECT_TRUE(session.JPDecrease(0, 0, xmoney(9), paid));
    EXPECT_TRUE(session.AddFreeGameWin(0, xmoney(1)));
    EXPECT_EQ(session.GetWagered().ToLong(), 7);
    EXPECT_EQ(session.GetWon().ToLong(), 8);
}

namespace {

// A database that disables the game and locks the player.
class LockingDb : public CDBConn {
public:
    // The answer goes out through the reference, apart from the return value.
    long IsGameEnabled(unsigned long, unsigned long, bool& enabled) override {
        enabled = false;
        return 1;
    }
    long PPCheckUserLock(unsigned long, bool& locked, std::string& until, std::string& by, std::string& reason) override {
        locked = true;
        until = "2026-12-31";
        by = "operator";
        reason = "limit";
        return 1;
    }
};

// Inherits the constructors and makes PPCheckUserLimits public, so that a test can call it
// directly.
class ProbeSession : public GameSessionBase {
public:
    using GameSessionBase::GameSessionBase;
    using GameSessionBase::PPCheckUserLimits;
};

} // namespace

TEST_F(SessionTest, DisabledGameAndLockedPlayer) {
    // Init is not called on this database, unlike in the practice test; the two overridden queries
    // answer by themselves.
    LockingDb db;
    NonCashGameSession session(&db, &table, 42, 3, 77);
    // A disabled game does not make Init fail: the player is told and the log gets an entry.
    ASSERT_TRUE(session.Init());
    EXPECT_EQ(table.Of("disabled"), std::vector<std::string>{"disabled 3"});
    EXPECT_TRUE(Logged("GameSessionBase::CheckGameStatus: Player 42 playing locked game 3"));

    ProbeSession probe(&db, &table, 42, 3, 77, 0, 0, true);
    bool locked = false;
    ASSERT_TRUE(probe.PPCheckUserLimits(locked, true, false));
    EXPECT_TRUE(locked);
    // The lock is reported with both limits at 0.
    EXPECT_EQ(table.Of("limits").back(), "limits 0 0 locked");
    ProbeSession inert(&db, nullptr, 42, 3, 77, 0, 0, true);
    // locked is still true from the call before, so the false afterwards shows that the call
    // resets it when there is no table, even though the database reports a lock.
    EXPECT_TRUE(inert.PPCheckUserLimits(locked, true, false));
    EXPECT_FALSE(locked);
}
