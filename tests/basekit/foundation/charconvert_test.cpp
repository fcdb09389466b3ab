// The character conversion table between Unicode and the fonts' special codes.
#include <gtest/gtest.h>

#include <string>

#include "basekit/resources/charconvert.h"
#include "tests/support/testenv.h"

namespace {

class CharacterConvertTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    bool Logged(const std::string& message) {
        return testenv::ReadFile("logs/log.txt").find(" - ERROR " + message) != std::string::npos;
    }
};

const char kTable[] =
    "{ = Data\n"
    " C = 1, 2\n"
    "}\n"
    "{ = Convert\n"
    " C = 200, 8364\n"                  // the Euro sign
    " ; a comment\n"
    " Letter = \"\xC3\xA9\", 130\n"     // e acute as UTF-8
    " Digit = 0, 5000\n"                // reads 0: the character '0' (48)
    " Zero = 48, 9000\n"                // the same key again: the first mapping stays
    " C = 201, 8364\n"                  // 8364 keeps 200; 201 still maps to 8364
    " Single = 7\n"                     // fewer than two values
    " Broken = \"\", 7\n"               // neither a number nor a character
    " Text = ab, 66\n"                  // the first character of text
    "}\n";

TEST_F(CharacterConvertTest, LoadsBothDirections) {
    testenv::WriteFile("convert.xrs", kTable);
    CharacterConvert table;
    ASSERT_TRUE(table.Load("convert.xrs"));
    const struct {
        int unicode;
        int special;
    } toSpecial[] = {{8364, 200}, {130, 233}, {5000, 48}, {9000, 48}, {66, 'a'}, {65, 65}, {7, 7}};
    for (const auto& c : toSpecial) EXPECT_EQ(table.Convert2Special(c.unicode), c.special) << c.unicode;
    const struct {
        int special;
        int unicode;
    } toUnicode[] = {{200, 8364}, {233, 130}, {48, 5000}, {201, 8364}, {'a', 66}, {1, 1}, {0, 0}};
    for (const auto& c : toUnicode) EXPECT_EQ(table.Convert2USC4(c.special), c.unicode) << c.special;
    EXPECT_TRUE(Logged("CharacterConvert::Load: item Broken of (convert.xrs) is not a pair of characters, skipped"));
}

TEST_F(CharacterConvertTest, LoadsOnceUntilReset) {
    testenv::WriteFile("first.xrs", "{ = Convert\n C = 200, 8364\n}\n");
    testenv::WriteFile("second.xrs", "{ = Convert\n C = 201, 8364\n}\n");
    CharacterConvert table;
    ASSERT_TRUE(table.Load("first.xrs"));
    ASSERT_TRUE(table.Load("second.xrs"));
    EXPECT_EQ(table.Convert2Special(8364), 200);
    table.Reset();
    EXPECT_EQ(table.Convert2Special(8364), 8364);
    ASSERT_TRUE(table.Load("second.xrs"));
    EXPECT_EQ(table.Convert2Special(8364), 201);
    EXPECT_EQ(&CharacterConvert::Instance(), &CharacterConvert::Instance());
}

TEST_F(CharacterConvertTest, MissingFileOrChunk) {
    CharacterConvert table;
    EXPECT_TRUE(table.Load("missing.xrs"));
    EXPECT_TRUE(Logged("CharacterConvert::Load(): Failed to load (missing.xrs)\n"));
    EXPECT_EQ(table.Convert2Special(8364), 8364);
    // The failed load counts: nothing is loaded until Reset.
    testenv::WriteFile("convert.xrs", kTable);
    EXPECT_TRUE(table.Load("convert.xrs"));
    EXPECT_EQ(table.Convert2Special(8364), 8364);

    testenv::WriteFile("nochunk.xrs", "{ = Data\n C = 200, 8364\n}\n");
    table.Reset();
    EXPECT_FALSE(table.Load("nochunk.xrs"));
    EXPECT_TRUE(Logged("CharacterConvert::Load: unable to enter chunk (Convert)\n"));
    EXPECT_EQ(table.Convert2USC4(200), 200);
    // Not loaded: a later attempt reads again.
    table.Reset();
    EXPECT_TRUE(table.Load("convert.xrs"));
    EXPECT_EQ(table.Convert2USC4(200), 8364);
}

} // namespace
