// The client table's player node against a scripted server, with a sniffer
// of the published messages: every item of the player data with what it
// keeps and publishes, one item per block, the notification over a poll,
// broken items, the game description and practice money blocks, the icon
// and nick-name changes, another player's private data, and the own
// player's requests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/server/nodesend.h"
#include "tests/common/testclient.h"

using namespace protocol;

namespace {

using Texts = std::vector<std::string>;
using Add = std::function<long(CNDRX&)>;

// Differs from the own player's id, which appears as 500 in the messages below.
constexpr long kOther = 600;

// The tests put packets on the scripted server's player node, let CheckPlayerStatusData read them
// in one poll, and compare three records: the messages caught by notices, the callbacks listed by
// TakeData, and the dataChanged counter of the notification.
class ClientPlayerDataTest : public ClientTableTest {
protected:
    // A table of three seats: the own player on seat 1, player 600 on
    // seat 0, seat 2 free.
    void Open(TestClient& client) {
        Start(client);
        // The seats are filled directly, without a request to the server, so no message of the
        // set-up waits on the nodes. Take then drops the callbacks recorded so far.
        ASSERT_EQ(client.AllocateSlot(0, kOther), 1);
        ASSERT_EQ(client.AllocateSlot(1, kPlayer), 1);
        client.Take();
    }
    // A message on the player node: to everyone, or in the "PlNode" chunk
    // of player.
    static void Send(ScriptedServer& server, const Add& add, long player = 0) {
        // A failed ASSERT leaves only this function and not the test that called it. That is why
        // the tests ask HasFatalFailure() after they have sent their packets.
        ASSERT_EQ(servertable::SendTo(server.player.get(), player, add), 1);
    }
    // The text of the one message waiting on the node.
    static std::string Sent(CCommNode& node) { return ScriptedServer::Drain(node); }

    Notices notices;
};

// A seat without a name holds a null pointer, from which no std::string may be built.
std::string NameOf(const CClientTableBase::SeatData& seat) { return seat.name ? seat.name.get() : "<none>"; }

}  // namespace

