// The login, its reply and the messages it publishes, the logout, the
// clearing of a stuck session and the acceptance of the terms, against the
// scripted back office and the practice servers.
#include <algorithm>
#include <string>

#include "basekit/resources/resdata.h"
#include "basekit/resources/stringlist.h"
#include "db/records/c2dbuser.h"
#include "lobbykit/business/player/machineinfo.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/practiceclient.h"
#include "tests/lobbykit/playerfixture.h"
#include "tests/lobbykit/windowsprobe.h"

namespace {

using namespace playerfixture;
using Items = std::function<void(CNDRX& reply)>;

// The "Success" item of a login: id 4711, 250.00, "Ali" from "SE", sex
// value 7, picture 3, no reconnect.
void Success(CNDRX& reply, long reconnect = 0) {
    ndrx::NewItem(reply, "Success", 4711L, xmoney("250.00"), "Ali", "SE", 7L, 3L, reconnect, 0L);
}
// Player protection switched off, new limits after 7 days.
void ProtectionOff(CNDRX& reply) { ndrx::NewItem(reply, "PP", false, false, false, false, false, 7L); }

// 80.00 moved from SEK to EUR at login; without "FromCurrency" when not
// complete.
void FundsTransfer(CNDRX& reply, bool complete) {
    reply.NewChunk(KSTRING, "FundsTransfered", KEND);
    ndrx::NewItem(reply, "ToAmount", xmoney("80.00"));
    ndrx::NewItem(reply, "Bonus", xmoney("5.00"));
    ndrx::NewItem(reply, "Withdrawable", xmoney("75.00"));
    ndrx::NewItem(reply, "Exchange_rate", 1.5);
    ndrx::NewItem(reply, "ToCurrency", "EUR");
    if (complete) ndrx::NewItem(reply, "FromCurrency", "SEK");
    reply.ExitChunk();
}

class PlayerLoginTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        RecordAlso("Player.");
        RecordAlso("MenuPopupView.");
        RecordAlso("AcceptTermsAndCond.");
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::KeyCode::Instance() = common::KeyCode();
    }
    void TearDown() override {
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::KeyCode::Instance() = common::KeyCode();
        PlayerTest::TearDown();
    }
    // Settings of the main configuration, as "KEY = value" lines.
    static void Configure(const std::string& lines) {
        CResData data;
        data.Import(("{ = Config\n" + lines + "}\n").c_str());
        data.EnterChunk("Config", false);
        common::ConfigMainXrsTestPeer::HandleSettings(common::ConfigMainXrs::Instance(), data, false);
    }
    // Logs in with the reply of the items, on a back office made for it.
    void LogIn(const Items& items) {
        Player& player = ThePlayer();
        ASSERT_TRUE(player.Init("EUR", "en", "tc", "Software/Test", "TC"));
        player.SetUsername("alice");
        player.SetPassword("secret1");
        ASSERT_TRUE(player.Login());
        office = std::make_unique<backoffice::BackOffice>();
        // The reply item "Login" answers both forms.
        const backoffice::Reply answer = [items](CNDRX&, CNDRX& reply) {
            ndrx::NewItem(reply, "Login");
            items(reply);
        };
        office->Answer("Login", answer);
        office->Answer("LoginWithToken", answer);
        // The country asked for after the login: answered without one, so
        // that nothing is published and the user process answers every request.
        office->AnswerText("QTSGetGeoCountryCode", "QTSGetGeoCountryCode\n");
        office->Connect();
        msgcoord::Coordinator::Instance().ProcessQueue();
        ASSERT_TRUE(Run([] { return Conn().GetInfoNode() != nullptr; }));
        ASSERT_TRUE(Run([] { return !Active(Waiting::LoginResponse); })) << testenv::ReadFile("logs/log.txt");
        for (int i = 0; i < 5; ++i) Frame();
    }
};

