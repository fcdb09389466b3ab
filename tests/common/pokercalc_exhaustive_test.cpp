// Every seven-card hand, and many random hands of the two-hole-card mode and
// low hands, against the plain evaluator of the tests, spread over threads.
// The full runs take a while: a build without NDEBUG (the sanitizer tree)
// runs smaller sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/cards/pokercalc.h"
#include "tests/common/pokerreference.h"

namespace {

#ifdef NDEBUG
// Decides the size of the deck, the number of random deals and whether the category totals are
// compared.
constexpr bool kFull = true;
#else
constexpr bool kFull = false;
#endif

// hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1. Eight
// is the most that is started.
unsigned Threads() { return std::max(1u, std::min(8u, std::thread::hardware_concurrency())); }

// What the threads found: category counts and the first mismatches.
struct Findings {
    // One slot per category from 0 to 10, added up from all threads.
    std::atomic<long> counts[11] = {};
    std::atomic<long> mismatches{0};
    std::mutex mutex;
    std::vector<std::string> examples;

    // The atomic counter counts every mismatch, but only the first five take the lock and keep
    // their text, so a broken evaluator does not flood the output or stall the threads.
    void Mismatch(const std::string& text) {
        if (++mismatches > 5) return;
        std::lock_guard<std::mutex> lock(mutex);
        examples.push_back(text);
    }
    // Reads the examples without the lock, so call it only after the threads are joined.
    void Report() {
        EXPECT_EQ(mismatches.load(), 0);
        for (const std::string& example : examples) ADD_FAILURE() << example;
    }
};

// Writes each card as value/type, then the calculator's result and the expected one, so a failure
// can be replayed from the message alone.
std::string Describe(const cardarray* cards, int n, long category, long value, long rest, const cardarray* sorted,
                     const pokerref::Result& want) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(cards[i].value) + "/" + std::to_string(cards[i].type) + " ";
    text += ": " + std::to_string(category) + " " + std::to_string(value) + " " + std::to_string(rest) + " ranks";
    for (int i = 0; i < want.size; ++i) text += " " + std::to_string(sorted[i].value);
    return text + ", want " + want.Text();
}

// Compares ranks only, and as many as the reference gives. Suits are left out because equally good
// hands may use different cards.
bool Same(long category, long value, long rest, const cardarray* sorted, const pokerref::Result& want) {
    bool same = category == want.category && value == want.value && rest == want.rest;
    for (int i = 0; i < want.size; ++i) same = same && sorted[i].value == want.ranks[i];
    return same;
}

