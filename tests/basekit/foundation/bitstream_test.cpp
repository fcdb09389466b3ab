// Bit fields and the run-length packing of fixed-width values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/formats/bitstream.h"
#include "basekit/foundation/formats/xmoney.h"
#include "tests/support/testenv.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Values of width bits, written as one bit stream (what Pack reads).
Bytes Stream(const std::vector<unsigned long>& values, long width) {
    // InitStream gets no size here, so the buffer must be large enough beforehand. Eight bytes a
    // value is ample for widths up to 32 bits.
    Bytes out(values.size() * 8 + 8);
    CBitStream s;
    s.InitStream(out.data());
    for (unsigned long v : values) s.WriteBits(v, width);
    // Must precede GetPosition, or a last partly filled byte would be missing from the result.
    s.FlushBits();
    out.resize(s.GetPosition());
    return out;
}

TEST(BitStreamTest, WritesMostSignificantBitFirst) {
    uint8_t buffer[8] = {};
    CBitStream s;
    s.InitStream(buffer);
    s.WriteBits(5, 3);
    s.FlushBits();
    // 5 is 101 in three bits; filled up with zeros on the right it becomes 1010 0000, or 0xA0.
    EXPECT_EQ(buffer[0], 0xA0);
    EXPECT_EQ(s.GetPosition(), 1u);
    // The pending bits stay after a flush; the next full byte lands after it.
    s.WriteBits(0x1F, 5);
    // The pending 101 is joined by five ones to give 1011 1111, or 0xBF. Widths of zero or less
    // write nothing, so the position then stays at 2.
    EXPECT_EQ(buffer[1], 0xBF);
    s.WriteBits(7, 0);
    s.WriteBits(7, -3);
    EXPECT_EQ(s.GetPosition(), 2u);
    s.FlushBitbuf();
    EXPECT_EQ(s.GetPosition(), 0u);
}

TEST(BitStreamTest, ReadsWhatWasWritten) {
    struct Field {
        unsigned long value;
        long width;
    };
    // The widths add up to 85 bits and put fields across byte borders: the 32-bit one starts at
    // bit 7 and touches five bytes. Without the flush the last 5 bits would not reach the buffer.
    const Field fields[] = {{1, 1}, {0x2A, 6}, {0xFFFFFFFFul, 32}, {0, 3}, {0x12345, 17}, {0x3, 2}, {0xABCDEF, 24}};
    uint8_t buffer[32] = {};
    CBitStream w;
    w.InitStream(buffer);
    for (const Field& f : fields) w.WriteBits(f.value, f.width);
    w.FlushBits();
    CBitStream r;
    r.InitStream(buffer);
    // The stream holds no widths, so fields must be read with the same widths in the same order.
    for (const Field& f : fields) EXPECT_EQ(r.ReadBits(f.width), f.value) << f.width;
    EXPECT_EQ(r.ReadBits(0), 0u);
}

TEST(BitStreamTest, BoundedStreamReadsZerosAndDropsWritesPastItsEnd) {
    // The 0x77 lies just past the two-byte limit and would show up if the reader went too far.
    uint8_t buffer[3] = {0xFF, 0xFF, 0x77};
    CBitStream r;
    r.InitStream(buffer, 2);
    EXPECT_EQ(r.ReadBits(16), 0xFFFFu);
    EXPECT_EQ(r.ReadBits(8), 0u);
    CBitStream w;
    w.InitStream(buffer, 1);
    w.WriteBits(0x1234, 16);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0xFF);
}

