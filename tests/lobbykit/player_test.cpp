// The player session: its members and accessors, its two states, and the
// request pattern every family of requests follows (fixture in
// playerfixture.h).
#include "tests/lobbykit/playerfixture.h"

namespace {

using namespace playerfixture;
// ---- the object ----

TEST_F(PlayerTest, StartValuesAndAccessorsWithARule) {
    Player& player = ThePlayer();
    EXPECT_EQ(player.GetId(), -1);
    EXPECT_EQ(player.GetSex(), Player::SEX_UNKNOWN);
    EXPECT_EQ(player.GetPictureIndex(), -1);
    EXPECT_EQ(player.GetMessageWithoutForcedOpenId(), -1);
    EXPECT_EQ(player.GetMessageWithoutForcedOpenPriority(), -1);
    EXPECT_EQ(player.GetMessageToOpenNormallyId(), -1);
    EXPECT_TRUE(player.IsProfileChanged());
    EXPECT_TRUE(player.IsLoggedOut());
    EXPECT_FALSE(player.HasMaxGameBalance());
    bool choice = true;
    EXPECT_FALSE(player.GetTransferMaxAtBuyIn(choice));
    EXPECT_TRUE(choice);

    Peer::SetOnlineTimeLimit(player, 30, 5);
    EXPECT_EQ(player.GetOnlineTimeLimit(), 30u * 60000u);
    EXPECT_EQ(player.GetOnlineTimeLimitWarning(), 25u * 60000u);
    EXPECT_EQ(player.GetOnlineTimeLimitMinutes(), 30u);

    // Leaving a game: a replay ends, funds drop.
    player.SetInstantGameFunds(xmoney(5L));
    player.SetPlayingInstantGame(true);
    player.SetPlayingInstantGame(false);
    EXPECT_EQ(player.GetInstantGameFunds().ToString(-1, 2, xmoney::ROUND_NONE), "0.00");
    player.SetWebGameFunds(xmoney(7L));
    player.SetPlayingWebGame(false);
    EXPECT_EQ(player.GetWebGameFunds().ToString(-1, 2, xmoney::ROUND_NONE), "0.00");
}

// Every setter of the profile: the same value leaves "profile changed" as
// it was, another sets it. Dates compare by year, month and day only.
TEST_F(PlayerTest, ProfileSettersMarkOnlyChanges) {
    struct Case {
        const char* name;
        std::function<void(Player&)> same;
        std::function<void(Player&)> other;
    };
    TDate date{};
    date.day = 2;
    date.month = 1;
    date.year = 1990;
    TDate sameDay = date;
    sameDay.hour = 11;  // not compared
    TDate nextDay = date;
    nextDay.day = 3;
    const std::vector<Case> cases = {
        {"text", [](Player& p) { p.SetTown(""); }, [](Player& p) { p.SetTown("Lund"); }},
        {"int", [](Player& p) { p.SetPictureIndex(-1); }, [](Player& p) { p.SetPictureIndex(3); }},
        {"bool", [](Player& p) { p.SetSendInfoByEmail(false); }, [](Player& p) { p.SetSendInfoByEmail(true); }},
        {"sex", [](Player& p) { p.SetSex(Player::SEX_UNKNOWN); }, [](Player& p) { p.SetSex(Player::SEX_MALE); }},
        {"language", [](Player& p) { p.SetLanguage(""); }, [](Player& p) { p.SetLanguage("sv"); }},
        {"date", [&](Player& p) { p.SetBirthDate(sameDay); }, [&](Player& p) { p.SetBirthDate(nextDay); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer::Reset(ThePlayer());
        Player& player = ThePlayer();
        player.SetBirthDate(date);
        Peer::ClearProfileChanged(player);
        c.same(player);
        EXPECT_FALSE(player.IsProfileChanged());
        c.other(player);
        EXPECT_TRUE(player.IsProfileChanged());
    }
}

TEST_F(PlayerTest, TimersAreNamedAfterTheirWaitsAndStopped) {
    std::set<std::string> names;
    for (int i = 0; i < Player::kWaitingCount; ++i) {
        timer::RepeatableTimer& timer = Peer::TimerOf(ThePlayer(), static_cast<Waiting>(i));
        EXPECT_FALSE(timer.IsActive());
        EXPECT_EQ(timer.GetName().rfind("Player::WaitingFor", 0), 0u) << timer.GetName();
        names.insert(timer.GetName());
    }
    EXPECT_EQ(names.size(), 65u);
    EXPECT_EQ(Peer::TimerOf(ThePlayer(), Waiting::LoginResponse).GetName(), "Player::WaitingForLoginResponse");
    EXPECT_EQ(Peer::TimerOf(ThePlayer(), Waiting::AddFavoriteGame).GetName(), "Player::WaitingForAddFavoriteGames");
    EXPECT_EQ(Peer::TimerOf(ThePlayer(), Waiting::RemoveFavoriteGame).GetName(),
              "Player::WaitingForRemoveFavoriteGames");
    EXPECT_EQ(Peer::TimerOf(ThePlayer(), Waiting::QTSGetBalanceInfo).GetName(), "Player::WaitingForQTSGetBalanceInfo");
}

// ---- the states ----

TEST_F(PlayerTest, BeforeInitNothingRuns) {
    EXPECT_TRUE(ThePlayer().Tick());
    EXPECT_FALSE(ThePlayer().Login());
    EXPECT_FALSE(ThePlayer().SendMachineInfoAndProductId());
    EXPECT_EQ(Peer::StateIndex(ThePlayer()), -1);
    EXPECT_TRUE(ThePlayer().Init("EUR", "en", "tc", "Software/Test", "TC"));
    EXPECT_EQ(Peer::StateIndex(ThePlayer()), 0);
    EXPECT_TRUE(ThePlayer().Tick());
}

// Asked before the node exists, the machine's address, the product id and
// the login go out in this order on the first tick at which it does.
TEST_F(PlayerTest, LoginAskedBeforeTheNodeGoesOutWhenItAppears) {
    std::filesystem::create_directories("xrs");
    testenv::WriteFile(common::ProductIdXrs::kFileName, "{ = ProductId\n PRODUCT_ID = 4711\n}\n");
    common::ProductIdXrs::Instance().Reload();
    Player& player = ThePlayer();
    ASSERT_TRUE(player.Init("EUR", "en", "tc", "Software/Test", "TC"));
    player.SetUsername("alice");
    player.SetPassword("secret1");
    ASSERT_TRUE(player.SendMachineInfoAndProductId());
    ASSERT_TRUE(player.Login());
    EXPECT_EQ(Peer::StateIndex(player), 1);
    Frame();
    EXPECT_EQ(Peer::StateIndex(player), 1);  // no node yet: waits

    backoffice::BackOffice& back = Online();
    // The tick that found the node sent all three and went idle.
    EXPECT_EQ(Peer::StateIndex(player), 0);
    EXPECT_FALSE(Peer::MachineInfoPending(player));
    EXPECT_FALSE(Peer::LoginPending(player));
    EXPECT_TRUE(Active(Waiting::LoginResponse));
    ASSERT_TRUE(RunUntilRequests(3));
    EXPECT_EQ(back.RequestItems(), (Names{"MachineIP", "ProductId", "Login"}));
    CNDRX login;
    login.Import(back.Requests("Login").at(0).c_str());
    ASSERT_TRUE(login.FindItem("Login"));
    std::string name, currency;
    uint32_t cin = 0, version = 0;
    EXPECT_TRUE(ndrx::Get(login, 0, name) && ndrx::Get(login, 2, cin) && ndrx::Get(login, 3, currency) &&
                ndrx::Get(login, 5, version));
    EXPECT_EQ(name, "alice");
    EXPECT_EQ(cin, player.GetCIN());
    EXPECT_EQ(currency, "EUR");
    EXPECT_EQ(version, 2u);
    CNDRX product;
    product.Import(back.Requests("ProductId").at(0).c_str());
    ASSERT_TRUE(product.FindItem("ProductId"));
    EXPECT_STREQ(product.GetString(0), "4711");
    EXPECT_TRUE(Logged("Player::SendProductId We are using ProductId=4711"));
    EXPECT_FALSE(Logged("secret1"));
}

// ---- info-node requests ----

// Each case sends one request; what goes out, what the call answers and
// whether the timer runs afterwards.
TEST_F(PlayerTest, InfoNodeRequestEdgeCases) {
    struct Case {
        const char* name;
        bool online;
        bool timerRunning;
        bool packetBegun;  // a packet begun elsewhere on the node: SendInit fails
        bool result;
        size_t sent;
        bool timerAfter;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"sent", true, false, false, true, 1, true, nullptr},
        {"outstanding", true, true, false, true, 0, true, nullptr},
        {"init fails", true, false, true, false, 0, false, "SendUsernameCheck(): Unable to init send on infoNode."},
        {"no node", false, false, false, false, 0, false,
         "SendUsernameCheck(): infoNode for connection is not created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.online && !office) Online();
        if (!c.online) common::ConnectionTestPeer::Reset(Conn());
        Peer::Reset(ThePlayer());
        const size_t before = office ? office->Requests("UsernameCheck").size() : 0;
        if (c.timerRunning) Peer::TimerOf(ThePlayer(), Waiting::UsernameCheckResponse).Start(Player::kPollMs, -1);
        if (c.packetBegun) {
            ASSERT_TRUE(Conn().GetInfoNode()->SendInit());
        }
        EXPECT_EQ(Peer::Request(ThePlayer(), Waiting::UsernameCheckResponse, "UsernameCheck", "alice"), c.result);
        EXPECT_EQ(Active(Waiting::UsernameCheckResponse), c.timerAfter);
        if (c.packetBegun) Conn().GetInfoNode()->SendNDRXPacket(false);
        for (int i = 0; i < 20; ++i) Frame();
        if (office) {
            EXPECT_EQ(office->Requests("UsernameCheck").size() - before, c.sent);
        }
        if (c.log) {
            EXPECT_TRUE(Logged(c.log));
        }
        Peer::TimerOf(ThePlayer(), Waiting::UsernameCheckResponse).Stop();
    }
    // A fire-and-forget item neither looks at nor starts a timer.
    Online();
    Peer::Reset(ThePlayer());
    Peer::TimerOf(ThePlayer(), Waiting::LoginResponse).Start(Player::kPollMs, -1);
    EXPECT_TRUE(Peer::SendItem(ThePlayer(), "MachineIP", "10.0.0.1"));
    ASSERT_TRUE(RunUntilRequests(1));
    EXPECT_EQ(office->RequestItems(), (Names{"MachineIP"}));
}

// The answer is taken by its wait; a second request of the kind goes out
// once the first is answered.
TEST_F(PlayerTest, AnAnswerStopsItsTimerAndIsPublished) {
    backoffice::BackOffice& back = Online();
    back.Answer("UsernameCheck", Succeed("UsernameCheck", 7));
    Peer::Wait wait(ThePlayer(), Waiting::UsernameCheckResponse,
                    Peer::InfoNodePoll("UsernameCheck", Publishing("UsernameCheck")));
    ASSERT_TRUE(Peer::Request(ThePlayer(), Waiting::UsernameCheckResponse, "UsernameCheck", "alice"));
    ASSERT_TRUE(Run([&] { return !messages().empty(); }));
    EXPECT_EQ(messages(), (Names{"Test.UsernameCheck 7"}));
    EXPECT_FALSE(Active(Waiting::UsernameCheckResponse));
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);
    // Polls come every 100 ms of the clock, not every frame.
    EXPECT_GT(wait.fired, 0);
    EXPECT_LT(wait.fired, 20);
}

// A packet at the head of the queue that no running wait claims holds
// every wait behind it, until another reader of the node takes it.
TEST_F(PlayerTest, AnUnclaimedHeadPacketBlocksEveryWait) {
    backoffice::BackOffice& back = Online();
    back.Answer("UsernameCheck", Succeed("UsernameCheck", 1));
    back.Answer("GetUserInfo", Succeed("UserInfo", 2));
    ASSERT_TRUE(back.Push([](CNDRX& packet) { ndrx::NewItem(packet, "Stray", 1L); }));
    ASSERT_TRUE(Run([] { return Conn().GetInfoNode()->NumQueued() == 1; }));

    Peer::Wait check(ThePlayer(), Waiting::UsernameCheckResponse,
                     Peer::InfoNodePoll("UsernameCheck", Publishing("UsernameCheck")));
    Peer::Wait info(ThePlayer(), Waiting::GetInfoResponse, Peer::InfoNodePoll("UserInfo", Publishing("UserInfo")));
    ASSERT_TRUE(Peer::Request(ThePlayer(), Waiting::UsernameCheckResponse, "UsernameCheck", "alice"));
    ASSERT_TRUE(Peer::Request(ThePlayer(), Waiting::GetInfoResponse, "GetUserInfo"));
    ASSERT_TRUE(Run([] { return Conn().GetInfoNode()->NumQueued() == 3; }));
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(Active(Waiting::UsernameCheckResponse));
    EXPECT_TRUE(Active(Waiting::GetInfoResponse));
    EXPECT_GT(check.fired, 5);

    // Another reader takes the stray packet: both answers are received.
    CCommNode* node = Conn().GetInfoNode();
    ASSERT_TRUE(node->IsDataAvailable(false) && node->RecvNDRXPacket());
    EXPECT_TRUE(node->recvNDRX.FindItem("Stray"));
    node->RecvNDRXFree();
    ASSERT_TRUE(Run([&] { return messages().size() == 2; }));
    EXPECT_EQ(messages(), (Names{"Test.UsernameCheck 1", "Test.UserInfo 2"}));
}

// A reply without the values its reader wants is still released, and the
// next reply is received.
TEST_F(PlayerTest, AReplyWithMissingValuesIsReleased) {
    backoffice::BackOffice& back = Online();
    back.AnswerText("UsernameCheck", "UsernameCheck\nSuccess\n");  // no value
    back.Answer("GetUserInfo", Succeed("UserInfo", 2));
    Peer::Wait check(ThePlayer(), Waiting::UsernameCheckResponse,
                     Peer::InfoNodePoll("UsernameCheck", Publishing("UsernameCheck")));
    Peer::Wait info(ThePlayer(), Waiting::GetInfoResponse, Peer::InfoNodePoll("UserInfo", Publishing("UserInfo")));
    ASSERT_TRUE(Peer::Request(ThePlayer(), Waiting::UsernameCheckResponse, "UsernameCheck", "alice"));
    ASSERT_TRUE(Peer::Request(ThePlayer(), Waiting::GetInfoResponse, "GetUserInfo"));
    ASSERT_TRUE(Run([&] { return messages().size() == 2; }));
    EXPECT_EQ(messages(), (Names{"Test.UsernameCheck", "Test.UserInfo 2"}));
    EXPECT_TRUE(Conn().GetInfoNode()->IsDataAvailable(false) == 0);
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);
}

// A held request keeps its wait polling; the answer released later is taken.
TEST_F(PlayerTest, AHeldRequestIsAnsweredLater) {
    backoffice::BackOffice& back = Online();
    back.Answer("UsernameCheck", Succeed("UsernameCheck", 9));
    back.Hold("UsernameCheck");
    Peer::Wait check(ThePlayer(), Waiting::UsernameCheckResponse,
                     Peer::InfoNodePoll("UsernameCheck", Publishing("UsernameCheck")));
    ASSERT_TRUE(Peer::Request(ThePlayer(), Waiting::UsernameCheckResponse, "UsernameCheck", "alice"));
    ASSERT_TRUE(Run([&] { return back.HeldCount("UsernameCheck") == 1; }));
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(Active(Waiting::UsernameCheckResponse));
    EXPECT_EQ(back.Release("UsernameCheck"), 1);
    ASSERT_TRUE(Run([&] { return !messages().empty(); }));
    EXPECT_EQ(messages(), (Names{"Test.UsernameCheck 9"}));
}

// ---- application-server requests ----

zr::xml::ParamIO CheckLogin(const std::string& name) {
    zr::xml::ParamIO request(":");
    Peer::AddField(request, "APPMODUser.CheckLoginPassword", "DBConnection", "casino");
    Peer::AddField(request, "APPMODUser.CheckLoginPassword", "Login", name);
    return request;
}

// Canned XML is read into a document; an answer without XML is handed on
// as none; a second ask while one runs sends nothing.
TEST_F(PlayerTest, ApplicationServerAnswers) {
    backoffice::BackOffice& back = Online();
    back.Service("APPMODUser.CheckLoginPassword", "<Result>1</Result><Name>alice</Name>", 200);
    std::vector<std::string> read;
    Peer::Wait wait(ThePlayer(), Waiting::UsernameCheckResponse,
                    Peer::AppServerPoll("APPMODUser.CheckLoginPassword", [&](zr::xml::ParamIO* answer) {
                        std::string result = "<none>", name;
                        if (answer) {
                            answer->FindNodeValue("APPMODUser.CheckLoginPassword:Result", result);
                            answer->FindNodeValue("APPMODUser.CheckLoginPassword:Name", name);
                        }
                        read.push_back(result + " " + name);
                    }));
    ASSERT_TRUE(Peer::Ask(ThePlayer(), Waiting::UsernameCheckResponse, CheckLogin("alice")));
    EXPECT_TRUE(Active(Waiting::UsernameCheckResponse));
    EXPECT_TRUE(Peer::Ask(ThePlayer(), Waiting::UsernameCheckResponse, CheckLogin("bob")));
    ASSERT_TRUE(Run([&] { return !read.empty(); }));
    EXPECT_EQ(read, (std::vector<std::string>{"1 alice"}));
    EXPECT_FALSE(Active(Waiting::UsernameCheckResponse));
    const auto requests = back.ServiceRequests("APPMODUser.CheckLoginPassword");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].xml.find("<Login>alice</Login>"), std::string::npos);
    EXPECT_NE(requests[0].xml.find("<DBConnection>casino</DBConnection>"), std::string::npos);

    // An answer without XML.
    AppServerCommData empty;
    bool none = false;
    Peer::ReadAppServerAnswer(empty, [&](zr::xml::ParamIO* answer) { none = answer == nullptr; });
    EXPECT_TRUE(none);
}

