#include "common/cards/pokercalc.h"

#include <cstdint>
#include <typeinfo>

#include "basekit/foundation/logging/log.h"

namespace {

ZR_MODULE_LOG(Logger, "game.general.pokercalc")

constexpr int kAce = 13;  // the ace's rank inside the evaluator
constexpr int kJack = 10;
constexpr long kBase[11] = {0,         0x80000,   0x100000,  0x200000,   0x400000,  0x800000,
                            0x1000000, 0x2000000, 0x8000000, 0x10000000, 0x20000000};
// The hole-card pairs of the two-hole-card mode, in the order they are tried.
constexpr int kHolePairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

uint32_t Bit(long rank) { return 1u << rank; }
int Top(uint32_t bits) { return 31 - __builtin_clz(bits); }
int Top(uint64_t bits) { return 63 - __builtin_clzll(bits); }

// Set bits, without the library call that the processors of the baseline
// need for it.
int Count(uint32_t bits) {
    bits -= bits >> 1 & 0x55555555u;
    bits = (bits & 0x33333333u) + (bits >> 2 & 0x33333333u);
    return static_cast<int>(((bits + (bits >> 4)) & 0x0F0F0F0Fu) * 0x01010101u >> 24);
}

// The k highest bits of bits.
uint32_t KeepTop(uint32_t bits, int k) {
    uint32_t kept = 0;
    for (; k > 0 && bits; --k) {
        kept |= Bit(Top(bits));
        bits &= ~Bit(Top(bits));
    }
    return kept;
}

// The lowest rank of the highest run of five ranks in bits, or -1.
int Straight(uint32_t bits) {
    const uint32_t run = bits & bits >> 1 & bits >> 2 & bits >> 3 & bits >> 4;
    return run ? Top(run) : -1;
}

// bits with the ace playing at the ace-low rank.
uint32_t AceLow(uint32_t bits, int aceLow) { return bits & Bit(kAce) ? (bits & ~Bit(kAce)) | Bit(aceLow) : bits; }

bool IsCard(const cardarray& card, long highestRank) {
    return static_cast<unsigned long>(card.type) <= 3 &&
           static_cast<unsigned long>(card.value) <= static_cast<unsigned long>(highestRank);
}

// The ace from 0 to 13 and back, without a branch.
cardarray Inner(const cardarray& card) { return {card.type, card.value + (card.value == 0) * kAce}; }
cardarray Outer(const cardarray& card) { return {card.type, card.value - (card.value == kAce) * kAce}; }

// The cards of one evaluation (at most seven, ranks on the inner scale) and
// what the evaluation reads of them, gathered as they are added.
struct Cards {
    uint8_t rank[7];
    uint8_t suit[7];
    int n = 0;
    uint32_t b0 = 0, b1 = 0, b2 = 0;  // per rank a three-bit count, one bit plane each
    uint64_t suitRanks = 0;           // 16 bits of ranks per suit
    uint32_t suitCount = 0;           // 8 bits of count per suit

    void Add(const cardarray& card) {
        const int r = static_cast<int>(card.value), s = static_cast<int>(card.type);
        rank[n] = static_cast<uint8_t>(r);
        suit[n] = static_cast<uint8_t>(s);
        const uint32_t rankBit = Bit(r), carry = b0 & rankBit;
        b0 ^= rankBit;
        b2 |= b1 & carry;
        b1 ^= carry;
        suitRanks |= uint64_t{rankBit} << (16 * s);
        suitCount += 1u << (8 * s);
        ++n;
    }
};

// The hand found in some cards: its category and values, and its cards as
// ranks (with the suit they must have, or -1 for the highest there is), a
// byte each in the order of the hand, kept in two words.
struct Hand {
    long category = 0;
    long value = 0;
    long rest = 0;
    int size = 0;
    uint64_t ranks = 0;
    uint64_t suits = 0;  // the suits' bytes, 0xFF for -1

