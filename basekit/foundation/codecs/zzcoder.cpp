#include "basekit/foundation/codecs/zzcoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zz {

void BitSink::Flush() {
    while (count_ != 0) Put(0);
}

namespace {

constexpr uint32_t kTop = 65535;
constexpr uint32_t kHalf = 32768;
constexpr uint32_t kQuarter = 16384;
constexpr uint32_t kThreeQuarters = 49152;

// Each byte with its bits in reverse order.
constexpr struct ReversedBytes {
    uint8_t r[256] = {};
    constexpr ReversedBytes() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned x = 0;
            for (unsigned b = 0; b < 8; ++b) x |= ((i >> b) & 1u) << (7 - b);
            r[i] = static_cast<uint8_t>(x);
        }
    }
} kReversed;

// Reads the stream's bits in order (each byte least significant bit first),
// the first bit read in the highest place of the result; zero bits past
// the end. Keeps a bit-reversed copy of the next few hundred bytes, so that
// any run of bits is one big-endian load and two shifts.
class BitSource {
public:
    BitSource(const uint8_t* data, size_t size) : data_(data), size_(size) { Fill(); }

    // The next n bits (n at most 32).
    uint32_t Get(unsigned n) {
        if (bit_ >= 8 * kChunk) {
            start_ += kChunk;
            bit_ -= 8 * kChunk;
            Fill();
        }
        uint64_t word;
        std::memcpy(&word, window_ + (bit_ >> 3), sizeof word);
        word = __builtin_bswap64(word) << (bit_ & 7);
        bit_ += n;
        return static_cast<uint32_t>((word >> 1) >> (63 - n));
    }

private:
    static constexpr size_t kChunk = 256;

    void Fill() {
        const size_t have = start_ < size_ ? std::min(size_ - start_, sizeof window_) : 0;
        for (size_t i = 0; i < have; ++i) window_[i] = kReversed.r[data_[start_ + i]];
        std::fill(window_ + have, window_ + sizeof window_, uint8_t{0});
    }

    const uint8_t* data_;
    size_t size_;
    size_t start_ = 0;  // the stream offset of window_[0]
    size_t bit_ = 0;    // the next bit, counted from window_[0]
    uint8_t window_[kChunk + 8];
};

// The coding interval both sides narrow and renormalise alike.
class Interval {
public:
    enum Shift { kDone = -1, kLowHalf = 0, kHighHalf = 1, kMiddle = 2 };

    // Narrows to the interval [lo, hi) of a model whose frequencies total total.
    void Narrow(uint32_t lo, uint32_t hi, uint32_t total) {
        uint32_t range = high - low + 1;
        high = low + hi * range / total - 1;
        low = low + lo * range / total;
    }
    // One renormalisation step: which half (or the middle) the interval
    // lay in, after taking that half away and doubling; kDone when none.
    Shift Step() {
        Shift shift;
        if (high < kHalf) {
            shift = kLowHalf;
        } else if (low >= kHalf) {
            shift = kHighHalf;
            low -= kHalf;
            high -= kHalf;
        } else if (low >= kQuarter && high < kThreeQuarters) {
            shift = kMiddle;
            low -= kQuarter;
            high -= kQuarter;
        } else {
            return kDone;
        }
        low = 2 * low;
        high = 2 * high + 1;
        return shift;
    }

    uint32_t low = 0;
    uint32_t high = kTop;
};

// The lowest n bits of v in reverse order (n at most 16).
uint32_t Reversed(uint32_t v, unsigned n) {
    const uint32_t r16 = static_cast<uint32_t>(kReversed.r[v & 0xFF]) << 8 | kReversed.r[(v >> 8) & 0xFF];
    return r16 >> (16 - n);
}

class Encoder {
public:
    explicit Encoder(BitSink& sink) : sink_(sink) {}