// When the request gives up after its own retries, the poll publishes
// "Disconnected", and the timer keeps polling.
TEST_F(PlayerTest, AFailedExchangePublishesDisconnected) {
    backoffice::BackOffice& back = Online();
    back.Service("APPMODUser.CheckLoginPassword", "<Result>1</Result>", 60000);
    int answers = 0;
    Peer::Wait wait(ThePlayer(), Waiting::UsernameCheckResponse,
                    Peer::AppServerPoll("APPMODUser.CheckLoginPassword", [&](zr::xml::ParamIO*) { ++answers; }));
    ASSERT_TRUE(Peer::Ask(ThePlayer(), Waiting::UsernameCheckResponse, CheckLogin("alice")));
    for (int i = 0; i < 5; ++i) Frame();
    back.cluster.appServer.reset();  // the server goes away for good
    ASSERT_TRUE(Run([&] { return !messages().empty(); }, 20000, 50));
    EXPECT_EQ(messages(), (Names{"Disconnected"}));
    const int fired = wait.fired;
    for (int i = 0; i < 20; ++i) Frame(50);
    EXPECT_TRUE(Active(Waiting::UsernameCheckResponse));
    EXPECT_GT(wait.fired, fired);
    EXPECT_EQ(answers, 0);
}

// ---- integration answers ----