    int Rank(int i) const { return static_cast<int>(ranks >> (8 * i) & 0xFF); }
    int Suit(int i) const { return static_cast<int8_t>(suits >> (8 * i) & 0xFF); }
    void Add(int r, int s = -1) {
        ranks |= uint64_t{static_cast<uint8_t>(r)} << (8 * size);
        suits |= uint64_t{static_cast<uint8_t>(s)} << (8 * size);
        ++size;
    }
    // copies (at most four) cards of rank r.
    void AddGroup(int r, int copies) {
        const uint64_t bytes = (uint64_t{1} << (8 * copies)) - 1;
        ranks |= (uint64_t{static_cast<uint8_t>(r)} * 0x01010101u & bytes) << (8 * size);
        suits |= bytes << (8 * size);
        size += copies;
    }
    // The hand of a category, after its groups the count highest ranks of
    // others, whose bits make the rest value.
    void Set(long handCategory, long handValue, uint32_t others, int count) {
        category = handCategory;
        value = handValue;
        for (; count > 0 && others; --count) {
            const int r = Top(others);
            rest += Bit(r);
            Add(r);
            others &= ~Bit(r);
        }
    }
};

// A straight or straight flush in ranks (suit -1 for any); false when there
// is none, with the ace high or playing low.
bool FindStraight(uint32_t ranks, int suit, int aceLow, long category, Hand& hand) {
    int low = Straight(ranks);
    const bool aceIsLow = low < 0;
    if (aceIsLow) low = Straight(AceLow(ranks, aceLow));
    if (low < 0) return false;
    if (category == 9 && !aceIsLow && low + 4 == kAce) category = 10;
    hand.category = category;
    hand.value = kBase[category] + (0x1Fl << low);
    for (int r = low + 4; r >= low; --r) hand.Add(aceIsLow && r == aceLow ? kAce : r, suit);
    return true;
}

// The flush of suit (count cards, ranks in bits) or the straight flush in it.
void Flush(const Cards& cards, int suit, uint32_t ranks, int count, int aceLow, Hand& hand) {
    if (FindStraight(ranks, suit, aceLow, 9, hand)) return;
    hand.category = 6;
    hand.value = kBase[6];
    if (Count(ranks) == count) {
        const uint32_t five = KeepTop(ranks, 5);
        hand.value += five;
        for (uint32_t bits = five; bits; bits &= ~Bit(Top(bits))) hand.Add(Top(bits), suit);
        return;
    }
    // A card of the suit more than once: the five highest cards, repeats
    // included.
    for (int r = kAce; r >= 0 && hand.size < 5; --r) {
        for (int i = 0; i < cards.n && hand.size < 5; ++i) {
            if (cards.rank[i] != r || cards.suit[i] != suit) continue;
            hand.value += Bit(r);
            hand.Add(r, suit);
        }
    }
}

void Classify(const Cards& cards, int aceLow, Hand& hand) {
    // A suit with five cards or more: its byte reaches 0x80 when 0x7B is added.
    const uint32_t fives = (cards.suitCount + 0x7B7B7B7Bu) & 0x80808080u;
    if (fives) {
        const int s = Top(fives) >> 3;
        return Flush(cards, s, static_cast<uint32_t>(cards.suitRanks >> (16 * s) & 0xFFFF),
                     static_cast<int>(cards.suitCount >> (8 * s) & 0xFF), aceLow, hand);
    }
    const uint32_t b0 = cards.b0, b1 = cards.b1, b2 = cards.b2, present = b0 | b1 | b2;
    if (b2) {  // four or more of a rank; a fifth (several decks) is the kicker
        const int four = Top(b2);
        hand.AddGroup(four, 4);
        return hand.Set(8, kBase[8] + 4l * Bit(four), (present & ~Bit(four)) | (b2 & (b0 | b1)), 1);
    }
    if (FindStraight(present, -1, aceLow, 5, hand)) return;
    // From here every rank is there at most three times: b0 & b1 are the
    // threes, b1 the pairs and threes.
    if (b0 & b1) {
        const int three = Top(b0 & b1);
        const uint32_t pairs = b1 & ~Bit(three);
        hand.AddGroup(three, 3);
        if (!pairs) return hand.Set(4, kBase[4] + 3l * Bit(three), present & ~Bit(three), 2);
        const int pair = Top(pairs);
        hand.AddGroup(pair, 2);
        return hand.Set(7, 3000l * 3 * Bit(three) + kBase[7] + 2l * Bit(pair), 0, 0);
    }
    if (b1) {
        const int high = Top(b1);
        const uint32_t second = b1 & ~Bit(high);
        hand.AddGroup(high, 2);
        if (!second) return hand.Set(2, kBase[2] + 2l * Bit(high), present & ~Bit(high), 3);
        const int low = Top(second);
        hand.AddGroup(low, 2);
        return hand.Set(3, kBase[3] + 2l * Bit(high) + 2l * Bit(low), present & ~Bit(high) & ~Bit(low), 1);
    }
    if (!present) return;  // no cards
    const int high = Top(present);
    hand.Add(high);
    const long category = high >= kJack ? 1 : 0;
    hand.Set(category, kBase[category] + Bit(high), present & ~Bit(high), 4);
}

// The positions of the cards in the order of the hand: its cards first, as
// the hand names them, then the others; cards of one rank by suit, highest
// first.
void Arrange(const Cards& cards, const Hand& hand, uint8_t* order) {
    uint8_t at[56];       // the position of each card bit
    uint64_t all = 0;     // every card as the bit rank * 4 + suit
    bool repeated = false;  // a card more than once (several decks)
    for (int i = 0; i < cards.n; ++i) {
        const int bit = cards.rank[i] * 4 + cards.suit[i];
        repeated |= (all >> bit & 1) != 0;
        all |= uint64_t{1} << bit;
        at[bit] = static_cast<uint8_t>(i);
    }
    int k = 0;
    if (!repeated) {
        // The set bits of all from the top are the cards by rank and suit.
        for (int j = 0; j < hand.size; ++j) {
            const int r = hand.Rank(j), suit = hand.Suit(j);
            const int bit = r * 4 + (suit >= 0 ? suit : Top(static_cast<uint32_t>(all >> (r * 4) & 0xF)));
            order[k++] = at[bit];
            all &= ~(uint64_t{1} << bit);
        }
        for (; all; all &= ~(uint64_t{1} << Top(all))) order[k++] = at[Top(all)];
        return;
    }
    // The same through a sorted list, equal cards in their given order.
    uint8_t sorted[7];
    auto key = [&](int i) { return cards.rank[i] * 4 + cards.suit[i]; };
    for (int i = 0; i < cards.n; ++i) {
        int j = i;
        for (; j > 0 && key(sorted[j - 1]) < key(i); --j) sorted[j] = sorted[j - 1];
        sorted[j] = static_cast<uint8_t>(i);
    }
    uint32_t used = 0;
    for (int j = 0; j < hand.size; ++j) {
        for (int s = 0; s < cards.n; ++s) {
            const int i = sorted[s];
            if (used & Bit(i) || cards.rank[i] != hand.Rank(j) || (hand.Suit(j) >= 0 && cards.suit[i] != hand.Suit(j)))
                continue;
            used |= Bit(i);
            order[k++] = static_cast<uint8_t>(i);
            break;
        }
    }
    for (int s = 0; s < cards.n; ++s) {
        if (!(used & Bit(sorted[s]))) order[k++] = sorted[s];
    }
}

// A hand as one number that orders hands as (hand value, rest value) does:
// the hand value, the rest value (below 1 << 14) and the ranks of the hand's
// cards, four bits each, in the order of the hand.
using Packed = uint64_t;

Packed Pack(const Hand& hand) {
    Packed packed = static_cast<Packed>(hand.value) << 34 | static_cast<Packed>(hand.rest) << 20;
    for (int i = 0; i < hand.size; ++i) packed |= static_cast<Packed>(hand.Rank(i)) << (16 - 4 * i);
    return packed;
}
long ValueOf(Packed packed) { return static_cast<long>(packed >> 34); }
long RestOf(Packed packed) { return static_cast<long>(packed >> 20 & 0x3FFF); }
int RankOf(Packed packed, int i) { return static_cast<int>(packed >> (16 - 4 * i) & 0xF); }
long CategoryOf(long value) {
    long category = 10;
    while (category > 0 && value < kBase[category]) --category;
    return category;
}

// Every hand of five cards of ranks 1 to 13 without a flush, by a pair of
// ranks and three more: the two-hole-card mode looks its hands up here.
class FiveCards {
public:
    FiveCards() {
        int pairs = 0, triples = 0;
        int tripleRanks[kTriples][3];
        for (int a = 1; a <= kAce; ++a) {
            for (int b = a; b <= kAce; ++b) {
                pairBase_[a][b] = pairBase_[b][a] = static_cast<uint16_t>(pairs++ * kTriples);
                for (int c = b; c <= kAce; ++c) {
                    const int ranks[3] = {a, b, c};
                    for (int x = 0; x < 3; ++x) {
                        for (int y = 0; y < 3; ++y) {
                            if (y != x) triple_[ranks[x]][ranks[y]][ranks[3 - x - y]] = static_cast<uint16_t>(triples);
                        }
                    }
                    tripleRanks[triples][0] = a;
                    tripleRanks[triples][1] = b;
                    tripleRanks[triples][2] = c;
                    ++triples;
                }
            }
        }
        for (int a = 1; a <= kAce; ++a) {
            for (int b = a; b <= kAce; ++b) {
                for (int t = 0; t < kTriples; ++t) {
                    // Suits 0, 1, 2, 3, 0: never a flush.
                    Cards cards;
                    const long ranks[5] = {a, b, tripleRanks[t][0], tripleRanks[t][1], tripleRanks[t][2]};
                    for (int i = 0; i < 5; ++i) cards.Add({i % 4, ranks[i]});
                    Hand hand;
                    Classify(cards, kAce, hand);
                    hands_[pairBase_[a][b] + t] = Pack(hand);
                }
            }
        }
    }
    // The hand of two ranks and three ranks (1 to 13, the ace never low), by
    // the numbers of both.
    int Pair(long a, long b) const { return pairBase_[a][b]; }
    int Three(long a, long b, long c) const { return triple_[a][b][c]; }
    Packed Find(int pair, int three) const { return hands_[pair + three]; }

private:
    static constexpr int kTriples = 455;  // ranks 1 to 13, three with repeats
    uint16_t pairBase_[kAce + 1][kAce + 1] = {};
    uint16_t triple_[kAce + 1][kAce + 1][kAce + 1] = {};
    Packed hands_[91 * kTriples];
};

const FiveCards& Fives() {
    static const FiveCards table;
    return table;
}

// Any hand of up to five cards, classified.
Packed Evaluate(cardarray* const* cards, int n, int aceLow) {
    Cards gathered;
    for (int i = 0; i < n; ++i) gathered.Add(*cards[i]);
    Hand hand;
    Classify(gathered, aceLow, hand);
    return Pack(hand);
}

}  // namespace

