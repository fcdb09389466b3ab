// The input validation: rulesets read from definition files, the order of
// their rules and messages, lengths in characters, patterns, and every
// error of a definition file with what stays of it.
#include "lobbykit/validation/rulesetvalidator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobbykit/validation/rule.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/testenv.h"

namespace {

using common::RulesetValidator;
using Messages = std::vector<std::string>;

// Each test gets a fixture of its own and so an empty validator. Within one test the validator and
// the log carry on from one check to the next.
class RulesetValidatorTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    // Loads a definition text; the rulesets' chunks follow "{ = Rulesets".
    bool Init(const std::string& rulesets, bool unknownTypes = false) {
        // The closing brace of the outer chunk is added here, so the text passed in must close its
        // own chunks. Each call overwrites the same file.
        testenv::WriteFile("rules.xrs", "{ = Rulesets\n" + rulesets + "}\n");
        return validator.Init("rules.xrs", unknownTypes);
    }
    // The error texts of a failed check; {"valid"} when it passed.
    Messages Check(const std::string& ruleset, const std::string& value, bool stopAtFirst) {
        // An empty list therefore means a failure without a text: a rule that has no message, or a
        // ruleset that was not found. The check inside makes sure that a passing value leaves no
        // messages behind from an earlier failure.
        if (validator.Validate(ruleset, value, stopAtFirst)) {
            EXPECT_TRUE(validator.GetErrorMessages().empty());
            return {"valid"};
        }
        return validator.GetErrorMessages();
    }
    RulesetValidator validator;
};

// The rules in the file in another order than the one they run in.
const char kName[] =
    " { = String, Name\n"
    "  RegExp = \"^[a-z]+$\", \"letters only\"\n"
    "  ; a comment between the rules\n"
    "  MinLength = 3, \"too short\"\n"
    "  MaxLength = 5, \"too long\"\n"
    " }\n";

