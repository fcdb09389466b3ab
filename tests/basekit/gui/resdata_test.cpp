// The resource database: preprocessing, the setup of the tables, defines,
// values, expressions and archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/resources/virtualfilemanager.h"
#include "basekit/resources/resdata.h"
#include "platform/fs.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// Makes three inherited functions callable from the tests, so that include expansion, text reading
// and flag parsing can be checked without loading a whole resource file.
class Resources : public CResData {
public:
    using CResData::GetData;
    using CResData::PreprocessFile;
    using CResData::ReadResourceText;
};

// Runs each test with logging on, since many failures can be told apart only by their message.
// Tests write small resource files into the current folder and either load them or look at the
// expanded text through Expand().
class ResDataTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    static bool Logged(const std::string& line) {
        return ReadFile("logs/log.txt").find("gui.control.resdata - ERROR " + line) != std::string::npos;
    }
    // Uses a new database for each call, so no state carries over. The marker "<failed>" tells a
    // failure from a file that expands to nothing.
    static std::string Expand(const char* file) {
        Resources resources;
        std::string text;
        return resources.PreprocessFile(file, text) ? text : "<failed>";
    }
};

TEST_F(ResDataTest, IncludesExpandInPlaceInEveryWrittenForm) {
    platform::MakeDirectory("sub");
    WriteFile("sub/Part.xrs", "[part]");
    // Including one file twice side by side is no cycle. The spellings differ in case from the
    // file on disk, and both find it.
    WriteFile("twice.xrs", "<#INCLUDE[sub/part.xrs]#include[\"SUB/PART.XRS\"]>");
    EXPECT_EQ(Expand("twice.xrs"), "<[part][part]>");

    // Expansion works on the raw text, before comments or quoted strings are recognised, so a
    // directive inside either is replaced as well.
    const struct {
        const char* directive;
        const char* expanded;
    } cases[] = {
        {"#INCLUDE[sub/Part.xrs]", "[part]"},
        {"#include[\"sub/Part.xrs\"]", "[part]"},
        {"#Include['sub\\part.XRS']", "[part]"},
        {"#INCLUDE[\"sub/Part.xrs\" trailing]", "[part]"},    // the name ends at the quote
        {"; #INCLUDE[sub/Part.xrs] in a comment", "; [part] in a comment"},
        {"K = \"#INCLUDE[sub/Part.xrs]\"", "K = \"[part]\""},
    };
    for (const auto& c : cases) {
        WriteFile("one.xrs", c.directive);
        EXPECT_EQ(Expand("one.xrs"), c.expanded) << c.directive;
    }

    // Blanks belong to the name; a nested include is expanded in the file
    // that holds it.
    WriteFile("a b.xrs", "x#INCLUDE[sub/Part.xrs]y");
    WriteFile("outer.xrs", "#INCLUDE[a b.xrs]#INCLUDE[a b.xrs]");
    EXPECT_EQ(Expand("outer.xrs"), "x[part]yx[part]y");
}

TEST_F(ResDataTest, BrokenIncludesFail) {
    WriteFile("self.xrs", "#INCLUDE[self.xrs]");
    WriteFile("A.xrs", "#INCLUDE[b.xrs]");
    // Closes a cycle with A.xrs under another spelling: other case, a backslash and a leading dot.
    // Comparing the names as written would miss it.
    WriteFile("b.xrs", "#INCLUDE[.\\a.XRS]");
    WriteFile("open.xrs", "#INCLUDE[b.xrs");
    WriteFile("missing.xrs", "#INCLUDE[nothing.xrs]");
    for (const char* file : {"self.xrs", "A.xrs", "open.xrs", "missing.xrs"}) {
        EXPECT_EQ(Expand(file), "<failed>") << file;
        // This message names the file that was asked for. The cause, such as a cycle or a missing
        // bracket, is logged in a line of its own and checked after the loop.
        EXPECT_TRUE(Logged(std::string("CNDRX::PreprocessFile - Failed to process include directives for file ") +
                           file + "\n"))
            << file;
    }
    EXPECT_TRUE(Logged("CResData::ProcessIncludeDirectives - Cyclic includes not allowed"));
    EXPECT_TRUE(Logged("CResData::ProcessIncludeDirectives - Malformed include directive"));
    EXPECT_TRUE(Logged("CNDRX::ProcessIncludeDirectives: Unable to read file nothing.xrs"));
    EXPECT_EQ(Expand("absent.xrs"), "<failed>");
    EXPECT_TRUE(Logged("CNDRX::PreprocessFile - Failed to read file absent.xrs\n"));

    CResData resources;
    EXPECT_EQ(resources.Load("self.xrs"), 0);
    EXPECT_TRUE(Logged("CResData::Load - Preprocessing of \"self.xrs\" failed."));
}