// Each reply of the login, what it publishes and leaves behind.
TEST_F(PlayerLoginTest, LoginReplies) {
    struct Case {
        const char* name;
        std::string settings;
        Items items;
        Names messages;
        bool loggedIn;
        const char* balance;
        bool supervisor = false;
        // A line the case writes to the module log.
        const char* logged = nullptr;
    };
    const Case cases[] = {
        {"complete, protection off, time limit",
         "",
         [](CNDRX& r) {
             Success(r);
             ndrx::NewItem(r, "SP", true);
             ProtectionOff(r);
             ndrx::NewItem(r, "OnlineTimeLimit", 120UL, 10UL);
         },
         {"MenuPopupView.RemoveCtrl IDB_RESPONSIBLEGAMING", "Player.OnlineTimeLimitUpdated",
          "MenuPopupView.RemoveCtrl IDB_TERMSANDCONDITIONS", "Player.Login.Success", "Player.Nickname.Updated",
          "Player.Balance.Updated 250.00"},
         true,
         "250.00",
         true},
        {"unreadable SP: no supervisor",
         "",
         [](CNDRX& r) {
             Success(r);
             ndrx::NewItem(r, "SP", "perhaps");
             ProtectionOff(r);
         },
         {"MenuPopupView.RemoveCtrl IDB_RESPONSIBLEGAMING", "MenuPopupView.RemoveCtrl IDB_TERMSANDCONDITIONS",
          "Player.Login.Success", "Player.Nickname.Updated", "Player.Balance.Updated 250.00"},
         true,
         "250.00",
         false,
         "common.player - INFO WaitingForLoginResponse(): Unable to get SP\n"},
        {"protection on, QTS casino, action",
         "QTS_CLIENT = 1\n",
         [](CNDRX& r) {
             Success(r);
             ndrx::NewItem(r, "PP", true, true, true, true, true, 3L);
             ndrx::NewItem(r, "Action", "open_cashier");
         },
         {"Player.Login.Success open_cashier", "Player.Nickname.Updated", "Player.Balance.Updated 250.00"},
         true,
         "250.00"},
        {"incomplete Success is a refusal",
         "",
         [](CNDRX& r) { ndrx::NewItem(r, "Success", 4711L, xmoney("99.00"), "Ali", "SE", 7L, 3L, 0L); },
         {"Player.Login.Failed 0 "},
         false,
         "0.00"},
        {"refusal with an action counts as success",
         "",
         [](CNDRX& r) {
             ndrx::NewItem(r, "Action", "update");
             ndrx::NewItem(r, "Message", "ignored");
         },
         {"Player.Login.Success update"},
         false,
         "0.00"},
        {"self-excluded wins over the error page",
         "",
         [](CNDRX& r) {
             ndrx::NewItem(r, "Message", "Denied");
             ndrx::NewItem(r, "ErrorCode", 17L);
             ndrx::NewItem(r, "ErrorURL", "https://err");
             ndrx::NewItem(r, "SelfExcluded", "until 2030");
         },
         {"Player.Login.Failed 17 Denied until 2030"},
         false,
         "0.00"},
        {"error page",
         "",
         [](CNDRX& r) {
             ndrx::NewItem(r, "ErrorCode", 3L);
             ndrx::NewItem(r, "ErrorURL", "https://err");
         },
         {"Player.Login.Failed 3  https://err"},
         false,
         "0.00"},
        {"reconnect while real money is off",
         "DISABLE_REAL_MONEY_GAMES = 1\n",
         [](CNDRX& r) {
             Success(r, 1);
             ProtectionOff(r);
         },
         {"Player.Login.RealMoneyFailed"},
         true,
         "250.00",
         false,
         "WaitingForLoginResponse(): Reconnect round not allowed when real money games disabled\n"},
        {"missing PP publishes nothing",
         "",
         [](CNDRX& r) { Success(r); },
         {},
         true,
         "250.00",
         false,
         "WaitingForLoginResponse(): Failed to GetItem (PP)\n"},
        {"incomplete funds transfer publishes nothing",
         "",
         [](CNDRX& r) {
             Success(r);
             ProtectionOff(r);
             FundsTransfer(r, false);
         },
         {"MenuPopupView.RemoveCtrl IDB_RESPONSIBLEGAMING", "MenuPopupView.RemoveCtrl IDB_TERMSANDCONDITIONS"},
         true,
         "250.00",
         false,
         "WaitingForLoginResponse(): Failed to GetItem (FromCurrency)\n"},
        {"funds transfer",
         "SHOW_RG_MENU_EVEN_IF_DISABLED_IN_DB = 1\nINTEGRATION_CUSTOMER = 1\n",
         [](CNDRX& r) {
             Success(r);
             ProtectionOff(r);
             FundsTransfer(r, true);
         },
         {"Player.Login.Success", "Player.Nickname.Updated", "Player.Balance.Updated 80.00"},
         true,
         "80.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer::Reset(ThePlayer());
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        if (!c.settings.empty()) Configure(c.settings);
        ClearMessages();
        const size_t logStart = testenv::ReadFile("logs/log.txt").size();
        LogIn(c.items);
        if (c.logged) {
            EXPECT_NE(testenv::ReadFile("logs/log.txt").find(c.logged, logStart), std::string::npos) << c.logged;
        }
        Names seen;
        for (const std::string& m : messages()) {
            if (m.rfind("Player.", 0) == 0 || m.rfind("MenuPopupView.", 0) == 0) seen.push_back(m);
        }
        EXPECT_EQ(seen, c.messages);
        EXPECT_EQ(ThePlayer().IsLoggedIn(), c.loggedIn);
        EXPECT_EQ(ThePlayer().IsSupervisor(), c.supervisor);
        if (c.loggedIn) {
            EXPECT_EQ(ThePlayer().GetSex(), Player::SEX_FEMALE);  // value 7
            EXPECT_EQ(ThePlayer().GetNickname(), "Ali");
        }
        EXPECT_EQ(ThePlayer().GetTotalBalance().ToString(-1, 2, xmoney::ROUND_NONE), c.balance);
        office.reset();
        common::ConnectionTestPeer::Reset(Conn());
    }
}

// The packet of the login: by token (never both forms), the machine's
// record typed value by value, the campaign key code when one is stored.
TEST_F(PlayerLoginTest, TokenMachineAndCampaignGoOutInOnePacket) {
    Configure("KEYCODE_VALIDATION = 0\n");
    ASSERT_TRUE(common::KeyCode::Instance().SetKeyCode("SUMMER24"));
    Player& player = ThePlayer();
    player.SetToken("tok-1");
    LogIn([](CNDRX& r) { ndrx::NewItem(r, "Message", "later"); });
    const std::vector<std::string> logins = office->Requests("LoginWithToken");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(office->Requests("CampaignInfo").size() == 1u);
    CNDRX packet;
    packet.Import(logins[0].c_str());
    packet.RestartMode(1);
    EXPECT_FALSE(packet.FindItem("Login"));
    ASSERT_TRUE(packet.FindItem("LoginWithToken"));
    std::string token, currency;
    uint32_t cin = 0, two = 0;
    EXPECT_TRUE(ndrx::Get(packet, 0, token) && ndrx::Get(packet, 1, cin) && ndrx::Get(packet, 2, currency) &&
                ndrx::Get(packet, 4, two));
    EXPECT_EQ(token, "tok-1");
    EXPECT_EQ(cin, player.GetCIN());
    EXPECT_EQ(two, 2u);
    ASSERT_TRUE(packet.FindItem("MachineInfo"));
    std::string screen, zoneId;
    uint32_t total = 0;
    int32_t bias = 0;
    EXPECT_TRUE(ndrx::Get(packet, 4, screen) && ndrx::Get(packet, 5, total) && ndrx::Get(packet, 7, bias) &&
                ndrx::Get(packet, 12, zoneId));
    ASSERT_TRUE(packet.FindItem("CampaignInfo"));
    EXPECT_STREQ(packet.GetString(0), "SUMMER24");
    EXPECT_EQ(messages(), (Names{"Player.Login.Failed 0 later"}));
}

// The machine's record as the login packet carries it, byte for byte: the
// thirteen values in record order, the numbers as the wire writes them, the
// texts quoted, a comma and a quote inside a text escaped.
TEST_F(PlayerLoginTest, MachineInfoAsSent) {
    platform::SystemProbe probe = machinetest::WindowsProbe(6, 1, 7601, 1);
    probe.os.hasProductType = true;
    probe.os.productType = 48;
    probe.os.hasWow64 = true;
    probe.os.wow64 = true;
    probe.processorBrand += ", \"B\"";
    probe.zone.id = 2;
    common::MachineInfo& machine = common::MachineInfo::Instance();
    ASSERT_TRUE(machine.DoScan(probe));
    LogIn([](CNDRX& r) { ndrx::NewItem(r, "Message", "later"); });
    ASSERT_TRUE(machine.DoScan());  // this machine again for the tests that follow

    const std::vector<std::string> logins = office->Requests("Login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(office->RequestItems(), (Names{"Login"}));
    // The login, then the machine, then nothing (no key code is stored).
    const std::string expected =
        "Login = alice, secret1, " + std::to_string(ThePlayer().GetCIN()) +
        ", EUR, en, 2\n"
        "MachineInfo = \"Microsoft Windows 7 Professional SP1.0 Build 7601 64-bit\", x.x, "
        "\"Intel(R) Core(TM) i7 CPU 920 @ 2.67GHz, \\\"B\\\"\", \"\", 1280*1024*32, 4096, 1536, -120, "
        "\"W. Europe Standard Time\", 0, \"W. Europe Daylight Time\", -60, daylight\n";
    EXPECT_EQ(logins[0], expected);
}

// Practice play on a fresh practice database: the user process tops a new
// account (its record says that its start money is still to come) up to
// the practice balance and logs it in with it, the messages in the order of
// a complete reply.
TEST_F(PlayerLoginTest, PracticeLogin) {
    ASSERT_FALSE(std::filesystem::exists("c2user.db"));
    Configure("INITIAL_FORFUNCASH = 2500\n");
    Player& player = ThePlayer();
    ASSERT_TRUE(player.Init("EUR", "en", "tc", "Software/Test", "TC"));
    player.SetUsername("alice");
    player.SetPassword("secret1");
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectLocal"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    ASSERT_NE(Conn().GetInfoNode(), nullptr);
    c2dbUser alice;
    alice.id = 4711;
    practice::SetText(alice.userName, "alice");
    practice::SetText(alice.password, "secret1");
    practice::SetText(alice.nickName, "Ali");
    practice::SetText(alice.country, "SE");
    userrecord::SetStartCashOwed(alice, true);
    ASSERT_TRUE(practice::WriteUserFile({alice}));
    ASSERT_TRUE(player.Login());
    ASSERT_TRUE(Run([&] { return !messages().empty() && messages().back().rfind("Player.Balance", 0) == 0; }))
        << testenv::ReadFile("logs/log.txt");
    EXPECT_TRUE(player.IsLoggedIn());
    EXPECT_EQ(player.GetNickname(), "Ali");
    EXPECT_EQ(messages(), (Names{"MenuPopupView.RemoveCtrl IDB_RESPONSIBLEGAMING",
                                 "MenuPopupView.RemoveCtrl IDB_TERMSANDCONDITIONS",
                                 "Player.Login.Success", "Player.Nickname.Updated",
                                 "Player.Balance.Updated 2500.00"}));
}

// A reply that cannot be read is dropped with an error, so it holds back
// no reply behind it; the login waits on: nothing is published and the
// timer polls on.
TEST_F(PlayerLoginTest, AReplyThatCannotBeReadIsDroppedAndTheLoginWaitsOn) {
    Player& player = ThePlayer();
    ASSERT_TRUE(player.Init("EUR", "en", "tc", "Software/Test", "TC"));
    ASSERT_TRUE(player.Login());
    office = std::make_unique<backoffice::BackOffice>();
    office->Answer("Login", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "Login");
        // A chunk's braces as items: the packet does not parse.
        ndrx::NewItem(reply, "{", "Broken");
        ndrx::NewItem(reply, "Message", "lost");
        ndrx::NewItem(reply, "}");
    });
    office->Connect();
    msgcoord::Coordinator::Instance().ProcessQueue();
    ASSERT_TRUE(Run([] { return Conn().GetInfoNode() != nullptr; }));
    ASSERT_TRUE(RunUntilRequests(1));
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_TRUE(Active(Waiting::LoginResponse));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(player.IsLoggedIn());
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);
    EXPECT_TRUE(Logged("Connection::PeekInfoNodeItem(): Dropped a packet on the info node that cannot be read"));
}

