/*
 * Runs the string, memory and URL helpers on short literals and compares the results with values
 * worked out by hand. The tests share no state: each one prepares its own buffers, often filled
 * with a marker byte, so that a write past the expected range or a missing terminator shows up.
 * Boundary sizes, null pointers and zero counts sit beside the ordinary cases, because callers may
 * depend on those results too. Helpers that edit in place are given writable arrays, and the
 * duplicating ones hand back memory that the test releases with delete[].
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xstring.h"

TEST(XStringTest, SnprintfCutsAndReportsItNegative) {
    char small[4];
    // Four bytes hold three characters and the terminator, so the text is cut to "abc". The result
    // is negative then, where the standard snprintf would return the needed length of 6. Seven
    // bytes are just enough, and a single byte has room for the terminator alone.
    EXPECT_LT(xSnprintf(small, sizeof small, "%s", "abcdef"), 0);
    EXPECT_STREQ(small, "abc");
    char exact[7];
    EXPECT_EQ(xSnprintf(exact, sizeof exact, "%s", "abcdef"), 6);
    EXPECT_STREQ(exact, "abcdef");
    char one[1] = {'x'};
    EXPECT_LT(xSnprintf(one, 1, "%d", 5), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(XStringTest, StuffSetDoublesTheSetWhenItFits) {
    const char* src = "say \"hi\"";  // 8 characters, two quotes
    char dst[16];
    std::memset(dst, 'x', sizeof dst);
    // The stuffed text takes 8 + 2 + 1 = 11 bytes, but a size of 13 is accepted and 12 is declined
    // below. The test pins that limit as well as the text.
    EXPECT_EQ(xStuffSet(src, dst, std::strlen(src) + 5, "\""), dst);
    EXPECT_STREQ(dst, "say \"\"hi\"\"");
    char tight[16] = "untouched";
    // When the size is too small the source pointer itself comes back and the target stays as it
    // was, so a caller must go on with the returned pointer and not with its own buffer.
    EXPECT_EQ(xStuffSet(src, tight, std::strlen(src) + 4, "\""), src);
    EXPECT_STREQ(tight, "untouched");
    // Comparing with a std::string compares characters, so this leaves open which of the two
    // buffers was returned.
    EXPECT_EQ(xStuffSet("plain", tight, 16, "\""), std::string("plain"));
    EXPECT_EQ(xStuffSet(nullptr, tight, 16, "\""), nullptr);
}

TEST(XStringTest, SetOperations) {
    EXPECT_EQ(xStrCntSet("a,b;c,", ",;"), 3u);
    EXPECT_EQ(xStrCntSet(nullptr, ","), 0u);
    char s[] = "a,b;c,";
    EXPECT_STREQ(xStrRemoveSet(s, ",;"), "abc");
    EXPECT_EQ(xStrHasContent(""), 0);
    EXPECT_EQ(xStrHasContent(nullptr), 0);
    // Both arguments are 32 hex digits, so the answer depends on the value of the digest and not
    // on its length.
    EXPECT_EQ(xStrHasContentMD5("d41d8cd98f00b204e9800998ecf8427e"), 0);
    EXPECT_EQ(xStrHasContentMD5("0cc175b9c0f1b6a831c399e269772661"), 1);

    char dst[64] = "";
    char flag[] = "Sound=";
    // 1 and 0 are written as words, and another number such as -7 as digits. Each call appends at
    // the terminator, so dst has to start as a valid string and have room for the total, here 35
    // characters.
    xStrcatVariableTRUEFALSE(dst, flag, 1);
    xStrcatVariableTRUEFALSE(dst, flag, 0);
    xStrcatVariableTRUEFALSE(dst, flag, -7);
    xStrcatVariableSTRING(dst, "Name=", "x");
    EXPECT_STREQ(dst, "Sound=TRUESound=FALSESound=-7Name=x");

    // The copy is cut to three characters and still terminated. A limit beyond the source, as with
    // "ab" and 5 below, stops at the source's own end. The caller owns the result and must use
    // delete[].
    char* copy = xStrndup("abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    delete[] copy;
    copy = xStrndup("ab", 5);
    EXPECT_STREQ(copy, "ab");
    delete[] copy;
    copy = xStrdup("dup");
    EXPECT_STREQ(copy, "dup");
    delete[] copy;
    EXPECT_EQ(xStrdup(nullptr), nullptr);
}

TEST(XStringTest, MemoryFills) {
    unsigned char buffer[12];
    std::memset(buffer, 0xEE, sizeof buffer);
    // Three triples fill bytes 1 to 9, the highest byte of the value first. Bytes 0, 10 and 11
    // must keep 0xEE, which shows that nothing is written outside the range.
    xMemset24(buffer + 1, 0x112233, 3);
    const unsigned char expected24[] = {0xEE, 0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(buffer, expected24, sizeof buffer), 0);

    std::memset(buffer, 0xEE, sizeof buffer);
    // The 16-bit fill puts the low byte first, so 0xA1B2 becomes B2 A1. Four values cover bytes 1
    // to 8.
    xMemset16(buffer + 1, 0xA1B2, 4);  // an unaligned start
    const unsigned char expected16[] = {0xEE, 0xB2, 0xA1, 0xB2, 0xA1, 0xB2, 0xA1, 0xB2, 0xA1, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(buffer, expected16, sizeof buffer), 0);
    // A count of zero must write nothing, so the first byte still holds the marker.
    xMemset16(buffer, 0, 0);
    xMemset24(buffer, 0, 0);
    EXPECT_EQ(buffer[0], 0xEE);

    char block[] = "abc\0def";
    // The search goes by length and not by terminator: 'f' is at index 6, behind the zero at index
    // 3, and 7 bytes include it. The second form takes an end pointer, and 'd' at index 4 lies
    // beyond it.
    EXPECT_EQ(xCheckForCharInBlock(block, 7ul, 'f'), 1);
    EXPECT_EQ(xCheckForCharInBlock(block, block + 3, 'd'), 0);
    EXPECT_EQ(xMemchr(block, 'c' + 0x100, 7), block + 2);  // the value as a byte
}

// The plain C-library wrappers: finding and not finding, ordering, and
// the length limits of the bounded forms.
TEST(XStringTest, CLibraryWrappersSearchCompareAndCopy) {
    const char text[] = "Casino-Lobby";
    struct Search {
        const char* name;
        const char* found;
        int at;  // -1: not found
    } searches[] = {
        {"strchr o", xStrchr(text, 'o'), 5},       {"strchr z", xStrchr(text, 'z'), -1},
        {"strchr end", xStrchr(text, '\0'), 12},   {"strrchr o", xStrrchr(text, 'o'), 8},
        {"strrchr Q", xStrrchr(text, 'Q'), -1},    {"strstr Lob", xStrstr(text, "Lob"), 7},
        {"strstr lob", xStrstr(text, "lob"), -1},  {"strstr empty", xStrstr(text, ""), 0},
        {"strpbrk -y", xStrpbrk(text, "-y"), 6},   {"strpbrk xz", xStrpbrk(text, "xz"), -1},
    };
    for (const Search& c : searches) {
        // Compares pointers and not text, so a match must be at the exact position: the first 'o'
        // is at 5 and the last at 8.
        EXPECT_EQ(c.found, c.at < 0 ? nullptr : text + c.at) << c.name;
    }

    struct Order {
        const char* name;
        int result;
        int sign;
    } orders[] = {
        {"strcmp equal", xStrcmp("abc", "abc"), 0},      {"strcmp less", xStrcmp("abc", "abd"), -1},
        {"strcmp case", xStrcmp("a", "B"), 1},           {"strcmp prefix", xStrcmp("ab", "abc"), -1},
        {"stricmp", xStricmp("LOBBY", "lobby"), 0},      {"stricmp less", xStricmp("a", "B"), -1},
        {"strncmp 3", xStrncmp("abcX", "abcY", 3), 0},   {"strncmp 4", xStrncmp("abcX", "abcY", 4), -1},
        {"strnicmp 3", xStrnicmp("ABcX", "abCY", 3), 0}, {"strnicmp 4", xStrnicmp("ABcY", "abCX", 4), 1},
        {"stricmp same bytes", xStricmp("Lobby", "Lobby"), 0}, {"stricmp shorter", xStricmp("Lob", "LOBBY"), -1},
        {"stricmp longer", xStricmp("LOBBY", "lob"), 1},  {"strnicmp past both ends", xStrnicmp("ab", "AB", 9), 0},
    };
    for (const Order& c : orders) {
        // These functions promise a sign and no particular size, so the result is reduced to -1, 0
        // or 1 first. The case-sensitive forms rank "a" above "B" (97 against 66), the others
        // below it.
        EXPECT_EQ((c.result > 0) - (c.result < 0), c.sign) << c.name;
    }

    EXPECT_EQ(xStrlen(""), 0u);
    EXPECT_EQ(xStrlen(text), 12u);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(xStrcpy(buffer, "ab"), buffer);
    EXPECT_EQ(xStrcat(buffer, "cd"), buffer);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(xStrncat(buffer, "efgh", 2), buffer);
    EXPECT_STREQ(buffer, "abcdef");
    std::memset(buffer, 'x', sizeof buffer);
    xStrncpy(buffer, "abcdef", 3);
    EXPECT_EQ(std::string(buffer, 4), "abcx") << "a cut copy is not terminated";
    xStrncpy(buffer, "ab", 5);
    // The explicit length keeps the embedded zeros in both strings. Padding covers indices 2 to 4,
    // and index 5 must still hold the marker.
    EXPECT_EQ(std::string(buffer, 6), std::string("ab\0\0\0x", 6)) << "a short copy is padded with zeros";
    char mixed[] = "Mix3d-CASE";
    EXPECT_STREQ(xStrUpperCase(mixed), "MIX3D-CASE");
    EXPECT_STREQ(xStrLowerCase(mixed), "mix3d-case");
    EXPECT_EQ(xStrUpperCase(nullptr), nullptr);
}

TEST(XStringTest, URLEncodingTable) {
    struct Case {
        std::string plain, encoded;
    } cases[] = {
        {" -\xE9", "+%2d%e9"},
        {"Az09", "Az09"},
        {"a&b=c/d", "a%26b%3dc%2fd"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Letters and digits pass unchanged, a space becomes '+', and the other bytes shown become
        // '%' with two lowercase hex digits, even '-'. Decoding has to give back the plain text
        // from the same row.
        EXPECT_EQ(xURLEncode(c.plain), c.encoded);
        EXPECT_EQ(xURLDecode(c.encoded), c.plain);
    }
}

TEST(XStringTest, URLDecodeKeepsMalformedEscapesAndStopsAtTheEnd) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"+%41", " A"}, {"%4a%4A", "JJ"}, {"100%", "100%"}, {"%4", "%4"}, {"%zz", "%zz"}, {"%%41", "%A"},
    };
    for (const Case& c : cases) {
        // Decoding rewrites the text in place, so each literal is copied into a writable buffer,
        // terminator included. In "%%41" the first '%' is not followed by two hex digits and
        // stays, and then "%41" gives 'A'. In "%4" the terminator ends the attempt.
        std::vector<char> buffer(c.in, c.in + std::strlen(c.in) + 1);
        EXPECT_STREQ(xURLDecode(buffer.data()), c.out) << c.in;
    }
}

TEST(XStringTest, StandardStringHelpers) {
    std::string blanks = "   ";
    // A string of blanks alone is left as it is by TrimRight, while trimRight with a set of
    // characters empties it. The two are not interchangeable.
    TrimRight(blanks);
    EXPECT_EQ(blanks, "   ");
    EXPECT_EQ(trimRight("   ", " "), "");
    std::string padded = " \t x y \t";
    TrimLeft(padded);
    EXPECT_EQ(padded, "x y \t");
    TrimRight(padded);
    EXPECT_EQ(padded, "x y");
    EXPECT_EQ(trim("--x-y--", "-"), "x-y");
    EXPECT_EQ(trimLeft("--x-", "-"), "x-");
    EXPECT_TRUE(empty("  "));
    EXPECT_TRUE(empty(""));
    // Only spaces count as blank here: a tab makes the string non-empty, although TrimLeft and
    // TrimRight above do remove tabs.
    EXPECT_FALSE(empty(" \t"));
    EXPECT_TRUE(StrICmp("PoKer", "poker"));
    EXPECT_FALSE(StrICmp("poker", "pokers"));
    EXPECT_EQ(MakeUpperCase("ab\xE9"), "AB\xE9");
    std::string mixed = "MiXed";
    MakeLower(mixed);
    EXPECT_EQ(mixed, "mixed");

    std::string as = "aaa";
    // The search goes on behind the inserted text. Looking again at the replacement would find "a"
    // in "aa" forever.
    Replace(as, "a", "aa");
    EXPECT_EQ(as, "aaaaaa");
    std::string same = "abc";
    // An empty search text would match at every position, so the string is left unchanged.
    Replace(same, "", "x");
    EXPECT_EQ(same, "abc");
    std::string words = "one two one";
    Replace(words, "one", "1");
    EXPECT_EQ(words, "1 two 1");
}

TEST(XStringTest, NoCaseCompareOrdersMaps) {
    std::map<std::string, int, NoCaseCompare> m;
    m["Beta"] = 1;
    m["alpha"] = 2;
    // The map finds the existing entry, so the first spelling "alpha" remains as the key and only
    // the value changes to 3.
    m["ALPHA"] = 3;  // the same key
    m["al"] = 4;
    std::vector<std::string> keys;
    for (auto& kv : m) keys.push_back(kv.first);
    // Byte order would put "Beta" first, since capitals come before small letters. Here the prefix
    // "al" leads and "Beta" is last.
    EXPECT_EQ(keys, (std::vector<std::string>{"al", "alpha", "Beta"}));
    EXPECT_EQ(m["Alpha"], 3);
    EXPECT_TRUE(NoCaseCompare::nocase_compare('a', 'B'));
}