    // Narrows and renormalises in two runs, as Interval::Step would one step
    // at a time: first the k leading bits that low and high share go out,
    // then the m steps of the middle (low 01..., high 10...) are deferred.
    void Code(uint32_t lo, uint32_t hi, uint32_t total) {
        interval_.Narrow(lo, hi, total);
        uint32_t low = interval_.low, high = interval_.high;
        const uint32_t same = ~(low ^ high) & 0xFFFFu;
        const unsigned k = static_cast<unsigned>(__builtin_clz(~(same << 16)));  // leading shared bits
        if (k != 0) {
            Emit(low >> 15);
            if (k > 1) sink_.PutBits(Reversed((low >> (16 - k)) & ((1u << (k - 1)) - 1u), k - 1), k - 1);
            low = (low << k) & 0xFFFFu;
            high = ((high << k) | ((1u << k) - 1u)) & 0xFFFFu;
        }
        const uint32_t middle = low & ~high & 0x7FFFu;
        const unsigned m = static_cast<unsigned>(__builtin_clz(~(middle << 17)));
        if (m != 0) {
            pending_ += m;
            low = (low << m) & 0x7FFFu;
            high = (((high << m) | ((1u << m) - 1u)) & 0xFFFFu) | 0x8000u;
        }
        interval_.low = low;
        interval_.high = high;
    }

    void Finish() {
        ++pending_;
        Emit(interval_.low >= kQuarter ? 1 : 0);
        sink_.Flush();
    }

private:
    void Emit(unsigned bit) {
        sink_.Put(bit);
        sink_.PutRepeated(bit ^ 1u, pending_);
        pending_ = 0;
    }

    BitSink& sink_;
    Interval interval_;
    uint32_t pending_ = 0;
};

// Divides products below 2^31 by a model total (1 to 2^15) with one
// multiplication: with m = ceil(2^63 / d), floor(a * m / 2^63) is floor(a / d)
// for every such a, as m * d exceeds 2^63 by less than d <= 2^32.
class Divisor {
public:
    Divisor() = default;
    explicit Divisor(uint32_t d) : m_((((uint64_t{1} << 63) - 1) / d) + 1) {}
    uint32_t Divide(uint32_t a) const {
        return static_cast<uint32_t>((static_cast<unsigned __int128>(a) * m_) >> 63);
    }

private:
    uint64_t m_ = 0;
};

// The divisors of every total the models reach, made once: a primary
// context's total stays below 8200 (its counts halve above 8192), a
// secondary list's at 16385 or below (a member list halves at 16384).
constexpr uint32_t kTabledTotals = 16392;

const Divisor* DivisorTable() {
    static const std::vector<Divisor> table = [] {
        std::vector<Divisor> t(kTabledTotals);
        for (uint32_t d = 1; d < kTabledTotals; ++d) t[d] = Divisor(d);
        return t;
    }();
    return table.data();
}

// The divisor of a total: from the table, or made for a total beyond it.
class Divisors {
public:
    Divisors() : table_(DivisorTable()) {}
    Divisor Of(uint32_t total) const { return total < kTabledTotals ? table_[total] : Divisor(total); }

private:
    const Divisor* table_;
};

// Decodes with the same interval as the encoder. Where the encoder's
// stream value lies is kept as its offset from the interval's low end:
// taking half or a quarter away shifts both alike, so a renormalisation
// step only doubles the offset and adds the next bit. Low and high are kept
// in the upper halves of 32 bits, low followed by 0s and high by 1s, as if
// shifted in from an endless run: a shift then brings in the right bits.
class Decoder {
public:
    Decoder(const uint8_t* data, size_t size) : source_(data, size), offset_(source_.Get(16)) {}

    // For a model of the given total: the range of the interval, and the
    // bound that places the value in it. The symbol to decode is the one
    // whose interval [lo, hi) holds the target ((value - low + 1) * total -
    // 1) / range; that is exactly when (total - hi) * range <= bound <
    // (total - lo) * range, so no division is needed. False when the value
    // has left the coder's interval (a damaged stream).
    bool Position(uint32_t total, uint32_t& range, uint32_t& bound) const {
        const uint32_t width = (high_ - low_) >> 16;
        if (offset_ > width) return false;
        range = width + 1;
        bound = total * (width - offset_);
        return true;
    }

