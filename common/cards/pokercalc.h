#pragma once
// Poker hands of up to seven cards: the best five-card hand, its category
// and two numbers that rank it against other hands (hand value first, rest
// value on equal hand values), the cards in the order of the hand, and the
// best eight-or-better low hand of two hole cards and three board cards.
//
// Categories and the base of their hand value:
//   0 nothing (no card jack or higher)   0           6 flush            0x1000000
//   1 high card (jack or higher)         0x80000     7 full house       0x2000000
//   2 one pair                           0x100000    8 four of a kind   0x8000000
//   3 two pairs                          0x200000    9 straight flush   0x10000000
//   4 three of a kind                    0x400000   10 royal flush      0x20000000
//   5 straight                           0x800000
// A card of rank r counts as the bit 1 << r, the ace as 1 << 13 (1 << the
// ace-low value when it plays low in a five-high straight). Hand value and
// rest value of each category:
//   0, 1     base + the highest card     the next four cards
//   2        base + 2 x the pair         the three highest other cards
//   3        base + 2 x each pair        the highest other card
//   4        base + 3 x the three        the two highest other cards
//   5, 9, 10 base + the five cards       0
//   6        base + the five highest     0
//   7        3000 x 3 x the three + base + 2 x the pair         0
//   8        base + 4 x the four         the highest other card
// The sorted cards begin with the hand's five cards: the groups first
// (four, three, pairs, highest pair first), then the kickers by rank;
// straights from the top card down (five-high: five, four, three, two,
// ace). Equal ranks come by suit, highest first; the other cards follow by
// rank. An evaluation allocates nothing.
#include <cstdint>

#include "common/export.h"

// One card: type is the suit (0 to 3), value the rank (0 ace, 1 two, ...,
// 9 ten, 10 jack, 11 queen, 12 king).
struct COMMON_API cardarray {
    long type;
    long value;
};

class COMMON_API CPokerCalc {
public:
    CPokerCalc();
    CPokerCalc(const CPokerCalc& other);
    CPokerCalc& operator=(const CPokerCalc& other);
    virtual ~CPokerCalc() = default;

    // The best hand of count cards (1 to 7); returns the hand value and
    // stores the category. upCardsOnly: only the third to sixth cards take
    // part. twoHoleCards: the first four cards are hole cards and the rest
    // (up to five) the board; the hand holds exactly two hole cards and
    // three board cards (all of them when there are fewer). aceLowValue is
    // the rank of an ace that plays low (0; 13 keeps the ace high). A count,
    // card or ace-low value out of range gives category 0, value 0 and rest
    // 0, logged.
    long BestHand(const cardarray* cards, long count, long& category, long upCardsOnly, long aceLowValue,
                  int twoHoleCards);
    // Evaluates the working cards in their current order (the aces as 13)
    // and sorts that order; sets the hand and rest value and returns the
    // category. BestHand calls it for every evaluation of a game that
    // replaces it; without one, BestHand evaluates the same hand itself and
    // puts the cards in the order of the hand only when it is asked for (by
    // GetSortedCards, PrintSorted or HandCompare).
    virtual long HandCompare(long aceLowValue);
    long GetRestValue() const { return restValue_; }
    // Copies the cards in the order of the hand into out; their number.
    long GetSortedCards(cardarray* out) const;

    // The score of the best low hand of two of the first four cards and
    // three board cards (count 7: cards 5 to 7, 8 and 9: every three of
    // cards 5 to count, more: cards 5 to 7), all of rank eight or lower and
    // different: the sum of 1 << (rank + 1), lower being better. 0 for none
    // or fewer than seven cards.
    long LowHand(const cardarray* cards, long count);
    // The five ranks of the last low hand, highest first, ace 1 to eight 8.
    long* GetSortedLowCards() { return lowCards_; }

    // 1 << value; 0 for a value outside 0 to 13.
    long GetCardValue(long value, long type) const;
    // The evaluator has no names: the game supplies its own texts.
    const char* HandName(long) const { return nullptr; }
    void PrintSorted() const;
    void PrintSortedLow() const;

protected:
    // Puts order_ in the order of the hand when BestHand has left that for
    // later (without a game's own HandCompare, order_ is made only when
    // asked for). A game that reads order_ after BestHand calls it first.
    void ApplyPendingOrder();

    long handValue_ = 0;
    long restValue_ = 0;
    cardarray work_[9] = {};
    // The working cards in the order of the hand; orderedCount_ of them.
    cardarray* order_[9] = {};
    long lowCards_[5] = {};
    long orderedCount_ = 0;
    long workCount_ = 0;
    // Set while HandCompare must use exactly the two hole cards below.
    long twoHoleCards_ = 0;
    cardarray hole1_ = {};
    cardarray hole2_ = {};

private:
    // The cards besides the two hole cards, and every choice of three of
    // them (all of them when there are fewer), worked out once for the six
    // pairs of hole cards of an evaluation.
    struct Board {
        bool ready;   // made by BestHand for the working cards below
        bool lookUp;  // ranks 1 to 13, three cards a choice
        int size;
        int take;
        int choices;
        cardarray cards[5];  // as they were, in the order from its third place
        uint8_t sorted[5];   // places in the order, by rank and suit, highest first
        uint8_t pick[10][3];
        uint16_t three[10];  // the choice's ranks, as the lookup numbers them
        int8_t suit[10];     // the choice's suit, -1 for several
        uint16_t ranks[10];  // the choice's rank bits
    };

    // The hand BestHand found, whose order is not made yet: the ranks of its
    // cards (on the evaluator's scale) and the suit each must have (0xFF:
    // the highest there is), a byte each in the order of the hand.
    // The cards are the working cards from first on, in their given order.
    struct PendingOrder {
        bool pending;
        uint8_t size;
        uint8_t first;
        uint64_t ranks;
        uint64_t suits;
    };

    long Refuse(long& category);
    // The places in order_ of the cards in the order of the pending hand.
    void PendingPlaces(uint8_t* at) const;
    long BestTwoHoleHand(long count, long& category, long aceLowValue);
    long CompareTwoHole(int aceLow);
    void MakeBoard(const int* places, int size, Board& board) const;

    Board board_{};
    PendingOrder pendingOrder_{};
};
