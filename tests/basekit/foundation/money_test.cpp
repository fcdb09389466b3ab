/*
 * Checks the decimal amount type xmoney, which holds ten integer digits, ten fraction digits, a
 * sign and a validity mark. Most tests walk a table: text goes in through the constructor, one
 * operation runs, and Full prints the result for comparison, so a parsing or printing error shows
 * up in many tests at once. Validity is checked separately from the value, because a failed
 * conversion still leaves an amount that can be used in arithmetic. Tests that look for error
 * lines use a fixture with logging; the others share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "tests/support/testenv.h"

namespace {

// Both -1 arguments ask for the natural form: no padding and all ten fraction digits. Without
// rounding each stored digit is visible, so 12.5 gives 12.5000000000.
std::string Full(const xmoney& m) { return m.ToString(-1, -1, xmoney::ROUND_NONE); }

// A wrong byte count is reported as a failure, but the buffer is returned all the same, so the
// caller's comparison still runs.
std::vector<unsigned char> Packed(const xmoney& m) {
    std::vector<unsigned char> bytes(11);
    EXPECT_EQ(m.GetPacked(bytes.data(), 11), 11);
    return bytes;
}

// Each test starts logging in its own folder, so error lines can be checked.
class MoneyLogTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // Reads the whole file each time; a test that wants only new lines has to remember the earlier
    // length.
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }
};

// These texts are matched letter by letter against the log, so they have to change together with
// the messages of the library.
constexpr char kTooBig[] = "CRITICAL ERROR: xmoney::Translate(): integer part is to big!";
constexpr char kEmpty[] = "xmoney::Translate(): szBuf has zero length!";

// The code is the decimal number of the character as the log prints it, such as 120 for 'x'.
std::string InvalidCharacter(const char* code) {
    return std::string("CRITICAL ERROR: xmoney::Translate(): szBuf contains invalid characters (ASCII '") + code +
           "')!";
}

TEST_F(MoneyLogTest, ParsesTextOrFailsWithItsLogLine) {
    struct Case {
        const char* text;
        const char* full;   // expected text form when valid
        std::string error;  // expected log message when invalid
    };
    // With a decimal point, the index of the point may be at most 10: it is 10 in -123456789.5,
    // which passes, and 11 in -1234567890.5 and 00000000001.5, which fail even though their values
    // would fit. Without a point there is no such limit, and the surplus leading digits are
    // dropped. The byte 0xFF is logged as 4294967295 because it is a signed -1 printed as an
    // unsigned 32-bit number.
    const Case cases[] = {
        {"12.5", "12.5000000000", ""},
        {" \t-12.5", "-12.5000000000", ""},
        {"1234567890.5", "1234567890.5000000000", ""},
        {"-123456789.5", "-123456789.5000000000", ""},
        {"12345678901", "2345678901.0000000000", ""},  // keeps the last ten digits
        {"-98765432109876", "-5432109876.0000000000", ""},
        {"1.123456789012x", "1.1234567890", ""},  // after the tenth fraction digit nothing counts
        {"-", "-0.0000000000", ""},
        {"1.", "1.0000000000", ""},
        {".5", "0.5000000000", ""},
        {"-.5", "-0.5000000000", ""},
        {"007", "7.0000000000", ""},
        {"-1234567890.5", nullptr, kTooBig},  // the point index counts the minus sign
        {"00000000001.5", nullptr, kTooBig},
        {"", nullptr, kEmpty},
        {" \t ", nullptr, kEmpty},
        {"1.5x", nullptr, InvalidCharacter("120")},
        {"1x.5y", nullptr, InvalidCharacter("121")},  // the fraction is checked first
        {"1 ", nullptr, InvalidCharacter("32")},
        {"1,5", nullptr, InvalidCharacter("44")},
        {"+1", nullptr, InvalidCharacter("43")},
        {"--1", nullptr, InvalidCharacter("45")},
        {"1.2.3", nullptr, InvalidCharacter("46")},
        {"x12345678901", nullptr, InvalidCharacter("120")},
        {"\xff", nullptr, InvalidCharacter("4294967295")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The log grows from case to case. Searching from the old length keeps an earlier case
        // with the same message from satisfying this one.
        size_t logBefore = Log().size();
        xmoney m(c.text);
        // A null full text marks a case that must fail; its error text is then looked up in the
        // log.
        if (c.full) {
            EXPECT_TRUE(m.IsValid());
            EXPECT_EQ(Full(m), c.full);
            EXPECT_EQ(Log().size(), logBefore);
        } else {
            EXPECT_FALSE(m.IsValid());
            EXPECT_EQ(Full(m), "0.0000000000");  // cleared, positive
            EXPECT_NE(Log().find("container.money - ERROR " + c.error + "\n", logBefore), std::string::npos)
                << Log();
        }
    }
}

TEST_F(MoneyLogTest, NullTextAndStandardStringAndAssignment) {
    // The cast selects the constructor for C strings, which must cope with null by logging and
    // marking the amount invalid.
    xmoney m(static_cast<const char*>(nullptr));
    EXPECT_FALSE(m.IsValid());
    EXPECT_NE(Log().find("container.money - ERROR CRITICAL ERROR: xmoney::Translate(): szVal is NULL!"),
              std::string::npos);

    m = std::string("-3.25");  // assignment clears the invalid mark
    EXPECT_TRUE(m.IsValid());
    EXPECT_EQ(Full(m), "-3.2500000000");
    m = "abc";
    EXPECT_FALSE(m.IsValid());
    // Assigning a number replaces the value and the mark together, so an amount that failed before
    // can be reused.
    m = 7L;
    EXPECT_TRUE(m.IsValid());
    EXPECT_EQ(Full(m), "7.0000000000");
}

TEST(Money, FromIntegers) {
    EXPECT_EQ(Full(xmoney()), "0.0000000000");
    EXPECT_EQ(Full(xmoney(0)), "0.0000000000");
    EXPECT_EQ(Full(xmoney(-5L)), "-5.0000000000");
    EXPECT_EQ(Full(xmoney(2147483647L)), "2147483647.0000000000");
    EXPECT_EQ(Full(xmoney(static_cast<long>(INT32_MIN))), "-2147483648.0000000000");
    // More than ten digits keep the last ten; the smallest long has no overflow.
    EXPECT_EQ(Full(xmoney(12345678901L)), "2345678901.0000000000");
    // LONG_MIN is -9223372036854775808 here, whose last ten digits are 6854775808. Its magnitude
    // does not fit a long, so negating it as a long would overflow. These expectations need a long
    // of 64 bits.
    EXPECT_EQ(Full(xmoney(LONG_MIN)), "-6854775808.0000000000");
    // ULONG_MAX is 18446744073709551615; the last ten digits remain.
    EXPECT_EQ(Full(xmoney(ULONG_MAX)), "3709551615.0000000000");
}

// Extra fraction digits are cut, not rounded: 0.1234567891 * 0.5 is 0.06172839455 and ends as
// 0.0617283945. The square of 9999999999.9999999999 is 10^20 - 2 plus a tiny rest, of which the
// lower ten integer digits are 9999999998. Sums that cancel out give a positive zero, while a
// product takes its sign from the factors even when it is zero.
TEST(Money, AddsSubtractsAndMultipliesExactly) {
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* result;
    };
    // Results from Python's decimal module, cut to ten fraction digits and
    // the integer part taken modulo 10^10.
    const Case cases[] = {
        {"5", '-', "7", "-2.0000000000"},
        {"-5", '+', "5", "0.0000000000"},  // equal magnitudes give a positive zero
        {"-0", '+', "0", "0.0000000000"},
        {"-0", '+', "-0", "-0.0000000000"},
        {"-0.25", '-', "-0.75", "0.5000000000"},
        {"1", '-', "0.0000000001", "0.9999999999"},
        {"123.456", '+', "-123.457", "-0.0010000000"},
        {"9999999999", '+', "1", "0.0000000000"},  // the integer part wraps
        {"9999999999.9999999999", '+', "0.0000000001", "0.0000000000"},
        {"-999999999.5", '-', "0.5", "-1000000000.0000000000"},
        {"0.1234567891", '*', "0.5", "0.0617283945"},
        {"123456", '*', "100000", "2345600000.0000000000"},  // the eleventh integer digit is lost
        {"9999999999.9999999999", '*', "9999999999.9999999999", "9999999998.0000000000"},
        {"0.0000000001", '*', "0.0000000001", "0.0000000000"},
        {"-3", '*', "-0.5", "1.5000000000"},
        {"1.5", '*', "-2", "-3.0000000000"},
        {"0", '*', "-1", "-0.0000000000"},  // signs differ: negative, zero included
        {"-41.09", '*', "-0", "0.0000000000"},
        {"-41.09", '+', "-0", "-41.0900000000"},
        {"1823296038.8", '+', "0.05", "1823296038.8500000000"},
        {"1823296038.8", '*', "0.05", "91164801.9400000000"},
        {"1800188482.39", '+', "9032555490", "832743972.3900000000"},
        {"1800188482.39", '*', "9032555490", "9646562821.1000000000"},
        {"-242394336.87", '+', "40.23", "-242394296.6400000000"},
        {"-242394336.87", '*', "40.23", "-9751524172.2801000000"},
        {"-676209835", '*', "53", "-5839121255.0000000000"},
        {"73.7281238159", '+', "5454347649.07", "5454347722.7981238159"},
        {"73.7281238159", '*', "5454347649.07", "2138818805.5960424862"},
        {"-620897982.7166808862", '*', "-0", "0.0000000000"},
        {"63.6658142303", '*', "-0", "-0.0000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        xmoney a(c.a), b(c.b);
        xmoney r = c.op == '+' ? a + b : c.op == '-' ? a - b : a * b;
        EXPECT_EQ(Full(r), c.result);
        // Losing high digits is not an error: a result that wrapped still counts as valid, so
        // callers cannot detect overflow through IsValid.
        EXPECT_TRUE(r.IsValid());
        // The compound forms and the text operands agree.
        xmoney compound = a;
        // The right operand is passed as text here, which covers the conversion inside the
        // compound operators as well. Working on a copy leaves a untouched.
        if (c.op == '+') compound += c.b;
        if (c.op == '-') compound -= c.b;
        if (c.op == '*') compound *= c.b;
        EXPECT_EQ(Full(compound), c.result);
    }
}

TEST(Money, OperandsOfEveryKind) {
    xmoney m("2.5");
    EXPECT_EQ(Full(m + 1), "3.5000000000");
    EXPECT_EQ(Full(1L + m), "3.5000000000");
    EXPECT_EQ(Full("0.25" + m), "2.7500000000");
    EXPECT_EQ(Full(m + std::string("0.25")), "2.7500000000");
    EXPECT_EQ(Full(m - 3), "-0.5000000000");
    EXPECT_EQ(Full(m * 4), "10.0000000000");
    EXPECT_EQ(Full(-2 * m), "-5.0000000000");
    EXPECT_EQ(Full("2" * m), "5.0000000000");
    EXPECT_EQ(Full(m * 0.1), "0.2500000000");
    EXPECT_EQ(Full(10.0 * m), "25.0000000000");
    // A double is printed with eleven fraction digits and the eleventh cut:
    // 0.123456789019 becomes 0.12345678902, then 0.1234567890.
    EXPECT_EQ(Full(xmoney(2) * 0.123456789019), "0.2469135780");

    // Unary minus leaves zeros alone; subtracting a zero amount flips its sign.
    EXPECT_EQ(Full(-xmoney("0")), "0.0000000000");
    EXPECT_EQ(Full(-xmoney("-0")), "-0.0000000000");
    EXPECT_EQ(Full(-m), "-2.5000000000");
    EXPECT_EQ(Full(xmoney("-0") - xmoney("0")), "-0.0000000000");
    // This differs from the line above: subtracting the amount 0 acts like adding -0, while
    // subtracting the integer 0 acts like adding a positive zero, and -0 + 0 is positive.
    EXPECT_EQ(Full(xmoney("-0") - 0), "0.0000000000");
    // A negative integer part of ten digits only comes from arithmetic; it
    // wraps like a positive one and prints in the longest text form.
    xmoney lowest = -xmoney("9999999999.9999999999");
    EXPECT_EQ(lowest.ToString(-1, -1, xmoney::ROUND_NONE), "-9999999999.9999999999");
    // The text has a sign, ten digits, a point and ten more digits, 22 characters in all. The
    // maximum size also counts the terminating null, which makes 23.
    EXPECT_EQ(lowest.ToString(-1, -1, xmoney::ROUND_NONE).size() + 1, size_t(xmoney::GetMaxStringSize()));
    // The exact result is -10000000000. Its eleventh digit is dropped and the minus sign stays,
    // leaving a negative zero.
    EXPECT_EQ(Full(-xmoney("9999999999.5") - xmoney("0.5")), "-0.0000000000");
}

// An operand that cannot be converted counts as zero and marks the result invalid. So 2.5 + x
// keeps the value 2.5 and 2.5 * x becomes 0, both flagged. The value alone does not reveal the
// failure; code that cares has to ask IsValid.
TEST(Money, FailedOperandsMakeTheResultInvalid) {
    xmoney m("2.5");
    xmoney bad("x");
    struct Case {
        const char* name;
        xmoney result;
        const char* full;
    };
    const Case cases[] = {
        {"text", m + "x", "2.5000000000"},  // counts as zero
        {"text left", "x" + m, "2.5000000000"},
        {"invalid amount", m - bad, "2.5000000000"},
        {"invalid left", bad + 1, "1.0000000000"},
        {"text factor", m * "x", "0.0000000000"},
        {"infinity", m * std::numeric_limits<double>::infinity(), "0.0000000000"},
        {"NaN", m * std::nan(""), "0.0000000000"},
        {"too large", m * 1e300, "0.0000000000"},
        {"divide by 0", m.ConvertDoubleThenDivide(0.0), "0.0000000000"},
        {"divide by invalid", m.ConvertDoubleThenDivide(bad), "0.0000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.result.IsValid());
        EXPECT_EQ(Full(c.result), c.full);
    }
    // Adding a valid number does not clear the mark. It sticks through a chain of operations, so
    // one check at the end is enough.
    xmoney carried = bad;
    carried += 5;
    EXPECT_FALSE(carried.IsValid());
}

// The expected quotients equal the dividend times the inverse cut to ten fraction digits: 51 *
// 0.25 is 12.75, and -7 * -0.5 is 3.5. For the divisor 3 the inverse itself is cut to
// 0.3333333333.
TEST(Money, DividesThroughTheInverse) {
    EXPECT_EQ(Full(xmoney(1).ConvertDoubleThenDivide(3.0)), "0.3333333333");
    EXPECT_EQ(Full(xmoney(10).ConvertDoubleThenDivide(4.0)), "2.5000000000");
    EXPECT_EQ(Full(xmoney(51).ConvertDoubleThenDivide(4.0)), "12.7500000000");
    EXPECT_EQ(Full(xmoney("-7").ConvertDoubleThenDivide(xmoney("-2"))), "3.5000000000");
}

TEST(Money, Compares) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // -1: a < b, 0: equal, 1: a > b
    };
    // Negative amounts order by magnitude in reverse, and the sign of zero takes part in the
    // comparison. Trailing zeros do not matter, since 12.50 and 12.5 store the same digits.
    const Case cases[] = {
        {"1", "2", -1},
        {"-2", "-1", -1},
        {"-0", "0", -1},  // a negative zero lies below a positive zero
        {"-0", "-0", 0},
        {"0.0000000001", "0", 1},
        {"-0.0000000001", "-0", -1},
        {"9999999999.9999999999", "1000000000", 1},
        {"12.50", "12.5", 0},
        {"-5", "3", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        xmoney a(c.a), b(c.b);
        // All six operators are derived from the single expected order, so a pair that contradicts
        // itself, such as both < and >= being true, cannot pass.
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(a > b, c.order > 0);
        EXPECT_EQ(a <= b, c.order <= 0);
        EXPECT_EQ(a >= b, c.order >= 0);
        EXPECT_EQ(a == b, c.order == 0);
        EXPECT_EQ(a != b, c.order != 0);
        // One side must stay an xmoney; with text on both sides the expression would compare two
        // pointers.
        EXPECT_EQ(a < c.b, c.order < 0);  // text on either side
        EXPECT_EQ(c.a < b, c.order < 0);
    }
    xmoney five(5);
    EXPECT_TRUE(five == 5);
    EXPECT_TRUE(4L < five);
    EXPECT_TRUE(five > 0);
    EXPECT_TRUE(five >= std::string("5.0"));
    // Validity is not part of equality.
    EXPECT_TRUE(xmoney("x") == xmoney());
}

// With text that does not convert, <, > and == are false, while >=, <= and != are true, as if each
// were the negation of its counterpart. Both m >= "abc" and m <= "abc" therefore hold although the
// two are not equal, so a true result here says nothing about order.
TEST(Money, TextThatDoesNotConvertComparesFalse) {
    xmoney m("1");
    EXPECT_FALSE(m < "abc");
    EXPECT_FALSE(m > "abc");
    EXPECT_FALSE(m == "abc");
    EXPECT_TRUE(m != "abc");
    EXPECT_TRUE(m >= "abc");
    EXPECT_TRUE(m <= "abc");
    EXPECT_FALSE("abc" < m);
    EXPECT_FALSE("abc" == m);
    EXPECT_TRUE("abc" >= m);
}

// On an exact half, ROUND_HALF_EVEN looks at the last digit kept: 2.345 stays at 2.34 because 4 is
// even, and 2.355 goes to 2.36. Anything beyond the half, as in 2.3451, rounds up in both modes.
// ROUND_HALF_UP works on the magnitude, so -1.005 becomes -1.01. The sign survives even if only
// zeros remain.
TEST(Money, RoundsByTruncate) {
    struct Case {
        const char* value;
        unsigned long digits;
        xmoney::RoundingType r;
        const char* full;
    };
    using M = xmoney;
    // Expected values from Python's decimal quantize, except where the
    // integer part wraps.
    const Case cases[] = {
        {"2.345", 2, M::ROUND_HALF_UP, "2.3500000000"},
        {"2.345", 2, M::ROUND_HALF_EVEN, "2.3400000000"},
        {"2.355", 2, M::ROUND_HALF_EVEN, "2.3600000000"},
        {"2.3451", 2, M::ROUND_HALF_EVEN, "2.3500000000"},
        {"2.349", 2, M::ROUND_NONE, "2.3400000000"},
        {"-1.005", 2, M::ROUND_HALF_EVEN, "-1.0000000000"},
        {"-1.005", 2, M::ROUND_HALF_UP, "-1.0100000000"},
        {"-0.004", 2, M::ROUND_HALF_UP, "-0.0000000000"},
        {"0.5", 0, M::ROUND_HALF_EVEN, "0.0000000000"},
        {"1.5", 0, M::ROUND_HALF_EVEN, "2.0000000000"},
        {"2.5", 0, M::ROUND_HALF_EVEN, "2.0000000000"},
        {"7.4999999999", 0, M::ROUND_HALF_UP, "7.0000000000"},
        {"7.5000000001", 0, M::ROUND_HALF_EVEN, "8.0000000000"},
        {"0.0000000005", 9, M::ROUND_HALF_UP, "0.0000000010"},
        {"0.0000000005", 9, M::ROUND_HALF_EVEN, "0.0000000000"},
        {"0.0000000015", 9, M::ROUND_HALF_EVEN, "0.0000000020"},
        {"19.9999999999", 3, M::ROUND_HALF_UP, "20.0000000000"},
        {"1234.56785", 4, M::ROUND_HALF_EVEN, "1234.5678000000"},
        {"1234.56775", 4, M::ROUND_HALF_EVEN, "1234.5678000000"},
        {"9999999999.995", 2, M::ROUND_HALF_UP, "0.0000000000"},  // the carry out is dropped
        {"1.2345678999", 10, M::ROUND_HALF_UP, "1.2345678999"},   // ten or more: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.digits));
        xmoney m(c.value);
        // Truncate changes the amount in place, which is why each case builds its own.
        m.Truncate(c.digits, c.r);
        EXPECT_EQ(Full(m), c.full);
    }
}

TEST(Money, PrintsWithWidthsAndFractionDigits) {
    struct Case {
        const char* value;
        long width;
        long digits;
        xmoney::RoundingType r;
        const char* text;
    };
    using M = xmoney;
    // The width counts integer positions, not the point or the fraction: 12.5 at width 5 prints
    // three blanks and then 12. If no nonzero digit falls into those positions, a 0 is added after
    // them, so 12.5 at width 0 prints 0.50 and -0.5 at width 1 prints one blank before -0.50. A
    // width that is too small cuts high digits without any sign of it, whereas -1 prints the
    // integer part in full.
    const Case cases[] = {
        {"12.5", -1, -1, M::ROUND_NONE, "12.5000000000"},
        {"12.5", -1, 2, M::ROUND_NONE, "12.50"},
        {"12.5", -1, 0, M::ROUND_NONE, "12"},
        {"12.5", -1, 0, M::ROUND_HALF_UP, "13"},
        {"12.345", -1, 2, M::ROUND_HALF_EVEN, "12.34"},
        {"-0.004", -1, 2, M::ROUND_HALF_UP, "-0.00"},
        {"-0", -1, -1, M::ROUND_NONE, "-0.0000000000"},
        {"0.5", -1, 0, M::ROUND_NONE, "0"},
        {"12.5", 5, 2, M::ROUND_NONE, "   12.50"},  // blanks for leading zeros
        {"12.5", 12, 2, M::ROUND_NONE, "          12.50"},
        {"-12.5", 12, 2, M::ROUND_NONE, "         -12.50"},
        {"1234567.25", 3, 1, M::ROUND_NONE, "567.2"},  // higher digits dropped
        {"12.5", 0, 2, M::ROUND_NONE, "0.50"},
        {"-0.5", 1, 2, M::ROUND_NONE, " -0.50"},
        {"-0.5", 10, 2, M::ROUND_NONE, "          -0.50"},
        {"0.5", 12, 1, M::ROUND_NONE, "            0.5"},
        {"9999999999.9999999999", -1, -1, M::ROUND_NONE, "9999999999.9999999999"},
        {"9999999999.9999999999", 10, -1, M::ROUND_NONE, "9999999999.9999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " width " + std::to_string(c.width) + " digits " +
                     std::to_string(c.digits));
        xmoney m(c.value);
        EXPECT_EQ(m.ToString(c.width, c.digits, c.r), c.text);
        // The buffer form writes the same text within the documented size.
        std::vector<char> buffer(xmoney::GetMaxStringSize() + 1 + (c.width > 0 ? c.width : 0), '#');
        // The buffer starts out filled with '#', so a missing terminator would show up as extra
        // characters. Its size grows with the width, because padding comes on top of the maximum
        // text size.
        EXPECT_STREQ(m.ToString(buffer.data(), c.width, c.digits, c.r), c.text);
    }
}

TEST(Money, RemovesTrailingZerosAndThePoint) {
    struct Case {
        const char* value;
        long digits;
        const char* text;
    };
    // With a digit count, the fraction goes only if all digits kept are zero: 12 at two digits
    // prints 12, but 12.5 prints 12.50. With -1 the trailing zeros themselves are removed as well,
    // giving 12.5. Zeros of the integer part stay, as in 120.
    const Case cases[] = {
        {"12", 2, "12"},       {"12.5", 2, "12.50"}, {"12.5", -1, "12.5"}, {"120", -1, "120"},
        {"100", 0, "100"},     {"0", -1, "0"},       {"0.001", 2, "0"},    {"-0", 2, "-0"},
        {"1.25", -1, "1.25"},  {"1.2500000001", 3, "1.250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(xmoney(c.value).ToStringRemoveTrailingZerosAndDecimal(-1, c.digits, xmoney::ROUND_NONE), c.text);
    }
}

TEST(Money, ConvertsToNumbers) {
    struct Case {
        const char* value;
        long asLong;
        double asDouble;
    };
    const Case cases[] = {
        {"12.9", 12, 12.9},
        {"-12.9", -12, -12.9},
        {"-0.5", 0, -0.5},
        {"2147483647.5", 2147483647, 2147483647.5},
        {"9999999999", 2147483647, 9999999999.0},  // clamped to 32 bits
        {"-9999999999", -2147483648L, -9999999999.0},
        {"0.0000000001", 0, 1e-10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        xmoney m(c.value);
        // The fraction is cut towards zero, so -12.9 gives -12 and -0.5 gives 0. Values outside 32
        // bits stop at the limit instead of wrapping, even where long is wider.
        EXPECT_EQ(m.ToLong(), c.asLong);
        EXPECT_EQ(m.ToDouble(), c.asDouble);
    }
}

TEST(Money, PacksIntoElevenBytes) {
    using Bytes = std::vector<unsigned char>;
    // Each byte holds two decimal digits, the higher one in the upper four bits. Bytes 0 to 4 are
    // the integer part and bytes 5 to 9 the fraction, so 12.5 puts 0x12 into byte 4 and 0x50 into
    // byte 5. The last byte carries flags: 1 for negative and 2 for invalid.
    EXPECT_EQ(Packed(xmoney("-12.5")), (Bytes{0x00, 0x00, 0x00, 0x00, 0x12, 0x50, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(Packed(xmoney("9876543210.0123456789")),
              (Bytes{0x98, 0x76, 0x54, 0x32, 0x10, 0x01, 0x23, 0x45, 0x67, 0x89, 0x00}));
    EXPECT_EQ(Packed(xmoney("x")), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}));

    unsigned char small[10];
    std::memset(small, 0xEE, sizeof small);
    // A buffer that is too short gives 0, and its first byte shows that nothing was written there.
    EXPECT_EQ(xmoney(1).GetPacked(small, 10), 0);
    EXPECT_EQ(small[0], 0xEE);

    xmoney m;
    // The flag byte 0x03 combines negative and invalid.
    const Bytes bytes{0x00, 0x00, 0x00, 0x00, 0x12, 0x50, 0x00, 0x00, 0x00, 0x00, 0x03};
    EXPECT_FALSE(m.SetPacked(bytes.data(), 10));
    EXPECT_FALSE(m.SetPacked(bytes.data(), 12));
    // The size must be exactly 11. A true result means only that the bytes could be read; the
    // amount may still carry the invalid flag that was packed with it.
    ASSERT_TRUE(m.SetPacked(bytes.data(), 11));
    EXPECT_EQ(Full(m), "-12.5000000000");
    EXPECT_FALSE(m.IsValid());
}

TEST_F(MoneyLogTest, PackedDigitsAboveNineAreRefused) {
    // The lower half of 0x1A is 10, which is no decimal digit. The old value 3 is not kept either:
    // the amount ends up as an invalid zero.
    const unsigned char bytes[11] = {0x00, 0x00, 0x00, 0x00, 0x1A, 0x50, 0, 0, 0, 0, 0};
    xmoney m("3");
    EXPECT_FALSE(m.SetPacked(bytes, 11));
    EXPECT_FALSE(m.IsValid());
    EXPECT_EQ(Full(m), "0.0000000000");
    EXPECT_NE(Log().find("container.money - ERROR xmoney::SetPacked(): packed value contains a digit above 9"),
              std::string::npos);
}

TEST(Money, MemoryFormBytes) {
    using Bytes = std::vector<unsigned char>;
    // The memory form takes 22 bytes: twenty digits of one byte each, then a sign byte and an
    // invalid byte.
    auto form = [](const xmoney& m) {
        Bytes bytes(22);
        m.GetMemoryForm(bytes.data());
        return bytes;
    };
    Bytes twelveAndAHalf(22, 0);
    // The integer part fills bytes 0 to 9 and the fraction starts at byte 10, so the units digit
    // of 12.5 is at index 9.
    twelveAndAHalf[8] = 1;
    twelveAndAHalf[9] = 2;
    twelveAndAHalf[10] = 5;
    EXPECT_EQ(form(xmoney("12.5")), twelveAndAHalf);

    Bytes negative = twelveAndAHalf;
    // A negative amount has 0x9C in the sign byte and a positive one has 0; the digits are the
    // same for both.
    negative[20] = 0x9C;
    EXPECT_EQ(form(xmoney("-12.5")), negative);
    EXPECT_EQ(form(xmoney("abc"))[21], 1);

    xmoney m;
    ASSERT_TRUE(m.SetMemoryForm(negative.data()));
    EXPECT_EQ(Full(m), "-12.5000000000");
    EXPECT_TRUE(m.IsValid());
    Bytes flagged = twelveAndAHalf;
    flagged[21] = 1;
    // As with the packed form, true means well formed. The digits are loaded and the stored
    // invalid mark is taken over with them.
    ASSERT_TRUE(m.SetMemoryForm(flagged.data()));
    EXPECT_EQ(Full(m), "12.5000000000");
    EXPECT_FALSE(m.IsValid());
}

TEST_F(MoneyLogTest, DamagedMemoryFormGivesInvalidZero) {
    struct Case {
        int byte;
        unsigned char value;
        const char* line;
    } cases[] = {
        {3, 10, "ERROR xmoney::SetMemoryForm(): stored amount contains a digit above 9 (byte 3: 0x0a)!"},
        {20, 0x01, "ERROR xmoney::SetMemoryForm(): stored amount has an unknown sign byte 0x01!"},
    };
    for (const Case& c : cases) {
        // Unchanged, these bytes would be a valid 10, since the 1 sits in the tens place. Each
        // case damages a single byte, so the failure can come only from that one.
        unsigned char bytes[22] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
        bytes[c.byte] = c.value;
        xmoney m("3");
        EXPECT_FALSE(m.SetMemoryForm(bytes)) << c.line;
        EXPECT_FALSE(m.IsValid());
        EXPECT_EQ(Full(m), "0.0000000000");
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.line;
    }
}

TEST(Money, Streams) {
    std::ostringstream out;
    out << xmoney("-7.25");
    EXPECT_EQ(out.str(), "-7.2500000000");

    // Extraction skips leading blanks and stops at the next one, so the first amount gets 7.25 and
    // the second gets x, which does not convert.
    std::istringstream in("  7.25 x");
    xmoney a, b;
    in >> a >> b;
    EXPECT_EQ(Full(a), "7.2500000000");
    EXPECT_FALSE(b.IsValid());
}

} // namespace