TEST_F(ResDataTest, IncludesReachNoFileOutsideTheProgramFolder) {
    // The test folder's own name, reached from two levels above it.
    const std::filesystem::path here = std::filesystem::current_path();
    // From folder P/T this gives ../../P/T/x.xrs, which leads back to the x.xrs written below. The
    // target exists, so a failure comes from the path taken and not from a missing file.
    const std::string climbing =
        "../../" + here.parent_path().filename().string() + "/" + here.filename().string() + "/x.xrs";
    WriteFile("x.xrs", "[x]");
    platform::MakeDirectory("sub");
    platform::MakeDirectory("xrs");
    // Absolute paths with either slash, the absolute path of the test folder itself, and two
    // relative paths that leave the folder on the way. The last one enters sub, then climbs two
    // levels.
    for (const std::string& name : {std::string("/etc/passwd"), std::string("\\etc\\passwd"), here.string() + "/x.xrs",
                                    climbing, std::string("sub/../../x.xrs")}) {
        WriteFile("hostile.xrs", "#INCLUDE[" + name + "]");
        EXPECT_EQ(Expand("hostile.xrs"), "<failed>") << name;
        EXPECT_TRUE(Logged("CResData::ProcessIncludeDirectives - Include outside the resource folders refused: " + name))
            << name;
    }

    // Inside the folder every written form still loads, ".." steps that
    // stay inside included; so does a file of a sub-folder that includes
    // its neighbours by their names from the program folder.
    WriteFile("sub/Part.xrs", "[part]");
    WriteFile("xrs/common.xrs", "[common]");
    WriteFile("xrs/main.xrs", "#INCLUDE[xrs/common.xrs]#include['xrs\\..\\sub\\part.xrs']");
    // The first name enters sub and comes back, so it never leaves the folder. The second pulls in
    // main.xrs, whose own includes are named from the program folder and not from xrs.
    WriteFile("inside.xrs", "#INCLUDE[\"./sub/../x.xrs\"]#INCLUDE[xrs/main.xrs]");
    EXPECT_EQ(Expand("inside.xrs"), "[x][common][part]");
}