CPokerCalc::CPokerCalc() = default;

CPokerCalc::CPokerCalc(const CPokerCalc& other) { *this = other; }

CPokerCalc& CPokerCalc::operator=(const CPokerCalc& other) {
    if (this == &other) return *this;
    handValue_ = other.handValue_;
    restValue_ = other.restValue_;
    for (int i = 0; i < 9; ++i) {
        work_[i] = other.work_[i];
        order_[i] = other.order_[i] ? work_ + (other.order_[i] - other.work_) : nullptr;
    }
    for (int i = 0; i < 5; ++i) lowCards_[i] = other.lowCards_[i];
    orderedCount_ = other.orderedCount_;
    workCount_ = other.workCount_;
    twoHoleCards_ = other.twoHoleCards_;
    hole1_ = other.hole1_;
    hole2_ = other.hole2_;
    board_.ready = false;
    pendingOrder_ = other.pendingOrder_;
    return *this;
}

long CPokerCalc::Refuse(long& category) {
    category = 0;
    handValue_ = restValue_ = 0;
    orderedCount_ = workCount_ = 0;
    twoHoleCards_ = 0;
    pendingOrder_.pending = false;
    return 0;
}

long CPokerCalc::BestHand(const cardarray* cards, long count, long& category, long upCardsOnly, long aceLowValue,
                          int twoHoleCards) {
    twoHoleCards_ = 0;
    pendingOrder_.pending = false;
    const long lowest = twoHoleCards ? 4 : 1, highest = twoHoleCards ? 9 : 7;
    if (!cards || count < lowest || count > highest) {
        Logger().Error("CPokerCalc::BestHand: %ld cards are no hand", count);
        return Refuse(category);
    }
    if (aceLowValue < 0 || aceLowValue > kAce) {
        Logger().Error("CPokerCalc::BestHand: ace-low value %ld out of range", aceLowValue);
        return Refuse(category);
    }
    bool cardsValid = true;
    for (long i = 0; i < count; ++i) cardsValid &= IsCard(cards[i], 12);
    for (long i = 0; !cardsValid && i < count; ++i) {
        if (!IsCard(cards[i], 12)) {
            Logger().Error("CPokerCalc::BestHand: card %ld (suit %ld, rank %ld) is no card", i, cards[i].type,
                           cards[i].value);
            return Refuse(category);
        }
    }
    if (twoHoleCards) {
        for (long i = 0; i < count; ++i) work_[i] = Inner(cards[i]);
        return BestTwoHoleHand(count, category, aceLowValue);
    }

    workCount_ = count;
    const long first = upCardsOnly ? 2 : 0, end = upCardsOnly && count > 6 ? 6 : count;
    orderedCount_ = end > first ? end - first : 0;
    if (typeid(*this) == typeid(CPokerCalc)) {
        // No game's own HandCompare: the hand is found here, and the cards
        // are put in its order when that is asked for.
        for (long i = 0; i < count; ++i) work_[i] = cards[i];
        Cards gathered;
        for (long i = first; i < end; ++i) gathered.Add(Inner(cards[i]));
        Hand hand;
        Classify(gathered, static_cast<int>(aceLowValue), hand);
        pendingOrder_ = {true, static_cast<uint8_t>(hand.size), static_cast<uint8_t>(first), hand.ranks, hand.suits};
        handValue_ = hand.value;
        restValue_ = hand.rest;
        category = hand.category;
        return handValue_;
    }
    // A game's HandCompare sees the working cards with the aces as 13.
    for (long i = 0; i < count; ++i) work_[i] = Inner(cards[i]);
    for (long i = 0; i < orderedCount_; ++i) order_[i] = &work_[first + i];
    category = HandCompare(aceLowValue);
    for (long i = 0; i < count; ++i) work_[i] = Outer(work_[i]);
    return handValue_;
}

