#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "basekit/foundation/process/xglobals.h"
#include "common/cards/deck.h"
#include "tests/common/testgame.h"
#include "tests/common/testtable.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Figures as the var store holds them: 4 bytes each, little-endian.
Bytes Figures(std::initializer_list<uint32_t> figures) {
    Bytes bytes;
    for (uint32_t v : figures) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    return bytes;
}

// The deck's block in a table's var store.
Bytes Stored(CDeck& deck) {
    TestGame table(1);
    table.InitVarStore();
    EXPECT_EQ(deck.Store(&table), 0);  // no caller reads it
    return Bytes(table.varStore.Data(), table.varStore.Data() + table.varStore.Size());
}

// A deck rebuilt from bytes; the result of ReStore in result.
CDeck Restored(const Bytes& bytes, int& result) {
    TestGame table(1);
    table.varStore.Load(bytes);
    CDeck deck;
    deck.Init(1, 4);  // replaced by what is read
    result = deck.ReStore(&table);
    return deck;
}

class DeckTest : public CommonTest {
protected:
    void TearDown() override {
        xRandSetNoAnswer(false);
        CommonTest::TearDown();
    }
};

}  // namespace

TEST_F(DeckTest, TwoDecksDrawnEmpty) {
    CDeck deck;
    ASSERT_EQ(deck.Init(2, 52), 1);
    EXPECT_EQ(deck.GetNumCardsLeft(), 104u);
    Bytes want = Figures({2, 52, 104, 52});
    for (uint32_t v = 0; v < 52; ++v) {
        const Bytes record = Figures({v, 2});
        want.insert(want.end(), record.begin(), record.end());
    }
    EXPECT_EQ(Stored(deck), want);

    int seen[52] = {};
    for (int i = 0; i < 104; ++i) {
        int ok = 0;
        const unsigned long card = deck.GetCard(ok);
        ASSERT_EQ(ok, 1);
        ASSERT_LT(card, 52u);
        ++seen[card];
    }
    for (int count : seen) EXPECT_EQ(count, 2);
    EXPECT_EQ(deck.GetNumCardsLeft(), 0u);
    int ok = 1;
    EXPECT_EQ(deck.GetCard(ok), 0u);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(Logged("CDeck::GetCard: No cards in list."));
    EXPECT_EQ(Stored(deck), Figures({2, 52, 0, 0}));
}

TEST_F(DeckTest, CardsPutBackAndTakenOut) {
    CDeck deck;
    ASSERT_EQ(deck.Init(1, 3), 1);
    EXPECT_EQ(deck.RemoveCard(1), 1);  // its last card: the record goes
    EXPECT_EQ(deck.AddCard(1), 1);     // and comes back at the end
    EXPECT_EQ(deck.AddCard(1), 1);     // more than the decks
    EXPECT_EQ(Stored(deck), Figures({1, 3, 4, 3, 0, 1, 2, 1, 1, 2}));
    EXPECT_EQ(deck.RemoveCard(1), 1);
    EXPECT_EQ(deck.RemoveCard(1), 1);
    EXPECT_EQ(deck.RemoveCard(1), 0);  // none left: no log
    EXPECT_FALSE(Logged("RemoveCard"));
    EXPECT_EQ(deck.RemoveCard(3), 0);
    EXPECT_TRUE(Logged("CDeck::RemoveCard: Value 3 out of range."));
    EXPECT_EQ(deck.AddCard(7), 0);
    EXPECT_TRUE(Logged("CDeck::AddCard: Value 7 out of range."));
    EXPECT_EQ(deck.GetNumCardsLeft(), 2u);

    ASSERT_EQ(deck.Init(1, 52), 1);
    int ok = 0;
    for (int i = 0; i < 3; ++i) deck.GetCard(ok);
    EXPECT_EQ(deck.GetNumCardsLeft(), 49u);

    // A drawn number whose last card it was leaves the shoe.
    ASSERT_EQ(deck.Init(1, 1), 1);
    EXPECT_EQ(deck.GetCard(ok), 0u);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Stored(deck), Figures({1, 1, 0, 0}));
}

// An emptied shoe has no cards left: what is put in afterwards is what is
// drawn.
TEST_F(DeckTest, ExitEmptiesTheShoe) {
    CDeck deck;
    ASSERT_EQ(deck.Init(2, 10), 1);
    EXPECT_EQ(deck.Exit(), 1);
    EXPECT_EQ(deck.GetNumCardsLeft(), 0u);
    ASSERT_EQ(deck.AddCard(5), 1);
    int ok = 0;
    EXPECT_EQ(deck.GetCard(ok), 5u);
    EXPECT_EQ(ok, 1);

    // No decks: an empty shoe for cards put in one by one.
    ASSERT_EQ(deck.Init(0, 10), 1);
    EXPECT_EQ(Stored(deck), Figures({0, 10, 0, 0}));
}