    // Narrows to [lo, hi) of the model with the range from Position and the
    // model's total as a divisor.
    void Code(uint32_t lo, uint32_t hi, uint32_t range, const Divisor& total) {
        const uint32_t raise = total.Divide(lo * range);
        high_ = low_ + (total.Divide(hi * range) << 16) - 1;
        low_ += raise << 16;
        offset_ -= raise;
        Renormalise();
    }

private:
    // The steps of Interval::Step in two runs, as the encoder takes them:
    // the k leading bits that low and high share, then the m steps of the
    // middle (low 01..., high 10...), which take the second bit away.
    // Without a branch: whether a symbol shifts the interval at all follows
    // the data, and a branch on it is often mispredicted.
    void Renormalise() {
        uint32_t low = low_, high = high_;
        const unsigned k = static_cast<unsigned>(__builtin_clz(low ^ high));  // 0 to 16
        low <<= k;
        high = ~(~high << k);
        const unsigned m = static_cast<unsigned>(__builtin_clz(~((low & ~high) << 1)));  // 0 to 15
        offset_ = (offset_ << (k + m)) | source_.Get(k + m);
        low_ = (low << m) & 0x7FFFFFFFu;
        high_ = ~(~high << m) | 0x80000000u;
    }

    BitSource source_;
    uint32_t low_ = 0, high_ = 0xFFFFFFFFu;
    // The value less low. It stays within the interval's width (checked
    // before every symbol), so it keeps to 16 bits.
    uint32_t offset_;
};

// ---- primary coder -------------------------------------------------------

constexpr uint8_t kContext[27] = {0, 1, 7, 2, 3, 8, 4, 10, 9, 2, 12, 11, 2, 3,
                                  8, 5, 5, 9, 4, 7, 8, 4, 10, 9, 6, 6, 13};
constexpr uint32_t kLimit[14] = {256, 96, 128, 128, 144, 144, 144, 144, 144, 144, 144, 128, 128, 256};

// The last three primary symbols as the digits of a number in base 3, the
// latest lowest, and the number that follows each with each symbol.
constexpr struct NextHistory {
    uint8_t next[27][3] = {};
    constexpr NextHistory() {
        for (unsigned h = 0; h < 27; ++h) {
            for (unsigned s = 0; s < 3; ++s) next[h][s] = static_cast<uint8_t>(h % 9 * 3 + s);
        }
    }
} kNextHistory;

class PrimaryModel {
public:
    // The symbols in coding order: the first takes the top of the range.
    struct Order {
        uint8_t sym[3];
    };

    unsigned Context() const { return kContext[history_]; }

    Order MakeOrder(const uint32_t f[3]) const {
        if (f[0] < f[1]) {
            if (f[0] >= f[2]) return {{1, 0, 2}};
            if (f[1] < f[2]) return {{2, 1, 0}};
            return {{1, 2, 0}};
        }
        if (f[1] < f[2] && f[2] < f[0]) return {{0, 2, 1}};
        if (f[1] < f[2]) return {{2, 0, 1}};
        return {{0, 1, 2}};
    }

    static constexpr unsigned kContexts = 14;

    void Frequencies(unsigned m, uint32_t f[3]) const {
        for (int s = 0; s < 3; ++s) f[s] = counts_[m][s] + 1;
    }

    uint32_t Total(unsigned m) const { return counts_[m][0] + counts_[m][1] + counts_[m][2] + 3; }

    void Update(unsigned m, unsigned s, uint32_t total) {
        uint32_t* c = counts_[m];
        if (!run_ && s == 0 && m == 0) {
            c[1] /= 2;
            c[2] /= 2;
            c[0] = c[0] / 2 + 3;
            run_ = true;
        } else {
            if (s != 0) run_ = false;
            if (total > (run_ ? 8192u : kLimit[m])) {
                c[0] /= 2;
                c[1] /= 2;
                c[2] /= 2;
            }
            c[s] += 2;
        }
        history_ = kNextHistory.next[history_][s];
    }

private:
    uint32_t counts_[kContexts][3] = {};
    unsigned history_ = 0;
    bool run_ = true;
};

// The interval of the symbol at place i of the order, the first at the top.
void PrimaryInterval(const PrimaryModel::Order& order, const uint32_t f[3], unsigned place,
                     uint32_t& lo, uint32_t& hi) {
    uint32_t total = f[0] + f[1] + f[2];
    hi = total;
    for (unsigned i = 0; i < place; ++i) hi -= f[order.sym[i]];
    lo = hi - f[order.sym[place]];
}

// ---- secondary coder -----------------------------------------------------