void CPokerCalc::PendingPlaces(uint8_t* at) const {
    Cards gathered;
    for (long i = 0; i < orderedCount_; ++i) gathered.Add(Inner(work_[pendingOrder_.first + i]));
    Hand hand;
    hand.size = pendingOrder_.size;
    hand.ranks = pendingOrder_.ranks;
    hand.suits = pendingOrder_.suits;
    Arrange(gathered, hand, at);
}

void CPokerCalc::ApplyPendingOrder() {
    if (!pendingOrder_.pending) return;
    pendingOrder_.pending = false;
    uint8_t at[7];
    PendingPlaces(at);
    for (long i = 0; i < orderedCount_; ++i) order_[i] = &work_[pendingOrder_.first + at[i]];
}

// The working cards hold the input cards, the aces as 13.
long CPokerCalc::BestTwoHoleHand(long count, long& category, long aceLowValue) {
    const long board = count - 4;
    cardarray inner[9];
    for (long i = 0; i < count; ++i) inner[i] = work_[i];
    for (long j = 0; j < board; ++j) work_[2 + j] = inner[4 + j];
    for (long i = 0; i < 2 + board; ++i) order_[i] = &work_[i];
    int places[5];
    for (int j = 0; j < board; ++j) places[j] = 2 + j;
    MakeBoard(places, static_cast<int>(board), board_);
    board_.ready = true;

    long bestValue = -1, bestRest = -1, bestCategory = 0;
    int bestPair = 0;
    uint8_t bestOrder[7] = {};
    for (int p = 0; p < 6; ++p) {
        const int a = kHolePairs[p][0], b = kHolePairs[p][1];
        work_[0] = inner[a];
        work_[1] = inner[b];
        workCount_ = orderedCount_ = 2 + board;
        for (long i = 0; i < orderedCount_; ++i) order_[i] = &work_[i];
        twoHoleCards_ = 1;
        hole1_ = work_[0];
        hole2_ = work_[1];
        const long found = HandCompare(aceLowValue);
        if (handValue_ < bestValue || (handValue_ == bestValue && restValue_ <= bestRest)) continue;
        bestValue = handValue_;
        bestRest = restValue_;
        bestCategory = found;
        bestPair = p;
        for (long i = 0; i < 2 + board; ++i) {
            const long at = order_[i] - work_;
            bestOrder[i] = static_cast<uint8_t>(at == 0 ? a : at == 1 ? b : at + 2);
        }
    }
    board_.ready = false;
    twoHoleCards_ = 0;
    for (long i = 0; i < count; ++i) work_[i] = Outer(inner[i]);
    workCount_ = orderedCount_ = count;
    for (long i = 0; i < 2 + board; ++i) order_[i] = &work_[bestOrder[i]];
    long next = 2 + board;
    for (int h = 0; h < 4; ++h) {
        if (h != kHolePairs[bestPair][0] && h != kHolePairs[bestPair][1]) order_[next++] = &work_[h];
    }
    handValue_ = bestValue;
    restValue_ = bestRest;
    category = bestCategory;
    return handValue_;
}