void PushDocument(backoffice::BackOffice& back, const std::string& root, const std::string& value) {
    back.Push([&](CNDRX& packet) {
        zr::xml::ParamIO document(":");
        document.AddNode((root + ":value").c_str(), value);
        std::string text;
        document.writeString(text);
        ndrx::NewItem(packet, "XML", text);
    });
}

TEST_F(PlayerTest, IntegrationAnswersAreLookedAtInPlace) {
    backoffice::BackOffice& back = Online();
    std::vector<std::string> read;
    auto reader = [&](zr::xml::ParamIO& document) {
        std::string value;
        document.FindNodeValue((document.GetRootTag() + ":value").c_str(), value);
        read.push_back(value);
    };
    Peer::Wait general(ThePlayer(), Waiting::IntegrationGeneralInfoResponse,
                       Peer::IntegrationPoll("general_info", false, reader));
    Peer::Wait credit(ThePlayer(), Waiting::IntegrationCreditResponse, Peer::IntegrationPoll("credit", true, reader));
    Peer::TimerOf(ThePlayer(), Waiting::IntegrationGeneralInfoResponse).Start(Player::kPollMs, -1);
    Peer::TimerOf(ThePlayer(), Waiting::IntegrationCreditResponse).Start(Player::kPollMs, -1);
    Peer::SetIntegrationErrorMessage(ThePlayer(), "old");

    PushDocument(back, "credit", "c1");
    ASSERT_TRUE(Run([&] { return read.size() == 1; }));
    EXPECT_EQ(read[0], "c1");
    EXPECT_EQ(Peer::IntegrationErrorMessage(ThePlayer()), "");
    EXPECT_TRUE(Active(Waiting::IntegrationCreditResponse));  // takes later answers of its kind
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);

    PushDocument(back, "general_info", "g1");
    PushDocument(back, "credit", "c2");
    ASSERT_TRUE(Run([&] { return read.size() == 3; }));
    EXPECT_EQ(read, (std::vector<std::string>{"c1", "g1", "c2"}));
    EXPECT_FALSE(Active(Waiting::IntegrationGeneralInfoResponse));
    EXPECT_TRUE(Active(Waiting::IntegrationCreditResponse));

    // A document for nobody stays at the head, also held back by no wait.
    PushDocument(back, "debit", "d1");
    ASSERT_TRUE(Run([] { return Conn().GetInfoNode()->NumQueued() == 1; }));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(read.size(), 3u);
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 1u);
    EXPECT_TRUE(Conn().GetInfoNode()->IsDataAvailable(false));
}

