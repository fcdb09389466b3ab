// The update's journal: its text, the journals refused as damaged, and how
// a run finishes an update that a stopped run left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "patchrun/filechanges.h"
#include "patchrun/journal.h"
#include "patchrun/pendingfiles.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/support/releasefolder.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

constexpr char kApplying[] =
    "patchrun update journal 1\n"
    "state applying\n"
    "replace ./casino\n"
    "add gfx/new.bmp\n"
    "replace xrs/s.xrs\n"
    "end\n";

TEST(JournalText, OneItemALine) {
    patchrun::Journal journal;
    journal.entries = {{"./casino", true}, {"gfx/new.bmp", false}, {"xrs/s.xrs", true}};
    EXPECT_EQ(patchrun::FormatJournal(journal), kApplying);
    journal.confirmed = true;
    EXPECT_EQ(
        patchrun::FormatJournal(journal),
        "patchrun update journal 1\nstate confirmed\nreplace ./casino\nadd gfx/new.bmp\nreplace xrs/s.xrs\nend\n");

    patchrun::Journal read;
    ASSERT_TRUE(patchrun::ParseJournal(kApplying, read));
    EXPECT_FALSE(read.confirmed);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[1].target, "gfx/new.bmp");
    EXPECT_FALSE(read.entries[1].replaces);
    EXPECT_TRUE(read.entries[2].replaces);
    ASSERT_TRUE(patchrun::ParseJournal("patchrun update journal 1\nstate confirmed\nend\n", read));
    EXPECT_TRUE(read.confirmed);
    EXPECT_TRUE(read.entries.empty());
}

// Cut short anywhere, or any line not as written: the journal is damaged.
// Names outside the pending folders or that the pending pass would not
// take are refused, so that a journal never reaches other files.
TEST(JournalText, ADamagedJournalIsRefused) {
    const std::string whole = kApplying;
    std::vector<std::string> damaged;
    for (size_t size = 0; size < whole.size(); ++size) damaged.push_back(whole.substr(0, size));
    const std::string head = "patchrun update journal 1\nstate applying\n";
    for (const std::string& line : std::vector<std::string>{"remove ./casino",
                                                            "replace",
                                                            "replace ",
                                                            "add ",
                                                            "replace casino",
                                                            "replace /etc/passwd",
                                                            "replace ../casino",
                                                            "replace ./../casino",
                                                            "replace gfx/../casino",
                                                            "replace other/a.dll",
                                                            "replace gfx/sub/a.dll",
                                                            "replace gfx/a\\b.dll",
                                                            "replace ./a.text",
                                                            "replace ./a.prev",
                                                            "replace ./a\tb.dll",
                                                            "replace ./casino\r",
                                                            "replace  ./casino",
                                                            "REPLACE ./casino",
                                                            "replace GFX/a.bmp",
                                                            "replace ./.",
                                                            "replace ./..",
                                                            "replace ./",
                                                            std::string("replace ./a\0b.dll", 17)}) {
        damaged.push_back(head + line + "\nend\n");
    }
    damaged.push_back(head + "replace ./casino\nadd ./casino\nend\n");
    damaged.push_back(whole + "end\n");
    damaged.push_back(whole + "\n");
    damaged.push_back("patchrun update journal 2\nstate applying\nend\n");
    damaged.push_back("patchrun update journal 1\nstate done\nend\n");
    damaged.push_back("patchrun update journal 1\r\nstate applying\r\nend\r\n");
    for (const std::string& text : damaged) {
        patchrun::Journal journal;
        journal.confirmed = true;
        journal.entries.push_back({"./x.dll", true});
        EXPECT_FALSE(patchrun::ParseJournal(text, journal)) << text;
        EXPECT_FALSE(journal.confirmed) << text;
        EXPECT_TRUE(journal.entries.empty()) << text;
    }
}

class FinishJournalTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* folder : {"gfx", "xrs", "other"}) ASSERT_EQ(mkdir(folder, 0700), 0);
    }
    static bool Exists(const std::string& path) { return platform::PathExists(path); }
};

