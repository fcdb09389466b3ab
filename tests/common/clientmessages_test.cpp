// The messages a client table subscribes to, delivered as the main loop
// delivers them: the tournament's end, rebuy and forced leave, the cashier,
// the notice that the bet buttons are off, and the new limits that go on
// to the server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/common/testclient.h"

using namespace protocol;

namespace {

using Texts = std::vector<std::string>;

// Each test opens a table, puts messages through the coordinator and then looks at three things:
// the client's own state, what the scripted server's nodes received, and what notices caught.
class ClientMessagesTest : public ClientTableTest {
protected:
    // A started table of the own player, joined and on seat 1.
    void Open(TestClient& client, long mode = 0) {
        // The play mode is set after the start and the seating. The final Take drops what those
        // steps recorded, so a test sees only the effects of its own messages.
        Start(client);
        client.JoinedAndSeated(1);
        client.playMode() = static_cast<int32_t>(mode);
        client.Take();
    }
    void Deliver(const std::string& name, const Texts& arguments = {}) {
        // Keeps the delivered message itself out of notices, so that Take returns only what the
        // table publishes in answer.
        notices.Ignore(name);
        msgcoord::Message message(name);
        message.AddArgumentList(arguments);
        msgcoord::Coordinator::Instance().SendAsync(message);
        // SendAsync only queues the message. Running the queue here means the table has handled it
        // by the time Deliver returns, and the checks can follow directly.
        msgcoord::Coordinator::Instance().ProcessQueue();
    }

    Notices notices;
};

}  // namespace

