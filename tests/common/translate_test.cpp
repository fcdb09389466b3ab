/*
 * Checks formatting with patterns that are known only at run time, where a wrong directive would
 * make printf read arguments that are not there. ReadPrintfKinds reduces a pattern to one letter
 * for each argument, and PrintfPattern accepts a pattern only when these letters are the expected
 * ones, then formats only for arguments of the same kinds. CTranslate follows the same rule with
 * three patterns: the amount goes into the number format, that text into the currency or cent
 * format, and the result behind the start text. A refusal returns false, leaves the text alone
 * and, for a bad pattern, writes an error line to the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/text/printfpattern.h"
#include "common/text/translate.h"
#include "tests/support/testenv.h"

namespace {

TEST(PrintfPatternTest, KindsOfPatterns) {
    struct Case {
        // Widths and precisions pass up to 255, while 256 is refused. A width given by * is
        // refused too, as it would take an argument of its own.
        const char* pattern;
        bool taken;
        // %i counts as d, the floating directives all count as f, and %% takes no argument and has
        // no letter. On a refusal the letters read so far remain, so "%d%" leaves "d".
        const char* kinds;
    } const cases[] = {
        {"", true, ""},
        {"plain 100%% sure", true, ""},
        {"%d%s%03d%s%02d", true, "dsdsd"},
        {"%i|%-+ #05.3d|%10s|%.2f|%e%E%g%G%a%A%F", true, "ddsffffffff"},
        {"%255d", true, "d"},
        {"%.255f", true, "f"},
        {"%256d", false, ""},
        {"%.1000f", false, ""},
        {"%*d", false, ""},
        {"%.*f", false, ""},
        {"%1$d", false, ""},
        {"%ld", false, ""},
        {"%hhd", false, ""},
        {"%n", false, ""},
        {"%u", false, ""},
        {"%x", false, ""},
        {"%c", false, ""},
        {"%p", false, ""},
        {"abc%", false, ""},
        {"%d%", false, "d"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a call that forgets to clear its output shows up.
        std::string kinds = "old";
        EXPECT_EQ(common::ReadPrintfKinds(c.pattern, kinds), c.taken) << c.pattern;
        EXPECT_EQ(kinds, c.kinds) << c.pattern;
    }
    std::string kinds;
    EXPECT_FALSE(common::ReadPrintfKinds(nullptr, kinds));
}

TEST(PrintfPatternTest, FormatsOnlyWithItsOwnArguments) {
    common::PrintfPattern pattern;
    EXPECT_EQ(pattern.Format(255), "");
    EXPECT_EQ(pattern.Format(255, 5), "");

    ASSERT_TRUE(pattern.Set("[%d|%s|%.1f] 50%%", "dsf"));
    // 2.25 is exact in binary and lies halfway, so one decimal rounds to the even digit and gives
    // 2.2.
    EXPECT_EQ(pattern.Format(255, 7, "x", 2.25), "[7|x|2.2] 50%");
    // Other arguments than the pattern's: nothing is formatted.
    EXPECT_EQ(pattern.Format(255, 7, "x"), "");
    // The number of arguments fits but the 8 stands where %s wants a string, and printf would use
    // it as a pointer. The kinds have to match, not just their count.
    EXPECT_EQ(pattern.Format(255, 7, 8, 2.5), "");
    // Cut at the limit, also beyond the small buffer.
    EXPECT_EQ(pattern.Format(4, 7, "x", 2.25), "[7|x");
    const std::string wide(1000, 'w');
    // "[1|" takes 3 of the 300 characters and leaves 297 for the w's. The limit does not count a
    // closing zero byte.
    EXPECT_EQ(pattern.Format(300, 1, wide.c_str(), 0.0), "[1|" + wide.substr(0, 297));
    // npos means no limit, so the long text comes out whole.
    EXPECT_EQ(pattern.Format(std::string::npos, 1, wide.c_str(), 0.0), "[1|" + wide + "|0.0] 50%");

    // A refused pattern leaves the empty one.
    EXPECT_FALSE(pattern.Set("%d %n", "d"));
    EXPECT_EQ(pattern.Text(), "");
    EXPECT_EQ(pattern.Format(255, 7), "");
    EXPECT_FALSE(pattern.Set("%d", "s"));
    EXPECT_FALSE(pattern.Set("%d", nullptr));
    // Only the text before a zero byte is the pattern.
    ASSERT_TRUE(pattern.Set(std::string("%d\0%s", 5), "d"));
    // The %s behind the zero byte must not count as a second argument, or Set would have refused
    // the pattern for "d".
    EXPECT_EQ(pattern.Text(), "%d");
}

class TranslateTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // The refusals are checked in the log file that Log() reads, so logging has to be on
        // before the first call.
        testenv::EnableLogging();
        translate.SetCurrency("$%s", "%sc");
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }

    // The char* form on a buffer of the size the games use.
    std::string Curr(const char* start, const char* number, const char* amount, bool cents = false) {
        char text[CTranslate::kTextSize] = {};
        // strncpy adds no zero byte when the start text fills the space. The last byte is left out
        // of the copy and stays zero from the initialisation.
        std::strncpy(text, start, sizeof text - 1);
        const bool done = cents ? translate.CreateCentCurrStr(text, number, xmoney(amount))
                                : translate.CreateCurrStr(text, number, xmoney(amount));
        // The prefix puts the result into the text, so one comparison checks both the return value
        // and what the buffer holds.
        return std::string(done ? "" : "refused:") + text;
    }

    CTranslate translate;
};

TEST_F(TranslateTest, CurrencyAndCentTexts) {
    struct Case {
        // The start text is itself read as a pattern, so "100%%" comes out as "100%".
        const char* start;
        // Amounts are cut to two decimals, not rounded: 12.349 gives 12.34 and 0.999 gives 0.99 or
        // 99c.
        const char* amount;
        // The cent form needs this switch and an amount from 0.01 to below 1. 0.009, 1 and -0.5
        // keep the currency form, and a single digit is padded to two places, as in " 5c".
        bool useCent;
        const char* curr;  // CreateCurrStr
        const char* cent;  // CreateCentCurrStr
    } const cases[] = {
        {"", "12.349", true, "$12.34", "$12.34"},
        {"", "-12.349", true, "$-12.34", "$-12.34"},
        {"", "0.05", true, "$0.05", " 5c"},
        {"", "0.05", false, "$0.05", "$0.05"},
        {"", "0.01", true, "$0.01", " 1c"},
        {"", "0.999", true, "$0.99", "99c"},
        {"", "1", true, "$1.00", "$1.00"},
        {"", "0.009", true, "$0.00", "$0.00"},
        {"", "0", true, "$0.00", "$0.00"},
        {"", "-0.5", true, "$-0.50", "$-0.50"},
        {"Bet: ", "0.25", true, "Bet: $0.25", "Bet: 25c"},
        {"Win 100%% ", "3", true, "Win 100% $3.00", "Win 100% $3.00"},
    };
    for (const Case& c : cases) {
        translate.SetUseCent(c.useCent);
        EXPECT_EQ(Curr(c.start, "%.2f", c.amount), c.curr) << c.amount;
        EXPECT_EQ(Curr(c.start, "%.2f", c.amount, true), c.cent) << c.amount;
        std::string text = c.start;
        EXPECT_TRUE(translate.CreateCentCurrStr(text, "%.2f", xmoney(c.amount)));
        EXPECT_EQ(text, c.cent) << c.amount;
    }
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();

    // Copies take all three settings.
    translate.SetUseCent(false);
    CTranslate copy;
    copy = translate;
    std::string text;
    ASSERT_TRUE(copy.CreateCentCurrStr(text, "%.2f", xmoney("0.5")));
    EXPECT_EQ(text, "$0.50");
    CTranslate fresh;
    text.clear();
    // Cents are on from the start; an empty format has no "%s" for the number.
    EXPECT_FALSE(fresh.CreateCentCurrStr(text, "%.2f", xmoney("0.5")));
    EXPECT_EQ(text, "");
    EXPECT_NE(Log().find("refused cent format ()"), std::string::npos);
}

// A '%' that would read a missing argument or write memory is refused with
// an error line, and the text stays as it was.
TEST_F(TranslateTest, DirectivesThatTakeNoArgumentAreRefused) {
    struct Case {
        // Has to take exactly one string, the finished number: "$%d", "$%s%s" and "$" are all
        // refused.
        const char* currency;
        const char* cent;
        const char* start;
        // Has to take exactly one floating argument. "%d" would misread the amount, and a second
        // "%.2f" would find no argument.
        const char* number;
        // Chooses the path: 0.5 goes through the cent format and 3 through the currency format, so
        // the bad cent format "%s%n" needs an amount of 0.5 to be noticed.
        const char* amount;
        const char* log;
    } const cases[] = {
        {"$%s", "%sc", "Bet %d ", "%.2f", "3", "refused text (Bet %d )"},
        {"$%s", "%sc", "%n", "%.2f", "0.5", "refused text (%n)"},
        {"$%s", "%sc", "50% ", "%.2f", "3", "refused text (50% )"},
        {"$%d", "%sc", "", "%.2f", "3", "refused currency format ($%d)"},
        {"$%s%s", "%sc", "", "%.2f", "3", "refused currency format ($%s%s)"},
        {"$", "%sc", "", "%.2f", "3", "refused currency format ($)"},
        {"$%s", "%s%n", "", "%.2f", "0.5", "refused cent format (%s%n)"},
        {"$%s", "%sc", "", "%d", "3", "refused number format (%d)"},
        {"$%s", "%sc", "", "%s", "3", "refused number format (%s)"},
        {"$%s", "%sc", "", "%.2f%.2f", "3", "refused number format (%.2f%.2f)"},
        {"$%s", "%sc", "", "%.2f%", "3", "refused number format (%.2f%)"},
        {"%s%%", "%sc", "", "%.2f", "3", "refused currency format (%s%%) with (%.2f)"},
    };
    for (const Case& c : cases) {
        translate.SetCurrency(c.currency, c.cent);
        EXPECT_EQ(Curr(c.start, c.number, c.amount, true), std::string("refused:") + c.start) << c.log;
        std::string text = c.start;
        EXPECT_FALSE(translate.CreateCentCurrStr(text, c.number, xmoney(c.amount))) << c.log;
        EXPECT_EQ(text, c.start);
        EXPECT_NE(Log().find(std::string("game.general.translate - ERROR CTranslate::")), std::string::npos);
        EXPECT_NE(Log().find(c.log), std::string::npos) << c.log << "\n" << Log();
    }
    char text[4] = "";
    EXPECT_FALSE(translate.CreateCurrStr(text, nullptr, xmoney(1)));
    EXPECT_FALSE(translate.CreateCurrStr(nullptr, "%.2f", xmoney(1)));
}

TEST_F(TranslateTest, LongTextsAreCutToTheBuffer) {
    const std::string label(150, 'a');
    std::string text = label;
    ASSERT_TRUE(translate.CreateCurrStr(text, "%.2f", xmoney(12)));
    // The label alone fills the text, so the amount falls off the end completely, and the call
    // still reports success.
    EXPECT_EQ(text, label.substr(0, CTranslate::kTextSize - 1));

    char buffer[CTranslate::kTextSize];
    // Fills the buffer up to its closing zero byte. There is no room left for the " 50c", which
    // must not be written beyond the end.
    std::memset(buffer, 'b', sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    ASSERT_TRUE(translate.CreateCentCurrStr(buffer, "%.2f", xmoney("0.5")));
    EXPECT_EQ(std::string(buffer), std::string(CTranslate::kTextSize - 1, 'b'));

    // A wide number format is cut too.
    text.clear();
    translate.SetCurrency("%s", "%sc");
    ASSERT_TRUE(translate.CreateCurrStr(text, "%200.2f", xmoney(1)));
    // "%200.2f" pads on the left, so the digits come last and are cut away, and blanks alone
    // remain.
    EXPECT_EQ(text, std::string(CTranslate::kTextSize - 1, ' '));
}

} // namespace
