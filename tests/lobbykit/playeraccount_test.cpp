// The player's account requests: end to end on the practice servers of a
// fresh file database, and online against the scripted back office (the
// application server's documents compared as XML, the user process's
// packets as NDRX text), with the edge cases of each answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/process/xglobals.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/playerfixture.h"
#include "xml/paramio.h"

namespace {

using namespace playerfixture;

// Adds to the player fixture what account tests share: a player that is already initialised,
// recorded "Player." messages to compare outcomes with, a configuration written by the test
// itself, and waits counted in messages or polls.
class PlayerAccountTest : public PlayerTest {
protected:
    void SetUp() override {
        // The base fixture comes first. Init must run before a test sends anything, because Login
        // answers false on a player without it. The last argument, "CC", is the short name that
        // the PIN cases expect in front of the number.
        PlayerTest::SetUp();
        RecordAlso("Player.");
        ThePlayer().Init("EUR", "en", "tc", "Software\\TestCasino", "CC");
    }
    void TearDown() override {
        // The configuration is one instance for the whole process, so items loaded by one test
        // would otherwise still be there in the next.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        PlayerTest::TearDown();
    }
    // The client configuration of the test's own main file.
    static void Configure(const std::string& items) {
        // The file is written before the instance is reset, so a load after the reset finds the
        // new items. Each item must bring its own line end, as the closing brace follows directly;
        // an empty string gives a configuration without items.
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_common_main.xrs", "{ = Config\n" + items + "}\n");
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }
    // Frames until the messages recorded are that many.
    bool RunUntilMessages(size_t count) {
        // At least that many, so a burst that passes the count also ends the wait. Later messages
        // are not waited for; a test that has to rule them out calls Settle before it compares.
        return Run([&] { return messages().size() >= count; });
    }
    // Runs the frames of ten polls.
    void Settle() {
        // Used where something must not happen: by the end, a running wait has had several chances
        // to take an answer and publish, so a surplus message would be in the list.
        for (int i = 0; i < 100; ++i) Frame();
    }
};

TDate Date(int year, int month, int day) {
    // The braces set the remaining fields, such as the hour, to zero; only year, month and day
    // take part when the profile compares dates.
    TDate date{};
    date.year = static_cast<int16_t>(year);
    date.month = static_cast<int16_t>(month);
    date.day = static_cast<int16_t>(day);
    return date;
}

void SetPerson(Player& player, const TDate& born, Player::Sex sex, int32_t age, int32_t picture) {
    // These setters mark the profile as changed when a value differs, so calling this before
    // UpdateInfo or RequestInfo also decides whether a request is sent.
    player.SetBirthDate(born);
    player.SetSex(sex);
    player.SetAge(age);
    player.SetPictureIndex(picture);
}

// The exported text of a packet that add fills, for comparing with a request.
std::string PacketText(const std::function<void(CNDRX&)>& add) {
    // Comparing whole packets as text makes a missing, additional or misplaced value fail, which
    // reading single values by index would not show.
    CNDRX packet;
    add(packet);
    std::string text;
    packet.ExportText(text);
    return text;
}

// A document as its writer writes it, so two documents compare as XML.
std::string Normalized(const std::string& xml) {
    // Reading and writing again removes differences of layout only. The other side of the
    // comparison, DocumentText, comes from the same writer.
    zr::xml::ParamIO document(":");
    document.readString(xml);
    std::string text;
    document.writeString(text);
    return text;
}

// Builds the document expected for one service, with one child element for each name and value, to
// be compared with a normalized request.
std::string DocumentText(const std::string& service, const std::vector<std::pair<const char*, std::string>>& fields) {
    zr::xml::ParamIO document(":");
    // The colon given to the constructor separates the levels of a path, so "APPMODUser.Create"
    // and "Login" become "APPMODUser.Create:Login", a Login element inside the service's element.
    for (const auto& field : fields) document.AddNode((service + ":" + field.first).c_str(), field.second);
    std::string text;
    document.writeString(text);
    return text;
}

// ---- practice play ----

// Starts the client afresh on the practice servers of the working folder's
// file database.
void StartPractice() {
    // Connection and player are put back to their start, but the files of the working folder stay.
    // That is how a second call finds the account and the stored log-in that the first run left.
    common::ConnectionTestPeer::Reset(Conn());
    Peer::Reset(ThePlayer());
    ThePlayer().Init("EUR", "en", "tc", "Software\\TestCasino", "CC");
    Conn().SetOnline(false);
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectLocal"));
    // SendAsync only queues the message. Handling the queue here makes the connection before the
    // function returns, so callers can use the info node without running a frame.
    msgcoord::Coordinator::Instance().ProcessQueue();
}

// A fresh file database: the account is made, logged in with, read,
// changed, its password changed; the log-in is remembered and serves the
// next start.
TEST_F(PlayerAccountTest, PracticeAccountEndToEnd) {
    StartPractice();
    ASSERT_NE(Conn().GetInfoNode(), nullptr);
    Player& player = ThePlayer();
    // Name, password and nickname are set before Create, which takes no arguments and sends what
    // the player holds.
    player.SetUsername("alice7");
    player.SetPassword("secret12");
    player.SetNickname("Ali");

    // Offline, Create makes a practice account and reports under "Player.CreateFun."; online the
    // same call goes to the application server and reports under "Player.CreateReal.".
    ASSERT_TRUE(player.Create());
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.CreateFun.Success"}));

    // The log-in's outcome: its first "Player.Login." message.
    auto logIn = [&](const std::string& name, const std::string& password) {
        // The player is fetched on each call because the lambda is also used after StartPractice
        // has reset it.
        Player& p = ThePlayer();
        p.SetUsername(name);
        p.SetPassword(password);
        // Cleared before the request, so that the outcome of an earlier log-in is not taken for
        // this one.
        ClearMessages();
        auto loginMessage = [&]() -> const std::string* {
            for (const std::string& message : messages()) {
                // Searching backwards from position 0 can only match at the start, so this tests
                // for a prefix. Other "Player." messages that arrive around the log-in are
                // skipped.
                if (message.rfind("Player.Login.", 0) == 0) return &message;
            }
            return nullptr;
        };
        // Every return yields a std::string, because the lambda's return type is deduced and must
        // be the same at each of them. The two texts tell a request that was refused from one that
        // got no answer.
        if (!p.Login()) return std::string("not sent");
        if (!Run([&] { return loginMessage() != nullptr; })) return std::string("no answer");
        // Cuts off the arguments: a message "Player.Login.Success 3" would give
        // "Player.Login.Success". Without a blank, find returns npos and the whole message is
        // kept.
        return loginMessage()->substr(0, loginMessage()->find(' '));
    };
    EXPECT_EQ(logIn("alice7", "secret12"), "Player.Login.Success");
    // Stored now and read again after the restart below, where the player itself has been reset
    // and the values can only come from storage.
    ASSERT_TRUE(player.SetStoredUsername(player.GetUsername()));
    ASSERT_TRUE(player.SetStoredPassword(player.GetPassword()));

    // The profile as the database holds it.
    ClearMessages();
    // A new player counts as changed, so this request really goes out; with an unchanged profile
    // RequestInfo would answer from memory.
    ASSERT_TRUE(player.RequestInfo());
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.GetInfo.Success"}));
    EXPECT_EQ(player.GetNickname(), "Ali");
    // Reading the profile clears the mark, although the reply has just replaced local values.
    EXPECT_FALSE(player.IsProfileChanged());

    // Stored, then read back over local changes.
    player.SetFirstName("Alice");
    player.SetTown("Lund");
    // Besides giving every field a value that differs from its start, this keeps the profile
    // marked as changed, without which UpdateInfo would report success and send nothing.
    SetPerson(player, Date(1990, 2, 3), Player::SEX_FEMALE, 34, 4);
    ClearMessages();
    ASSERT_TRUE(player.UpdateInfo());
    ASSERT_TRUE(RunUntilMessages(3));
    // One stored profile publishes three messages in this order, which is why the wait above
    // counts to three and not to one.
    EXPECT_EQ(messages(), (Names{"Player.SetInfo.Success", "Player.Nickname.Updated", "Player.PlayerIcon.Updated"}));
    // Wrong values on purpose. They prove that the reply overwrites the fields, and they mark the
    // profile as changed so that RequestInfo asks the database instead of answering at once.
    player.SetTown("Malmo");
    player.SetAge(1);
    ClearMessages();
    ASSERT_TRUE(player.RequestInfo());
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(player.GetFirstName(), "Alice");
    EXPECT_EQ(player.GetTown(), "Lund");
    EXPECT_EQ(player.GetAge(), 34);
    EXPECT_EQ(player.GetPictureIndex(), 4);
    EXPECT_EQ(player.GetSex(), Player::SEX_FEMALE);
    EXPECT_EQ(player.GetBirthDate().year, 1990);
    EXPECT_EQ(player.GetBirthDate().month, 2);
    EXPECT_EQ(player.GetBirthDate().day, 3);
    // The test never sets a PIN, so one that is not empty must have come with the reply.
    EXPECT_FALSE(player.GetPin().empty());

    ClearMessages();
    ASSERT_TRUE(player.ChangePassword("newpass34"));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.ChangePassword.Success"}));
    // The player takes over the new password once the change has succeeded; a refused change
    // leaves the old one, as PasswordRequests shows.
    EXPECT_EQ(player.GetPassword(), "newpass34");
    // The remembered password is replaced as well, so that the next start logs in with the one the
    // database now holds.
    ASSERT_TRUE(player.SetStoredPassword(player.GetPassword()));

    // The next start: the remembered log-in is the new one, and the
    // database takes it; the old password no longer serves.
    StartPractice();
    EXPECT_EQ(ThePlayer().GetStoredUsername(), "alice7");
    EXPECT_EQ(ThePlayer().GetStoredPassword(), "newpass34");
    EXPECT_EQ(logIn(ThePlayer().GetStoredUsername(), ThePlayer().GetStoredPassword()), "Player.Login.Success");
    // Started again so that the old password is tried on a reset player and not on the one that
    // has just logged in.
    StartPractice();
    EXPECT_EQ(logIn("alice7", "secret12"), "Player.Login.Failed");
    // Both passwords have passed through creation, log-in and change by now, and neither may
    // appear in the log.
    EXPECT_FALSE(Logged("secret12"));
    EXPECT_FALSE(Logged("newpass34"));
}

// ---- the application server ----

TEST_F(PlayerAccountTest, ARealMoneyAccountSendsItsFieldsInOrder) {
    // This item supplies the document's DBConnection field. Without it the field goes out empty,
    // as the CheckLoginPassword document in the next test shows.
    Configure(" DEFAULT_DBCONNECTION = casino\n");
    backoffice::BackOffice& back = Online();
    back.Service("APPMODUser.Create", "<Success>1</Success>");
    Player& player = ThePlayer();
    player.SetUsername("bob");
    // Two bytes outside ASCII, to show that the password reaches the document unaltered.
    player.SetPassword("pw\xC3\xA5");
    player.SetFirstName("Bo");
    player.SetLastName("Ek");
    player.SetCountryISOCode("SE");
    player.SetNickname("bobo");
    SetPerson(player, Date(1985, 11, 9), Player::SEX_MALE, 39, 2);
    player.SetSendInfoByEmail(true);
    player.SetCampaign("SPRING");
    ::Tick now(true);
    // Read directly before Create, with no frame in between, because the document's RequestID is
    // expected to equal this tick value.
    now.Update();
    ASSERT_TRUE(player.Create());
    EXPECT_TRUE(player.Create());  // still waiting: nothing more is sent
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.CreateReal.Success"}));
    const auto requests = back.ServiceRequests("APPMODUser.Create");
    // Exactly one, although Create was called twice: the second call found the wait running,
    // answered true and sent nothing.
    ASSERT_EQ(requests.size(), 1u);
    // Values that were not set still go out as empty elements. The date is year, month and day
    // without separators, so 9 November 1985 is "19851109"; the male sex is "0" and a true flag is
    // "1".
    const std::string expected = DocumentText("APPMODUser.Create", {{"DBConnection", "casino"},
                                                                    {"Login", "bob"},
                                                                    {"Password", "pw\xC3\xA5"},
                                                                    {"HashPassword", "0"},
                                                                    {"IP", xGetMachineIP()},
                                                                    {"Name", "Bo"},
                                                                    {"MiddleName", ""},
                                                                    {"LastName", "Ek"},
                                                                    {"Address1", ""},
                                                                    {"Address2", ""},
                                                                    {"Address3", ""},
                                                                    {"Zip", ""},
                                                                    {"Town", ""},
                                                                    {"State", ""},
                                                                    {"Country", "SE"},
                                                                    {"Phone", ""},
                                                                    {"Email", ""},
                                                                    {"NickName", "bobo"},
                                                                    {"BirthDate", "19851109"},
                                                                    {"Sex", "0"},
                                                                    {"Age", "39"},
                                                                    {"Picture", "2"},
                                                                    {"About", ""},
                                                                    {"SendInfoByEmail", "1"},
                                                                    {"Region", ""},
                                                                    {"Language", "en"},
                                                                    {"ExtXMLInfo", ""},
                                                                    {"CIN", std::to_string(player.GetCIN())},
                                                                    {"Campaign", "SPRING"},
                                                                    {"ProductID", player.GetProductId()},
                                                                    {"RequestID", std::to_string(now.GetValue())}});
    EXPECT_EQ(Normalized(requests[0].xml), expected);
    EXPECT_FALSE(Logged("pw\xC3\xA5"));

    // A mandatory key code that is missing stops it before it is sent.
    Configure(" KEYCODE_MANDATORY = TRUE\n");
    // The first registration has been answered, so no wait is running. With one, Create would
    // answer true before the key code mattered, and this check would fail.
    EXPECT_FALSE(player.Create());
    EXPECT_TRUE(Logged("Create(): Unable to retrieve key-code."));
    // The same rule holds for a profile update: without the mandatory key code the call answers
    // false and logs its own text.
    EXPECT_FALSE(player.UpdateInfo());
    EXPECT_TRUE(Logged("UpdateInfo(): Unable to retrieve keycode."));
}

// Each case asks once and reads the answer the application server gives;
// an answer without XML is handed to the reader as the poll hands it.
TEST_F(PlayerAccountTest, ApplicationServerAnswers) {
    // One answer and its outcome. The wait selects both the service to ask and the reader of the
    // answer, through the map below.
    struct Case {
        const char* name;
        Waiting waiting;
        const char* answer;  // the element's inside; null: an answer without XML
        Names published;
        // Left out where no log text is expected, as for a registration answered without XML,
        // which neither publishes nor has a text checked.
        const char* log = nullptr;
    };
    // The presence of Success decides, not its value: "0" still reports success. An ErrorID
    // becomes the message's argument, so 17 gives "Failed 17", while an Error text or an empty
    // element gives "Failed" without one. An answer without XML publishes nothing.
    const std::vector<Case> cases = {
        {"created, value 0", Waiting::CreateRealResponse, "<Success>0</Success>", {"Player.CreateReal.Success"}},
        {"refused with an id", Waiting::CreateRealResponse, "<ErrorID>17</ErrorID>", {"Player.CreateReal.Failed 17"}},
        {"error node",
         Waiting::CreateRealResponse,
         "<Error>Unknown module error.</Error>",
         {"Player.CreateReal.Failed"}},
        {"empty element", Waiting::CreateRealResponse, "", {"Player.CreateReal.Failed"}},
        {"no XML", Waiting::CreateRealResponse, nullptr, {}},
        {"name free", Waiting::UsernameCheckResponse, "<Success/>", {"Player.UsernameCheck.Success"}},
        {"name taken", Waiting::UsernameCheckResponse, "<ErrorID>4</ErrorID>", {"Player.UsernameCheck.Failed 4"}},
        {"check without XML",
         Waiting::UsernameCheckResponse,
         nullptr,
         {},
         "WaitingForUsernameCheckResponse(): No XML in answer."},
        {"licence",
         Waiting::LicenseUrlResponse,
         "<Result>https://x.test/tc</Result>",
         {"Player.GetLicenseUrl.Success"}},
        {"no licence", Waiting::LicenseUrlResponse, "<Error>none</Error>", {"Player.GetLicenseUrl.Failed"}},
        {"licence without XML",
         Waiting::LicenseUrlResponse,
         nullptr,
         {},
         "WaitingForLicenseUrlResponse(): No XML in answer."},
        {"self-exclusion",
         Waiting::SelfExclusionUrlResponse,
         "<Result>https://x.test/se</Result>",
         {"Player.GetSelfExclusionUrl.Success"}},
        {"no self-exclusion", Waiting::SelfExclusionUrlResponse, "", {"Player.GetSelfExclusionUrl.Failed"}},
        {"self-exclusion without XML",
         Waiting::SelfExclusionUrlResponse,
         nullptr,
         {},
         "WaitingForSelfExclusionUrlResponse(): No XML in answer."},
    };
    // Ties the name under which the back office answers a service to the player's call that asks
    // it.
    struct Service {
        const char* name;
        std::function<bool(Player&)> ask;
    };
    const std::map<Waiting, Service> services = {
        {Waiting::CreateRealResponse, {"APPMODUser.Create", [](Player& p) { return p.Create(); }}},
        {Waiting::UsernameCheckResponse,
         {"APPMODUser.CheckLoginPassword", [](Player& p) { return p.CheckUsernamePassword(); }}},
        {Waiting::LicenseUrlResponse, {"APPMODUser.GetLicenseUrl", [](Player& p) { return p.RequestLicenseUrl(); }}},
        {Waiting::SelfExclusionUrlResponse,
         {"APPMODUser.GetSelfExclusionUrl", [](Player& p) { return p.RequestSelfExclusionUrl(); }}},
    };
    backoffice::BackOffice& back = Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        if (c.answer) {
            const Service& service = services.at(c.waiting);
            back.Service(service.name, c.answer);
            // Requests pile up over the cases, and several cases ask the same service, so the wait
            // below looks for one more than before and not for a fixed count.
            const size_t before = back.ServiceRequests(service.name).size();
            ASSERT_TRUE(service.ask(ThePlayer()));
            // Checked before a frame runs: the wait starts with the request itself.
            EXPECT_TRUE(Active(c.waiting));
            ASSERT_TRUE(Run([&] { return back.ServiceRequests(service.name).size() > before; }));
        } else {
            Peer::ReadAccountAnswer(ThePlayer(), c.waiting, nullptr);
        }
        // Seeing the request arrive is not enough; the answer still has to travel back and be
        // taken by a poll. The additional polls also show that it is published once.
        Settle();
        EXPECT_EQ(messages(), c.published);
        if (c.log) {
            EXPECT_TRUE(Logged(c.log));
        }
        // Refusals must end the wait as well. If one kept running, the next case for the same
        // service would be told true without sending, and its request would never arrive.
        EXPECT_FALSE(Active(c.waiting));
    }
    // Both addresses come from the successful cases. The failed answers and the ones without XML
    // that followed have not cleared them.
    EXPECT_EQ(ThePlayer().GetLicenseUrl(), "https://x.test/tc");
    EXPECT_EQ(ThePlayer().GetSelfExclusionUrl(), "https://x.test/se");
    const auto asked = back.ServiceRequests("APPMODUser.GetSelfExclusionUrl");
    ASSERT_FALSE(asked.empty());
    // This service is asked with the product id alone, without name, password or database.
    EXPECT_EQ(Normalized(asked[0].xml),
              DocumentText("APPMODUser.GetSelfExclusionUrl", {{"ProductID", ThePlayer().GetProductId()}}));
    const auto checked = back.ServiceRequests("APPMODUser.CheckLoginPassword");
    ASSERT_FALSE(checked.empty());
    // No name, password, database or product id has been set in this test, so those elements are
    // empty but present; the language comes from Init.
    EXPECT_EQ(
        Normalized(checked[0].xml),
        DocumentText("APPMODUser.CheckLoginPassword",
                     {{"DBConnection", ""}, {"Login", ""}, {"Password", ""}, {"Language", "en"}, {"ProductID", ""}}));
}

