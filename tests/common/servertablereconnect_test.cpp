/*
 * Crashes a seated player out of a running round with DoReconnect, compares the bytes left in the
 * database, and then opens a second table that reads them back and replays the round. The helpers
 * read records through connections of their own, so they see what was stored, not what a table
 * still holds in memory. The test cases share one static switch in RawDb that makes a record type
 * fail, and the fixture clears it before and after each test. Playing has to run before a crash is
 * tried, as it brings the table to the bet check with both seats taken.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/session/gamesessionbase.h"
#include "tests/common/testserver.h"

using namespace protocol;

namespace {

// Raw records counted; writes of one identifier refused.
class RawDb : public CountingRawDb {
public:
    long WriteRaw(unsigned long user, unsigned long table, char* type, unsigned long key, void* data,
                  unsigned long size, long& result) override {
        if (failOn && std::strcmp(type, failOn) == 0) {
            // A refusal shows in both the result and the return value, so a caller that looks at
            // either one notices it.
            result = 0;
            return 0;
        }
        return CDBConn::WriteRaw(user, table, type, key, data, size, result);
    }
    // Static because the tables create their own RawDb through makeDb and a test has no pointer to
    // it. Null refuses nothing.
    static const char* failOn;
};
const char* RawDb::failOn = nullptr;

// A session that tells how it was finished: 1 unstored, 2 stored.
class WatchedSession : public ForFunGameSession {
public:
    WatchedSession(CServerTableBase& t, unsigned long customer, int& finished)
        : ForFunGameSession(t.db, &t, customer, 3, 77), finished_(finished) {}
    bool Finish(bool stored) override {
        finished_ = stored ? 2 : 1;
        return true;
    }

private:
    // A reference to the test's variable, so the outcome can be read without touching the session
    // after DoReconnect.
    int& finished_;
};

std::string StoredRecord(unsigned long customer, const char* identifier, unsigned long key) {
    RawDb db;
    db.Init();
    void* data = nullptr;
    unsigned long size = 0;
    long result = 0;
    if (!db.ReadRaw(customer, const_cast<char*>(identifier), key, data, size, result) || !result) return "<none>";
    // The size is passed explicitly because the records contain zero bytes. The copy has to be
    // made before the buffer, which is the caller's to free, is deleted.
    std::string bytes(static_cast<const char*>(data), size);
    delete[] static_cast<char*>(data);
    return bytes;
}

// Every record a crash of customer may leave.
int Records(unsigned long customer) {
    // Probes a fixed set of keys: 4 identifiers with 4 keys each and 14 log keys, 30 lookups in
    // all. A record under another key would not be counted.
    int found = 0;
    for (const char* id : {"varStore", "pendingCash", "tableId", "cashBalanceAtReconnect"}) {
        for (unsigned long key : {0ul, 1ul, 2ul, 100000ul}) found += StoredRecord(customer, id, key) != "<none>";
    }
    for (unsigned long key = 6; key < 20; ++key) found += StoredRecord(customer, "reconnectLog", key) != "<none>";
    return found;
}

void SendChunk(CCommNode& node, const char* kind, long player, const char* item) {
    // A failed ASSERT leaves only this function, which must return void for that; the calling test
    // goes on.
    ASSERT_TRUE(node.SendInit());
    ASSERT_TRUE(node.sendNDRX.NewChunk(KSTRING, kind, KSTRING, "G", KLONG, player, KLONG, 0L, KEND));
    ASSERT_TRUE(ndrx::NewItem(node.sendNDRX, item, player));
    ASSERT_TRUE(node.sendNDRX.ExitChunk());
    ASSERT_EQ(node.SendNDRXPacket(false), 1);
}

class ServerReconnectTest : public ServerTableTest {
protected:
    void SetUp() override {
        ServerTableTest::SetUp();
        RawDb::failOn = nullptr;
    }
    void TearDown() override {
        RawDb::failOn = nullptr;
        ServerTableTest::TearDown();
    }
    // A table of two players in the bet phase of a round.
    static void Playing(TestServer& t) {
        // Set before the table opens, so that it works on a RawDb from the start.
        t.makeDb = [] { return new RawDb; };
        OpenReady(t);
        t.SetBetTimeout(5);
        t.Seat(0, 500);
        t.Seat(1, 600);
        t.playerConnections[0]->SetUserName("Anna");
        t.playerConnections[1]->SetUserName("Bert");
        t.ServerHandler();
        t.ServerHandler();
        // Two handler passes lead here. The stored bytes and the restored state expected later
        // depend on this exact phase.
        ASSERT_EQ(t.serverState, SERVERTABLECHECKBETS);
    }
};

void Long(std::string& s, uint32_t v) {
    // Lowest byte first, whatever the host's byte order: 500 is 0x1F4 and becomes F4 01 00 00.
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
// The terminating null is part of the record, so "Anna" takes 5 bytes.
void AppendText(std::string& s, const char* t) { s.append(t, std::strlen(t) + 1); }

} // namespace

TEST_F(ServerReconnectTest, CrashStoredAndRestoredForThePlayer) {
    {
        // The inner block ends the crashed table before its records are read and before the second
        // table opens.
        TestServer t(2);
        Playing(t);
        // Both players get private data in the same round, so the replay can show that only the
        // player's own is sent back to him.
        SendChunk(*t.tableNode, kPrivatePlayerData, 600, "SecretOfBert");
        SendChunk(*t.tableNode, kPrivatePlayerData, 500, "MineToo");
        Client alloc(77, ":slotAllocNode");
        ASSERT_EQ(t.DoReconnect(500), 1);
        EXPECT_EQ(t.playerConnections[0]->playerId, 0);
        const std::string freed = alloc.Drain();
        EXPECT_NE(freed.find("Reason = 1"), std::string::npos) << freed;
        EXPECT_NE(freed.find(kExit), std::string::npos);
    }
    std::string vars;
    for (const char* name : {"Anna", "Bert"}) {
        // A seat is five longs with the player id last, the name and two more longs: 20 + 5 + 8 =
        // 33 bytes for "Anna".
        for (uint32_t v : {1u, 0u, 0u, 0u, name[0] == 'A' ? 500u : 600u}) Long(vars, v);
        AppendText(vars, name);
        Long(vars, 0);
        Long(vars, 0);
    }
    Long(vars, 0);
    for (uint32_t v : {1u, 0u, 0u, 1u, 0u, 0u}) Long(vars, v);                  // thinking, icon, flags per seat
    for (uint32_t v : {5u, 12500u, 0u, 0u, 0u, 0u, 0u, 1u, 1u}) Long(vars, v);  // misc
    Long(vars, 0xFFFFFFFFu);                                                    // the game's -1,
    AppendText(vars, "12.0000000000");                                          // its money
    // The length is given because the text starts with null bytes and would otherwise end up
    // empty.
    vars += std::string("\0\0\0\0\0\0\xe0\x3f", 8);                             // and 0.5
    for (uint32_t v : {15000u, 0u, 2u, 0u}) Long(vars, v);                      // time-out, states
    EXPECT_EQ(StoredRecord(500, "varStore", 0), vars);
    // 'M' is 77, the number of the table, in the lowest of four bytes.
    EXPECT_EQ(StoredRecord(500, "tableId", 2), std::string("M\0\0\0", 4));
    EXPECT_EQ(StoredRecord(500, "pendingCash", 1), "0.0000000000" + std::string(11, '\0'));
    EXPECT_NE(StoredRecord(500, "reconnectLog", 6), "<none>");

    // A table opened for him in restore mode.
    TestServer r(2);
    r.makeDb = [] { return new RawDb; };
    r.SetReserveId(500);
    r.SetRestoreMode(1);
    // The three game values are set to something other than what was stored, so the later checks
    // can pass only if the restore wrote them.
    r.gameValue = 0;
    r.gameMoney = xmoney(0);
    r.gameDouble = 0;
    ASSERT_EQ(Open(r), 1);
    Client alloc(77, ":slotAllocNode"), own(77, 500), table(77);
    ASSERT_TRUE(alloc.Send([](CNDRX& out) { return AddJoinStep(out, kRequestTimeDiff, 500); }));
    ASSERT_EQ(r.ServerHandler(), 1);
    ASSERT_TRUE(alloc.Send([](CNDRX& out) { return AddJoinStep(out, kRequestReconnect, 500); }));
    ASSERT_EQ(r.ServerHandler(), 1);
    EXPECT_EQ(r.playerConnections[0]->playerId, 500);
    EXPECT_STREQ(r.playerConnections[0]->userName, "Anna");
    EXPECT_EQ(r.playerConnections[1]->playerId, 0);  // not a shared table
    EXPECT_EQ(r.gameValue, -1);
    EXPECT_EQ(r.gameMoney, xmoney(12));
    EXPECT_EQ(r.gameDouble, 0.5);
    const std::string replay = own.Drain();
    // find gives npos, the largest value, for missing text. The strict order together with the
    // check of the last position therefore proves that all four were found.
    const size_t seats = replay.find(kPlayerSeats), round = replay.find(kNewRound), mine = replay.find("MineToo"),
                 end = replay.find(kReconnectEnd);
    EXPECT_TRUE(seats < round && round < mine && mine < end && end != std::string::npos) << replay;
    EXPECT_EQ(replay.find("SecretOfBert"), std::string::npos);
    EXPECT_EQ(r.restorePhase, 1);

    table.Drain();  // takes the session index
    ASSERT_TRUE(SendMsg(table.node, "early"));
    ASSERT_EQ(r.ServerHandler(), 1);
    EXPECT_EQ(r.restorePhase, 1);  // dropped
    // The early message must not be kept for later either, so the queue is checked as well as the
    // phase.
    EXPECT_EQ(r.tableNode->NumQueued(), 0u);
    ASSERT_TRUE(table.Send([](CNDRX& out) { return AddReconnectEnd(out); }));
    ASSERT_EQ(r.ServerHandler(), 1);
    ASSERT_EQ(r.ServerHandler(), 1);
    EXPECT_EQ(r.restorePhase, 0);
    EXPECT_EQ(r.GetReserveId(), 0);
    EXPECT_EQ(r.ready, 1);
    // The restored timer stands still with its full 15000 left.
    EXPECT_EQ(r.timerFrozen, 1);
    EXPECT_EQ(r.serverState, SERVERTABLECHECKBETS);
    EXPECT_EQ(r.timeOut, 15000);
    // A finished restore uses up the records, so the same round cannot be restored twice.
    EXPECT_EQ(Records(500), 0);
}

TEST_F(ServerReconnectTest, CrashesThatStoreNothing) {
    struct Case {
        const char* name;
        const char* failOn;
        long activeRound;
        int practice;
        int finished;
    } const cases[] = {
        {"a failed store step takes back what it wrote", "reconnectLog", 1, 0, 1},
        {"no active round", nullptr, 0, 0, 1},
        {"a practice table", nullptr, 1, 1, 1},
        {"stored", nullptr, 1, 0, 2},
    };
    // The first three cases must leave no record and finish the session unstored. The last one
    // changes nothing and shows that the same setup does store.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawDb::failOn = c.failOn;
        TestServer t(2);
        Playing(t);
        // Set after Playing, which needs a normal round to reach the bet check.
        t.activeRound = c.activeRound;
        if (c.practice) t.playMode() = 3;
        int finished = 0;
        t.sessions[500] = new WatchedSession(t, 500, finished);
        Client alloc(77, ":slotAllocNode");
        ASSERT_EQ(t.DoReconnect(500), 1);
        EXPECT_EQ(finished, c.finished);
        // Records and the way the session was finished have to agree: stored money without
        // records, or the reverse, fails here.
        EXPECT_EQ(Records(500) > 0, c.finished == 2);
        EXPECT_EQ(t.playerConnections[0]->playerId, 0);
        const std::string freed = alloc.Drain();
        EXPECT_NE(freed.find("Reason = 1"), std::string::npos);
        EXPECT_NE(freed.find(kExit), std::string::npos);
        RawDb db;
        long result = 0;
        // Removes what a stored case leaves, so that no case depends on the order of the table
        // above.
        db.DeleteRaw(500, result);
    }
    EXPECT_TRUE(Logged("DoReconnect: the game of cust 500 could not be stored, nothing kept"));
}

TEST_F(ServerReconnectTest, AJoiningClientGetsTheRoundsMessages) {
    TestServer t(2);
    Playing(t);
    Client alloc(77, ":slotAllocNode"), own(77, 700);
    // Player 700 has no seat and no stored game; he asks for the reconnect step just to catch up
    // with the round.
    ASSERT_TRUE(alloc.Send([](CNDRX& out) { return AddJoinStep(out, kRequestReconnect, 700); }));
    ASSERT_EQ(t.ServerHandler(), 1);
    const std::string replay = own.Drain();
    const size_t round = replay.find(kNewRound), end = replay.find(kReconnectEnd);
    EXPECT_TRUE(round < end && end != std::string::npos) << replay;

    t.playerConnections[0]->timeOuts = 0;
    EXPECT_EQ(t.BeginNewRound(), 1);  // a new round empties the store
    t.ServerHandler();
    // An exact count shows that the messages of the previous round are gone and not merely
    // followed by new ones.
    EXPECT_EQ(t.packetLog.Count(), 3u);  // the two client states and the announcement
}
