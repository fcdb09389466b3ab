// The integration cashier of a licensee that keeps the player's money: the
// documents the player sends in "XML" items, the answers taken off the
// information node by their root element, the cashier pages handed to the
// client program, and the cashier chat's configuration. Against the
// scripted back office of backoffice.h, reached online by the real
// connection; time is the test clock's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/playerfixture.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"
#include "wirekit/comm/commnode.h"
#include "xml/xmldocreader.h"
#include "xml/xmlnode.h"

namespace {

using namespace playerfixture;

// Adds to PlayerTest a configuration file the tests can rewrite and more message names to record.
// Each hook calls its PlayerTest counterpart, first in SetUp and last in TearDown, so the base is
// ready around everything done here.
class PlayerIntegrationTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // Both switches start as FALSE; a test that needs another setting calls Configure itself.
        Configure(false, false);
        // The prefixes match the names these tests expect: answers and requests under "Player.",
        // the sports book address under "SportsbookRequest.", and the cashier pages under
        // "SPORTSBOOK", which has no dot because a space follows it there.
        for (const char* prefix : {"Player.", "SportsbookRequest.", "SPORTSBOOK"}) RecordAlso(prefix);
    }
    void TearDown() override {
        // The configuration is reached through Instance(), so it outlives the fixture; without the
        // reset this test's switches could reach the next one.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        PlayerTest::TearDown();
    }

    // Writes the two switches to the configuration file under the working directory, then resets
    // the shared configuration object. It can be called in the middle of a test, and the loops
    // below do so to change a switch between rounds.
    static void Configure(bool qts, bool wicket) {
        // The line break is part of the value, so Configure(true, false) ends the QTS line after
        // TRUE and the wicket line after FALSE, and the closing brace stands on its own line.
        auto flag = [](bool on) { return on ? "TRUE\n" : "FALSE\n"; };
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_common_main.xrs", std::string("{ = Config\n CASINO_PREFIX = DEMO\n QTS_CLIENT = ") +
                                                             flag(qts) + " USE_WICKET_FOR_DEPOSIT_AND_WITHDRAW = " +
                                                             flag(wicket) + "}\n");
        // Must follow the write: reset earlier, the object could be filled again from the old
        // file.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }

    // Frames enough for any answer to come and be taken.
    void Settle() {
        // A fixed number of frames, not a condition, because the callers mostly want to show that
        // nothing more happens, and there is no event to wait for.
        for (int i = 0; i < 40; ++i) Frame();
    }
    // Frames until that many messages were delivered.
    bool RunUntilMessages(size_t count) {
        // Uses "at least" so that a surplus message does not keep the wait from ending; the exact
        // comparison of messages() that follows in the tests reports the surplus.
        return Run([&] { return messages().size() >= count; });
    }
};

// ---- the cashier chat's configuration ----