TEST_F(PlayerAccountTest, AFailedExchangePublishesDisconnected) {
    backoffice::BackOffice& back = Online();
    // The service leaves the request unanswered, so the exchange is still open when the server is
    // taken away below.
    back.Silent("APPMODUser.GetSelfExclusionUrl");
    ASSERT_TRUE(ThePlayer().RequestSelfExclusionUrl());
    for (int i = 0; i < 5; ++i) Frame();
    back.cluster.appServer.reset();
    // Larger limits than usual, because the request first goes through its own retries before it
    // gives up.
    ASSERT_TRUE(Run([&] { return !messages().empty(); }, 20000, 50));
    EXPECT_EQ(messages(), (Names{"Disconnected"}));
    // This wait goes on after the failure, unlike the one for a registration, which the next test
    // shows to end.
    EXPECT_TRUE(Active(Waiting::SelfExclusionUrlResponse));
}

// A registration that ends at the request's receive limit may have been
// stored by the casino: its wait ends with its own message, so that the
// registration can go out again (a running wait would answer every later
// Create without sending it).
TEST_F(PlayerAccountTest, ARegistrationWithoutAnswerEndsItsWait) {
    backoffice::BackOffice& back = Online();
    // The server stays up and only keeps silent, so it is the receive limit that ends the request
    // and not a lost connection.
    back.Silent("APPMODUser.Create");
    ThePlayer().SetUsername("bob");
    ASSERT_TRUE(ThePlayer().Create());
    ASSERT_TRUE(Run([&] { return !messages().empty(); }, 400, 100));
    // The general message comes first, then the registration's own, which tells a listener that
    // the outcome is unknown rather than refused.
    EXPECT_EQ(messages(), (Names{"Disconnected", "Player.CreateReal.NoAnswer"}));
    EXPECT_FALSE(Active(Waiting::CreateRealResponse));
    EXPECT_TRUE(Logged("WaitingForCreateRealResponse(): the casino did not answer the registration of (bob)"));
    back.Service("APPMODUser.Create", "<Success>1</Success>");
    ASSERT_TRUE(ThePlayer().Create());
    // Two requests include the silent one. The count would stay at one if the ended wait still
    // held back the second Create, even though that call would answer true.
    ASSERT_TRUE(Run([&] { return back.ServiceRequests("APPMODUser.Create").size() == 2; }));
}

