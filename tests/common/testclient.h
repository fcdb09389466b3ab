#pragma once
// A scripted server peer for the client table's tests: the server's ends
// of the table's nodes in this thread, which answer the join and send what
// a test scripts; and the fixture that starts and joins a client.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/resources/stringlist.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/render/render.h"
#include "common/client/clienttablebase.h"
#include "common/table/tableprotocol.h"
#include "tests/common/testgameclient.h"
#include "tests/common/testtable.h"
#include "wirekit/comm/timediff.h"

// Every message published in this thread, but the log's "ERROR" copies,
// as "name argument ...".
class Notices : public msgcoord::Subscriber {
public:
    Notices() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name() == "ERROR") return;
        for (const std::string& name : ignored_) {
            if (message.Name() == name) return;
        }
        seen_.push_back(message.ToString());
    }
    // Messages of that name are not recorded (those a test sends itself).
    void Ignore(const std::string& name) { ignored_.push_back(name); }
    // Delivers what is queued, then what was seen since the last Take.
    std::vector<std::string> Take() {
        msgcoord::Coordinator::Instance().ProcessQueue();
        std::vector<std::string> taken;
        taken.swap(seen_);
        return taken;
    }

private:
    std::vector<std::string> seen_;
    std::vector<std::string> ignored_;
};

// The server's ends of table 77's nodes, in this thread: what the client
// sends arrives here, and what is sent here reaches the client.
class ScriptedServer {
public:
    explicit ScriptedServer(long table = 77)
        : alloc(Node(table, ":slotAllocNode")),
          status(Node(table, ":slotStatusNode")),
          player(Node(table, ":playerNode")),
          tableNode(Node(table, nullptr)),
          table_(table) {}

    static std::unique_ptr<CCommNode> Node(long table, const char* second, unsigned long id = 0) {
        auto node = second ? std::make_unique<CCommNode>(false, "G", second, table, 0, 0)
                           : std::make_unique<CCommNode>(false, "G", table, 0, 0);
        node->SetId(id);
        EXPECT_TRUE(node->InitCommNode(CNODE_SERVER));
        node->recvNDRX.RestartMode(0);
        return node;
    }
    static bool Send(CCommNode& node, const std::function<long(CNDRX&)>& add) {
        return node.SendInit() && add(node.sendNDRX) && node.SendNDRXPacket(false) == 1;
    }
    // Every waiting message of the node, exported and joined.
    static std::string Drain(CCommNode& node) {
        std::string all;
        while (node.IsDataAvailable(false) && node.RecvNDRXPacket()) {
            all += Text(node.recvNDRX);
            node.RecvNDRXFree();
        }
        return all;
    }

    // Answers a time request of player and starts measuring with him.
    bool AnswerTime(long player, unsigned long mode = 0) {
        timeDiff = std::make_unique<CTimeDiffServer>("G", ":timeDiff", table_, 0, 0, false);
        timeDiff->SetId(static_cast<unsigned long>(player));
        timeDiff->SetObjName("G", "Server");
        return timeDiff->Init() &&
               Send(*alloc, [&](CNDRX& out) { return protocol::AddTimeDiffAnswer(out, player, mode); });
    }
    // The reconnect node of player, made on the first use.
    CCommNode& Reconnect(long player) {
        if (!reconnect) reconnect = Node(table_, nullptr, static_cast<unsigned long>(player));
        return *reconnect;
    }

    std::unique_ptr<CCommNode> alloc, status, player, tableNode, reconnect;
    std::unique_ptr<CTimeDiffServer> timeDiff;

private:
    long table_;
};

// A client table of player 500 on table 77 and its scripted server, in a
// folder with the table's message resources; Base is the test's fixture.
template <class Base>
class ClientTableFixture : public Base {
protected:
    static constexpr long kPlayer = 500;

    void SetUp() override {
        Base::SetUp();
        CClientTableBase::ResetSharedClocks();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        WriteMessageResources(false);
    }
    void TearDown() override {
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        CClientTableBase::ResetSharedClocks();
        // The renderer is the process's: a table that started leaves it
        // without flipping.
        Render::Instance().EnableFlipScreen(true);
        Base::TearDown();
    }
    // "xrs/game_common_message.xrs", with or without the default practice money.
    static void WriteMessageResources(bool defaultPracticeMoney) {
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/game_common_message.xrs",
                           defaultPracticeMoney ? "{ = Strings\n FORPRACTICE_DEFAULT_MONEY = 1, \"250.5\"\n}\n"
                                                : "{ = Strings\n TXT_NOTHING = 1, \"\"\n}\n");
    }

    // Starts the client (flags of InitializeCasinoClient).
    static void Start(TestClient& client, long flags = 0, long player = kPlayer, long table = 77) {
        ASSERT_TRUE(client.Start(player, table, flags));
    }
    // Runs the client's polls until done, at most count of them, with the
    // manual clock 10 ms further before each.
    template <typename Done>
    bool PollUntil(TestClient& client, Done done, int count = 50) {
        for (int i = 0; i < count && !done(); ++i) {
            this->clock.Advance(10);
            if (!client.ClientHandler()) return done();
        }
        return done();
    }
    // Answers the time request and measures, until the client's clock is
    // synchronised; the attach request is then on its way.
    void Synchronise(TestClient& client, ScriptedServer& server, unsigned long mode = 0) {
        ASSERT_EQ(client.ClientHandler(), 1);
        const std::string request = ScriptedServer::Drain(*server.alloc);
        ASSERT_NE(request.find("RequestTimeDiff"), std::string::npos) << request;
        ASSERT_TRUE(server.AnswerTime(kPlayer, mode));
        ASSERT_TRUE(PollUntil(client, [&] {
            EXPECT_TRUE(server.timeDiff->Handler()) << server.timeDiff->GetErrorMsg();
            return client.timeSynchronised != 0;
        }));
    }
    // The whole join: the server's replay is what replay sends on the
    // reconnect node before "ReconnectEnd".
    void Join(TestClient& client, ScriptedServer& server, const std::function<void(CCommNode&)>& replay = nullptr) {
        Synchronise(client, server);
        ASSERT_FALSE(this->HasFatalFailure());
        ASSERT_EQ(client.ClientHandler(), 1);
        const std::string request = ScriptedServer::Drain(*server.alloc);
        ASSERT_NE(request.find("RequestReconnect"), std::string::npos) << request;
        ASSERT_TRUE(
            ScriptedServer::Send(*server.alloc, [](CNDRX& out) { return protocol::AddReconnectAnswer(out, kPlayer); }));
        CCommNode& own = server.Reconnect(kPlayer);
        if (replay) replay(own);
        ASSERT_TRUE(
            ScriptedServer::Send(*server.tableNode, [](CNDRX& out) { return protocol::AddHello(out, kPlayer); }));
        ASSERT_TRUE(ScriptedServer::Send(own, [](CNDRX& out) { return protocol::AddReconnectEnd(out); }));
        ASSERT_TRUE(PollUntil(client, [&] { return client.joined && client.reconnectEndReceived; }));
    }
};

using ClientTableTest = ClientTableFixture<CommonTest>;
