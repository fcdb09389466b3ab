// The texts of resource files: string files, the "Strings" chunk and the
// reads by key and by id.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "basekit/resources/stringlist.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/resources/resdata.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// Texts live in two places: the ids belong to a CResData, while the list behind the keys is shared
// by the whole program. That list is cleared before and after each test, so that no key is left
// over from another one.
class ResStringsTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
    }
    void TearDown() override {
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        FoundationTest::TearDown();
    }
    // Returns the whole log, for searches as well as for the output of a failed check.
    static std::string Log() { return ReadFile("logs/log.txt"); }
};

// Texts are entered in the order of the string files and then from the file's own chunk, and a
// later text replaces an earlier one of the same key.
TEST_F(ResStringsTest, StringFilesComeFirstAndTheFileOwnChunkLast) {
    // An entry holds an id, a text and, if wanted, a second text.
    WriteFile("first.str",
              "{ = Strings\n"
              " ; a comment\n"
              " TXT_HELLO = 1, \"Hello from file one\"\n"
              " TXT_ONLY_FILE = 2, \"Only in files\", \"second text\"\n"
              " TXT_TWICE = 3, one\n"
              "}\n");
    WriteFile("second.str", "{ = Strings\n TXT_TWICE = 30, two\n TXT_ONLY_FILE = 2, \"Later file\"\n}\n");
    // first.str stays as written while second.str goes through xCryptFile, so the load has to read
    // both forms.
    ASSERT_TRUE(xCryptFile("second.str"));
    // File stands here twice and both entries are read, in this order. The entry with an empty
    // name is passed over without failing the load.
    WriteFile("main.xrs",
              "{ = StringFiles\n"
              " File = first.str\n"
              " Skipped = \"\"\n"
              " File = second.str\n"
              "}\n"
              "{ = Strings\n"
              " TXT_HELLO = 4, \"Hello from the resource file\", Second\n"
              " TXT_OWN = 5, \"Own text\"\n"
              "}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("main.xrs"), 1) << Log();

    // An id leads to a key and the key to its latest text. TXT_HELLO was entered with id 1 and
    // later with id 4, so both ids give the text of the resource file; 3 and 30 meet at TXT_TWICE
    // in the same way.
    const struct {
        long id;
        const char* text;
        const char* second;
    } cases[] = {
        {1, "Hello from the resource file", "Second"},
        {4, "Hello from the resource file", "Second"},
        {2, "Later file", ""},  // the later string file replaced both texts
        {3, "two", ""},
        {30, "two", ""},
        {5, "Own text", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resources.GetResString(c.id), c.text) << c.id;
        EXPECT_EQ(resources.GetSecondResString(c.id), c.second) << c.id;
    }
    EXPECT_EQ(resources.GetResString("TXT_OWN", "default"), "Own text");
    EXPECT_EQ(resources.GetSecondResString("TXT_HELLO", nullptr), "Second");

    // Unknown ids and keys.
    EXPECT_EQ(resources.GetResString(99), "");
    // A null default is allowed and gives an empty text.
    EXPECT_EQ(resources.GetResString(99, nullptr), "");
    EXPECT_EQ(resources.GetResString(99, "fallback"), "fallback");
    EXPECT_EQ(resources.GetResString("TXT_NONE", nullptr), "");
    EXPECT_EQ(resources.GetResString("TXT_NONE", "fallback"), "fallback");
    // The key exists but has no second text, and that counts as not found: the default is
    // returned.
    EXPECT_EQ(resources.GetSecondResString("TXT_OWN", "fallback"), "fallback");
    EXPECT_EQ(resources.GetResString(nullptr, "fallback"), "fallback");

    // The chunk is gone from the container; the texts stay after Free.
    resources.MainChunk();
    // MainChunk goes back to the top level first, because the search starts from the current
    // chunk.
    EXPECT_FALSE(resources.FindSubChunk("Strings"));
    resources.Free();
    // Free drops the ids, so id 5 finds nothing, while the key is still answered from the shared
    // list.
    EXPECT_EQ(resources.GetResString(5), "");
    EXPECT_EQ(resources.GetResString("TXT_OWN", nullptr), "Own text");
}

// Both files use the same id and the same key, so each read has to be answered for the database it
// is made on.
TEST_F(ResStringsTest, TwoResourceFilesKeepTheirOwnTextOfOneKey) {
    WriteFile("a.xrs", "{ = Strings\n TXT_TITLE = 1, \"Title A\"\n}\n");
    WriteFile("b.xrs", "{ = Strings\n TXT_TITLE = 1, \"Title B\"\n}\n");
    CResData a;
    CResData b;
    ASSERT_EQ(a.Load("a.xrs"), 1);
    ASSERT_EQ(b.Load("b.xrs"), 1);
    EXPECT_EQ(a.GetResString(1), "Title A");
    EXPECT_EQ(b.GetResString(1), "Title B");
    EXPECT_EQ(b.GetResString("TXT_TITLE", nullptr), "Title B");

    // A text of the global list wins over both and is not replaced.
    ResourceStrings::StringListManager::GetSharedInstance().SetString("TXT_TITLE", "Global", "");
    WriteFile("b.xrs", "{ = Strings\n TXT_TITLE = 1, \"Title B2\"\n}\n");
    ASSERT_EQ(b.Load("b.xrs"), 1);
    // Loading b again brought in "Title B2", but the global text still comes first.
    EXPECT_EQ(b.GetResString(1), "Global");
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    // With the list cleared, neither "Global" nor "Title B2" is left, and id 1 gives an empty
    // text.
    EXPECT_EQ(b.GetResString(1), "");
}

TEST_F(ResStringsTest, BrokenStringFilesFailTheLoad) {
    // The first three string files cannot be loaded at all: missing, empty or unreadable. The last
    // two load but hold a bad entry, one with an id that is no number and one without a text.
    const struct {
        const char* content;  // of the string file; null: no file
        const char* message;
    } cases[] = {
        {nullptr, "Unable to load stringsfile: \"texts.str\""},
        {"", "Unable to load stringsfile: \"texts.str\""},
        {"K = \x01\n", "Unable to load stringsfile: \"texts.str\""},
        {"{ = Strings\n TXT_A = x, text\n}\n", "Unable to get id/string for \"TXT_A\""},
        {"{ = Strings\n TXT_A = 1\n}\n", "Unable to get id/string for \"TXT_A\""},
    };
    WriteFile("main.xrs", "{ = StringFiles\n File = texts.str\n}\n");
    for (const auto& c : cases) {
        std::remove("texts.str");
        // The log is removed for each case, or the searches below could match the messages of the
        // case before.
        std::remove("logs/log.txt");
        if (c.content) WriteFile("texts.str", c.content);
        CResData resources;
        EXPECT_EQ(resources.Load("main.xrs"), 0) << c.message;
        const std::string log = Log();
        const size_t message = log.find(c.message);
        ASSERT_NE(message, std::string::npos) << c.message;
        // The messages must come in order, from the detail to the summary. The search starts one
        // character after the first match, so in the first three cases, where both texts are the
        // same, the line has to be logged twice.
        const size_t stringsfile = log.find("Unable to load stringsfile: \"texts.str\"", message + 1);
        ASSERT_NE(stringsfile, std::string::npos) << log;
        // The closing summary has an "s" where the line before has a colon, so the two cannot be
        // mistaken for each other.
        EXPECT_NE(log.find("Unable to load stringsfiles", stringsfile), std::string::npos) << log;
    }

    // TXT_A is complete and TXT_B has no values, so the load fails at the second entry.
    WriteFile("own.xrs", "{ = Strings\n TXT_A = 1, text\n TXT_B\n}\n");
    CResData resources;
    EXPECT_EQ(resources.Load("own.xrs"), 0);
    EXPECT_NE(Log().find("Unable to get id/string for \"TXT_B\""), std::string::npos);
    EXPECT_EQ(resources.GetResString(1), "text");  // entered before the failure
}

} // namespace
