#include "common/cards/deck.h"

#include <cstdint>
#include <new>

#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/logging/log.h"
#include "common/server/servertablebase.h"

namespace {

ZR_MODULE_LOG(Logger, "game.general.deck")

// The var store keeps 32 bits per figure: no shoe holds more cards.
constexpr unsigned long kMostCards = 0xFFFFFFFFul;

}  // namespace

bool CCard::DecCount() {
    if (count == 0) return Logger().Error("CCard::DecCount: Count is already zero.");
    --count;
    return true;
}

int CDeck::Init(unsigned long decks, unsigned long values) {
    decks_ = decks;
    values_ = values;
    cardsLeft_ = 0;
    if (!Shuffle()) return Logger().Error("CDeck::Init: Failed to shuffle deck.");
    return 1;
}

int CDeck::Shuffle() {
    Exit();
    // No decks: an empty shoe, into which AddCard puts cards.
    if (decks_ == 0) return 1;
    try {
        cards_.reserve(values_);
    } catch (const std::bad_alloc&) {
        return Logger().Error("CDeck::Shuffle: Out of memory.");
    }
    for (unsigned long value = 0; value < values_; ++value) cards_.emplace_back(value, decks_);
    cardsLeft_ = decks_ * values_;
    return 1;
}

// An empty shoe has no cards left (the count is not kept for records that
// are gone).
int CDeck::Exit() {
    cards_.clear();
    cardsLeft_ = 0;
    return 1;
}

unsigned long CDeck::GetCard(int& ok) {
    ok = 0;
    if (cards_.empty()) return Logger().Error("CDeck::GetCard: No cards in list.");
    if (cardsLeft_ == 0) return Logger().Error("CDeck::GetCard: No cards left.");
    int answered = 0;
    unsigned long r = xRand(cardsLeft_, &answered);
    // A number that is not random deals no card: the shoe stays as it is.
    if (!answered) return Logger().Error("CDeck::GetCard: Failed to get a random number lower than %lu.", cardsLeft_);
    auto card = cards_.begin();
    for (; card != cards_.end() && r >= card->count; ++card) r -= card->count;
    if (card == cards_.end()) return Logger().Error("CDeck::GetCard: Not enough cards in the deck.");
    if (!card->DecCount()) return Logger().Error("CDeck::GetCard: Failed to decrease count.");
    const unsigned long value = card->value;
    if (card->count == 0) cards_.erase(card);
    --cardsLeft_;
    ok = answered;
    return value;
}

int CDeck::AddCard(unsigned long value) {
    if (value >= values_) return Logger().Error("CDeck::AddCard: Value %lu out of range.", value);
    for (CCard& card : cards_) {
        if (card.value == value) {
            ++card.count;
            ++cardsLeft_;
            return 1;
        }
    }
    try {
        cards_.emplace_back(value, 1);
    } catch (const std::bad_alloc&) {
        return Logger().Error("CDeck::AddCard: Out of memory.");
    }
    ++cardsLeft_;
    return 1;
}

int CDeck::RemoveCard(unsigned long value) {
    if (value >= values_) return Logger().Error("CDeck::RemoveCard: Value %lu out of range.", value);
    for (auto card = cards_.begin(); card != cards_.end(); ++card) {
        if (card->value != value) continue;
        if (!card->DecCount()) {
            return Logger().Error("CDeck::RemoveCard: Failed to decrease count of card of value %lu.", value);
        }
        if (card->count == 0) cards_.erase(card);
        --cardsLeft_;
        return 1;
    }
    return 0;
}

int CDeck::Store(CServerTableBase* table) {
    if (!table) return Logger().Error("CDeck::Store: No table.");
    table->SSAddLong(decks_);
    table->SSAddLong(values_);
    table->SSAddLong(cardsLeft_);
    table->SSAddLong(cards_.size());
    for (const CCard& card : cards_) {
        table->SSAddLong(card.value);
        table->SSAddLong(card.count);
    }
    return 0;
}

int CDeck::Refuse() {
    Exit();
    decks_ = values_ = 0;
    return 0;
}

int CDeck::ReStore(CServerTableBase* table) {
    Exit();
    if (!table) return Logger().Error("CDeck::ReStore: No table.");
    const unsigned long decks = table->SSGetLong();
    const unsigned long values = table->SSGetLong();
    const unsigned long left = table->SSGetLong();
    const unsigned long records = table->SSGetLong();
    if (records > values) {
        Logger().Error("CDeck::ReStore: %lu records for %lu values, the shoe stays empty.", records, values);
        return Refuse();
    }
    unsigned long total = 0;
    for (unsigned long i = 0; i < records; ++i) {
        const unsigned long value = table->SSGetLong();
        const unsigned long count = table->SSGetLong();
        if (value >= values || count == 0 || count > kMostCards - total) {
            Logger().Error("CDeck::ReStore: record %lu (value %lu, count %lu) is damaged, the shoe stays empty.", i,
                           value, count);
            return Refuse();
        }
        try {
            cards_.emplace_back(value, count);
        } catch (const std::bad_alloc&) {
            Logger().Error("CDeck::ReStore: Out of memory.");
            return Refuse();
        }
        total += count;
    }
    decks_ = decks;
    values_ = values;
    if (left != total) {
        Logger().Error("CDeck::ReStore: %lu cards left stored, the records hold %lu: taking the records.", left, total);
    }
    cardsLeft_ = total;
    return 1;
}