// ---- the user process ----

TEST_F(PlayerAccountTest, TheProfileGoesOutAsTwentyThreeValues) {
    backoffice::BackOffice& back = Online();
    // A refusal: there is no "Success" item, and the value of "ErrorCode" becomes the argument of
    // the failure message, here 5.
    back.Answer("SetUserInfo", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "SetUserInfo");
        ndrx::NewItem(reply, "ErrorCode", 5L);
    });
    Player& player = ThePlayer();
    player.SetUsername("eve");
    player.SetPassword("pw1");
    player.SetFirstName("Eve");
    player.SetNickname("evie");
    player.SetAbout("hi");
    player.SetSex(Player::SEX_FEMALE);
    player.SetAge(30);
    player.SetPictureIndex(3);
    player.SetSendInfoByEmail(true);
    ASSERT_TRUE(player.UpdateInfo());
    EXPECT_TRUE(player.UpdateInfo());  // waiting: nothing more is sent
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.SetInfo.Failed 5"}));
    ASSERT_EQ(back.Requests("SetUserInfo").size(), 1u);
    // Stands for the text fields that the test leaves unset; they are sent as empty values so that
    // the positions of the later ones do not shift.
    const std::string e;
    // Positions count from 0: the nickname is 15, the sex 18, the picture 20 and the last empty
    // text 22. The unset birth date goes out as eight characters, with year 0 padded by blanks to
    // four and then 00 and 00.
    EXPECT_EQ(back.Requests("SetUserInfo")[0], PacketText([&](CNDRX& p) {
                  ndrx::NewItem(p, "SetUserInfo", "eve", "pw1", "Eve", e, e, e, e, e, e, e, e, e, e, e, e, "evie", "hi",
                                "   00000", 1L, 30L, 3L, true, e);
              }));
    // A failed update leaves the mark in place, so that the next UpdateInfo sends the profile
    // again instead of reporting success from memory.
    EXPECT_TRUE(player.IsProfileChanged());

    // Sex 2 (unknown) and 0 both go out as 0; an error without a code is 0.
    back.AnswerText("SetUserInfo", "SetUserInfo\n");
    player.SetSex(Player::SEX_UNKNOWN);
    ClearMessages();
    ASSERT_TRUE(player.UpdateInfo());
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.SetInfo.Failed 0"}));
    CNDRX sent;
    // The last request is the one meant; the list still holds the first, in which the sex was 1.
    sent.Import(back.Requests("SetUserInfo").back().c_str());
    ASSERT_TRUE(sent.FindItem("SetUserInfo"));
    // Starts at a value that is never expected, so a failed read cannot pass for the 0 checked
    // below.
    int32_t sex = -1;
    EXPECT_TRUE(ndrx::Get(sent, 18, sex));
    EXPECT_EQ(sex, 0);

    // Stored: the next UpdateInfo and RequestInfo answer at once.
    back.Answer("SetUserInfo", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "SetUserInfo");
        ndrx::NewItem(reply, "Success");
    });
    ClearMessages();
    ASSERT_TRUE(player.UpdateInfo());
    ASSERT_TRUE(RunUntilMessages(3));
    EXPECT_FALSE(player.IsProfileChanged());
    // Counts requests of every kind, so that the check at the end would also notice one under
    // another name.
    const size_t sentBefore = back.Requests().size();
    ClearMessages();
    // With the profile unchanged, both calls publish their success without the user process. This
    // short way does not repeat the nickname and icon messages that follow a real update.
    EXPECT_TRUE(player.UpdateInfo());
    EXPECT_TRUE(player.RequestInfo());
    Settle();
    EXPECT_EQ(messages(), (Names{"Player.SetInfo.Success", "Player.GetInfo.Success"}));
    EXPECT_EQ(back.Requests().size(), sentBefore);
}

