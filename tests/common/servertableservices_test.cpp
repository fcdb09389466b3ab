/*
 * Plays the part of a client that sends requests to a three-seat table and checks the seats,
 * sessions, log lines and answers that result. Player 500 sits at seats 0 and 2 while seat 1 stays
 * free, which separates "all his seats" from "all seats". Request sends one message and makes the
 * table read it, and Drain then empties the client's queue, so each check sees just the answers
 * since the last one. The practice and player data tests also unpack answers field by field, where
 * the amounts themselves matter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/session/gamesessionbase.h"
#include "tests/common/testserver.h"

using namespace protocol;

namespace {

// A session that keeps the limits it is given.
class LimitSession : public ForFunGameSession {
public:
    LimitSession(CServerTableBase& t, unsigned long customer) : ForFunGameSession(t.db, &t, customer, 3, 77) {}
    void SetSessionLimit(unsigned long minutes) override { limit = minutes; }
    void SetRealityCheckInterval(unsigned long minutes) override { interval = minutes; }
    // Kept apart so that a limit passed to the wrong setter shows up.
    unsigned long limit = 0, interval = 0;
};

class ServerServicesTest : public ServerTableTest {
protected:
    void SetUp() override {
        ServerTableTest::SetUp();
        // Created here and not in the constructor, because the base SetUp has to run first.
        table = std::make_unique<TestServer>(3);
        client = std::make_unique<Client>(77, ":playerNode");
        OpenReady(t());
        t().Seat(0, 500);
        t().Seat(2, 500, 1);
    }
    void TearDown() override {
        // Client and table go before the base TearDown, in the reverse order of their creation.
        client.reset();
        table.reset();
        ServerTableTest::TearDown();
    }
    TestServer& t() { return *table; }
    Client& player() { return *client; }
    // Sends the message on the player node and lets the table read it.
    void Request(const std::function<long(CNDRX&)>& add) {
        ASSERT_TRUE(player().Send(add));
        // 1 means that the table goes on. A message expected to end the table returns 0 and so
        // cannot be sent through this helper.
        ASSERT_EQ(t().CheckForPlayerNodeMessage(), 1);
    }
    std::unique_ptr<TestServer> table;
    std::unique_ptr<Client> client;
};

} // namespace

TEST_F(ServerServicesTest, NickNameAndIconChangeSeatsAndTellEveryone) {
    // The player has no user record at the table: his seats change anyway.
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetNickname, kNickName, std::string(90, 'n')); });
    // Of the 90 letters sent, a seat keeps 30.
    EXPECT_EQ(std::string(t().playerConnections[0]->userName), std::string(30, 'n'));
    EXPECT_EQ(std::string(t().playerConnections[2]->userName), std::string(30, 'n'));
    std::string sent = player().Drain();
    EXPECT_NE(sent.find(kGetNickname), std::string::npos);
    // The answer is cut at a different length than the seat: 80 letters are found and 81 are not,
    // so it carries exactly 80.
    EXPECT_NE(sent.find(std::string(80, 'n')), std::string::npos);
    EXPECT_EQ(sent.find(std::string(81, 'n')), std::string::npos);

    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetPlayerIcon, kPlayerIcon, 7L); });
    EXPECT_EQ(t().picIndexes[0], 7);
    EXPECT_EQ(t().picIndexes[2], 7);
    // The free seat between his two keeps its old picture.
    EXPECT_EQ(t().picIndexes[1], 0);
    sent = player().Drain();
    EXPECT_NE(sent.find(kGetPlayerIcon), std::string::npos);
    // An answer for a single player is wrapped in a chunk with this name; its absence shows that
    // the message went to the whole table.
    EXPECT_EQ(sent.find(kPlNode), std::string::npos);  // to everyone

    // Ignored: another player's extra chunk, player 0.
    Request([](CNDRX& out) { return AddPlayerRequest(out, 0, kSetPlayerIcon, kPlayerIcon, 9L); });
    // Built by hand to put a 1 into the argument before the player id. The value 9 would show in
    // picIndexes if the table took it.
    ASSERT_TRUE(player().node.SendInit());
    ASSERT_TRUE(CTableBase::SendEnterPrivatePlayerData(&player().node, 1, 500, kSetPlayerIcon));
    ASSERT_TRUE(ndrx::NewItem(player().node.sendNDRX, kPlayerIcon, 9L));
    ASSERT_TRUE(CTableBase::SendExitPrivatePlayerData(&player().node));
    ASSERT_EQ(player().node.SendNDRXPacket(false), 1);
    ASSERT_EQ(t().CheckForPlayerNodeMessage(), 1);
    EXPECT_EQ(t().picIndexes[0], 7);
    // Both ignored requests were read without any answer.
    EXPECT_EQ(player().Drain(), "");

    // A nick name request without its text ends the table.
    ASSERT_TRUE(player().Send([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetNickname); }));
    // Sent without Request because the expected return value is 0.
    EXPECT_EQ(t().CheckForPlayerNodeMessage(), 0);
    EXPECT_TRUE(Logged("CServerTableBase::CheckForNickNameMessage: Couldn't get nickname in game spec packet"));
}

TEST_F(ServerServicesTest, LimitsGoToThePlayersSession) {
    // Without a session the request is logged and dropped, but the table carries on, as Request
    // expects a 1.
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetSessionLimit, kNewLimit, 30ul); });
    EXPECT_TRUE(Logged("CServerTableBase::CheckForSetSessionLimit: Couldn't find players game session for user 500"));
    auto* session = new LimitSession(t(), 500);
    // Sessions are found by player id, so the key has to match the id in the requests.
    t().sessions[500] = session;
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetSessionLimit, kNewLimit, 30ul); });
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetRealityCheck, kNewLimit, 15ul); });
    // Both requests carry their value under the same item name, so different numbers are used to
    // tell the two apart.
    EXPECT_EQ(session->limit, 30u);
    EXPECT_EQ(session->interval, 15u);
    // A missing value is only logged here, unlike the missing nick name, which ends the table.
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetRealityCheck); });
    EXPECT_TRUE(
        Logged("CServerTableBase::CheckForSetRealityCheck: Couldn't get new reality check interval in game "
               "spec packet"));
}

TEST_F(ServerServicesTest, PracticeMoneyAtAPracticeTable) {
    // Practice requests are meant for a table in this play mode.
    t().playMode() = 3;
    // Ignored here: the tournament question, no or negative money.
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kGetForTournamentMoney); });
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetForPracticeMoney, kPracticeMoney, xmoney(0)); });
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetForPracticeMoney, kPracticeMoney, xmoney(-5)); });
    EXPECT_EQ(player().Drain(), "");
    EXPECT_FALSE(Logged("Crashing User"));

    // The file database keeps no practice money: the player is crashed and
    // told 0.
    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kGetForPracticeMoney); });
    EXPECT_TRUE(Logged("CServerTableBase::CheckForPracticeMessage - Can't get cash for User=500 Table=77"));
    EXPECT_TRUE(Logged("Crashing User: 500 in table=77"));
    // Refers to the node's own receive buffer, so it has to be read before RecvNDRXFree below.
    CNDRX& in = player().node.recvNDRX;
    ASSERT_TRUE(player().node.RecvNDRXPacket());
    long extra = -1, who = 0;
    ASSERT_EQ(CTableBase::RecvEnterPrivatePlayerData(&player().node, extra, who, kPracticeMoney), 1);
    EXPECT_EQ(who, 500);
    // Starts at 1, so the 0 expected below must come from the message and not from the initial
    // value.
    xmoney money(1);
    EXPECT_TRUE(ReadMoneyHere(in, kPracticeMoney, money));
    EXPECT_EQ(money.ToLong(), 0);
    player().node.RecvNDRXFree();

    Request([](CNDRX& out) { return AddPlayerRequest(out, 500, kSetForPracticeMoney, kPracticeMoney, xmoney(50)); });
    EXPECT_TRUE(Logged("CServerTableBase::CheckForPracticeMessage - Can't set practice cash for User=500 Table=77"));
    // An answer with the amount is sent even though storing the money failed.
    EXPECT_NE(player().Drain().find(kPracticeMoney), std::string::npos);
}

TEST_F(ServerServicesTest, PlayerData) {
    CDBConn setup;
    // A connection separate from the table's, used to put a real user with 125 in cash into the
    // database.
    setup.Init();
    const long anna = static_cast<long>(AddUser(setup, "anna"));
    ASSERT_NE(anna, 0);
    long result = 0;
    ASSERT_EQ(setup.SetUserCash(static_cast<unsigned long>(anna), xmoney(125), result), 1);
    // Both seats of player 500 are freed so that the new user at seat 1 is the only one with
    // money.
    t().DeallocateSlot(0);
    t().DeallocateSlot(2);
    t().Seat(1, anna);

    ASSERT_EQ(t().SendMoneyData(-1, 0), 1);  // one amount per seat, 0 for free seats
    ASSERT_TRUE(player().node.RecvNDRXPacket());
    std::vector<xmoney> money;
    ASSERT_TRUE(ReadMoneySeries(player().node.recvNDRX, kMoneyAll, money));
    player().node.RecvNDRXFree();
    // Free seats keep their place in the series, so an index is a seat number: 0, 125, 0.
    ASSERT_EQ(money.size(), 3u);
    EXPECT_EQ(money[0].ToLong(), 0);
    EXPECT_EQ(money[1].ToLong(), 125);
    EXPECT_EQ(money[2].ToLong(), 0);

    ASSERT_EQ(t().SendPlayerIds(anna), 1);  // for one player: wrapped
    const std::string ids = player().Drain();
    EXPECT_NE(ids.find(kPlNode), std::string::npos);
    EXPECT_NE(ids.find(std::to_string(anna)), std::string::npos);

    // Always addressed to one player: 0 sends nothing.
    EXPECT_EQ(t().SendGameTimer(0, 1, 5), 0);
    EXPECT_EQ(t().SendRealityCheck(0, 5, xmoney(1), xmoney(2)), 0);
    EXPECT_EQ(t().SendSessionLimitExceeded(0, 5), 0);
    EXPECT_EQ(t().SendGameDisabled(0, 3), 0);
    EXPECT_EQ(t().SendBetLimitUpdate(0, xmoney(1), xmoney(1), false, "", "", ""), 0);
    EXPECT_EQ(player().Drain(), "");

    t().millionSpin = 1;
    // Reports success although nothing is sent, so a caller cannot tell from the 1 that a message
    // went out.
    EXPECT_EQ(t().SendThinkBubbles(0), 1);
    EXPECT_EQ(player().Drain(), "");
}