TEST(RleTest, PackedTokens) {
    CRle rle;
    rle.Init(8, 0);
    struct Case {
        const char* name;
        std::vector<unsigned long> values;
        Bytes packed;
    };
    // A token is a flag bit, for a run four bits holding the count less one, then the value.
    // Twenty times 0xAB gives 1 1111 10101011 and 1 0011 10101011, 26 bits filled up to four
    // bytes. A single is 0 and the value, so 0x80 becomes 0 10000000, or 0x40 0x00.
    const Case cases[] = {
        {"twenty equal values: 16 copies, then 4", std::vector<unsigned long>(20, 0xAB), {0xFD, 0x5C, 0xEA, 0xC0}},
        {"two different values: two singles", {0x12, 0x34}, {0x09, 0x0D, 0x00}},
        {"one value", {0x80}, {0x40, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes source = Stream(c.values, 8);
        Bytes packed(64, 0);
        // Pack takes the number of values and returns bytes; Unpack takes that number of bytes.
        long n = rle.Pack(source.data(), packed.data(), static_cast<long>(c.values.size()));
        packed.resize(static_cast<size_t>(n));
        EXPECT_EQ(packed, c.packed);
        Bytes back(64, 0);
        long m = rle.Unpack(packed.data(), back.data(), n);
        back.resize(static_cast<size_t>(m));
        EXPECT_EQ(back, source);
    }
}

TEST(RleTest, NarrowValuesKeepTheirLastTokens) {
    for (long width : {1L, 2L, 3L, 5L, 7L, 13L}) {
        SCOPED_TRACE(width);
        CRle rle;
        rle.Init(width, 0);
        std::vector<unsigned long> values;
        // The mask keeps values within the width: for width 3 and i = 8, 64 / 3 = 21 and 21 & 7 =
        // 5.
        for (int i = 0; i < 41; ++i) values.push_back(static_cast<unsigned long>((i * i / 3) & ((1 << width) - 1)));
        std::vector<double> doubles(values.begin(), values.end());
        std::vector<char> packed(200);
        long n = rle.PackDoubles(doubles.data(), packed.data(), static_cast<long>(doubles.size()));
        ASSERT_GT(n, 0);
        // The values are never negative, so a slot still at -1 shows a value that was not
        // unpacked.
        std::vector<double> back(doubles.size(), -1);
        EXPECT_EQ(rle.UnpackDoubles(back.data(), packed.data(), n, static_cast<long>(back.size())), 1);
        EXPECT_EQ(back, doubles);  // with no fraction bits the values come back unscaled
    }
}

TEST(RleTest, FixedPointDoubles) {
    CRle rle;
    // Ten whole bits and six fraction bits store values in steps of 1/64, up to 1023.984375. The
    // rest is cut off: 2.02 * 64 = 129.28 becomes 129, which reads back as 2.015625, and 0.01
    // becomes 0.
    rle.Init(10, 6);
    std::vector<double> values = {0.0, 1.5, 1.5, 1.5, 1023.984375, 2.015625, 2.02, 0.01};
    std::vector<char> packed(64);
    long n = rle.PackDoubles(values.data(), packed.data(), static_cast<long>(values.size()));
    std::vector<double> back(values.size());
    ASSERT_EQ(rle.UnpackDoubles(back.data(), packed.data(), n, static_cast<long>(back.size())), 1);
    const std::vector<double> expected = {0.0, 1.5, 1.5, 1.5, 1023.984375, 2.015625, 2.015625, 0.0};
    EXPECT_EQ(back, expected);
    // Fewer values than asked for: 0.
    std::vector<double> more(values.size() + 5);
    EXPECT_EQ(rle.UnpackDoubles(more.data(), packed.data(), n, static_cast<long>(more.size())), 0);
}

TEST(RleTest, UnpackStopsAtTheTargetSize) {
    CRle rle;
    rle.Init(8, 0);
    const uint8_t packed[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // runs of 16 copies of 0xFF
    uint8_t target[10] = {};
    // The first run alone stands for 16 bytes, so the limit of 6 must take effect in the middle of
    // a run.
    EXPECT_EQ(rle.Unpack(const_cast<uint8_t*>(packed), target, sizeof packed, 6), 6);
    EXPECT_EQ(target[5], 0xFF);
    EXPECT_EQ(target[6], 0x00);
}

TEST(RleTest, MoneyAmounts) {
    CRle rle;
    // Two fraction bits keep quarters: 1.5 is stored as 6 and 40.25 as 161, while 0.01 * 4 is cut
    // to 0.
    rle.Init(12, 2);
    xmoney values[4] = {xmoney("1.5"), xmoney("1.5"), xmoney("40.25"), xmoney("0.01")};
    char packed[32] = {};
    long n = rle.PackMoneys(values, packed, 4);
    xmoney back[4];
    ASSERT_EQ(rle.UnpackMoneys(back, packed, n, 4), 1);
    EXPECT_EQ(back[0].ToString(-1, 2, xmoney::ROUND_NONE), "1.50");
    EXPECT_EQ(back[1].ToString(-1, 2, xmoney::ROUND_NONE), "1.50");
    EXPECT_EQ(back[2].ToString(-1, 2, xmoney::ROUND_NONE), "40.25");
    EXPECT_EQ(back[3].ToString(-1, 2, xmoney::ROUND_NONE), "0.00");  // below a quarter

    CRle whole;
    whole.Init(16, 0);
    // 65535 fills all 16 whole bits, the largest value this setting can hold.
    xmoney amounts[3] = {xmoney(7L), xmoney(7L), xmoney(65535L)};
    n = whole.PackMoneys(amounts, packed, 3);
    ASSERT_EQ(whole.UnpackMoneys(back, packed, n, 3), 1);
    EXPECT_EQ(back[2].ToLong(), 65535);
}

class RleLogTest : public FoundationTest {};

TEST_F(RleLogTest, WidthAbove32IsLogged) {
    testenv::EnableLogging();
    CRle rle;
    // 20 + 13 = 33 bits. The excess is logged, but the width is still kept as given.
    rle.Init(20, 13);
    EXPECT_EQ(rle.GetWidth(), 33);
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("RLE Bit count can't exceed 32!"), std::string::npos);
}

} // namespace