TEST_F(PlayerIntegrationTest, ChatConfigurationAnswers) {
    struct Case {
        const char* name;
        const char* answer;
        // Whether the answer is expected to bring the success message; an answer may leave new
        // values in the player without it.
        bool announced;
        const char* server;
        uint32_t port;
        const char* uid;
        // Null where no log line is checked.
        const char* logged;
    };
    // The rows run in this order against one player and build on each other. "GS-2" in the third
    // row is left from the second, and "chat3.casino.test" in the fourth from the third, because a
    // missing value leaves the stored one alone. The port differs: unreadable or missing, it
    // becomes 0xFFFFFFFF, and an unreadable one does not stop the success message.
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
        // Scripted before the request goes out, so the back office has this row's answer ready
        // when asked.
        back.AnswerText("GetCashierChatConfiguration", c.answer);
        player.GetCashierChatConfiguration({});
        ASSERT_TRUE(Active(Waiting::GetCashierChatConfiguration));
        // The wait ends with incomplete answers too, which lets the next row start a new one.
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
        // Incomplete answers are taken off the node as well; one left at the head would stand
        // before the next row's answer.
        EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);
    }
    // The request carries no values; each complete answer asked for a token.
    const Names items = back.RequestItems();
    // One request for each of the four rows: no earlier wait was still running to suppress one.
    EXPECT_EQ(std::count(items.begin(), items.end(), "GetCashierChatConfiguration"), 4);
    // Two rows are complete, but this test scripts no token answer, so the wait begun by the first
    // is still open when the second asks.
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
    // Holding the answer keeps the configuration wait open for as long as the test needs to ask
    // again.
    back.Hold("GetCashierChatConfiguration");
    back.AnswerText("GetCashierChatConfiguration", "GetCashierChatConfiguration = chat.casino.test, 5222, GS-1\n");
    back.AnswerText("QTSGetAuthenticationToken", "QTSGetAuthenticationToken = OK, tok-1\n");
    // The message is queued, so the request reaches the back office only once Run has turned some
    // frames.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.GetCashierChatConfiguration"));
    ASSERT_TRUE(Run([&] { return back.HeldCount("GetCashierChatConfiguration") == 1; }));
    // Called directly, not by message, so the list of messages below shows the asking name just
    // once.
    ThePlayer().GetCashierChatConfiguration({});
    Settle();
    EXPECT_EQ(back.HeldCount("GetCashierChatConfiguration"), 1);
    EXPECT_EQ(back.Release("GetCashierChatConfiguration"), 1);
    ASSERT_TRUE(Run([] { return ThePlayer().GetQTSAuthenticationToken() == "tok-1"; }));
    // The whole list is compared: it shows both that the second ask sent nothing and that the
    // token was requested after the configuration.
    EXPECT_EQ(back.RequestItems(), (Names{"GetCashierChatConfiguration", "QTSGetAuthenticationToken"}));
    EXPECT_EQ(messages(), (Names{"Player.GetCashierChatConfiguration", "Player.GetCashierChatConfiguration.Success",
                                 "Player.QTSGetAuthenticationToken.Success"}));
}

// Online() is not called, so the connection has no information node. The call must then return
// without starting a wait, since no answer could end it.
TEST_F(PlayerIntegrationTest, ChatConfigurationWithoutNode) {
    ThePlayer().GetCashierChatConfiguration({});
    EXPECT_FALSE(Active(Waiting::GetCashierChatConfiguration));
    EXPECT_TRUE(Logged("GetCashierChatConfiguration(): infoNode for connection is not created"));
}

// ---- the documents sent ----

// The leaves of an XML text in document order, "path=value" with ":"
// between the element names; empty for a text that is no document.
Names Leaves(const std::string& text) {
    // The reader gives a null root for text it cannot parse; the pointer owns the tree, which is
    // freed on return after the leaves were copied as strings.
    std::unique_ptr<zr::xml::XmlNode> root(zr::xml::ReadXmlDoc(text.c_str()));
    Names leaves;
    if (!root) return leaves;
    // A std::function, because the lambda calls itself through the captured name.
    std::function<void(const zr::xml::XmlNode&, const std::string&)> walk = [&](const zr::xml::XmlNode& node,
                                                                                const std::string& path) {
        // The empty path marks the root, which gets no leading colon. A node "amount" reached with
        // the path "integration:debitrequest" becomes "integration:debitrequest:amount".
        const std::string here = path.empty() ? node.GetNSName() : path + ":" + node.GetNSName();
        // Text is recorded only for nodes without children; text beside child elements would not
        // show up in a comparison.
        if (!node.HasNodes()) leaves.push_back(here + "=" + node.GetValue());
        for (auto child = node.BeginNode(); child != node.EndNode(); ++child) walk(*child, here);
    };
    walk(*root, "");
    return leaves;
}

// The documents of the "XML" items the back office received, as leaves.
std::vector<Names> SentDocuments(backoffice::BackOffice& back) {
    // Yields one entry per received item, in order. An item that has no readable document gives an
    // empty entry instead of being skipped, so the counts still match and the comparison fails
    // visibly.
    std::vector<Names> documents;
    for (const std::string& text : back.Requests("XML")) {
        CNDRX request;
        request.Import(text.c_str());
        request.RestartMode(1);
        // The text is used within this turn of the loop, while the packet it was read from still
        // exists.
        const char* xml = request.FindItem("XML") ? request.GetString(0) : nullptr;
        documents.push_back(Leaves(xml ? xml : ""));
    }
    return documents;
}

