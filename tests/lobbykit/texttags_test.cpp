/*
 * Checks how tags in braces are filled with strings, numbers and money, and how back office error
 * codes become texts. An error code is looked up in xrs/config_message_mapping.xrs under the
 * current folder, which gives the key of a text in the global string list; the tags of that text
 * are then filled. The string list and the currency format are shared by the whole process, so the
 * fixture resets them before and after each of its tests. Suggested names contain a random number,
 * so the tests seed the generator to know it beforehand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "basekit/resources/stringlist.h"
#include "basekit/resources/resdata.h"
#include "lobbykit/format/currencyformatxrs.h"
#include "lobbykit/format/dberrormessage.h"
#include "lobbykit/format/texttags.h"
#include "tests/lobbykit/currencypeer.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;

TEST(TextTagsTest, TagsAreFilledEverywhereOnce) {
    struct Case {
        const char* text;
        // The tag may come with both braces, one or none; a missing brace is added before the
        // search. So "{" becomes "{}" and matches the text "{}", while an empty tag matches
        // nothing.
        const char* tag;
        // The value is not searched again after it is put in: "{{A}}" with the value "{A}" gives
        // "{{A}}" and a count of 1, where a repeated search would not end.
        const char* value;
        int count;
        const char* filled;
    } const cases[] = {
        {"{EMAIL} or {EMAIL}", "EMAIL", "a@b", 2, "a@b or a@b"},
        {"{EMAIL} or {EMAIL}", "{EMAIL}", "a@b", 2, "a@b or a@b"},
        {"{EMAIL} or {EMAIL}", "{EMAIL", "a@b", 2, "a@b or a@b"},
        {"{EMAIL} or {EMAIL}", "EMAIL}", "a@b", 2, "a@b or a@b"},
        {"{EMAIL} or {EMAIL}", "{EMAIL}", "{EMAIL}", 2, "{EMAIL} or {EMAIL}"},
        {"{A}", "A", "x{A}", 1, "x{A}"},
        {"{A}{A}{A}", "A", "", 3, ""},
        {"{{A}}", "A", "{A}", 1, "{{A}}"},
        {"EMAIL", "EMAIL", "x", 0, "EMAIL"},
        {"{EMAIL}", "", "x", 0, "{EMAIL}"},
        {"{}", "{", "x", 1, "x"},
        {"", "A", "x", 0, ""},
    };
    for (const Case& c : cases) {
        // The text is changed in place and the number of filled tags is returned, so both are
        // checked.
        std::string text = c.text;
        EXPECT_EQ(common::ReplaceStringTag(text, c.tag, c.value), c.count) << c.text << " " << c.tag;
        EXPECT_EQ(text, c.filled) << c.text << " " << c.tag;
    }
}

TEST(TextTagsTest, NumbersAreWrittenByType) {
    std::string text = "{N} {N}";
    EXPECT_EQ(common::ReplaceIntegerTag(text, "N", -7), 2);
    EXPECT_EQ(text, "-7 -7");
    struct Case {
        // The digits follow printf: a negative precision means the usual six, the tie 2.5 goes to
        // the even 2, and 1e20 is written out in full without an exponent.
        double value;
        int precision;
        const char* written;
    } const cases[] = {
        {2.5, 2, "2.50"}, {2.5, -1, "2.500000"}, {2.5, 0, "2"}, {-0.125, 1, "-0.1"}, {1e20, 0, "100000000000000000000"},
    };
    for (const Case& c : cases) {
        text = "[{F}]";
        EXPECT_EQ(common::ReplaceFloatTag(text, "F", c.value, c.precision), 1);
        EXPECT_EQ(text, std::string("[") + c.written + "]");
    }
    text = "{U}";
    // The largest 32-bit value would come out as -1 if it were written as a signed number.
    EXPECT_EQ(common::ReplaceUnsginedLongTag(text, "U", 4294967295u), 1);
    EXPECT_EQ(text, "4294967295");
}

class TextTagsFileTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        fs::create_directories("xrs");
        // The format and the strings may still be those of an earlier test in this process.
        common::CurrencyFormatXrsTestPeer::Reset();
        strings().Clear();
    }
    void TearDown() override {
        strings().Clear();
        common::CurrencyFormatXrsTestPeer::Reset();
        FoundationTest::TearDown();
    }
    static ResourceStrings::StringListManager& strings() {
        return ResourceStrings::StringListManager::GetSharedInstance();
    }
    // The alternative name that the next draw of the seeded generator gives.
    static std::string Alternative(const std::string& name, unsigned seed) {
        // Draws the number the code under test will draw, then seeds again so that its draw
        // repeats. Nothing else may call rand between this and the tested call, and the seed must
        // be set anew for each expected name.
        std::srand(seed);
        const std::string alternative = name + std::to_string(std::rand() % 100);
        std::srand(seed);
        return alternative;
    }
};

TEST_F(TextTagsFileTest, MoneyIsWrittenInTheBrandsStyle) {
    testenv::WriteFile("xrs/config_currency_format.xrs",
                       "{ = CurrencyFormat\n CURRENCY_FORMAT = \"%s EUR\"\n SEPARATOR_1000 = \".\"\n"
                       " SEPARATOR_FRACTION = \",\"\n AMOUNT_FORMAT1 = \"%d%s%02d\"\n"
                       " AMOUNT_FORMAT2 = \"%d%s%03d%s%02d\"\n AMOUNT_FORMAT3 = \"%d%s%03d%s%03d%s%02d\"\n"
                       " CREDIT_FORMAT1 = \"%d%s%d\"\n CREDIT_FORMAT2 = \"%d%s%03d%s%d\"\n"
                       " INTEGER_AMOUNT_FORMAT1 = \"%d\"\n INTEGER_AMOUNT_FORMAT2 = \"%d%s%03d\"\n"
                       " INTEGER_AMOUNT_FORMAT3 = \"%d%s%03d%s%03d\"\n}\n");
    std::string text = "Balance: {MONEY}";
    // The amount has one group of thousands, so AMOUNT_FORMAT2 joins -1, 234 and 56 with the two
    // separators, and CURRENCY_FORMAT adds the unit. The third decimal is cut, not rounded: .567
    // gives 56, not 57.
    EXPECT_EQ(common::ReplaceMoneyTag(text, "MONEY", xmoney("-1234.567")), 1);
    EXPECT_EQ(text, "Balance: -1.234,56 EUR");
}

TEST_F(TextTagsFileTest, ErrorTextsOfTheBackOffice) {
    // The spellings ID, Id and id all count. The later lines are edge cases: an entry without a
    // text key, another keyword, a code listed twice and an entry inside a nested chunk.
    testenv::WriteFile("xrs/config_message_mapping.xrs",
                       "; codes and their texts\n"
                       "ID = 24101, STR_USER\n"
                       "Id = 24401, STR_NICK\n"
                       "id = 24613, STR_PLAIN\n"
                       "id = 24117, STR_DEVICE\n"
                       "id = 24618, STR_DEVICE\n"
                       "id = 24303, STR_EMAIL\n"
                       "id = 24304, STR_EMAIL\n"
                       "id = 555, STR_EMAIL\n"
                       "id = 556\n"
                       "code = 557, STR_EMAIL\n"
                       "id = 558, STR_FIRST\n"
                       "id = 558, STR_SECOND\n"
                       "id = x, STR_ZERO\n"
                       "{ = Inner\n id = 559, STR_EMAIL\n}\n"
                       "id = 0, STR_ZERO\n");
    strings().SetString("STR_USER", "{USERNAME} taken, try {ALT_USERNAME}; {NICKNAME}", "");
    strings().SetString("STR_NICK", "{NICKNAME} taken, try {ALT_NICKNAME}", "");
    strings().SetString("STR_PLAIN", "taken", "");
    strings().SetString("STR_DEVICE", "device {DEVICE_ID}", "");
    strings().SetString("STR_EMAIL", "{EMAIL} taken", "");
    strings().SetString("STR_FIRST", "first", "");
    strings().SetString("STR_SECOND", "second", "");
    strings().SetString("STR_ZERO", "zero", "");

    const std::string anna = Alternative("anna", 7);
    // The code decides which tags are filled: 24101 fills the user name tags and leaves {NICKNAME}
    // standing, while 24401 fills the nick name tags.
    EXPECT_EQ(common::GetDBErrorMessage(24101, "anna", nullptr, 0), "anna taken, try " + anna + "; {NICKNAME}");
    const std::string bob = Alternative("bob", 8);
    EXPECT_EQ(common::GetDBErrorMessage(24401, "bob", "x@y", 3), "bob taken, try " + bob);
    EXPECT_EQ(common::GetDBErrorMessage(24613, "bob", nullptr, 0), "taken");
    // Without a name the tags stay in the text, and no alternative is made up.
    EXPECT_EQ(common::GetDBErrorMessage(24101, nullptr, nullptr, 0), "{USERNAME} taken, try {ALT_USERNAME}; {NICKNAME}");

    struct Case {
        int code;
        const char* email;
        const char* text;
    } const cases[] = {
        {24117, nullptr, "device 4294967295"},
        {24618, nullptr, "device 4294967295"},
        {24303, "a@b", "a@b taken"},
        {24304, "a@b", "a@b taken"},
        {24303, nullptr, "{EMAIL} taken"},
        {555, "a@b", "{EMAIL} taken"},
        {556, "a@b", ""},
        {557, "a@b", ""},
        {558, nullptr, "first"},
        {559, "a@b", ""},
        {0, nullptr, "zero"},
        {12345, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::GetDBErrorMessage(c.code, "anna", c.email, 4294967295u), c.text) << c.code;
    }
    fs::remove("xrs/config_message_mapping.xrs");
    // The mapping is read again for each message, so a code that worked before gives an empty text
    // once the file is gone.
    EXPECT_EQ(common::GetDBErrorMessage(24303, "anna", "a@b", 0), "");
    EXPECT_FALSE(fs::exists("logs/log.txt")) << "nothing is logged";
}

TEST_F(TextTagsFileTest, TheDemoBrandKit) {
    // The kit goes into the current folder because the mapping and the currency format are looked
    // up there; the copy merges with the xrs folder made in SetUp.
    fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand", ".",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The lobby puts the language's texts into the global list.
    CResData texts;
    ASSERT_TRUE(texts.Load("language/_en/xrs/string_gui.xrs"));
    ASSERT_TRUE(texts.EnterChunk("GlobalStrings", true));
    for (long more = texts.FirstItem(); more; more = texts.NextItem(0)) {
        // Comments and items that lack a keyword or a string have nothing to store.
        if (!texts.IsComment() && texts.GetKeyword() && texts.GetString(0)) {
            strings().SetString(texts.GetKeyword(), texts.GetString(0), "");
        }
    }
    // A text missing from the kit shows up here by its key, before it would only appear as an
    // empty message below.
    for (const char* key : {"STR_ERROR_USERNAME_TAKEN", "STR_ERROR_NICKNAME_TAKEN", "STR_ERROR_DEVICE_BLOCKED",
                            "STR_ERROR_EMAIL_TAKEN", "STR_ERROR_EMAIL_INVALID"}) {
        EXPECT_FALSE(strings().GetString(key, "").empty()) << key;
    }
    const std::string anna = Alternative("anna", 3);
    EXPECT_EQ(common::GetDBErrorMessage(24101, "anna", nullptr, 0),
              "The user name anna is taken. How about " + anna + "?");
    const std::string bob = Alternative("bob", 4);
    // Here the text for 24613 has tags, which shows that this code fills the nick name just as
    // 24401 does.
    EXPECT_EQ(common::GetDBErrorMessage(24613, "bob", nullptr, 0),
              "The nick name bob is taken. How about " + bob + "?");
    EXPECT_EQ(common::GetDBErrorMessage(24618, nullptr, nullptr, 77), "This device (77) may not play.");
    EXPECT_EQ(common::GetDBErrorMessage(24304, nullptr, "a@b", 0), "The address a@b cannot be reached.");
    std::string text = "{WIN}";
    common::ReplaceMoneyTag(text, "WIN", xmoney("1234567.891"));
    EXPECT_EQ(text, "$1,234,567.89");
}

} // namespace
