#include <gtest/gtest.h>

#include <string>

#include "lobbykit/config/cmdlineparser.h"

namespace {

// Each lookup: the command line, the entry, the value index and what the
// three typed lookups answer ("-": fails).
struct Case {
    const char* commandLine;
    const char* name;
    int index;
    const char* text;
    const char* number;
    const char* flag;
};

const Case kCases[] = {
    // An entry among other text.
    {"casino.exe -x ([ServerProxy=1,0,proxy.example,80]) tail", "ServerProxy", 0, "1", "1", "1"},
    {"casino.exe -x ([ServerProxy=1,0,proxy.example,80]) tail", "ServerProxy", 1, "0", "0", "0"},
    {"casino.exe -x ([ServerProxy=1,0,proxy.example,80]) tail", "ServerProxy", 2, "proxy.example", "-", "-"},
    {"casino.exe -x ([ServerProxy=1,0,proxy.example,80]) tail", "ServerProxy", 3, "80", "80", "1"},
    {"casino.exe -x ([ServerProxy=1,0,proxy.example,80]) tail", "ServerProxy", 4, "-", "-", "-"},
    {"([A=1;ServerProxy=1,0,h,8080,1;B=2])", "ServerProxy", 4, "1", "1", "1"},
    {"([A=1;ServerProxy=1,0,h,8080,1;B=2])", "B", 0, "2", "2", "1"},
    // The content needs two characters.
    {"([a])", "a", 0, "-", "-", "-"},
    {"([=x])", "", 0, "x", "-", "-"},
    // The character after "(" is never a bracket: "((["... opens nothing.
    {"(([A=1])", "A", 0, "-", "-", "-"},
    {"x(([A=1]) ([B=2])", "A", 0, "-", "-", "-"},
    {"x(([A=1]) ([B=2])", "B", 0, "2", "2", "1"},
    {"(x([A=1])", "A", 0, "1", "1", "1"},
    // The character after "]" is not looked at either.
    {"([A=1]])", "A", 0, "-", "-", "-"},
    {"([A=1]x])", "A", 0, "1]x", "1", "1"},
    // A later opening moves the start; nothing after the first closing.
    {"([A=1;([B=2])", "B", 0, "2", "2", "1"},
    {"([A=1;([B=2])", "A", 0, "-", "-", "-"},
    {"([A=1]) ([B=2])", "B", 0, "-", "-", "-"},
    // Names match exactly and whole; a '=' in the content never agrees.
    {"([Proxy=1;ServerProxyX=2;serverproxy=3])", "ServerProxy", 0, "-", "-", "-"},
    {"([Proxy=1;ServerProxy=2])", "ServerProxy", 0, "2", "2", "1"},
    {"([A=B=1])", "A=B", 0, "-", "-", "-"},
    {"([ A=1])", "A", 0, "-", "-", "-"},
    {"([ A=1])", " A", 0, "1", "1", "1"},
    {"([ABC])", "ABC", 0, "-", "-", "-"},
    {"([A=1;])", "B", 0, "-", "-", "-"},
    // Values: reached by commas, stopped by ';', may be empty.
    {"([A=1;B=2,3])", "A", 1, "-", "-", "-"},
    {"([A=1,22])", "A", 1, "22", "22", "1"},
    {"([A=1,])", "A", 1, "-", "-", "-"},
    {"([A=;B=1])", "A", 0, "", "-", "-"},
    {"([A=,5])", "A", 0, "", "-", "-"},
    {"([A=x,5])", "A", -1, "x", "-", "-"},
    // Numbers and flags as "%ld" reads them.
    {"([A=true])", "A", 0, "true", "-", "-"},
    {"([A=yes])", "A", 0, "yes", "-", "-"},
    {"([A=2])", "A", 0, "2", "2", "1"},
    {"([A=1abc])", "A", 0, "1abc", "1", "1"},
    {"([A= -7x])", "A", 0, " -7x", "-7", "1"},
    {"([A=-2147483648])", "A", 0, "-2147483648", "-2147483648", "1"},
    {"([A=2147483648])", "A", 0, "2147483648", "-", "-"},
    // No block, or a block cut short.
    {"", "A", 0, "-", "-", "-"},
    {"A=1", "A", 0, "-", "-", "-"},
    {"([A=1", "A", 0, "-", "-", "-"},
    {"x([", "A", 0, "-", "-", "-"},
    {"x(", "A", 0, "-", "-", "-"},
    {"x]", "A", 0, "-", "-", "-"},
    {"])([A=1])", "A", 0, "1", "1", "1"},
};

TEST(CmdLineParserTest, Lookups) {
    const common::CmdLineParser parser;
    for (const Case& one : kCases) {
        SCOPED_TRACE(std::string(one.commandLine) + " / " + one.name + " / " + std::to_string(one.index));
        std::string text = "prefix:";
        const bool gotText = parser.ConfigGetString(one.commandLine, one.name, one.index, text);
        EXPECT_EQ(gotText ? text : "-", std::string(one.text) == "-" ? "-" : "prefix:" + std::string(one.text));
        long number = 99;
        const bool gotNumber = parser.ConfigGetLong(one.commandLine, one.name, one.index, number);
        EXPECT_EQ(gotNumber ? std::to_string(number) : "-", one.number);
        if (!gotNumber) {
            EXPECT_EQ(number, 99);
        }
        bool flag = true;
        const bool gotFlag = parser.ConfigGetBool(one.commandLine, one.name, one.index, flag);
        EXPECT_EQ(gotFlag ? std::string(flag ? "1" : "0") : "-", one.flag);
    }
}

TEST(CmdLineParserTest, MissingTexts) {
    const common::CmdLineParser parser;
    std::string text;
    long number = 0;
    bool flag = false;
    EXPECT_FALSE(parser.ConfigGetString(nullptr, "A", 0, text));
    EXPECT_FALSE(parser.ConfigGetString("([A=1])", nullptr, 0, text));
    EXPECT_FALSE(parser.ConfigGetLong(nullptr, "A", 0, number));
    EXPECT_FALSE(parser.ConfigGetBool("([A=1])", nullptr, 0, flag));
    EXPECT_EQ(text, "");
}

} // namespace
