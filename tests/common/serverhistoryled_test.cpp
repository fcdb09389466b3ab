/*
 * Follows a history board from a new result to the table's clients, into the variable store and
 * back, and through a player's crash. New symbols enter at place 0 and push the older ones back,
 * and places not yet used hold the last symbol. CardGame stores a shoe and a board together, so
 * the crash test can compare the state restored in a second table with the one saved by the first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/cards/deck.h"
#include "common/history/serverhistoryled.h"
#include "tests/common/testserver.h"

using namespace protocol;

namespace {

using History = std::vector<unsigned long>;

// Copies the places into a vector, so the result stays valid after the board changes or is
// destroyed.
History Of(const CHistoryLed& led) { return History(led.GetHistory(), led.GetHistory() + led.GetLength()); }

// Every "WinHistoryArray" the client received, one per message.
std::vector<History> Received(CCommNode& node) {
    std::vector<History> all;
    // Packets without the array are skipped, but each one received is freed before the next is
    // read.
    while (node.IsDataAvailable(false) && node.RecvNDRXPacket()) {
        long n = 0;
        if (node.recvNDRX.FindItem("WinHistoryArray") && node.recvNDRX.GetNumArrayItems(0, &n)) {
            History history(static_cast<size_t>(n));
            if (node.recvNDRX.GetULongArray(0, history.data(), n)) all.push_back(history);
        }
        node.RecvNDRXFree();
    }
    return all;
}

// A table whose game keeps a shoe and a history board with its reconnect
// data.
class CardGame : public TestServer {
public:
    CardGame() : TestServer(2) {
        makeDb = [] { return new CountingRawDb; };
    }
    long StoreGameServer() override {
        // The shoe goes into the store before the board, and RestoreGameServer has to read them in
        // the same order, since the stored bytes carry no names to find them by.
        deck.Store(this);
        board.StoreHistory(this);
        return 1;
    }
    long RestoreGameServer() override { return deck.ReStore(this) && board.RestoreHistory(this); }
    // One round's result, sent to the table.
    int Result(unsigned long symbol) {
        // AddSymbolToHistory writes into the packet that SendInit has begun, so the order is
        // begin, add, send. A failure to begin or to send gives 0.
        if (!tableNode->SendInit()) return 0;
        const int sent = board.AddSymbolToHistory(symbol, tableNode);
        return tableNode->SendNDRXPacket(false) == 1 ? sent : 0;
    }
    CDeck deck;
    CServerHistoryLed board;
};

// A board whose results are added without sending them.
class QuietBoard : public CServerHistoryLed {
public:
    using CServerHistoryLed::UpdateWinHistory;
};

class ServerHistoryLedTest : public ServerTableTest {};

}  // namespace

TEST_F(ServerHistoryLedTest, ResultsSentToTheTable) {
    CardGame t;
    OpenReady(t);
    Client table(77);
    table.Drain();
    // Five places with symbols 0 to 36; the unused places therefore start as 36.
    ASSERT_TRUE(t.board.Create(5, 37));
    EXPECT_EQ(t.Result(7), 1);
    EXPECT_EQ(t.Result(0), 1);
    EXPECT_EQ(t.Result(36), 1);
    const std::vector<History> sent = Received(table.node);
    ASSERT_EQ(sent.size(), 3u);
    // After 7 the four older places still hold 36. Adding 0 and then 36 shifts the 7 to place 2,
    // giving 36, 0, 7, 36, 36.
    EXPECT_EQ(sent[0], History({7, 36, 36, 36, 36}));
    EXPECT_EQ(sent[2], History({36, 0, 7, 36, 36}));
    EXPECT_EQ(Of(t.board), sent[2]);

    // A symbol out of range: nothing changes and nothing is sent.
    ASSERT_TRUE(t.tableNode->SendInit());
    // 37 is one past the last symbol. The call still returns 1, so the return value does not tell
    // whether the symbol was taken.
    EXPECT_EQ(t.board.AddSymbolToHistory(37, t.tableNode), 1);
    EXPECT_EQ(Text(t.tableNode->sendNDRX).find("WinHistoryArray"), std::string::npos);
    ASSERT_EQ(t.tableNode->SendNDRXPacket(false), 1);
    EXPECT_TRUE(Received(table.node).empty());
    EXPECT_EQ(Of(t.board), History({36, 0, 7, 36, 36}));

    EXPECT_EQ(t.board.SendHistory(nullptr), 0);
    EXPECT_TRUE(Logged("CServerHistoryLed::SendHistory: Can't add symbols to packet"));
}

TEST_F(ServerHistoryLedTest, StoredRestoredAndCopied) {
    QuietBoard board;
    ASSERT_TRUE(board.Create(4, 10));
    board.UpdateWinHistory(3);
    TestGame table(1);
    table.InitVarStore();
    EXPECT_EQ(board.StoreHistory(&table), 1);
    const std::vector<unsigned char> bytes(table.varStore.Data(), table.varStore.Data() + table.varStore.Size());
    // Each place takes four bytes, lowest byte first: the 3 just added, then three unused places
    // holding 9, the last of ten symbols.
    EXPECT_EQ(bytes, std::vector<unsigned char>({3, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0}));

    CServerHistoryLed back;
    ASSERT_TRUE(back.Create(4, 10));
    table.varStore.Load(bytes);
    EXPECT_EQ(back.RestoreHistory(&table), 1);
    EXPECT_EQ(Of(back), History({3, 9, 9, 9}));

    // A stored symbol out of range becomes the last symbol.
    table.varStore.Load({12, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0});
    // Both 12 and the four 0xFF bytes lie above 9 and are replaced by 9, while 1 and 2 are kept.
    // The call succeeds all the same.
    EXPECT_EQ(back.RestoreHistory(&table), 1);
    EXPECT_EQ(Of(back), History({9, 1, 9, 2}));
    EXPECT_TRUE(Logged("CServerHistoryLed::RestoreHistory: symbol 12 at place 0 out of range, taking 9"));
    EXPECT_EQ(back.RestoreHistory(nullptr), 0);

    // Copies have their own places.
    CServerHistoryLed copy(back);
    CServerHistoryLed assigned;
    assigned = back;
    // The source is destroyed before the copies are compared, so places shared with it would show
    // up here.
    back.Destroy();
    EXPECT_EQ(Of(copy), History({9, 1, 9, 2}));
    EXPECT_EQ(Of(assigned), History({9, 1, 9, 2}));
    EXPECT_EQ(assigned.GetNumSymbols(), 10u);
    CServerHistoryLed empty(back);
    EXPECT_EQ(empty.GetLength(), 0u);
}

// A crashed player's round keeps the shoe and the board: the table opened
// for him restores both.
TEST_F(ServerHistoryLedTest, ShoeAndBoardSurviveACrash) {
    std::vector<unsigned char> shoe;
    History board;
    {
        CardGame t;
        OpenReady(t);
        t.SetBetTimeout(5);
        t.Seat(0, 500);
        t.Seat(1, 600);
        // The first pass takes the idle table to a new round, the second to collecting bets, the
        // state in which the player crashes.
        t.ServerHandler();
        t.ServerHandler();
        ASSERT_EQ(t.serverState, SERVERTABLECHECKBETS);
        ASSERT_EQ(t.deck.Init(6, 52), 1);
        int ok = 0;
        // Twenty drawn cards set this shoe apart from a new one, so a restore that merely began a
        // fresh shoe would fail the comparison.
        for (int i = 0; i < 20; ++i) t.deck.GetCard(ok);
        ASSERT_TRUE(t.board.Create(8, 37));
        t.Result(17);
        t.Result(4);
        t.InitVarStore();
        t.deck.Store(&t);
        shoe.assign(t.varStore.Data(), t.varStore.Data() + t.varStore.Size());
        board = Of(t.board);
        // The shoe and board were copied beforehand for the comparison. The table itself ends with
        // this block, so the next one cannot take anything from its members.
        ASSERT_EQ(t.DoReconnect(500), 1);
    }
    CardGame r;
    r.SetReserveId(500);
    r.SetRestoreMode(1);
    ASSERT_EQ(Open(r), 1);
    // The board needs its size and symbol range before the restore, which only fills existing
    // places; both match the crashed table's board.
    ASSERT_TRUE(r.board.Create(8, 37));
    Client alloc(77, ":slotAllocNode"), own(77, 500);
    // The join goes in two steps, the time difference first and the reconnect request second, with
    // one handler pass for each.
    ASSERT_TRUE(alloc.Send([](CNDRX& out) { return AddJoinStep(out, kRequestTimeDiff, 500); }));
    ASSERT_EQ(r.ServerHandler(), 1);
    ASSERT_TRUE(alloc.Send([](CNDRX& out) { return AddJoinStep(out, kRequestReconnect, 500); }));
    ASSERT_EQ(r.ServerHandler(), 1);
    // Six decks of 52 make 312 cards, and 20 are drawn, so 292 must be left.
    EXPECT_EQ(r.deck.GetNumCardsLeft(), 6u * 52 - 20);
    r.InitVarStore();
    r.deck.Store(&r);
    EXPECT_EQ(std::vector<unsigned char>(r.varStore.Data(), r.varStore.Data() + r.varStore.Size()), shoe);
    EXPECT_EQ(Of(r.board), board);
    EXPECT_EQ(board[0], 4u);
}