// The file puts RegExp first, yet the length messages come before "letters only". "ABCDEFG" has
// seven characters, more than 5, and capitals, so it breaks two rules; when stopping at the first,
// only "too long" is reported.
TEST_F(RulesetValidatorTest, RulesRunInTheOrderOfTheirNamesAndReportTheirMessages) {
    ASSERT_TRUE(Init(kName));
    const struct {
        const char* value;
        Messages all;
        Messages first;
    } cases[] = {
        {"abcd", {"valid"}, {"valid"}},
        {"ABCDEFG", {"too long", "letters only"}, {"too long"}},
        {"A1", {"too short", "letters only"}, {"too short"}},
        {"", {"too short", "letters only"}, {"too short"}},
        {"abc1", {"letters only"}, {"letters only"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check("Name", c.value, false), c.all) << c.value;
        EXPECT_EQ(Check("Name", c.value, true), c.first) << c.value;
    }
    EXPECT_EQ(Check("name", "abcd", true), Messages{});  // names are exact
    EXPECT_NE(Log().find("common.rulesvalidator - ERROR Validate: Ruleset \"name\" not found\n"), std::string::npos);
}

// "xxx" is too long but contains an x, so the one rule it breaks has nothing to say and the list
// is empty. "abc" breaks both rules and only the second has a message. Callers must go by the
// result of Validate, not by whether there are messages.
TEST_F(RulesetValidatorTest, ARuleWithoutAMessageStillFailsTheValue) {
    ASSERT_TRUE(Init(" { = String, Quiet\n  MaxLength = 2\n  RegExp = \"x\", \"needs an x\"\n }\n"));
    EXPECT_EQ(Check("Quiet", "xxx", false), Messages{});
    EXPECT_EQ(Check("Quiet", "xxx", true), Messages{});
    EXPECT_EQ(Check("Quiet", "abc", false), Messages{"needs an x"});
    EXPECT_EQ(Check("Quiet", "x", false), Messages{"valid"});
}

// Bounds of -1 and 2147483647 are accepted and no value tried here breaks them. Some literals are
// split, as in "\xFF" "ab", because a hex escape would otherwise swallow the letters a and b as
// further digits.
TEST_F(RulesetValidatorTest, LengthsCountCharactersAndEachBadByteAsOne) {
    ASSERT_TRUE(Init(" { = String, Three\n  MinLength = 3, short\n  MaxLength = 3, long\n }\n"
                     " { = String, Any\n  MinLength = -1\n  MaxLength = 2147483647\n }\n"
                     " { = String, Zero\n  MinLength = 0\n }\n"));
    // The value is a std::string with a given length for the sake of the last case: a plain C
    // string would end at the zero byte and count one character instead of three.
    const struct {
        std::string value;
        Messages want;
    } cases[] = {
        {"\xC3\xA4\xC3\xB6\xC3\xBC", {"valid"}},           // three characters of two bytes
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", {"valid"}},  // three of three
        {"ab", {"short"}},
        {"\xC3\xA4\xC3\xB6\xC3\xBC" "a", {"long"}},
        {"\xFF" "ab", {"valid"}},                          // a bad byte is one character
        {"\xFF" "abc", {"long"}},                          // and hides nothing behind it
        {"\xC3" "ab", {"valid"}},                          // a cut sequence too
        {"\x80\x80\x80\x80", {"long"}},
        {std::string("a\0b", 3), {"valid"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Check("Three", c.value, false), c.want) << c.value;
    // One for the bad byte and twenty for the letters behind it: a bad lead byte must not take the
    // following characters with it.
    EXPECT_EQ(common::CountCharacters("\xFF" + std::string(20, 'a')), 21);
    for (const char* value : {"", "a", "\xFF\xFE"}) {
        EXPECT_EQ(Check("Any", value, true), Messages{"valid"}) << value;
        EXPECT_EQ(Check("Zero", value, true), Messages{"valid"}) << value;
    }
}

// A pattern that cannot be compiled does not fail Init. Its ruleset is loaded, and both values
// tried against it, the empty one included, fail with the rule's message. An empty pattern accepts
// everything tried here.
TEST_F(RulesetValidatorTest, PatternsMatchAnywhereUnlessAnchored) {
    ASSERT_TRUE(Init(" { = String, Empty\n  RegExp = \"\"\n }\n"
                     " { = String, Digit\n  RegExp = \"[0-9]\", \"a digit\"\n }\n"
                     " { = String, Broken\n  RegExp = \"(\", broken\n }\n"));
    EXPECT_EQ(Check("Empty", "", true), Messages{"valid"});
    EXPECT_EQ(Check("Empty", "anything at all", true), Messages{"valid"});
    EXPECT_EQ(Check("Digit", "abc7def", true), Messages{"valid"});
    EXPECT_EQ(Check("Digit", "abcdef", true), Messages{"a digit"});
    EXPECT_EQ(Check("Broken", "(", true), Messages{"broken"});
    EXPECT_EQ(Check("Broken", "", true), Messages{"broken"});
}

// Each case puts its middle part between two good rulesets. First must work whatever follows it;
// Last is there only when Init got past the middle. With unknownTypes set, a chunk of an unknown
// type is still logged but skipped, and Init succeeds. An item that is no chunk is passed over in
// either mode.
TEST_F(RulesetValidatorTest, DefinitionErrorsFailInitAndKeepTheRulesetsBeforeThem) {
    const char kFirst[] = " { = String, First\n  MaxLength = 1, one\n }\n";
    const char kLast[] = " { = String, Last\n  MaxLength = 1, one\n }\n";
    const struct {
        std::string middle;
        bool unknownTypes;
        bool result;
        std::vector<std::string> logged;
    } cases[] = {
        {" { = String, Twice\n  MinLength = 1\n  MinLength = 2\n }\n", false, false,
         {"common.rule - ERROR Ruleset::Init(): A rule with the name \"MinLength\" already exists",
          "common.rule - ERROR StringRuleset::Init(): Base class initialization failed",
          "common.rulesvalidator - ERROR Init: Failed to initialize named type: \"String\""}},
        {" { = String, First\n  MinLength = 1\n }\n", false, false,
         {"common.rulesvalidator - ERROR Init: A ruleset with the name \"First\" already exists"}},
        {" { = Number, Count\n  MinLength = 1\n }\n", false, false,
         {"common.rulesvalidator - ERROR Init: Unknown type encountered: \"Number\""}},
        {" { = string, Lower\n }\n", false, false,
         {"common.rulesvalidator - ERROR Init: Unknown type encountered: \"string\""}},
        {" { = String, Case\n  maxlength = 1\n }\n", false, false,
         {"common.rule - ERROR Ruleset::Init(): Unknown rule encountered: \"maxlength\""}},
        {" { = String, Nested\n  { = Inner\n  }\n }\n", false, false,
         {"common.rule - ERROR Ruleset::Init(): Unknown rule encountered: \"{\""}},
        {" { = String, Bad\n  MinLength = few\n }\n", false, false,
         {"common.rule - ERROR StringMinLength::Init(): Failed to read minimum length",
          "common.rule - ERROR Ruleset::Init(): Failed to initialize rule: \"MinLength\""}},
        {" { = String, Bad\n  MaxLength = 99999999999\n }\n", false, false,
         {"common.rule - ERROR StringMaxLength::Init(): Failed to read maximum length"}},
        {" { = String, Bad\n  RegExp\n }\n", false, false,
         {"common.rule - ERROR RegExpRule::Init(): Failed to read pattern"}},
        {" { = String\n  MinLength = 1\n }\n", false, false,
         {"common.rule - ERROR Ruleset::Init(): The ruleset has no name"}},
        {" { = Number, Count\n  MinLength = 1\n }\n { = \"\", Typeless\n }\n", true, true,
         {"common.rulesvalidator - ERROR Init: Unknown type encountered: \"Number\"",
          "common.rulesvalidator - ERROR Init: Unknown type encountered: \"\""}},
        {" PlainItem = 1\n ; a comment\n", false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.middle);
        // The log grows over all cases, so only what this one adds is searched; otherwise a line
        // from an earlier case could satisfy the check.
        const size_t before = Log().size();
        EXPECT_EQ(Init(kFirst + c.middle + kLast, c.unknownTypes), c.result);
        const std::string logged = Log().substr(before);
        // The line break pins the end of each expected line, while the start may be preceded by
        // anything the log puts before it.
        for (const std::string& line : c.logged) EXPECT_NE(logged.find(line + "\n"), std::string::npos) << logged;
        // "ab" has two characters where one is allowed. In the case that defines First twice, the
        // second definition asks only for a minimum of 1 and would pass "ab", so the message "one"
        // also shows that the earlier definition stays in force.
        EXPECT_EQ(Check("First", "ab", true), Messages{"one"});
        // After a failed Init, Last is not found, which Check gives as an empty list.
        EXPECT_EQ(Check("Last", "ab", true), c.result ? Messages{"one"} : Messages{});
    }
}

// A file that cannot be loaded and a file without the "Rulesets" chunk both fail Init, each with
// its own log line. The same validator can be initialised again after such a failure.
TEST_F(RulesetValidatorTest, AFileThatCannotBeReadAndASecondInit) {
    EXPECT_FALSE(validator.Init("missing.xrs", false));
    EXPECT_NE(Log().find("common.rulesvalidator - ERROR Init: Failed to load definition file \"missing.xrs\"\n"),
              std::string::npos);
    testenv::WriteFile("other.xrs", "{ = Other\n}\n");
    EXPECT_FALSE(validator.Init("other.xrs", false));
    EXPECT_NE(Log().find("common.rulesvalidator - ERROR Init: Failed to enter chunk \"Rulesets\"\n"), std::string::npos);

    ASSERT_TRUE(Init(kName));
    // A further Init replaces the rulesets and does not add to them, so a caller cannot build up a
    // set from several files.
    ASSERT_TRUE(Init(" { = String, Other\n  MaxLength = 1, one\n }\n"));
    EXPECT_EQ(Check("Name", "abcd", true), Messages{});  // gone with the first file
    EXPECT_EQ(Check("Other", "ab", true), Messages{"one"});
    // Exit drops the rulesets: the value that gave "one" before now fails without a message, as
    // with an unknown name.
    validator.Exit();
    EXPECT_EQ(Check("Other", "ab", true), Messages{});
}

// The registration's four rulesets of the demo kit.
TEST_F(RulesetValidatorTest, TheBrandKitsRegistrationRules) {
    // Has to come before Init, which reads the kit's definition file by a path relative to the
    // current folder.
    soundtest::CopyBrandKit();
    ASSERT_TRUE(validator.Init("xrs/config_playerinfovalidator.xrs", false));
    const struct {
        const char* ruleset;
        std::string value;
        Messages want;
    } cases[] = {
        {"Username", "Lucky7", {"valid"}},
        {"Username", "Lu", {"Your user name needs at least 3 characters."}},
        {"Username", "Lucky Player", {"Your user name may hold only letters and digits."}},
        {"Username", "Averyveryverylongname", {"Your user name may have at most 16 characters."}},
        {"Password", "s3cret!", {"valid"}},
        {"Password", "two words", {"Your password may hold only letters, digits and punctuation, no blanks."}},
        {"Email", "player@demo.casino.test", {"valid"}},
        {"Email", "player@localhost", {"Please enter a valid e-mail address."}},
        {"Email", "", {"Please enter your e-mail address."}},
        {"PromoCode", "", {"valid"}},
        {"PromoCode", "C3DE-ZCAMP-ZQ", {"valid"}},
        {"PromoCode", "WIN$$$", {"A promotional code holds only letters, digits, blanks and hyphens."}},
    };
    // Stops at the first broken rule, so each bad value gives exactly one message: "Lu" has 2
    // characters of the 3 needed, and "Averyveryverylongname" has 21 where 16 are allowed. The
    // texts are compared in full, so rewording one in the kit means changing it here too. An empty
    // promotional code passes, while an empty e-mail address does not.
    for (const auto& c : cases) EXPECT_EQ(Check(c.ruleset, c.value, true), c.want) << c.ruleset << " " << c.value;
}

}  // namespace
