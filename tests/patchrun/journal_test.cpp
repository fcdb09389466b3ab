// The update's journal: its text, the journals refused as damaged, and how
// a run finishes an update that a stopped run left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "patchrun/journal.h"
#include "patchrun/pendingfiles.h"
#include "platform/fs.h"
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

// A journal, written by whoever may write to the installation, names the
// installation's own programs as added, or reaches through a folder that
// is a link to one elsewhere: the updater and the client stay (an update
// replaces them, so there would be a previous copy), nothing outside the
// installation changes, and the rest of the journal is finished. A link to
// a folder inside the installation is followed.
TEST_F(FinishJournalTest, AJournalChangesNeitherTheOwnProgramsNorAnythingOutsideTheInstallation) {
    ASSERT_EQ(mkdir("outside", 0700), 0);
    ASSERT_EQ(mkdir("casino", 0700), 0);
    ASSERT_EQ(chdir("casino"), 0);
    ASSERT_EQ(mkdir("art", 0700), 0);
    ASSERT_EQ(symlink("../outside", "sfx"), 0);
    ASSERT_EQ(symlink("art", "gfx"), 0);
    const std::string head = "patchrun update journal 1\nstate applying\n";
    const struct {
        std::string journal;
        const char* aDll;  // after the roll-back
        bool added;        // whether gfx/new.bmp, which the update added, stays
    } cases[] = {
        {head + "add ./patchrun\nadd ./casino\nadd sfx/victim.wav\nreplace sfx/v.wav\nreplace ./a.dll\n"
                "add gfx/new.bmp\nend\n",
         "old a", false},
        {head + "add ./Casino\nadd ./PATCHRUN\nend\n", "new a", true},
        {"patchrun update journal 1\nstate confirmed\nreplace sfx/v.wav\nend\n", "new a", true},
        {"damaged", "old a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.journal);
        WriteFile("../outside/victim.wav", "outside");
        WriteFile("../outside/v.wav", "outside v");
        WriteFile("../outside/v.wav.prev", "outside kept");
        WriteFile("patchrun", "updater");
        WriteFile("casino", "client");
        WriteFile("a.dll", "new a");
        WriteFile("a.dll.prev", "old a");
        WriteFile("art/new.bmp", "added");
        WriteFile("patchrun.journal", c.journal);
        EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
        EXPECT_EQ(ReadFile("patchrun"), "updater");
        EXPECT_EQ(ReadFile("casino"), "client");
        EXPECT_EQ(ReadFile("../outside/victim.wav"), "outside");
        EXPECT_EQ(ReadFile("../outside/v.wav"), "outside v");
        EXPECT_EQ(ReadFile("../outside/v.wav.prev"), "outside kept");
        EXPECT_EQ(ReadFile("a.dll"), c.aDll);
        EXPECT_EQ(Exists("art/new.bmp"), c.added);
        EXPECT_FALSE(Exists("patchrun.journal"));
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