// ---- copies ----

// The copy takes the subscriptions, the running waits and the state
// machine; the source, destroyed, is never reached again.
TEST_F(PlayerTest, ACopyOutlivesItsDestroyedSource) {
    auto source = std::make_unique<Player>();
    ASSERT_TRUE(source->Init("EUR", "en", "tc", "Software/Test", "TC"));
    source->SetUsername("alice");
    ASSERT_TRUE(source->Login());
    Peer::TimerOf(*source, Waiting::BalanceInfoResponse).Start(Player::kPollMs, -1);

    Player copy(*source);
    EXPECT_EQ(copy.GetUsername(), "alice");
    EXPECT_TRUE(Peer::Subscribed(copy));
    EXPECT_FALSE(Peer::Subscribed(*source));
    EXPECT_EQ(Peer::StateOwner(copy), &copy);
    EXPECT_EQ(Peer::StateIndex(copy), 1);
    EXPECT_TRUE(Peer::TimerOf(copy, Waiting::BalanceInfoResponse).IsActive());
    EXPECT_FALSE(Peer::TimerOf(*source, Waiting::BalanceInfoResponse).IsActive());
    EXPECT_TRUE(Peer::LoginPending(copy));

    Player assigned;
    assigned = copy;
    EXPECT_TRUE(Peer::Subscribed(assigned));
    EXPECT_FALSE(Peer::Subscribed(copy));
    EXPECT_EQ(Peer::StateOwner(assigned), &assigned);

    source.reset();
    // The copy runs on: its state sends the login, its timers fire, the
    // messages it subscribed reach it.
    Online();
    EXPECT_TRUE(assigned.Tick());
    EXPECT_EQ(Peer::StateIndex(assigned), 0);
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.Login.Success"));
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.GetCashierChatConfiguration"));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(Peer::TimerOf(assigned, Waiting::LoginResponse).IsActive());
    EXPECT_TRUE(Peer::TimerOf(assigned, Waiting::QTSGetGeoCountryCode).IsActive());
    EXPECT_TRUE(Peer::TimerOf(assigned, Waiting::GetCashierChatConfiguration).IsActive());
    ASSERT_TRUE(RunUntilRequests(5));
    // The login, then the country and the chat's configuration asked for by
    // the copy and by the process's player.
    EXPECT_EQ(office->RequestItems(), (Names{"Login", "QTSGetGeoCountryCode", "QTSGetGeoCountryCode",
                                             "GetCashierChatConfiguration", "GetCashierChatConfiguration"}));
}

// ---- practice play ----

// The practice user process answers the player's requests from the file
// database of a temporary folder.
TEST_F(PlayerTest, PracticeServersAnswerInTheProcess) {
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectLocal"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    ASSERT_NE(Conn().GetInfoNode(), nullptr);
    Peer::Wait check(ThePlayer(), Waiting::UsernameCheckResponse, Peer::InfoNodePoll("UsernameCheck", [](CNDRX& reply) {
                         msgcoord::Message message("Test.UsernameCheck");
                         message.AddArgument(reply.FindItem("Success") ? "free" : "taken");
                         msgcoord::Coordinator::Instance().SendAsync(message);
                     }));
    ASSERT_TRUE(Peer::Request(ThePlayer(), Waiting::UsernameCheckResponse, "UsernameCheck", "alice"));
    ASSERT_TRUE(Run([&] { return !messages().empty(); }));
    EXPECT_EQ(messages(), (Names{"Test.UsernameCheck free"}));
}

}  // namespace