// The user-info reply's values as the reader maps them.
TEST_F(PlayerAccountTest, TheUserInfoReader) {
    // One reply with the settings that affect its reading, and the player's values expected
    // afterwards.
    struct Case {
        const char* name;
        const char* config;
        bool appendShortname;
        std::function<void(CNDRX&)> reply;
        std::string pin;
        Player::Sex sex;
        int16_t year;
        const char* extra;
    };
    const std::string e;
    // Builds a reply that differs only in the four values under test. The inner lambda copies
    // them, because it runs long after this call has returned; the pointers it keeps are to string
    // literals, which outlive it.
    auto full = [e](const char* birth, long pinNumber, const char* pinText, long sex) {
        return [=](CNDRX& reply) {
            ndrx::NewItem(reply, "UserInfo", "Ann", "M", "Lee", "a1", "a2", "a3", "reg", "123", "Town", "St", "SE",
                          "555", "a@x.test", "annie", "about", birth, pinNumber, pinText, sex, 40L, 6L, true, "xtra");
        };
    };
    // The PIN is the number unless SHOW_EBO_PIN selects the text, and the short name goes in front
    // of either: 42 gives "CC42", "B-77" gives "CCB-77". Sex 0 is male, 1 is female, and 5 or -1
    // are unknown. A birth date of four characters is not read, which leaves the year at 0.
    const std::vector<Case> cases = {
        {"number with short name", "", true, full("19700102", 42, "", 0), "CC42", Player::SEX_MALE, 1970, "xtra"},
        {"number alone", "", false, full("19700102", 42, "", 1), "42", Player::SEX_FEMALE, 1970, "xtra"},
        {"back-office text", " SHOW_EBO_PIN = TRUE\n", false, full("19700102", 42, "B-77", 5), "B-77",
         Player::SEX_UNKNOWN, 1970, "xtra"},
        {"back-office text, short name", " SHOW_EBO_PIN = TRUE\n", true, full("19700102", 42, "B-77", -1), "CCB-77",
         Player::SEX_UNKNOWN, 1970, "xtra"},
        {"short birth date", "", false, full("1970", 0, "", 0), "0", Player::SEX_MALE, 0, "xtra"},
        {"the practice server's flag and no extra", "", false,
         [e](CNDRX& reply) {
             // This reply ends with the flag and has no value after it, so the extra text that the
             // player held before must stay as it was.
             ndrx::NewItem(reply, "UserInfo", e, e, e, e, e, e, e, e, e, e, e, e, e, "nick", e, "20010203", 7L, e, 1L,
                           0L, 2L, false);
         },
         "7", Player::SEX_FEMALE, 2001, "kept"},
    };
    backoffice::BackOffice& back = Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.config);
        // A fresh player counts as changed, so RequestInfo sends in every case. Without the reset,
        // the second case would be answered from memory with the values of the first.
        Peer::Reset(ThePlayer());
        Player& player = ThePlayer();
        player.Init("EUR", "en", "tc", "Software\\TestCasino", "CC");
        player.SetAppendCasinoShortnameToPin(c.appendShortname);
        // Set to a recognisable text, because an empty one could not show whether a missing value
        // leaves the field alone or clears it.
        Peer::SetUserInfoExtra(player, "kept");
        // The reference to the case stays valid, since the reply is made within this turn of the
        // loop and the next turn sets a new answer.
        back.Answer("GetUserInfo", [&](CNDRX&, CNDRX& reply) { c.reply(reply); });
        ClearMessages();
        ASSERT_TRUE(player.RequestInfo());
        ASSERT_TRUE(RunUntilMessages(1));
        EXPECT_EQ(messages(), (Names{"Player.GetInfo.Success"}));
        EXPECT_EQ(player.GetPin(), c.pin);
        EXPECT_EQ(player.GetSex(), c.sex);
        EXPECT_EQ(player.GetBirthDate().year, c.year);
        EXPECT_EQ(Peer::UserInfoExtra(player), c.extra);
        EXPECT_FALSE(player.IsProfileChanged());
    }
    Player& player = ThePlayer();
    // From here on the last case is checked: its empty texts and zero age have been taken as
    // values, and "20010203" has been split into month 2 and day 3.
    EXPECT_EQ(player.GetNickname(), "nick");
    EXPECT_EQ(player.GetAge(), 0);
    EXPECT_EQ(player.GetPictureIndex(), 2);
    EXPECT_FALSE(player.GetSendInfoByEmail());
    EXPECT_EQ(player.GetBirthDate().month, 2);
    EXPECT_EQ(player.GetBirthDate().day, 3);
    EXPECT_EQ(player.GetFirstName(), "");
}

