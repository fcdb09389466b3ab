#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/chat/tablechatclient.h"
#include "tests/common/testtable.h"
#include "wirekit/comm/commnode.h"

namespace {

// The game module's chat view: what it was told, one text per call.
class View : public ITableChatClient {
public:
    void ChatLine(const char* text) override { seen.push_back(text); }
    void ChatRestriction(long kind, long value) override {
        seen.push_back("restriction " + std::to_string(kind) + " " + std::to_string(value));
    }
    void ChatNotSeated() override { seen.push_back("not seated"); }
    std::vector<std::string> Take() { return std::move(seen); }
    std::vector<std::string> seen;
};

// A small chat server of the tests. Each player's process reaches it over a
// connection of its own; in-process, each connection is the node "CN" with
// the player's own node id, so that a client hears only what the server
// sends it. Lines of the players go out to everybody (their own included)
// with the sender's id.
class ChatServer {
public:
    void Connect(long player, unsigned long nodeId) {
        auto node = std::make_unique<CCommNode>(false, "CN");
        node->SetId(nodeId);
        ASSERT_TRUE(node->InitCommNode(CNODE_SERVER));
        nodes[player] = std::move(node);
    }
    // Relays the lines waiting on every connection; the lines received.
    std::vector<std::string> Pump() {
        std::vector<std::pair<long, std::string>> lines;
        for (auto& [player, node] : nodes) {
            while (node->IsDataAvailable(false) && node->RecvNDRXPacket()) {
                CNDRX& in = node->recvNDRX;
                long sender = -1, id = 0;
                if (in.FindSubChunk("PrivatePlayerData", "ChatCmd") && in.GetLong(2, &sender) && in.EnterChunk() &&
                    in.FindItem("ChatCmd") && in.GetLong(0, &id) && id == CSCC_CHATLINE && sender == player) {
                    lines.emplace_back(sender, in.GetString(1));
                }
                node->RecvNDRXFree();
            }
        }
        std::vector<std::string> texts;
        for (const auto& [sender, line] : lines) {
            Broadcast(sender, line);
            texts.push_back(line);
        }
        return texts;
    }
    void Broadcast(long sender, const std::string& line) {
        for (auto& entry : nodes) {
            CCommNode& node = *entry.second;
            ASSERT_TRUE(node.SendInit());
            ASSERT_TRUE(node.sendNDRX.NewItem("ChatCmd", KLONG, static_cast<long>(SCCC_CHATLINE), KSTRING,
                                              line.c_str(), KLONG, sender, KEND));
            ASSERT_EQ(node.SendNDRXPacket(false), 1);
        }
    }
    // A command for one player, in his private chunk.
    void Tell(long player, long command, const char* text) {
        CCommNode& node = *nodes.at(player);
        ASSERT_TRUE(node.SendInit());
        ASSERT_TRUE(node.sendNDRX.NewChunk(KSTRING, "PrivatePlayerData", KSTRING, "ChatCmd", KLONG, player, KEND));
        ASSERT_TRUE(node.sendNDRX.NewItem("ChatCmd", KLONG, command, KSTRING, text, KEND));
        ASSERT_TRUE(node.sendNDRX.ExitChunk());
        ASSERT_EQ(node.SendNDRXPacket(false), 1);
    }
    // A message of the given text form to one player.
    void SendText(long player, const std::string& text) {
        CCommNode& node = *nodes.at(player);
        ASSERT_TRUE(node.SendInit());
        ASSERT_TRUE(node.sendNDRX.Import(text.c_str()));
        ASSERT_EQ(node.SendNDRXPacket(false), 1);
    }
    std::map<long, std::unique_ptr<CCommNode>> nodes;
};

constexpr long kAnna = 11, kBert = 22;

class TableChatTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        server.Connect(kAnna, 1);
        server.Connect(kBert, 2);
        ASSERT_EQ(anna.Init(1, kAnna, &annaView), 1);
        ASSERT_EQ(bert.Init(2, kBert, &bertView), 1);
    }
    // The nodes go before the thread's comm context.
    void TearDown() override {
        anna.Exit();
        bert.Exit();
        server.nodes.clear();
        CommonTest::TearDown();
    }
    // Anna says the line; the server relays it; both clients tick.
    std::vector<std::string> Say(const char* line) {
        EXPECT_EQ(anna.SendText(line), 1);
        std::vector<std::string> relayed = server.Pump();
        EXPECT_EQ(anna.Ticker(), 1);
        EXPECT_EQ(bert.Ticker(), 1);
        return relayed;
    }

    ChatServer server;
    View annaView, bertView;
    CTableChatClient anna, bert;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(TableChatTest, LinesReachTheOthersButNotTheSender) {
    EXPECT_EQ(Say("hello"), Lines{"hello"});
    EXPECT_EQ(bertView.Take(), Lines{"hello"});
    EXPECT_EQ(annaView.Take(), Lines{});  // her own line comes back and is not shown
    EXPECT_EQ(anna.Ticker(), 1);           // nothing waiting
}