// Stopped before its verdict: every kept file goes back, the pending files
// it left go (a later update must not put them in place), and so do the
// files it added, whether it had put them in place or not.
TEST_F(FinishJournalTest, AnUnconfirmedUpdateGoesBack) {
    WriteFile("casino", "new casino");
    WriteFile("casino.prev", "old casino");
    WriteFile("xrs/s.xrs", "old s");
    WriteFile("xrs/s.xrs_", "new s");
    WriteFile("gfx/new.bmp", "added");
    WriteFile("gfx/more.bmp_", "to be added");
    WriteFile("gfx/other.bmp_", "pending for no journal");
    WriteFile("patchrun.journal",
              "patchrun update journal 1\nstate applying\nreplace ./casino\nreplace xrs/s.xrs\nadd gfx/new.bmp\n"
              "add gfx/more.bmp\nend\n");
    EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
    EXPECT_EQ(ReadFile("casino"), "old casino");
    EXPECT_EQ(ReadFile("xrs/s.xrs"), "old s");
    EXPECT_EQ(ReadFile("gfx/other.bmp_"), "pending for no journal");
    for (const char* gone :
         {"casino.prev", "xrs/s.xrs_", "gfx/new.bmp", "gfx/more.bmp_", "gfx/more.bmp", "patchrun.journal"}) {
        EXPECT_FALSE(Exists(gone)) << gone;
    }
    EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kNone) << "done once";
}

// The new client ran: the kept files go; a pending file that could not be
// put in place stays for the next run.
TEST_F(FinishJournalTest, AConfirmedUpdateStays) {
    WriteFile("casino", "new casino");
    WriteFile("a.dll", "old a");
    WriteFile("a.dll_", "new a");
    WriteFile("xrs/s.xrs", "new s");
    WriteFile("xrs/s.xrs.prev", "old s");
    WriteFile("patchrun.journal",
              "patchrun update journal 1\nstate confirmed\nreplace ./casino\nreplace ./a.dll\nreplace xrs/s.xrs\n"
              "end\n");
    EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
    EXPECT_EQ(ReadFile("casino"), "new casino");
    EXPECT_EQ(ReadFile("a.dll_"), "new a");
    EXPECT_EQ(ReadFile("xrs/s.xrs"), "new s");
    for (const char* gone : {"xrs/s.xrs.prev", "patchrun.journal"}) EXPECT_FALSE(Exists(gone)) << gone;
}

// A damaged journal cannot say what the update was, nor that its client
// ran: the kept files and the pending files of the pending folders tell
// what goes back; nothing else is touched, whatever the journal names.
TEST_F(FinishJournalTest, ADamagedJournalTakesBackWhatThePendingFoldersShow) {
    for (const std::string& journal :
         {std::string("patchrun update journal 1\nstate confirmed\nreplace ./a.dll\n"),
          std::string("patchrun update journal 1\nstate confirmed\nreplace other/b.dll\nend\n"),
          std::string("\x7f"
                      "ELF\x02\x01\x01\0\0\0",
                      10)}) {
        SCOPED_TRACE(journal);
        WriteFile("a.dll", "new a");
        WriteFile("a.dll.prev", "old a");
        WriteFile("xrs/s.xrs_", "new s");
        WriteFile("gfx/lone.bmp.prev", "kept of a file that is gone");
        WriteFile("other/b.dll", "new b");
        WriteFile("other/b.dll.prev", "old b");
        WriteFile("patchrun.journal", journal);
        testing::internal::CaptureStderr();
        EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR The update journal patchrun.journal is damaged"), std::string::npos) << log;
        EXPECT_EQ(ReadFile("a.dll"), "old a");
        EXPECT_EQ(ReadFile("gfx/lone.bmp.prev"), "kept of a file that is gone");
        EXPECT_EQ(ReadFile("other/b.dll"), "new b");
        EXPECT_EQ(ReadFile("other/b.dll.prev"), "old b");
        for (const char* gone : {"a.dll.prev", "xrs/s.xrs_", "patchrun.journal"}) EXPECT_FALSE(Exists(gone)) << gone;
    }
}

// A journal names the installation's own programs as added, under any
// name: through a pending folder that is a link to the installation itself,
// in another letter case, or a second name of the same file. The updater
// and the client stay (an update replaces them, so there would be a
// previous copy); the rest of the journal is finished.
TEST_F(FinishJournalTest, TheOwnProgramsAreNeverRemovedAsAddedUnderAnyName) {
    ASSERT_EQ(rmdir("gfx"), 0);
    ASSERT_EQ(rmdir("xrs"), 0);
    ASSERT_EQ(symlink(".", "gfx"), 0);
    ASSERT_EQ(symlink(".", "xrs"), 0);
    ASSERT_EQ(mkdir("sfx", 0700), 0);
    const std::string head = "patchrun update journal 1\nstate applying\n";
    for (const char* added : {"add gfx/casino\nadd xrs/patchrun\n", "add gfx/CASINO\nadd xrs/PatchRun\n",
                              "add ./Casino\nadd ./PATCHRUN\n", "add sfx/c.wav\nadd sfx/p.wav\n"}) {
        SCOPED_TRACE(added);
        WriteFile("patchrun", "updater");
        WriteFile("casino", "client");
        unlink("sfx/c.wav");
        unlink("sfx/p.wav");
        ASSERT_EQ(link("casino", "sfx/c.wav"), 0);
        ASSERT_EQ(link("patchrun", "sfx/p.wav"), 0);
        WriteFile("new.bmp", "added");
        WriteFile("patchrun.journal", head + added + "add gfx/new.bmp\nend\n");
        testing::internal::CaptureStderr();
        EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadFile("patchrun"), "updater") << log;
        EXPECT_EQ(ReadFile("casino"), "client") << log;
        EXPECT_EQ(testenv::Count(log, "it is the installation's own program; it stays"), 2u) << log;
        EXPECT_EQ(log.find("outside the installation"), std::string::npos) << log;
        EXPECT_FALSE(Exists("new.bmp"));
        EXPECT_FALSE(Exists("patchrun.journal"));
    }
}

