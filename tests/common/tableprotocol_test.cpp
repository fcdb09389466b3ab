/*
 * Checks the protocol message builders against exact texts, then passes messages from builder to
 * reader within one CNDRX, with no node or sending involved. The first test is a table of rows,
 * each building one message whose whole text is compared. The second covers the readers: round
 * announcements, series of values, seat lists and bet limits. Together they tie both sides to the
 * same item names and order, so a change to a builder usually needs its text and its reader
 * changed too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/table/tableprotocol.h"
#include "tests/common/testtable.h"

using namespace protocol;

namespace {

// One row of the table: build fills an empty CNDRX and returns the builder's result, and text is
// the complete output expected. The name appears only in failure messages.
struct Message {
    const char* name;
    std::function<long(CNDRX&)> build;
    const char* text;
};

} // namespace

// Whole texts are compared, so a renamed item, a changed order or another number format fails here
// even if builder and reader still agree with each other.
TEST_F(CommonTest, EveryMessageHasItsFixedText) {
    // Some rows capture these by reference, so they have to outlive the loop that runs the
    // builders.
    const xmoney ten("10"), half("0.5");
    // Player chunks carry the player id and then a 0 in their head. A request without a value
    // still gives a chunk, only an empty one. In the join request the head holds 7, while the 42
    // travels inside as RequestId. Amounts print without padding, as 10 or 0.5, and a null lock
    // adds no items to the bet limits.
    const Message messages[] = {
        {"time-difference request", [](CNDRX& m) { return AddJoinStep(m, kRequestTimeDiff, 42); },
         "RequestTimeDiff\nId = 42\n"},
        {"reconnect request", [](CNDRX& m) { return AddJoinStep(m, kRequestReconnect, 42); },
         "RequestReconnect\nId = 42\n"},
        {"seat request", [](CNDRX& m) { return AddSeatRequest(m, kAllocateSlot, 42, -1); },
         "{ = PrivatePlayerData, AllocateSlot, 42, 0\n Slot = -1\n}\n"},
        {"owner's answer", [](CNDRX& m) { return AddRequestAnswer(m, 42, 1); }, "RequestAnswer = 42, 1\n"},
        {"time-difference answer", [](CNDRX& m) { return AddTimeDiffAnswer(m, 42, 7); },
         "RequestTimeDiffAnswer\nId = 42\nAnswer = 1\nTableType = 7\n"},
        {"reconnect answer", [](CNDRX& m) { return AddReconnectAnswer(m, 42); },
         "RequestReconnectAnswer\nId = 42\nAnswer = 1\n"},
        {"seat answer", [](CNDRX& m) { return AddAllocateSlotAnswer(m, 2, 42, 1, 7); },
         "AllocateSlotAnswer\nSlot = 2\nId = 42\nAnswer = 1\nTableType = 7\n"},
        {"reservation answer", [](CNDRX& m) { return AddReserveSlotAnswer(m, 2, 42, 0); },
         "ReserveSlotAnswer\nSlot = 2\nId = 42\nAnswer = 0\n"},
        {"seat freed", [](CNDRX& m) { return AddDeallocateSlot(m, 2, 42, 1); },
         "DeallocateSlot\nSlot = 2\nId = 42\nReason = 1\n"},
        {"exit", [](CNDRX& m) { return AddExit(m, 42); }, "Exit\nId = 42\n"},
        {"table id", [](CNDRX& m) { return AddTableId(m, 77); }, "TableId = 77\n"},
        {"seat states with a reservation", [](CNDRX& m) { return AddSlotStatus(m, {0, 1, 42}); },
         "SlotAllocStatus\nSlotStatus = 0\nSlotStatus = 1\nSlotStatus = 42\n"},
        {"round announcement", [](CNDRX& m) { return AddNewRound(m, 15, 123456, 9); },
         "Command = NewRound\nTimeOut = 15\nServerTime = 123456\nRoundID = 9\n"},
        {"client state", [](CNDRX& m) { return AddClientState(m, CLIENTTABLECHECKBETS); }, "ChangeClientState = 2\n"},
        {"game state", [](CNDRX& m) { return AddGameState(m, 5); }, "ChangeGameState = 5\n"},
        {"greeting", [](CNDRX& m) { return AddHello(m, 42); }, "Hello = 42\n"},
        {"quit", [](CNDRX& m) { return AddQuit(m); }, "Quit\n"},
        {"seat list", [](CNDRX& m) { return AddPlayerSeats(m, {{1, 0, 0, 42}, {0, 0, 0, 0}}); },
         "PlayerSeats\nS = 1, 0, 0, 42\nS = 0, 0, 0, 0\n"},
        {"end of replay", [](CNDRX& m) { return AddReconnectEnd(m); }, "ReconnectEnd\n"},
        {"presentation done", [](CNDRX& m) { return AddPresentationDone(m, 42); }, "PresentationDone\nUserID = 42\n"},
        {"nick name request",
         [](CNDRX& m) { return AddPlayerRequest(m, 42, kSetNickname, kNickName, std::string("Ace")); },
         "{ = PrivatePlayerData, SetNickname, 42, 0\n NickName = Ace\n}\n"},
        {"session limit request",
         [](CNDRX& m) { return AddPlayerRequest(m, 42, kSetSessionLimit, kNewLimit, 30ul); },
         "{ = PrivatePlayerData, SetSessionLimit, 42, 0\n NewLimit = 30\n}\n"},
        {"practice money question", [](CNDRX& m) { return AddPlayerRequest(m, 42, kGetForPracticeMoney); },
         "{ = PrivatePlayerData, GetForPracticeMoney, 42, 0\n}\n"},
        {"money of all seats", [&](CNDRX& m) { return AddMoneyAll(m, {ten, xmoney(0)}); },
         "M\nD = 10\nD = 0\n"},
        {"money of one seat, to one player",
         [&](CNDRX& m) { return OpenPlNode(m, 42) && AddMoneyOne(m, 1, half) && ClosePlNode(m); },
         "{ = PrivatePlayerData, PlNode, 42, 0\n MJ\n D = 1, 0.5\n}\n"},
        {"think bubbles", [](CNDRX& m) { return AddThinkBubbles(m, {1, 0}); }, "T\nD = 1\nD = 0\n"},
        {"player ids", [](CNDRX& m) { return AddPlayerIds(m, {42, 0}); }, "PI\nD = 42\nD = 0\n"},
        {"icon", [](CNDRX& m) { return AddIcon(m, 1, 3, kIconFlagAdditionalSeat, "Ace"); },
         "IC\nD = 1, 3, 4, Ace\n"},
        {"standings", [&](CNDRX& m) { return AddTournamentInfo(m, {{42, 3, 7, ten}}); },
         "TournamentInfo\nPlayerInfo = 42, 3, 7, 10\n"},
        {"bet limits", [&](CNDRX& m) { return AddBetLimits(m, ten, half, ten, nullptr); },
         "BetLimitUpdate\nBalance = 10\nRemainingLossLimit = 0.5\n"
         "RemainingWagerLimit = 10\n"},
        {"game timer", [](CNDRX& m) { return AddGameTimer(m, true, 60); }, "GameTimer = TRUE, 60\n"},
        {"reality check", [&](CNDRX& m) { return AddRealityCheck(m, 5, ten, half); },
         "RealityCheck = 5, 10, 0.5\n"},
        {"session limit", [](CNDRX& m) { return AddSessionLimitExceeded(m, 60); }, "SessionLimitExceeded = 60\n"},
        {"game disabled", [](CNDRX& m) { return AddGameDisabled(m, 12); }, "GameDisabled = 12\n"},
        {"GameSpec chunk", [&](CNDRX& m) { return OpenGameSpec(m, 42, 3, xmoney(0)) && CloseChunk(m); },
         "{ = PrivatePlayerData, GameSpec, 42, 0\n maxIdle = 3\n Money = 0\n}\n"},
        {"practice money", [&](CNDRX& m) { return AddMoneyAnswer(m, kPracticeMoney, 42, ten); },
         "{ = PrivatePlayerData, PracticeMoney, 42, 0\n PracticeMoney = 10\n}\n"},
        {"join request", [](CNDRX& m) { return AddJoinRequest(m, 7, 42, "Ace", "hi"); },
         "{ = PrivatePlayerData, JoinRequest, 7, 0\n JoinRequest\n RequestId = 42\n Name = Ace\n Reason = hi\n}\n"},
        {"nick name change", [](CNDRX& m) { return AddNickChange(m, 42, "Ace"); },
         "{ = PlayerData, GetNickname, 42, 0\n Nick = Ace\n}\n"},
        {"icon change", [](CNDRX& m) { return AddIconChange(m, 42, 3); },
         "{ = PlayerData, GetPlayerIcon, 42, 0\n Avatar = 3\n}\n"},
    };
    for (const Message& m : messages) {
        CNDRX ndrx;
        // Rows that open, fill and close a chunk join the calls with &&, so a failing step makes
        // the result 0 and skips the rest.
        EXPECT_EQ(m.build(ndrx), 1) << m.name;
        EXPECT_EQ(Text(ndrx), m.text) << m.name;
    }
}

TEST_F(CommonTest, MessagesReadBack) {
    CNDRX m;
    // The mode that the table nodes' recvNDRX has too, so the readers work here as they do on
    // received messages.
    m.RestartMode(0);
    ASSERT_TRUE(AddNewRound(m, 15, 123456, 9));
    long seconds = 0, tick = 0;
    unsigned long round = 0;
    // Asked before reading: the check must leave the message in a state from which ReadNewRound
    // still gets all three values.
    EXPECT_TRUE(IsRoundAnnouncement(m));
    ASSERT_TRUE(ReadNewRound(m, seconds, tick, round));
    EXPECT_EQ(seconds, 15);
    EXPECT_EQ(tick, 123456);
    EXPECT_EQ(round, 9u);

    CNDRX other;
    other.RestartMode(0);
    // The announcement is present but second, behind ChangeClientState, and so does not count.
    ASSERT_TRUE(AddClientState(other, 1) && AddNewRound(other, 1, 2, 3));
    EXPECT_FALSE(IsRoundAnnouncement(other));  // only the first item counts

    CNDRX status;
    status.RestartMode(0);
    // Quit follows the series directly, so the reader has to stop at the first item that is not a
    // SlotStatus: three values, not four and no failure.
    ASSERT_TRUE(AddSlotStatus(status, {0, 1, 42}) && AddQuit(status));
    std::vector<long> values;
    ASSERT_TRUE(ReadSeries(status, kSlotAllocStatus, kSlotStatus, values));
    EXPECT_EQ(values, (std::vector<long>{0, 1, 42}));
    // Reading the series must not hide what comes after it.
    EXPECT_TRUE(HasItem(status, kQuit));

    CNDRX money;
    money.RestartMode(0);
    ASSERT_TRUE(AddMoneyAll(money, {xmoney(10), xmoney("0.5")}));
    std::vector<xmoney> amounts;
    ASSERT_TRUE(ReadMoneySeries(money, kMoneyAll, amounts));
    // Checked with ASSERT because the next line indexes the second amount.
    ASSERT_EQ(amounts.size(), 2u);
    EXPECT_EQ(amounts[1].ToString(-1, 1, xmoney::ROUND_NONE), "0.5");

    CNDRX seats;
    seats.RestartMode(0);
    // The second seat differs in its last two fields, 1 and 7, so additionalSeat and playerId
    // cannot be swapped unnoticed.
    ASSERT_TRUE(AddPlayerSeats(seats, {{1, 1, 0, 42}, {0, 0, 1, 7}}));
    std::vector<SeatState> read;
    ASSERT_TRUE(ReadPlayerSeats(seats, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].additionalSeat, 1);
    EXPECT_EQ(read[1].playerId, 7);

    // The lock is optional in the message; reading has to succeed with it and without it.
    for (bool withLock : {false, true}) {
        CNDRX limits;
        limits.RestartMode(0);
        const Lock lock{"2026-12-31", "operator", "limit"};
        ASSERT_TRUE(AddBetLimits(limits, xmoney(1), xmoney(2), xmoney(3), withLock ? &lock : nullptr));
        xmoney balance, loss, wager;
        Lock back;
        // Starts as the opposite of the expected answer, so the reader has to write it in both
        // rounds: true when no lock is sent, false when one is.
        bool locked = !withLock;
        ASSERT_TRUE(ReadBetLimits(limits, balance, loss, wager, back, locked));
        EXPECT_EQ(locked, withLock);
        // The three amounts differ, so a 3 here shows that the last one written came back as the
        // wager limit.
        EXPECT_EQ(wager.ToLong(), 3);
        // The lock's fields are compared only when one was sent; otherwise locked alone carries
        // the answer.
        if (withLock) {
            EXPECT_EQ(back.by, "operator");
            EXPECT_EQ(back.reason, "limit");
        }
    }
}
