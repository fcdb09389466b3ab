// Bit packing of money arrays: byte layout, precision growth, runs, limits
// and the reader's handling of cut and hostile streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "basekit/foundation/formats/moneypacker.h"
#include "basekit/foundation/formats/xmoney.h"
#include "tests/support/testenv.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Amounts = std::vector<xmoney>;

Amounts Make(const std::vector<const char*>& texts) {
    Amounts out;
    for (const char* t : texts) out.emplace_back(t);
    return out;
}

std::vector<std::string> Texts(const Amounts& amounts) {
    std::vector<std::string> out;
    for (const xmoney& m : amounts) out.push_back(m.ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_NONE));
    return out;
}

// Packs in one call into a buffer of capacity bytes; ok tells whether
// packing and terminating succeeded.
Bytes Pack(const Amounts& amounts, long high, long low, bool* ok = nullptr, long capacity = 4096) {
    Bytes buffer(static_cast<size_t>(capacity));
    CMoneyPacker packer(buffer.data(), capacity, high, low);
    long packed = packer.Pack(amounts.data(), static_cast<long>(amounts.size()));
    long used = packer.Terminate();
    if (ok) *ok = packed == 1 && used >= 0;
    if (used < 0) return {};
    buffer.resize(static_cast<size_t>(used));
    return buffer;
}

