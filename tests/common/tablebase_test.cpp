/*
 * Drives a table through TestTable: creating and naming its nodes, seating and freeing players,
 * the timer, and player-data chunks written by a server table and read by a client table. A table
 * needs InitTable before its nodes or seats are used, and ExitTable ends their life. Expectations
 * within a test build on one another, since each call changes the seats or the read cursor that
 * the next one meets. CTableBase::pTableBase is shared by the tables of the process.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/table/tableprotocol.h"
#include "tests/common/testtable.h"

namespace {

CGameLink Link(long id) { return CGameLink(id, 3, TABLETYPE_PRACTICE, 0); }

} // namespace

TEST_F(CommonTest, NodesAreNamedAfterGameAndTable) {
    TestTable table(2, CNODE_SERVER);
    // Construction alone sets the pointer; InitTable has not run yet.
    EXPECT_EQ(CTableBase::pTableBase, &table);
    EXPECT_EQ(table.settings[1], 7);
    ASSERT_EQ(table.InitTable(Link(77), 0), 1);
    EXPECT_EQ(table.GetTable().tableId(), 77);
    // The table id ends each name: Link(77) gives "G:playerNode_77". The table node has no part of
    // its own in the name, so a client built from "G" and 77 matches "G_77" below.
    const std::pair<CCommNode*, const char*> nodes[] = {
        {table.playerNode, "G:playerNode_77"},
        {table.tableNode, "G_77"},
        {table.slotStatusNode, "G:slotStatusNode_77"},
        {table.slotAllocNode, "G:slotAllocNode_77"},
        {table.jackpotUpdateNode, "G:jackpotUpdateNode_77"},
        {table.playerhistoryRequestNode, "G:playerhistoryRequestNode_77"},
    };
    for (const auto& [node, name] : nodes) {
        ASSERT_NE(node, nullptr) << name;
        EXPECT_STREQ(node->GetName(), name);
        EXPECT_STREQ(node->GetObjName(), "GServer");
        EXPECT_EQ(node->recvNDRX.GetRestartMode(), 0);
    }
    // A client node of the same name hears the server's table node.
    CCommNode client(false, "G", 77, 0, 0);
    client.SetId(0);
    ASSERT_TRUE(client.InitCommNode(CNODE_CLIENT));
    ASSERT_TRUE(SendMsg(*table.tableNode, "hi"));
    EXPECT_EQ(TakeMsg(client), "hi");

    EXPECT_EQ(table.ExitTable(), 1);
    EXPECT_EQ(table.tableNode, nullptr);
    EXPECT_EQ(table.playerConnections, nullptr);
}

TEST_F(CommonTest, FailedInitAndZeroSeats) {
    TestTable failing(1, CNODE_SERVER);
    failing.initResult = 0;
    EXPECT_EQ(failing.InitTable(Link(1), 0), 0);
    EXPECT_TRUE(Logged("CTableBase::InitTable: Init failed"));

    TestTable empty(0, CNODE_SERVER);
    // A table without seats still initialises. Seat 0 is then already out of range, so
    // AllocateSlot has to refuse it instead of indexing.
    ASSERT_EQ(empty.InitTable(Link(2), 0), 1);
    empty.ZeroPlayerBetFlags();
    EXPECT_EQ(empty.AllocateSlot(0, 5), 0);
    EXPECT_EQ(empty.ExitTable(), 1);
}

TEST_F(CommonTest, SeatTable) {
    TestTable t(3, CNODE_SERVER);
    ASSERT_EQ(t.InitTable(Link(9), 0), 1);
    // Borrowed from the table: not to be used after ExitTable, which sets playerConnections to
    // null.
    CPlayerConnection** seats = t.playerConnections;

    // AllocateSlot gives 0 for refused, 1 for a free seat taken and 2 for a seat taken from a
    // reservation. SlotStatus gives 0 for free, 1 for occupied without a reservation, and
    // otherwise the id the seat is reserved for.
    EXPECT_EQ(t.AllocateSlot(0, 500), 1);
    EXPECT_EQ(seats[0]->SlotStatus(), 1);
    EXPECT_EQ(t.AllocateSlot(0, 500), 0);  // occupied and unreserved: not even for its occupant
    EXPECT_TRUE(Logged("CPlayerConnection::AllocateConnection: Seat reserved for another player"));

    EXPECT_EQ(seats[0]->ReserveConnection(500), 1);  // his own seat, for himself
    EXPECT_EQ(seats[0]->SlotStatus(), 500);
    EXPECT_EQ(seats[0]->ReserveConnection(500), 0);
    EXPECT_EQ(seats[1]->ReserveConnection(600), 1);
    EXPECT_EQ(t.AllocateSlot(1, 700), 0);  // reserved for someone else
    EXPECT_EQ(seats[1]->ReserveConnection(700), 0);
    EXPECT_EQ(t.AllocateSlot(1, 600), 2);  // from his reservation
    EXPECT_EQ(seats[1]->reservedFor, 0);
    EXPECT_EQ(seats[2]->ReserveConnection(900), 1);
    EXPECT_EQ(seats[2]->ReserveConnection(901), 0);

    // A second seat of a player already seated: additionalSeat only after CreatePlayer.
    seats[2]->DeallocateConnection();
    EXPECT_EQ(t.AllocateSlot(2, 600), 1);
    EXPECT_EQ(t.seenAdditional, 0);
    EXPECT_EQ(seats[2]->additionalSeat, 1);

    // userName keeps 30 characters; the rest is cut off.
    seats[1]->SetUserName("a-very-long-nick-name-of-more-than-thirty");
    EXPECT_STREQ(seats[1]->userName, "a-very-long-nick-name-of-more-");
    t.DeallocateSlot(1);
    // Only the release through the table is recorded; the direct DeallocateConnection on seat 2
    // left no entry.
    EXPECT_EQ(t.deleted, std::vector<long>{1});
    EXPECT_EQ(seats[1]->SlotStatus(), 0);
    EXPECT_STREQ(seats[1]->userName, "a-very-long-nick-name-of-more-");

    t.createResult = 0;
    EXPECT_EQ(t.AllocateSlot(1, 800), 0);
    // A failed CreatePlayer must not leave player 800 on the seat.
    EXPECT_EQ(seats[1]->playerId, 0);
    EXPECT_TRUE(Logged("CTableBase::AllocateSlot: CreatePlayer failed"));

    t.SetTimeoutTime(5000, 7);
    // A total of -1 keeps the earlier one, so 7 stays while the timeout becomes 3000.
    t.SetTimeoutTime(3000, -1);
    EXPECT_EQ(t.timeOut, 3000);
    EXPECT_EQ(t.timeTotal, 7);
    t.StartTimer();
    clock.Advance(1200);
    EXPECT_EQ(t.TimeLeft(), 1800);
    clock.Advance(2000);
    // Not clamped at zero: 3000 - 1200 - 2000 = -200.
    EXPECT_EQ(t.TimeLeft(), -200);

    t.ExitTable();
    EXPECT_EQ(t.deleted, (std::vector<long>{1, 0, 1, 2}));  // every seat freed through DeletePlayer
}

TEST_F(CommonTest, PlayerDataChunksTravelBetweenTheSides) {
    TestTable server(2, CNODE_SERVER);
    TestTable client(2, CNODE_CLIENT, "Client");
    ASSERT_EQ(server.InitTable(Link(5), 0), 1);
    ASSERT_EQ(client.InitTable(Link(5), 0), 1);
    // The pointer follows the later table, so code for the server side has to go through its own
    // object here.
    EXPECT_EQ(CTableBase::pTableBase, &client);

    CCommNode& out = *server.tableNode;
    ASSERT_TRUE(out.SendInit());
    ASSERT_TRUE(ndrx::NewItem(out.sendNDRX, "Game", 1L));
    ASSERT_EQ(server.Server_SendEnableButton(0, 42, 3), 1);
    ASSERT_EQ(server.Server_SendAccountSum(0, 42, xmoney("9.5")), 1);
    ASSERT_EQ(out.SendNDRXPacket(false), 1);

    CCommNode& in = *client.tableNode;
    ASSERT_EQ(in.RecvNDRXPacket(), 1);
    // Starting extra at 9 proves that the 0 below was written by the read.
    long extra = 9, player = 0, value = 0;
    xmoney sum;
    in.recvNDRX.FirstItem();
    EXPECT_EQ(client.Client_RecvEnableButton(extra, player, value), 1);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(player, 42);
    EXPECT_EQ(value, 3);
    // The search runs forward from the cursor, so each read rewinds first. This one passes the
    // "Game" item and the EnableButton chunk.
    in.recvNDRX.FirstItem();
    EXPECT_EQ(client.Client_RecvAccountSum(extra, player, sum), 1);
    EXPECT_EQ(sum.ToString(-1, 2, xmoney::ROUND_NONE), "9.50");

    // Absent: 1 with extra -1 (the cursor is past every chunk now).
    EXPECT_EQ(CTableBase::RecvEnterPrivatePlayerData(&in, extra, player, "EnableButton"), 1);
    // The return value alone does not tell found from absent; callers have to look at extra.
    EXPECT_EQ(extra, -1);
    in.RecvNDRXFree();
}

TEST_F(CommonTest, CorruptChunkValues) {
    TestTable client(1, CNODE_CLIENT, "Client");
    ASSERT_EQ(client.InitTable(Link(5), 0), 1);
    CNDRX& in = client.tableNode->recvNDRX;
    // The x stands where the player id belongs, so the chunk is found but its head does not read.
    ASSERT_TRUE(in.Import("{ = PrivatePlayerData, EnableButton, x, 0\n EnableButton = 1\n}\n"));
    in.FirstItem();
    long extra = 0, player = 0, value = -5;
    EXPECT_EQ(CTableBase::RecvEnterPrivatePlayerData(client.tableNode, extra, player, "EnableButton"), 0);
    EXPECT_TRUE(Logged("CTableBase::RecvEnterPrivatePlayerData: NDRX data was corrupt"));
    in.FirstItem();
    EXPECT_EQ(client.Client_RecvEnableButton(extra, player, value), 1);  // no value on corrupt data
    EXPECT_EQ(value, -5);

    ASSERT_TRUE(in.Import("{ = PrivatePlayerData, EnableButton, 4, 0\n Other = 1\n}\n"));
    in.FirstItem();
    // Here the head reads and only the item is missing, which gives 0, unlike the corrupt head
    // above.
    EXPECT_EQ(client.Client_RecvEnableButton(extra, player, value), 0);  // item missing
}