// Symbols with frequencies, in decreasing order of frequency.
class FreqList {
public:
    void Init(unsigned n) {
        n_ = n;
        for (unsigned i = 0; i < n; ++i) {
            sym_[i] = static_cast<uint8_t>(i);
            place_[i] = static_cast<uint8_t>(i);
            freq_[i] = 1;
        }
        total_ = n;
    }
    uint32_t Total() const { return total_; }
    unsigned Size() const { return n_; }

    // Where a symbol stands: its place and interval (the first place at the
    // top), and how many places before it count more than it and more than
    // it by at least two. With the frequencies never rising from one place
    // to the next, these are where the runs of its frequency and of one
    // above it begin, which the update needs.
    struct Found {
        unsigned place;
        uint32_t lo, hi;
        unsigned higher, higherByTwo;
    };
    // False when the symbol is not in the list.
    bool Find(unsigned symbol, Found& found) const {
        if (symbol >= n_) return false;
        const unsigned p = place_[symbol];
        const unsigned f = freq_[p];
        unsigned above = 0, higher = 0, higherByTwo = 0;
        SumBefore(p, f, above, higher, higherByTwo);
        found.place = p;
        found.hi = total_ - above;
        found.lo = found.hi - f;
        found.higher = higher;
        found.higherByTwo = higherByTwo;
        return true;
    }
    // The place whose interval holds the value that Decoder::Position
    // describes by range and bound: the number of places, from the top,
    // whose running sum of frequencies times the range stays at most bound.
    // Never the size, as the whole total times the range exceeds bound.
    // The first kAtOnce places (8 or 16) are taken whatever the size, so the
    // loop for longer lists rarely runs.
    template <unsigned kAtOnce>
    unsigned Locate(uint32_t range, uint32_t bound, uint32_t& lo, uint32_t& hi) const {
#if defined(__SSE2__)
        // Running sums eight places at a time, kept with a leading 0; places
        // past the list add 0, so their sums (total) are never counted. The
        // products are put together from 16-bit halves; a range of 2^16
        // (the whole interval) has a low half of 0.
        uint16_t sums[8 + sizeof freq_ / sizeof freq_[0]];
        sums[0] = 0;
        const __m128i rangeLow = _mm_set1_epi16(static_cast<short>(range & 0xFFFFu));
        const __m128i rangeTop = _mm_set1_epi16(static_cast<short>(0u - (range >> 16)));
        const __m128i limit = _mm_set1_epi32(static_cast<int>(bound + 1));
        __m128i carry = _mm_setzero_si128(), within = _mm_setzero_si128();
        const auto eight = [&](unsigned i) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq_ + i));
            v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
            v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
            v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
            v = _mm_add_epi16(v, carry);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 1 + i), v);
            carry = _mm_shufflehi_epi16(v, 0xFF);
            carry = _mm_unpackhi_epi64(carry, carry);
            const __m128i low = _mm_mullo_epi16(v, rangeLow);
            const __m128i high = _mm_add_epi16(_mm_mulhi_epu16(v, rangeLow), _mm_and_si128(v, rangeTop));
            const __m128i first = _mm_cmpgt_epi32(limit, _mm_unpacklo_epi16(low, high));
            const __m128i second = _mm_cmpgt_epi32(limit, _mm_unpackhi_epi16(low, high));
            within = _mm_sub_epi16(within, _mm_packs_epi32(first, second));
        };
        eight(0);
        if (kAtOnce > 8) eight(8);
        // The sums only grow: once the last of a group is beyond the
        // bound, so are all that follow.
        const auto beyond = [&] {
            const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(carry)) & 0xFFFFu;
            return last * range > bound;
        };
        for (unsigned i = kAtOnce; i < n_ && !beyond(); i += 8) eight(i);
        const unsigned p = LaneSum(within);
        hi = total_ - sums[p];
        lo = total_ - sums[p + 1];
        return p;
#else
        uint32_t sum = 0;
        unsigned p = 0;
        for (; p + 1 < n_ && (sum + freq_[p]) * range <= bound; ++p) sum += freq_[p];
        hi = total_ - sum;
        lo = hi - freq_[p];
        return p;