long CPokerCalc::HandCompare(long aceLowValue) {
    ApplyPendingOrder();
    handValue_ = restValue_ = 0;
    if (aceLowValue < 0 || aceLowValue > kAce) {
        return Logger().Error("CPokerCalc::HandCompare: ace-low value %ld out of range", aceLowValue);
    }
    if (orderedCount_ < 0 || orderedCount_ > 7) {
        return Logger().Error("CPokerCalc::HandCompare: %ld cards are no hand", orderedCount_);
    }
    for (long i = 0; i < orderedCount_; ++i) {
        if (!order_[i] || !IsCard(*order_[i], kAce)) {
            return Logger().Error("CPokerCalc::HandCompare: card %ld is no card", i);
        }
    }
    if (twoHoleCards_) return CompareTwoHole(static_cast<int>(aceLowValue));

    Cards cards;
    for (long i = 0; i < orderedCount_; ++i) cards.Add(*order_[i]);
    Hand hand;
    Classify(cards, static_cast<int>(aceLowValue), hand);
    uint8_t at[7];
    Arrange(cards, hand, at);
    cardarray* before[7];
    for (int i = 0; i < cards.n; ++i) before[i] = order_[i];
    for (int i = 0; i < cards.n; ++i) order_[i] = before[at[i]];
    handValue_ = hand.value;
    restValue_ = hand.rest;
    return hand.category;
}

