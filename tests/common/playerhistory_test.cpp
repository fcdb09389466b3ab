/*
 * Runs the player history code against fixed expectations: the LED's list of past symbols, the
 * logger, the server that answers history requests, and the wrapper around the roundbook library.
 * HistoryDb stands behind the logger and the server; it hands out predictable session ids and
 * turns each insert into one string, so a test can compare both the content and the order of what
 * was logged. The server test sends its requests through HandleCmd and reads the replies from a
 * client node connected under the same name and id. The library test depends on the order of its
 * blocks, because the library file is absent in the first and copied in for the second.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/codecs/uucode.h"
#include "common/history/historyled.h"
#include "common/history/playerhistorydll.h"
#include "common/history/playerhistorylogger.h"
#include "common/history/playerhistoryserver.h"
#include "db/dbconn.h"
#include "platform/dynlib.h"
#include "tests/common/testtable.h"

namespace {

// A history database: flag 1, numbered sessions, inserts kept.
class HistoryDb : public CDBConn {
public:
    long PlayerHistoryGetFlag(long, unsigned long& flag, long& result) override {
        flag = historyFlag;
        result = 1;
        return 1;
    }
    // The fixed 900 shows up as the second field of each logged row.
    long PlayerHistoryGetNewTableSession(long, long& id, long& result) override {
        id = 900;
        result = 1;
        return 1;
    }
    // One counter serves all customers, so customer 5 gets 51 first and would get 52 on a second
    // request. That makes a reused session distinguishable from a new one.
    long PlayerHistoryGetNewPlayerSession(long custId, long, long& id, long& result) override {
        id = custId * 10 + ++sessions;
        result = 1;
        return 1;
    }
    // The four text parts are appended to a std::string, so each must be a non-null string. The
    // slashes and bars show where each part begins and ends.
    long PlayerHistoryInsert(long session, long table, int round, int type, const char* a, const char* b,
                             const char* c, const char* d, long& result) override {
        inserts.push_back(std::to_string(session) + "/" + std::to_string(table) + "/" + std::to_string(round) + "/" +
                          std::to_string(type) + "/" + a + "|" + b + "|" + c + "|" + d);
        result = 1;
        return 1;
    }
    long PlayerHistoryEndTableSession(long, long& result) override {
        ++ended;
        result = 1;
        return 1;
    }
    // Each entry and its detail buffer are allocated here and no pointer is kept, so freeing them
    // falls to the receiver. Values are v + 10 * i, so entry 1 holds 10 to 18 and a swapped field
    // or entry is visible. The i % 10 keeps the texts at one digit, and "det9" with its zero fits
    // the 8 bytes.
    long PlayerHistoryGetPlayerSessionData(unsigned long, std::vector<TPlayerHistoryEntry*>& out,
                                           long& result) override {
        for (int i = 0; i < entries; ++i) {
            auto* e = new TPlayerHistoryEntry;
            std::strcpy(e->time, ("2026-12-14 12:0" + std::to_string(i % 10)).c_str());
            for (int v = 0; v < 9; ++v) e->values[v] = v + 10 * i;
            std::strcpy(e->text, ("text" + std::to_string(i % 10)).c_str());
            e->detail = new char[8];
            std::strcpy(e->detail, ("det" + std::to_string(i % 10)).c_str());
            out.push_back(e);
        }
        // An unusual result on purpose: the server test looks for this 3 in the reply.
        result = 3;
        return 1;
    }

    unsigned long historyFlag = 1;
    long sessions = 0;
    long ended = 0;
    int entries = 0;
    std::vector<std::string> inserts;
};

// The using-declaration in the public section lets the tests call UpdateWinHistory directly,
// whatever its access in the base class.
class HistoryLed : public CHistoryLed {
public:
    using CHistoryLed::UpdateWinHistory;
    std::vector<unsigned long> Places() const {
        return std::vector<unsigned long>(GetHistory(), GetHistory() + GetLength());
    }
};

} // namespace

TEST(HistoryLedTest, NewestFirstAndOutOfRangeSymbols) {
    HistoryLed led;
    EXPECT_EQ(led.UpdateWinHistory(0), 0);  // no places yet
    // With 37 symbols the valid ones are 0 to 36, and empty places start as the last of them, 36.
    // Symbol 37 is therefore refused below and leaves the places alone.
    ASSERT_NE(led.Create(5, 37), 0);
    EXPECT_EQ(led.Places(), (std::vector<unsigned long>{36, 36, 36, 36, 36}));
    EXPECT_EQ(led.UpdateWinHistory(37), 0);
    EXPECT_EQ(led.UpdateWinHistory(0), 1);
    EXPECT_EQ(led.UpdateWinHistory(7), 1);
    EXPECT_EQ(led.Places(), (std::vector<unsigned long>{7, 0, 36, 36, 36}));
    // Creating again replaces the earlier places. With a single place, each update pushes out the
    // one before it, so only the 1 remains.
    ASSERT_NE(led.Create(1, 3), 0);
    EXPECT_EQ(led.UpdateWinHistory(2), 1);
    EXPECT_EQ(led.UpdateWinHistory(1), 1);
    EXPECT_EQ(led.Places(), std::vector<unsigned long>{1});
    // Zero places is a valid size for Create, but an update then has nowhere to go and returns 0,
    // as it does after Destroy.
    ASSERT_NE(led.Create(0, 3), 0);
    EXPECT_EQ(led.UpdateWinHistory(1), 0);
    led.Destroy();
    EXPECT_EQ(led.UpdateWinHistory(1), 0);
    EXPECT_EQ(led.GetNumSymbols(), 0u);
}

TEST_F(CommonTest, LoggerWritesSeatRoundAndBetClickEvents) {
    HistoryDb db;
    CPlayerHistoryLogger logger;
    ASSERT_EQ(logger.Init(&db, CGameLink(77, 3, TABLETYPE_PRACTICE, 0), 2), 1);
    EXPECT_TRUE(logger.IsLogging());
    // Customer 5 enters at seat 1 and receives session 51, the first field of the rows expected
    // below.
    ASSERT_EQ(logger.LogEnterGame(5, 1), 1);
    EXPECT_TRUE(Logged("PLAYERHISTORY: Added a SPlayerSessionPair with values nCustId = 5, nPlayerSessionId  = 51."));
    EXPECT_EQ(logger.IsLoggingPlayer(5), 1);
    // Raises the third field of later rows from 0 to 1; it writes no row itself.
    logger.IncRound();
    EXPECT_EQ(logger.LogNewRound(5, 1), 1);
    // Clicks are collected without a row until LogBetClicks writes them together, in click order
    // and with ten decimals, as the single row of type 4.
    EXPECT_EQ(logger.BetClick(1, xmoney("1.5")), 1);
    EXPECT_EQ(logger.BetClick(1, xmoney(2)), 1);
    EXPECT_EQ(logger.BetClick(2, xmoney(2)), 0);  // no such seat
    EXPECT_EQ(logger.LogBetClicks(5, 1), 1);
    EXPECT_EQ(logger.LogBetClicks(5, 1), 1);  // nothing left to log
    EXPECT_EQ(logger.LogBetClicks(5, 9), 0);

    // A player marked may-rejoin keeps his session when he leaves and comes back.
    logger.SetPlayerMayRejoin(5, true);
    // Without the kept session the return would log under 52; the expected rows still say 51, now
    // with seat 0.
    EXPECT_EQ(logger.LogExitGame(5, 1), 1);
    EXPECT_EQ(logger.LogEnterGame(5, 0), 1);
    // A crash ends the session even though the player is marked may-rejoin, so the next round has
    // no session to log under and adds no row.
    EXPECT_EQ(logger.LogUserCrashed(5, 0), 1);
    EXPECT_EQ(logger.LogNewRound(5, 0), 0);  // the session is gone
    EXPECT_TRUE(Logged("CPlayerHistoryLogger::LogData: Unable to find playersession id for cust id! (cust_id == 5)"));

    EXPECT_EQ(db.inserts, (std::vector<std::string>{
                              "51/900/0/1/SEAT=1;|||",
                              "51/900/1/0/SEAT=1;|||",
                              "51/900/1/4/SEAT=1;BETORDER=,1.5000000000,1,2.0000000000,1;|||",
                              "51/900/1/2/SEAT=1;|||",
                              "51/900/1/1/SEAT=0;|||",
                              "51/900/1/3/SEAT=0;|||",
                          }));
    EXPECT_EQ(logger.Exit(), 1);
    EXPECT_EQ(db.ended, 1);
}

TEST_F(CommonTest, LoggerCutsLongTextsAndDoublesApostrophes) {
    HistoryDb db;
    CPlayerHistoryLogger logger;
    ASSERT_EQ(logger.Init(&db, CGameLink(77, 3, TABLETYPE_PRACTICE, 0), 1), 1);
    ASSERT_EQ(logger.LogEnterGame(5, 3), 1);  // seat outside: no SEAT= prefix
    // Drops the row of the entry, so that row 0 is the long text.
    db.inserts.clear();
    // The text is 254 + 2 + 800 = 1056 characters. It is cut into four parts of 255, which makes
    // 1020, and the last 36 are lost. Doubling comes after cutting, so part one grows to 256
    // characters without pushing anything into part two.
    std::string text(254, 'a');
    text += "'b";                      // the apostrophe ends part one, "b" starts part two
    text += std::string(800, 'c');     // ... and more than 1020 characters in all
    ASSERT_EQ(logger.LogData(5, -1, 9, text), 1);
    ASSERT_EQ(db.inserts.size(), 1u);
    const std::string expected = "51/900/0/9/" + std::string(254, 'a') + "''|b" + std::string(254, 'c') + "|" +
                                 std::string(255, 'c') + "|" + std::string(255, 'c');
    EXPECT_EQ(db.inserts[0], expected);  // characters past 1020 are dropped
}

TEST_F(CommonTest, FileDatabaseTurnsTheHistoryOff) {
    CDBConn db;
    db.Init();
    CPlayerHistoryLogger logger;
    // Init succeeds with logging off, and the log calls below also return 1, so callers need not
    // ask first whether history is on. Exit is the exception and returns 0.
    ASSERT_EQ(logger.Init(&db, CGameLink(77, 3, TABLETYPE_PRACTICE, 0), 2), 1);
    EXPECT_FALSE(logger.IsLogging());
    EXPECT_EQ(logger.LogEnterGame(5, 1), 1);
    EXPECT_EQ(logger.BetClick(1, xmoney(1)), 1);
    EXPECT_EQ(logger.LogBetClicks(5, 1), 1);
    EXPECT_EQ(logger.LogUserCrashed(5, 1), 1);
    EXPECT_EQ(logger.Exit(), 0);
}

TEST_F(CommonTest, HistoryServerAnswersSessionData) {
    HistoryDb db;
    db.entries = 2;
    CCommNode server(false, "H"), client(false, "H");
    server.SetId(0);
    client.SetId(0);
    ASSERT_TRUE(server.InitCommNode(CNODE_SERVER));
    ASSERT_TRUE(client.InitCommNode(CNODE_CLIENT));
    CPlayerHistoryServer history;
    ASSERT_EQ(history.Init(&db, &server), 1);

    CNDRX request;
    // Written in lower case here and in mixed case further down; both are accepted.
    ASSERT_TRUE(request.Import("PlayerHistory = getplrsessiondata, 5, 31\n"));
    // HandleCmd reads from the current item, so each import is followed by a step to the first
    // one.
    request.FirstItem();
    ASSERT_EQ(history.HandleCmd(&request, -1), 1);
    ASSERT_EQ(client.RecvNDRXPacket(), 1);
    CNDRX& in = client.recvNDRX;
    ASSERT_TRUE(in.FindSubChunk("PrivatePlayerData", "PlayerHistory"));
    long cust = 0;
    ASSERT_TRUE(in.GetLong(2, &cust));
    EXPECT_EQ(cust, 5);
    ASSERT_TRUE(in.EnterChunk());
    ASSERT_TRUE(in.FindSubChunk("PhSessionData"));
    unsigned long length = 0;
    long result = 0;
    ASSERT_TRUE(in.GetULong(1, &length));
    ASSERT_TRUE(in.GetLong(2, &result));
    EXPECT_EQ(result, 3);
    ASSERT_TRUE(in.EnterChunk());
    ASSERT_TRUE(in.FindItem("Data"));
    const std::string encoded = in.GetString(0);
    // The announced length includes the terminating zero of the encoded string.
    EXPECT_EQ(encoded.size() + 1, length);

    // The reply is unpacked in reverse order of packing: uudecode first, then LZSS. Decoded data
    // is shorter than its text, so the encoded size is enough room. The size variable goes in as
    // the capacity, 4096, and comes back as the unpacked length.
    std::vector<char> packed(encoded.size());
    const unsigned long packedSize = UUDecode(encoded.c_str(), packed.data(), encoded.size(), packed.size());
    std::vector<unsigned char> block(4096);
    unsigned long size = block.size();
    LZSS coder;
    ASSERT_TRUE(coder.ExpandBuffer(reinterpret_cast<unsigned char*>(packed.data()), packedSize, block.data(), size, true));
    // The block opens with one text for the whole session, the one of the last entry.
    std::string expected = std::string("text1") + '\0';
    for (int i = 0; i < 2; ++i) {
        // Value 8 is stored before value 7. Each value takes four bytes, low byte first, followed
        // by the two zero-terminated strings. An entry is 36 + 17 + 5 = 58 bytes, and the whole
        // block 6 + 2 * 58 = 122.
        const long order[9] = {0, 1, 2, 3, 4, 5, 6, 8, 7};
        for (long v : order) {
            const uint32_t value = static_cast<uint32_t>(v + 10 * i);
            for (int b = 0; b < 4; ++b) expected += static_cast<char>((value >> (8 * b)) & 0xFF);
        }
        expected += "2026-12-14 12:0" + std::to_string(i) + '\0' + "det" + std::to_string(i) + '\0';
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), size), expected);
    client.RecvNDRXFree();

    // Missing parameters, a session id of 0 and an empty list.
    ASSERT_TRUE(request.Import("PlayerHistory = GetSessions, 5\n"));
    request.FirstItem();
    EXPECT_EQ(history.HandleCmd(&request, -1), 0);
    EXPECT_TRUE(Logged("CPlayerHistoryServer::HandleCmd: Failed to get GetSessions parameters."));
    ASSERT_TRUE(request.Import("PlayerHistory = GetSessions, 5, x, 1\n"));
    request.FirstItem();
    EXPECT_EQ(history.HandleCmd(&request, -1), 1);
    ASSERT_EQ(client.RecvNDRXPacket(), 1);
    ASSERT_TRUE(client.recvNDRX.FindSubChunk("PrivatePlayerData", "PlayerHistory"));
    ASSERT_TRUE(client.recvNDRX.EnterChunk());
    EXPECT_TRUE(client.recvNDRX.FindSubChunk("PhSessionList"));
    client.RecvNDRXFree();
    db.entries = 0;
    ASSERT_TRUE(request.Import("PlayerHistory = GetPlrSessionData, 0, 31\n"));
    request.FirstItem();
    // The request holds 0 and 31, the call passes 5, and the reply names 5. Length and result are
    // both 0, not the 3 that HistoryDb returns.
    EXPECT_EQ(history.HandleCmd(&request, 5), 1);
    ASSERT_EQ(client.RecvNDRXPacket(), 1);
    ASSERT_TRUE(client.recvNDRX.FindSubChunk("PrivatePlayerData", "PlayerHistory"));
    ASSERT_TRUE(client.recvNDRX.EnterChunk());
    ASSERT_TRUE(client.recvNDRX.FindSubChunk("PhSessionData"));
    EXPECT_EQ(Text(client.recvNDRX), "{ = PrivatePlayerData, PlayerHistory, 5, 0\n { = PhSessionData, 0, 0\n }\n}\n");
    client.RecvNDRXFree();
}

TEST_F(CommonTest, RoundbookLibraryIsDrivenOrMissing) {
    namespace fs = std::filesystem;
    const fs::path folder = platform::ProgramFolder();
    const fs::path library = folder / "libroundbook.so";
    {
        // Needs libroundbook.so to be absent. Every call then returns 0 instead of failing harder.
        CPlayerHistoryDll missing;
        EXPECT_EQ(missing.Init(nullptr, 5, CGameLink()), 0);
        EXPECT_EQ(missing.Handler(), 0);
        EXPECT_EQ(missing.Exit(), 0);
        EXPECT_TRUE(Logged("CPlayerHistoryDll::LoadDll: Failed to load playerhistory dll!"));
    }
    // The test library takes the name the wrapper looks for, in the program's own folder.
    fs::copy_file(folder / "libroundbooktest.so", library, fs::copy_options::overwrite_existing);
    {
        CPlayerHistoryDll dll;
        EXPECT_EQ(dll.LoadDll(), 1);
        EXPECT_EQ(dll.Init(nullptr, 5, CGameLink()), 1);
        EXPECT_EQ(dll.Handler(), 1);
        EXPECT_EQ(dll.Handler(), 1);
        EXPECT_EQ(dll.Handler(), 0);
        // The 7 shows that Exit's result is not reduced to 0 or 1. After it, Handler returns 0
        // again.
        EXPECT_EQ(dll.Exit(), 7);
        EXPECT_EQ(dll.Handler(), 0);
    }
    // Left in place, the file would break the first block on the next run.
    fs::remove(library);
}