TEST_F(ResDataTest, DeepAndMultiplyingIncludesStop) {
    // 32 nested levels load; 33 fail like a cycle.
    for (int i = 0; i <= 33; ++i) {
        WriteFile("n" + std::to_string(i) + ".xrs", i == 33 ? "end" : "#INCLUDE[n" + std::to_string(i + 1) + ".xrs]");
    }
    // Ends the chain early: n0 to n32 is 32 nested includes. Putting the directive back below adds
    // n33 as the 33rd.
    WriteFile("n32.xrs", "end");
    EXPECT_EQ(Expand("n0.xrs"), "end");
    WriteFile("n32.xrs", "#INCLUDE[n33.xrs]");
    EXPECT_EQ(Expand("n0.xrs"), "<failed>");
    EXPECT_TRUE(Logged("CResData::ProcessIncludeDirectives - Cyclic includes not allowed"));

    // Each level includes the next twice: 16 MiB at the bottom grow past
    // the 64 MiB cap of the expanded text.
    WriteFile("m3.xrs", std::string(16 << 20, 'x'));
    // The text doubles at each level: 16 MiB in m3, 32 in m2, 64 in m1 and 128 in m0. Only three
    // includes are nested, so the depth limit plays no part.
    for (int i = 0; i < 3; ++i) {
        const std::string next = "#INCLUDE[m" + std::to_string(i + 1) + ".xrs]";
        WriteFile("m" + std::to_string(i) + ".xrs", next + next);
    }
    EXPECT_EQ(Expand("m0.xrs"), "<failed>");

    // Files beyond 64 MiB are not read.
    std::filesystem::resize_file("m3.xrs", (64u << 20) + 1);
    EXPECT_EQ(Expand("m2.xrs"), "<failed>");
    EXPECT_TRUE(Logged("CNDRX::ProcessIncludeDirectives: Unable to read file m3.xrs"));
    EXPECT_EQ(Expand("m3.xrs"), "<failed>");
    EXPECT_TRUE(Logged("CNDRX::PreprocessFile - Failed to read file m3.xrs\n"));
}

TEST_F(ResDataTest, ChunksNestedDeeperThan256LevelsFailTheLoad) {
    // Opens the given number of chunks inside each other and closes none. The 256-level case still
    // loads, so missing closing braces at the end of the file are accepted.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "{ = Data\n";
        return text + "Leaf = 1\n";
    };
    WriteFile("deep.xrs", nested(256));
    CResData fine;
    EXPECT_TRUE(fine.Load("deep.xrs"));
    WriteFile("deep.xrs", nested(257));
    CResData deep;
    EXPECT_FALSE(deep.Load("deep.xrs"));
    // Searched directly, because Logged() would look for the message behind its own prefix.
    EXPECT_NE(ReadFile("logs/log.txt").find("CNDRX::Import: chunks nested deeper than 256 levels"), std::string::npos);
}

