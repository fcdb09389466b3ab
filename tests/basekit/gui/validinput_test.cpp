// The named input filters and their chunk "ValidInput".
#include "basekit/gui/controls/validinput.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/testenv.h"

namespace {

class ValidInputTest : public FoundationTest {
protected:
    // Logged() reads the log file, so logging is switched on as part of the set-up.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // Searches for a substring, so whatever the logger writes before or after this text on the
    // line does not matter.
    static bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find("gui.validinput - ERROR " + line) != std::string::npos;
    }
    // GoogleTest builds a new fixture object for each test, so filters loaded in one test cannot
    // show up in another, as they could through the shared Instance().
    ValidInput table;
};

// The length of a value decides its meaning: one character stands for itself, "x-" is open
// upwards, "x-y" is a range. Other lengths or shapes, such as "ab", "abcd", "a-bc" and the empty
// text, add nothing. Length counts characters, not bytes: the quoted range in Mixed is five bytes
// of UTF-8 but three characters, U+00E0 to U+00FF.
const char kFilters[] =
    "{ = Data\n"
    " Digits = x\n"                               // not the filter chunk
    "}\n"
    "{ = ValidInput\n"
    " Digits = 0-9\n"
    " Open = 0-\n"                                // '0' up to 0xFFFF
    " Mixed = a, \"-\", \"\xC3\xA0-\xC3\xBF\", ab, abcd, a-bc, \"\"\n"  // a, dash, a grave .. y diaeresis
    " Nothing = ab, xy\n"                         // no valid value: accepts nothing
    " ; a comment\n"
    " Digits = a-z\n"                             // the first definition stays
    " digits = a-z\n"                             // names are case-sensitive
    " { = Nested\n"
    "  Inner = a\n"
    " }\n"
    "}\n";

TEST_F(ValidInputTest, RangeTextsByTheirLength) {
    testenv::WriteFile("filters.xrs", kFilters);
    ASSERT_TRUE(table.LoadConfig("filters.xrs")) << testenv::ReadFile("logs/log.txt");
    // The code points probe both sides of each limit: '/' and ':' are the direct neighbours of '0'
    // and '9', 0xDF lies just below 0xE0, and 0x10000 just above the end of the open range. 'a'
    // failing in Digits shows that the later a-z definition was dropped.
    const struct {
        const char* filter;
        int codePoint;
        bool valid;
    } cases[] = {
        {"Digits", '0', true},     {"Digits", '9', true},     {"Digits", '/', false},   {"Digits", ':', false},
        {"Digits", 'a', false},    {"digits", 'a', true},     {"digits", '0', false},   {"Open", '/', false},
        {"Open", '0', true},       {"Open", 0xFFFF, true},    {"Open", 0x10000, false}, {"Mixed", 'a', true},
        {"Mixed", '-', true},      {"Mixed", 'b', false},     {"Mixed", 0xE0, true},    {"Mixed", 0xFF, true},
        {"Mixed", 0xDF, false},    {"Nothing", 'a', false},   {"Nothing", 'x', false},  {"Nothing", 0, false},
    };
    for (const auto& c : cases) {
        const ValidInput::Filter* filter = table.GetFilter(c.filter);
        // Nothing must also be found here: a filter without one valid value still exists, it just
        // refuses every character asked about.
        ASSERT_NE(filter, nullptr) << c.filter;
        EXPECT_EQ(filter->IsUCS4CharacterValid(c.codePoint), c.valid) << c.filter << " " << c.codePoint;
    }
    // Neither the name of a nested chunk nor the entries inside it become filters.
    EXPECT_EQ(table.GetFilter("Inner"), nullptr);
    EXPECT_EQ(table.GetFilter("Nested"), nullptr);
    EXPECT_EQ(table.GetFilter("DIGITS"), nullptr);
    table.ResetFilters();
    EXPECT_EQ(table.GetFilter("Digits"), nullptr);
}

TEST_F(ValidInputTest, FirstFileKeepsItsFilters) {
    testenv::WriteFile("first.xrs", "{ = ValidInput\n Name = a-c\n}\n");
    testenv::WriteFile("second.xrs", "{ = ValidInput\n Name = x-z\n Other = 1\n}\n");
    ASSERT_TRUE(table.LoadConfig("first.xrs"));
    // A second load adds to the table. The repeated Name is skipped without making the load fail,
    // so 'y' stays refused while Other becomes available.
    ASSERT_TRUE(table.LoadConfig("second.xrs"));
    EXPECT_TRUE(table.GetFilter("Name")->IsUCS4CharacterValid('b'));
    EXPECT_FALSE(table.GetFilter("Name")->IsUCS4CharacterValid('y'));
    EXPECT_TRUE(table.GetFilter("Other")->IsUCS4CharacterValid('1'));
}

TEST_F(ValidInputTest, MissingFileOrChunkLeavesTheTable) {
    testenv::WriteFile("first.xrs", "{ = ValidInput\n Name = a\n}\n");
    ASSERT_TRUE(table.LoadConfig("first.xrs"));
    EXPECT_FALSE(table.LoadConfig("absent.xrs"));
    EXPECT_TRUE(Logged("ValidInput::LoadConfig() : failed to load(absent.xrs)"));
    // The file loads but has no ValidInput chunk, so its Name = b must not reach the table. The
    // checks at the end confirm that Name still means 'a' after both failures.
    testenv::WriteFile("nochunk.xrs", "{ = Data\n Name = b\n}\n");
    EXPECT_FALSE(table.LoadConfig("nochunk.xrs"));
    EXPECT_TRUE(Logged("ValidInput::LoadConfig() : failed enter chunk(ValidInput), filename(nochunk.xrs)"));
    EXPECT_TRUE(table.GetFilter("Name")->IsUCS4CharacterValid('a'));
    EXPECT_FALSE(table.GetFilter("Name")->IsUCS4CharacterValid('b'));
}

TEST(ValidInputFilterTest, RangesInOrderWithoutChecks) {
    ValidInput::Filter filter;
    EXPECT_FALSE(filter.IsUCS4CharacterValid('a'));
    // SetValidCharacters accepts the pair as given and does not swap it. No code point is both at
    // least 'z' (122) and at most 'a' (97), so 'm' (109) fails.
    EXPECT_TRUE(filter.SetValidCharacters('z', 'a'));  // reversed: holds nothing
    EXPECT_FALSE(filter.IsUCS4CharacterValid('m'));
    // Limits are compared as signed numbers, so -3 lies between -5 and -1. The empty range set
    // before does not get in the way.
    EXPECT_TRUE(filter.SetValidCharacters(-5, -1));
    EXPECT_TRUE(filter.IsUCS4CharacterValid(-3));
    EXPECT_EQ(&ValidInput::Instance(), &ValidInput::Instance());
}

} // namespace