TEST_F(PlayerAccountTest, PasswordRequests) {
    backoffice::BackOffice& back = Online();
    back.Hold("NamePassChange");
    Player& player = ThePlayer();
    player.SetUsername("eve");
    player.SetPassword("old1");

    // The current password succeeds unsent.
    ASSERT_TRUE(player.ChangePassword("old1"));
    // The polls give a request that was sent by mistake the time to show up before the list is
    // checked to be empty.
    Settle();
    EXPECT_EQ(messages(), (Names{"Player.ChangePassword.Success"}));
    EXPECT_TRUE(back.Requests("NamePassChange").empty());

    // Refused with a text; a second change while one waits is refused.
    back.Answer("NamePassChange", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "NamePassChange");
        ndrx::NewItem(reply, "Message", "too short");
    });
    back.Hold("NamePassChange");
    ClearMessages();
    // The held answer keeps this change waiting, so the next call meets a running wait. It answers
    // false, where Create and UpdateInfo answer true, because a different password would otherwise
    // be lost unnoticed.
    ASSERT_TRUE(player.ChangePassword("new2"));
    EXPECT_FALSE(player.ChangePassword("new3"));
    ASSERT_TRUE(Run([&] { return back.HeldCount("NamePassChange") == 1; }));
    EXPECT_EQ(back.Release("NamePassChange"), 1);
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.ChangePassword.Failed too short"}));
    // The new password is adopted only with a success, so the player still holds the one that the
    // casino knows.
    EXPECT_EQ(player.GetPassword(), "old1");
    // The packet carries the name and the new password, not the old one. As the first request of
    // its kind it also confirms that the unsent change above left none.
    EXPECT_EQ(back.Requests("NamePassChange")[0],
              PacketText([](CNDRX& p) { ndrx::NewItem(p, "NamePassChange", "eve", "new2"); }));

    // Accepted while a change is forced.
    back.Answer("NamePassChange", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "NamePassChange");
        ndrx::NewItem(reply, "Success");
    });
    // The flag changes only the name under which the outcome is published: "ChangePasswordForced"
    // in place of "ChangePassword".
    player.SetForcedPasswordChange(true);
    ClearMessages();
    ASSERT_TRUE(player.ChangePassword("new4"));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.ChangePasswordForced.Success"}));
    EXPECT_EQ(player.GetPassword(), "new4");
    // The success does not clear the flag.
    EXPECT_TRUE(player.GetForcedPasswordChange());

    // The check: "Player.Login.Success" with the value of "Success".
    back.Hold("ChangePasswordCheck");
    ClearMessages();
    ASSERT_TRUE(player.ChangePasswordCheck());
    EXPECT_FALSE(player.ChangePasswordCheck());
    ASSERT_TRUE(Run([&] { return back.HeldCount("ChangePasswordCheck") == 1; }));
    // Given while the request is already held. The reply is made at the release, so it uses this
    // answer.
    back.Answer("ChangePasswordCheck", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "ChangePasswordCheck");
        ndrx::NewItem(reply, "Success", 3L);
    });
    back.Release("ChangePasswordCheck");
    ASSERT_TRUE(RunUntilMessages(1));
    back.AnswerText("ChangePasswordCheck", "ChangePasswordCheck\n");
    ASSERT_TRUE(player.ChangePasswordCheck());
    // The list has not been cleared since the first check, so two messages mean the success from
    // before and the failure from this reply.
    ASSERT_TRUE(RunUntilMessages(2));
    EXPECT_EQ(messages(), (Names{"Player.Login.Success 3", "Player.ChangePasswordCheck.Failed"}));

    // A lost password: two texts and the machine's address.
    back.Hold("LostPassword");
    ClearMessages();
    ASSERT_TRUE(player.LostPassword("eve", "e@x.test"));
    // As with the password change, a second request during the wait is refused and not silently
    // dropped.
    EXPECT_FALSE(player.LostPassword("eve", "e@x.test"));
    ASSERT_TRUE(Run([&] { return back.HeldCount("LostPassword") == 1; }));
    back.Answer("LostPassword", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "LostPassword");
        ndrx::NewItem(reply, "Success");
    });
    back.Release("LostPassword");
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.LostPassword.Success"}));
    // The caller passes two texts; the address is added by the player as the third value.
    EXPECT_EQ(back.Requests("LostPassword")[0], PacketText([](CNDRX& p) {
                  ndrx::NewItem(p, "LostPassword", "eve", "e@x.test", std::string(xGetMachineIP()));
              }));
    EXPECT_FALSE(Logged("new4"));
    EXPECT_FALSE(Logged("new2"));
}