// The cards at places of the order besides the hole cards: sorted, and
// every choice of three of them (all when there are fewer) in order.
void CPokerCalc::MakeBoard(const int* places, int size, Board& board) const {
    board.size = size;
    board.take = size < 3 ? size : 3;
    board.lookUp = board.take == 3;
    for (int i = 0; i < size; ++i) {
        const cardarray& card = *order_[places[i]];
        board.cards[i] = card;
        board.lookUp = board.lookUp && card.value != 0;
        int j = i;
        for (; j > 0 &&
               order_[board.sorted[j - 1]]->value * 4 + order_[board.sorted[j - 1]]->type < card.value * 4 + card.type;
             --j) {
            board.sorted[j] = board.sorted[j - 1];
        }
        board.sorted[j] = static_cast<uint8_t>(places[i]);
    }
    const FiveCards* fives = board.lookUp ? &Fives() : nullptr;
    int pick[3] = {0, 1, 2};
    board.choices = 0;
    for (;;) {
        const int c = board.choices++;
        uint32_t ranks = 0;
        long suit = board.take ? order_[board.sorted[pick[0]]]->type : -1;
        for (int j = 0; j < board.take; ++j) {
            const cardarray& card = *order_[board.sorted[pick[j]]];
            board.pick[c][j] = board.sorted[pick[j]];
            ranks |= Bit(card.value);
            if (card.type != suit) suit = -1;
        }
        board.ranks[c] = static_cast<uint16_t>(ranks);
        board.suit[c] = static_cast<int8_t>(suit);
        if (fives) {
            board.three[c] = static_cast<uint16_t>(fives->Three(
                order_[board.pick[c][0]]->value, order_[board.pick[c][1]]->value, order_[board.pick[c][2]]->value));
        }
        int j = board.take - 1;
        while (j >= 0 && pick[j] == size - board.take + j) --j;
        if (j < 0) break;
        ++pick[j];
        for (int l = j + 1; l < board.take; ++l) pick[l] = pick[l - 1] + 1;
    }
}