TEST_F(ClientPlayerDataTest, EveryItemOfThePlayerData) {
    // notified: whether OnPlayerDataChanged followed.
    struct Case {
        const char* name;
        Add add;
        // The player whose private chunk carries the item, or 0 for a message to everyone.
        long to;
        // The published messages, as text and in order.
        Texts published;
        // The callbacks that the game received, in order. Most items reach the game through the
        // notification only.
        Texts data;
        bool notified;
        // Looks at the table's state afterwards; null where the published message is the whole
        // effect.
        std::function<void(TestClient&)> check;
    } const cases[] = {
        {"money of every seat",
         [](CNDRX& out) {
             // The amounts stand in seat order, and the game gets one callback for each seat.
             return AddMoneyAll(out, {xmoney(10), xmoney("20.5"), xmoney(0)});
         },
         0,
         {},
         {"money 0", "money 1", "money 2"},
         true,
         [](TestClient& c) {
             EXPECT_EQ(c.seats[0].money, xmoney(10));
             EXPECT_EQ(c.seats[1].money, xmoney("20.5"));
             // The own player's cash is the money of seat 1, where Open put that player.
             EXPECT_EQ(c.GetCash(), xmoney("20.5"));
         }},
        {"think bubbles",
         [](CNDRX& out) {
             return AddThinkBubbles(out, {1, 0, 1});
         },
         kPlayer,
         {},
         {},
         true,
         [](TestClient& c) {
             EXPECT_EQ(c.seats[0].thinkBubble, 1);
             EXPECT_EQ(c.seats[1].thinkBubble, 0);
             EXPECT_EQ(c.seats[2].thinkBubble, 1);
         }},
        {"player ids",
         [](CNDRX& out) {
             // Seat 2 is free and takes 700. Seat 1 already has a player, so the 999 sent for it
             // is not taken over.
             return AddPlayerIds(out, {kOther, 999, 700});
         },
         0,
         {},
         {},
         true,
         [this](TestClient& c) {
             EXPECT_EQ(c.playerConnections[1]->playerId, kPlayer);  // a known seat keeps its player
             EXPECT_EQ(c.playerConnections[2]->playerId, 700);
             EXPECT_EQ(c.playerIdsReceived, 1);
             EXPECT_TRUE(Logged("Got playerids. They look like this:\n"));
             // The log shows the ids as they were received, so 999 appears here although the seat
             // kept its player.
             EXPECT_TRUE(Logged("no: 1 id: 999\n"));
         }},
        {"icon of an additional seat, its name cut to 30 bytes at a character",
         [](CNDRX& out) { return AddIcon(out, 0, 7, 5, "Bo %s%n " + std::string(21, 'x') + "\xC3\xA9z"); },
         0,
         {},
         {},
         true,
         [](TestClient& c) {
             EXPECT_EQ(c.seats[0].avatar, 7);
             EXPECT_EQ(c.seats[0].iconFlags, 5);
             // "Bo %s%n " has 8 bytes, and 21 more make 29. The next character takes two bytes and
             // would end at 31, so it is dropped whole and not split at 30. The percent signs must
             // come through as plain text.
             EXPECT_EQ(NameOf(c.seats[0]), "Bo %s%n " + std::string(21, 'x'));
             // Flags of 5 mark an additional seat; the flags of 2 in the next case do not.
             EXPECT_EQ(c.playerConnections[0]->additionalSeat, 1);
         }},
        {"icon of a first seat",
         [](CNDRX& out) { return AddIcon(out, 1, 2, 2, "anna"); },
         kPlayer,
         {},
         {},
         true,
         [](TestClient& c) {
             EXPECT_EQ(NameOf(c.seats[1]), "anna");
             EXPECT_EQ(c.playerConnections[1]->additionalSeat, 0);
         }},
        {"tournament standing",
         [](CNDRX& out) {
             // Two standings go in, but the only notice expected is the one for player 600; none
             // appears for the own player.
             return AddTournamentInfo(out, {{kOther, 3, 7, xmoney("12.5")}, {kPlayer, 1, 1, xmoney(1)}});
         },
         0,
         {"TournamentBusiness.UpdatePlayer 600 3 7 12.5000000000"},
         {},
         true,
         nullptr},
        {"tournament standing without money",
         [](CNDRX& out) {
             // An amount of -1 stands for no money, and the notice then ends after the third
             // number.
             return AddTournamentInfo(out, {{kOther, 3, 7, xmoney(-1)}});
         },
         kPlayer,
         {"TournamentBusiness.UpdatePlayer 600 3 7"},
         {},
         true,
         nullptr},
        {"bet limits of the own seats",
         [](CNDRX& out) { return AddBetLimits(out, xmoney(80), xmoney(20), xmoney(-1), nullptr); },
         kPlayer,
         {"UpdateBetLimits 80.0000000000 20.0000000000 -1.0000000000"},
         {},
         false,
         [](TestClient& c) {
             // The amounts are the balance, the remaining loss limit and the remaining wager
             // limit, in that order. Here the wager limit is -1, which means none.
             EXPECT_EQ(c.GetLossLimit(1), xmoney(20));
             EXPECT_EQ(c.GetWagerLimit(1), xmoney(-1));
             EXPECT_EQ(c.GetLossLimit(0), xmoney(-1));  // another player's seat
             EXPECT_EQ(c.GetLossLimit(2), xmoney(-1));  // a free seat of a table with more
         }},
        {"bet limits with a lock",
         [](CNDRX& out) {
             // The reason is 9 + 30 = 39 bytes long and is published cut to 32, which leaves 23 of
             // the exclamation marks. The notice puts the reason before the name of who set the
             // lock, the reverse of the order in Lock.
             const Lock lock{"20300101", "Support%s%n", "DailyLoss" + std::string(30, '!')};
             return AddBetLimits(out, xmoney(5), xmoney(0), xmoney(0), &lock);
         },
         kPlayer,
         {"UpdateBetLimits 5.0000000000 0.0000000000 0.0000000000",
          "Player.PlayerLimitExceeded 20300101 DailyLoss" + std::string(23, '!') + " Support%s%n"},
         {},
         false,
         [](TestClient& c) { EXPECT_EQ(c.GetMaxBet(1), xmoney(0)); }},
        {"game timer on",
         [](CNDRX& out) { return AddGameTimer(out, true, 15); },
         kPlayer,
         {"CasinoMenu.GameTimer 1 15"},
         {},
         true,
         nullptr},
        {"game timer off",
         [](CNDRX& out) { return ndrx::NewItem(out, kGameTimer, "no", 0ul); },
         kPlayer,
         {"CasinoMenu.GameTimer 0 0"},
         {},
         true,
         nullptr},
        {"reality check",
         [](CNDRX& out) { return AddRealityCheck(out, 60, xmoney(100), xmoney("40.25")); },
         kPlayer,
         {"Player.RealityCheck 60 100.0000000000 40.2500000000"},
         {},
         false,
         nullptr},
        {"session limit",
         [](CNDRX& out) { return AddSessionLimitExceeded(out, 120); },
         kPlayer,
         {"Player.SessionLimitExceeded 120"},
         {},
         false,
         nullptr},
        {"game disabled",
         [](CNDRX& out) { return AddGameDisabled(out, 4000000000ul); },
         kPlayer,
         {"Player.GameDisabled 4000000000"},
         {},
         false,
         nullptr},
        {"server message",
         [](CNDRX& out) { return ndrx::NewItem(out, kServerMsg, "hello %n"); },
         0,
         {},
         {},
         true,
         nullptr},
        {"the game's own data",
         [](CNDRX& out) { return ndrx::NewItem(out, "Jackpot", 5L); },
         kPlayer,
         {},
         {"custom"},
         true,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client and server for each item, so no money, limit or name of an earlier case can
        // satisfy a later check.
        TestClient client(3);
        ScriptedServer server;
        Open(client);
        ASSERT_FALSE(HasFatalFailure());
        Send(server, c.add, c.to);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(client.CheckPlayerStatusData(), 1);
        // 4000000000 in the game disabled case needs unsigned handling; as a signed 32-bit number
        // it would be published as -294967296.
        EXPECT_EQ(notices.Take(), c.published);
        EXPECT_EQ(client.TakeData(), c.data);
        // The notices about limits, the reality check and the disabled game leave the counter at
        // 0. The other items raise it once.
        EXPECT_EQ(client.dataChanged, c.notified ? 1 : 0);
        if (c.check) c.check(client);
        EXPECT_FALSE(Logged("ERROR"));
    }
}

TEST_F(ClientPlayerDataTest, ABrokenItemFailsOnlyItsPacket) {
    struct Case {
        const char* name;
        Add add;
        const char* error;
    } const cases[] = {
        {"money without amounts", [](CNDRX& out) { return ndrx::NewItem(out, kMoneyAll); },
         "Can't get money on playernode"},
        {"join money of a seat below the table", [](CNDRX& out) { return AddMoneyOne(out, -1, xmoney(9)); },
         "Can't get money (join) on playernode"},
        {"join money of a seat above the table", [](CNDRX& out) { return AddMoneyOne(out, 3, xmoney(9)); },
         "Can't get money (join) on playernode"},
        {"think bubbles without values", [](CNDRX& out) { return ndrx::NewItem(out, kThinkBubbles); },
         "Can't get thinkbubble on playernode"},
        {"player ids without values", [](CNDRX& out) { return ndrx::NewItem(out, kPlayerIds); },
         "Can't get player ids on playernode"},
        {"icon of a seat below the table", [](CNDRX& out) { return AddIcon(out, -1, 7, 4, "x"); },
         "Can't get icon on playernode"},
        {"icon of a seat above the table", [](CNDRX& out) { return AddIcon(out, 3, 7, 4, "x"); },
         "Can't get icon on playernode"},
        {"icon without a name",
         [](CNDRX& out) { return ndrx::NewItem(out, kIcon) && ndrx::NewItem(out, kData, 0L, 7L, 4L); },
         "Can't get icon on playernode"},
        {"bet limits without the balance",
         [](CNDRX& out) {
             // Built by hand, as AddBetLimits takes a balance as well. Both limits are present and
             // readable, so the missing balance alone has to spoil the item.
             return ndrx::NewItem(out, kBetLimitUpdate) && ndrx::NewItem(out, kRemainingLossLimit, xmoney(1)) &&
                    ndrx::NewItem(out, kRemainingWagerLimit, xmoney(1));
         },
         "Bad BetLimitUpdate message"},
        {"game timer that is no boolean", [](CNDRX& out) { return ndrx::NewItem(out, kGameTimer, 2L, 5ul); },
         "Bad GameTimer message"},
        {"reality check without money", [](CNDRX& out) { return ndrx::NewItem(out, kRealityCheck, 60ul); },
         "Bad RealityCheck message"},
        {"session limit without minutes", [](CNDRX& out) { return ndrx::NewItem(out, kSessionLimitExceeded); },
         "Bad SessionLimitExceeded message"},
        {"game disabled without a number", [](CNDRX& out) { return ndrx::NewItem(out, kGameDisabled, "x"); },
         "Bad GameDisabled message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client(3);
        ScriptedServer server;
        Open(client);
        ASSERT_FALSE(HasFatalFailure());
        // The broken packet goes first, so the good one behind it shows that reading went on.
        Send(server, c.add, kPlayer);
        // The next packet of the same poll is read.
        Send(server, [](CNDRX& out) { return AddThinkBubbles(out, {1, 1, 1}); });
        ASSERT_FALSE(HasFatalFailure());
        // A broken item is logged but does not fail the poll.
        EXPECT_EQ(client.CheckPlayerStatusData(), 1);
        EXPECT_TRUE(Logged(std::string("game.general.clienttablebase - ERROR ") + c.error));
        EXPECT_EQ(notices.Take(), Texts{});
        EXPECT_EQ(client.seats[1].thinkBubble, 1);
        // Nothing of the broken packet was kept.
        for (long slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(client.seats[slot].money, xmoney(0));
            EXPECT_EQ(client.seats[slot].avatar, 0);
            EXPECT_EQ(client.seats[slot].name, nullptr);
            EXPECT_EQ(client.playerConnections[slot]->additionalSeat, 0);
        }
        // The case without the balance carried a loss limit of 1. It is still -1 here, so a limit
        // is kept only once the whole item has been read.
        EXPECT_EQ(client.GetLossLimit(1), xmoney(-1));
        // Empties the log. Several cases share an error text, and a line left by one would
        // otherwise satisfy the next.
        testenv::WriteFile("logs/log.txt", "");
    }

    // The game refuses a seat's money or its own data.
    TestClient client(3);
    ScriptedServer server;
    Open(client);
    ASSERT_FALSE(HasFatalFailure());
    // From here the packets are sound and it is the game's callbacks that return failure.
    client.moneyCallbackResult = 0;
    client.customDataResult = 0;
    Send(server, [](CNDRX& out) { return AddMoneyAll(out, {xmoney(1), xmoney(2), xmoney(3)}); });
    Send(server, [](CNDRX& out) { return AddMoneyOne(out, 2, xmoney(4)); });
    Send(server, [](CNDRX& out) { return ndrx::NewItem(out, "Jackpot", 5L); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    // The money of all seats stops at the first refusal, so seats 1 and 2 get no callback from the
    // first packet; "money 2" belongs to the join money that follows. Each later packet is still
    // read.
    EXPECT_EQ(client.TakeData(), (Texts{"money 0", "money 2", "custom"}));
    EXPECT_TRUE(Logged("ERROR Callback failed: Can't get money on playernode"));
    EXPECT_TRUE(Logged("ERROR Callback failed: Can't get money (join) on playernode"));
    EXPECT_TRUE(Logged("ERROR Callback failed: Can't get custom data on playernode"));
    // A seat's money is stored before its callback runs: seat 0 keeps the 1 that was refused,
    // while seat 1 was never reached.
    EXPECT_EQ(client.seats[0].money, xmoney(1));
    EXPECT_EQ(client.seats[1].money, xmoney(0));
}

TEST_F(ClientPlayerDataTest, OneItemPerBlockAndOneNotificationPerPoll) {
    TestClient client(3);
    ScriptedServer server;
    Open(client);
    ASSERT_FALSE(HasFatalFailure());
    // Money and bubbles in one block: the money only.
    Send(
        server,
        [](CNDRX& out) {
            // If the bubbles were read as well, they would add nothing to what the game is told,
            // so the rule is checked through the next block, where the skipped item would publish
            // a notice.
            return AddMoneyAll(out, {xmoney(1), xmoney(2), xmoney(3)}) && AddThinkBubbles(out, {1, 1, 1});
        },
        kPlayer);
    // An item is found wherever it stands: the bubbles come before the timer.
    Send(server, [](CNDRX& out) { return AddGameTimer(out, true, 3) && AddThinkBubbles(out, {0, 1, 0}); });
    // Notices that do not change the seats notify nobody; the others do,
    // once for the whole poll.
    Send(
        server, [](CNDRX& out) { return AddSessionLimitExceeded(out, 5); }, kPlayer);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    EXPECT_EQ(client.seats[2].money, xmoney(3));
    EXPECT_EQ(client.seats[0].thinkBubble, 0);
    EXPECT_EQ(client.seats[1].thinkBubble, 1);
    // The timer shared its block with the bubbles and was passed over, so no
    // "CasinoMenu.GameTimer" notice appears. Which item wins depends on a fixed order of items and
    // not on their order in the block.
    EXPECT_EQ(notices.Take(), Texts{"Player.SessionLimitExceeded 5"});
    // Three packets were read, two of which changed seats, and they led to a single notification.
    EXPECT_EQ(client.dataChanged, 1);

    Send(
        server, [](CNDRX& out) { return AddBetLimits(out, xmoney(1), xmoney(1), xmoney(1), nullptr); }, kPlayer);
    Send(
        server, [](CNDRX& out) { return AddGameDisabled(out, 31); }, kPlayer);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    // Still the 1 of the first poll: bet limits and the disabled game raise no notification, even
    // together.
    EXPECT_EQ(client.dataChanged, 1);
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);  // nothing waits
    EXPECT_EQ(client.dataChanged, 1);
}

TEST_F(ClientPlayerDataTest, AJoiningSeatSharesTheLimitsOfItsPlayersOtherSeats) {
    TestClient client(4);
    ScriptedServer server;
    Start(client);
    // Three seats of one player, so that a joining seat has two others to take its limits from.
    for (long slot : {0, 1, 2}) ASSERT_EQ(client.AllocateSlot(slot, kPlayer), 1);
    ASSERT_EQ(client.AllocateSlot(3, kOther), 1);
    // Seat 0 has only a loss limit and seat 2 only a wager limit; the other value of each stays at
    // -1. This shows whether limits are copied as a pair or mixed from several seats.
    client.seats[0].lossLimit = xmoney(10);
    client.seats[2].wagerLimit = xmoney(30);
    // Seat 1 has none: the last of the player's seats with one gives both.
    Send(server, [](CNDRX& out) { return AddMoneyOne(out, 1, xmoney(50)); });
    // Seat 0 keeps its own; another player's seat finds none.
    Send(server, [](CNDRX& out) { return AddMoneyOne(out, 0, xmoney(60)); });
    Send(server, [](CNDRX& out) { return AddMoneyOne(out, 3, xmoney(70)); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    // Join money gives one callback for the seat named, in the order the packets came.
    EXPECT_EQ(client.TakeData(), (Texts{"money 1", "money 0", "money 3"}));
    EXPECT_EQ(client.seats[1].money, xmoney(50));
    // Both values come from seat 2, the last seat with a limit. Its missing loss limit is copied
    // too, so the 10 of seat 0 does not turn up here.
    EXPECT_EQ(client.GetLossLimit(1), xmoney(-1));
    EXPECT_EQ(client.GetWagerLimit(1), xmoney(30));
    EXPECT_EQ(client.GetLossLimit(0), xmoney(10));
    // A seat that has one limit of its own counts as having limits, so the missing wager limit is
    // not filled from seat 2.
    EXPECT_EQ(client.GetWagerLimit(0), xmoney(-1));
    EXPECT_EQ(client.GetBetLimit(3), xmoney(-1));
    // With no limit to hold it down, the highest bet is the seat's money.
    EXPECT_EQ(client.GetMaxBet(3), xmoney(70));
}

TEST_F(ClientPlayerDataTest, AOneSeatTableKeepsTheLimitsBeforeThePlayerSits) {
    TestClient client(1);
    ScriptedServer server;
    Start(client);
    // Sent while the only seat is still free. On a larger table a free seat ignores the limits, as
    // the check of seat 2 in the test of every item shows.
    Send(
        server, [](CNDRX& out) { return AddBetLimits(out, xmoney(9), xmoney(40), xmoney(25), nullptr); }, kPlayer);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    // The bet limit is the smaller of the two, a loss limit of 40 and a wager limit of 25.
    EXPECT_EQ(client.GetBetLimit(0), xmoney(25));
    // Another player's seat keeps its own.
    ASSERT_EQ(client.AllocateSlot(0, kOther), 1);
    Send(
        server, [](CNDRX& out) { return AddBetLimits(out, xmoney(9), xmoney(1), xmoney(1), nullptr); }, kPlayer);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    // Neither seating player 600 nor the second packet touched the limit; taking the new values
    // would have given 1.
    EXPECT_EQ(client.GetBetLimit(0), xmoney(25));
}

TEST_F(ClientPlayerDataTest, IconAndNickNameChangesReachEverySeatOfThePlayer) {
    TestClient client(3);
    ScriptedServer server;
    Open(client);
    // Player 600 now has seats 0 and 2, with the own player's seat between them.
    ASSERT_EQ(client.AllocateSlot(2, kOther), 1);
    // With the money, in one message to everyone; the nick name as it is,
    // cut to 30 bytes.
    Send(server, [](CNDRX& out) {
        // The rule of one item per block does not hold back these changes: the money and both
        // changes are carried out from the same message.
        return AddMoneyAll(out, {xmoney(1), xmoney(2), xmoney(3)}) && AddIconChange(out, kOther, 4) &&
               AddNickChange(out, kOther, "Cy %d%s{PLAYER}" + std::string(30, 'y'));
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    // "Cy %d%s{PLAYER}" has 15 bytes, so 15 of the 30 letters after it fit. Neither the percent
    // signs nor the braces may be replaced.
    const std::string nick = "Cy %d%s{PLAYER}" + std::string(15, 'y');
    // The game hears of a change once for the player, not once for each seat, and after the money.
    EXPECT_EQ(client.TakeData(), (Texts{"money 0", "money 1", "money 2", "icon 600 4", "nick 600 " + nick}));
    for (long slot : {0, 2}) {
        EXPECT_EQ(client.seats[slot].avatar, 4);
        EXPECT_EQ(NameOf(client.seats[slot]), nick);
    }
    // The own player's seat must not pick up the other player's changes.
    EXPECT_EQ(client.seats[1].avatar, 0);
    EXPECT_EQ(client.seats[1].name, nullptr);

    // In a "PlNode" chunk; an icon change without its avatar fails the
    // packet before the nick name.
    Send(
        server,
        [](CNDRX& out) {
            // The icon chunk is opened and closed with no avatar inside. The nick name stands
            // before it in the packet and must still not be applied.
            return AddNickChange(out, kPlayer, "anna") &&
                   out.NewChunk(KSTRING, kPlayerData, KSTRING, kGetPlayerIcon, KLONG, kPlayer, KLONG, 0L, KEND) &&
                   out.ExitChunk();
        },
        kPlayer);
    // Here too the nick name is written first, yet the icon is handled first.
    Send(
        server, [](CNDRX& out) { return AddNickChange(out, kPlayer, "anna") && AddIconChange(out, kPlayer, 9); },
        kPlayer);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    EXPECT_TRUE(Logged("ERROR Failed to get avatar in private chunk."));
    // Neither packet holds an item the table knows, so each goes to the game's own data first. The
    // one icon and the one nick callback come from the second packet.
    EXPECT_EQ(client.TakeData(), (Texts{"custom", "custom", "icon 500 9", "nick 500 anna"}));
    EXPECT_EQ(client.seats[1].avatar, 9);
    EXPECT_EQ(NameOf(client.seats[1]), "anna");
}

TEST_F(ClientPlayerDataTest, AnotherPlayersPrivateDataIsNotThisTables) {
    TestClient client(3);
    ScriptedServer server;
    Open(client);
    ASSERT_FALSE(HasFatalFailure());
    // The lock makes the packet one that would publish two notices if it were taken for the own
    // player.
    const Lock lock{"until", "by", "reason"};
    Send(
        server, [&](CNDRX& out) { return AddBetLimits(out, xmoney(5), xmoney(0), xmoney(0), &lock); }, kOther);
    Send(
        server,
        [](CNDRX& out) {
            // Money for all seats is ignored as well when it comes inside another player's chunk.
            return AddMoneyAll(out, {xmoney(1), xmoney(2), xmoney(3)});
        },
        kOther);
    // This message goes to everyone and names its player itself, so the table has to compare that
    // id with its own.
    Send(server, [](CNDRX& out) { return AddJoinRequest(out, kOther, 700, "Di", "TXT_JOIN"); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    EXPECT_EQ(notices.Take(), Texts{});
    EXPECT_EQ(client.GetLossLimit(1), xmoney(-1));
    EXPECT_EQ(client.seats[0].money, xmoney(0));
    EXPECT_EQ(client.pendingRequestId, 0);
    // Ignored packets raise no notification.
    EXPECT_EQ(client.dataChanged, 0);
    // The same to the own player.
    Send(server, [](CNDRX& out) { return AddJoinRequest(out, kPlayer, 700, "Di", "TXT_JOIN"); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.CheckPlayerStatusData(), 1);
    // The request differs from the refused one only in its player id, so the id alone decided.
    EXPECT_EQ(client.pendingRequestId, 700);
}

TEST_F(ClientPlayerDataTest, GameSpecificationAndPracticeMoneyBlocks) {
    // result: CheckPlayerStatusData's; idle and money: what the table
    // holds afterwards.
    struct Case {
        // In each case below, an idle value of 5 or money of -1 afterwards means that the packet
        // left that value alone.
        const char* name;
        Add add;
        // What the game's own reading of the description returns; 0 makes the game refuse it.
        long gameSpecResult;
        long result;
        long idle;
        xmoney money;
        Texts data;
        // The text expected after "ERROR " in the log, or null when nothing may be logged as an
        // error.
        const char* error;
    } const cases[] = {
        {"own game description",
         [](CNDRX& out) { return OpenGameSpec(out, kPlayer, 3, xmoney(250)) && CloseChunk(out); },
         1,
         1,
         3,
         xmoney(250),
         {"game spec"},
         nullptr},
        {"another player's: the table's values only",
         [](CNDRX& out) { return OpenGameSpec(out, kOther, 4, xmoney(250)) && CloseChunk(out); },
         1,
         1,
         4,
         xmoney(-1),
         {"game spec"},
         nullptr},
        {"for no player: not a game description",
         [](CNDRX& out) { return OpenGameSpec(out, 0, 4, xmoney(250)) && CloseChunk(out); },
         1,
         1,
         5,
         xmoney(-1),
         {"custom"},
         nullptr},
        {"without the idle rounds",
         [](CNDRX& out) {
             // The idle rounds are read first, so the money that does follow is not looked at and
             // both values stay as they were.
             return out.NewChunk(KSTRING, kPrivatePlayerData, KSTRING, kGameSpec, KLONG, kPlayer, KLONG, 0L, KEND) &&
                    ndrx::NewItem(out, kMoney, xmoney(1)) && out.ExitChunk();
         },
         1,
         0,
         5,
         xmoney(-1),
         {},
         "Couldn't get max idle time in game spec packet"},
        {"without the own money",
         [](CNDRX& out) {
             // The idle rounds are already stored when the money turns out to be missing, so a
             // failed description can leave part of its values behind.
             return out.NewChunk(KSTRING, kPrivatePlayerData, KSTRING, kGameSpec, KLONG, kPlayer, KLONG, 0L, KEND) &&
                    ndrx::NewItem(out, kMaxIdle, 2L) && out.ExitChunk();
         },
         1,
         0,
         2,
         xmoney(-1),
         {},
         "Couldn't get money in game spec packet"},
        {"refused by the game",
         [](CNDRX& out) { return OpenGameSpec(out, kPlayer, 3, xmoney(250)) && CloseChunk(out); },
         0,
         0,
         3,
         xmoney(250),
         {"game spec"},
         "Couldn't parse game spec data"},
        {"own practice money",
         [](CNDRX& out) { return AddMoneyAnswer(out, kPracticeMoney, kPlayer, xmoney(1000)); },
         1,
         1,
         5,
         xmoney(-1),
         {},
         nullptr},
        {"own practice money without its amount",
         [](CNDRX& out) {
             // The chunk names the own player but is closed without an amount.
             return out.NewChunk(KSTRING, kPrivatePlayerData, KSTRING, kPracticeMoney, KLONG, kPlayer, KLONG, 0L,
                                 KEND) &&
                    out.ExitChunk();
         },
         1,
         0,
         5,
         xmoney(-1),
         {},
         "Couldn't get practice money "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client(3);
        // Set before the table is opened, so the answer is ready whenever the game is asked.
        client.gameSpecResult = c.gameSpecResult;
        ScriptedServer server;
        Open(client);
        ASSERT_FALSE(HasFatalFailure());
        Send(server, c.add);
        ASSERT_FALSE(HasFatalFailure());
        // A bad block of this kind fails the whole call with 0, unlike a broken item of the player
        // data, which is only logged.
        EXPECT_EQ(client.CheckPlayerStatusData(), c.result);
        EXPECT_EQ(client.maxIdle, c.idle);
        // A description refused by the game has still stored its idle rounds and money, because
        // the game is asked last. The practice money answer does not go into ownMoney.
        EXPECT_EQ(client.ownMoney, c.money);
        EXPECT_EQ(client.TakeData(), c.data);
        if (c.error)
            EXPECT_TRUE(Logged(std::string("ERROR ") + c.error));
        else
            EXPECT_FALSE(Logged("ERROR"));
        // Each case looks for its own error or for none, so the log has to start empty.
        testenv::WriteFile("logs/log.txt", "");
    }
}

TEST_F(ClientPlayerDataTest, TheOwnPlayersRequests) {
    TestClient client(3);
    ScriptedServer server;
    Open(client);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.SendChangePlayerIcon(7), 1);
    EXPECT_EQ(Sent(*server.player), "{ = PrivatePlayerData, SetPlayerIcon, 500, 0\n PlayerIcon = 7\n}\n");
    // The nick name as it is, cut to 31 bytes.
    const std::string nick = "%s%n{PLAYER} \"quoted\" " + std::string(20, 'n');
    // The text before the run of letters has 22 bytes, so 9 of the 20 letters remain. Sending
    // allows one byte more than the 30 that a seat keeps on receipt.
    EXPECT_EQ(client.SendChangeNickname(nick), 1);
    // Read back as a value and not compared as exported text, because the name holds quotes that
    // the text form would have to mark.
    ASSERT_TRUE(server.player->IsDataAvailable(false));
    ASSERT_TRUE(server.player->RecvNDRXPacket());
    long extra = -1, player = 0;
    // The chunk has to be entered first, since ReadTextHere looks only at the current place in the
    // packet.
    ASSERT_EQ(CTableBase::RecvEnterPrivatePlayerData(server.player.get(), extra, player, kSetNickname), 1);
    EXPECT_EQ(player, kPlayer);
    EXPECT_EQ(extra, 0);
    std::string sent;
    EXPECT_TRUE(ReadTextHere(server.player->recvNDRX, kNickName, sent));
    EXPECT_EQ(sent, nick.substr(0, 31));
    // Releases the packet that was read by hand, before the node is used for the money questions.
    server.player->RecvNDRXFree();

    // The money questions of practice and tournament tables, once each.
    client.playMode() = 3;
    ASSERT_EQ(client.HandlePlayForPracticeMoney(), 1);
    // State 1 means that the question is out and the answer awaited. A second call in this state
    // sends nothing.
    EXPECT_EQ(client.practiceMoneyState, 1);
    ASSERT_EQ(client.HandlePlayForPracticeMoney(), 1);
    EXPECT_EQ(client.practiceMoneyState, 1);  // the game takes the answer
    // Two calls, one message: a second question would show up in this text.
    EXPECT_EQ(Sent(*server.player), "{ = PrivatePlayerData, GetForPracticeMoney, 500, 0\n}\n");
    ASSERT_EQ(client.HandlePlayTournamentMoney(), 1);
    ASSERT_EQ(client.HandlePlayTournamentMoney(), 1);
    EXPECT_EQ(Sent(*server.player), "{ = PrivatePlayerData, GetForTournamentMoney, 500, 0\n}\n");

    // Leaving the table takes the player node away, so later requests return 0 instead of being
    // sent.
    EXPECT_EQ(client.ExitTable(), 1);
    EXPECT_EQ(client.SendChangePlayerIcon(7), 0);
    EXPECT_EQ(client.SendChangeNickname("x"), 0);
}

TEST_F(ClientPlayerDataTest, BoxesThatCannotBeBuiltAreNotKept) {
    // Message resources without windows, with the default practice money.
    WriteMessageResources(true);
    TestClient client(3);
    ScriptedServer server;
    Open(client);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.ShowMaxRoundMsg(), 0);
    EXPECT_TRUE(Logged("ERROR CClientTableBase::ShowMaxRoundMsg Couldn't create msgbox"));
    // The pointer stays null after the failure, so no later call can use a half-built box.
    EXPECT_EQ(client.maxRoundBox, nullptr);
    // The practice money is set all the same.
    client.playMode() = 3;
    ASSERT_EQ(client.HandlePlayForPracticeMoney(), 1);
    // With a default amount in the resources the question to the server is left out: the state
    // goes to 2 and then to 3 on the next call, and state 1 is not seen.
    EXPECT_EQ(client.practiceMoneyState, 2);
    ASSERT_EQ(client.HandlePlayForPracticeMoney(), 1);
    EXPECT_EQ(client.practiceMoneyState, 3);
    // One message for the two calls. It sets the amount of 250.5 instead of asking for one.
    EXPECT_EQ(Sent(*server.player), "{ = PrivatePlayerData, SetForPracticeMoney, 500, 0\n PracticeMoney = 250.5\n}\n");
    EXPECT_EQ(client.practiceBox, nullptr);
    // The practice box does not exist, so this call must manage without it.
    client.SetPracticeDlgPos(10, 10);
    // A request is remembered, unanswered.
    EXPECT_EQ(client.ShowRequestBox(42, "Al", "TXT_JOIN"), 1);
    // The id is stored although no box could be made to show the request, and the call still
    // reports success.
    EXPECT_EQ(client.pendingRequestId, 42);
    EXPECT_EQ(client.requestBox, nullptr);
}

TEST_F(ClientPlayerDataTest, ThePlayerHistoryDialogRunsUntilItIsDone) {
    TestClient client(3);
    ScriptedServer server;
    Start(client);
    EXPECT_EQ(client.CreatePlayerHistoryDialog(), 0);  // not at the table yet
    client.JoinedAndSeated(1);
    // A running animation blocks the dialog even for a seated player, and the refused call must
    // leave nothing visible.
    client.BeginAnimation(1);
    EXPECT_EQ(client.CreatePlayerHistoryDialog(), 0);
    EXPECT_FALSE(client.IsPlayerHistoryVisible());
    client.EndAnimation();
    // Whether its library is there or not, the dialog is kept until the
    // poll finds it done.
    client.CreatePlayerHistoryDialog();
    // The result of the call above is not checked, because it may depend on the library being
    // there. What counts is that the dialog is kept in both cases.
    EXPECT_TRUE(client.IsPlayerHistoryVisible());
    EXPECT_EQ(client.CreatePlayerHistoryDialog(), 0);  // one at a time
    // Only polling the client removes a finished dialog, so the test keeps polling until it is
    // gone or the bound of 5 is reached.
    EXPECT_TRUE(PollUntil(
        client, [&] { return !client.IsPlayerHistoryVisible(); }, 5));
}