// A login that cannot be sent is logged and leaves no wait behind; one
// asked for while the last still waits sends nothing.
TEST_F(PlayerLoginTest, LoginThatCannotBeSent) {
    Player& player = ThePlayer();
    ASSERT_TRUE(player.Init("EUR", "en", "tc", "Software/Test", "TC"));
    backoffice::BackOffice& back = Online();
    CCommNode* node = Conn().GetInfoNode();
    ASSERT_NE(node, nullptr);
    node->SetPacketCallbackSend([](CCommNode*, char*&, unsigned long&, long&) -> long { return 0; });
    ASSERT_TRUE(player.Login());
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(Logged("common.player - ERROR Login::SendLogin(): Unable to send NDRX packet on node."));
    EXPECT_FALSE(Active(Waiting::LoginResponse));
    node->SetPacketCallbackSend([](CCommNode*, char*&, unsigned long&, long& send) -> long {
        send = 1;
        return 1;
    });
    Peer::TimerOf(player, Waiting::LoginResponse).Start(Player::kPollMs, -1);
    ASSERT_TRUE(player.Login());
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(back.Requests("Login").empty());
    EXPECT_TRUE(messages().empty());
}

// A login given up before the information node exists never goes out; one
// given up while its reply is awaited leaves no wait behind.
TEST_F(PlayerLoginTest, ALoginGivenUpIsNotSentAndItsWaitEnds) {
    Player& player = ThePlayer();
    ASSERT_TRUE(player.Init("EUR", "en", "tc", "Software/Test", "TC"));
    ASSERT_TRUE(player.Login());
    player.GiveUpLogin();
    backoffice::BackOffice& back = Online();
    back.Hold("Login");
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(back.HeldCount("Login"), 0);

    ASSERT_TRUE(player.Login());
    ASSERT_TRUE(Run([&] { return back.HeldCount("Login") == 1; }));
    ASSERT_TRUE(Active(Waiting::LoginResponse));
    player.GiveUpLogin();
    EXPECT_FALSE(Active(Waiting::LoginResponse));
    EXPECT_FALSE(Peer::LoginPending(player));
}