// Every hand of seven of the deck's cards (increasing card numbers), the
// threads taking first cards in turn.
void EveryHandOfSeven(const std::vector<int>& deck, Findings& findings) {
    const pokerref::FiveTable& table = pokerref::FiveTable::Instance();
    const int size = static_cast<int>(deck.size());
    // Shared by the threads: each fetches the next unclaimed first card. Hands with a low first
    // card are far more numerous, so this balances better than fixed shares.
    std::atomic<int> nextFirst{0};
    auto work = [&] {
        // Each thread has its own calculator, because BestHand leaves the sorted cards and the
        // rest value inside it for the calls that follow.
        CPokerCalc calc;
        // Counted locally and added to the shared totals once at the end, which spares an atomic
        // operation per hand.
        long counts[11] = {};
        int c[7], at[7];
        cardarray cards[7], sorted[9];
        // Refreshes one position after its index moved. Card numbers are rank * 4 + suit, so card
        // 18 has type 2 and value 4.
        auto set = [&](int i) {
            c[i] = deck[static_cast<size_t>(at[i])];
            cards[i] = {c[i] % 4, c[i] / 4};
        };
        // The bound leaves six cards above the first one: with 20 cards the last useful start is
        // 13.
        for (at[0] = nextFirst++; at[0] <= size - 7; at[0] = nextFirst++) {
            set(0);
            for (at[1] = at[0] + 1; at[1] < size; ++at[1]) {
                set(1);
                for (at[2] = at[1] + 1; at[2] < size; ++at[2]) {
                    set(2);
                    for (at[3] = at[2] + 1; at[3] < size; ++at[3]) {
                        set(3);
                        for (at[4] = at[3] + 1; at[4] < size; ++at[4]) {
                            set(4);
                            for (at[5] = at[4] + 1; at[5] < size; ++at[5]) {
                                set(5);
                                // The reference: the best of the 21 hands of five. Six
                                // leave out the seventh card; the other 15 are four of
                                // the first six cards and the seventh. The cards come in
                                // increasing order, so do their ranks.
                                uint64_t withoutLast = 0;
                                uint32_t fours[15];
                                int suits[15];
                                for (int skip = 0, f = 0; skip < 6; ++skip) {
                                    // The index is a sum over the ranks in increasing order.
                                    // Adding k to the k-th rank makes equal ranks distinct, for
                                    // example 0, 0, 1, 2, 2 becomes 0, 1, 3, 5, 6. This relies on
                                    // the cards being sorted by rank.
                                    uint32_t index = 0;
                                    int suit = -2;
                                    for (int p = 0, k = 0; p < 6; ++p) {
                                        if (p == skip) continue;
                                        index += table.Binomial(c[p] / 4 + k, k + 1);
                                        // -2 means no card seen yet, -1 mixed suits, and any other
                                        // value the suit shared so far. Once -1, it stays -1,
                                        // because no card has that suit.
                                        suit = suit == -2 || suit == c[p] % 4 ? c[p] % 4 : -1;
                                        ++k;
                                    }
                                    withoutLast = std::max(withoutLast, table.Key(index, suit >= 0));
                                    // Starting above skip visits each pair of left-out cards once,
                                    // which gives the 15 entries.
                                    for (int skip2 = skip + 1; skip2 < 6; ++skip2) {
                                        uint32_t four = 0;
                                        int fourSuit = -2;
                                        for (int p = 0, k = 0; p < 6; ++p) {
                                            if (p == skip || p == skip2) continue;
                                            four += table.Binomial(c[p] / 4 + k, k + 1);
                                            fourSuit = fourSuit == -2 || fourSuit == c[p] % 4 ? c[p] % 4 : -1;
                                            ++k;
                                        }
                                        fours[f] = four;
                                        suits[f++] = fourSuit;
                                    }
                                }
                                // The work above is done once per six cards, so the innermost loop
                                // only has to complete the 15 fours with the seventh card.
                                for (at[6] = at[5] + 1; at[6] < size; ++at[6]) {
                                    set(6);
                                    long category = -1;
                                    const long value = calc.BestHand(cards, 7, category, 0, 0, 0);
                                    // Must follow BestHand, whose result it reads.
                                    calc.GetSortedCards(sorted);
                                    uint64_t best = withoutLast;
                                    // The seventh card is the highest, so it is always the fifth
                                    // term of the index, with k = 4.
                                    const uint32_t last = table.Binomial(c[6] / 4 + 4, 5);
                                    for (int f = 0; f < 15; ++f) {
                                        // A flush needs the seventh card to match the suit of the
                                        // four. Mixed fours hold -1, which never equals a suit.
                                        best = std::max(best, table.Key(fours[f] + last, suits[f] == c[6] % 4));
                                    }
                                    const pokerref::Result want = pokerref::Result::FromKey(best, 5);
                                    if (!Same(category, value, calc.GetRestValue(), sorted, want)) {
                                        findings.Mismatch(
                                            Describe(cards, 7, category, value, calc.GetRestValue(), sorted, want));
                                    }
                                    // A category outside 0 to 10 is counted under 0, which keeps
                                    // the index inside the array.
                                    ++counts[category >= 0 && category <= 10 ? category : 0];
                                }
                            }
                        }
                    }
                }
            }
        }
        for (int i = 0; i < 11; ++i) findings.counts[i] += counts[i];
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < Threads(); ++t) threads.emplace_back(work);
    // The threads use this function's locals by reference, so they must end before it returns.
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

TEST(PokerCalcExhaustive, EverySevenCardHand) {
    // Fetched once before any thread starts.
    pokerref::FiveTable::Instance();
    std::vector<int> deck;
    // Without NDEBUG: the 20 cards of ace to five, which hold every kind of
    // straight flush and four of a kind down to the five-high.
    for (int card = 0; card < (kFull ? 52 : 20); ++card) deck.push_back(card);
    Findings findings;
    EveryHandOfSeven(deck, findings);
    findings.Report();
    // The totals below are for the full deck of 52 and do not apply to the smaller one.
    if (!kFull) return;
    // The known frequencies of seven-card poker, from royal flush at 10 down to one pair at 2.
    // With the last line they add up to 133784560, the number of ways to choose 7 cards from 52.
    EXPECT_EQ(findings.counts[10].load(), 4324);
    EXPECT_EQ(findings.counts[9].load(), 37260);
    EXPECT_EQ(findings.counts[8].load(), 224848);
    EXPECT_EQ(findings.counts[7].load(), 3473184);
    EXPECT_EQ(findings.counts[6].load(), 4047644);
    EXPECT_EQ(findings.counts[5].load(), 6180020);
    EXPECT_EQ(findings.counts[4].load(), 6461620);
    EXPECT_EQ(findings.counts[3].load(), 31433400);
    EXPECT_EQ(findings.counts[2].load(), 58627800);
    // Categories 0 and 1 are added together and must equal the hands with nothing better than a
    // high card.
    EXPECT_EQ(findings.counts[0].load() + findings.counts[1].load(), 23294460);
}

// Random deals of four hole cards and five board cards: the best hand of two
// hole cards and three board cards, and the best low hand, against the
// reference over the 60 choices.
TEST(PokerCalcExhaustive, RandomTwoHoleCardAndLowHands) {
    const long total = kFull ? 10000000 : 100000;
    pokerref::FiveTable::Instance();
    Findings findings;
    std::atomic<long> lows{0};
    const unsigned threads = Threads();
    auto work = [&](unsigned index) {
        // A fixed seed per thread repeats the same deals on each run, as long as the number of
        // threads is the same.
        std::mt19937_64 random(7100 + index);
        CPokerCalc calc;
        int deck[52];
        for (int i = 0; i < 52; ++i) deck[i] = i;
        long found = 0;
        // Thread index takes every threads-th round, so together they deal exactly the total.
        for (long round = index; round < total; round += threads) {
            // Shuffles only the nine places that are used. The deck is not reset between rounds,
            // but swapping keeps it a complete set of 52 cards.
            for (int i = 0; i < 9; ++i) std::swap(deck[i], deck[i + static_cast<int>(random() % (52 - i))]);
            cardarray cards[9], sorted[9];
            for (int i = 0; i < 9; ++i) cards[i] = {deck[i] % 4, deck[i] / 4};
            long category = -1;
            // The last argument, 0 in the other test, selects the mode with two hole cards. The
            // first four cards are the hole cards and the other five the board.
            const long value = calc.BestHand(cards, 9, category, 0, 0, 1);
            calc.GetSortedCards(sorted);
            const pokerref::Result want = pokerref::BestTwoHole(deck, 9);
            // The hand holds exactly two hole cards.
            int holes = 0;
            // Same looks only at ranks, so a hand built from the wrong cards could still pass it.
            // Counting the cards that came from the first four catches that.
            for (int i = 0; i < 5; ++i) {
                for (int h = 0; h < 4; ++h)
                    holes += sorted[i].type == cards[h].type && sorted[i].value == cards[h].value;
            }
            if (!Same(category, value, calc.GetRestValue(), sorted, want) || holes != 2) {
                findings.Mismatch(Describe(cards, 9, category, value, calc.GetRestValue(), sorted, want));
            }
            const long low = calc.LowHand(cards, 9), wantLow = pokerref::Low(deck, 9);
            long ranks = 0;
            // A low hand is a number with one bit per rank, so ranks 0 to 4 give 1 + 2 + 4 + 8 +
            // 16 = 31. A repeated rank would not add up to the same bits. Zero means no low hand,
            // and the ranks are then not compared.
            for (int i = 0; i < 5; ++i) ranks += 1l << calc.GetSortedLowCards()[i];
            if (low != wantLow || (low && ranks != low)) {
                findings.Mismatch("low " + std::to_string(low) + ", want " + std::to_string(wantLow));
            }
            found += low != 0;
        }
        lows += found;
    };
    std::vector<std::thread> pool;
    // The number t is copied into the thread, while the lambda's other data is shared by reference
    // until the joins.
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);
    for (std::thread& thread : pool) thread.join();
    findings.Report();
    // Without enough low hands the comparison would mostly be of zero with zero. More than a tenth
    // of the deals must have one, over 1000000 in the full run.
    EXPECT_GT(lows.load(), total / 10);  // some deals have a low hand
}
