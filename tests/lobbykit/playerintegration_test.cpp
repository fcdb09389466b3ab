// The integration cashier of a licensee that keeps the player's money: the
// documents the player sends in "XML" items, the answers taken off the
// information node by their root element, the cashier pages handed to the
// client program, and the cashier chat's configuration. Against the
// scripted back office of backoffice.h, reached online by the real
// connection; time is the test clock's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/playerfixture.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"
#include "wirekit/comm/commnode.h"

namespace {

using namespace playerfixture;

class PlayerIntegrationTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Configure(false, false);
        for (const char* prefix : {"Player.", "SportsbookRequest.", "SPORTSBOOK"}) RecordAlso(prefix);
    }
    void TearDown() override {
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        PlayerTest::TearDown();
    }

    static void Configure(bool qts, bool wicket) {
        auto flag = [](bool on) { return on ? "TRUE\n" : "FALSE\n"; };
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_common_main.xrs", std::string("{ = Config\n CASINO_PREFIX = DEMO\n QTS_CLIENT = ") +
                                                             flag(qts) + " USE_WICKET_FOR_DEPOSIT_AND_WITHDRAW = " +
                                                             flag(wicket) + "}\n");
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }

    // Frames enough for any answer to come and be taken.
    void Settle() {
        for (int i = 0; i < 40; ++i) Frame();
    }
};

// ---- the cashier chat's configuration ----

TEST_F(PlayerIntegrationTest, ChatConfigurationAnswers) {
    struct Case {
        const char* name;
        const char* answer;
        bool announced;
        const char* server;
        uint32_t port;
        const char* uid;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"complete", "GetCashierChatConfiguration = chat.casino.test, 5222, GS-1\n", true, "chat.casino.test", 5222,
         "GS-1", "WaitingForGetCashierChatConfiguration(): Successfully received cashier chat configuration."},
        {"port not a number", "GetCashierChatConfiguration = chat2.casino.test, http, GS-2\n", true,
         "chat2.casino.test", 0xFFFFFFFFu, "GS-2", nullptr},
        {"no game system UID", "GetCashierChatConfiguration = chat3.casino.test, 5223\n", false, "chat3.casino.test",
         5223, "GS-2", "WaitingForGetCashierChatConfiguration(): no QTS game system UID in response"},
        {"no values", "GetCashierChatConfiguration\n", false, "chat3.casino.test", 0xFFFFFFFFu, "GS-2",
         "WaitingForGetCashierChatConfiguration(): no message server in response"},
    };
    backoffice::BackOffice& back = Online();
    Player& player = ThePlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        back.AnswerText("GetCashierChatConfiguration", c.answer);
        player.GetCashierChatConfiguration({});
        ASSERT_TRUE(Active(Waiting::GetCashierChatConfiguration));
        ASSERT_TRUE(Run([] { return !Active(Waiting::GetCashierChatConfiguration); }));
        Settle();
        const Names announced{"Player.GetCashierChatConfiguration.Success"};
        // A complete answer also brings the token request.
        EXPECT_EQ(messages(), c.announced ? announced : Names{});
        EXPECT_EQ(player.GetGPMessageServer(), c.server);
        EXPECT_EQ(player.GetGPMessageServerPort(), c.port);
        EXPECT_EQ(player.GetQTSGameSystemUID(), c.uid);
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
        EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);
    }
    // The request carries no values; each complete answer asked for a token.
    const Names items = back.RequestItems();
    EXPECT_EQ(std::count(items.begin(), items.end(), "GetCashierChatConfiguration"), 4);
    EXPECT_EQ(std::count(items.begin(), items.end(), "QTSGetAuthenticationToken"), 1);  // the second waits for its answer
    CNDRX request;
    request.Import(back.Requests("GetCashierChatConfiguration")[0].c_str());
    request.RestartMode(1);
    ASSERT_TRUE(request.FindItem("GetCashierChatConfiguration"));
    EXPECT_EQ(request.GetNumStrings(), 0);
}

// Through the coordinator, as the lobby asks: the configuration, then the
// token; while the configuration is awaited a second ask sends nothing.
TEST_F(PlayerIntegrationTest, ChatConfigurationBringsTheToken) {
    backoffice::BackOffice& back = Online();
    back.Hold("GetCashierChatConfiguration");
    back.AnswerText("GetCashierChatConfiguration", "GetCashierChatConfiguration = chat.casino.test, 5222, GS-1\n");
    back.AnswerText("QTSGetAuthenticationToken", "QTSGetAuthenticationToken = OK, tok-1\n");
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.GetCashierChatConfiguration"));
    ASSERT_TRUE(Run([&] { return back.HeldCount("GetCashierChatConfiguration") == 1; }));
    ThePlayer().GetCashierChatConfiguration({});
    Settle();
    EXPECT_EQ(back.HeldCount("GetCashierChatConfiguration"), 1);
    EXPECT_EQ(back.Release("GetCashierChatConfiguration"), 1);
    ASSERT_TRUE(Run([] { return ThePlayer().GetQTSAuthenticationToken() == "tok-1"; }));
    EXPECT_EQ(back.RequestItems(), (Names{"GetCashierChatConfiguration", "QTSGetAuthenticationToken"}));
    EXPECT_EQ(messages(), (Names{"Player.GetCashierChatConfiguration", "Player.GetCashierChatConfiguration.Success",
                                 "Player.QTSGetAuthenticationToken.Success"}));
}

TEST_F(PlayerIntegrationTest, ChatConfigurationWithoutNode) {
    ThePlayer().GetCashierChatConfiguration({});
    EXPECT_FALSE(Active(Waiting::GetCashierChatConfiguration));
    EXPECT_TRUE(Logged("GetCashierChatConfiguration(): infoNode for connection is not created"));
}

}  // namespace
