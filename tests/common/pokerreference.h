#pragma once
// A plain poker evaluator for the tests of CPokerCalc: a five-card hand is
// classified by counting its ranks, more cards by the best of their
// five-card subsets. The ace plays low (rank 0) only in the five-high
// straight. Cards are numbered rank * 4 + suit (ace 0, two 1, ..., king
// 12), 52 of them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/cards/pokercalc.h"

namespace pokerref {

// What an evaluation gives: category, values and the ranks of the hand's
// five cards in its order (ace 0).
struct Result {
    long category = 0;
    long value = 0;
    long rest = 0;
    int ranks[5] = {};
    int size = 0;

    // (value, rest) first, so that the larger number is the better hand;
    // equal (value, rest) mean equal ranks.
    uint64_t Key() const {
        uint64_t key = (static_cast<uint64_t>(value) << 14 | static_cast<uint64_t>(rest)) << 20;
        for (int i = 0; i < size; ++i) key |= static_cast<uint64_t>(ranks[i]) << (16 - 4 * i);
        return key;
    }
    static Result FromKey(uint64_t key, int size) {
        Result r;
        r.value = static_cast<long>(key >> 34);
        r.rest = static_cast<long>(key >> 20 & 0x3FFF);
        r.size = size;
        for (int i = 0; i < size; ++i) r.ranks[i] = static_cast<int>(key >> (16 - 4 * i) & 0xF);
        const long bases[] = {0x20000000, 0x10000000, 0x8000000, 0x2000000, 0x1000000,
                              0x800000,   0x400000,   0x200000,  0x100000,  0x80000};
        r.category = 0;
        for (int i = 0; i < 10; ++i) {
            if (r.value >= bases[i]) {
                r.category = 10 - i;
                break;
            }
        }
        return r;
    }
    std::string Text() const {
        std::string s = "category " + std::to_string(category) + " value " + std::to_string(value) + " rest " +
                        std::to_string(rest) + " ranks";
        for (int i = 0; i < size; ++i) s += " " + std::to_string(ranks[i]);
        return s;
    }
};

inline long Bit(int highRank) { return 1l << highRank; }

// A few numbers in increasing order (std::sort on five numbers makes GCC see
// reads past the array).
inline void Sort(int* numbers, int n) {
    for (int i = 1; i < n; ++i) {
        const int v = numbers[i];
        int j = i;
        for (; j > 0 && numbers[j - 1] > v; --j) numbers[j] = numbers[j - 1];
        numbers[j] = v;
    }
}

// Up to five cards as they are (a straight or flush needs five).
inline Result Plain(const int* cards, int n) {
    int rank[5], suit[5];
    for (int i = 0; i < n; ++i) {
        rank[i] = cards[i] / 4 == 0 ? 13 : cards[i] / 4;  // the ace high
        suit[i] = cards[i] % 4;
    }
    Sort(rank, n);
    std::reverse(rank, rank + n);
    // Groups of equal ranks: the larger group first, then the higher rank.
    std::pair<int, int> groups[5];  // (copies, rank)
    int numGroups = 0;
    for (int i = 0; i < n; ++i) {
        if (numGroups && groups[numGroups - 1].second == rank[i]) {
            ++groups[numGroups - 1].first;
        } else {
            groups[numGroups++] = {1, rank[i]};
        }
    }
    for (int i = 1; i < numGroups; ++i) {  // by copies, ranks staying in order
        for (int j = i; j > 0 && groups[j - 1].first < groups[j].first; --j) std::swap(groups[j - 1], groups[j]);
    }
    bool flush = n == 5, straight = n == 5 && numGroups == 5;
    for (int i = 1; i < n; ++i) flush = flush && suit[i] == suit[0];
    bool wheel = false;
    if (straight && rank[0] - rank[4] != 4) {
        wheel = rank[0] == 13 && rank[1] == 4;
        straight = wheel;
    }
    Result r;
    auto add = [&](int highRank) { r.ranks[r.size++] = highRank == 13 ? 0 : highRank; };
    if (straight) {
        r.category = flush ? (rank[0] == 13 && !wheel ? 10 : 9) : 5;
        r.value = flush ? (r.category == 10 ? 0x20000000 : 0x10000000) : 0x800000;
        for (int i = wheel ? 1 : 0; i < 5; ++i) {
            r.value += Bit(rank[i]);
            add(rank[i]);
        }
        if (wheel) {
            r.value += 1;
            add(13);
        }
        return r;
    }
    for (int g = 0; g < numGroups; ++g) {
        for (int c = 0; c < groups[g].first; ++c) add(groups[g].second);
    }
    const int first = groups[0].first, second = numGroups > 1 ? groups[1].first : 0;
    auto restOf = [&](int from) {
        long sum = 0;
        for (int g = from; g < numGroups; ++g) sum += Bit(groups[g].second) * groups[g].first;
        return sum;
    };
    if (flush) {
        r.category = 6;
        r.value = 0x1000000 + restOf(0);
    } else if (first == 4) {
        r.category = 8;
        r.value = 0x8000000 + 4 * Bit(groups[0].second);
        r.rest = restOf(1);
    } else if (first == 3 && second == 2) {
        r.category = 7;
        r.value = 3000 * 3 * Bit(groups[0].second) + 0x2000000 + 2 * Bit(groups[1].second);
    } else if (first == 3) {
        r.category = 4;
        r.value = 0x400000 + 3 * Bit(groups[0].second);
        r.rest = restOf(1);
    } else if (first == 2 && second == 2) {
        r.category = 3;
        r.value = 0x200000 + 2 * Bit(groups[0].second) + 2 * Bit(groups[1].second);
        r.rest = restOf(2);
    } else if (first == 2) {
        r.category = 2;
        r.value = 0x100000 + 2 * Bit(groups[0].second);
        r.rest = restOf(1);
    } else {
        r.category = groups[0].second >= 10 ? 1 : 0;
        r.value = (r.category ? 0x80000 : 0) + Bit(groups[0].second);
        r.rest = restOf(1);
    }
    return r;
}

// The plain result of every five-card hand, kept by its ranks (the result
// depends on nothing else) and whether it is a flush. Five ranks in
// increasing order r0 <= ... <= r4 become different numbers r_i + i, whose
// colex number (the sum of C(r_i + i, i + 1)) is below C(17, 5).
class FiveTable {
public:
    FiveTable() {
        for (int n = 0; n < 18; ++n) {
            binomial_[n][0] = 1;
            for (int k = 1; k < 6; ++k) binomial_[n][k] = n == 0 ? 0 : binomial_[n - 1][k - 1] + binomial_[n - 1][k];
        }
        int r[5];
        for (r[0] = 0; r[0] < 13; ++r[0])
            for (r[1] = r[0]; r[1] < 13; ++r[1])
                for (r[2] = r[1]; r[2] < 13; ++r[2])
                    for (r[3] = r[2]; r[3] < 13; ++r[3])
                        for (r[4] = r[3]; r[4] < 13; ++r[4]) {
                            if (r[0] == r[4]) continue;  // five of a rank
                            // Suits by place: different cards, never one suit.
                            int cards[5], flush[5];
                            for (int i = 0; i < 5; ++i) {
                                cards[i] = r[i] * 4 + i % 4;
                                flush[i] = r[i] * 4;
                            }
                            const uint32_t index = Index(r);
                            plain_[index] = Plain(cards, 5).Key();
                            if (r[0] < r[1] && r[1] < r[2] && r[2] < r[3] && r[3] < r[4]) {
                                flush_[index] = Plain(flush, 5).Key();
                            }
                        }
    }
    // Ranks (ace 0) in increasing order.
    uint32_t Index(const int* ranks) const {
        uint32_t index = 0;
        for (int i = 0; i < 5; ++i) index += binomial_[ranks[i] + i][i + 1];
        return index;
    }
    uint64_t Key(uint32_t index, bool flush) const { return flush ? flush_[index] : plain_[index]; }
    // Any five different cards.
    uint64_t KeyOf(const int* cards) const {
        int ranks[5];
        bool flush = true;
        for (int i = 0; i < 5; ++i) {
            ranks[i] = cards[i] / 4;
            flush = flush && cards[i] % 4 == cards[0] % 4;
        }
        Sort(ranks, 5);
        return Key(Index(ranks), flush);
    }
    uint32_t Binomial(int n, int k) const { return binomial_[n][k]; }

