/*
 * Checks how RegExp reports a match: Match runs a pattern over a subject, and GetCaptureCount and
 * GetCapturedSubstring then answer from the state that call left in the object. Groups are read by
 * number or by name, and a group that does not exist or was not set reads as an empty string. The
 * count also tells how a match failed: zero for a pattern that does not compile, a negative PCRE2
 * code for a subject that did not match.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/formats/regexp.h"

namespace {

TEST(RegExp, NamedAndNumberedGroups) {
    RegExp re;
    ASSERT_TRUE(re.Match("abc-123", "([a-z]+)-(?P<num>[0-9]+)"));
    // Group 0 is the whole match, so two groups give a count of 3, and 3 is already out of range
    // below.
    EXPECT_EQ(re.GetCaptureCount(), 3);
    EXPECT_EQ(re.GetCapturedSubstring(0), "abc-123");
    EXPECT_EQ(re.GetCapturedSubstring(1), "abc");
    EXPECT_EQ(re.GetCapturedSubstring(2), "123");
    EXPECT_EQ(re.GetCapturedSubstring("num"), "123");
    EXPECT_EQ(re.GetCapturedSubstring("nope"), "");
    EXPECT_EQ(re.GetCapturedSubstring(3), "");
    EXPECT_EQ(re.GetCapturedSubstring(-1), "");
}

TEST(RegExp, MatchResults) {
    struct Case {
        const char* subject;
        const char* pattern;
        bool matched;
        // The highest group set plus one: (a)(b)?(c) on "ac" sets group 3 and gives 4, while
        // (a)(b)? on "a" ends with group 1 and gives 2.
        int count;
    } cases[] = {
        // The match need not cover the whole subject, and may start later.
        {"xx abc yy", "b", true, 1},
        {"abc", "^b", false, -1},
        // Groups after the last one set are not counted, unset ones in between are.
        {"ac", "(a)(b)?(c)", true, 4},
        {"a", "(a)(b)?", true, 2},
        {"", "", true, 1},
        {"abc", "(unbalanced", false, 0},
        {"abc", "[z-a]", false, 0},
        {"abc", "(?P<n>a)(?P<n>b)", false, 0},
    };
    for (const Case& c : cases) {
        RegExp re;
        EXPECT_EQ(re.Match(c.subject, c.pattern), c.matched) << c.pattern;
        EXPECT_EQ(re.GetCaptureCount(), c.count) << c.pattern;
    }
}

TEST(RegExp, UnsetGroupIsEmpty) {
    RegExp re;
    ASSERT_TRUE(re.Match("ac", "(a)(?<mid>b)?(c)"));
    EXPECT_EQ(re.GetCapturedSubstring(2), "");
    EXPECT_EQ(re.GetCapturedSubstring("mid"), "");
    EXPECT_EQ(re.GetCapturedSubstring(3), "c");
}

TEST(RegExp, FailedMatchClearsThePreviousOne) {
    RegExp re;
    EXPECT_EQ(re.GetCaptureCount(), 0);
    EXPECT_EQ(re.GetCapturedSubstring(0), "");

    ASSERT_TRUE(re.Match("abc-123", "(?P<num>[0-9]+)"));
    EXPECT_FALSE(re.Match("abc", "(?P<num>[0-9]+)"));
    EXPECT_EQ(re.GetCapturedSubstring(0), "");
    EXPECT_EQ(re.GetCapturedSubstring("num"), "");

    ASSERT_TRUE(re.Match("abc-123", "(?P<num>[0-9]+)"));
    EXPECT_FALSE(re.Match("abc-123", "(?P<num>[0-9]+"));
    EXPECT_EQ(re.GetCaptureCount(), 0);
    EXPECT_EQ(re.GetCapturedSubstring("num"), "");
}

TEST(RegExp, SubjectWithZeroBytes) {
    RegExp re;
    std::string subject("a\0b", 3);
    ASSERT_TRUE(re.Match(subject, "a.b"));
    EXPECT_EQ(re.GetCapturedSubstring(0), subject);
}


// Patterns may come from outside: backtracking without end is cut short
// and counts as no match.
TEST(RegExp, RunawayBacktrackingIsNoMatch) {
    RegExp re;
    // The final "!" makes $ fail, so the ways to split 40 letters into a and aa are tried one
    // after another. Without it the first greedy try succeeds, as the last check shows.
    const std::string subject = std::string(40, 'a') + "!";
    EXPECT_FALSE(re.Match(subject, "(a|aa)+$"));
    EXPECT_EQ(re.GetCaptureCount(), -47);  // PCRE2_ERROR_MATCHLIMIT
    EXPECT_TRUE(re.Match(std::string(40, 'a'), "(a|aa)+$"));
}

} // namespace