TEST_F(ResDataTest, ScrambledFilesAndByteOrderMarksReadLikePlainText) {
    const std::string plain = "{ = Defines\n ID_A = 7\n}\n";
    WriteFile("plain.xrs", plain);
    WriteFile("scrambled.xrs", plain);
    ASSERT_TRUE(xCryptFile("scrambled.xrs"));
    // Without this check the test would also pass if xCryptFile had left the file as it was.
    ASSERT_NE(ReadFile("scrambled.xrs"), plain);
    WriteFile("bom.xrs", "\xEF\xBB\xBF" + plain);
    // Each included file is decoded by itself before its text is inserted, so a scrambled file and
    // one with a byte order mark can stand side by side. ID_A is then defined twice, which does no
    // harm.
    WriteFile("includes.xrs", "#INCLUDE[scrambled.xrs]#INCLUDE[bom.xrs]");
    for (const char* file : {"plain.xrs", "scrambled.xrs", "bom.xrs", "includes.xrs"}) {
        CResData resources;
        long id = 0;
        ASSERT_EQ(resources.Load(file), 1) << file;
        EXPECT_EQ(resources.GetResId("ID_A", &id), 1) << file;
        EXPECT_EQ(id, 7);
    }

    // The mark is removed only from files of at least 4 bytes, and the text ends at the first zero
    // byte. That case passes its length of 10 explicitly, as a string built from the bare literal
    // would already stop at the zero.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF"},  // shorter than 4 bytes: kept
        {"\xEF\xBB\xBFK", "K"},
        {std::string("K = 1\0tail", 10), "K = 1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        WriteFile("t.xrs", c.bytes);
        // The old content has to be replaced, even by an empty file, which still counts as read.
        std::string text = "old";
        ASSERT_TRUE(Resources::ReadResourceText("t.xrs", text));
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ResDataTest, DefinesAndValues) {
    // The first entry wins for a repeated name or id: IDC_OK stays 10, and id 10 keeps the value
    // 250 from Speed and not 1 from Again. In the Values chunk the two numbers are the id and its
    // value. The long name has 31 characters, the most that is accepted.
    WriteFile("defs.xrs",
              "{ = Defines\n"
              " ; a comment\n"
              " IDC_OK = 10\n"
              " IDC_OK = 11\n"
              " IDC_ALSO_TEN = 10\n"
              " NO_NAME = 0\n"
              " A234567890123456789012345678901 = 12\n"
              "}\n"
              "{ = Values\n"
              " Speed = 10, 250\n"
              " Again = 10, 1\n"
              " Negative = -3, -40\n"
              "}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("defs.xrs"), 1);
    // IDS_NONE and XCNTRL_CLOSE are not in the file, so these names are known to the database
    // without it.
    const struct {
        const char* name;
        long id;
    } defines[] = {{"IDC_OK", 10}, {"IDC_ALSO_TEN", 10}, {"A234567890123456789012345678901", 12},
                   {"IDS_NONE", 0}, {"XCNTRL_CLOSE", 1002}};
    for (const auto& d : defines) {
        long id = -1;
        EXPECT_EQ(resources.GetResId(d.name, &id), 1) << d.name;
        EXPECT_EQ(id, d.id) << d.name;
    }
    long id = -1;
    // Define names are case-sensitive, unlike the names of bitmaps and flags.
    EXPECT_EQ(resources.GetResId("idc_ok", &id), 0);
    EXPECT_EQ(resources.GetResId(nullptr, &id), 0);
    EXPECT_EQ(resources.GetResId("IDC_OK", nullptr), 0);
    // Two names stand for 10, and the one defined first is returned. For 0 the built-in name comes
    // before NO_NAME from the file.
    EXPECT_EQ(resources.GetResName(10), "IDC_OK");
    EXPECT_EQ(resources.GetResName(0), "IDS_NONE");
    EXPECT_EQ(resources.GetResName(1002), "XCNTRL_CLOSE");
    EXPECT_EQ(resources.GetResName(99), "");
    EXPECT_EQ(resources.GetResValue(10), 250);
    EXPECT_EQ(resources.GetResValue(-3), -40);
    // An id without a value gives 0 and a log line, so 0 alone does not tell whether a value
    // exists.
    EXPECT_EQ(resources.GetResValue(11), 0);
    EXPECT_TRUE(Logged("No value associated with this is id(11)"));
    EXPECT_EQ(resources.GetFileName(), "defs.xrs");

    const struct {
        const char* text;
        const char* message;
    } broken[] = {
        {"{ = Defines\n A2345678901234567890123456789012 = 1\n}\n",
         "Define name to big : \"A2345678901234567890123456789012\""},
        {"{ = Defines\n IDC_X = ten\n}\n", "Unable to get define id for \"IDC_X\""},
        {"{ = Values\n Speed = 10\n}\n", "Unable to get id/value for \"Speed\""},
    };
    for (const auto& b : broken) {
        WriteFile("broken.xrs", b.text);
        EXPECT_EQ(resources.Load("broken.xrs"), 0) << b.message;
        EXPECT_TRUE(Logged(b.message)) << b.message;
    }
    EXPECT_TRUE(Logged("CResData::Load - Import failed (broken.xrs)"));
}

TEST_F(ResDataTest, SetupMovesTablesOutOfTheContainerOnlyWhenItSucceeds) {
    const std::string chunks =
        "{ = Defines\n IDC_A = 5\n}\n{ = Strings\n}\n{ = Bitmaps\n}\n{ = Animations\n}\n"
        "{ = Data\n}\n{ = Defaults\n}\n{ = Fonts\n}\n{ = Colors\n}\n{ = Cursors\n}\n{ = Archives\n}\n"
        "{ = Window\n}\n";
    // Values comes last, so in the failing file below the other chunks precede the entry that
    // breaks the load.
    WriteFile("all.xrs", chunks + "{ = Values\n V = 1, 2\n}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("all.xrs"), 1);
    EXPECT_EQ(resources.GetRestartMode(), 1);
    for (const char* gone : {"Defines", "Strings", "Values", "Bitmaps", "Animations"}) {
        // Goes back to the top before each search, so that one lookup does not depend on where the
        // last one ended.
        resources.MainChunk();
        EXPECT_FALSE(resources.FindSubChunk(gone)) << gone;
    }
    for (const char* kept : {"Data", "Defaults", "Fonts", "Colors", "Cursors", "Archives", "Window"}) {
        resources.MainChunk();
        EXPECT_TRUE(resources.FindSubChunk(kept)) << kept;
    }
    ASSERT_TRUE(resources.EnterDataChunk());
    EXPECT_TRUE(resources.ExitDataChunk());

    // A failing step keeps what the earlier steps read and every chunk.
    WriteFile("fails.xrs", chunks + "{ = Values\n V = 1\n}\n");
    // The entry V has an id but no value, which fails the load after the defines were read.
    // Callers can therefore find a partly filled database after a result of 0, until Free empties
    // it.
    ASSERT_EQ(resources.Load("fails.xrs"), 0);
    long id = 0;
    EXPECT_EQ(resources.GetResId("IDC_A", &id), 1);
    resources.MainChunk();
    resources.RestartMode(1);
    // Defines was already read, yet its chunk is still there, as the chunks are removed only after
    // a successful load.
    EXPECT_TRUE(resources.FindSubChunk("Defines"));
    resources.Free();
    EXPECT_EQ(resources.GetResId("IDC_A", &id), 0);
}

TEST_F(ResDataTest, FlagAndKeyExpressions) {
    WriteFile("exprs.xrs",
              "{ = Data\n"
              " Item = \"XWIN_CLOSE | XWIN_DRAG\", xwin_close, 0, \"0|XWIN_DRAG\", XWIN_CLOS, \"XWIN_CLOSE \", \"\", "
              "\"\tCNTRL_RIGHTJUSTIFIED|XWIN_ISMOVING\", \"XGUI_CHECKED\", \"XWIN_CLOSE,XWIN_DRAG\"\n"
              " Key = XKEY_F12, NULL, XKEY_ESC, \"XKEY_ENTER|XKEY_TAB\", XKEY_F13\n"
              "}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("exprs.xrs"), 1);
    ASSERT_TRUE(resources.EnterDataChunk());
    ASSERT_TRUE(resources.FindItem("Item"));
    const struct {
        long ok;
        long value;
    } flags[] = {{1, 0x24}, {1, 0x4}, {1, 0}, {1, 0}, {0, 0}, {1, 0x4}, {1, 0}, {1, 0x80000000}, {1, 6}, {0, 0}};
    for (long i = 0; i < 10; ++i) {
        long value = 77;
        EXPECT_EQ(resources.GetResFlags(i, &value), flags[i].ok) << i;
        // Compared as 32 bits, because the size of long differs between platforms and 0x80000000
        // may come back with its sign extended.
        EXPECT_EQ(static_cast<uint32_t>(value), static_cast<uint32_t>(flags[i].value)) << i;
    }
    long untouched = 77;
    // Index 10 is past the last element and leaves the output alone, while an unknown flag in an
    // existing element sets it to 0.
    EXPECT_EQ(resources.GetResFlags(10, &untouched), 0);
    EXPECT_EQ(untouched, 77);
    EXPECT_TRUE(Logged("Unknown flag"));

    ASSERT_TRUE(resources.FindItem("Key"));
    const struct {
        // NULL is a valid way to say no key, and two joined names combine to 3. An unknown name
        // such as XKEY_F13 fails and sets XKEY_NONE, whereas the missing index 5 below leaves the
        // key unchanged.
        long ok;
        SpecialKey key;
    } keys[] = {{1, XKEY_F12}, {1, XKEY_NONE}, {1, XKEY_ESC}, {1, static_cast<SpecialKey>(3)}, {0, XKEY_NONE}};
    for (long i = 0; i < 5; ++i) {
        SpecialKey key = XKEY_DOWN;
        EXPECT_EQ(resources.GetHotkey(i, &key), keys[i].ok) << i;
        EXPECT_EQ(key, keys[i].key) << i;
    }
    SpecialKey key = XKEY_DOWN;
    EXPECT_EQ(resources.GetHotkey(5, &key), 0);
    EXPECT_EQ(key, XKEY_DOWN);

    Resources direct;
    long value = 5;
    // A blank separates names just as "|" does.
    EXPECT_EQ(direct.GetData(g_ResFlagDefines, "ANIM_LOOP ANIM_STOP", &value), 1);
    EXPECT_EQ(value, 0x22);
}

// A packed archive holding one file.
void WriteArchive(const std::string& path, const std::string& stored) {
    WriteFile("content.bin", "stored bytes");
    CArchive archive;
    ASSERT_EQ(archive.OpenNew(path.c_str()), 1);
    // The name inside the archive differs from the one on disk, so FileExists can find it only
    // through an opened archive.
    ASSERT_EQ(archive.AddFile("content.bin", stored.c_str(), 0, 0), 1);
    // Closed before the database opens the same file.
    archive.Close();
}

TEST_F(ResDataTest, ArchivesAreOpenedOnceAndClosedByTheLastCopy) {
    platform::MakeDirectory("data");
    platform::MakeDirectory("language");
    platform::MakeDirectory("language/_en");
    platform::MakeDirectory("language/_en/data");
    // Module names lead to data/<name>.wpk, and LanguageModule names to
    // language/_en/data/<name>_en.wpk for the language "en".
    WriteArchive("data/main.wpk", "main.png");
    WriteArchive("language/_en/data/texts_en.wpk", "texts.png");
    WriteArchive("data/late.wpk", "late.png");
    // Resets the language when the test ends, also when an ASSERT returns early. It is declared
    // before the inner block, so the databases are gone before the language changes.
    struct Language {
        Language() { LanguageHandler::Instance().SetCurrentLanguage("en"); }
        ~Language() { LanguageHandler::Instance().SetCurrentLanguage(""); }
    } language;
    // The item name ignores case, and an archive that cannot be opened is logged without failing
    // the load. The Module entry that follows Other is not opened, which the late.png check below
    // shows.
    WriteFile("archives.xrs",
              "{ = Archives\n"
              " ; comment\n"
              " module = main\n"
              " Module = absent\n"
              " LanguageModule = texts\n"
              " Other = main\n"
              " Module = late\n"
              "}\n");
    VirtualFileManager& files = VirtualFileManager::Instance();
    {
        CResData resources;
        ASSERT_EQ(resources.Load("archives.xrs"), 1);
        ASSERT_EQ(resources.Load("archives.xrs"), 1);  // a reload does not open them twice
        EXPECT_TRUE(Logged("CResData::LoadArchives: Could not load archive file data/absent.wpk"));
        EXPECT_TRUE(files.FileExists("main.png"));
        EXPECT_TRUE(files.FileExists("texts.png"));
        EXPECT_FALSE(files.FileExists("late.png"));

        CResData copy(resources);
        CResData other;
        // A separate load of the same archives, not a copy. Freeing it must not close them for the
        // other two databases.
        ASSERT_EQ(other.Load("archives.xrs"), 1);
        other.Free();
        EXPECT_TRUE(files.FileExists("main.png"));
        resources.Free();
        EXPECT_TRUE(files.FileExists("main.png"));  // the copy still holds them
        // Assigning the emptied database makes copy give up the last hold on the archives, which
        // closes them.
        copy = other;
        EXPECT_FALSE(files.FileExists("main.png"));
        EXPECT_FALSE(files.FileExists("texts.png"));

        // Loaded once more so that leaving the block tests the destructor, where the checks above
        // used Free and assignment.
        ASSERT_EQ(resources.Load("archives.xrs"), 1);
    }
    EXPECT_FALSE(files.FileExists("main.png"));
}

} // namespace