#endif
    }
    unsigned Symbol(unsigned place) const { return sym_[place]; }

    // After coding with the bucket model.
    void UpdateBucket(unsigned p) {
        if (total_ >= 256) Halve();
        unsigned q, r;
        CountAbove(p, q, r);
        PromoteBucket(p, q, r);
    }
    void UpdateBucket(const Found& found) {
        if (total_ >= 256) return UpdateBucket(found.place);
        PromoteBucket(found.place, found.higher, found.higherByTwo);
    }

    // After coding with a member model.
    void UpdateMember(unsigned p) {
        if (total_ >= MemberLimit()) Halve();
        unsigned q, r;
        CountAbove(p, q, r);
        PromoteMember(p, q);
    }
    void UpdateMember(const Found& found) {
        if (total_ >= MemberLimit()) return UpdateMember(found.place);
        PromoteMember(found.place, found.higher);
    }

private:
    // Over the places before p: the sum of the frequencies, and how many
    // are above f and above f + 1.
    void SumBefore(unsigned p, unsigned f, unsigned& sum, unsigned& above, unsigned& aboveByTwo) const {
#if defined(__SSE2__)
        // Eight places at a time; the places from p on are masked out (their
        // frequency reads as 0, and every frequency is at least 1).
        const __m128i limit = _mm_set1_epi16(static_cast<short>(p));
        const __m128i eight = _mm_set1_epi16(8);
        const __m128i f0 = _mm_set1_epi16(static_cast<short>(f));
        const __m128i f1 = _mm_set1_epi16(static_cast<short>(f + 1));
        __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        __m128i sums = _mm_setzero_si128(), counts = _mm_setzero_si128(), countsByTwo = _mm_setzero_si128();
        for (unsigned i = 0; i < p; i += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq_ + i));
            v = _mm_and_si128(v, _mm_cmpgt_epi16(limit, index));
            sums = _mm_add_epi16(sums, v);
            counts = _mm_sub_epi16(counts, _mm_cmpgt_epi16(v, f0));
            countsByTwo = _mm_sub_epi16(countsByTwo, _mm_cmpgt_epi16(v, f1));
            index = _mm_add_epi16(index, eight);
        }
        sum = HorizontalSum(sums);
        above = HorizontalSum(counts);
        aboveByTwo = HorizontalSum(countsByTwo);
#else
        sum = above = aboveByTwo = 0;
        for (unsigned i = 0; i < p; ++i) {
            sum += freq_[i];
            above += freq_[i] > f ? 1u : 0u;
            aboveByTwo += freq_[i] > f + 1 ? 1u : 0u;
        }
#endif
    }
    // How many places count more than the place p and more than it by at
    // least two. With the frequencies never rising from one place to the
    // next, these are where the runs of its frequency and of one above it
    // begin, both before p; the places from p on count no more than it.
    void CountAbove(unsigned p, unsigned& above, unsigned& aboveByTwo) const {
        const unsigned f = freq_[p];
#if defined(__SSE2__)
        const __m128i f0 = _mm_set1_epi16(static_cast<short>(f));
        const __m128i f1 = _mm_set1_epi16(static_cast<short>(f + 1));
        __m128i counts = _mm_setzero_si128(), countsByTwo = _mm_setzero_si128();
        for (unsigned i = 0; i < p; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq_ + i));
            counts = _mm_sub_epi16(counts, _mm_cmpgt_epi16(v, f0));
            countsByTwo = _mm_sub_epi16(countsByTwo, _mm_cmpgt_epi16(v, f1));
        }
        // Both counts at once: bytes 0-7 and 8-15 of the packed lanes.
        const __m128i sums = _mm_sad_epu8(_mm_packus_epi16(counts, countsByTwo), _mm_setzero_si128());
        above = static_cast<unsigned>(_mm_cvtsi128_si32(sums));
        aboveByTwo = static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
#else
        above = aboveByTwo = 0;
        for (unsigned i = 0; i < p; ++i) {
            above += freq_[i] > f ? 1u : 0u;
            aboveByTwo += freq_[i] > f + 1 ? 1u : 0u;
        }
#endif
    }
#if defined(__SSE2__)
    // The sum of eight 16-bit lanes, each below 2^15.
    static unsigned HorizontalSum(__m128i v) {
        v = _mm_madd_epi16(v, _mm_set1_epi16(1));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
        return static_cast<unsigned>(_mm_cvtsi128_si32(v));
    }
    // The sum of eight 16-bit lanes, each below 256.
    static unsigned LaneSum(__m128i v) {
        v = _mm_sad_epu8(v, _mm_setzero_si128());
        return static_cast<unsigned>(_mm_cvtsi128_si32(_mm_add_epi32(v, _mm_unpackhi_epi64(v, v))));
    }