TEST_F(TableChatTest, TheLineOnTheWire) {
    CCommNode& node = *server.nodes.at(kAnna);
    ASSERT_EQ(anna.SendText("hi \"all\""), 1);
    ASSERT_TRUE(node.IsDataAvailable(false));
    ASSERT_TRUE(node.RecvNDRXPacket());
    EXPECT_EQ(Text(node.recvNDRX), "{ = PrivatePlayerData, ChatCmd, 11\n ChatCmd = 1, \"hi \\\"all\\\"\"\n}\n");
    node.RecvNDRXFree();
}

TEST_F(TableChatTest, IgnoreFiltersLinesAndKeepsThePlayerQuiet) {
    bert.SetIgnore(1);
    Say("plain line");
    Say("<Server> note<C>1</C>");
    Say("<Server> quiet<C>0</C>");
    Say("<C>x</C> no number");
    Say("<C>007</C> leading zeros");
    Say("<C>99999999999999999999</C> large");
    EXPECT_EQ(bertView.Take(), (Lines{"<Server> note<C>1</C>", "<C>007</C> leading zeros",
                                      "<C>99999999999999999999</C> large"}));

    EXPECT_EQ(bert.SendText("let me talk"), 1);
    EXPECT_EQ(bertView.Take(), Lines{"<Server> Ignore is active<C>1</C>"});
    EXPECT_EQ(server.Pump(), Lines{});  // nothing sent

    bert.SetIgnore(0);
    Say("plain again");
    EXPECT_EQ(bertView.Take(), Lines{"plain again"});
}

TEST_F(TableChatTest, TemporaryBanRunsOnTheClock) {
    server.Tell(kAnna, SCCC_BANTIME, "30");
    EXPECT_EQ(anna.Ticker(), 1);
    clock.Advance(30000);
    EXPECT_EQ(Say("too early"), Lines{});
    EXPECT_EQ(annaView.Take(), Lines{"<Server> You have been temporarily banned from the chat<C>1</C>"});
    EXPECT_EQ(bertView.Take(), Lines{});
    clock.Advance(1);
    EXPECT_EQ(Say("now"), Lines{"now"});
    EXPECT_EQ(bertView.Take(), Lines{"now"});
    EXPECT_EQ(Say("and again"), Lines{"and again"});  // the ban was lifted
    EXPECT_EQ(annaView.Take(), Lines{});
}

TEST_F(TableChatTest, PermanentBanUntilLifted) {
    server.Tell(kAnna, SCCC_BANTIME, "-1");
    EXPECT_EQ(anna.Ticker(), 1);
    clock.Advance(100ull * 24 * 3600 * 1000);
    EXPECT_EQ(Say("still?"), Lines{});
    EXPECT_EQ(annaView.Take(), Lines{"<Server> You have been permanently banned from the chat<C>1</C>"});
    server.Tell(kAnna, SCCC_BANTIME, "0");
    EXPECT_EQ(anna.Ticker(), 1);
    EXPECT_EQ(Say("free"), Lines{"free"});
}

TEST_F(TableChatTest, LongBansDoNotWrapAround) {
    // 5,000,000 s: the 32-bit product would have wrapped to about 8 days.
    // Texts beyond 32 bits clamp; a negative length other than -1 bans as
    // long as a temporary ban can.
    for (const char* seconds : {"5000000", "99999999999", "-5"}) {
        server.Tell(kAnna, SCCC_BANTIME, seconds);
        EXPECT_EQ(anna.Ticker(), 1);
        clock.Advance(9ull * 24 * 3600 * 1000);
        EXPECT_EQ(Say("x"), Lines{}) << seconds;
        EXPECT_EQ(annaView.Take(), Lines{"<Server> You have been temporarily banned from the chat<C>1</C>"})
            << seconds;
    }
    // 20 days end after 20 days.
    server.Tell(kAnna, SCCC_BANTIME, "1728000");
    EXPECT_EQ(anna.Ticker(), 1);
    clock.Advance(1728000000ull);
    EXPECT_EQ(Say("y"), Lines{});
    annaView.Take();
    clock.Advance(1);
    EXPECT_EQ(Say("y"), Lines{"y"});
}

TEST_F(TableChatTest, RestrictionsAndNotSeated) {
    server.Tell(kBert, SCCC_FLOOD, "5");
    server.Tell(kBert, SCCC_SILENCE, "120");
    server.Tell(kBert, SCCC_NOTSEATED, "");
    server.Tell(kBert, SCCC_CHATLINE, "<Server> only for you<C>1</C>");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bert.Ticker(), 1);
    EXPECT_EQ(bertView.Take(),
              (Lines{"restriction 0 5", "restriction 1 120", "not seated", "<Server> only for you<C>1</C>"}));
    EXPECT_EQ(anna.Ticker(), 1);
    EXPECT_EQ(annaView.Take(), Lines{});
}