    static const FiveTable& Instance() {
        static const FiveTable table;
        return table;
    }

private:
    uint32_t binomial_[18][6];
    uint64_t plain_[6188] = {};
    uint64_t flush_[6188] = {};
};

// The best hand of n cards (any number from 1 to 7).
inline Result Best(const int* cards, int n) {
    if (n <= 5) return Plain(cards, n);
    const FiveTable& table = FiveTable::Instance();
    uint64_t best = 0;
    for (int mask = 0; mask < (1 << n); ++mask) {
        if (__builtin_popcount(mask) != 5) continue;
        int five[5], k = 0;
        for (int i = 0; i < n; ++i) {
            if (mask >> i & 1) five[k++] = cards[i];
        }
        best = std::max(best, table.KeyOf(five));
    }
    return Result::FromKey(best, 5);
}

// The best hand of two of the four hole cards and three board cards (all
// of them when there are fewer), over every such choice.
inline Result BestTwoHole(const int* cards, int n) {
    const int board = n - 4, take = std::min(board, 3);
    const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    uint64_t best = 0;
    int size = 0;
    for (auto& pair : pairs) {
        for (int mask = 0; mask < (1 << board); ++mask) {
            if (__builtin_popcount(mask) != take) continue;
            int hand[5] = {cards[pair[0]], cards[pair[1]]}, k = 2;
            for (int b = 0; b < board; ++b) {
                if (mask >> b & 1) hand[k++] = cards[4 + b];
            }
            const uint64_t key = k == 5 ? FiveTable::Instance().KeyOf(hand) : Plain(hand, k).Key();
            best = std::max(best, key);
            size = k;
        }
    }
    return Result::FromKey(best, size);
}

// The lowest score of two hole cards and three board cards of rank eight or
// lower, all different (count 7: the three board cards; 8 and 9: every
// three of them); 0 for none.
inline long Low(const int* cards, int n) {
    const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    long best = 0;
    for (auto& pair : pairs) {
        for (int a = 4; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int c = b + 1; c < n; ++c) {
                    const int five[5] = {cards[pair[0]], cards[pair[1]], cards[a], cards[b], cards[c]};
                    long score = 0;
                    bool ok = true;
                    for (int card : five) {
                        const int low = card / 4 + 1;
                        ok = ok && low <= 8 && !(score & (1l << low));
                        score |= 1l << low;
                    }
                    if (ok && (best == 0 || score < best)) best = score;
                }
    }
    return best;
}

inline std::vector<cardarray> Cards(const int* cards, int n) {
    std::vector<cardarray> out;
    for (int i = 0; i < n; ++i) out.push_back({cards[i] % 4, cards[i] / 4});
    return out;
}

}  // namespace pokerref