// Runs every request against one player without answering any, so the waits started by earlier
// rows keep running beside the later ones.
TEST_F(PlayerIntegrationTest, EachRequestSendsItsDocumentAndStartsItsWait) {
    struct Case {
        const char* name;
        bool qts;
        std::function<bool(Player&)> request;
        Waiting waiting;
        // Compared with its order: in a credit request the choice comes before the amount.
        Names document;
    };
    // Amounts go out with ten decimals: 12.5 becomes 12.5000000000, and 0.0000000001, the smallest
    // such amount, must not be rounded to zero. The "&" and "<" in the sports book row must
    // survive being written as XML and read back. The two sports book rows differ in the QTS
    // switch, which adds the language element.
    const std::vector<Case> cases = {
        {"general information",
         false,
         [](Player& p) { return p.IntegrationRequestGeneralInfo(); },
         Waiting::IntegrationGeneralInfoResponse,
         {"integration:generalinforequest=1"}},
        {"balance",
         false,
         [](Player& p) { return p.IntegrationRequestBalanceInUserCurrency(); },
         Waiting::IntegrationBalanceInUserCurrencyResponse,
         {"integration:balancerequest=1"}},
        {"credit",
         false,
         [](Player& p) { return p.IntegrationRequestCredit(xmoney("12.5"), true); },
         Waiting::IntegrationCreditResponse,
         {"integration:creditrequest:transfermaxatnextlogin=1", "integration:creditrequest:amount=12.5000000000"}},
        {"debit",
         false,
         [](Player& p) { return p.IntegrationRequestDebit(xmoney("0.0000000001")); },
         Waiting::IntegrationDebitResponse,
         {"integration:debitrequest:amount=0.0000000001"}},
        {"save transfer",
         false,
         [](Player& p) { return p.IntegrationRequestSaveTransfer(false); },
         Waiting::IntegrationSaveTransferResponse,
         {"integration:savetransfer:transfermaxatnextlogin=0"}},
        {"sports book",
         false,
         [](Player& p) { return p.RequestSportsBookURL("live & <odds>"); },
         Waiting::IntegrationSportsBookURLResponse,
         {"integration:sportsbook:urlrequest=live & <odds>"}},
        {"sports book of a QTS client",
         true,
         [](Player& p) { return p.RequestSportsBookURL("odds"); },
         Waiting::IntegrationSportsBookURLResponse,
         {"integration:sportsbook:urlrequest=odds", "integration:sportsbook:urllanguage=de"}},
    };
    backoffice::BackOffice& back = Online();
    Player& player = ThePlayer();
    // The "de" given here is the language the QTS sports book row expects in its document.
    ASSERT_TRUE(player.Init("EUR", "de", "tc", "Software/Test", "TC"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.qts, false);
        // Counted before the request, so the wait below ends with this row's own document and not
        // an earlier one.
        const size_t before = back.Requests("XML").size();
        ASSERT_TRUE(c.request(player));
        // Checked before any frame runs: the request itself starts the wait, not a later tick.
        EXPECT_TRUE(Active(c.waiting));
        if (c.waiting == Waiting::IntegrationCreditResponse) {
            EXPECT_TRUE(player.GetTransferMaxAtNextLogin());  // before any answer
        }
        ASSERT_TRUE(Run([&] { return back.Requests("XML").size() == before + 1; }));
        EXPECT_EQ(SentDocuments(back).back(), c.document);
    }
    EXPECT_FALSE(player.GetTransferMaxAtNextLogin());  // the save-transfer request's choice
    // A running wait does not hold a second request back.
    ASSERT_TRUE(player.IntegrationRequestCredit(xmoney("1"), false));
    // The seven rows and this repeated credit request make eight documents.
    ASSERT_TRUE(Run([&] { return back.Requests("XML").size() == cases.size() + 1; }));
    EXPECT_EQ(SentDocuments(back).back(), (Names{"integration:creditrequest:transfermaxatnextlogin=0",
                                                 "integration:creditrequest:amount=1.0000000000"}));
    Settle();
    // No answer was sent, so requests and running waits alone must announce nothing.
    EXPECT_EQ(messages(), Names{});
}

