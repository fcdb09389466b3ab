#pragma once
// A small game module's server table and the client ends of its nodes,
// for tests that drive a server table in-process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/server/servertablebase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"
#include "tests/common/testgame.h"
#include "tests/common/testtable.h"

// A database whose connection fails.
class RefusingDb : public CDBConn {
public:
    long Connect(const char*, const char*, const char*, const char*) override { return 0; }
};

// The test game with the base's hooks counted and its inner parts open.
class TestServer : public TestGame {
public:
    explicit TestServer(long seats) : TestGame(seats) {}
    long SendPacketCallback(CCommNode* node, char*& data, unsigned long& size, long& send) override {
        ++hooked;
        return CServerTableBase::SendPacketCallback(node, data, size, send);
    }
    void ClientPresentationTimedOut() override { ++presentationTimeOuts; }
    CDBConn* CreateDatabase() override {
        if (makeDb) return makeDb();
        return refuseDb ? new RefusingDb : CServerTableBase::CreateDatabase();
    }
    // The game's own variables: a signed long, an amount and a double.
    long StoreGameServer() override {
        SSAddLong(static_cast<unsigned long>(gameValue));
        SSAddMoney(gameMoney);
        SSAddDouble(gameDouble);
        return 1;
    }
    long RestoreGameServer() override {
        gameValue = SSGetSignedLong();
        gameMoney = SSGetMoney();
        gameDouble = SSGetDouble();
        return 1;
    }
    long IsActiveGameRound(unsigned long) override { return activeRound; }

    void Seat(long slot, long player, long additional = 0) {
        ASSERT_EQ(AllocateSlot(slot, player), 1);
        playerConnections[slot]->inGame = 1;
        playerConnections[slot]->additionalSeat = additional;
        AddUserToClientPresentationList(player);
    }
    long SendRequestAnswer(long player, long answer) override {
        answers.push_back(player * 10 + answer);
        return CServerTableBase::SendRequestAnswer(player, answer);
    }
    using CServerTableBase::CheckForPlayerNodeMessage;
    using CServerTableBase::CreateGameSession;
    using CServerTableBase::presentationList;
    using CServerTableBase::SetTablePresentationStart;
    using CServerTableBase::timeDiffServers;

    bool refuseDb = false;
    std::function<CDBConn*()> makeDb;
    long gameValue = -1;
    xmoney gameMoney{12};
    double gameDouble = 0.5;
    long activeRound = 1;
    std::vector<long> answers;
    int hooked = 0, presentationTimeOuts = 0;
};

// A client's end of one of the table's nodes.
struct Client {
    Client(long table, const char* second) : node(false, "G", second, table, 0, 0) {
        node.SetId(0);
        EXPECT_TRUE(node.InitCommNode(CNODE_CLIENT));
    }
    explicit Client(long table, unsigned long id = 0) : node(false, "G", table, 0, 0) {
        node.SetId(id);
        EXPECT_TRUE(node.InitCommNode(CNODE_CLIENT));
    }
    // Every waiting message, exported, one after the other.
    std::string Drain() {
        std::string all;
        while (node.IsDataAvailable(false) && node.RecvNDRXPacket()) {
            all += Text(node.recvNDRX);
            node.RecvNDRXFree();
        }
        return all;
    }
    bool Send(const std::function<long(CNDRX&)>& add) {
        return node.SendInit() && add(node.sendNDRX) && node.SendNDRXPacket(false) == 1;
    }
    CCommNode node;
};

class ServerTableTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        AddTableRecord(77);
    }
    static void AddTableRecord(long id) { ASSERT_TRUE(WriteTableRecord(id, 500)); }
    static long Open(TestServer& t, long id = 77) { return t.InitTable(CGameLink(id, 3, TABLETYPE_PRIVATE, 0), 0); }
    // Opened, the creator connected, ready for rounds.
    static void OpenReady(TestServer& t) {
        ASSERT_EQ(Open(t), 1);
        t.creatorConnected = 1;
    }
};
