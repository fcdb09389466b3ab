/*
 * Checks CPokerCalc in two ways: against tables of hands with worked-out results, and in long runs
 * against the plain counting evaluator of the tests. A hand goes as text through Cards into
 * BestHand, which sets the category and returns the value. The rest value and the sorted cards
 * stay in the calculator and have to be read before its next evaluation. Evaluate collects all
 * four in one record, with the sorted cards turned back into text. Several tests reuse one
 * calculator from hand to hand, so anything left over from an earlier hand shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/cards/pokercalc.h"
#include "tests/common/pokerreference.h"
#include "tests/common/testtable.h"

namespace {

// "As Td 2c": rank A 2-9 T J Q K, suit c d h s (0 to 3).
std::vector<cardarray> Cards(const std::string& text) {
    // The position of a letter in its string is the number the calculator works with, so the order
    // of the letters matters: "Td" gives suit 1 and rank 9.
    const std::string ranks = "A23456789TJQK", suits = "cdhs";
    std::vector<cardarray> cards;
    // A card takes two characters and one separator, hence the step of 3. The bound i + 1 makes an
    // empty text give no cards and drops a lone last character.
    for (size_t i = 0; i + 1 < text.size(); i += 3) {
        cards.push_back({static_cast<long>(suits.find(text[i + 1])), static_cast<long>(ranks.find(text[i]))});
    }
    return cards;
}

// The reverse of Cards. Ranks and suits index the strings unchecked, so the cards must be in range
// (rank 0 to 12, suit 0 to 3).
std::string CardsText(const cardarray* cards, long n) {
    const std::string ranks = "A23456789TJQK", suits = "cdhs";
    std::string text;
    for (long i = 0; i < n; ++i) {
        if (i) text += ' ';
        text += ranks[static_cast<size_t>(cards[i].value)];
        text += suits[static_cast<size_t>(cards[i].type)];
    }
    return text;
}

std::string Sorted(const CPokerCalc& calc) {
    // Nine places hold the largest hand, four hole cards and five of the board. GetSortedCards
    // fills the array and returns how many cards it wrote, 0 after a refused call, which gives an
    // empty text.
    cardarray out[9];
    return CardsText(out, calc.GetSortedCards(out));
}

// A snapshot of one evaluation; it stays as it is when the calculator goes on to another hand.
struct Evaluation {
    long category;
    long value;
    long rest;
    std::string sorted;
};

// The optional arguments stand in another order than in BestHand: here twoHoleCards comes first,
// there it is last.
Evaluation Evaluate(CPokerCalc& calc, const std::string& text, int twoHoleCards = 0, long upCardsOnly = 0,
                    long aceLow = 0) {
    const std::vector<cardarray> cards = Cards(text);
    // No category is -1, so a BestHand that leaves the category unset fails the comparison.
    long category = -1;
    const long value =
        calc.BestHand(cards.data(), static_cast<long>(cards.size()), category, upCardsOnly, aceLow, twoHoleCards);
    // BestHand has to run in a statement of its own before this list: the list is evaluated from
    // left to right and would otherwise read the category before it is set.
    return {category, value, calc.GetRestValue(), Sorted(calc)};
}

// A rank r counts as the bit 1 << r. An ace has rank 0 in the cards but counts as bit 13 when it
// plays high, just above the king's bit 12.
constexpr long kAce = 1 << 13;
constexpr long kKing = 1 << 12;

class PokerCalcTest : public CommonTest {};

}  // namespace

TEST_F(PokerCalcTest, HandsOfEveryCategory) {
    struct Case {
        const char* name;
        const char* cards;
        // The value is a base for the category plus the bits of the cards that make the hand; the
        // rest adds up the side cards that fill it to five. Kc Ks Qh 8c 7h gives 0x100000 + 2 *
        // 0x1000 and the rest 0x800 + 0x80 + 0x40. In a full house the factor 3000 puts the three
        // cards first: the smallest step between two triples, 3000 * 3 * 2 = 18000, is more than
        // the largest pair's part, 2 * 8192 = 16384.
        long category, value, rest;
        // The cards of the hand come first, then the unused ones from high to low, with equal
        // ranks in the suit order s h d c. In a five-high straight the ace stands last of the
        // five, as it counts 1 there: 0x1F is 1 + 2 + 4 + 8 + 16.
        const char* sorted;
    } const cases[] = {
        {"five-high straight", "Ah 2c 3d 4s 5h", 5, 0x80001F, 0, "5h 4s 3d 2c Ah"},
        {"six-high straight", "2c 3d 4s 5h 6c", 5, 0x80003E, 0, "6c 5h 4s 3d 2c"},
        {"five-high straight flush", "Ah 2h 3h 4h 5h", 9, 0x1000001F, 0, "5h 4h 3h 2h Ah"},
        {"royal flush", "Ts Js Qs Ks As 2c 2d", 10, 0x20003E00, 0, "As Ks Qs Js Ts 2d 2c"},
        {"king-high straight flush", "9d Td Jd Qd Kd Ac 3c", 9, 0x10001F00, 0, "Kd Qd Jd Td 9d Ac 3c"},
        {"the highest straight of seven cards", "3c 4d 5h 6s 7c 8d 2h", 5, 0x800000 + 0xF8, 0, "8d 7c 6s 5h 4d 3c 2h"},
        {"the wheel beside a pair", "Ac 2d 3h 4s 5c 5d Kh", 5, 0x80001F, 0, "5d 4s 3h 2d Ac Kh 5c"},
        {"flush of six cards: the five highest", "2h 9h Kh 4h Jh 7h Ac", 6,
         0x1000000 + 0x1000 + 0x400 + 0x100 + 0x40 + 0x8, 0, "Kh Jh 9h 7h 4h Ac 2h"},
        {"four of a kind, the highest other card", "9c 9d 9h 9s 2c Qd 5h", 8, 0x8000000 + 4 * 0x100, 0x800,
         "9s 9h 9d 9c Qd 5h 2c"},
        {"two threes: full house of the higher", "8c 8d 8h 5c 5d 5s Kh", 7, 3000 * 3 * 0x80 + 0x2000000 + 2 * 0x10, 0,
         "8h 8d 8c 5s 5d Kh 5c"},
        {"aces full of kings", "Ac Ad Ah Kc Kd", 7, 3000 * 24576 + 0x2000000 + 8192, 0, "Ah Ad Ac Kd Kc"},
        {"three pairs: the third pair's card is the kicker", "Kc Kd 9h 9s 5c 5d 2h", 3,
         0x200000 + 2 * kKing + 2 * 0x100, 0x10, "Kd Kc 9s 9h 5d 5c 2h"},
        {"two pairs", "Kc Kd 9h 9s Ac", 3, 0x200000 + 2 * kKing + 2 * 0x100, kAce, "Kd Kc 9s 9h Ac"},
        {"three of a kind", "7c 7d 7h Ks 2c 4d Jh", 4, 0x400000 + 3 * 0x40, kKing + 0x400, "7h 7d 7c Ks Jh 4d 2c"},
        {"one pair, equal ranks by suit", "Kc Qh Ks 2d 7h 8c", 2, 0x100000 + 2 * kKing, 0x800 + 0x80 + 0x40,
         "Ks Kc Qh 8c 7h 2d"},
        {"nothing", "Th 8c 6d 4s 2h", 0, 0x200, 0x80 + 0x20 + 0x8 + 0x2, "Th 8c 6d 4s 2h"},
        {"high card jack", "Jh 8c 6d 4s 2h 3c", 1, 0x80000 + 0x400, 0x80 + 0x20 + 0x8 + 0x4, "Jh 8c 6d 4s 3c 2h"},
        {"a single ace", "As", 1, 0x82000, 0, "As"},
        {"two cards of a pair", "4c 4h", 2, 0x100000 + 2 * 0x8, 0, "4h 4c"},
        {"four cards, two pairs", "4c 4h Kd Kc", 3, 0x200000 + 2 * kKing + 2 * 0x8, 0, "Kd Kc 4h 4c"},
    };
    CPokerCalc calc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Evaluation e = Evaluate(calc, c.cards);
        EXPECT_EQ(e.category, c.category);
        // Values are sums of bits, so a failure also prints the value in hexadecimal, where the
        // base and the ranks can be told apart.
        EXPECT_EQ(e.value, c.value) << std::hex << e.value;
        EXPECT_EQ(e.rest, c.rest) << std::hex << e.rest;
        EXPECT_EQ(e.sorted, c.sorted);
    }
}

TEST_F(PokerCalcTest, AceLowValueAndUpCards) {
    CPokerCalc calc;
    // 13 keeps the ace high: no five-high straight.
    Evaluation e = Evaluate(calc, "Ah 2c 3d 4s 5h", 0, 0, 13);
    EXPECT_EQ(e.category, 1);
    // The ace counts high: 0x80000 for a high card of jack or better plus 0x2000 for the ace.
    EXPECT_EQ(e.value, 0x82000);

    // Only the third to sixth cards: the aces and the seventh card do not count.
    e = Evaluate(calc, "Ac Ad 9h 9s 4c 2d Kh", 0, 1);
    EXPECT_EQ(e.category, 2);
    EXPECT_EQ(e.value, 0x100000 + 2 * 0x100);
    // Four cards are counted, so the pair of nines has two side cards beside it, the four (0x8)
    // and the two (0x2), not three.
    EXPECT_EQ(e.rest, 0x8 + 0x2);
    EXPECT_EQ(e.sorted, "9s 9h 4c 2d");
    e = Evaluate(calc, "Ac Ad 9h", 0, 1);
    EXPECT_EQ(e.sorted, "9h");
    e = Evaluate(calc, "Ac Ad", 0, 1);  // no up cards yet
    EXPECT_EQ(e.category, 0);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.sorted, "");
    // The up cards are not taken in the two-hole-card mode.
    e = Evaluate(calc, "Ac Ad 9h 9s 4c 2d Kh", 1, 1);
    EXPECT_EQ(e.category, 2);
    // The first four cards are hole cards in this mode and just two of them play, so the aces
    // cannot join the nines for two pairs.
    EXPECT_EQ(e.value, 0x100000 + 2 * kAce);
}

TEST_F(PokerCalcTest, TwoHoleCards) {
    struct Case {
        const char* name;
        const char* cards;  // four hole cards, then the board
        // Exactly two hole cards play. With four nines on the board three of them count, 3 *
        // 0x100, and the rest comes from the hole cards 8 and 7; the king on the board cannot
        // replace either.
        long category, value, rest;
        // After the hand come the unused board cards from high to low, then the unused hole cards
        // in the order they were dealt: "Js 9s" and then "7h 8d" in the first case.
        const char* sorted;
    } const cases[] = {
        {"two suited hole cards and three of the board's five", "2s 3s 7h 8d As Ks Qs Js 9s", 6,
         0x1000000 + kAce + kKing + 0x800 + 0x4 + 0x2, 0, "As Ks Qs 3s 2s Js 9s 7h 8d"},
        {"the five-high straight, not the board's kings", "Ah 2c 7d 8s 3h 4d 5c Kh Ks", 5, 0x80001F, 0,
         "5c 4d 3h 2c Ah Ks Kh 7d 8s"},
        {"a pair of the board with the best two hole cards", "7c 8d 2h 3s Ah Ad Kc Qd Jh", 2, 0x100000 + 2 * kAce,
         0x10C0, "Ah Ad Kc 8d 7c Qd Jh 2h 3s"},
        {"four of a kind of two hole cards and two board cards", "9c 9d 2h 3s 9h 9s Kc Qd Jh", 8, 0x8000000 + 4 * 0x100,
         kKing, "9s 9h 9d 9c Kc Qd Jh 2h 3s"},
        {"four of a kind on the board plays as three", "2h 3s 7c 8d 9c 9d 9h 9s Kc", 4, 0x400000 + 3 * 0x100,
         0x80 + 0x40, "9s 9h 9d 8d 7c Kc 9c 2h 3s"},
        {"no board: the two best hole cards", "7c Kd Kh 3s", 2, 0x100000 + 2 * kKing, 0, "Kh Kd 7c 3s"},
        {"two board cards: all of them", "7c Kd Qh 3s Kc 2d", 2, 0x100000 + 2 * kKing, 0x800 + 0x2,
         "Kd Kc Qh 2d 7c 3s"},
    };
    CPokerCalc calc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Evaluation e = Evaluate(calc, c.cards, 1);
        EXPECT_EQ(e.category, c.category);
        EXPECT_EQ(e.value, c.value) << std::hex << e.value;
        EXPECT_EQ(e.rest, c.rest) << std::hex << e.rest;
        EXPECT_EQ(e.sorted, c.sorted);
    }
}

TEST_F(PokerCalcTest, LowHands) {
    struct Case {
        const char* name;
        const char* cards;
        // The sum of 1 << n over the five cards, with n counting the ace as 1: the wheel is 2 + 4
        // + 8 + 16 + 32 = 62. The smaller score is the better low, and the highest card decides
        // first, as any seven-high hand stays below the 256 of an eight. 0 means no low.
        long score;
        // These ranks run from high to low and count the ace as 1, unlike the card values, where
        // it is 0.
        std::vector<long> ranks;
    } const cases[] = {
        {"the wheel", "Ac 2d Kh Ks 3c 4d 5h", 62, {5, 4, 3, 2, 1}},
        {"fewer than seven cards", "Ac 2d Kh Ks 3c 4d", 0, {0, 0, 0, 0, 0}},
        {"no three low board cards", "Ac 2d 3h 4s 9c Td 5h", 0, {0, 0, 0, 0, 0}},
        {"a pair on the board is no low", "Ac 2d Kh Ks 3c 3d 5h", 0, {0, 0, 0, 0, 0}},
        {"eight board cards: the best three of four", "Ac 2d Kh Ks 8c 7d 3h 4s", 2 + 4 + 8 + 16 + 128, {7, 4, 3, 2, 1}},
        {"nine cards, the best hole pair", "8c 2d Ah 7s 3c 4d 6h Ks Qd", 2 + 4 + 8 + 16 + 64, {6, 4, 3, 2, 1}},
        {"more than nine: the first three board cards",
         "Ac 2d Kh Ks 8c 7d 6h 3s 4c 5d",
         2 + 4 + 128 + 256 + 64,
         {8, 7, 6, 2, 1}},
    };
    CPokerCalc calc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<cardarray> cards = Cards(c.cards);
        EXPECT_EQ(calc.LowHand(cards.data(), static_cast<long>(cards.size())), c.score);
        // A case without a low expects five zeros, so LowHand has to clear the ranks that the case
        // before it left there.
        EXPECT_EQ(std::vector<long>(calc.GetSortedLowCards(), calc.GetSortedLowCards() + 5), c.ranks);
    }
}

// Counts and cards out of range would write past the working cards or
// shift by more than 31: such a call gives nothing and says why.
TEST_F(PokerCalcTest, WhatIsNoHandGivesNothing) {
    struct Case {
        const char* name;
        std::vector<cardarray> cards;
        // The count is given apart from the cards so that a call without cards can be made too.
        // Ordinary hands are accepted up to seven cards; with two hole cards four and nine are
        // accepted, three and ten refused.
        long count, aceLow;
        int twoHoleCards;
    } const cases[] = {
        {"no cards", {}, 0, 0, 0},
        {"eight cards", Cards("Ac 2c 3c 4c 5c 6c 7c 8c"), 8, 0, 0},
        {"three cards of two hole cards", Cards("Ac 2c 3c"), 3, 0, 1},
        {"ten cards of two hole cards", Cards("Ac 2c 3c 4c 5c 6c 7c 8c 9c Tc"), 10, 0, 1},
        {"suit 4", {{4, 1}}, 1, 0, 0},
        {"suit -1", {{-1, 1}}, 1, 0, 0},
        {"rank 13", {{0, 13}}, 1, 0, 0},
        {"rank -1", {{0, 5}, {0, -1}}, 2, 0, 0},
        {"a large rank", {{0, 1l << 40}}, 1, 0, 0},
        {"a large rank among two hole cards", {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 99}}, 5, 0, 1},
        {"ace-low value 14", Cards("Ac 2c 3d 4c 5c"), 5, 14, 0},
        {"ace-low value -1", Cards("Ac 2c 3d 4c 5c"), 5, -1, 0},
    };
    CPokerCalc calc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long category = -1;
        // The pair of aces leaves category 2, a value and two sorted cards behind. The refused
        // call below must reset them all, not just return 0.
        calc.BestHand(Cards("Ac Ad").data(), 2, category, 0, 0, 0);  // something to forget
        // data() of an empty vector may or may not be null, so the case without cards passes a
        // null pointer outright.
        EXPECT_EQ(
            calc.BestHand(c.cards.empty() ? nullptr : c.cards.data(), c.count, category, 0, c.aceLow, c.twoHoleCards),
            0);
        EXPECT_EQ(category, 0);
        EXPECT_EQ(calc.GetRestValue(), 0);
        EXPECT_EQ(Sorted(calc), "");
    }
    EXPECT_TRUE(Logged("CPokerCalc::BestHand: 8 cards are no hand"));
    // The message gives the place of the card counted from 0, then its suit and rank as they were
    // passed.
    EXPECT_TRUE(Logged("CPokerCalc::BestHand: card 0 (suit 4, rank 1) is no card"));
    EXPECT_TRUE(Logged("CPokerCalc::BestHand: ace-low value 14 out of range"));

    // Six good cards come before the bad one, so the check has to reach the last card, and one bad
    // card refuses the whole call.
    const std::vector<cardarray> low = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, -7}};
    EXPECT_EQ(calc.LowHand(low.data(), 7), 0);
    EXPECT_TRUE(Logged("CPokerCalc::LowHand: card 6 (rank -7) is no card"));
    EXPECT_EQ(calc.LowHand(nullptr, 7), 0);
    EXPECT_EQ(calc.GetCardValue(13, 0), kAce);
    // A rank beyond the ace's 13 gives 0 instead of a bit.
    EXPECT_EQ(calc.GetCardValue(40, 0), 0);
}

// Cards of several decks: a card may be there twice.
TEST_F(PokerCalcTest, RepeatedCards) {
    CPokerCalc calc;
    // Five aces: four of a kind with the fifth ace beside it.
    Evaluation e = Evaluate(calc, "As As Ah Ad Ac Kc Qc");
    EXPECT_EQ(e.category, 8);
    EXPECT_EQ(e.value, 0x8000000 + 4 * kAce);
    // The side card is the highest one left over. That is the fifth ace, not the king, although
    // its rank already makes the four.
    EXPECT_EQ(e.rest, kAce);
    EXPECT_EQ(e.sorted, "As As Ah Ad Ac Kc Qc");
    // The flush comes before the four aces, and counts the ace twice.
    e = Evaluate(calc, "As Ah As Ks Ad Qs Js");
    // Category 6 is given although four aces would be category 8. One deck cannot hold both in
    // seven cards: the four aces share a single card with the flush, which would take eight.
    EXPECT_EQ(e.category, 6);
    EXPECT_EQ(e.value, 0x1000000 + 2 * kAce + kKing + 0x800 + 0x400);
    EXPECT_EQ(e.sorted, "As As Ks Qs Js Ah Ad");
    // A repeated card does not break the straight flush.
    e = Evaluate(calc, "Ts Js Js Qs Ks As 2c");
    EXPECT_EQ(e.category, 10);
    EXPECT_EQ(e.sorted, "As Ks Qs Js Ts Js 2c");
    e = Evaluate(calc, "7c 7c 2d 9h 7c 2d 2d", 1);
    EXPECT_EQ(e.category, 7);
    // Two hole sevens with the board's 7 2 2 beat a hole seven and a hole two with the same board:
    // sevens full of twos against twos full of sevens.
    EXPECT_EQ(e.value, 3000 * 3 * 0x40 + 0x2000000 + 2 * 0x2);
    EXPECT_EQ(e.sorted, "7c 7c 7c 2d 2d 2d 9h");
}

TEST_F(PokerCalcTest, HandCompareIsTheGamesToReplace) {
    // A game whose every hand is a pair of twos.
    class Twos : public CPokerCalc {
    public:
        // An override returns the category and leaves the value and the rest in the two members;
        // BestHand passes on what it finds there.
        long HandCompare(long) override {
            handValue_ = 0x100000 + 4;
            restValue_ = 0;
            ++calls;
            return 2;
        }
        int calls = 0;
    } twos;
    long category = 0;
    const std::vector<cardarray> cards = Cards("Ac Ad Ah As Kc Kd Kh Ks 2c");
    EXPECT_EQ(twos.BestHand(cards.data(), 7, category, 0, 0, 0), 0x100004);
    EXPECT_EQ(category, 2);
    EXPECT_EQ(twos.BestHand(cards.data(), 9, category, 0, 0, 1), 0x100004);
    // Four hole cards form six pairs, so 1 + 6 calls. The ten ways to take three of the five board
    // cards are not compared in calls of their own.
    EXPECT_EQ(twos.calls, 7);  // once, then once per pair of hole cards

    // A game that turns the order round before the evaluation: the hole
    // cards are found by their suit and rank, the hand is the same.
    class Reversed : public CPokerCalc {
    public:
        long HandCompare(long aceLow) override {
            // Swaps the outer cards inwards; with an odd count the middle one stays where it is.
            for (long i = 0; i < orderedCount_ / 2; ++i) std::swap(order_[i], order_[orderedCount_ - 1 - i]);
            return CPokerCalc::HandCompare(aceLow);
        }
    } reversed;
    CPokerCalc plain;
    for (const char* deal : {"2s 3s 7h 8d As Ks Qs Js 9s", "7c 8d 2h 3s Ah Ad Kc Qd Jh", "Ah 2c 7d 8s 3h 4d 5c"}) {
        const Evaluation want = Evaluate(plain, deal, 1), got = Evaluate(reversed, deal, 1);
        EXPECT_EQ(got.category, want.category) << deal;
        EXPECT_EQ(got.value, want.value) << deal;
        EXPECT_EQ(got.rest, want.rest) << deal;
        // Five cards of two characters and four spaces make 14. The unused cards behind them are
        // not compared, as the turned order may change them.
        EXPECT_EQ(got.sorted.substr(0, 14), want.sorted.substr(0, 14)) << deal;
    }

    // After an evaluation the working cards hold the aces as 0 again; a
    // second comparison sees the ace as the lowest card.
    CPokerCalc calc;
    Evaluate(calc, "Ac Kd Qh Js 9c");
    EXPECT_EQ(calc.HandCompare(13), 1);
    EXPECT_EQ(Sorted(calc), "Kd Qh Js 9c Ac");
    // The plain calculator has no names for hands, so a caller has to expect a null pointer here.
    EXPECT_EQ(calc.HandName(1), nullptr);
}

// Without a game's own HandCompare the cards are put in the order of the
// hand only when asked for; with one (here one that hands on to the
// evaluator) at once. Both give the same hand, the same order, the same
// order in a copy, and the same next comparison of the ordered cards.
TEST_F(PokerCalcTest, OrderMadeWhenAskedIsTheOrderMadeAtOnce) {
    class AtOnce : public CPokerCalc {
    public:
        long HandCompare(long aceLow) override { return CPokerCalc::HandCompare(aceLow); }
    };
    // A fixed seed makes the same deals in each run, so a failure can be repeated.
    std::mt19937_64 random(122);
    for (int round = 0; round < 20000; ++round) {
        // The periods 7, 5 and 3 have no common factor, so each mix of card count, up-card mode
        // and ace value turns up within 105 rounds, including up cards asked of a hand that has
        // none.
        const long n = 1 + round % 7, upCards = round % 5 == 0 ? 1 : 0, aceLow = round % 3 == 0 ? 13 : 0;
        // Two decks: every tenth deal may hold a card twice.
        std::vector<cardarray> cards;
        for (long i = 0; i < n; ++i) {
            // In every tenth round the number is below 8, which leaves just the aces and twos, so
            // repeated cards are frequent there.
            const int card = static_cast<int>(random() % (round % 10 == 0 ? 8 : 52));
            cards.push_back({card % 4, card / 4});
        }
        CPokerCalc lazy;
        AtOnce eager;
        long lazyCategory = -1, eagerCategory = -1;
        const long lazyValue = lazy.BestHand(cards.data(), n, lazyCategory, upCards, aceLow, 0);
        const long eagerValue = eager.BestHand(cards.data(), n, eagerCategory, upCards, aceLow, 0);
        const std::string deal = CardsText(cards.data(), n);
        ASSERT_EQ(lazyCategory, eagerCategory) << deal;
        ASSERT_EQ(lazyValue, eagerValue) << deal;
        ASSERT_EQ(lazy.GetRestValue(), eager.GetRestValue()) << deal;
        // The copy is made before anyone asks lazy for its sorted cards, so it has to carry over
        // an order not yet made. Calling Sorted(lazy) first would leave that untested.
        const CPokerCalc copy(lazy);
        ASSERT_EQ(Sorted(copy), Sorted(eager)) << deal;
        ASSERT_EQ(Sorted(lazy), Sorted(eager)) << deal;
        // This second comparison starts from the cards as the first one ordered them, so a
        // difference in the order kept inside can show here even when the sorted texts agree.
        ASSERT_EQ(lazy.HandCompare(aceLow), eager.HandCompare(aceLow)) << deal;
        ASSERT_EQ(lazy.GetRestValue(), eager.GetRestValue()) << deal;
        ASSERT_EQ(Sorted(lazy), Sorted(eager)) << deal;
    }
}

TEST_F(PokerCalcTest, CopiesKeepTheirOwnCards) {
    CPokerCalc calc;
    Evaluate(calc, "Ac Ad 9h 9s 4c");
    CPokerCalc copy(calc);
    CPokerCalc assigned;
    // Assigning to an existing calculator tests the assignment operator; the declaration of copy
    // above tests the copy constructor.
    assigned = calc;
    Evaluate(calc, "2c 3c 4c 5c 7d");
    EXPECT_EQ(Sorted(copy), "Ad Ac 9s 9h 4c");
    EXPECT_EQ(Sorted(assigned), "Ad Ac 9s 9h 4c");
    // The four beside the two pairs. The new hand in calc has 0x10 + 0x8 + 0x4 + 0x2 as its rest,
    // so a shared state would be seen.
    EXPECT_EQ(copy.GetRestValue(), 0x8);
}

TEST_F(PokerCalcTest, PrintsTheSortedCards) {
    CPokerCalc calc;
    Evaluate(calc, "Kc Kd 2h");
    calc.PrintSorted();
    const std::vector<cardarray> cards = Cards("Ac 2d Kh Ks 3c 4d 5h");
    calc.LowHand(cards.data(), 7);
    calc.PrintSortedLow();
    EXPECT_TRUE(Logged("-----> Final Hand <-----\n"));
    // The king of diamonds (suit 1) comes before the king of clubs (suit 0).
    EXPECT_TRUE(Logged("Card 0: Type:1 Value:12\n"));
    EXPECT_TRUE(Logged("Card 2: Type:2 Value:1\n"));
    EXPECT_TRUE(Logged("-----> Final Low Hand <-----\n"));
    // The last low card is the ace, printed as 1; in the ordinary list an ace would have the value
    // 0.
    EXPECT_TRUE(Logged("Card 4: Value:1\n"));
    EXPECT_TRUE(Logged("---------------------------\n"));
}

// Every five-card hand against the plain evaluator of the tests.
TEST_F(PokerCalcTest, EveryFiveCardHand) {
    const pokerref::FiveTable& table = pokerref::FiveTable::Instance();
    CPokerCalc calc;
    long counts[11] = {};
    long mismatches = 0;
    int c[5];
    // Each number stays below the next, so every set of five cards comes up once: 2598960 hands,
    // which is also the sum of the counts at the end.
    for (c[4] = 4; c[4] < 52; ++c[4])
        for (c[3] = 3; c[3] < c[4]; ++c[3])
            for (c[2] = 2; c[2] < c[3]; ++c[2])
                for (c[1] = 1; c[1] < c[2]; ++c[1])
                    for (c[0] = 0; c[0] < c[1]; ++c[0]) {
                        cardarray cards[5], sorted[9];
                        for (int i = 0; i < 5; ++i) cards[i] = {c[i] % 4, c[i] / 4};
                        long category = -1;
                        const long value = calc.BestHand(cards, 5, category, 0, 0, 0);
                        calc.GetSortedCards(sorted);
                        // The table finds a hand by its ranks and whether it is a flush, and the
                        // key unpacks into category, value, rest and ranks. It holds no suits, so
                        // only ranks are compared below.
                        const pokerref::Result want = pokerref::Result::FromKey(table.KeyOf(c), 5);
                        bool same =
                            category == want.category && value == want.value && calc.GetRestValue() == want.rest;
                        for (int i = 0; i < 5; ++i) same = same && sorted[i].value == want.ranks[i];
                        // Counts each mismatch but reports the first five, so that a broken
                        // evaluator does not print millions of lines.
                        if (!same && ++mismatches <= 5) {
                            ADD_FAILURE()
                                << CardsText(cards, 5) << ": " << category << " " << value << " " << calc.GetRestValue()
                                << " " << CardsText(sorted, 5) << ", want " << want.Text();
                        }
                        // The category is used as an index, so it must lie between 0 and 10.
                        ++counts[category];
                    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(counts[10], 4);
    // Nine heights, from five-high to king-high, in four suits; the ace-high ones are counted as
    // category 10.
    EXPECT_EQ(counts[9], 36);
    EXPECT_EQ(counts[8], 624);
    EXPECT_EQ(counts[7], 3744);
    EXPECT_EQ(counts[6], 5108);
    // Ten heights with 4^5 - 4 = 1020 choices of suits each, the four of a single suit being
    // straight flushes.
    EXPECT_EQ(counts[5], 10200);
    EXPECT_EQ(counts[4], 54912);
    EXPECT_EQ(counts[3], 123552);
    EXPECT_EQ(counts[2], 1098240);
    // Both categories are hands without a pair; they differ in whether the highest card is at
    // least a jack, so the known total applies to their sum.
    EXPECT_EQ(counts[0] + counts[1], 1302540);
}

// Random hands of one to seven cards: the reference's hand, and the sorted
// cards are the given ones, the hand's cards first.
TEST_F(PokerCalcTest, RandomHandsOfUpToSevenCards) {
    std::mt19937_64 random(71);
    CPokerCalc calc;
    int deck[52];
    for (int i = 0; i < 52; ++i) deck[i] = i;
    for (int round = 0; round < 200000; ++round) {
        const int n = 1 + round % 7;
        // Draws n different cards by swapping each place with itself or a later one. The deck
        // needs no reset between rounds, as swaps keep all 52 cards in it.
        for (int i = 0; i < n; ++i) std::swap(deck[i], deck[i + random() % (52 - i)]);
        const std::vector<cardarray> cards = pokerref::Cards(deck, n);
        long category = -1;
        const long value = calc.BestHand(cards.data(), n, category, 0, 0, 0);
        const pokerref::Result want = pokerref::Best(deck, n);
        cardarray sorted[9];
        // The unused cards are returned as well, so the count is n even for six or seven cards.
        ASSERT_EQ(calc.GetSortedCards(sorted), n);
        bool same = category == want.category && value == want.value && calc.GetRestValue() == want.rest;
        for (int i = 0; i < want.size; ++i) same = same && sorted[i].value == want.ranks[i];
        std::vector<int> given(deck, deck + n), back;
        // Turns each card back into its number, rank * 4 + suit. Once both lists are sorted, their
        // equality shows that no card was lost, doubled or changed.
        for (int i = 0; i < n; ++i) back.push_back(static_cast<int>(sorted[i].value * 4 + sorted[i].type));
        std::sort(given.begin(), given.end());
        std::sort(back.begin(), back.end());
        same = same && given == back;
        // A flush's cards are of one suit.
        for (int i = 1; i < 5 && (category == 6 || category >= 9); ++i) same = same && sorted[i].type == sorted[0].type;
        ASSERT_TRUE(same) << CardsText(cards.data(), n) << ": " << category << " " << value << " "
                          << calc.GetRestValue() << " " << CardsText(sorted, n) << ", want " << want.Text();
    }
}
