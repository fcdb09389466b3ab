/*
 * Feeds small configuration texts through the loader and compares the printed form of the
 * resulting entries, so one expected string checks both reading and printing. The helpers write
 * the text to a file, load it and print its main chunk, and a failed load shows up as the store
 * error. Items and chunks defined with "%" outlive the file object that defined them, so a later
 * load in the same test can refer to them. The limits on line length, nesting and substitution are
 * tested on both sides of the bound.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/logging/log.h"
#include "tests/wirekit/configtest.h"
#include "wirekit/config/globalsymbols.h"

namespace {

using configtest::Load;
using configtest::Main;
using configtest::Printed;
using configtest::StoreError;
using zr2::config::CChunk;
using zr2::config::kMaxDepth;

class ConfigParseTest : public FoundationTest {};

// Puts one item inside the given number of open chunks. Nested(2) gives "{ = c", "{ = c", "x = 1",
// "}", "}", a line each, so the parameter equals the depth of the innermost chunk.
std::string Nested(uint32_t levels, const std::string& opening = "{ = c") {
    std::string text;
    for (uint32_t i = 0; i < levels; ++i) text += opening + "\n";
    text += "x = 1\n";
    for (uint32_t i = 0; i < levels; ++i) text += "}\n";
    return text;
}

TEST_F(ConfigParseTest, ReadsAndPrintsItemsAndValues) {
    // The printed form is normalized rather than a copy of the input. An empty value between
    // commas is kept, a trailing one is dropped, a tab outside an array becomes a space, and a
    // space between characters inside an array disappears, so "{1 2}" becomes "{ 12 }".
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"key = a, , b", " key = a, , b\n"},
        {"key = a,", " key = a\n"},
        {"key = ,a", " key = , a\n"},
        {"key =", " key = \n"},
        {"key = \"x, y\", z", " key = \"x, y\", z\n"},
        {"key = \"a\\\"b{,\" , c", " key = \"a\\\"b{,\", c\n"},
        {"key = \\\"a", " key = \\\"a\n"},
        {"key = a;b", " key = a\n"},
        {"key = a\tb", " key = a b\n"},
        {"key = {1, 2}, 3", " key = { 1, 2 }, 3\n"},
        {"key = {1 2}", " key = { 12 }\n"},
        {"key = { {a, b}, c,, }", " key = { { a, b }, c }\n"},
        {"key = {}", " key = {  }\n"},
        // The character after an array's "}" goes with it.
        {"key = {1}x, 2", " key = { 1 }, , 2\n"},
        {"key = {1},2", " key = { 1 }, 2\n"},
        {"  Key Name  =  v  ; comment", " Key Name = v\n"},
        {"= 1", "  = 1\n"},
        // CRs anywhere, blank lines and comment lines.
        {"\r\n; comment\n \t \nk\r = 1\r\n", " k = 1\n"},
        // Chunks: header pieces after the name are only looked at for includes.
        {"{ = Servers, x\nport = 1\n{x = Inner\nhost = h\n}\n}\nafter = 2",
         "{ = Servers\n\t port = 1\n\t{ = Inner\n\t\t host = h\n\t}\n}\n\n after = 2\n"},
        // "[" or "]" end the chunk; a top-level "}" ends the file.
        {"{ = A\nx = 1\n[B]\ny = 2\n", "{ = A\n\t x = 1\n}\n\n y = 2\n"},
        {"a = 1\n}\nb = 2\n", " a = 1\n"},
        {"a = 1\n]\nb = 2\n", " a = 1\n"},
        {"{ = , a\n}", "{ = a\n}\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Printed(c.text), c.printed) << c.text;
}

TEST_F(ConfigParseTest, SyntaxErrorsAreTheStoreError) {
    // A reference to an unknown symbol or chunk fails the whole load, while asking CGlobalSymbols
    // directly for an unknown symbol gives an empty text.
    const char* cases[] = {
        "key = x{1}", "key = {1", "key = }", "key = {a{1}}", "key = \"abc", "no equals sign", "%",
        "{", "{ =", "{ = ;x", "{ = ,",
        "key = \"a;b\"",  // ';' cuts the line before quotes are seen
        "{ = A, <--NotDefinedChunkP1-->", "key = <--NotDefinedSymbolP1-->",
    };
    for (const char* text : cases) EXPECT_TRUE(StoreError([&] { Printed(text); })) << text;
}

TEST_F(ConfigParseTest, EntriesBeforeAnErrorStay) {
    testenv::WriteFile("t.cfg", "a = 1\n{ = C\nb = 2\nbroken\n");
    // The file object is made here because the Load helper would destroy its own when the error is
    // thrown, and the entries read before it would be gone.
    zr2::config::CConfigFile file;
    EXPECT_TRUE(StoreError([&] { file.Load("t"); }));
    std::string out;
    Main(file).Print(out);
    // The item before the chunk was complete and stays. Chunk C was still open when "broken"
    // failed, so neither it nor its item b appears.
    EXPECT_EQ(out, " a = 1\n");
}

TEST_F(ConfigParseTest, LinesHoldAtMost2046Characters) {
    // The prefix "k = " takes 4 characters, which leaves 2042 for the value. The limit excludes
    // the newline and also holds for a last line without one.
    const std::string longest = "k = " + std::string(2042, 'v');
    ASSERT_EQ(longest.size(), 2046u);
    EXPECT_EQ(Printed(longest + "\nz = 1\n"), " " + longest + "\n z = 1\n");
    EXPECT_EQ(Printed(longest), " " + longest + "\n");
    EXPECT_TRUE(StoreError([&] { Printed(longest + "v\nz = 1\n"); }));
    EXPECT_TRUE(StoreError([&] { Printed(longest + "v"); }));
    EXPECT_TRUE(StoreError([] { Load("", "missing-name"); }) == false);  // an empty file reads
    EXPECT_TRUE(StoreError([] {
        zr2::config::CConfigFile file;
        file.Load("not-there");
    }));
}

TEST_F(ConfigParseTest, GlobalSymbolsAreQuotedAndIncluded) {
    testenv::EnableLogging();
    // The first definition wins: the second %SymP1 is still printed as an entry of the file, but y
    // gets "1, 2" like x. The reference "symp1" shows that the lookup ignores case.
    EXPECT_EQ(Printed("%SymP1 = 1, 2\nx = <--symp1-->\n%SymP1 = 9\ny = <--SymP1-->\n"),
              "%SymP1 = 1, 2\n x = 1, 2\n%SymP1 = 9\n y = 1, 2\n");
    EXPECT_NE(testenv::ReadFile("logs/log.txt")
                  .find("config.globalsymbols - DEBUG CGlobalSymbols::InternalAdd: Symbol '%SymP1 = 9\n' already defined."),
              std::string::npos);
    EXPECT_TRUE(CGlobalSymbols::HasSymbols());
    // The stored text has a space on both sides. That is why %CP1 below inserts " <-- " and y
    // prints as "<-- XP1-->", with a space that its source line doesn't have.
    EXPECT_EQ(CGlobalSymbols::GetValueText("SYMP1"), " 1, 2 ");
    EXPECT_EQ(CGlobalSymbols::GetValueText("NoSuchSymbolP1"), "");

    // A reference after a long one with a short value is still replaced,
    // and inserted text is not searched again.
    EXPECT_EQ(Printed("%AVeryLongSymbolNameP1 = v\n%BP1 = w\n%CP1 = <--\n"
                      "x = <--AVeryLongSymbolNameP1-->,<--BP1-->\ny = <--CP1-->XP1-->\n"),
              "%AVeryLongSymbolNameP1 = v\n%BP1 = w\n%CP1 = <--\n x = v, w\n y = <-- XP1-->\n");

    // Included entries stand before the chunk's own, one level below it.
    EXPECT_EQ(Printed("%{ = BaseP1\na = 1\n{ = Sub\nb = 2\n}\n}\n"
                      "{ = Outer\n{ = Child, <--BaseP1-->, <--BaseP1-->\nc = 3\n}\n}\n"),
              "{ = BaseP1\n\t a = 1\n\t{ = Sub\n\t\t b = 2\n\t}\n}\n\n"
              "{ = Outer\n\t{ = Child\n\t\t a = 1\n\t\t{ = Sub\n\t\t\t b = 2\n\t\t}\n"
              "\t\t a = 1\n\t\t{ = Sub\n\t\t\t b = 2\n\t\t}\n\t\t c = 3\n\t}\n}\n\n");
    // The two entries are the item a and the chunk Sub; b belongs to Sub and isn't counted here.
    // Including the chunk twice above has not changed it.
    const CChunk* base = CGlobalSymbols::FindChunk("baseP1");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetEntries().size(), 2u);
    EXPECT_EQ(CGlobalSymbols::FindChunk("SymP1"), nullptr);  // an item, not a chunk
}

TEST_F(ConfigParseTest, DumpsEntriesAndValues) {
    auto file = Load("{ = Servers\nport = 1, {a, {b}}\n{ = Inner\n}\n}\n%LongItemNameOfMoreThan18 = \"q\"\n");
    std::string out;
    Main(*file).Dump(out);
    // The number in a chunk row is its depth, with the main chunk at 0. Item names are cut to 18
    // characters, which turns LongItemNameOfMoreThan18 into LongItemNameOfMore.
    EXPECT_EQ(out,
              "[  Chunk,   None] [0,       MainChunk]\n"
              "[  Chunk,   None] [1,         Servers]\n"
              "[   Item,   None] [              port] [1] {[a] {[b] } } \n"
              "[  Chunk,   None] [2,           Inner]\n"
              "[   Item, Symbol] [LongItemNameOfMore] [\"q\"] \n");
}

TEST_F(ConfigParseTest, ClonesAreDeepAndNamesIgnoreCase) {
    auto file = Load("{ = Servers\nPort = 1, {a}\n{ = Inner\nx = 2\n}\n}\n");
    const CChunk& servers = static_cast<const CChunk&>(*Main(*file).GetEntries().at(0));
    std::unique_ptr<zr2::config::CEntry> copy = servers.Clone();
    EXPECT_TRUE(copy->IsNamed("SERVERS"));
    EXPECT_TRUE(copy->IsSameEntry(servers));
    // Destroys the original tree, so the print below works only if the copy owns its nested
    // entries and values. The reference servers dangles from here on, so comparisons with it must
    // come before.
    file.reset();
    std::string out;
    copy->Print(out);
    EXPECT_EQ(out, "{ = Servers\n\t Port = 1, { a }\n\t{ = Inner\n\t\t x = 2\n\t}\n}\n\n");
    const auto& entries = static_cast<const CChunk&>(*copy).GetEntries();
    EXPECT_TRUE(entries.at(0)->IsNamed("port"));
    EXPECT_FALSE(entries.at(0)->IsSameEntry(*entries.at(1)));
    // An array and a plain value differ even when both hold "a", and the answer must be the same
    // from either side.
    EXPECT_FALSE(zr2::config::CArray("{a}").IsEqual(zr2::config::CAlphaNum("a")));
    EXPECT_FALSE(zr2::config::CAlphaNum("a").IsEqual(zr2::config::CArray("{a}")));
}

TEST_F(ConfigParseTest, NestingIsBounded) {
    EXPECT_FALSE(StoreError([] { Printed(Nested(kMaxDepth)); }));
    EXPECT_TRUE(StoreError([] { Printed(Nested(kMaxDepth + 1)); }));
    // Deep input fails without exhausting the stack.
    EXPECT_TRUE(StoreError([] { Printed(Nested(100000)); }));
    EXPECT_TRUE(StoreError([] { Printed(Nested(100000, "%{ = s")); }));

    // Nested arrays have the same bound as nested chunks: kMaxDepth pairs of braces pass and one
    // more pair fails.
    std::string arrays = std::string(kMaxDepth, '{') + "1" + std::string(kMaxDepth, '}');
    EXPECT_FALSE(StoreError([&] { Printed("k = " + arrays); }));
    EXPECT_TRUE(StoreError([&] { Printed("k = {" + arrays + "}"); }));
    EXPECT_TRUE(StoreError([] { Printed("k = " + std::string(1000, '{') + std::string(1000, '}')); }));

    // Included chunks count with the depth they land at.
    std::string deep = "%" + Nested(kMaxDepth, "{ = DeepP1");
    // An include brings in the entries of DeepP1, not DeepP1 itself, so kMaxDepth - 1 levels land
    // below Top and the deepest is at kMaxDepth. Below Outer and In the same entries reach
    // kMaxDepth + 1 and fail. That second load relies on DeepP1 still being known from this one.
    EXPECT_FALSE(StoreError([&] { Printed(deep + "{ = Top, <--DeepP1-->\n}\n"); }));
    EXPECT_TRUE(StoreError([&] { Printed("{ = Outer\n{ = In, <--DeepP1-->\n}\n}\n"); }));
}

TEST_F(ConfigParseTest, SubstitutedLinesAreBounded) {
    const std::string symbol = "%BigP1 = " + std::string(2000, 'a') + "\n";
    std::string fits = "x = ", tooLong = "x = ";
    // The bound is on the line after substitution: 20 references give about 40000 characters and
    // pass, 40 give about 80000 and fail. As written, the longer line has just 444 characters, far
    // below the limit for lines read from a file.
    for (int i = 0; i < 20; ++i) fits += "<--BigP1-->";
    for (int i = 0; i < 40; ++i) tooLong += "<--BigP1-->";
    EXPECT_FALSE(StoreError([&] { Printed(symbol + fits); }));
    EXPECT_TRUE(StoreError([&] { Printed(tooLong); }));
}

} // namespace