// A request that cannot be sent answers false, starts no wait and leaves the
// choice as it was.
TEST_F(PlayerIntegrationTest, RequestsThatCannotBeSent) {
    // Covers two reasons for failure in turn: no information node before Online(), then a node
    // whose send is already in use.
    Player& player = ThePlayer();
    EXPECT_FALSE(player.IntegrationRequestSaveTransfer(true));
    EXPECT_FALSE(player.IntegrationRequestDebit(xmoney("5")));
    // True was asked for above; the stored choice may change only when the request can be sent.
    EXPECT_FALSE(player.GetTransferMaxAtNextLogin());
    EXPECT_FALSE(Active(Waiting::IntegrationSaveTransferResponse));
    EXPECT_TRUE(Logged("IntegrationRequestSaveTransfer(): infoNode for connection is not created."));
    EXPECT_TRUE(Logged("IntegrationRequestDebit(): infoNode for connection is not created."));

    backoffice::BackOffice& back = Online();
    CCommNode* node = Conn().GetInfoNode();
    // While this packet is open the node refuses another SendInit, which is the failure the credit
    // request must report.
    ASSERT_TRUE(node->SendInit());  // a packet begun elsewhere and not sent
    EXPECT_FALSE(player.IntegrationRequestCredit(xmoney("5"), true));
    EXPECT_FALSE(player.GetTransferMaxAtNextLogin());
    EXPECT_FALSE(Active(Waiting::IntegrationCreditResponse));
    EXPECT_TRUE(Logged("IntegrationRequestCredit(): Unable to init send on infoNode."));
    // Completes the packet begun above, so the node is free again and the check below covers
    // traffic that really went out. The credit document must not have slipped into it.
    ndrx::NewItem(node->sendNDRX, "Test.Noop");
    ASSERT_TRUE(node->SendNDRXPacket(false));
    Settle();
    EXPECT_TRUE(back.Requests("XML").empty());
}

// ---- the answers ----

// An answer document in an "XML" item, as the back office sends it.
void PushXml(backoffice::BackOffice& back, const std::string& xml) {
    // Pushed without a request to match, so a test can send several answers to one request, or an
    // answer nobody asked for.
    back.Push([&](CNDRX& packet) { ndrx::NewItem(packet, "XML", xml); });
}

// A document of that root: its generic response, then the further elements.
std::string Answer(const std::string& root, const std::string& ok, const std::string& further = "",
                   const std::string& message = "") {
    // The texts are inserted as they are, so callers escape special characters themselves. The
    // message and its id appear together or not at all, and the further elements follow the
    // generic response as its siblings. The "ok" value is text, which lets a test send "5" as well
    // as "0" and "1".
    return "<?xml version=\"1.0\"?><" + root + "><generic_response><userid>77</userid><ok>" + ok + "</ok>" +
           (message.empty() ? "" : "<message>" + message + "</message><messageid>12</messageid>") +
           "</generic_response>" + further + "</" + root + ">";
}

// Records, when a message arrives, the integration error message with it.
class ErrorMessageRecorder : public msgcoord::Subscriber {
public:
    // Reads the error text during delivery, because a later tick of a wait clears it and a check
    // after the frames could come too late. Searching from position 0 tests for the prefix;
    // successes are recorded too, in the form name:text.
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name().rfind("Player.Integration", 0) == 0) {
            seen.push_back(message.Name() + ":" + ThePlayer().GetIntegrationErrorMessage());
        }
    }
    Names seen;
};

