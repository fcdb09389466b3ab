/*
 * Checks campaign codes in two forms, through the validators and through DecodeCampaign. The
 * current form is groups parted by Z and closed by a check symbol; the older one is hyphenated
 * text, scrambled with a key file and closed by a check letter. WithCheck, Scramble and OldCode
 * play the issuer, so valid input is made independently of the code under test. OldCode scrambles,
 * adds the check letter and then escapes, and decoding has to undo these steps in reverse. Key
 * files must be written before a call names them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/update/campaigncode.h"
#include "tests/common/testtable.h"

namespace {

// These 31 symbols leave out I, O, 0 and 1, and also Z, which separates the groups. A symbol's
// index is its digit value, so '8' counts as 29.
const char kCode[] = "ABCDEFGHJKLMNPQRSTUVWXY23456789";

// The body followed by its check symbol, as the issuer computes it.
std::string WithCheck(const std::string& body) {
    // Starts from the squared length and weights each byte by its 1-based position, so order
    // matters as well as content. For "AZBZ": 16 + 65 + 180 + 198 + 360 = 819, 819 % 31 = 13, and
    // kCode[13] is 'P', giving "AZBZP".
    unsigned long sum = body.size() * body.size();
    for (size_t i = 0; i < body.size(); ++i) sum += (i + 1) * static_cast<unsigned char>(body[i]);
    return body + kCode[sum % 31];
}

// Both pointers go in null, which asks for no groups, so there is nothing to free.
int Valid(const std::string& code, const char* prefix = nullptr, bool extended = false) {
    char* visitor = nullptr;
    char* campaign = nullptr;
    return ValidCampaignCode2(code.c_str(), prefix, visitor, campaign, extended);
}

struct Decoded {
    int result;
    std::string name, code, visitor;
};

Decoded Decode(const char* code, const char* keyFile = nullptr) {
    // Room for 20, 30 and 10 characters plus the terminator; longer results are cut to these
    // limits. The strings are built whatever the result, so the call must terminate all three
    // buffers even when it fails or gets a null code.
    char name[21], campaignCode[31], visitor[11];
    std::memset(name, 'x', sizeof name);  // emptied by the call
    std::memset(campaignCode, 'x', sizeof campaignCode);
    std::memset(visitor, 'x', sizeof visitor);
    const int result = DecodeCampaign(code, keyFile, name, campaignCode, visitor);
    return {result, name, campaignCode, visitor};
}

TEST_F(CommonTest, CurrentFormValidation) {
    const std::string hundred = "AZBZP" + std::string(95, ' ');
    // Rows built with WithCheck carry a correct check symbol, so their refusal can only come from
    // the grouping.
    const struct {
        std::string code;
        const char* prefix;
        bool extended;
        int valid;
    } cases[] = {
        {"AZBZP", nullptr, false, 1},
        {"8ZBZE", "AB", false, 1},   // 29 = 1*27 + 2
        {"8 Z-B Z E", "AB", false, 1},
        {"8ZBZE", "Q", true, 1},      // 29 in the extended prefix alphabet
        {"8ZBZE", "ab", false, 0},    // letter case counts
        {"8ZBZE", "AC", false, 0},
        {"8ZBZE", "AB", true, 0},
        {"azbzp", nullptr, false, 0},
        {"AZBZQ", nullptr, false, 0},  // wrong check symbol
        {"AZBP", nullptr, false, 0},   // one separator
        {WithCheck("AZBZCZDZ"), nullptr, false, 0},
        {"AZBZPP", nullptr, false, 0},
        {"ZAZBZP", nullptr, false, 0},
        {WithCheck("AZZBZ"), nullptr, false, 0},  // empty visitor group
        {WithCheck("AZZ"), nullptr, false, 0},    // empty campaign group
        {"AZBZ", nullptr, false, 0},
        {"AZBIZP", nullptr, false, 0},            // I is no code symbol
        {"", nullptr, false, 0},
        {"  - ", nullptr, false, 0},
        {hundred, nullptr, false, 1},
        {hundred + " ", nullptr, false, 0},       // 101 characters before blanks go
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Valid(c.code, c.prefix, c.extended), c.valid)
            << "'" << c.code << "' prefix " << (c.prefix ? c.prefix : "-") << " extended " << c.extended;
    }
    char* none = nullptr;
    EXPECT_EQ(ValidCampaignCode2(nullptr, nullptr, none, none, false), 0);
}

TEST_F(CommonTest, CurrentFormHandsOutTheGroupsAskedFor) {
    char ask = 0;
    // Any non-null pointer is a request; the call replaces it with a new array that the caller
    // must delete[].
    char* visitor = &ask;
    char* campaign = &ask;
    ASSERT_EQ(ValidCampaignCode2("AZ9999-9999ZCZU", nullptr, visitor, campaign, false), 1);
    std::unique_ptr<char[]> v(visitor), c(campaign);
    EXPECT_STREQ(visitor, "99999999");
    EXPECT_STREQ(campaign, "C");

    // Not asked for: none handed out.
    visitor = nullptr;
    // The earlier arrays already belong to v and c, so the raw pointers can be reused.
    campaign = &ask;
    ASSERT_EQ(ValidCampaignCode2("AZ99999999ZCZU", nullptr, visitor, campaign, false), 1);
    std::unique_ptr<char[]> c2(campaign);
    EXPECT_EQ(visitor, nullptr);

    // A failing check symbol keeps what was handed out.
    visitor = campaign = &ask;
    // The right symbol is U. The groups are split off before the check fails, so the caller has
    // arrays to free even on 0.
    EXPECT_EQ(ValidCampaignCode2("AZ99999999ZCZA", nullptr, visitor, campaign, false), 0);
    std::unique_ptr<char[]> v3(visitor), c3(campaign);
    EXPECT_STREQ(visitor, "99999999");
    EXPECT_STREQ(campaign, "C");
}

TEST_F(CommonTest, CurrentFormDecoding) {
    const std::string longName = WithCheck("AZ" + std::string(30, '9') + "Z");
    const struct {
        std::string code;
        Decoded want;
    } cases[] = {
        {"AZ99999999ZCZU", {1, "1", "", "C694446F00"}},
        {"AZBZP", {1, "0", "", ""}},                     // no visitor group
        {WithCheck("AZBZCZ"), {1, "1", "", "1"}},        // a short visitor id stays short
        {WithCheck("AZ" + std::string(12, '9') + "ZAZ"), {1, "!", "", "20EE830680"}},  // its last 10 digits
        {longName, {1, "", "", ""}},
        {"azbzp", {0, "", "", ""}},
    };
    for (const auto& c : cases) {
        const Decoded got = Decode(c.code.c_str());
        EXPECT_EQ(got.result, c.want.result) << c.code;
        // The table holds no expected name for this code; its cut length is checked after the loop
        // instead.
        if (c.code != longName) {
            EXPECT_EQ(got.name, c.want.name) << c.code;
        }
        EXPECT_EQ(got.code, c.want.code) << c.code;
        EXPECT_EQ(got.visitor, c.want.visitor) << c.code;
    }
    // 31^30 - 1 written in the campaign-name alphabet is longer than 20.
    const Decoded cut = Decode(longName.c_str());
    EXPECT_EQ(cut.name.size(), 20u);
    EXPECT_EQ(Decode(nullptr).result, 0);
}

// A key file of the fixed size (4096 bytes): digits from offset 256 on.
std::string KeyFile(const std::string& digits) {
    std::string key(4096, '\0');
    // Mixing i * 7 with i / 13 varies the digit by position, so a walk that strays tends to read a
    // wrong shift. digits must not be empty, because its size is the divisor.
    for (size_t i = 256; i < key.size(); ++i) key[i] = digits[(i * 7 + i / 13) % digits.size()];
    return key;
}

const char kScramble[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The issuer's side: scrambles plain text with the key (the inverse walk).
std::string Scramble(const std::string& key, const std::string& plain) {
    // Works from the last symbol to the first. With '2' at 256 and '5' at 323, "W-9" becomes
    // "1-B": 9 + 2 = 11 is 'B' (byte 66), the next read is at 257 + 66 = 323, and 32 + 5 wraps to
    // 1.
    std::string out = plain;
    size_t position = 256, step = 0;
    for (size_t i = plain.size(); i-- > 0;) {
        // Hyphens stay in place and use up no key byte.
        if (plain[i] == '-') continue;
        position += step;
        const int shift = key[position++] - '0';
        // The plain text may hold only digits, capitals and hyphens; for anything else strchr
        // finds nothing and the index is meaningless.
        const int index = static_cast<int>(std::strchr(kScramble, plain[i]) - kScramble);
        out[i] = kScramble[(index + shift) % 36];
        // The step comes from the scrambled symbol, the one a decoder can see before it undoes the
        // shift.
        step = static_cast<unsigned char>(out[i]);
    }
    return out;
}

// The older form as typed: scrambled text, "-", check letter, escapes.
std::string OldCode(const std::string& key, const std::string& plain) {
    const std::string scrambled = Scramble(key, plain);
    unsigned long sum = 0;
    for (char c : scrambled) sum += static_cast<unsigned char>(c);
    // The sum covers the scrambled text with its hyphens, before escaping. For "AB-1-CDEF" it is
    // 544; 544 % 256 = 32, 32 % 26 = 6, so 'G'.
    const std::string unescaped = scrambled + "-" + static_cast<char>('A' + (sum % 256) % 26);
    std::string typed;
    for (char c : unescaped) {
        // Q, 0, O and o become QA, QB, QC and QD. The check letter is escaped too, so a final Q is
        // typed as QA.
        const char* at = std::strchr("Q0Oo", c);
        typed += at ? std::string("Q") + "ABCD"[at - "Q0Oo"] : std::string(1, c);
    }
    return typed;
}

TEST_F(CommonTest, OlderFormDecodesWithTheKeyFile) {
    const std::string key = KeyFile("3141592653589793");
    testenv::WriteFile("key.bin", key);
    // The digit after the name selects the outcome: 2 returns the whole text as the code, cut to
    // 30 characters, 1 leaves the code empty, and 3 fails yet still fills in the name.
    const struct {
        std::string plain;
        Decoded want;
    } cases[] = {
        {"SPRING-2-AB12-CD34", {1, "SPRING", "SPRING-2-AB12-CD34", ""}},
        {"SPRING-1-AB12", {1, "SPRING", "", ""}},
        {"AUTUMNCAMPAIGNFORNEWPLAYERS-2-0000-OOOO", {1, "AUTUMNCAMPAIGNFORNEW", "AUTUMNCAMPAIGNFORNEWPLAYERS-2-", ""}},
        {"-2-ABCD", {1, "", "-2-ABCD", ""}},
        {"SPRING-3-AB12", {0, "SPRING", "", ""}},
    };
    for (const auto& c : cases) {
        const std::string typed = OldCode(key, c.plain);
        const Decoded got = Decode(typed.c_str(), "key.bin");
        EXPECT_EQ(got.result, c.want.result) << c.plain << " typed " << typed;
        EXPECT_EQ(got.name, c.want.name) << c.plain;
        EXPECT_EQ(got.code, c.want.code) << c.plain;
        EXPECT_EQ(got.visitor, "") << c.plain;
        // Without the key file the older form is not read.
        EXPECT_EQ(Decode(typed.c_str()).result, 0);
    }
}

TEST_F(CommonTest, OlderFormValidation) {
    const struct {
        const char* code;
        const char* fixed;
        int valid;
        const char* plain;
    } cases[] = {
        {"AB-1-CDEF-G", nullptr, 1, "AB-1-CDEF-G"},
        {"QB-1-CDEF-X", nullptr, 1, "0-1-CDEF-X"},    // escaped zero
        {"QAQCQD-1-CDEF-QA", nullptr, 1, "QOo-1-CDEF-Q"},
        {"AB-1-CDEF-GHIJ-H", nullptr, 1, "AB-1-CDEF-GHIJ-H"},
        {"AB-1-CDEF-T", nullptr, 0, nullptr},         // wrong check letter
        {"AB-1-CDE-S", nullptr, 0, nullptr},          // block too short
        {"AB-12-CDEF-S", nullptr, 0, nullptr},
        {"AB-1-CDEF-GH-S", nullptr, 0, nullptr},
        {"A-B-1-CDEF-S", nullptr, 0, nullptr},        // five hyphens
        {"QX-1-CDEF-S", nullptr, 0, nullptr},         // escape without selector
        {"AB-1-CDEF-Q", nullptr, 0, nullptr},         // escape at the end
        {"a-b", nullptr, 0, nullptr},
        {"sesame", "SESAME", 1, nullptr},             // the fixed code, any case
    };
    for (const auto& c : cases) {
        // A non-null start value shows that the call itself sets the pointer to null. Each path
        // must overwrite it, since owned deletes whatever is left there.
        char* plain = reinterpret_cast<char*>(1);
        EXPECT_EQ(ValidCampaignCode1(c.code, c.fixed, plain), c.valid) << c.code;
        std::unique_ptr<char[]> owned(plain);
        // Validity alone doesn't imply a text: the fixed code is valid but hands out null.
        if (c.plain) {
            ASSERT_NE(plain, nullptr) << c.code;
            EXPECT_STREQ(plain, c.plain);
        } else {
            EXPECT_EQ(plain, nullptr) << c.code;
        }
    }
}

TEST_F(CommonTest, UnscrambleWalksTheKeyFromTheEnd) {
    // "B" takes the byte at 256 (shift 2); "1" the byte 66 ("B") + 1 further.
    std::string key(4096, '0');
    key[256] = '2';
    key[323] = '5';
    testenv::WriteFile("key.bin", key);
    char text[] = "1-B";
    ASSERT_EQ(Unscramble1(const_cast<char*>("key.bin"), text), 1);
    EXPECT_STREQ(text, "W-9");  // 1 - 5 wraps to W

    // One byte less and one byte more than 4096, so both sides of the exact size are refused.
    testenv::WriteFile("short.bin", key.substr(1));
    testenv::WriteFile("long.bin", key + "0");
    char keep[] = "AB";
    const struct {
        const char* file;
        char* text;
        const char* message;
    } failures[] = {
        {nullptr, keep, "Unscramble1: Missing parameters."},
        {"missing.bin", keep, "Unscramble1: Unable to open file."},
        {"short.bin", keep, "Unscramble1: Wrong file size."},
        {"long.bin", keep, "Unscramble1: Wrong file size."},
        {"key.bin", const_cast<char*>(""), "Unscramble1: No data to unscramble."},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(Unscramble1(const_cast<char*>(f.file), f.text), 0) << f.message;
        EXPECT_TRUE(Logged(f.message)) << f.message;
    }
    // These failures come before any symbol is changed, so the text survives, unlike in the two
    // cases below.
    EXPECT_STREQ(keep, "AB");

    // A bad symbol or a walk past the key's end leaves the text empty.
    char lower[] = "AbC";
    EXPECT_EQ(Unscramble1(const_cast<char*>("key.bin"), lower), 0);
    EXPECT_TRUE(Logged("Unscramble1: No symbol."));
    EXPECT_STREQ(lower, "");
    // Each Z moves the walk 91 bytes on. The 43rd symbol reads at 256 + 42 * 91 = 4078, and the
    // 44th would need 4169, beyond the last offset 4095.
    std::string longText(100, 'Z');
    EXPECT_EQ(Unscramble1(const_cast<char*>("key.bin"), longText.data()), 0);
    EXPECT_TRUE(Logged("Unscramble1: Prime seek failed.") || Logged("Unscramble1: Failed to read prime pos."));
    EXPECT_EQ(longText[0], '\0');
}

} // namespace
