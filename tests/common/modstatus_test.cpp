/*
 * Checks the table of module statuses: loading it from modstatus.lst, asking and changing it, and
 * saving it when the process ends. The table is one static object per process, so each test that
 * uses it runs in a child, where it is loaded afresh. Where the save matters, the child ends
 * through exit() and the parent then reads the file the child left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/update/gamedescriptor.h"
#include "common/update/modstatus.h"
#include "common/update/modstatusfile.h"
#include "tests/common/inchild.h"
#include "tests/support/fulldisk.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"

namespace {

class ModStatusTest : public TempDirTest {};

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The reader takes each item whatever its key, so "other" also sets Poker to 2. A status that is
// not a number becomes -1, and names differ by case: Poker and poker are two entries.
const char* const kStatusFile =
    "modstatus = Main, 1\n"
    "// a comment\n"
    "other = Poker, 2\n"
    "modstatus = Broken, installed\n"
    "modstatus = poker, 4\n";

TEST_F(ModStatusTest, LoadsEveryItemAndSavesAtExitAfterTheGlobalsAreGone) {
    testenv::WriteFile("modstatus.lst", kStatusFile);
    InChild(
        [] {
            // Held by pointer so that it can be released inside the body, before exit() runs the
            // destructor that saves the table.
            auto globals = std::make_unique<testenv::GlobalsScope>();
            CNDRXModStatus& status = CNDRXModStatus::Instance();
            EXPECT_EQ(status.GetFlagForThisModule("Main"), GAME_INSTALLED);
            EXPECT_EQ(status.GetFlagForThisModule("Poker"), GAME_DIRTY);
            EXPECT_EQ(status.GetFlagForThisModule("poker"), GAME_UPDATING);
            EXPECT_EQ(static_cast<int>(status.GetFlagForThisModule("Broken")), -1);
            std::vector<std::string> names{"stale"};
            // The list is replaced, not extended: "stale" must be gone. The order is by byte
            // value, capitals first.
            status.GetModules(names);
            EXPECT_EQ(names, (std::vector<std::string>{"Broken", "Main", "Poker", "poker"}));
            // An unknown name is entered as uninstalled.
            EXPECT_EQ(status.GetFlagForThisModule("Lang_de"), GAME_UNINSTALLED);
            EXPECT_EQ(status.SetFlagForThisModule("Main", GAME_INSTALLING), 1);
            // The frame's exit releases the globals before the statics go.
            globals.reset();
        },
        true);
    EXPECT_EQ(testenv::ReadFile("modstatus.lst"),
              "modstatus = Broken, -1\n"
              "modstatus = Lang_de, 0\n"
              "modstatus = Main, 3\n"
              "modstatus = Poker, 2\n"
              "modstatus = poker, 4\n");
}

TEST_F(ModStatusTest, UnchangedTableIsNotWritten) {
    testenv::WriteFile("modstatus.lst", kStatusFile);
    // A save would drop the comment and rename the "other" key, so equal text proves that asking
    // for a status does not cause one.
    InChild([] { EXPECT_EQ(CNDRXModStatus::Instance().GetFlagForThisModule("Main"), GAME_INSTALLED); }, true);
    EXPECT_EQ(testenv::ReadFile("modstatus.lst"), kStatusFile);
}

TEST_F(ModStatusTest, MissingFileGivesAnEmptyTable) {
    InChild(
        [] {
            std::vector<std::string> names;
            CNDRXModStatus::Instance().GetModules(names);
            EXPECT_TRUE(names.empty());
            CNDRXModStatus::Instance().SetFlagForThisModule("Main", GAME_INSTALLED);
        },
        true);
    EXPECT_EQ(testenv::ReadFile("modstatus.lst"), "modstatus = Main, 1\n");
}

TEST_F(ModStatusTest, FailedSaveKeepsTheLastList) {
    testenv::WriteFile("modstatus.lst", kStatusFile);
    // The new list cannot be made beside the old one.
    InChild(
        [] {
            // Installed in the child, the fault lasts until its exit and so covers the save, but
            // not the parent's later file work.
            ASSERT_TRUE(syscallfault::Install(syscallfault::Creating(), EACCES));
            CNDRXModStatus::Instance().SetFlagForThisModule("Main", GAME_DIRTY);
        },
        true);
    EXPECT_EQ(testenv::ReadFile("modstatus.lst"), kStatusFile);

    // On a full disk the new list fits the stream's buffer; the save fails
    // and the list stays as it was.
    ASSERT_TRUE(std::filesystem::create_directory("disk"));
    fulldisk::OnAFullDisk(
        "disk", "64k",
        [] {
            testenv::WriteFile("disk/modstatus.lst", kStatusFile);
            return true;
        },
        [] {
            // The new list is only 41 bytes, so the error shows up when the buffer is flushed, not
            // when the lines are written. The old list must survive and no partial new file may
            // remain.
            EXPECT_FALSE(WriteModStatusFile("disk/modstatus.lst", {{"Main", GAME_DIRTY}, {"Wheel", GAME_INSTALLED}}));
            EXPECT_EQ(testenv::ReadFile("disk/modstatus.lst"), kStatusFile);
            EXPECT_EQ(FilesIn("disk"), (std::set<std::string>{"filler", "modstatus.lst"}));
        });
}

TEST_F(ModStatusTest, GameListQueries) {
    testenv::WriteFile("modstatus.lst",
                       "modstatus = Main, 1\nmodstatus = Poker, 0\nmodstatus = Slots, 2\nmodstatus = Keno, 0\n");
    InChild([] {
        testenv::GlobalsScope globals;
        std::vector<std::unique_ptr<GamestxtCFVModule>> owned;
        // The vector owns the modules. Its growth moves the pointers, not the modules, so the
        // addresses kept in the rows stay valid.
        auto game = [&](const char* name, long forced) {
            owned.push_back(std::make_unique<GamestxtCFVModule>());
            owned.back()->SetModName(name);
            owned.back()->SetModForceDownload(forced);
            return owned.back().get();
        };
        CNDRXModStatus& status = CNDRXModStatus::Instance();
        // Any status but 0 counts as installed here, so Slots with 2 does. The third answer needs
        // more than one installed game: the forced ones must all be there and at least one
        // unforced one too. Main with Slots gives 1; Keno (forced, missing) with Slots gives 0, as
        // does Main alone.
        struct Case {
            std::vector<GamestxtCFVModule*> games;
            int allForced, all, one;
            const char* notInstalled;
        } cases[] = {
            {{game("Main", 1), game("Slots", 0)}, 1, 1, 1, nullptr},
            {{game("Main", 1), game("Poker", 0), game("Slots", 0)}, 1, 0, 1, "Poker"},
            {{game("Main", 1), game("Poker", 0)}, 1, 0, 0, "Poker"},
            {{game("Keno", 1), game("Slots", 0)}, 0, 0, 0, "Keno"},
            // The walk stops at the first empty element.
            {{game("Main", 1), nullptr, game("Keno", 1)}, 1, 1, 0, nullptr},
        };
        for (const Case& c : cases) {
            BArray<GamestxtCFVModule> list;
            for (GamestxtCFVModule* g : c.games) list.Append(g);
            EXPECT_EQ(status.bAllForcedModuleIsInstalled(&list), c.allForced);
            EXPECT_EQ(status.bAllGameIsInstalled(&list), c.all);
            EXPECT_EQ(status.bOneGameIsInstalled(&list), c.one);
            GamestxtCFVModule* missing = status.pGetNotInstalled(&list);
            EXPECT_STREQ(missing ? missing->GetModName() : nullptr, c.notInstalled);
        }
        // A game the table does not know is entered as uninstalled.
        BArray<GamestxtCFVModule> list;
        list.Append(game("New", 1));
        EXPECT_EQ(status.bAllForcedModuleIsInstalled(&list), 0);
        std::vector<std::string> names;
        status.GetModules(names);
        EXPECT_EQ(names.size(), 5u);
    });
}

}  // namespace