// Without an answer of the random source no card is dealt and the shoe
// stays as it was.
TEST_F(DeckTest, NoRandomNumberNoCard) {
    CDeck deck;
    ASSERT_EQ(deck.Init(1, 52), 1);
    const Bytes before = Stored(deck);
    xRandSetNoAnswer(true);
    int ok = 1;
    EXPECT_EQ(deck.GetCard(ok), 0u);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(deck.GetNumCardsLeft(), 52u);
    EXPECT_EQ(Stored(deck), before);
    EXPECT_TRUE(Logged("CDeck::GetCard: Failed to get a random number lower than 52."));
    xRandSetNoAnswer(false);
    deck.GetCard(ok);
    EXPECT_EQ(ok, 1);
}

TEST_F(DeckTest, CopiesOwnTheirRecords) {
    CDeck deck;
    ASSERT_EQ(deck.Init(1, 5), 1);
    CDeck copy(deck);
    CDeck assigned;
    assigned = deck;
    int ok = 0;
    deck.GetCard(ok);
    deck.RemoveCard(0);
    deck.Exit();
    EXPECT_EQ(Stored(copy), Figures({1, 5, 5, 5, 0, 1, 1, 1, 2, 1, 3, 1, 4, 1}));
    EXPECT_EQ(Stored(assigned), Stored(copy));
}

TEST_F(DeckTest, StoredAndRestored) {
    CDeck deck;
    ASSERT_EQ(deck.Init(3, 6), 1);
    deck.RemoveCard(2);
    deck.RemoveCard(2);
    deck.RemoveCard(2);
    deck.AddCard(2);
    const Bytes stored = Stored(deck);
    EXPECT_EQ(stored, Figures({3, 6, 16, 6, 0, 3, 1, 3, 3, 3, 4, 3, 5, 3, 2, 1}));
    int result = 0;
    CDeck back = Restored(stored, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(back.GetNumCardsLeft(), 16u);
    EXPECT_EQ(Stored(back), stored);
    // Followed by what the game stores after it.
    Bytes more = stored;
    more.push_back(9);
    back = Restored(more, result);
    EXPECT_EQ(Stored(back), stored);
}

// A damaged block: a wrong total is taken from the records; figures that
// cannot be leave an empty shoe.
TEST_F(DeckTest, DamagedStores) {
    int result = 0;
    CDeck deck = Restored(Figures({1, 4, 9, 2, 0, 1, 3, 2}), result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(deck.GetNumCardsLeft(), 3u);
    EXPECT_TRUE(Logged("CDeck::ReStore: 9 cards left stored, the records hold 3: taking the records."));
    int ok = 0;
    for (int i = 0; i < 3; ++i) {
        const unsigned long card = deck.GetCard(ok);
        EXPECT_EQ(ok, 1);
        EXPECT_TRUE(card == 0 || card == 3);
    }
    deck.GetCard(ok);
    EXPECT_EQ(ok, 0);

    struct Case {
        const char* name;
        Bytes bytes;
    } const cases[] = {
        {"more records than values", Figures({1, 2, 3, 3, 0, 1, 1, 1, 1, 1})},
        {"a value out of range", Figures({1, 4, 2, 2, 0, 1, 4, 1})},
        {"a count of 0", Figures({1, 4, 1, 2, 0, 1, 1, 0})},
        {"cut off", Figures({1, 4, 2, 2, 0, 1})},
        {"more cards than 32 bits count", Figures({1, 4, 0, 2, 0, 0xFFFFFFFF, 1, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deck = Restored(c.bytes, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(deck.GetNumCardsLeft(), 0u);
        EXPECT_EQ(Stored(deck), Figures({0, 0, 0, 0}));
    }
    EXPECT_TRUE(Logged("CDeck::ReStore: 3 records for 2 values, the shoe stays empty."));
    EXPECT_TRUE(Logged("CDeck::ReStore: record 1 (value 4, count 1) is damaged, the shoe stays empty."));

    EXPECT_EQ(deck.ReStore(nullptr), 0);
    EXPECT_TRUE(Logged("CDeck::ReStore: No table."));
    EXPECT_EQ(deck.Store(nullptr), 0);
    EXPECT_TRUE(Logged("CDeck::Store: No table."));
}

// One million draws from the random source, each card put back: every card
// of the shoe is equally likely (chi-square with 51 degrees of freedom,
// a true shoe lies beyond 114.5 once in a million runs).
TEST_F(DeckTest, DrawsAreUniform) {
    CDeck deck;
    ASSERT_EQ(deck.Init(1, 52), 1);
    constexpr long kDraws = 1000000;
    long seen[52] = {};
    for (long i = 0; i < kDraws; ++i) {
        int ok = 0;
        const unsigned long card = deck.GetCard(ok);
        ASSERT_EQ(ok, 1);
        ++seen[card];
        deck.AddCard(card);  // back at the end: the records keep moving
    }
    const double expected = kDraws / 52.0;
    double chiSquare = 0;
    for (long count : seen) chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chiSquare, 114.5);
}