// A pending folder that is a link the person made to a folder elsewhere is
// the installation's: an update stopped before its verdict goes back in
// it too (as the journal says, or as the folder shows when the journal is
// damaged), and one stopped after it loses its kept files there; the log
// says once where the folder lies.
TEST_F(FinishJournalTest, AFolderLinkedElsewhereIsTakenBackInFull) {
    ASSERT_EQ(mkdir("pictures", 0700), 0);
    ASSERT_EQ(mkdir("casino", 0700), 0);
    ASSERT_EQ(chdir("casino"), 0);
    ASSERT_EQ(symlink("../pictures", "sfx"), 0);
    std::string pictures;
    ASSERT_TRUE(platform::RealPath("../pictures", pictures));
    const std::string head = "patchrun update journal 1\nstate applying\n";
    const struct {
        std::string journal;
        const char* step;  // as the log line says it
        std::map<std::string, std::string> after;
    } cases[] = {
        {head + "replace sfx/v.wav\nadd sfx/new.wav\nadd sfx/p.wav\nend\n",
         "its previous files go back",
         {{"v.wav", "old v"}, {"other.wav", "other"}}},
        {"damaged", "its previous files go back", {{"v.wav", "old v"}, {"new.wav", "added"}, {"other.wav", "other"}}},
        {"patchrun update journal 1\nstate confirmed\nreplace sfx/v.wav\nadd sfx/new.wav\nend\n",
         "its kept files go",
         {{"v.wav", "new v"}, {"new.wav", "added"}, {"p.wav_", "pending"}, {"other.wav", "other"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.journal);
        std::filesystem::remove_all("../pictures");
        ASSERT_EQ(mkdir("../pictures", 0700), 0);
        WriteFile("../pictures/v.wav", "new v");
        WriteFile("../pictures/v.wav.prev", "old v");
        WriteFile("../pictures/new.wav", "added");
        WriteFile("../pictures/p.wav_", "pending");
        WriteFile("../pictures/other.wav", "other");
        WriteFile("patchrun.journal", c.journal);
        testing::internal::CaptureStderr();
        EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testenv::FilesBelow("../pictures"), c.after) << log;
        EXPECT_EQ(testenv::Count(log, "The folder sfx lies outside the installation, at " + pictures + "; " + c.step +
                                          " as the installation's\n"),
                  1u)
            << log;
        EXPECT_EQ(testenv::Count(log, "ERROR"), c.journal == "damaged" ? 1u : 0u) << log;
        EXPECT_FALSE(Exists("patchrun.journal"));
    }
}

// The folder that a pending folder links to cannot be reached (the other
// disk is not there) while an update is taken back: what the update put
// there cannot go back yet, so the journal stays and the next run, with the
// folder back, finishes it. A pending folder that is not there at all
// holds nothing of the update.
TEST_F(FinishJournalTest, AFolderLinkedOutOfReachKeepsTheUpdateForTheNextRun) {
    ASSERT_EQ(rmdir("xrs"), 0);
    ASSERT_EQ(symlink("pictures/sounds", "sfx"), 0);
    WriteFile("a.dll", "new a");
    WriteFile("a.dll.prev", "old a");
    const std::string journal =
        "patchrun update journal 1\nstate applying\nreplace sfx/v.wav\nreplace ./a.dll\nadd xrs/s.xrs\nend\n";
    WriteFile("patchrun.journal", journal);
    testing::internal::CaptureStderr();
    EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kUnfinished);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR Cannot open the folder sfx: No such file or directory\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Update error: Unable to update file sfx/v.wav (Is file readonly?)\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("xrs"), std::string::npos) << log;
    EXPECT_EQ(ReadFile("a.dll"), "old a");
    EXPECT_EQ(ReadFile("patchrun.journal"), journal);

    ASSERT_EQ(mkdir("pictures", 0700), 0);
    ASSERT_EQ(mkdir("pictures/sounds", 0700), 0);
    WriteFile("pictures/sounds/v.wav", "new v");
    WriteFile("pictures/sounds/v.wav.prev", "old v");
    EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
    EXPECT_EQ(ReadFile("pictures/sounds/v.wav"), "old v");
    EXPECT_FALSE(Exists("pictures/sounds/v.wav.prev"));
    EXPECT_FALSE(Exists("patchrun.journal"));
}