Amounts Unpack(const Bytes& stream, long count, long* result = nullptr) {
    Amounts out(static_cast<size_t>(count));
    long n = UnpackMoney(stream.data(), static_cast<long>(stream.size()), out.data(), count);
    if (result) *result = n;
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

class MoneyPackerTest : public FoundationTest {
protected:
    std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    bool Logged(const std::string& line) {
        return Log().find("crypt.packedmoney - ERROR " + line + "\n") != std::string::npos;
    }
};

TEST_F(MoneyPackerTest, FixedStreams) {
    struct Case {
        std::vector<const char*> amounts;
        long high, low;
        Bytes stream;
        std::vector<std::string> unpacked;
    } cases[] = {
        // integer precision 3 (110 00011), a run of three (0 00001 101)
        {{"5", "5", "5"}, 3, 0, {0xC3, 0x06, 0x80}, {"5", "5", "5"}},
        // 110 00100, 111 00010, a single value 51 (10 110011)
        {{"12.75"}, 4, 2, {0xC4, 0xE2, 0xB3}, {"12.75"}},
        // the same without fraction bits: the value 12 (10 1100)
        {{"12.75"}, 4, 0, {0xC4, 0xB0}, {"12"}},
        // the precision grows to 10 integer bits before the value is written
        {{"1000"}, 1, 0, {0xCA, 0xBE, 0x80}, {"1000"}},
        // a run of 33 (0 11111 1) and a single value (10 1); no precision token
        {std::vector<const char*>(34, "1"), 1, 0, {0x7F, 0x40}, std::vector<std::string>(34, "1")},
        // a precision token only when the precision changes: 1 is written
        // at 1 bit (10 1), 2 needs a second integer bit (110 00010, 10 10),
        // and 1 follows at 2 bits (10 01)
        {{"1", "2", "1"}, 1, 0, {0xB8, 0x55, 0x20}, {"1", "2", "1"}},
        // zeros, a negative zero and what is cut to zero are one run (0 00001 0)
        {{"0", "-0", "0.0000000001"}, 1, 0, {0x04}, {"0", "0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amounts[0]);
        const Amounts amounts = Make(c.amounts);
        bool ok = false;
        const Bytes stream = Pack(amounts, c.high, c.low, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(stream, c.stream);
        EXPECT_EQ(Texts(Unpack(c.stream, static_cast<long>(amounts.size()))), c.unpacked);
    }
}

TEST_F(MoneyPackerTest, PackingInPiecesGivesTheSameStream) {
    const Amounts amounts = Make({"3", "3", "0.5", "7", "7", "7", "1024.25", "0"});
    const Bytes whole = Pack(amounts, 2, 1);
    Bytes buffer(64);
    CMoneyPacker packer(buffer.data(), 64, 2, 1);
    for (const xmoney& m : amounts) ASSERT_EQ(packer.Pack(&m, 1), 1);
    EXPECT_EQ(packer.Pack(nullptr, 0), 1);
    long used = packer.Terminate();
    ASSERT_GT(used, 0);
    buffer.resize(static_cast<size_t>(used));
    EXPECT_EQ(buffer, whole);
    EXPECT_EQ(packer.GetHigh(), 11);
}

// Amounts exact at the given number of fraction bits: an integer below
// 2^intBits plus j / 2^k, written as k decimal digits (j * 5^k).
xmoney ExactAmount(uint64_t integer, uint64_t j, int k) {
    std::string text = std::to_string(integer);
    if (k > 0) {
        uint64_t digits = j;
        for (int i = 0; i < k; ++i) digits *= 5;
        std::string fraction = std::to_string(digits);
        text += "." + std::string(static_cast<size_t>(k) - fraction.size(), '0') + fraction;
    }
    return xmoney(text);
}

TEST_F(MoneyPackerTest, RoundTripsAtEveryPrecision) {
    std::mt19937_64 random(21);
    for (long low = 0; low <= 31; ++low) {
        const long maxHigh = std::min(31L, 32 - low);
        for (long high = 0; high <= maxHigh; ++high) {
            SCOPED_TRACE(testing::Message() << "high " << high << " low " << low);
            const int k = static_cast<int>(std::min(low, 10L));
            const uint64_t maxInteger = (1ull << maxHigh) - 1;  // what the stream can grow to
            const uint64_t startInteger = high > 0 ? (1ull << high) - 1 : 0;
            Amounts amounts;
            amounts.push_back(ExactAmount(0, 0, 0));
            amounts.push_back(ExactAmount(startInteger, (1ull << k) - 1, k));  // largest at the start
            for (int i = 0; i < 40; ++i) amounts.push_back(ExactAmount(1, 1, k));  // a run past 33
            for (int i = 0; i < 24; ++i) {
                amounts.push_back(ExactAmount(random() % (startInteger + 1), random() % (1ull << k), k));
            }
            amounts.push_back(ExactAmount(maxInteger, (1ull << k) - 1, k));  // grows to the limit
            amounts.push_back(ExactAmount(maxInteger, (1ull << k) - 1, k));
            amounts.push_back(ExactAmount(maxInteger / 2, 0, 0));

            bool ok = false;
            const Bytes stream = Pack(amounts, high, low, &ok);
            ASSERT_TRUE(ok);
            long n = 0;
            const Amounts back = Unpack(stream, static_cast<long>(amounts.size()), &n);
            ASSERT_EQ(n, static_cast<long>(amounts.size()));
            EXPECT_EQ(Texts(back), Texts(amounts));
        }
    }
}

TEST_F(MoneyPackerTest, AmountsThatCannotBeStoredFail) {
    testenv::EnableLogging();
    const std::string cannotGrow = "CMoneyPacker::PackBits: can't increase bit precision: lHigh ";
    struct Case {
        std::vector<const char*> amounts;
        long low;
        long packResult;  // the failure shows in Pack when a later amount forces the write
        bool terminates;
    } cases[] = {
        {{"2147483647"}, 0, 1, true},       // 31 integer bits
        {{"2147483648"}, 0, 1, false},      // 2^31 would need a 32-bit integer precision
        {{"2147483647.5"}, 1, 1, true},     // 31 + 1 bits
        {{"4294967296"}, 0, 1, false},      // beyond 32 bits altogether
        {{"9999999999.9999999999"}, 5, 1, false},
        {{"65536"}, 17, 1, false},          // 17 integer bits + 17 fraction bits
        {{"5", "-1", "7"}, 0, 0, false},    // negative amounts never fit
        {{"-0.5"}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amounts[0]);
        const Amounts amounts = Make(c.amounts);
        Bytes buffer(64);
        CMoneyPacker packer(buffer.data(), 64, 1, c.low);
        EXPECT_EQ(packer.Pack(amounts.data(), static_cast<long>(amounts.size())), c.packResult);
        long used = packer.Terminate();
        EXPECT_EQ(used >= 0, c.terminates) << used;
        if (c.terminates) {
            buffer.resize(static_cast<size_t>(used));
            EXPECT_EQ(Texts(Unpack(buffer, 1)), (std::vector<std::string>{c.amounts[0]}));
        }
    }
    EXPECT_NE(Log().find("crypt.packedmoney - ERROR " + cannotGrow + "31, lLow 0\n"), std::string::npos);
    EXPECT_NE(Log().find("crypt.packedmoney - ERROR " + cannotGrow + "15, lLow 17\n"), std::string::npos);
}

TEST_F(MoneyPackerTest, ResetRefusesPrecisionsATokenCannotCarry) {
    testenv::EnableLogging();
    struct Case {
        long high, low;
        long usedHigh, usedLow;
        const char* logged;
    } cases[] = {
        {30, 5, 1, 0, "CMoneyPacker::Reset: lHigh 30 + lLow 5 > 32, ignoring caller-supplied values"},
        {32, 0, 1, 0, "CMoneyPacker::Reset: lHigh 32, lLow 0 out of range 0..31, ignoring caller-supplied values"},
        {-1, 4, 1, 0, "CMoneyPacker::Reset: lHigh -1, lLow 4 out of range 0..31, ignoring caller-supplied values"},
        {16, 16, 16, 16, nullptr},
        {0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        unsigned char buffer[16] = {};
        CMoneyPacker packer(buffer, sizeof buffer, 7, 7);
        packer.Reset(buffer, sizeof buffer, c.high, c.low);
        EXPECT_EQ(packer.GetHigh(), c.usedHigh) << c.high;
        EXPECT_EQ(packer.GetLow(), c.usedLow) << c.high;
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << c.logged;
        }
    }
    // After a refused Reset the stream packs with 1 and 0.
    unsigned char buffer[4] = {};
    CMoneyPacker packer(buffer, sizeof buffer, 30, 5);
    const xmoney one("1");
    ASSERT_EQ(packer.Pack(&one, 1), 1);
    EXPECT_EQ(packer.Terminate(), 1);
    EXPECT_EQ(buffer[0], 0xA0);  // 10 1
}

TEST_F(MoneyPackerTest, SmallBufferFailsWithoutWritingPastIt) {
    const Amounts amounts = Make({"1", "200", "3", "40000", "5"});
    unsigned char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    CMoneyPacker packer(buffer, 2, 1, 0);
    EXPECT_EQ(packer.Pack(amounts.data(), static_cast<long>(amounts.size())), 0);
    EXPECT_EQ(packer.Terminate(), -1);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
    // No buffer at all: nothing is written anywhere.
    CMoneyPacker none(nullptr, 100, 1, 0);
    EXPECT_EQ(none.Pack(amounts.data(), 1), 1);
    EXPECT_EQ(none.Terminate(), -1);
    // The stream that exactly fills its buffer.
    unsigned char exact[3];
    CMoneyPacker fits(exact, 3, 1, 0);
    const xmoney thousand("1000");
    EXPECT_EQ(fits.Pack(&thousand, 1), 1);
    EXPECT_EQ(fits.Terminate(), 3);
}

TEST_F(MoneyPackerTest, UnpackStopsWhereTheStreamEnds) {
    testenv::EnableLogging();
    struct Case {
        Bytes stream;
        long count;
        long result;
        std::vector<std::string> amounts;
    } cases[] = {
        {{0xC3, 0x06, 0x80}, 3, 3, {"5", "5", "5"}},
        {{0xC3, 0x06, 0x80}, 2, 2, {"5", "5"}},          // a run is cut at count
        {{0xC3, 0x06}, 3, 0, {}},                         // the run's value is cut off
        {{0xC3}, 3, 0, {}},                               // only the precision
        {{0xC3, 0x05}, 3, 0, {}},                         // run token without its value
        {{0xB8, 0x55, 0x20}, 10, 3, {"1", "2", "1"}},     // the padding holds no whole token
        {{0xB8, 0x55}, 3, 2, {"1", "2"}},
        {{}, 3, 0, {}},
        {{0xFF, 0xC2}, 3, -1, {}},                        // lLow 31, then lHigh 2: 33 bits
        // lLow 31, lHigh 1, then 2^32 - 1: 32 bits, cut to ten digits
        {{0xFF, 0xC1, 0xBF, 0xFF, 0xFF, 0xFF, 0xC0}, 1, 1, {"1.9999999995"}},
        {{0x00}, 50, 2, {"0", "0"}},                      // zeros read as a run of two zeros
    };
    for (const Case& c : cases) {
        long result = 0;
        const Amounts out = Unpack(c.stream, c.count, &result);
        EXPECT_EQ(result, c.result) << testing::PrintToString(c.stream);
        if (result >= 0) {
            EXPECT_EQ(Texts(out), c.amounts) << testing::PrintToString(c.stream);
        }
    }
    EXPECT_TRUE(Logged("UnpackMoney: lHigh 2 + lLow 31 > 32, bad money stream"));
    xmoney out[2];
    EXPECT_EQ(UnpackMoney(nullptr, 10, out, 2), 0);
    EXPECT_EQ(UnpackMoney(Bytes{0xA0}.data(), 1, nullptr, 2), 0);
    EXPECT_EQ(UnpackMoney(Bytes{0xA0}.data(), 1, out, 0), 0);
}

} // namespace
