/*
 * Checks the limits of a slot machine's table along their whole path: read from a file when the
 * server table starts, sent as items in the table information, and received into a second
 * CSlotLimits on the client's side. SlotServer is a small server table that does this, with fixed
 * answers for the rest, and CountingSession shows whether a finished spin reaches its session.
 * Table-driven tests then feed CSlotLimits incomplete or oversized files and lists. The last test
 * covers GetCalculateCredits, which divides an amount into whole coins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/session/gamesessionbase.h"
#include "common/slot/slotlimits.h"
#include "common/slot/slotserverbase.h"
#include "tests/common/testserver.h"

namespace {

// Built from the source directory that the build defines, unlike the other limits files here,
// which are named relative to the working directory.
const std::string kFixture = std::string(CASINO_SOURCE_DIR) + "/tests/common/data/slotlimits.xrs";

// Amounts are compared as text without trailing zeros, so a coin value of 0.10 is expected as
// "0.1".
std::string Money(const xmoney& m) { return m.ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_NONE); }

// The caller gives the count, so a test can ask beyond the last coin value and see the "0" that
// stands there.
std::vector<std::string> CoinValues(const CSlotLimits& limits, long count) {
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i) out.push_back(Money(limits.GetCoinValue(i)));
    return out;
}

// Runs to the count the limits themselves report, so comparing the result checks the number of
// jackpots as well as their values.
std::vector<long> Jackpots(const CSlotLimits& limits) {
    std::vector<long> out;
    for (unsigned long i = 0; i < limits.GetNumJackpotIndexes(); ++i) out.push_back(limits.GetJackpotIndex(static_cast<long>(i)));
    return out;
}

using Texts = std::vector<std::string>;
using Longs = std::vector<long>;

// A session that counts its rounds.
class CountingSession : public GameSessionBase {
public:
    // The counter belongs to the test and is held by reference, so it has to outlive the session.
    CountingSession(unsigned long customer, int& rounds)
        : GameSessionBase(nullptr, nullptr, customer, 3, 77, 0, 0, false), rounds_(rounds) {}
    void NewRound() override { ++rounds_; }

private:
    int& rounds_;
};

// A slot machine's server table: reads its limits at start and sends them
// as its table information.
class SlotServer : public CSlotServerBase {
public:
    explicit SlotServer(const std::string& limitsFile) : limits(limitsFile.c_str()) {}
    // The table is closed here because virtual calls made from a base class destructor would no
    // longer reach this class's overrides, ServerExit among them. A server whose tableNode is null
    // has nothing to close.
    ~SlotServer() override {
        if (tableNode) ExitTable();
    }
    long GetNumSlots() override { return 1; }
    const char* GetGameName() override { return "G"; }
    long CreateGamePlayer(long, long) override { return 1; }
    void DeleteGamePlayer(long) override {}
    void OnNewRound() override {}
    // The limits are read before the default index is set: without coin values
    // SetDefaultCoinValueIndex stores 0, so the other order would lose the 2. Returning 0 makes
    // InitTable fail.
    long ServerInit() override {
        if (!limits.Read()) return 0;
        limits.SetDefaultCoinValueIndex(2);
        return 1;
    }
    long ServerExit() override { return 1; }
    long GameHandler() override { return 1; }
    // The chain stops at the first step that fails, so nothing is sent unless the packet was begun
    // and the limits were put into it. The result is 1 only when the send itself returned 1.
    long SendTableInfo() override {
        return tableNode->SendInit() && limits.Send(&tableNode->sendNDRX) && tableNode->SendNDRXPacket(false) == 1;
    }
    long CheckForBets() override { return 1; }
    void ResetSlotData(long) override {}
    void AddGameSpecData() override {}
    long StoreGameServer() override { return 1; }
    long RestoreGameServer() override { return 1; }
    xmoney GetPendingCash(unsigned long) override { return xmoney(0); }
    long LeaveAsCrash(long) override { return 0; }
    xmoney GetMinBet() override { return xmoney(1); }
    DefaultGameSettingsReader& GetDefaultGameSettingsReader() override { return reader; }
    using CSlotServerBase::HandleSpinFinished;

    CSlotLimits limits;

private:
    NoDefaults reader;
};

class SlotLimitsTest : public ServerTableTest {};

} // namespace

TEST_F(SlotLimitsTest, ServerTableReadsTheFileAndTheClientReceivesIt) {
    SlotServer server(kFixture);
    ASSERT_EQ(server.InitTable(CGameLink(77, 3, TABLETYPE_PRIVATE, 0), 0), 1);
    Client table(77);
    ASSERT_EQ(server.SendTableInfo(), 1);

    ASSERT_TRUE(table.node.IsDataAvailable(false));
    ASSERT_TRUE(table.node.RecvNDRXPacket());
    // The exact text fixes the order of the items as well as their values; COIN_VALUE_INDEX is the
    // 2 that ServerInit set.
    EXPECT_EQ(Text(table.node.recvNDRX),
              "NUM_COIN_VALUES = 5\n"
              "COIN_VALUES = { 0.01, 0.05, 0.1, 0.25, 1}\n"
              "COIN_VALUE_INDEX = 2\n"
              "NUM_JACKPOT_INDEXES = 2\n"
              "JACKPOT_INDEXES = { 3, 7}\n"
              "CurrencyShortBitmapWidth = 12\n"
              "CurrencyLongBitmapWidth = 30\n");
    // The name is not opened: this object gets its values from the received list and does not call
    // Read.
    CSlotLimits client("any");
    ASSERT_EQ(client.Recieve(&table.node.recvNDRX), 1);
    table.node.RecvNDRXFree();
    // Asks for six values of a list of five. This runs after RecvNDRXFree, so the limits must have
    // kept values of their own.
    EXPECT_EQ(CoinValues(client, 6), (Texts{"0.01", "0.05", "0.1", "0.25", "1", "0"}));
    EXPECT_EQ(Jackpots(client), (Longs{3, 7}));
    EXPECT_EQ(client.GetDefaultCoinValueIndex(), 2u);
    EXPECT_EQ(client.GetCurrencyBitmapWidth(false), 12);
    EXPECT_EQ(client.GetCurrencyBitmapWidth(true), 30);
}

TEST_F(SlotLimitsTest, AMissingFileEndsTheTable) {
    SlotServer server("missing.xrs");
    // ServerInit returns 0 when Read fails, and InitTable passes the failure on.
    EXPECT_EQ(server.InitTable(CGameLink(77, 3, TABLETYPE_PRIVATE, 0), 0), 0);
    EXPECT_TRUE(Logged("Unable to read limits file missing.xrs"));
}

TEST_F(SlotLimitsTest, SpinFinishedStartsTheSessionsNextRound) {
    SlotServer server(kFixture);
    int rounds = 0;
    // The key in the server's map is the customer's number, the same one HandleSpinFinished is
    // called with.
    server.sessions[500] = new CountingSession(500, rounds);
    server.HandleSpinFinished(501);  // no session: nothing
    EXPECT_EQ(rounds, 0);
    server.HandleSpinFinished(500);
    EXPECT_EQ(rounds, 1);
}

// Each case gives a file's contents and what is left in the limits afterwards. Missing bitmap
// widths do not make Read fail: they stay at 1 and are logged. A missing count or array does, but
// what was read before it remains.
TEST_F(SlotLimitsTest, LimitsFiles) {
    struct Case {
        const char* data;
        int result;
        Texts coins;
        Longs jackpots;
        long shortWidth, longWidth;
        // Null means that the log is not looked at, not that it must be empty.
        const char* log;
    };
    const Case cases[] = {
        // Without "NUM_JACKPOT_INDEXES" there are as many as coin values.
        {" NUM_COIN_VALUES = 2\n COIN_VALUES = { 1, 2 }\n JACKPOT_INDEXES = { 5, 6 }\n", 1, {"1", "2"}, {5, 6}, 1,
         1, "Could not read CurrencyShortBitmapWidth"},
        {" NUM_COIN_VALUES = 1\n COIN_VALUES = { 1 }\n JACKPOT_INDEXES = { 5 }\n CurrencyShortBitmapWidth = 4\n", 1,
         {"1"}, {5}, 4, 1, "Could not read CurrencyLongBitmapWidth"},
        // The items may stand in any order in the file.
        {" JACKPOT_INDEXES = { 9 }\n NUM_JACKPOT_INDEXES = 1\n COIN_VALUES = { 0.5, 2 }\n NUM_COIN_VALUES = 2\n", 1,
         {"0.5", "2"}, {9}, 1, 1, nullptr},
        {" COIN_VALUES = { 1 }\n JACKPOT_INDEXES = { 5 }\n", 0, {}, {}, 1, 1, nullptr},
        // A short array: read as far as it goes.
        {" NUM_COIN_VALUES = 2\n COIN_VALUES = { 1 }\n JACKPOT_INDEXES = { 5, 6 }\n", 0, {"1", "0"}, {0, 0}, 1, 1,
         nullptr},
        {" NUM_COIN_VALUES = 1\n COIN_VALUES = { 1 }\n", 0, {"1"}, {0}, 1, 1, nullptr},
        {" NUM_COIN_VALUES = 65536\n COIN_VALUES = { 1 }\n JACKPOT_INDEXES = { 5 }\n", 0, {}, {}, 1, 1,
         "CSlotLimits: Too many coin values (65536) or jackpot indexes (65536)"},
        {" NUM_COIN_VALUES = 1\n NUM_JACKPOT_INDEXES = 4000000000\n", 0, {}, {}, 1, 1,
         "CSlotLimits: Too many coin values (1) or jackpot indexes (4000000000)"},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file, and its lines are wrapped in the "Data" section
        // that Read looks for.
        testenv::WriteFile("limits.xrs", std::string("{ = Data\n") + c.data + "}\n");
        CSlotLimits limits("limits.xrs");
        EXPECT_EQ(limits.Read(), c.result) << c.data;
        EXPECT_EQ(CoinValues(limits, static_cast<long>(c.coins.size())), c.coins) << c.data;
        // One past the expected values must read as 0, for failed reads as well.
        EXPECT_EQ(Money(limits.GetCoinValue(static_cast<long>(c.coins.size()))), "0") << c.data;
        EXPECT_EQ(Jackpots(limits), c.jackpots) << c.data;
        EXPECT_EQ(limits.GetCurrencyBitmapWidth(false), c.shortWidth) << c.data;
        EXPECT_EQ(limits.GetCurrencyBitmapWidth(true), c.longWidth) << c.data;
        if (c.log) {
            EXPECT_TRUE(Logged(c.log)) << c.log;
        }
    }
    // A file that exists but has no "Data" section gives the same message as a missing one.
    testenv::WriteFile("nodata.xrs", "{ = Other\n}\n");
    CSlotLimits limits("nodata.xrs");
    EXPECT_EQ(limits.Read(), 0);
    EXPECT_TRUE(Logged("Unable to read limits file nodata.xrs"));
}

// The same idea for lists from the wire. Unlike in the file, the default index is required: the
// third case lacks it and fails, though its coin value 3 has already been taken over.
TEST_F(SlotLimitsTest, ReceivedLists) {
    struct Case {
        const char* text;
        int result;
        Texts coins;
        unsigned long index;
    };
    const Case cases[] = {
        {"NUM_COIN_VALUES = 2\nCOIN_VALUES = { 1, 2}\nCOIN_VALUE_INDEX = 1\nNUM_JACKPOT_INDEXES = 1\n"
         "JACKPOT_INDEXES = { 4}\n",
         1, {"1", "2"}, 1},
        // Without "NUM_JACKPOT_INDEXES" as many jackpots as coins are read.
        {"NUM_COIN_VALUES = 1\nCOIN_VALUES = { 3}\nCOIN_VALUE_INDEX = 0\nJACKPOT_INDEXES = { 4}\n", 1, {"3"}, 0},
        {"NUM_COIN_VALUES = 1\nCOIN_VALUES = { 3}\nJACKPOT_INDEXES = { 4}\n", 0, {"3"}, 0},
        {"NUM_COIN_VALUES = 2\nCOIN_VALUES = { 3}\nCOIN_VALUE_INDEX = 0\nJACKPOT_INDEXES = { 4, 5}\n", 0,
         {"3", "0"}, 0},
        // Counts the list cannot hold are refused before anything is made.
        {"NUM_COIN_VALUES = 4294967295\n", 0, {}, 0},
        {"NUM_COIN_VALUES = 1\nNUM_JACKPOT_INDEXES = 65536\n", 0, {}, 0},
    };
    for (const Case& c : cases) {
        CNDRX items;
        ASSERT_TRUE(items.Import(c.text));
        items.RestartMode(0);
        items.NextItem();  // the cursor anywhere: the list is read from its first item
        CSlotLimits limits("x");
        EXPECT_EQ(limits.Recieve(&items), c.result) << c.text;
        EXPECT_EQ(CoinValues(limits, static_cast<long>(c.coins.size())), c.coins) << c.text;
        EXPECT_EQ(limits.GetDefaultCoinValueIndex(), c.index) << c.text;
    }
    CSlotLimits limits("x");
    // Both directions refuse a null list by returning 0.
    EXPECT_EQ(limits.Recieve(nullptr), 0);
    EXPECT_EQ(limits.Send(nullptr), 0);
}

TEST_F(SlotLimitsTest, IndexesAndCopies) {
    CSlotLimits limits(kFixture.c_str());
    EXPECT_EQ(Money(limits.GetCoinValue(0)), "0");  // nothing read yet
    limits.SetDefaultCoinValueIndex(3);
    EXPECT_EQ(limits.GetDefaultCoinValueIndex(), 0u);  // no coin values: 0
    ASSERT_EQ(limits.Read(), 1);
    struct Case {
        long index;
        unsigned long stored;
    };
    // With five coin values the highest index is 4: 5 and 7 are brought down to it, and -1 leaves
    // 4 stored too.
    for (const Case& c : {Case{2, 2}, Case{4, 4}, Case{5, 4}, Case{7, 4}, Case{-1, 4}}) {
        limits.SetDefaultCoinValueIndex(c.index);
        EXPECT_EQ(limits.GetDefaultCoinValueIndex(), c.stored) << c.index;
    }
    EXPECT_EQ(Money(limits.GetCoinValue(-1)), "0");
    EXPECT_EQ(Money(limits.GetCoinValue(5)), "0");
    EXPECT_EQ(limits.GetJackpotIndex(-1), 0);
    EXPECT_EQ(limits.GetJackpotIndex(2), 0);

    // The copy is made before limits is overwritten. Had the two shared their arrays, the
    // assignment would show in the copy, which must still hold five values and index 4.
    CSlotLimits copy = limits;
    testenv::WriteFile("other.xrs",
                       "{ = Data\n NUM_COIN_VALUES = 1\n COIN_VALUES = { 9 }\n JACKPOT_INDEXES = { 1 }\n}\n");
    CSlotLimits other("other.xrs");
    ASSERT_EQ(other.Read(), 1);
    limits = other;
    EXPECT_EQ(CoinValues(limits, 2), (Texts{"9", "0"}));
    EXPECT_EQ(CoinValues(copy, 5), (Texts{"0.01", "0.05", "0.1", "0.25", "1"}));
    EXPECT_EQ(copy.GetDefaultCoinValueIndex(), 4u);
}

// Credits are whole coins, rounded down: 3.47 at 0.05 is 69.4 and gives 69. Negative amounts and
// coin values of 0 or less give 0. The result stops at 4294967295, which 9999999999 at 0.01 would
// exceed. Coin values the function does not know are logged but still divided, so 1 at 0.03 gives
// 33.
TEST_F(SlotLimitsTest, Credits) {
    struct Case {
        const char* amount;
        const char* coinValue;
        unsigned long credits;
        bool logged;
    };
    // Other coin values than the table's divide exactly: an exact quotient
    // loses no coin.
    const Case cases[] = {
        {"3.47", "0.05", 69, false}, {"3", "2", 1, false},         {"1", "0.03", 33, true},
        {"0.99", "0.01", 99, false}, {"0.999", "0.01", 99, false}, {"1", "0.10", 10, false},
        {"1", "0.1", 10, false},     {"0.75", "0.25", 3, false},   {"12.34", "0.20", 61, false},
        {"1.99", "0.5", 3, false},   {"7.99", "1", 7, false},      {"49.99", "5", 9, false},
        {"99.99", "10", 9, false},   {"250", "100", 2, false},     {"5", "0", 0, true},
        {"5", "-1", 0, true},        {"-5", "1", 0, false},        {"9999999999", "0.01", 4294967295ul, false},
        {"0.3", "0.1", 3, false},    {"0.3", "0.02", 15, false},   {"3.00", "0.30", 10, true},
        {"0.30", "0.03", 10, true},  {"4.50", "0.15", 30, true},   {"0.90", "0.30", 3, true},
        {"0.89", "0.30", 2, true},   {"-0.90", "0.30", 0, true},   {"0.000000003", "0.000000001", 3, true},
    };
    // Counts the messages in the whole log file. Moving one character past each match lets the
    // search find the next one instead of the same again.
    const auto errors = [] {
        const std::string log = testenv::ReadFile("logs/log.txt");
        size_t count = 0;
        for (size_t at = 0; (at = log.find("We cant calculate with this coinvalue", at)) != std::string::npos; ++at) {
            ++count;
        }
        return count;
    };
    for (const Case& c : cases) {
        // The log keeps the messages of earlier cases, so a case is judged by how many it adds:
        // one or none.
        const size_t before = errors();
        EXPECT_EQ(GetCalculateCredits(xmoney(c.amount), xmoney(c.coinValue)), c.credits)
            << c.amount << " at " << c.coinValue;
        EXPECT_EQ(errors() - before, c.logged ? 1u : 0u) << c.amount << " at " << c.coinValue;
    }
}