// Swaps gfx for a link to the folder "elsewhere" before the first change
// in it, as someone could between the updater's look at a file and its
// change.
bool g_gfxSwapped = false;
bool SwapGfxAtItsFirstChange(const char*, const std::string& path) {
    if (!g_gfxSwapped && path.compare(0, 4, "gfx/") == 0) {
        g_gfxSwapped = rename("gfx", "gfx.moved") == 0 && symlink("elsewhere", "gfx") == 0;
    }
    return true;
}

// Each step makes its changes in the folder it looked at: gfx swapped for
// a link to another folder in the middle of a step changes nothing there,
// whatever files of the same names it holds.
TEST_F(FinishJournalTest, AFolderSwappedForALinkInTheMiddleOfAStepIsNotFollowed) {
    platform::ManualClock clock;
    platform::ScopedClock scopedClock(clock);
    using Files = std::map<std::string, std::string>;
    const struct {
        const char* step;
        Files gfx;
        std::string journal;  // empty: an update's run
        Files after;          // in the folder that was gfx
    } cases[] = {
        {"the sweep of kept files", {{"a.bmp", "a"}, {"a.bmp.prev", "old a"}}, "", {{"a.bmp", "a"}}},
        {"a pending file put in place",
         {{"b.bmp", "old b"}, {"b.bmp_", "new b"}},
         "",
         {{"b.bmp", "new b"}, {"b.bmp.prev", "old b"}}},
        {"the roll-back",
         {{"c.bmp", "new c"}, {"c.bmp.prev", "old c"}, {"d.bmp", "added"}},
         "patchrun update journal 1\nstate applying\nreplace gfx/c.bmp\nadd gfx/d.bmp\nend\n",
         {{"c.bmp", "old c"}}},
        {"the confirmation",
         {{"c.bmp", "new c"}, {"c.bmp.prev", "old c"}},
         "patchrun update journal 1\nstate confirmed\nreplace gfx/c.bmp\nend\n",
         {{"c.bmp", "new c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        for (const char* folder : {"gfx", "gfx.moved", "elsewhere"}) std::filesystem::remove_all(folder);
        unlink("patchrun.journal");
        ASSERT_EQ(mkdir("gfx", 0700), 0);
        ASSERT_EQ(mkdir("elsewhere", 0700), 0);
        Files elsewhere;
        for (const auto& file : c.gfx) {
            WriteFile("gfx/" + file.first, file.second);
            WriteFile("elsewhere/" + file.first, "elsewhere");
            elsewhere[file.first] = "elsewhere";
        }
        if (!c.journal.empty()) WriteFile("patchrun.journal", c.journal);
        g_gfxSwapped = false;
        patchrun::SetFileChangeHook(SwapGfxAtItsFirstChange);
        patchrun::PreviousFiles previous;
        if (c.journal.empty()) {
            EXPECT_TRUE(patchrun::ApplyPendingFiles({"gfx"}, previous));
        } else {
            EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
        }
        patchrun::SetFileChangeHook(nullptr);
        EXPECT_TRUE(g_gfxSwapped);
        EXPECT_EQ(testenv::FilesBelow("elsewhere"), elsewhere);
        EXPECT_EQ(testenv::FilesBelow("gfx.moved"), c.after);
    }
}

// Stopped while the journal was written: the update had not begun; its
// pending files wait for this run. A folder under the journal's name is
// no journal an updater wrote.
TEST_F(FinishJournalTest, AJournalNotYetInPlaceOrNoFileIsNoUpdate) {
    WriteFile("a.dll", "old a");
    WriteFile("a.dll_", "new a");
    WriteFile("patchrun.journal.new", "patchrun update journal 1\nstate applying\nrepl");
    EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kNone);
    EXPECT_FALSE(Exists("patchrun.journal.new"));
    ASSERT_EQ(mkdir("patchrun.journal", 0700), 0);
    EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kNone);
    EXPECT_EQ(ReadFile("a.dll"), "old a");
    EXPECT_EQ(ReadFile("a.dll_"), "new a");
}

}  // namespace