// The best hand of the two hole cards and three of the other cards of the
// order (all of them when there are fewer). Equal hands keep the first one
// found, the other cards being tried by rank and suit, highest first.
long CPokerCalc::CompareTwoHole(int aceLow) {
    const int n = static_cast<int>(orderedCount_);
    auto same = [](const cardarray& a, const cardarray& b) { return a.type == b.type && a.value == b.value; };
    // First the places BestHand gives them.
    int first = n >= 2 && same(*order_[0], hole1_) ? 0 : -1, second = first == 0 && same(*order_[1], hole2_) ? 1 : -1;
    for (int i = 0; i < n && (first < 0 || second < 0); ++i) {
        if (first < 0 && same(*order_[i], hole1_)) {
            first = i;
        } else if (second < 0 && i != first && same(*order_[i], hole2_)) {
            second = i;
        }
    }
    if (first < 0 || second < 0) return Logger().Error("CPokerCalc::HandCompare: the hole cards are not in the hand");

    // The board of BestHand when the order is still the working cards it was
    // made of, else one for this order.
    bool made = board_.ready && first == 0 && second == 1 && n == 2 + board_.size;
    for (int i = 0; i < n && made; ++i) made = order_[i] == &work_[i] && (i < 2 || same(work_[i], board_.cards[i - 2]));
    Board local;
    if (!made) {
        int places[5], m = 0;
        for (int i = 0; i < n; ++i) {
            if (i != first && i != second) places[m++] = i;
        }
        MakeBoard(places, m, local);
    }
    const Board& board = made ? board_ : local;

    cardarray* hand[5] = {order_[first], order_[second]};
    const bool lookUp = board.lookUp && hand[0]->value != 0 && hand[1]->value != 0;
    const FiveCards* fives = lookUp ? &Fives() : nullptr;
    const int pair = lookUp ? fives->Pair(hand[0]->value, hand[1]->value) : 0;
    const uint32_t holeRanks = Bit(hand[0]->value) | Bit(hand[1]->value);
    const long holeSuit = hand[0]->type == hand[1]->type ? hand[0]->type : -1;
    Packed best = 0;
    int bestChoice = 0;
    for (int c = 0; c < board.choices; ++c) {
        Packed found;
        // Flushes and straights with the ace playing low are not in the table.
        if (lookUp && (holeSuit < 0 || board.suit[c] != holeSuit) &&
            (aceLow == kAce || Straight(AceLow(holeRanks | board.ranks[c], aceLow)) < 0)) {
            found = fives->Find(pair, board.three[c]);
        } else {
            for (int j = 0; j < board.take; ++j) hand[2 + j] = order_[board.pick[c][j]];
            found = Evaluate(hand, 2 + board.take, aceLow);
        }
        const bool better = found > best;
        best = better ? found : best;
        bestChoice = better ? c : bestChoice;
    }

    // The hand's cards in the order of its ranks (equal ranks by suit,
    // highest first), then the other cards.
    const int size = 2 + board.take;
    for (int j = 0; j < board.take; ++j) hand[2 + j] = order_[board.pick[bestChoice][j]];
    int slotOf[kAce + 1];
    for (int slot = size - 1; slot >= 0; --slot) slotOf[RankOf(best, slot)] = slot;
    int keys[5];
    for (int i = 0; i < size; ++i) {
        const int key = (slotOf[hand[i]->value] * 4 + 3 - static_cast<int>(hand[i]->type)) * 8 + i;
        int j = i;
        for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
        keys[j] = key;
    }
    cardarray* sorted[7];
    int next = 0;
    for (int i = 0; i < size; ++i) sorted[next++] = hand[keys[i] & 7];
    for (int j = 0; j < board.size; ++j) {
        const int place = board.sorted[j];
        bool picked = false;
        for (int t = 0; t < board.take; ++t) picked |= board.pick[bestChoice][t] == place;
        if (!picked) sorted[next++] = order_[place];
    }
    for (int i = 0; i < n; ++i) order_[i] = sorted[i];
    handValue_ = ValueOf(best);
    restValue_ = RestOf(best);
    return CategoryOf(handValue_);
}

