/*
 * Checks how amounts of money become text through the patterns in xrs/config_currency_format.xrs,
 * and how the currency's ISO code is read from a file of its own. A test writes its pattern file
 * first and then calls the process-wide CurrencyFormatXrs, which reads the file at the first call
 * that needs it. A successful load is kept, so the shared object has to be reset before a changed
 * file can take effect; the fixture does this around each test, and the loops that change the file
 * do it for each case. Failures are checked through the log as well as through the texts returned.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lobbykit/format/currencyformatxrs.h"
#include "lobbykit/format/currencyisoxrs.h"
#include "tests/lobbykit/currencypeer.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using common::CurrencyFormatXrs;

// Each pattern writes its name and its arguments, so the texts show what
// each pattern was given.
struct FormatEntry {
    const char* key;
    // Goes into the file as it stands, so a value that needs quotes brings its own. A comma ends
    // an unquoted value, as the ISO code test shows with "EUR, x".
    const char* value;
};
// There is no third credit pattern: credits from a million up are written with AMOUNT_FORMAT3. The
// order matters to the failure test, where a load that stops at AMOUNT_FORMAT2 has already taken
// the separators and AMOUNT_FORMAT1.
const FormatEntry kRecording[] = {
    {"CURRENCY_FORMAT", "\"C(%s)\""},
    {"SEPARATOR_1000", "S"},
    {"SEPARATOR_FRACTION", "F"},
    {"AMOUNT_FORMAT1", "\"A1(%d,%s,%d)\""},
    {"AMOUNT_FORMAT2", "\"A2(%d,%s,%d,%s,%d)\""},
    {"AMOUNT_FORMAT3", "\"A3(%d,%s,%d,%s,%d,%s,%d)\""},
    {"CREDIT_FORMAT1", "\"C1(%d,%s,%d)\""},
    {"CREDIT_FORMAT2", "\"C2(%d,%s,%d,%s,%d)\""},
    {"INTEGER_AMOUNT_FORMAT1", "\"I1(%d)\""},
    {"INTEGER_AMOUNT_FORMAT2", "\"I2(%d,%s,%d)\""},
    {"INTEGER_AMOUNT_FORMAT3", "\"I3(%d,%s,%d,%s,%d)\""},
};

class CurrencyFormatXrsTest : public FoundationTest {
protected:
    // Logging goes on before anything is loaded, so that Log() sees the errors of the first load
    // too.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        fs::create_directories("xrs");
        common::CurrencyFormatXrsTestPeer::Reset();
    }
    void TearDown() override {
        // The object outlives the test, so without this the next user in the process would get
        // this test's patterns.
        common::CurrencyFormatXrsTestPeer::Reset();
        FoundationTest::TearDown();
    }

    // The recording file with some items replaced (value) or left out
    // (value null).
    static void Write(std::initializer_list<FormatEntry> changes = {}) {
        std::string text = "{ = CurrencyFormat\n";
        for (const FormatEntry& item : kRecording) {
            const char* value = item.value;
            bool keep = true;
            // Changes are matched against the keys of kRecording, so a key that is not in the
            // table has no effect here. This is why LONG_CURRENCY_SIGN is put into the text by
            // hand in the sign test.
            for (const FormatEntry& change : changes) {
                if (std::string(change.key) != item.key) continue;
                value = change.value;
                keep = value != nullptr;
            }
            if (keep) text += std::string(" ") + item.key + " = " + value + "\n";
        }
        testenv::WriteFile("xrs/config_currency_format.xrs", text + "}\n");
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    static CurrencyFormatXrs& Format() { return CurrencyFormatXrs::Instance(); }
};

TEST_F(CurrencyFormatXrsTest, AmountsAreSplitIntoGroups) {
    Write();
    struct Case {
        const char* amount;
        // Two decimals, cut and not rounded: 999.999 gives 99. The fraction is handed over as a
        // plain number, so 12.05 gives 5 and the pattern itself has to pad it with a zero. Only
        // the first group carries the minus: -1234567 becomes -1, 234, 567.
        const char* decimals;  // FormatAmountString without currency, with decimals
        // The fraction is dropped, and with it the minus of an amount between -1 and 0: -0.5 gives
        // I1(0). With decimals the minus is put in front of the whole pattern instead, because the
        // number 0 cannot carry it.
        const char* whole;     // without decimals
        // One decimal, also cut: 12.05 gives 0 and 999.999 gives 9. From a million up the pattern
        // expects two decimals, so the tenth is handed over times ten: 1234567.891 gives 80.
        const char* credit;    // FormatCreditString
    } const cases[] = {
        {"1234567.891", "A3(1,S,234,S,567,F,89)", "I3(1,S,234,S,567)", "A3(1,S,234,S,567,F,80)"},
        {"-1234567.891", "A3(-1,S,234,S,567,F,89)", "I3(-1,S,234,S,567)", "A3(-1,S,234,S,567,F,80)"},
        {"-1000000", "A3(-1,S,0,S,0,F,0)", "I3(-1,S,0,S,0)", "A3(-1,S,0,S,0,F,0)"},
        {"1000", "A2(1,S,0,F,0)", "I2(1,S,0)", "C2(1,S,0,F,0)"},
        {"-1234.5", "A2(-1,S,234,F,50)", "I2(-1,S,234)", "C2(-1,S,234,F,5)"},
        {"-1234", "A2(-1,S,234,F,0)", "I2(-1,S,234)", "C2(-1,S,234,F,0)"},
        {"999", "A1(999,F,0)", "I1(999)", "C1(999,F,0)"},
        {"999.999", "A1(999,F,99)", "I1(999)", "C1(999,F,9)"},
        {"12.05", "A1(12,F,5)", "I1(12)", "C1(12,F,0)"},
        {"-5.25", "A1(-5,F,25)", "I1(-5)", "C1(-5,F,2)"},
        {"-0.5", "-A1(0,F,50)", "I1(0)", "-C1(0,F,5)"},
        {"-0.001", "-A1(0,F,0)", "I1(0)", "-C1(0,F,0)"},
        {"0", "A1(0,F,0)", "I1(0)", "C1(0,F,0)"},
        // The whole part is 32 bits.
        {"9999999999", "A3(2147,S,483,S,647,F,0)", "I3(2147,S,483,S,647)", "A3(2147,S,483,S,647,F,0)"},
    };
    for (const Case& c : cases) {
        const xmoney amount(c.amount);
        EXPECT_EQ(Format().FormatAmountString(amount, false, true), c.decimals) << c.amount;
        EXPECT_EQ(Format().FormatAmountString(amount, false, false), c.whole) << c.amount;
        // The currency pattern is wrapped around the finished amount, so a minus ends up inside
        // it.
        EXPECT_EQ(Format().FormatAmountString(amount, true, true), std::string("C(") + c.decimals + ")") << c.amount;
        EXPECT_EQ(Format().FormatCreditString(amount), c.credit) << c.amount;
    }
    // The text is an argument and not a pattern, so the %d in it comes out unchanged.
    EXPECT_EQ(Format().AddCurrencyFormat("x%dy"), "C(x%dy)");
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// The side is judged by what stands before %s, where a single blank is enough: " %s $" counts as
// left. The sign is the text around %s without its outer blanks. The separator is a comma only
// when it is exactly one, so ", " is not. For the long sign, TRUE and 1 switch it on, while "no",
// "maybe" and a missing item leave it off.
TEST_F(CurrencyFormatXrsTest, CurrencySignAndSeparators) {
    struct Case {
        const char* currency;
        const char* fraction;
        const char* longSign;  // null: no item
        bool left;
        const char* sign;
        bool comma;
        bool longFlag;
    } const cases[] = {
        {"\"$%s\"", ".", nullptr, true, "$", false, false},
        {"\"%s EUR\"", "\",\"", "TRUE", false, "EUR", true, true},
        {"\"%s\"", "\", \"", "no", false, "", false, false},
        {"\"Fr. %s\"", "\",\"", "maybe", true, "Fr.", true, false},
        {"\" %s $\"", "\",\"", "1", true, "$", true, true},
    };
    for (const Case& c : cases) {
        // Without the reset, the first case's file would stay in use for the cases after it.
        common::CurrencyFormatXrsTestPeer::Reset();
        Write({{"CURRENCY_FORMAT", c.currency}, {"SEPARATOR_FRACTION", c.fraction}});
        if (c.longSign) {
            std::string text = testenv::ReadFile("xrs/config_currency_format.xrs");
            // Placed right after the first line, which opens the chunk, so that the item lies
            // inside it.
            text.insert(text.find('\n') + 1, std::string(" LONG_CURRENCY_SIGN = ") + c.longSign + "\n");
            testenv::WriteFile("xrs/config_currency_format.xrs", text);
        }
        EXPECT_EQ(Format().IsCurrencyLeftSide(), c.left) << c.currency;
        EXPECT_EQ(Format().GetCurrencySign(), c.sign) << c.currency;
        EXPECT_EQ(Format().IsSeparatorComma(), c.comma) << c.currency;
        EXPECT_EQ(Format().LongCurrencySign(), c.longFlag) << c.currency;
    }
    // Still the pattern of the last case, with the leading blank that GetCurrencySign leaves out.
    EXPECT_EQ(Format().GetCurrencyFormatA(), " %s $");
}

TEST_F(CurrencyFormatXrsTest, TextsAreCutAt255Characters) {
    const std::string wide(300, 'w');
    Write({{"SEPARATOR_1000", wide.c_str()}});
    const std::string text = Format().FormatAmountString(xmoney(1234), false, true);
    // "A2(1," takes 5 characters, which leaves 250 of the 300 letters before the limit of 255 is
    // reached.
    EXPECT_EQ(text, "A2(1," + wide.substr(0, 250));
    EXPECT_EQ(Format().FormatAmountString(xmoney(1234), true, false).size(), 255u);
    EXPECT_EQ(Format().FormatCreditString(xmoney(1234)).size(), 255u);
    EXPECT_EQ(Format().AddCurrencyFormat(wide).size(), 255u);
}

// A missing item ends the load: what was read before it is used, the rest
// writes empty texts, and the next call reads the file again.
TEST_F(CurrencyFormatXrsTest, LoadFailuresAreLoggedAndTriedAgain) {
    const std::string prefix = "common.currencyformatxrs - ERROR CurrencyFormatXrs::Load";
    // Nothing is loaded as there is no file: the texts are empty, even with the currency asked
    // for, and the sign is taken to be on the left.
    EXPECT_EQ(Format().FormatAmountString(xmoney(5), true, true), "");
    EXPECT_NE(Log().find(prefix + "(): Failed to load (xrs/config_currency_format.xrs)\n"), std::string::npos);
    EXPECT_TRUE(Format().IsCurrencyLeftSide());

    // The file can be read, but its chunk has another name, so not even the currency pattern in it
    // is used.
    testenv::WriteFile("xrs/config_currency_format.xrs", "{ = Other\n CURRENCY_FORMAT = x%s\n}\n");
    EXPECT_EQ(Format().GetCurrencyFormatA(), "");
    EXPECT_NE(Log().find(prefix + ": unable to enter chunk (CurrencyFormat)\n"), std::string::npos) << Log();

    // The result shows how far the load came. Without AMOUNT_FORMAT2, 34.5 is still written with
    // AMOUNT_FORMAT1, while 1234.5 needs the missing pattern and leaves an empty text inside C().
    // Without CURRENCY_FORMAT nothing is left to wrap the amount, so the whole text is empty. A
    // pattern has to take its %d and %s in the right order and number; %n, %ld, %*d or a %s too
    // many is refused, since the arguments passed would not match it.
    struct Case {
        FormatEntry change;
        const char* amount;
        const char* text;  // with currency and decimals
    } const cases[] = {
        {{"AMOUNT_FORMAT2", nullptr}, "1234.5", "C()"},
        {{"AMOUNT_FORMAT2", nullptr}, "34.5", "C(A1(34,F,50))"},
        {{"SEPARATOR_1000", nullptr}, "34.5", "C()"},
        {{"CURRENCY_FORMAT", nullptr}, "34.5", ""},
        {{"INTEGER_AMOUNT_FORMAT3", nullptr}, "1234567.5", "C(A3(1,S,234,S,567,F,50))"},
        // Patterns that do not take their arguments count as missing.
        {{"AMOUNT_FORMAT2", "\"%d%s%d%s%d%n\""}, "1234.5", "C()"},
        {{"AMOUNT_FORMAT2", "\"%d%s%d%s\""}, "34.5", "C(A1(34,F,50))"},
        {{"AMOUNT_FORMAT1", "\"%s%s%s\""}, "34.5", "C()"},
        {{"AMOUNT_FORMAT1", "\"%d%s%ld\""}, "34.5", "C()"},
        {{"AMOUNT_FORMAT1", "\"%*d%s%d\""}, "34.5", "C()"},
        {{"CURRENCY_FORMAT", "\"$%s%s\""}, "34.5", ""},
        {{"CURRENCY_FORMAT", "$"}, "34.5", ""},
        {{"CURRENCY_FORMAT", "\"%d\""}, "34.5", ""},
    };
    for (const Case& c : cases) {
        // Each case has to start from the unloaded state, or patterns read by an earlier case
        // could fill the gap.
        common::CurrencyFormatXrsTestPeer::Reset();
        Write({c.change});
        EXPECT_EQ(Format().FormatAmountString(xmoney(c.amount), true, true), c.text) << c.change.key;
        const std::string line = prefix + ": Unable to retrieve item(" + c.change.key + ")";
        EXPECT_NE(Log().find(line), std::string::npos) << line;
    }
    // Still not loaded: the whole file is read at the next call.
    const size_t failures = Log().size();
    Write();
    // There is no reset after the last failed case, so the right text can only come from reading
    // the file again.
    EXPECT_EQ(Format().FormatAmountString(xmoney("34.5"), true, true), "C(A1(34,F,50))");
    EXPECT_EQ(Log().find("ERROR", failures), std::string::npos);
    // Once loaded, it is never read again.
    fs::remove("xrs/config_currency_format.xrs");
    // The file is gone, so this text comes from the patterns kept in memory.
    EXPECT_EQ(Format().FormatCreditString(xmoney(1234)), "C2(1,S,234,F,0)");
}

// The demo brand kit writes dollars with commas between the groups.
TEST_F(CurrencyFormatXrsTest, TheDemoBrandKit) {
    // The kit is copied into the current folder because the patterns are looked up by the relative
    // path xrs/.
    fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand", ".",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    EXPECT_EQ(Format().FormatAmountString(xmoney("1234567.891"), true, true), "$1,234,567.89");
    // The sign comes first and the minus after it, since the currency pattern is put around the
    // finished amount.
    EXPECT_EQ(Format().FormatAmountString(xmoney("-1234.5"), true, true), "$-1,234.50");
    EXPECT_EQ(Format().FormatAmountString(xmoney("-0.5"), true, true), "$-0.50");
    EXPECT_EQ(Format().FormatAmountString(xmoney("1000"), false, false), "1,000");
    EXPECT_EQ(Format().FormatCreditString(xmoney("1234.56")), "1,234.5");
    // Credits around a million: the tenth stays a tenth.
    struct Credit {
        // At 999999.99 the credit pattern still writes one decimal, .9. From 1000000 on the two
        // decimal pattern takes over, so 1234567.89 is cut to 8 tenths and shown as .80.
        const char* amount;
        const char* shown;
    } const credits[] = {
        {"999999.99", "999,999.9"},    {"1000000", "1,000,000.00"},    {"1000000.1", "1,000,000.10"},
        {"1234567.8", "1,234,567.80"}, {"1234567.89", "1,234,567.80"}, {"-1234567.8", "-1,234,567.80"},
    };
    for (const Credit& c : credits) EXPECT_EQ(Format().FormatCreditString(xmoney(c.amount)), c.shown) << c.amount;
    EXPECT_EQ(Format().GetCurrencySign(), "$");
    EXPECT_TRUE(Format().IsCurrencyLeftSide());
    EXPECT_FALSE(Format().IsSeparatorComma());
    common::CurrencyIsoXrs iso;
    // No Load() is called before this: the getter reads the file by itself.
    EXPECT_EQ(iso.GetCurrencyIso(), "USD");
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

TEST_F(CurrencyFormatXrsTest, CurrencyIsoCode) {
    const std::string prefix = "common.currencyisoxrs - ERROR CurrencyIsoXrs::Load";
    struct Case {
        const char* file;  // null: none
        const char* code;
        const char* log;
    } const cases[] = {
        {nullptr, "", "(): Failed to load (xrs/config_currency_iso.xrs)\n"},
        {"{ = Other\n CURRENCY_ISO = EUR\n}\n", "", ": unable to enter chunk (CurrencyIso)\n"},
        {"{ = CurrencyIso\n OTHER = EUR\n}\n", "", ": Unable to retrieve item(CURRENCY_ISO)\n"},
        {"{ = CurrencyIso\n CURRENCY_ISO\n}\n", "", ": Unable to retrieve item(CURRENCY_ISO)\n"},
        {"{ = CurrencyIso\n CURRENCY_ISO = EUR, x\n}\n", "EUR", nullptr},
    };
    // One object serves all cases. The failed loads leave it empty, and only the last case fills
    // it, so the cases cannot be reordered freely.
    common::CurrencyIsoXrs iso;
    for (const Case& c : cases) {
        // The case without a file has to come first, because later cases leave theirs in the
        // folder.
        if (c.file) testenv::WriteFile("xrs/config_currency_iso.xrs", c.file);
        // A case with no log text is one whose load must succeed.
        EXPECT_EQ(iso.Load(), c.log == nullptr);
        EXPECT_EQ(iso.GetCurrencyIso(), c.code);
        if (c.log) {
            EXPECT_NE(Log().find(prefix + c.log), std::string::npos) << c.log << Log();
        }
    }
    fs::remove("xrs/config_currency_iso.xrs");
    // The code read by the last case is kept after its file is removed.
    EXPECT_EQ(iso.GetCurrencyIso(), "EUR");
    EXPECT_EQ(&common::CurrencyIsoXrs::Instance(), &common::CurrencyIsoXrs::Instance());
}

} // namespace
