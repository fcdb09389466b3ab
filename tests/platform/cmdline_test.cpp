/*
 * Splits command lines into arguments from a table of inputs and expected results, then joins a
 * list of awkward arguments and splits it again to get the same list back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmdline.h"

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules) {
    struct Case { const char* line; Args args; };
    // Backslashes are special just before a quote, where each pair gives one backslash and an odd
    // one left over makes the quote literal: a\\"b c" gives a\b c, while a\\\"b gives a\"b. Inside
    // quotes a doubled quote stands for one.
    const std::vector<Case> cases = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"("")", {""}},
        {R"("" x)", {"", "x"}},
        {R"(a\b c\\d)", {R"(a\b)", R"(c\\d)"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("C:\Program Files\" x)", {R"(C:\Program Files" x)"}},
        {R"("C:\Program Files\\" x)", {R"(C:\Program Files\)", "x"}},
        {R"("say ""hi""" end)", {R"(say "hi")", "end"}},
        {R"("unterminated arg)", {"unterminated arg"}},
        {R"(trailing\)", {R"(trailing\)"}},
        {R"(/URL "http://x/?a=1&b=2" /TITLE "It's \"ok\"")", {"/URL", "http://x/?a=1&b=2", "/TITLE", R"(It's "ok")"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, QuotingRoundTrips) {
    // Covers what quoting can lose: an empty argument, blanks, inner quotes, and backslashes at
    // the end, which would otherwise escape the closing quote.
    const Args samples = {"plain", "", "two words", R"(quote"inside)", R"(ends\)", R"(ends in \\ and space \)",
                          R"(\\server\share\)", "tab\there", R"(\"both\")"};
    std::string line = platform::JoinCommandLine(samples);
    EXPECT_EQ(platform::SplitCommandLine(line), samples) << line;
    EXPECT_EQ(platform::QuoteArgument("plain"), "plain");
    EXPECT_EQ(platform::QuoteArgument("a b"), "\"a b\"");
    // The backslash before the blank stays single; the last one is doubled because the closing
    // quote follows it.
    EXPECT_EQ(platform::QuoteArgument(R"(a\ b\)"), R"("a\ b\\")");
}

} // namespace