long CPokerCalc::GetSortedCards(cardarray* out) const {
    if (!out) return 0;
    if (!pendingOrder_.pending) {
        for (long i = 0; i < orderedCount_; ++i) out[i] = *order_[i];
        return orderedCount_;
    }
    uint8_t at[7];
    PendingPlaces(at);
    for (long i = 0; i < orderedCount_; ++i) out[i] = work_[pendingOrder_.first + at[i]];
    return orderedCount_;
}

long CPokerCalc::LowHand(const cardarray* cards, long count) {
    for (long& rank : lowCards_) rank = 0;
    if (count < 7) return 0;
    if (!cards) return Logger().Error("CPokerCalc::LowHand: no cards");
    const int board = count == 8 ? 4 : count == 9 ? 5 : 3;
    // Each card as its low bit, 0 above the eight.
    uint32_t low[9];
    for (int i = 0; i < 4 + board; ++i) {
        if (cards[i].value < 0 || cards[i].value > 12) {
            return Logger().Error("CPokerCalc::LowHand: card %d (rank %ld) is no card", i, cards[i].value);
        }
        low[i] = cards[i].value <= 7 ? Bit(cards[i].value + 1) : 0;
    }
    // The board's threes of different low cards.
    uint32_t threes[10];
    int numThrees = 0;
    for (int a = 4; a < 4 + board; ++a) {
        for (int b = a + 1; b < 4 + board; ++b) {
            for (int c = b + 1; c < 4 + board; ++c) {
                const uint32_t bits = low[a] | low[b] | low[c];
                if (Count(bits) == 3) threes[numThrees++] = bits;
            }
        }
    }
    uint32_t best = 0;
    for (const auto& pair : kHolePairs) {
        const uint32_t hole = low[pair[0]] | low[pair[1]];
        if (Count(hole) != 2) continue;
        for (int t = 0; t < numThrees; ++t) {
            if (hole & threes[t]) continue;
            const uint32_t score = hole | threes[t];
            if (!best || score < best) best = score;
        }
    }
    int k = 0;
    for (int r = 8; r >= 1; --r) {
        if (best & Bit(r)) lowCards_[k++] = r;
    }
    return best;
}

long CPokerCalc::GetCardValue(long value, long) const {
    if (value < 0 || value > kAce) return Logger().Error("CPokerCalc::GetCardValue: rank %ld out of range", value);
    return Bit(value);
}

void CPokerCalc::PrintSorted() const {
    Logger().Info("-----> Final Hand <-----\n");
    cardarray sorted[9];
    const long n = GetSortedCards(sorted);
    for (long i = 0; i < n; ++i) {
        Logger().Info("Card %ld: Type:%d Value:%d\n", i, static_cast<int>(sorted[i].type),
                      static_cast<int>(sorted[i].value));
    }
    Logger().Info("---------------------------\n");
}

void CPokerCalc::PrintSortedLow() const {
    Logger().Info("-----> Final Low Hand <-----\n");
    for (long i = 0; i < 5; ++i) Logger().Info("Card %ld: Value:%ld\n", i, lowCards_[i]);
    Logger().Info("---------------------------\n");
}
