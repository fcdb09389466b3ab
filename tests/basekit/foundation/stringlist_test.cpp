/*
 * Checks the string tables: a StringList maps keys to texts and second texts, and a
 * StringListManager keeps such lists by lower-cased name, with the list named "" as the global
 * one. Both are read from and written to a bracketed text form with sorted keys. A lookup through
 * the manager tries the global list before the named one and then expands references in angle
 * brackets, within limits on cycles, depth, count and length. Lookups can also add entries, which
 * then show up in the written form.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/resources/stringlist.h"
#include "tests/support/testenv.h"

namespace {

using ResourceStrings::StringList;
using ResourceStrings::StringListManager;

TEST(StringList, ReadsPairsAndReportsLeftovers) {
    // Text before a bracket is skipped, and a text runs to the next "]", so "[a][x[y]" holds the
    // text "x[y". A key without a complete text is dropped and makes the result false, but pairs
    // read before it stay. For a repeated key the last text counts.
    struct Case {
        const char* text;
        bool ok;
        const char* written;  // ToString afterwards
    } cases[] = {
        {"", true, ""},
        {"[a][x][b][y]", true, "[a][x][b][y]"},
        {"[b][y][a][x] word", false, "[a][x][b][y]"},
        {"junk[a][x]\n[b][y]", true, "[a][x][b][y]"},
        {"[a][x[y]", true, "[a][x[y]"},
        {"[a][x][b]", false, "[a][x]"},
        {"[a]", false, ""},
        {"[a][", false, ""},
        {"]", false, ""},
        {"[a][x][a][z]", true, "[a][z]"},
        // An empty key is ignored, an empty text kept.
        {"[][x][k][]", true, "[k][]"},
    };
    for (const Case& c : cases) {
        StringList list;
        EXPECT_EQ(list.FromString(c.text), c.ok) << c.text;
        EXPECT_EQ(list.ToString(), c.written) << c.text;
    }
}

TEST(StringList, LookupFallsBackToTheEmptyKeyAndCreatesIt) {
    StringList list;
    list.SetString("a", "x");
    list.SetSecondString("a", "second");
    EXPECT_EQ(list.GetString("a"), "x");
    EXPECT_EQ(list.GetSecondString("a"), "second");
    EXPECT_TRUE(list.IsSecondEmpty() == false);
    EXPECT_EQ(list.GetString("missing"), "");
    // The lookup made the empty-key entry; it is part of the text form.
    EXPECT_EQ(list.ToString(), "[][][a][x]");
    // Setting a text for the empty key does nothing, so the entry that failed lookups fall back to
    // stays empty.
    list.SetString("", "ignored");
    EXPECT_EQ(list.GetString(""), "");

    StringList empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.IsSecondEmpty());
}

TEST(StringList, MergeKeepsOwnNonEmptyTexts) {
    StringList own, other;
    own.SetString("a", "own");
    own.SetString("b", "");
    own.SetSecondString("s", "second");
    other.SetString("a", "other");
    other.SetString("b", "filled");
    other.SetString("c", "new");
    // Merge returns a new list and leaves both sides as they are. An own text that is empty counts
    // as absent, so b is filled from the other list. Second texts are not carried over.
    StringList merged = own.Merge(other);
    EXPECT_EQ(merged.ToString(), "[a][own][b][filled][c][new]");
    EXPECT_TRUE(merged.IsSecondEmpty());
    EXPECT_EQ(own.ToString(), "[a][own][b][]");
}

class StringListManagerTest : public FoundationTest {
protected:
    StringListManager manager;
};

TEST_F(StringListManagerTest, ReadsListsWithLowerCasedNames) {
    EXPECT_TRUE(manager.FromString("[Menu][[ok][OK][cancel][Cancel]]"));
    EXPECT_EQ(manager.GetString("ok", "MENU"), "OK");
    EXPECT_EQ(manager.GetString("cancel", "menu"), "Cancel");
    // The lookups made the global list with its empty-key entry.
    EXPECT_EQ(manager.ToString(), "[][[][]][menu][[cancel][Cancel][ok][OK]]");
}

TEST_F(StringListManagerTest, ReaderResults) {
    // A list body ends at "]]", which is why "[a][[k][v]" is incomplete and adds no list. Text
    // left after the last list makes the result false, but the lists already read stay.
    struct Case {
        const char* text;
        bool ok;
        const char* written;
    } cases[] = {
        {"", true, ""},
        {"[a][[k][v]][B][[x][y]]", true, "[a][[k][v]][b][[x][y]]"},
        // The list's own reader result does not count.
        {"[a][[k][v] tail]]", true, "[a][[k][v]]"},
        {"[a][[k][v]] [b]", false, "[a][[k][v]]"},
        {"[a][[k][v]", false, ""},
        {"[a]", false, ""},
        // Empty lists as the writer gives them, also before another list.
        {"[a][][b][[k][v]]", true, "[a][][b][[k][v]]"},
        {"[a][]", true, "[a][]"},
    };
    for (const Case& c : cases) {
        StringListManager m;
        EXPECT_EQ(m.FromString(c.text), c.ok) << c.text;
        EXPECT_EQ(m.ToString(), c.written) << c.text;
    }
}

TEST_F(StringListManagerTest, GlobalListWinsAndListsAreMerged) {
    manager.SetString("ok", "Global OK", "");
    manager.SetString("ok", "Menu OK", "Menu");
    manager.SetString("only", "Menu only", "menu");
    manager.SetString("g", "Global only", "");
    EXPECT_EQ(manager.GetString("ok", "menu"), "Global OK");
    EXPECT_EQ(manager.GetString("only", "MENU"), "Menu only");
    EXPECT_EQ(manager.GetString("g", "other"), "Global only");
    EXPECT_EQ(manager.GetString("missing", "menu"), "");

    manager.SetSecondString("ok", "second", "menu");
    EXPECT_EQ(manager.GetSecondString("ok", "Menu"), "second");

    // The order is reversed here: the merged list keeps the named list's own "Menu OK", while
    // GetString above gave "Global OK". The empty key comes from the lookups that missed in the
    // global list.
    EXPECT_EQ(manager.GetStringList("MENU").ToString(),
              "[][][g][Global only][ok][Menu OK][only][Menu only]");
    manager.Clear();
    EXPECT_EQ(manager.ToString(), "");
}

TEST_F(StringListManagerTest, ExpandsReferences) {
    // A backslash counts just when it stands directly before "<". In the third case the first of
    // two backslashes is therefore kept and the second makes "<b>" literal. A "<" without a later
    // ">" is plain text, and a key found nowhere expands to nothing.
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"Hello <b>", "Hello World"},
        {"Hello \\<b>", "Hello <b>"},
        {"\\\\<b>", "\\<b>"},
        {"<b><b>!", "WorldWorld!"},
        {"<nested>", "[World]"},
        {"a < b", "a < b"},
        {"<b> < b", "World < b"},
        {"<missing>|", "|"},
        {"x>y<b", "x>y<b"},
        {"<<b>", ""},  // the key is "<b"
        {"<from global>", "G"},
    };
    manager.SetString("b", "World", "m");
    manager.SetString("nested", "[<b>]", "m");
    manager.SetString("from global", "G", "");
    for (const Case& c : cases) {
        manager.SetString("a", c.text, "m");
        EXPECT_EQ(manager.GetString("a", "M"), c.expanded) << c.text;
    }
    // References of a second text resolve through the primary texts.
    manager.SetSecondString("s", "<b>", "m");
    EXPECT_EQ(manager.GetSecondString("s", "m"), "World");
}

TEST_F(StringListManagerTest, CyclesStopWithTheTextAsItStands) {
    testenv::EnableLogging();
    manager.SetString("self", "x<self>y", "m");
    manager.SetString("a", "A<b>", "m");
    manager.SetString("b", "B<a>", "m");
    EXPECT_EQ(manager.GetString("self", "m"), "x<self>y");
    // Expanding a gives "A" and then b, which gives "B" and a reference to a. As a is still being
    // expanded, that reference is left in place, giving "AB<a>".
    EXPECT_EQ(manager.GetString("a", "m"), "AB<a>");
    EXPECT_EQ(manager.GetString("b", "m"), "BA<b>");
    // The same key twice side by side is no cycle.
    manager.SetString("twice", "<c><c>", "m");
    manager.SetString("c", "C", "m");
    // What matters is the chain of keys being expanded, not the keys seen so far; the first c is
    // finished when the second one starts.
    EXPECT_EQ(manager.GetString("twice", "m"), "CC");
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("reference <self> in list \"m\" leads back"),
              std::string::npos);
}

TEST_F(StringListManagerTest, ExponentialGrowthIsCapped) {
    // k0 = "<k1><k1>", k1 = "<k2><k2>", ...: 2^30 leaves without a cycle.
    for (int i = 0; i < 30; ++i) {
        std::string next = "<k" + std::to_string(i + 1) + ">";
        manager.SetString("k" + std::to_string(i), next + next, "m");
    }
    // Full expansion would give 2^30 leaves of 16 characters, 2^34 in all. References are followed
    // from the left, so the text starts with a complete leaf, and those past the allowed count
    // stay as written.
    manager.SetString("k30", "0123456789abcdef", "m");
    std::string text = manager.GetString("k0", "m");
    EXPECT_LE(text.size(), StringListManager::kMaxCompiledLength);
    EXPECT_EQ(text.compare(0, 16, "0123456789abcdef"), 0);
    EXPECT_NE(text.find("<k"), std::string::npos);  // the references beyond the count

    // Deeper than the depth limit, the reference stays as it stands.
    for (int i = 0; i < 40; ++i) {
        manager.SetString("d" + std::to_string(i), "<d" + std::to_string(i + 1) + ">", "m");
    }
    manager.SetString("d40", "leaf", "m");
    EXPECT_EQ(manager.GetString("d0", "m"),
              "<d" + std::to_string(StringListManager::kMaxReferenceDepth) + ">");
    // From d10 it is 30 references to the leaf, which the depth limit allows; the 40 from d0 are
    // too many.
    EXPECT_EQ(manager.GetString("d10", "m"), "leaf");

    // With empty leaves the output stays small but the work is bounded too.
    manager.SetString("k30", "", "m");
    EXPECT_LT(manager.GetString("k0", "m").size(), StringListManager::kMaxCompiledLength);
}

TEST_F(StringListManagerTest, LongExpansionIsCutAtTheLimit) {
    manager.SetString("big", std::string(StringListManager::kMaxCompiledLength - 2, 'x'), "m");
    // The first reference brings all but 2 characters of the limit, so the second is cut after 2.
    manager.SetString("top", "<big><big>", "m");
    std::string text = manager.GetString("top", "m");
    EXPECT_EQ(text.size(), StringListManager::kMaxCompiledLength);
    // A stored text longer than the limit is never cut by itself.
    std::string huge(StringListManager::kMaxCompiledLength + 10, 'y');
    manager.SetString("huge", huge + "<missing>", "m");
    EXPECT_EQ(manager.GetString("huge", "m"), huge);
}

TEST(StringListManagerShared, OneInstance) {
    EXPECT_EQ(&StringListManager::GetSharedInstance(), &StringListManager::GetSharedInstance());
}

} // namespace
