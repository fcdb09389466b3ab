/*
 * Tests a big integer that stores its digits in a chosen base, together with the alphabets that
 * map digits to characters. Numbers are parsed through one alphabet and mostly checked by
 * converting them to decimal text, so parsing, arithmetic and base conversion are exercised
 * together. Failed calls return 0 and leave a log line, which the error test reads back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basekit/foundation/formats/biginteger.h"
#include "tests/support/testenv.h"

namespace {

class BigIntegerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
        // alphabets.
        ASSERT_TRUE(hex.Init("0123456789abcdef"));
        ASSERT_TRUE(dec.Init("0123456789"));
    }
    std::string Text(const CBigInteger& n, const CBigInteger::CRep& rep) {
        char* text = nullptr;
        EXPECT_EQ(n.Convert(rep, text), 1);
        // Convert hands over an array that the caller must release with delete[]. The returned
        // string is copied out before owned goes out of scope.
        std::unique_ptr<char[]> owned(text);
        return text ? std::string(text) : std::string();
    }
    CBigInteger::CRep hex, dec;
};

TEST_F(BigIntegerTest, ParsesAndConvertsBetweenAlphabets) {
    // The last row uses 38 characters: B is digit 1 and A is digit 0, so BA is 1 * 38 + 0 = 38.
    // The 32 f's are 2^128 - 1, well beyond a machine word.
    struct Case {
        const char* alphabet;
        const char* text;
        const char* decimal;
    } cases[] = {
        {"0123456789abcdef", "ff", "255"},
        {"0123456789abcdef", "", "0"},
        {"0123456789abcdef", "zz", "0"},  // characters outside count as 0
        {"0123456789abcdef", "ffffffffffffffffffffffffffffffff", "340282366920938463463374607431768211455"},
        {"01", "1000000000000000000000000000000000000000000000000000000000000000", "9223372036854775808"},
        {"ABCDEFGHJKLMNPQRSTUVWXYZ23456789abcdef", "BA", "38"},
    };
    for (const Case& c : cases) {
        CBigInteger::CRep rep;
        ASSERT_TRUE(rep.Init(c.alphabet));
        CBigInteger n;
        ASSERT_EQ(n.Init(rep.GetBase(), rep, c.text), 1) << c.text;
        EXPECT_EQ(Text(n, dec), c.decimal) << c.text;
        CBigInteger back;
        ASSERT_EQ(back.Init(10, dec, c.decimal), 1);
        // The way back is checked just for text a number can reproduce: not empty, no leading zero
        // digit, no characters outside the alphabet.
        if (std::string(c.text) != "zz" && *c.text && c.text[0] != rep.DigitToChar(0)) {
            EXPECT_EQ(Text(back, rep), c.text);
        }
    }
}

TEST_F(BigIntegerTest, Arithmetic) {
    CBigInteger n;
    ASSERT_EQ(n.Init(10, 5), 1);
    // Shifting by two places multiplies by the base squared: 5 * 10^2 = 500. Zero must stay a
    // single digit when shifted, as checked below.
    n.BaseShiftL(2);
    EXPECT_EQ(Text(n, dec), "500");
    n += 4294967295ul;
    EXPECT_EQ(Text(n, dec), "4294967795");
    n *= 1000;
    EXPECT_EQ(Text(n, dec), "4294967795000");
    n *= 0;
    EXPECT_EQ(Text(n, dec), "0");
    n.BaseShiftL(2);
    EXPECT_EQ(Text(n, dec), "0");

    CBigInteger a, b;
    a.Init(16, hex, "ffffffff");
    b.Init(10, dec, "4294967297");
    a *= b;  // different bases: b is converted first
    // (2^32 - 1) * (2^32 + 1) = 2^64 - 1. The left operand keeps its own base, 16.
    EXPECT_EQ(Text(a, dec), "18446744073709551615");
    a += b;
    EXPECT_EQ(Text(a, dec), "18446744078004518912");
    EXPECT_EQ(a.GetBase(), 16u);

    a.Swap(b);
    EXPECT_EQ(a.GetBase(), 10u);
    EXPECT_EQ(Text(a, dec), "4294967297");
}

TEST_F(BigIntegerTest, ErrorsAreLogged) {
    testenv::EnableLogging();
    CBigInteger n;
    EXPECT_EQ(n.Init(1), 0);
    EXPECT_EQ(n.Init(10, dec, nullptr), 0);
    CBigInteger::CRep rep;
    EXPECT_EQ(rep.Init("x"), 0);
    EXPECT_EQ(rep.Init(nullptr), 0);
    EXPECT_EQ(rep.GetBase(), 0u);
    EXPECT_EQ(rep.DigitToChar(3), '0');
    std::string tooLong(300, '9');
    EXPECT_EQ(n.Init(10, dec, tooLong.c_str()), 0);
    // Digits are 32 bits wide: base 2^32 would wrap to 0 and divide by it.
    EXPECT_EQ(n.Init(4294967296ul, 5), 0);
    EXPECT_EQ(n.GetBase(), 0u);
    n += 7;  // no base: no effect
    CBigInteger five;
    ASSERT_EQ(five.Init(10, 5), 1);
    EXPECT_EQ(n.Init(4294967296ul, five), 0);
    // The largest base accepted here with its largest digit, so the square puts the most strain on
    // the carry from one digit to the next.
    ASSERT_EQ(n.Init(4294967295ul, 4294967294ul), 1);
    n *= n;
    EXPECT_EQ(Text(n, dec), "18446744056529682436");  // (2^32 - 2)^2
    std::string log = testenv::ReadFile("logs/log.txt");
    for (const char* line : {"CBigInteger::Init: Base too low.", "CBigInteger::Init: Missing value.",
                             "CBigInteger::Init: Base too high.",
                             "CBigInteger::CRep::Init: Base too small.",
                             "CBigInteger::CRep::Init: Missing characters argument.",
                             "CBigInteger::Init: Too many digits."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // 255 digits at most: squaring a 200-digit number overflows.
    CBigInteger big;
    ASSERT_EQ(big.Init(10, dec, std::string(200, '9').c_str()), 1);
    big *= big;
    EXPECT_LE(big.DigitCount(), 255u);
}

TEST_F(BigIntegerTest, AlphabetCopiesOwnTheirCharacters) {
    CBigInteger::CRep copy(hex);
    // Changing the source after the copy shows whether the two share characters. An unknown
    // character such as 'g' gives 0, the same as a real zero digit.
    hex.Init("01");
    EXPECT_EQ(copy.GetBase(), 16u);
    EXPECT_EQ(copy.DigitToChar(15), 'f');
    EXPECT_EQ(copy.CharToDigit('f'), 15u);
    EXPECT_EQ(copy.CharToDigit('g'), 0u);
}

} // namespace
