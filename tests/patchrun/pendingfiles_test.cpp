/*
 * Drives the updater's replacement pass in a temporary folder with real files and checks contents,
 * modes, kept files and journal afterwards. ApplyPendingFiles moves each pending "name_" onto
 * "name", keeps a replaced file as "name.prev" and records the changes in the shared PreviousFiles
 * object and in patchrun.journal. After that, either Drop gives up the kept files or Restore puts
 * them back. FinishInterruptedUpdate does the roll back from the journal on disk when Restore
 * could not complete it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "patchrun/filechanges.h"
#include "patchrun/pendingfiles.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "tests/support/testenv.h"

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

class PendingFilesTest : public TempDirTest {
protected:
    // Must stay declared before scopedClock, which is built from it: members are initialised in
    // declaration order and destroyed in reverse. Time waited is read back through TotalSlept, so
    // the retry waits can be checked as exact numbers.
    platform::ManualClock clock;
    platform::ScopedClock scopedClock{clock};
    patchrun::PreviousFiles previous;
};

// Returns only the permission bits. A failed stat gives 0xFFFFFFFF, which no value masked with
// 07777 can equal, so a missing file never passes for one with some mode.
uint32_t Mode(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFFu;
}

TEST(PendingNames, TheNamesThePassTakes) {
    // The last extension decides, so "a.b.exe_" counts. Three-letter extensions and "so" are
    // taken, as are the bare program names "casino_" and "patchrun_".
    for (const char* name : {"a.dll_", "b.txt_", "p.bmp_", "a.b.exe_", ".xrs_", "libx.so_", "casino_", "patchrun_"}) {
        EXPECT_TRUE(patchrun::IsPendingName(name)) << name;
    }
    // Near misses: extensions of four letters or one, a versioned library, a doubled underscore,
    // and names without the final underscore.
    for (const char* name :
         {"c.text_", "a.dll", "a.so", "x.so.1_", "a.b_", "casino__", "_", "", "a.dll.prev", "a.dll__"}) {
        EXPECT_FALSE(patchrun::IsPendingName(name)) << name;
    }
}

TEST_F(PendingFilesTest, ReplacesTheTargetAndKeepsItUntilDropped) {
    WriteFile("casino", "old program");
    ASSERT_EQ(chmod("casino", 0755), 0);
    WriteFile("casino_", "new program");
    // The pending file is read-only and not executable, so the 0755 expected below can only come
    // from the old target, not from the new file.
    ASSERT_EQ(chmod("casino_", 0400), 0);
    WriteFile("new.dat_", "only new");
    ASSERT_EQ(chmod("new.dat_", 0440), 0);

    EXPECT_TRUE(patchrun::ApplyPendingFiles({"."}, previous));
    EXPECT_EQ(ReadFile("casino"), "new program");
    EXPECT_EQ(Mode("casino"), 0755u) << "a program stays a program";
    EXPECT_EQ(ReadFile("casino.prev"), "old program");
    EXPECT_EQ(ReadFile("new.dat"), "only new");
    // With no old target to take a mode from, the file keeps its own plus write permission for the
    // owner: 0440 | 0200 = 0640.
    EXPECT_EQ(Mode("new.dat"), 0640u) << "made writable";
    EXPECT_FALSE(platform::PathExists("casino_"));
    EXPECT_FALSE(platform::PathExists("new.dat.prev")) << "nothing was replaced";
    // The renames worked at the first try, so no retry wait was spent.
    EXPECT_EQ(clock.TotalSlept(), 0u);

    previous.Drop();
    EXPECT_FALSE(platform::PathExists("casino.prev"));
    EXPECT_EQ(ReadFile("casino"), "new program");
    EXPECT_TRUE(previous.Empty());
}

TEST_F(PendingFilesTest, RestoreBringsThePreviousFilesBackOnce) {
    WriteFile("a.dll", "old a");
    WriteFile("a.dll.prev", "left from an earlier run");
    WriteFile("a.dll_", "new a");
    ASSERT_EQ(mkdir("xrs", 0700), 0);
    WriteFile("xrs/s.xrs", "old s");
    WriteFile("xrs/s.xrs_", "new s");
    WriteFile("xrs/t.xrs_", "new t");
    EXPECT_TRUE(patchrun::ApplyPendingFiles({".", "xrs"}, previous));
    EXPECT_EQ(ReadFile("a.dll.prev"), "old a") << "the older kept file was replaced";
    // Entries follow the order of the folders passed in. "replace" means a kept file can go back;
    // "add" means there was none, so undoing it deletes the file. The state is still "applying"
    // after the pass returns, because the update stays open until it is dropped or restored.
    EXPECT_EQ(ReadFile("patchrun.journal"),
              "patchrun update journal 1\nstate applying\nreplace ./a.dll\nreplace xrs/s.xrs\nadd xrs/t.xrs\nend\n");

    EXPECT_TRUE(previous.Restore());
    EXPECT_EQ(ReadFile("a.dll"), "old a");
    EXPECT_EQ(ReadFile("xrs/s.xrs"), "old s");
    for (const char* gone : {"xrs/t.xrs", "a.dll.prev", "xrs/s.xrs.prev", "patchrun.journal"}) {
        EXPECT_FALSE(platform::PathExists(gone)) << gone << ": the update added it, kept it or journaled it";
    }
    EXPECT_TRUE(previous.Empty());
    EXPECT_TRUE(previous.Restore()) << "nothing is left to restore twice";
    EXPECT_EQ(ReadFile("a.dll"), "old a");
}

// A kept file that cannot go back (its rename fails once): the box names
// it, and the journal and that kept file stay, so that the next run of the
// updater takes the update back all the way.
TEST_F(PendingFilesTest, ARollBackThatFailsLeavesItsJournalForTheNextRun) {
    WriteFile("a.dll", "old a");
    WriteFile("a.dll_", "new a");
    ASSERT_EQ(mkdir("xrs", 0700), 0);
    WriteFile("xrs/s.xrs", "old s");
    WriteFile("xrs/s.xrs_", "new s");
    ASSERT_TRUE(patchrun::ApplyPendingFiles({".", "xrs"}, previous));
    const std::string journal = ReadFile("patchrun.journal");

    // Installed only after the pass, so that it hits the roll back alone. Returning false makes
    // the step fail with the error set here; true lets it go ahead.
    patchrun::SetFileChangeHook([](const char* call, const std::string& path) {
        if (std::string(call) != "rename" || path != "./a.dll") return true;
        platform::SetLastError(EIO);
        return false;
    });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(previous.Restore());
    patchrun::SetFileChangeHook(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Update error: Unable to update file a.dll (Is file readonly?)\n"), std::string::npos) << err;
    EXPECT_EQ(ReadFile("a.dll"), "new a");
    EXPECT_EQ(ReadFile("a.dll.prev"), "old a");
    EXPECT_EQ(ReadFile("xrs/s.xrs"), "old s");
    // The journal still lists xrs/s.xrs, which is already back. The finishing run must therefore
    // accept a "replace" entry whose kept file is gone and leave that target alone, as the checks
    // below show.
    EXPECT_EQ(ReadFile("patchrun.journal"), journal);

    EXPECT_EQ(patchrun::FinishInterruptedUpdate(), patchrun::LeftUpdate::kFinished);
    EXPECT_EQ(ReadFile("a.dll"), "old a");
    EXPECT_EQ(ReadFile("xrs/s.xrs"), "old s");
    for (const char* gone : {"a.dll.prev", "xrs/s.xrs.prev", "patchrun.journal"}) {
        EXPECT_FALSE(platform::PathExists(gone)) << gone;
    }
}

// Kept files of updates that are over go before an update begins, those of
// files that are gone stay; no update without its journal on the disk.
TEST_F(PendingFilesTest, KeptFilesOfAnEarlierUpdateGoAndNothingChangesWithoutTheJournal) {
    WriteFile("casino", "client");
    WriteFile("casino.prev", "the client before");
    WriteFile("lone.dat.prev", "kept of a file that is gone");
    WriteFile("a.dll", "old a");
    WriteFile("a.dll_", "new a");
    // A folder under this name blocks the journal, while a.dll itself could be replaced without
    // trouble, so the failure below comes from the journal alone.
    ASSERT_EQ(mkdir("patchrun.journal.new", 0700), 0);  // the journal cannot be written
    testing::internal::CaptureStderr();
    EXPECT_FALSE(patchrun::ApplyPendingFiles({"."}, previous));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Update error: Unable to update file a.dll (Is file readonly?)\n"), std::string::npos) << err;
    // The sweep of old kept files comes before the journal is written, so it has happened even
    // though the update fails.
    EXPECT_FALSE(platform::PathExists("casino.prev"));
    EXPECT_EQ(ReadFile("lone.dat.prev"), "kept of a file that is gone");
    EXPECT_EQ(ReadFile("a.dll"), "old a");
    EXPECT_EQ(ReadFile("a.dll_"), "new a");
    EXPECT_FALSE(platform::PathExists("a.dll.prev"));
    EXPECT_TRUE(previous.Empty());
}

// A target that cannot be replaced: ten renames with 200 ms after each,
// the box whatever the settings, and both files as they were.
TEST_F(PendingFilesTest, ATargetThatCannotBeReplacedShowsTheBoxAndKeepsBoth) {
    ASSERT_EQ(mkdir("gfx", 0700), 0);
    ASSERT_EQ(mkdir("gfx/p.bmp", 0700), 0);
    // A file cannot be renamed over a folder, and the content keeps the folder from being removed
    // as an empty one.
    WriteFile("gfx/p.bmp/inside", "x");
    WriteFile("gfx/p.bmp_", "new picture");
    WriteFile("gfx/q.bmp_", "next picture");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(patchrun::ApplyPendingFiles({"gfx"}, previous));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Update error: Unable to update file p.bmp (Is file readonly?)\n"), std::string::npos) << err;
    // 10 tries x 200 ms = 2000 ms, so the last failure is waited out too; q.bmp adds nothing.
    EXPECT_EQ(clock.TotalSlept(), 2000u);
    EXPECT_EQ(ReadFile("gfx/p.bmp_"), "new picture");
    EXPECT_EQ(ReadFile("gfx/p.bmp/inside"), "x");
    EXPECT_EQ(ReadFile("gfx/q.bmp"), "next picture") << "the pass goes on";
    EXPECT_TRUE(previous.Empty());
}

TEST_F(PendingFilesTest, OnlyRegularFilesArePending) {
    WriteFile("real.dll", "real");
    // Both names would pass the name check. The link even leads to a regular file, so the type has
    // to be taken from the entry itself, without following the link.
    ASSERT_EQ(symlink("real.dll", "link.dll_"), 0);
    ASSERT_EQ(mkdir("dir.dll_", 0700), 0);
    EXPECT_TRUE(patchrun::ApplyPendingFiles({"."}, previous));
    // A folder that does not exist counts as having nothing pending, not as a failure.
    EXPECT_TRUE(patchrun::ApplyPendingFiles({"missing"}, previous));
    EXPECT_FALSE(platform::PathExists("link.dll"));
    EXPECT_FALSE(platform::PathExists("dir.dll"));
    EXPECT_TRUE(previous.Empty());
}

} // namespace