// A request the back office leaves unanswered does not hold back the
// next one: it reaches the user process within a few frames, as the first
// did.
TEST_F(PlayerLoginTest, AnUnansweredRequestDoesNotHoldBackTheNext) {
    Player& player = ThePlayer();
    LogIn([](CNDRX& r) {
        Success(r);
        ProtectionOff(r);
    });
    // (Not the country: a login asks for it by itself.)
    office->Hold("QTSGetAuthenticationToken");
    ASSERT_TRUE(Peer::Request(player, Waiting::QTSGetAuthenticationToken, "QTSGetAuthenticationToken"));
    ASSERT_TRUE(Run([&] { return office->HeldCount("QTSGetAuthenticationToken") == 1; }));
    ASSERT_TRUE(Peer::Request(player, Waiting::QTSGetURL, "QTSGetURL", "Cashier"));
    EXPECT_TRUE(Run([&] { return !office->Requests("QTSGetURL").empty(); }, 20))
        << ::testing::PrintToString(office->RequestItems());
    const Names items = office->RequestItems();
    const auto held = std::find(items.begin(), items.end(), "QTSGetAuthenticationToken");
    EXPECT_NE(held, items.end());
    EXPECT_NE(std::find(held, items.end(), "QTSGetURL"), items.end()) << "sent after the held one";
    EXPECT_EQ(office->HeldCount("QTSGetAuthenticationToken"), 1);
}