#endif

    uint32_t MemberLimit() const { return std::min<uint32_t>(128u * n_, 16384u); }
    // The symbol at p moves to the start q of its run and gains one; the
    // start r of the run one above (q when there is none) gains one too, and
    // its symbol takes place q: the coded symbol climbs into that run.
    void PromoteBucket(unsigned p, unsigned q, unsigned r) {
        Swap(p, q);
        Swap(q, r);
        // With r == q the coded symbol gains both.
        ++freq_[r];
        ++freq_[q];
        total_ += 2;
    }
    void PromoteMember(unsigned p, unsigned q) {
        Swap(p, q);
        ++freq_[q];
        ++total_;
    }
    // Exchanges the symbols of two places; the frequencies stay in place.
    void Swap(unsigned a, unsigned b) {
        std::swap(sym_[a], sym_[b]);
        place_[sym_[a]] = static_cast<uint8_t>(a);
        place_[sym_[b]] = static_cast<uint8_t>(b);
    }
    void Halve() {
        total_ = 0;
        for (unsigned i = 0; i < n_; ++i) {
            freq_[i] = static_cast<uint16_t>((freq_[i] + 1) / 2);
            total_ += freq_[i];
        }
    }


    unsigned n_ = 0;
    uint8_t sym_[256];
    uint8_t place_[256];  // the place of each symbol
    // At most 16384 each (a member list halves at that total); padded for
    // whole vectors.
    uint16_t freq_[256 + 8] = {};
    uint32_t total_ = 0;
};

class SecondaryModel {
public:
    explicit SecondaryModel(unsigned maxIndex) : buckets_(MakeSecondaryBuckets(maxIndex)) {
        bucketModel_.Init(buckets_.count);
        for (unsigned k = 1; k < buckets_.count; ++k) members_[k].Init(buckets_.size[k]);
        std::fill(std::begin(bucketOf_), std::end(bucketOf_), static_cast<uint8_t>(buckets_.count));
        for (unsigned k = 0; k < buckets_.count; ++k) {
            const unsigned end = std::min(buckets_.first[k] + buckets_.size[k], 256u);
            for (unsigned v = buckets_.first[k]; v < end; ++v) bucketOf_[v] = static_cast<uint8_t>(k);
        }
    }

    // The bucket of a value, or the bucket count when no bucket holds it.
    unsigned BucketOf(unsigned v) const { return v < 256 ? bucketOf_[v] : buckets_.count; }

    const SecondaryBuckets& Buckets() const { return buckets_; }
    FreqList& BucketModel() { return bucketModel_; }
    FreqList& Members(unsigned k) { return members_[k]; }

private:
    SecondaryBuckets buckets_;
    uint8_t bucketOf_[256];
    FreqList bucketModel_;
    FreqList members_[16];
};

} // namespace

SecondaryBuckets MakeSecondaryBuckets(unsigned maxIndex) {
    SecondaryBuckets b;
    b.count = 1;
    b.first[0] = 0;
    b.size[0] = 1;
    if (maxIndex < 1) return b;
    unsigned remaining = maxIndex - 1;
    unsigned k = 1;
    for (; k < 16 && remaining >= (1u << k); ++k) {
        b.first[k] = (1u << k) - 1;
        b.size[k] = 1u << k;
        remaining -= 1u << k;
    }
    b.count = k;
    if (k > 1) b.size[k - 1] += remaining;
    return b;
}

bool EncodePrimary(const uint8_t* symbols, size_t count, BitSink& sink) {
    Encoder coder(sink);
    PrimaryModel model;
    for (size_t i = 0; i < count; ++i) {
        unsigned s = symbols[i];
        if (s > 2) return false;
        unsigned m = model.Context();
        uint32_t f[3];
        model.Frequencies(m, f);
        uint32_t total = f[0] + f[1] + f[2];
        PrimaryModel::Order order = model.MakeOrder(f);
        unsigned place = order.sym[0] == s ? 0 : order.sym[1] == s ? 1 : 2;
        uint32_t lo = 0, hi = 0;
        PrimaryInterval(order, f, place, lo, hi);
        coder.Code(lo, hi, total);
        model.Update(m, s, total);
        if (sink.Overflowed()) return false;
    }
    coder.Finish();
    return !sink.Overflowed();
}

