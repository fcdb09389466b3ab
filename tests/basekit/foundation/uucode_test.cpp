#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/codecs/uucode.h"

namespace {

std::string Encode(const std::string& bytes) {
    std::vector<char> out(bytes.size() * 2 + 64);
    unsigned long n = UUEncode(bytes.data(), out.data(), bytes.size());
    return std::string(out.data(), n);
}

std::string Decode(const std::string& text, unsigned long outSize = 4096) {
    std::vector<char> out(outSize + 1);
    unsigned long n = UUDecode(text.data(), out.data(), text.size(), outSize);
    return std::string(out.data(), n);
}

std::string Range(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += static_cast<char>(i);
    return s;
}

} // namespace

TEST(UUCodeTest, FixedVectors) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"Cat", "#0V%T\n"},
        {std::string("\0\0\0\xFF", 4), "$    _P  \n"},  // a 6-bit zero is a blank
        {Range(0, 46),
         "M  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL\n!+0  \n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.bytes), c.text);
        EXPECT_EQ(Decode(c.text), c.bytes);
    }
    EXPECT_EQ(Encode(Range(0, 45)).size(), 62u);
    EXPECT_EQ(Encode(Range(0, 46)).size(), 62u + 6u);
}

TEST(UUCodeTest, DecodingRules) {
    EXPECT_EQ(Decode("#0V%T\n`\n#0V%T\n"), "Cat");              // a zero count ends it
    EXPECT_EQ(Decode("#0V%T\r\n#0V%T\n"), "Cat");               // CR LF: an empty line ends it
    EXPECT_EQ(Decode("#0V%T"), "Cat");                          // last line without a line feed
    EXPECT_EQ(Decode("#"), std::string(3, '\0'));               // missing characters count as blanks
    EXPECT_EQ(Decode("M"), std::string(45, '\0'));
    EXPECT_EQ(Decode("_"), std::string(63, '\0'));               // more than a line can carry
    EXPECT_EQ(Decode(std::string("#0V%T\0#0V%T", 11)), "CatCat");  // NUL ends a line
}

TEST(UUCodeTest, DecodingNeverWritesPastTheOutput) {
    EXPECT_EQ(Decode("_\n_\n_\n", 100).size(), 100u);
    EXPECT_EQ(Decode("#0V%T\n", 2), "Ca");
    EXPECT_EQ(Decode("#0V%T\n", 0), "");
}