// The connection to the casino is made again while a login and a game
// start wait for their replies: the links they went out on are gone, so
// the waits are given up and the same requests go out again on the new
// link (a wait kept would answer every later call without sending).
TEST_F(PlayerLoginTest, WaitsOfADroppedLinkAreGivenUpAndTheRequestsGoOutOnTheNewOne) {
    Player& player = ThePlayer();
    LogIn([](CNDRX& r) {
        Success(r);
        ProtectionOff(r);
    });
    office->Hold("Login");
    office->Hold("StartGame");
    ASSERT_TRUE(player.Login());
    ASSERT_TRUE(player.StartGame(31, 0, 0, xmoney(0L), false));
    ASSERT_TRUE(Run([&] { return office->HeldCount("Login") == 1 && office->HeldCount("StartGame") == 1; }));
    ASSERT_TRUE(Active(Waiting::LoginResponse));
    ASSERT_TRUE(Active(Waiting::StartGame));

    const unsigned long dropped = Conn().GetDroppedLinks();
    office->Connect();
    ASSERT_TRUE(Run([&] { return Conn().GetDroppedLinks() == dropped + 1 && Conn().GetInfoNode() != nullptr; }));
    EXPECT_FALSE(Active(Waiting::LoginResponse));
    EXPECT_FALSE(Active(Waiting::StartGame));
    EXPECT_TRUE(Logged("Tick(): the links to the casino were dropped;"));

    ASSERT_TRUE(player.Login());
    ASSERT_TRUE(player.StartGame(31, 0, 0, xmoney(0L), false));
    EXPECT_TRUE(Run([&] { return office->HeldCount("Login") == 2 && office->HeldCount("StartGame") == 2; }))
        << ::testing::PrintToString(office->RequestItems());
    EXPECT_TRUE(Active(Waiting::LoginResponse));
    EXPECT_TRUE(Active(Waiting::StartGame));
}