TEST_F(PlayerIntegrationTest, GeneralInformation) {
    backoffice::BackOffice& back = Online();
    Player& player = ThePlayer();
    ASSERT_TRUE(player.IntegrationRequestGeneralInfo());
    PushXml(back, Answer("generalinfo", "1",
                         "<transfermaxatnextlogin>1</transfermaxatnextlogin><externaluserid>cust-9</externaluserid>"));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), Names{"Player.IntegrationGenrealInfo.Success"});
    EXPECT_EQ(player.GetIntegrationCustomerId(), "cust-9");
    EXPECT_TRUE(player.GetTransferMaxAtNextLogin());
    EXPECT_FALSE(Active(Waiting::IntegrationGeneralInfoResponse));  // ends with its answer

    // Refused, without the customer id or the choice; its message stays
    // readable, no other wait running.
    ClearMessages();
    // The first wait ended with its answer, so a new request is needed before the refusal can be
    // taken.
    ASSERT_TRUE(player.IntegrationRequestGeneralInfo());
    PushXml(back, Answer("generalinfo", "0", "", "Account &lt;locked&gt;"));
    ASSERT_TRUE(RunUntilMessages(1));
    Settle();
    EXPECT_EQ(messages(), Names{"Player.IntegrationGenrealInfo.Failed"});
    // "Err" replaces "cust-9" when the answer names no customer, and the choice falls back from
    // true to false: nothing from the earlier answer is kept.
    EXPECT_EQ(player.GetIntegrationCustomerId(), "Err");
    EXPECT_FALSE(player.GetTransferMaxAtNextLogin());
    EXPECT_EQ(player.GetIntegrationErrorMessage(), "Account <locked>");
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);
}

TEST_F(PlayerIntegrationTest, BalanceInTheUsersCurrency) {
    backoffice::BackOffice& back = Online();
    Player& player = ThePlayer();
    // Starting amounts that differ from the values expected below, so one the answer failed to
    // overwrite would show.
    Peer::SetBackOffice(player, xmoney("5"), xmoney("6"), xmoney("2"), xmoney("7"));
    ASSERT_TRUE(player.IntegrationRequestBalanceInUserCurrency());
    // Every value, in an order of the back office's own.
    PushXml(back, Answer("balanceresp", "1",
                         "<turnrequirements>9.5</turnrequirements><gameserver_withdrawable>8</gameserver_withdrawable>"
                         "<gameserver_bonus>7.25</gameserver_bonus><gameserver_amount>60</gameserver_amount>"
                         "<gameserver_iso_currency>EUR</gameserver_iso_currency><exchange_ratio>0.1</exchange_ratio>"
                         "<backoffice_iso_currency>SEK</backoffice_iso_currency><backoffice_bonus>3</backoffice_bonus>"
                         "<backoffice_withdrawable>550</backoffice_withdrawable>"
                         "<backoffice_amount>600</backoffice_amount>"));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), Names{"Player.IntegrationBalance.Success"});
    // Reads the player anew at each call, so one list serves both answers. Amounts are written
    // with two decimals, which turns 0.1 into "0.10".
    auto values = [&] {
        return Names{player.GetBackOfficeCashBalance().ToString(-1, 2, xmoney::ROUND_NONE),
                     player.GetBackOfficeAccountBalance().ToString(-1, 2, xmoney::ROUND_NONE),
                     player.GetBackOfficeBonus().ToString(-1, 2, xmoney::ROUND_NONE),
                     player.GetBackOfficeCurrency(),
                     player.GetBackOfficeExchangeRate().ToString(-1, 2, xmoney::ROUND_NONE),
                     player.GetGameServerCurrency(),
                     player.GetChips().ToString(-1, 2, xmoney::ROUND_NONE),
                     player.GetBonus().ToString(-1, 2, xmoney::ROUND_NONE),
                     player.GetMaxWithdrawal().ToString(-1, 2, xmoney::ROUND_NONE),
                     player.GetTurnRequirements().ToString(-1, 2, xmoney::ROUND_NONE)};
    };
    // In the order of the getters, not of the document: the back office's 600 is the cash balance
    // and its withdrawable 550 the account balance, while the game server's 60 is the chips and
    // its withdrawable 8 the maximum withdrawal.
    EXPECT_EQ(values(), (Names{"600.00", "550.00", "3.00", "SEK", "0.10", "EUR", "60.00", "7.25", "8.00", "9.50"}));
    EXPECT_TRUE(Active(Waiting::IntegrationBalanceInUserCurrencyResponse));  // takes later answers too

    // Refused, without rate or currencies: the rest starts from 0.
    ClearMessages();
    // No new request is made; the wait still running from the first one takes this answer.
    PushXml(back, Answer("balanceresp", "0", "<backoffice_amount>4</backoffice_amount>"));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), Names{"Player.IntegrationBalance.Failed"});
    // The amount 4 is taken although the answer is a refusal. Missing currencies read "Error" and
    // missing amounts 0, so 550, 60 and the others do not linger.
    EXPECT_EQ(values(), (Names{"4.00", "0.00", "0.00", "Error", "0.00", "Error", "0.00", "0.00", "0.00", "0.00"}));
    EXPECT_TRUE(Peer::BalanceValid(player));  // the QTS balance is not this answer's
}

