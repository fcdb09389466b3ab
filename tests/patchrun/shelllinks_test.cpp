/*
 * Covers the repair of the shell links when the product's name changes. The new name comes from
 * the customer strings, the old name and the link paths from INSTALL.LOG; then folders and links
 * are renamed and the log gets the new path. The plain tests give the parsing and renaming steps
 * strings alone, while those on the fixture run the whole repair on files in a temporary
 * directory. The file change hook is shared by the whole process, so the test that sets it must
 * clear it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "patchrun/filechanges.h"
#include "patchrun/shelllinks.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/shelllink.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;
using Paths = std::vector<std::string>;

TEST(InstallLog, PathsRunFromTheTagToTheNextLinkEnding) {
    // The search goes on right after each tag, not after the path found, so a path without its own
    // ending swallows the next line and that line's link is still found: "a\r\nShell Link: b.lnk",
    // then "b.lnk". With no ending at all the path is the rest of the log.
    const struct {
        const char* log;
        Paths paths;
    } cases[] = {
        {"Date: 1\r\nShell Link: /a/B.lnk\r\nShell Link: C:\\x\\y.lnk\r\n", {"/a/B.lnk", "C:\\x\\y.lnk"}},
        {"Shell Link: no ending\r\n", {"no ending\r\n"}},
        {"Shell Link: a\r\nShell Link: b.lnk", {"a\r\nShell Link: b.lnk", "b.lnk"}},
        {"Shell Link: .lnk.lnk", {".lnk"}},
        {"Shell Link:x.lnk shell link: y.lnk", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(patchrun::FindShellLinkPaths(c.log), c.paths);
    }
    // Linux limits a path to 4096 bytes; a longer one is dropped, not cut short.
    EXPECT_TRUE(patchrun::FindShellLinkPaths("Shell Link: " + std::string(5000, 'x') + ".lnk").empty())
        << "no file has such a path";
}

TEST(LongName, TheFirstLineAfterALineEndThatGivesAQuotedValue) {
    // The key's line must follow "\r\n", so neither the first line of the text nor one after a
    // bare "\n" counts. A line that does not fit, such as one starting with a semicolon, is passed
    // over and the search goes on.
    const struct {
        const char* text;
        // An empty quoted value is found and differs from none: the call gives true and an empty
        // name.
        const char* name;  // null: none
    } cases[] = {
        {"x\r\nWISE_CASINO_LONGNAME = \"Tarv Casino\"\r\nmore", "Tarv Casino"},
        {"WISE_CASINO_LONGNAME = \"First\"\r\n", nullptr},
        {"\r\n;WISE_CASINO_LONGNAME = \"A\"\r\n\tWISE_CASINO_LONGNAME\t=\t\"B\" \"C\"", "B"},
        {"\r\nX=WISE_CASINO_LONGNAME \"A\"\r\n\"WISE_CASINO_LONGNAME\" \"B\"", nullptr},
        {"\r\nWISE_CASINO_LONGNAME: \"A\"\r\nWISE_CASINO_LONGNAME \"B\"", nullptr},
        {"\r\nWISE_CASINO_LONGNAME_2 = \"A\"\r\nWISE_CASINO_LONGNAME = \"B", nullptr},
        {"\n WISE_CASINO_LONGNAME = \"A\"\n", nullptr},
        {"\r\nWISE_CASINO_LONGNAME\r\n= \"A\"", nullptr},
        {"\r\nname WISE_CASINO_LONGNAME=x\"A\"", "A"},
        {"\r\nWISE_CASINO_LONGNAME = \"\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled beforehand to show that a failed search empties the name.
        std::string name = "left over";
        EXPECT_EQ(patchrun::ParseProductLongName(c.text, name), c.name != nullptr);
        EXPECT_EQ(name, c.name ? c.name : "");
    }
}

// An installation under the name Old with one link, logged and named after its folder. The
// customer strings are left to each test, as they decide the new name.
class ShellLinkRepairTest : public TempDirTest {
protected:
    void SetUp() override {
        // Has to come first: the relative paths below belong in the directory it prepares.
        TempDirTest::SetUp();
        ASSERT_EQ(mkdir("xrs", 0700), 0);
        ASSERT_EQ(mkdir("Old", 0700), 0);
        platform::ShellLink link;
        link.target = Dir() + "/casino";
        // The path is given with .lnk, as the log has it, but the file on disk is Old/Old.desktop.
        ASSERT_TRUE(platform::SaveShellLink("Old/Old.lnk", link));
        WriteFile("INSTALL.LOG", "Shell Link: Old/Old.lnk\r\n");
    }
};

// The customer strings scrambled: "\r\nWISE_CASINO_LONGNAME = \"Tarv\"\r\n"
// and the marker, each byte combined with 0xA7.
const char kScrambledStrings[] =
    "\xaa\xad\xf0\xee\xf4\xe2\xf8\xe4\xe6\xf4\xee\xe9\xe8\xf8\xeb\xe8\xe9\xe0\xe9\xe6\xea\xe2\x87\x9a\x87\x85\xf3"
    "\xc6\xd5\xd1\x85\xaa\xad\xff\xee\xe4\xf5\xfe\xf7\xf3\xe2\xe3\xe1\xee\xeb\xe2";

TEST_F(ShellLinkRepairTest, ScrambledCustomerStrings) {
    // The size less one leaves out the literal's closing zero, which is no part of the file.
    WriteFile("xrs/string_customer.xrs", std::string(kScrambledStrings, sizeof kScrambledStrings - 1));
    std::string name;
    ASSERT_TRUE(patchrun::ReadProductLongName(name));
    EXPECT_EQ(name, "Tarv");
    ASSERT_TRUE(patchrun::UpdateShellLinks());
    EXPECT_TRUE(platform::PathExists("Tarv/Tarv.desktop"));
    // The old line stays and the new path is added after it, so the log then names both.
    EXPECT_EQ(ReadFile("INSTALL.LOG"), "Shell Link: Old/Old.lnk\r\nShell Link: Tarv/Tarv.lnk\n");
}

// Each link is written again beside its entry and renamed over it: a kill
// at any moment of the repair leaves every entry there, and a write that
// fails leaves the renamed one whole.
TEST_F(ShellLinkRepairTest, EveryEntryStandsWhileTheLinksAreWrittenAgain) {
    WriteFile("xrs/string_customer.xrs", "\r\nWISE_CASINO_LONGNAME = \"New\"\r\n");
    // Static, so that the hook's lambda can reach them without a capture; they outlive a run of
    // the test and are therefore reset below.
    static std::vector<std::string> missing;
    static int writes;
    missing.clear();
    writes = 0;
    patchrun::SetFileChangeHook([](const char* call, const std::string& path) {
        // Other changes, the renames among them, go ahead; only the writing of an entry is made to
        // fail.
        if (std::string(call) != "entry") return true;
        ++writes;
        // The hook runs before the write, so the entry found here is the one already renamed.
        if (!platform::PathExists(platform::ShellLinkPath(path))) missing.push_back(path);
        platform::SetLastError(EIO);
        return false;
    });
    testing::internal::CaptureStderr();
    // The repair still reports success when a link cannot be written again.
    EXPECT_TRUE(patchrun::UpdateShellLinks());
    testing::internal::GetCapturedStderr();
    patchrun::SetFileChangeHook(nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(missing, Paths{}) << "an entry was gone while it was written again";
    // The write was refused, so this Exec line can only come from the old entry moved to its new
    // name.
    EXPECT_NE(ReadFile("New/New.desktop").find("Exec="), std::string::npos);
}

TEST_F(ShellLinkRepairTest, MissingOrEqualInputsChangeNothing) {
    const std::string log = ReadFile("INSTALL.LOG");
    EXPECT_FALSE(patchrun::UpdateShellLinks()) << "no customer strings";
    WriteFile("xrs/string_customer.xrs", "\r\nWISE_CASINO_LONGNAME = \"Old\"\r\n");
    // Equal names are a success with nothing to do, unlike missing strings.
    EXPECT_TRUE(patchrun::UpdateShellLinks()) << "equal names";
    EXPECT_EQ(ReadFile("INSTALL.LOG"), log);

    // Names that would lead elsewhere are refused.
    for (const char* name : {"..", "../Away", "a\\b", "", "tab\there"}) {
        WriteFile("xrs/string_customer.xrs", std::string("\r\nWISE_CASINO_LONGNAME = \"") + name + "\"\r\n");
        EXPECT_FALSE(patchrun::UpdateShellLinks()) << name;
    }
    EXPECT_EQ(ReadFile("INSTALL.LOG"), log);
    EXPECT_TRUE(platform::PathExists("Old/Old.desktop"));

    WriteFile("xrs/string_customer.xrs", "\r\nWISE_CASINO_LONGNAME = \"New\"\r\n");
    // The new name is valid again, so the failure must come from the log: neither Other nor Gone
    // matches the folder Old.
    WriteFile("INSTALL.LOG", "Shell Link: Old/Other.lnk\r\nShell Link: Old/Gone.lnk\r\n");
    platform::ShellLink link;
    ASSERT_TRUE(platform::SaveShellLink("Old/Other.lnk", link));
    EXPECT_FALSE(patchrun::UpdateShellLinks()) << "no link is named after its folder";
    ASSERT_EQ(std::remove("INSTALL.LOG"), 0);
    EXPECT_FALSE(patchrun::UpdateShellLinks()) << "no installation log";
    EXPECT_TRUE(platform::PathExists("Old/Old.desktop"));
    EXPECT_TRUE(platform::PathExists("Old/Other.desktop"));
}

TEST(OldName, TheFirstLinkNamedAfterItsFolder) {
    std::string name;
    EXPECT_TRUE(patchrun::FindOldProductName({"/a/x.lnk", "C:\\S\\My Casino\\My Casino.lnk", "/b/b.lnk"}, name));
    EXPECT_EQ(name, "My Casino");
    EXPECT_TRUE(patchrun::FindOldProductName({"Casino/Casino.lnk"}, name));
    EXPECT_EQ(name, "Casino");
    // A link without a folder never matches, nor does "//.lnk", where both names are equal but
    // empty.
    EXPECT_FALSE(patchrun::FindOldProductName({"/a/b.lnk", "b.lnk", "/x.lnk", "//.lnk"}, name));
}

TEST(RenamedPaths, FoldersFirstThenLinks) {
    Paths links = {"/s/Old/Old.lnk", "/s/Old/Uninstall Old.lnk", "/d/Old.lnk", "/e/Older/x.lnk"};
    // Only a folder named exactly Old changes here; Older and the link files keep their names.
    patchrun::RenameProductFolders(links, "Old", "New");
    EXPECT_EQ(links, (Paths{"/s/New/Old.lnk", "/s/New/Uninstall Old.lnk", "/d/Old.lnk", "/e/Older/x.lnk"}));
    // Works on the paths left by the first step and replaces the old name inside longer words too,
    // so Older becomes Newer.
    patchrun::RenameProductLinks(links, "Old", "New");
    EXPECT_EQ(links, (Paths{"/s/New/New.lnk", "/s/New/Uninstall New.lnk", "/d/New.lnk", "/e/Newer/x.lnk"}));
}

} // namespace
