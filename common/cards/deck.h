#pragma once
// The card shoe of a card game's server: card numbers from 0 to the number
// of values - 1, each there a number of times, drawn at random one at a
// time. What a number means is the game's business. The shoe is saved with
// the table's reconnect data (Store) and rebuilt from it (ReStore).
#include <vector>

#include "common/export.h"

class CServerTableBase;

// One card number of the shoe and how many cards of it are left (at least
// one while the record is in the shoe).
class COMMON_API CCard {
public:
    CCard(unsigned long cardValue, unsigned long cardCount) : value(cardValue), count(cardCount) {}
    virtual ~CCard() = default;
    // Lowers the count by one; false (logged) when it is already 0.
    bool DecCount();

    unsigned long value;
    unsigned long count;
};

class COMMON_API CDeck {
public:
    CDeck() = default;
    // Copies own their records.
    CDeck(const CDeck&) = default;
    CDeck& operator=(const CDeck&) = default;
    virtual ~CDeck() = default;

    // Keeps both numbers and fills the shoe.
    int Init(unsigned long decks, unsigned long values);
    // Refills the shoe: every number from 0 up, decks times each.
    int Shuffle();
    // Empties the shoe.
    int Exit();
    // One card at random, every card left equally likely; ok says whether
    // a card was drawn (0 for an empty shoe or when the random source did
    // not answer, the shoe staying as it was).
    unsigned long GetCard(int& ok);
    // One more card of value (beyond the number of decks too).
    int AddCard(unsigned long value);
    // One card of value less; 0 without a log when there is none left.
    int RemoveCard(unsigned long value);
    unsigned long GetNumCardsLeft() const { return cardsLeft_; }

    // Appends decks, values, cards left, the number of records and each
    // record's number and count (in the order the records were added) to
    // the table's var store. Returns 0 on every path.
    int Store(CServerTableBase* table);
    // Reads them back in the same order. A damaged block (a record count
    // above the number of values, a number out of range, a count of 0)
    // leaves an empty shoe and gives 0; cards left is taken from the
    // records.
    int ReStore(CServerTableBase* table);

private:
    // Empty, with no numbers and no decks.
    int Refuse();

    unsigned long decks_ = 0;
    unsigned long values_ = 0;
    unsigned long cardsLeft_ = 0;
    // In the order they were added.
    std::vector<CCard> cards_;
};