// Credit, debit and save-transfer answers: each wait takes every later
// answer of its kind. A refusal's message is readable when its message
// arrives, until the next tick of an integration wait.
TEST_F(PlayerIntegrationTest, TransfersAndLaterAnswersOfTheirKind) {
    backoffice::BackOffice& back = Online();
    Player& player = ThePlayer();
    ErrorMessageRecorder errors;
    // Listens as messages are delivered, while the error text is still set.
    errors.AddSniffer();
    ASSERT_TRUE(player.IntegrationRequestCredit(xmoney("12.5"), false));
    PushXml(back, Answer("creditresponse", "0", "", "Over the limit"));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(errors.seen, Names{"Player.IntegrationCredit.Failed:Over the limit"});
    // Moves the clock by one poll interval, enough for the credit wait, still running after its
    // answer, to tick and clear the text.
    Frame(Player::kPollMs);
    EXPECT_EQ(player.GetIntegrationErrorMessage(), "");

    // Only debit and save transfer are requested; the credit wait from above is still open and
    // takes both credit answers below.
    ASSERT_TRUE(player.IntegrationRequestDebit(xmoney("2")));
    ASSERT_TRUE(player.IntegrationRequestSaveTransfer(true));
    PushXml(back, Answer("creditresponse", "1"));
    // An "ok" of 5 is expected to count as success, as 1 does.
    PushXml(back, Answer("debitresponse", "5"));
    PushXml(back, Answer("creditresponse", "1"));
    PushXml(back, Answer("savetransfer", "0"));
    // One message from the refusal above, as the list was not cleared, and four from the answers
    // just pushed.
    ASSERT_TRUE(RunUntilMessages(5));
    Settle();
    // The messages follow the order of the answers although three waits share the node, because
    // each wait takes only a head document of its own kind.
    EXPECT_EQ(messages(), (Names{"Player.IntegrationCredit.Failed", "Player.IntegrationCredit.Success",
                                 "Player.IntegrationDebit.Success", "Player.IntegrationCredit.Success",
                                 "Player.IntegrationSaveTransfer.Failed"}));
    for (Waiting waiting : {Waiting::IntegrationCreditResponse, Waiting::IntegrationDebitResponse,
                            Waiting::IntegrationSaveTransferResponse}) {
        EXPECT_TRUE(Active(waiting));
    }
    EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u);
}