TEST_F(PlayerAccountTest, ReferAFriendAndTheRealityCheck) {
    backoffice::BackOffice& back = Online();
    // The reply depends on the first value of the request: "yes" is a success, "no" a failure
    // without a code, which is published as 0, and "coded" a failure with code 9.
    back.Answer("ReferAFriend", [](CNDRX& request, CNDRX& reply) {
        std::string first;
        ndrx::Get(request, 0, first);
        ndrx::NewItem(reply, "ReferAFriend", first == "yes");
        if (first == "coded") ndrx::NewItem(reply, "ErrorCode", 9L);
    });
    Player& player = ThePlayer();
    for (const char* first : {"yes", "no", "coded"}) {
        ASSERT_TRUE(player.ReferAFriend(first, "f@x.test"));
        // Each answer is awaited before the next request, since all three use the same wait; this
        // also fixes the order of the messages compared below.
        ASSERT_TRUE(Run([&] { return !Active(Waiting::ReferAFriendResponse); }));
    }
    Settle();
    EXPECT_EQ(messages(),
              (Names{"Player.ReferAFriend.Success", "Player.ReferAFriend.Failed 0", "Player.ReferAFriend.Failed 9"}));

    // The interval shares the online time limit; a change is announced.
    struct Step {
        bool enabled;
        unsigned long minutes;
        // The minutes expected from the player afterwards, which differ from those in the reply
        // when the check is disabled.
        uint32_t limit;
        Names published;
    };
    // The steps build on each other, because the limit stays with the player. Reaching 60 is
    // announced and 60 again is not. Disabled counts as 0 whatever the minutes say, so the third
    // step goes from 60 to 0 and is announced, and the fourth stays at 0.
    const std::vector<Step> steps = {
        {true, 60, 60, {"Player.GetRealityCheckInterval.Success", "Player.OnlineTimeLimitUpdated"}},
        {true, 60, 60, {"Player.GetRealityCheckInterval.Success"}},
        {false, 60, 0, {"Player.GetRealityCheckInterval.Success", "Player.OnlineTimeLimitUpdated"}},
        {false, 0, 0, {"Player.GetRealityCheckInterval.Success"}},
    };
    for (const Step& step : steps) {
        back.Answer("GetRealityCheckInterval", [&](CNDRX&, CNDRX& reply) {
            ndrx::NewItem(reply, "RealityCheckInterval", step.enabled, step.minutes);
        });
        ClearMessages();
        ASSERT_TRUE(player.RequestRealityCheckInterval());
        // Waits for the timer and not for a number of messages, as the steps publish either one or
        // two.
        ASSERT_TRUE(Run([&] { return !Active(Waiting::GetRealityCheckIntervalResponse); }));
        Settle();
        EXPECT_EQ(messages(), step.published);
        EXPECT_EQ(player.GetOnlineTimeLimitMinutes(), step.limit);
    }
}