TEST_F(TableChatTest, MessagesOfSeveralCommands) {
    // Private commands in order, then the public line (with a sender id of
    // its own, or none at all).
    server.SendText(kBert,
                    "{ = PrivatePlayerData, ChatCmd, 22\n ChatCmd = 131, 1\n}\n"
                    "{ = PrivatePlayerData, Other, 22\n ChatCmd = 131, 9\n}\n"
                    "{ = PrivatePlayerData, ChatCmd, 22\n ChatCmd = 132, 2\n}\n"
                    "ChatCmd = 129, \"public\", 11\n");
    EXPECT_EQ(bert.Ticker(), 1);
    EXPECT_EQ(bertView.Take(), (Lines{"restriction 0 1", "restriction 1 2", "public"}));
    server.SendText(kBert, "ChatCmd = 129, \"from nobody\"\n");
    EXPECT_EQ(bert.Ticker(), 1);
    EXPECT_EQ(bertView.Take(), Lines{"from nobody"});
    server.SendText(kBert, "ChatCmd = 129, \"own\", 22\n");
    EXPECT_EQ(bert.Ticker(), 1);
    EXPECT_EQ(bertView.Take(), Lines{});
}

TEST_F(TableChatTest, BadCommands) {
    server.Tell(kBert, 134, "x");
    EXPECT_EQ(bert.Ticker(), 1);
    EXPECT_TRUE(Logged("CTableChatClientCon::HandleCommand: Invalid command id"));

    struct Case {
        const char* text;
        const char* log;
    };
    const Case publicCases[] = {
        {"ChatCmd = x, \"line\"\n", "Couldn't get public cmd id"},
        {"ChatCmd = 129\n", "Couldn't get public cmd data"},
    };
    for (const Case& c : publicCases) {
        server.SendText(kBert, c.text);
        EXPECT_EQ(bert.Ticker(), 0) << c.text;
        EXPECT_TRUE(Logged(c.log)) << c.log;
    }
    Say("heard after a bad public line");
    EXPECT_EQ(bertView.Take(), Lines{"heard after a bad public line"});

    // A private chunk whose player id does not read ends the private part.
    server.SendText(kBert, "{ = PrivatePlayerData, ChatCmd, x\n ChatCmd = 131, 1\n}\nChatCmd = 129, \"after\", 11\n");
    EXPECT_EQ(bert.Ticker(), 1);
    EXPECT_TRUE(Logged("CTableChatCon::RecvEnterPrivatePlayerData: NDRX data was corrupt"));
    EXPECT_EQ(bertView.Take(), Lines{"after"});

    // A private command that does not read ends the tick; the lines and
    // commands after it are heard.
    const Case privateCases[] = {
        {"{ = PrivatePlayerData, ChatCmd, 22\n Other = 1\n}\n", "Couldn't get chatcmd"},
        {"{ = PrivatePlayerData, ChatCmd, 22\n ChatCmd = y\n}\n", "Couldn't get cmd id"},
        {"{ = PrivatePlayerData, ChatCmd, 22\n ChatCmd = 131\n}\n", "Couldn't get cmd data"},
    };
    for (const Case& c : privateCases) {
        CTableChatClient fresh;
        View view;
        ChatServer peer;
        peer.Connect(kBert, 7);
        ASSERT_EQ(fresh.Init(7, kBert, &view), 1);
        peer.SendText(kBert, c.text);
        peer.SendText(kBert, "ChatCmd = 129, \"next\", 11\n");
        peer.Tell(kBert, SCCC_BANTIME, "-1");
        EXPECT_EQ(fresh.Ticker(), 0) << c.text;
        EXPECT_TRUE(Logged(c.log)) << c.log;
        EXPECT_EQ(fresh.Ticker(), 1);
        EXPECT_EQ(fresh.Ticker(), 1);
        EXPECT_EQ(fresh.SendText("banned now"), 1);
        EXPECT_EQ(view.Take(), (Lines{"next", "<Server> You have been permanently banned from the chat<C>1</C>"}))
            << c.text;
    }
}

TEST_F(TableChatTest, WithoutANodeNothingHappens) {
    CTableChatClient idle;
    View view;
    EXPECT_EQ(idle.SendText("x"), 1);
    EXPECT_EQ(idle.Ticker(), 1);
    anna.Exit();
    EXPECT_EQ(anna.SendText("gone"), 1);
    EXPECT_EQ(anna.Ticker(), 1);
    EXPECT_EQ(server.Pump(), Lines{});
    // A new Init replaces the node.
    ASSERT_EQ(bert.Init(2, kBert, &bertView), 1);
    EXPECT_EQ(bert.SendText("again"), 1);
    EXPECT_EQ(server.Pump(), Lines{"again"});
}