// A document no running wait answers stays at the head for its own wait; a
// "userquit" document or one without "ok" stays there for good, and holds
// back every reader of the node.
TEST_F(PlayerIntegrationTest, DocumentsNoWaitTakes) {
    backoffice::BackOffice& back = Online();
    Player& player = ThePlayer();
    ASSERT_TRUE(player.IntegrationRequestCredit(xmoney("1"), false));
    PushXml(back, Answer("debitresponse", "1"));
    // Makes sure the document has arrived before the frames that show the credit wait leaving it
    // alone.
    ASSERT_TRUE(Run([] { return Conn().GetInfoNode()->NumQueued() == 1; }));
    Settle();
    EXPECT_EQ(messages(), Names{});
    // Starting the matching wait is enough to free the head; the document was kept, not dropped.
    ASSERT_TRUE(player.IntegrationRequestDebit(xmoney("1")));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), Names{"Player.IntegrationDebit.Success"});

    // Credit and debit waits are both running here, so only the head document can keep the credit
    // answer behind it from being taken. The second head has the credit root but no "ok" element,
    // which shows that the root alone is not enough.
    for (const std::string& head :
         {Answer("userquit", "1", "", "Bye"),
          std::string("<creditresponse><generic_response><userid>1</userid></generic_response></creditresponse>")}) {
        SCOPED_TRACE(head);
        ClearMessages();
        PushXml(back, head);
        PushXml(back, Answer("creditresponse", "1"));
        // Two queued documents can be reached only if neither was taken on arrival.
        ASSERT_TRUE(Run([] { return Conn().GetInfoNode()->NumQueued() == 2; }));
        Settle();
        EXPECT_EQ(messages(), Names{});
        EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 2u);
        // Taken away by hand, the one behind it comes through.
        CCommNode* node = Conn().GetInfoNode();
        // The look at the head comes first, then the removal of that packet. With it gone the
        // credit answer is taken too, so the next round starts with an empty queue.
        ASSERT_TRUE(node->SnoopIsDataAvailable());
        ASSERT_TRUE(node->SnoopDeletePacket());
        ASSERT_TRUE(RunUntilMessages(1));
        EXPECT_EQ(messages(), Names{"Player.IntegrationCredit.Success"});
    }
}

// One request serves three answers. The escaped "&" arrives plain in the message; a success
// without an address keeps the separating space with nothing after it; a refusal drops the address
// even though the document has one.
TEST_F(PlayerIntegrationTest, SportsBookAddress) {
    backoffice::BackOffice& back = Online();
    ASSERT_TRUE(ThePlayer().RequestSportsBookURL("live"));
    PushXml(back, Answer("sportsbook", "1", "<dynamic_url>https://sports.test/live?s=1&amp;t=2</dynamic_url>"));
    PushXml(back, Answer("sportsbook", "1"));
    PushXml(back, Answer("sportsbook", "0", "<dynamic_url>https://sports.test/x</dynamic_url>"));
    ASSERT_TRUE(RunUntilMessages(3));
    EXPECT_EQ(messages(), (Names{"SportsbookRequest.Success https://sports.test/live?s=1&t=2",
                                 "SportsbookRequest.Success ", "SportsbookRequest.Failed"}));
}

// ---- the cashier pages ----

TEST_F(PlayerIntegrationTest, CashierPagesForTheClientProgram) {
    // No connection is made: the pages are handed on as messages and need no back office.
    Player& player = ThePlayer();
    for (bool wicket : {false, true}) {
        SCOPED_TRACE(wicket);
        Configure(false, wicket);
        ClearMessages();
        player.IntegrationRequestDepositURL("https://pay.test/d");
        player.IntegrationRequestWithdrawURL("https://pay.test/w");
        player.IntegrationRequestAccountURL("https://pay.test/a");
        player.IntegrationRequestHelpURL("https://pay.test/h");
        // Given the opposite of the configured switch, to show that the homepage follows its
        // argument: with the switch off it must still say WICKET. The terms page gets true in both
        // rounds and stays WICKET.
        player.IntegrationRequestCustHomepageURL(!wicket, "https://licensee.test/");
        player.IntegrationRequestTermsURL(true, "https://licensee.test/terms");
        // No frames run in this test, so the queued messages are delivered here by hand before
        // they are compared.
        msgcoord::Coordinator::Instance().ProcessQueue();
        // Applies to the first four pages, which take their form from the configuration.
        const std::string how = wicket ? "WICKET" : "URL";
        EXPECT_EQ(messages(), (Names{"SPORTSBOOK " + how + " DEPOSIT https://pay.test/d",
                                     "SPORTSBOOK " + how + " WITHDRAWAL https://pay.test/w",
                                     "SPORTSBOOK " + how + " ACCOUNT https://pay.test/a",
                                     "SPORTSBOOK " + how + " HELP https://pay.test/h",
                                     std::string("SPORTSBOOK ") + (wicket ? "URL" : "WICKET") +
                                         " CUST_HOMEPAGE https://licensee.test/",
                                     "SPORTSBOOK WICKET TERMS https://licensee.test/terms"}));
    }
}

}  // namespace
