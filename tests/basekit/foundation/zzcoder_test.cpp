// The two arithmetic coders of the block-sorting compressor against fixed
// streams, and their behaviour at the edges of a stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "basekit/foundation/codecs/zzcoder.h"
#include "basekit/foundation/codecs/zzlib.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Primary(const Bytes& symbols) {
    // The 64 extra bytes leave room for the termination, which is written even for no symbols. The
    // output is then cut to what the sink really took.
    Bytes out(symbols.size() + 64);
    zz::BitSink sink(out.data(), out.size());
    EXPECT_TRUE(zz::EncodePrimary(symbols.data(), symbols.size(), sink));
    out.resize(sink.Size());
    return out;
}

Bytes Secondary(const Bytes& values, unsigned maxIndex) {
    // Two bytes for each value are set aside, as a value from a wide range can cost more than
    // eight bits.
    Bytes out(values.size() * 2 + 64);
    zz::BitSink sink(out.data(), out.size());
    EXPECT_TRUE(zz::EncodeSecondary(values.data(), values.size(), maxIndex, sink));
    out.resize(sink.Size());
    return out;
}

// A small fixed generator, so that longer vectors need not be spelled out.
class Lcg {
public:
    // Returns the upper 16 bits, because the low bits of such a generator repeat after a short
    // period. The state wraps at 32 bits, and the fixed streams below depend on this exact
    // sequence.
    unsigned Next() {
        x_ = x_ * 1103515245u + 12345u;
        return x_ >> 16;
    }

private:
    uint32_t x_ = 1;
};

TEST(ZzCoderTest, BucketsFollowTheLargestIndex) {
    struct Case {
        unsigned maxIndex;
        unsigned count;
        unsigned lastFirst;
        unsigned lastSize;
    };
    const Case cases[] = {
        {1, 1, 0, 1},    {2, 1, 0, 1},     {3, 2, 1, 2},     {4, 2, 1, 3},
        {7, 3, 3, 4},    {255, 8, 127, 128}, {254, 7, 63, 191},
    };
    for (const Case& c : cases) {
        // Buckets start at 0, 1, 3, 7 and so on, each twice as wide as the one before. Values too
        // few for a full bucket join the last one: 255 fills an eighth from 127 with 128 values,
        // but 254 ends with the seventh, from 63 with 191 values.
        zz::SecondaryBuckets b = zz::MakeSecondaryBuckets(c.maxIndex);
        SCOPED_TRACE(c.maxIndex);
        EXPECT_EQ(b.count, c.count);
        EXPECT_EQ(b.first[b.count - 1], c.lastFirst);
        EXPECT_EQ(b.size[b.count - 1], c.lastSize);
    }
}

TEST(ZzCoderTest, FixedStreams) {
    // An empty coding is its termination alone.
    EXPECT_EQ(Primary({}), (Bytes{0x02}));
    EXPECT_EQ(Secondary({}, 1), (Bytes{0x02}));
    EXPECT_EQ(Primary({0, 1, 2, 0, 0, 1, 2, 2, 1, 0, 0, 0, 2, 1, 1}), (Bytes{0x83, 0x18, 0x93, 0x03}));
    EXPECT_EQ(Secondary({0, 3, 1, 0, 5, 2, 7, 7, 7, 1}, 9), (Bytes{0x9d, 0x02, 0xec, 0xfb, 0x09}));
}

TEST(ZzCoderTest, LongerFixedStreamsWithRescaling) {
    // One generator feeds both vectors, so swapping the two fill loops, or adding a draw between
    // them, would change the pinned sizes and check values.
    Lcg rnd;
    // Repeated entries weight the draw: 0 comes up in 3 of 11 cases here and in 4 of 7 for the
    // primary symbols.
    const uint8_t secondaryChoices[] = {0, 0, 0, 1, 2, 3, 10, 40, 100, 200, 250};
    const uint8_t primaryChoices[] = {0, 0, 0, 0, 1, 1, 2};
    Bytes values(3000), symbols(20000);
    for (auto& v : values) v = secondaryChoices[rnd.Next() % 11];
    for (auto& s : symbols) s = primaryChoices[rnd.Next() % 7];

    Bytes s = Secondary(values, 253);
    EXPECT_EQ(s.size(), 1257u);
    EXPECT_EQ(ZzCheckValue(s.data(), s.size()), 0x067476d5u);
    Bytes p = Primary(symbols);
    EXPECT_EQ(p.size(), 3539u);
    EXPECT_EQ(ZzCheckValue(p.data(), p.size()), 0xb125e650u);

    Bytes back(values.size());
    ASSERT_TRUE(zz::DecodeSecondary(s.data(), s.size(), 253, back.data(), back.size()));
    EXPECT_EQ(back, values);
    back.resize(symbols.size());
    ASSERT_TRUE(zz::DecodePrimary(p.data(), p.size(), back.data(), back.size()));
    EXPECT_EQ(back, symbols);
}

TEST(ZzCoderTest, LongZeroRunStaysSmallAndDecodes) {
    Bytes zeros(100000, 0);
    Bytes p = Primary(zeros);
    // 200 bytes are 1600 bits for 100000 symbols, so a long run has to cost far less than one bit
    // per symbol.
    EXPECT_LT(p.size(), 200u);
    // Prefilled with 7 so that a position the decoder skips cannot pass for a decoded zero.
    Bytes back(zeros.size(), 7);
    ASSERT_TRUE(zz::DecodePrimary(p.data(), p.size(), back.data(), back.size()));
    EXPECT_EQ(back, zeros);
}

TEST(ZzCoderTest, ReadsZeroBitsPastTheEnd) {
    Bytes symbols;
    // Multiples of 7 give 2, other multiples of 3 give 1, and the rest give 0: index 3 gives 1,
    // but index 21 gives 2.
    for (int i = 0; i < 500; ++i) symbols.push_back(static_cast<uint8_t>(i % 7 == 0 ? 2 : i % 3 == 0));
    Bytes p = Primary(symbols);
    // Trailing zero bytes are implied by the decoder.
    while (!p.empty() && p.back() == 0) p.pop_back();
    Bytes back(symbols.size());
    ASSERT_TRUE(zz::DecodePrimary(p.data(), p.size(), back.data(), back.size()));
    EXPECT_EQ(back, symbols);
    // Even no stream at all yields exactly the symbols asked for.
    Bytes some(1000, 9);
    // Only 999 of the 1000 bytes are asked for. The last one keeps its 9 and shows that the
    // decoder stops at the count and not at the end of the data.
    EXPECT_TRUE(zz::DecodePrimary(nullptr, 0, some.data(), 999));
    EXPECT_EQ(some[999], 9);
    EXPECT_TRUE(zz::DecodeSecondary(nullptr, 0, 255, some.data(), 999));
    EXPECT_EQ(some[999], 9);
}

TEST(ZzCoderTest, EncoderReportsAFullSink) {
    Lcg rnd;
    Bytes symbols(5000);
    for (auto& s : symbols) s = static_cast<uint8_t>(rnd.Next() % 3);
    uint8_t small[16];
    zz::BitSink sink(small, sizeof small);
    // 5000 nearly even choices among three need about 1.58 bits each, close to 1000 bytes, so 16
    // bytes must run out. The encoder returns false and the sink remembers the overflow.
    EXPECT_FALSE(zz::EncodePrimary(symbols.data(), symbols.size(), sink));
    EXPECT_TRUE(sink.Overflowed());
}

} // namespace