bool DecodePrimary(const uint8_t* stream, size_t streamSize, uint8_t* symbols, size_t count, Decoded* decoded) {
    Decoder coder(stream, streamSize);
    PrimaryModel model;
    const Divisors divisors;
    for (size_t i = 0; i < count;) {
        const size_t end = i + std::min(count - i, kDecodedPiece);
        for (; i < end; ++i) {
            const unsigned m = model.Context();
            uint32_t f[3];
            model.Frequencies(m, f);
            const uint32_t total = f[0] + f[1] + f[2];
            const PrimaryModel::Order order = model.MakeOrder(f);
            uint32_t range = 0, bound = 0;
            if (!coder.Position(total, range, bound)) return false;
            // Whether the value lies past the first place from the top, and past
            // the second (never past the last): selects, not a table, so that
            // the interval follows with the least delay.
            const uint32_t above1 = f[order.sym[0]], above2 = above1 + f[order.sym[1]];
            const bool second = above1 * range <= bound, third = above2 * range <= bound;
            const uint32_t hi = third ? total - above2 : second ? total - above1 : total;
            const uint32_t lo = third ? 0 : second ? total - above2 : total - above1;
            const unsigned s = third ? order.sym[2] : second ? order.sym[1] : order.sym[0];
            coder.Code(lo, hi, range, divisors.Of(total));
            model.Update(m, s, total);
            symbols[i] = static_cast<uint8_t>(s);
        }
        if (decoded) decoded->Publish(end);
    }
    return true;
}

bool EncodeSecondary(const uint8_t* values, size_t count, unsigned maxIndex, BitSink& sink) {
    Encoder coder(sink);
    SecondaryModel model(maxIndex);
    for (size_t i = 0; i < count; ++i) {
        unsigned v = values[i];
        unsigned k = model.BucketOf(v);
        if (k == model.Buckets().count) return false;
        FreqList::Found found;
        FreqList& buckets = model.BucketModel();
        if (!buckets.Find(k, found)) return false;
        coder.Code(found.lo, found.hi, buckets.Total());
        buckets.UpdateBucket(found);
        if (k >= 1) {
            FreqList& members = model.Members(k);
            if (!members.Find(v - model.Buckets().first[k], found)) return false;
            coder.Code(found.lo, found.hi, members.Total());
            members.UpdateMember(found);
        }
        if (sink.Overflowed()) return false;
    }
    coder.Finish();
    return !sink.Overflowed();
}

bool DecodeSecondary(const uint8_t* stream, size_t streamSize, unsigned maxIndex, uint8_t* values, size_t count,
                     Decoded* decoded) {
    Decoder coder(stream, streamSize);
    SecondaryModel model(maxIndex);
    const Divisors divisors;
    for (size_t i = 0; i < count;) {
        const size_t end = i + std::min(count - i, kDecodedPiece);
        for (; i < end; ++i) {
            FreqList& buckets = model.BucketModel();
            const Divisor bucketTotal = divisors.Of(buckets.Total());
            uint32_t range = 0, bound = 0, lo = 0, hi = 0;
            if (!coder.Position(buckets.Total(), range, bound)) return false;
            unsigned p = buckets.Locate<8>(range, bound, lo, hi);
            const unsigned k = buckets.Symbol(p);
            coder.Code(lo, hi, range, bucketTotal);
            buckets.UpdateBucket(p);
            unsigned v = 0;
            if (k >= 1) {
                FreqList& members = model.Members(k);
                const Divisor memberTotal = divisors.Of(members.Total());
                if (!coder.Position(members.Total(), range, bound)) return false;
                p = members.Locate<16>(range, bound, lo, hi);
                v = members.Symbol(p) + model.Buckets().first[k];
                coder.Code(lo, hi, range, memberTotal);
                members.UpdateMember(p);
            }
            if (v > 255) return false;
            values[i] = static_cast<uint8_t>(v);
        }
        if (decoded) decoded->Publish(end);
    }
    return true;
}

} // namespace zz