TEST_F(ClientMessagesTest, TournamentAndCashierStates) {
    struct Case {
        const char* message;
        int disables;  // DisableSlotAllocButtons calls
        std::function<bool(TestClient&)> state;
    } const cases[] = {
        {"TournamentBusiness.TournamentEnded", 1, [](TestClient& c) { return c.IsTournamentEnded(); }},
        {"TournamentBusiness.TournamentCancelled", 1, [](TestClient& c) { return c.IsTournamentEnded(); }},
        {"TournamentBusiness.TournamentNoRoundsLeft", 1, [](TestClient& c) { return c.IsInRebuyMode(); }},
        {"TournamentBusiness.TournamentOutOfMoney", 1, [](TestClient& c) { return c.IsInRebuyMode(); }},
        {"CashierLauncher.Launch", 0, [](TestClient& c) { return c.IsInCashier(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (long bot : {0, 1}) {
            TestClient client;
            // Bot mode has to be set before Open starts the table, so that the table starts as a
            // bot's.
            client.SetBotMode(bot);
            ScriptedServer server;
            Open(client);
            // Opening the table may already have disabled the buttons, so only the calls after
            // this point are counted.
            const int disables = client.disables;
            Deliver(c.message);
            // A bot table subscribes to nothing.
            EXPECT_EQ(c.state(client), bot == 0);
            EXPECT_EQ(client.disables - disables, bot ? 0 : c.disables);
        }
    }

    TestClient client;
    ScriptedServer server;
    Open(client);
    Deliver("CashierLauncher.Launch");
    Deliver("CashierLauncher.Stop");
    EXPECT_FALSE(client.IsInCashier());
    // A rebuy ends the rebuy mode and asks for a seat again.
    Deliver("TournamentBusiness.TournamentOutOfMoney");
    // Without the rebuy mode being on here, finding it off after the rebuy would prove nothing.
    ASSERT_TRUE(client.IsInRebuyMode());
    Deliver("TournamentBusiness.TournamentRebuy.Success");
    EXPECT_FALSE(client.IsInRebuyMode());
    EXPECT_EQ(client.seatWish, 0);
    EXPECT_EQ(ScriptedServer::Drain(*server.alloc), "{ = PrivatePlayerData, AllocateSlot, 500, 0\n Slot = 2\n}\n");
    EXPECT_EQ(client.Take(), Texts{});
}

TEST_F(ClientMessagesTest, TheButtonsDisabledNoticeIsPublishedOncePerTable) {
    // A limit given as argument is published instead of the seat's own: 12.5 wins over 50. The
    // argument does not help where the notice is held back, which happens in modes 3, 4 and 5 and
    // when the seat's loss limit is 0 or -1.
    struct Case {
        const char* name;
        long mode;
        long lossLimit;
        Texts arguments;
        Texts published;
    } const cases[] = {
        {"the own seat's limit", 0, 50, {}, {"ClientGame.ButtonsDisabledDialog.Open 50.0000000000"}},
        {"the limit given", 6, 50, {"12.5"}, {"ClientGame.ButtonsDisabledDialog.Open 12.5000000000"}},
        {"practice table", 3, 50, {}, {}},
        {"practice table for fun", 4, 50, {}, {}},
        {"tournament table", 5, 50, {"12.5"}, {}},
        {"no limit left", 0, 0, {"12.5"}, {}},
        {"no limit", 0, -1, {"12.5"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client;
        ScriptedServer server;
        Open(client, c.mode);
        // Open has put the own player on seat 1, so this is the limit that the notice falls back
        // on when it has no argument.
        client.seats[1].lossLimit = xmoney(c.lossLimit);
        Deliver("ButtonsDisabledDialog.Open", c.arguments);
        EXPECT_EQ(notices.Take(), c.published);
        // Once per table; a notice not shown is not remembered.
        Deliver("ButtonsDisabledDialog.Open", c.arguments);
        EXPECT_EQ(notices.Take(), Texts{});
        EXPECT_EQ(client.buttonsDisabledShown, c.published.empty() ? 0 : 1);
    }
}

TEST_F(ClientMessagesTest, NewLimitsGoOnToTheServer) {
    TestClient client;
    ScriptedServer server;
    Open(client);
    Deliver("Player.PP.SessionLimitUpdated", {"45"});
    // 4294967295 is the largest number that goes out; one more is refused below.
    Deliver("Player.PP.RealityCheckUpdated", {"4294967295"});
    EXPECT_EQ(ScriptedServer::Drain(*server.player),
              "{ = PrivatePlayerData, SetSessionLimit, 500, 0\n NewLimit = 45\n}\n"
              "{ = PrivatePlayerData, SetRealityCheck, 500, 0\n NewLimit = 4294967295\n}\n");
    // Only a number of minutes goes out.
    for (const Texts& arguments :
         {Texts{}, Texts{""}, Texts{"abc"}, Texts{"-3"}, Texts{"12x"}, Texts{"4294967296"}, Texts{" 5"}}) {
        // The whole argument must be a number from its first character to its last: "12x" is not
        // cut to 12, and the space in " 5" is not skipped.
        Deliver("Player.PP.SessionLimitUpdated", arguments);
        Deliver("Player.PP.RealityCheckUpdated", arguments);
    }
    EXPECT_EQ(ScriptedServer::Drain(*server.player), "");
    // Without a player node nothing goes.
    EXPECT_EQ(client.ExitTable(), 1);
    // Sent after the table was left. The two messages after this one would normally publish a
    // notice or release a seat, and they too must leave the player node silent.
    Deliver("Player.PP.SessionLimitUpdated", {"45"});
    Deliver("ButtonsDisabledDialog.Open");
    Deliver("TournamentBusiness.TournamentForceLeave");
    EXPECT_EQ(ScriptedServer::Drain(*server.player), "");
}

// Exit state 3 needs all three at once: mode 5, an ended tournament and its bonus game. Each of
// the other rows lacks one of them and gets state 1.
TEST_F(ClientMessagesTest, AForcedLeave) {
    struct Case {
        const char* name;
        long mode;
        bool ended, bonusGame;
        long exitState;
    } const cases[] = {
        {"a table", 0, true, true, 1},
        {"a tournament table", 5, false, true, 1},
        {"a tournament table out of its bonus game", 5, true, false, 1},
        {"a tournament's bonus game after its end: at once", 5, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client;
        ScriptedServer server;
        Open(client, c.mode);
        // The end is reported through its own message, as at a real table, and has to arrive
        // before the forced leave, which looks at it.
        if (c.ended) Deliver("TournamentBusiness.TournamentEnded");
        client.SetInTournamentBonusGame(c.bonusGame);
        Deliver("TournamentBusiness.TournamentForceLeave");
        EXPECT_EQ(client.joined, 0);
        EXPECT_EQ(client.exitState, c.exitState);
        // In state 3 the client wants to exit at once; in state 1 it does not want to yet.
        EXPECT_EQ(client.WantExit(), c.exitState == 3 ? 1 : 0);
        // The seat is given back with the same message in all four cases, whichever exit state
        // follows.
        EXPECT_EQ(ScriptedServer::Drain(*server.alloc),
                  "{ = PrivatePlayerData, DeAllocateSlot, 500, 0\n Slot = -1\n}\n");
    }
}