// Both "SetUserInfo" waits claim its replies: the first timer to fire
// takes the next one.
TEST_F(PlayerAccountTest, TwoSetUserInfoWaitsShareTheReplies) {
    backoffice::BackOffice& back = Online();
    back.Hold("SetUserInfo");
    back.Answer("SetUserInfo", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "SetUserInfo");
        ndrx::NewItem(reply, "Success");
    });
    back.Hold("SetUserInfo");
    Player& player = ThePlayer();
    // The node made by Online stays in use, but Create now takes the practice way and sends its
    // own "SetUserInfo" packet over it instead of asking the application server.
    Conn().SetOnline(false);
    ASSERT_TRUE(player.Create());  // offline: a practice account
    // Half a poll, so that the two timers do not fire together: the one for Create, started
    // earlier, comes first and takes the first reply. The order of the messages below depends on
    // it.
    Frame(50);
    ASSERT_TRUE(player.UpdateInfo());
    ASSERT_TRUE(Run([&] { return back.HeldCount("SetUserInfo") == 2; }));
    CNDRX created;
    // The first request is the one from Create. It is longer than a profile update, which ends at
    // position 22: here 22 holds the CIN, 24 a 1 and 28 the language.
    created.Import(back.Requests("SetUserInfo")[0].c_str());
    ASSERT_TRUE(created.FindItem("SetUserInfo"));
    uint32_t cin = 0;
    int32_t one = 0;
    std::string language;
    EXPECT_TRUE(ndrx::Get(created, 22, cin) && ndrx::Get(created, 24, one) && ndrx::Get(created, 28, language));
    EXPECT_EQ(cin, player.GetCIN());
    EXPECT_EQ(one, 1);
    EXPECT_EQ(language, "en");
    EXPECT_FALSE(created.GetString(30));

    back.Release("SetUserInfo");
    // One message for the created account and three for the stored profile. Had the other wait
    // taken the first reply, "Player.CreateFun.Success" would not lead the list.
    ASSERT_TRUE(RunUntilMessages(4));
    EXPECT_EQ(messages(), (Names{"Player.CreateFun.Success", "Player.SetInfo.Success", "Player.Nickname.Updated",
                                 "Player.PlayerIcon.Updated"}));

    // A practice reply with neither "Success" nor "Message" publishes nothing;
    // with a message, its text.
    ClearMessages();
    back.AnswerText("SetUserInfo", "SetUserInfo\n");
    ASSERT_TRUE(player.Create());
    // With no message to wait for, the end of the wait is the only sign that the reply has been
    // taken.
    ASSERT_TRUE(Run([&] { return !Active(Waiting::CreateFunResponse); }));
    Settle();
    EXPECT_TRUE(messages().empty());
    back.Answer("SetUserInfo", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "SetUserInfo");
        ndrx::NewItem(reply, "Message", "name taken");
    });
    ASSERT_TRUE(player.Create());
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.CreateFun.Failed name taken"}));
}

