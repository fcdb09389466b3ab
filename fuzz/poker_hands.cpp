// Arbitrary card arrays and counts for the poker evaluator: the first byte
// picks the two-hole-card mode (bit 0) and the up cards (bit 1), the second
// is the ace-low value and the third the count (both signed), then each pair
// of bytes is a card (suit, rank; signed). The count may name fewer or more
// cards than the array holds up to its twelve places. The best hand, the low
// hand and a second comparison of the sorted cards must keep to their
// arrays; a hand that is one gives its cards back in some order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/cards/pokercalc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    if (length < 3) return 0;
    const int twoHoleCards = bytes[0] & 1;
    const long upCards = bytes[0] >> 1 & 1;
    const long aceLow = static_cast<int8_t>(bytes[1]);
    cardarray cards[12] = {};
    long given = 0;
    for (size_t at = 3; at + 1 < length && given < 12; at += 2) {
        cards[given++] = {static_cast<int8_t>(bytes[at]), static_cast<int8_t>(bytes[at + 1])};
    }
    const long count = std::min<long>(static_cast<int8_t>(bytes[2]), 12);

    CPokerCalc calc;
    long category = -1;
    const long value = calc.BestHand(cards, count, category, upCards, aceLow, twoHoleCards);
    if (category < 0 || category > 10 || value < 0 || calc.GetRestValue() < 0) std::abort();
    cardarray sorted[9];
    const long n = calc.GetSortedCards(sorted);
    if (n < 0 || n > 9 || n > std::max<long>(count, 0)) std::abort();
    if (value != 0 && !upCards) {
        // Every input card comes back once.
        bool used[12] = {};
        for (long i = 0; i < n; ++i) {
            long j = 0;
            while (j < count && (used[j] || cards[j].type != sorted[i].type || cards[j].value != sorted[i].value)) ++j;
            if (j == count) std::abort();
            used[j] = true;
        }
    }
    calc.HandCompare(aceLow);
    CPokerCalc copy(calc);
    copy.GetSortedCards(sorted);
    calc.LowHand(cards, count);
    for (int i = 0; i < 5; ++i) {
        if (calc.GetSortedLowCards()[i] < 0 || calc.GetSortedLowCards()[i] > 8) std::abort();
    }
    return 0;
}