// The integration form of the acceptance: sent twice when asked twice,
// confirmed by the node "accept_tc:generic_response:ok".
TEST_F(PlayerLoginTest, TermsAndConditionsDocument) {
    Player& player = ThePlayer();
    LogIn([](CNDRX& r) {
        Success(r);
        ProtectionOff(r);
    });
    ClearMessages();
    office->Answer("XML", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "XML", "<accept_tc><generic_response><ok>1</ok></generic_response></accept_tc>");
    });
    ASSERT_TRUE(player.SendAcceptTermsAndConditions());
    ASSERT_TRUE(player.SendAcceptTermsAndConditions());
    ASSERT_TRUE(Run([&] { return office->Requests("XML").size() == 2 && !messages().empty(); }))
        << ::testing::PrintToString(messages());
    EXPECT_EQ(messages(), (Names{"AcceptTermsAndCond.Done 1"}));
    const std::vector<std::string> sent = office->Requests("XML");
    ASSERT_EQ(sent.size(), 2u);
    CNDRX packet;
    packet.Import(sent[0].c_str());
    ASSERT_TRUE(packet.FindItem("XML"));
    zr::xml::ParamIO document(":");
    document.readString(packet.GetString(0));
    std::string accept;
    EXPECT_TRUE(document.read("integration:accept_tc", accept));
    EXPECT_EQ(accept, "1");
}