// Requests that cannot be sent are logged and start nothing.
TEST_F(PlayerAccountTest, WithoutTheNodeNothingIsSent) {
    Player& player = ThePlayer();
    // Offline, Create also needs the info node; online it would go to the application server and
    // not reach the text expected here.
    Conn().SetOnline(false);
    struct Case {
        std::function<bool(Player&)> ask;
        const char* log;
    };
    // The player is fresh, so UpdateInfo and RequestInfo cannot answer from an unchanged profile,
    // and "x1" differs from the empty current password, which would succeed unsent. The texts are
    // spelled as they are logged, some without the colon.
    const std::vector<Case> cases = {
        {[](Player& p) { return p.Create(); }, "Create infoNode for connection is not created."},
        {[](Player& p) { return p.UpdateInfo(); }, "UpdateInfo(): infoNode for connection is not created."},
        {[](Player& p) { return p.RequestInfo(); }, "RequestInfo() infoNode for connection is not created."},
        {[](Player& p) { return p.ChangePassword("x1"); }, "ChangePassword(): infoNode for connection is not created."},
        {[](Player& p) { return p.ChangePasswordCheck(); },
         "ChangePasswordCheck(): infoNode for connection is not created."},
        {[](Player& p) { return p.LostPassword("a", "b"); }, "LostPassword(): infoNode for connection is not created."},
        {[](Player& p) { return p.ReferAFriend("a", "b"); }, "ReferAFriend(): infoNode for connection is not created."},
        {[](Player& p) { return p.RequestRealityCheckInterval(); },
         "RequestRealityCheckInterval() infoNode for connection is not created."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_FALSE(c.ask(player));
        EXPECT_TRUE(Logged(c.log));
    }
    // Goes over every wait and not just those of the calls above, so a timer started under a wrong
    // wait is found too.
    for (int i = 0; i < Player::kWaitingCount; ++i) {
        EXPECT_FALSE(Peer::TimerOf(player, static_cast<Waiting>(i)).IsActive()) << i;
    }
    // The calls report their failure by the return value and the log alone; no failure message may
    // follow on a later poll.
    Settle();
    EXPECT_TRUE(messages().empty());
}

}  // namespace
