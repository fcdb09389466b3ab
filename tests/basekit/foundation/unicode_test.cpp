/*
 * Checks conversion between UTF-8, arrays of int code points, UTF-16 and decimal HTML references
 * against byte strings written out by hand. The tests go from single sequences to zero-terminated
 * strings, with malformed input beside the good cases. A malformed UTF-8 sequence ends a string
 * and keeps what came before it, whereas a stray UTF-16 surrogate is replaced and the text goes
 * on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/formats/unicode.h"

TEST(UnicodeTest, DecodesOneSequence) {
    struct Case {
        std::string bytes;
        int start;
        int result;
        // Expected position after the call, on failure too: the broken E2 ( AC ends at 2, behind
        // the wrong byte. Only the start at the end of "ab" leaves it where it was.
        int pos;
    } cases[] = {
        {"A", 0, 'A', 1},
        {"\xC3\xA9", 0, 0xE9, 2},
        {"\xE2\x82\xAC", 0, 0x20AC, 3},
        {"x\xF0\x9F\x82\xA1", 1, 0x1F0A1, 5},
        {"\xF7\xBF\xBF\xBF", 0, 0x1FFFFF, 4},  // accepted as it comes
        {"\xED\xA0\x80", 0, 0xD800, 3},        // surrogates are not refused
        {"\xC0\x80", 0, -1, 2},                // overlong
        {"\xE0\x9F\xBF", 0, -1, 3},            // overlong
        {"\xE2\x82", 0, -1, 2},                // cut at the end
        {"\xE2(\xAC", 0, -1, 2},               // not a continuation byte
        {"\x80", 0, -1, 1},
        {"\xF8\x88\x80\x80\x80", 0, -1, 1},
        {"ab", 2, -1, 2},
    };
    for (const Case& c : cases) {
        int pos = c.start;
        EXPECT_EQ(ConvertUTF8toUSC4Char(c.bytes, pos), c.result) << c.bytes;
        EXPECT_EQ(pos, c.pos) << c.bytes;
    }
}

TEST(UnicodeTest, DecodesStringsIntoBoundedArrays) {
    int out[8];
    // The size counts the terminator, so 3 leaves room for 'a', 'b' and the 0; the return value
    // leaves the terminator out.
    EXPECT_EQ(ConvertUFT8StringToUCS4("abcde", out, 3), 2);
    EXPECT_EQ((std::vector<int>(out, out + 3)), (std::vector<int>{'a', 'b', 0}));
    EXPECT_EQ(ConvertUFT8StringToUCS4("a\xC3\xA9z", out, 8), 3);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{'a', 0xE9, 'z', 0}));
    EXPECT_EQ(ConvertUFT8StringToUCS4("ab\xC0\x80zz", out, 8), 2);  // stops at the error
    EXPECT_EQ(out[2], 0);
    // The explicit length keeps the NUL inside the string; decoding still ends there, after one
    // character.
    EXPECT_EQ(ConvertUFT8StringToUCS4(std::string("a\0b", 3), out, 8), 1);
    out[0] = 99;
    // With no room at all not even the terminator is written, so the 99 survives.
    EXPECT_EQ(ConvertUFT8StringToUCS4("abc", out, 0), 0);
    EXPECT_EQ(out[0], 99);
    // A null array only counts.
    EXPECT_EQ(ConvertUFT8StringToUCS4("abc", nullptr, 8), 3);
    EXPECT_EQ(GetStringUTF8Length("\xE2\x82\xAC\xC3\xA9!"), 3);
    EXPECT_EQ(GetStringUTF8Length("ok\xFFno"), 2);
}

TEST(UnicodeTest, EncodesCodePoints) {
    struct Case {
        int cp;
        bool ok;
        std::string bytes;
    } cases[] = {
        {0x41, true, "A"},           {0x7F, true, "\x7F"},          {0x80, true, "\xC2\x80"},
        {0x7FF, true, "\xDF\xBF"},   {0x800, true, "\xE0\xA0\x80"}, {0xFFFF, true, "\xEF\xBF\xBF"},
        {0x10000, true, "\xF0\x90\x80\x80"}, {0x10FFFF, true, "\xF4\x8F\xBF\xBF"},
        {0x110000, false, ""},       {-1, false, ""},
    };
    for (const Case& c : cases) {
        // The "<" shows that the encoder appends, and that a refused code point adds nothing.
        std::string out = "<";
        EXPECT_EQ(ConvertUSC4CharToUTF8(c.cp, out), c.ok) << c.cp;
        EXPECT_EQ(out, "<" + c.bytes) << c.cp;
    }
    const int text[] = {'h', 0xE9, 0x20AC, 0};
    std::string utf8;
    EXPECT_TRUE(ConvertUCS2StringToUTF8(text, utf8));
    EXPECT_EQ(utf8, "h\xC3\xA9\xE2\x82\xAC");
    const int bad[] = {'a', 0x110000, 'b', 0};
    utf8.clear();
    EXPECT_FALSE(ConvertUCS2StringToUTF8(bad, utf8));
    EXPECT_EQ(utf8, "a");
    EXPECT_EQ(GetStringLength(text), 3);
    EXPECT_TRUE(IsStringEqual(text, text));
    // A prefix of text, so the comparison has to reach the terminator to tell them apart.
    const int shorter[] = {'h', 0xE9, 0};
    EXPECT_FALSE(IsStringEqual(text, shorter));
}

TEST(UnicodeTest, UTF16GoesThroughUTF8) {
    // 0xD83C and 0xDCA1 pair up: 0x10000 + (0x3C << 10) + 0xA1 = 0x1F0A1. The lone 0xDC00 becomes
    // 0xFFFD, so six units give five characters.
    const char16_t text[] = {u'a', 0xD83C, 0xDCA1, 0x00E9, 0xDC00, u'z'};
    int out[8];
    EXPECT_EQ(ConvertUFT16StringToUCS4(text, 6, out, 8), 5);
    EXPECT_EQ((std::vector<int>(out, out + 6)), (std::vector<int>{'a', 0x1F0A1, 0xE9, 0xFFFD, 'z', 0}));
    EXPECT_EQ(ConvertUFT16StringToUCS4(text, 2, out, 8), 2);  // a high surrogate cut off
    EXPECT_EQ(out[1], 0xFFFD);
}

TEST(UnicodeTest, HTMLReferencesBecomeUTF8) {
    struct Case {
        // A reference that yields no valid code point drops the rest of the text as well, here the
        // 'b' behind the ';'.
        std::string in, out;
    } cases[] = {
        {"a&#233;b", "a\xC3\xA9" "b"},
        {"&#8364; 5", "\xE2\x82\xAC 5"},
        {"ab&#5", "ab&#5"},                    // too short for a reference: copied
        {"&#65x;y", "Ay"},                     // digits up to the first other character
        {"ab&#12", "ab2"},                     // no ';': three characters dropped
        {"a&#1114112;b", "a"},                 // out of range ends the text
        {"a&#99999999999999999999;b", "a"},    // never overflows
        {"a&#-5;b", "a"},                      // negative
        {"a&#;bc", "a"},                       // no digits
        {"a&#x41;b", "a"},                     // no decimal digits
        {"a&#55296;b", "a"},                   // a surrogate
        {"plain & simple", "plain & simple"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertHTMLAnsiToUTF8(c.in), c.out) << c.in;
}