// The logout and the pre-logout; the stuck session and the terms start a
// new login when the server confirms.
TEST_F(PlayerLoginTest, LogoutStuckSessionAndTerms) {
    std::filesystem::create_directories("xrs");
    testenv::WriteFile(common::ProductIdXrs::kFileName, "{ = ProductId\n PRODUCT_ID = 4711abc\n}\n");
    common::ProductIdXrs::Instance().Reload();
    Player& player = ThePlayer();
    EXPECT_TRUE(player.Logout());  // not logged in: nothing to do
    EXPECT_FALSE(player.SendAcceptTermsAndConditions());
    LogIn([](CNDRX& r) {
        Success(r);
        ProtectionOff(r);
    });
    ASSERT_TRUE(player.IsLoggedIn());
    ClearMessages();
    backoffice::BackOffice& back = *office;
    back.Answer("PreLogout", [](CNDRX&, CNDRX& r) {
        ndrx::NewItem(r, "PreLogout");
        ndrx::NewItem(r, "Message", "busy");
    });
    back.AnswerText("QTSLogoutStuckSession", "QTSLogoutStuckSession\nMessage = stuck\nErrorCode = 5\n");
    back.AnswerText("QTSAcceptTnc", "QTSAcceptTnc = ok\n");
    // A "Message" without a value: the failure goes out without argument.
    back.Answer("Logout", [](CNDRX&, CNDRX& r) {
        ndrx::NewItem(r, "Logout");
        ndrx::NewItem(r, "Message");
    });
    ASSERT_TRUE(player.PreLogout());
    ASSERT_TRUE(Run([&] { return messages().size() >= 1; }));
    ASSERT_TRUE(player.LogoutStuckSession());
    ASSERT_TRUE(Run([&] { return messages().size() >= 2; }));
    ASSERT_TRUE(player.AcceptTNC());
    ASSERT_TRUE(Run([&] { return messages().size() >= 3; }));
    ASSERT_TRUE(player.Logout());
    ASSERT_TRUE(Run([&] { return messages().size() >= 4; }));
    EXPECT_TRUE(player.IsLoggedIn());
    EXPECT_TRUE(Logged("common.player - ERROR WaitingForLogoutResponse(): Message is NULL"));
    back.Answer("Logout", Succeed("Logout", 1));
    ASSERT_TRUE(player.Logout());
    ASSERT_TRUE(Run([&] { return messages().size() >= 5; }));
    EXPECT_EQ(messages(), (Names{"Player.PreLogout.Failed busy", "Player.LogoutStukcSession.Failed 5 stuck",
                                 "Player.AcceptTNC.Failed ok", "Player.Logout.Failed", "Player.Logout.Success"}));
    EXPECT_FALSE(player.IsLoggedIn());
    EXPECT_EQ(back.Requests("Login").size(), 1u);
    // The product id goes out as a number.
    for (const char* item : {"QTSLogoutStuckSession", "QTSAcceptTnc"}) {
        CNDRX request;
        request.Import(back.Requests(item).at(0).c_str());
        ASSERT_TRUE(request.FindItem(item));
        uint32_t product = 0;
        EXPECT_TRUE(ndrx::Get(request, 1, product)) << item;
        EXPECT_EQ(product, 4711u) << item;
        EXPECT_STREQ(request.GetString(0), "alice");
    }

    // Confirmed: the login goes out again.
    back.Answer("QTSLogoutStuckSession", Succeed("QTSLogoutStuckSession", 1));
    back.AnswerText("QTSAcceptTnc", "QTSAcceptTnc = OK\n");
    ASSERT_TRUE(player.LogoutStuckSession());
    ASSERT_TRUE(Run([&] { return back.Requests("Login").size() == 2; }));
    ASSERT_TRUE(Run([] { return !Active(Waiting::LoginResponse); }));
    ASSERT_TRUE(player.AcceptTNC());
    ASSERT_TRUE(Run([&] { return back.Requests("Login").size() == 3; }));
}

}  // namespace
