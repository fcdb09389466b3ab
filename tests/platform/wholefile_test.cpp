#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/fileidentity.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;

class WholeFileTest : public TempDirTest {
protected:
    static bool Save(const std::string& path, const std::string& text, uint32_t createMode = 0666, int exactMode = -1) {
        return platform::ReplaceFileWhole(path, text.data(), text.size(), createMode, exactMode);
    }
    static uint32_t Mode(const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xffffffffu;
    }
    static bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }
    static std::set<std::string> Names(const std::string& folder) {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
        return names;
    }
};

// A saved file that is a symbolic link the person made stays one: the file
// it leads to (through a chain of links, relative or absolute) is replaced,
// and made where the link leads nowhere yet. A loop of links saves nothing.
TEST_F(WholeFileTest, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    ASSERT_TRUE(fs::create_directories("kept/deeper"));
    testenv::WriteFile("kept/deeper/filemap.lst", "old");
    fs::create_symlink("deeper/filemap.lst", "kept/map");
    fs::create_symlink("kept/map", "filemap.lst");
    ASSERT_TRUE(Save("filemap.lst", "new"));
    EXPECT_TRUE(IsLink("filemap.lst"));
    EXPECT_TRUE(IsLink("kept/map"));
    EXPECT_EQ(testenv::ReadFile("kept/deeper/filemap.lst"), "new");
    EXPECT_EQ(Names("."), (std::set<std::string>{"filemap.lst", "kept"}));
    EXPECT_EQ(Names("kept/deeper"), (std::set<std::string>{"filemap.lst"}));

    // A link that leads nowhere yet: the file is made where it leads.
    fs::create_symlink(Dir() + "/kept/Casino.desktop", "Casino.desktop");
    ASSERT_TRUE(Save("Casino.desktop", "[Desktop Entry]\n", 0700));
    EXPECT_TRUE(IsLink("Casino.desktop"));
    EXPECT_EQ(testenv::ReadFile("kept/Casino.desktop"), "[Desktop Entry]\n");

    fs::create_symlink("loop2", "loop1");
    fs::create_symlink("loop1", "loop2");
    platform::WholeFileStep step = platform::WholeFileStep::kPlace;
    EXPECT_FALSE(platform::ReplaceFileWhole("loop1", "x", 1, 0666, -1, &step));
    EXPECT_EQ(platform::GetLastError(), ELOOP);
    EXPECT_EQ(step, platform::WholeFileStep::kCreate);
    EXPECT_TRUE(IsLink("loop1") && IsLink("loop2"));
}

// A replaced file keeps its mode (a link: the mode of the file it leads
// to), a new one gets the mode asked under the umask, and an exact mode is
// the mode of the file new or replaced.
TEST_F(WholeFileTest, TheModeIsKeptOrExactlyAsAsked) {
    const mode_t mask = umask(022);
    testenv::WriteFile("kept.txt", "old");
    ASSERT_EQ(chmod("kept.txt", 0640), 0);
    ASSERT_TRUE(Save("kept.txt", "new", 0600));
    EXPECT_EQ(Mode("kept.txt"), 0640u);
    ASSERT_TRUE(Save("fresh.txt", "new", 0666));
    EXPECT_EQ(Mode("fresh.txt"), 0644u);
    testenv::WriteFile("private.dat", "old");
    ASSERT_EQ(chmod("private.dat", 0644), 0);
    ASSERT_TRUE(Save("private.dat", "new", 0600, 0600));
    EXPECT_EQ(Mode("private.dat"), 0600u);
    ASSERT_TRUE(Save("new.dat", "new", 0600, 0600));
    EXPECT_EQ(Mode("new.dat"), 0600u);
    fs::create_symlink("kept.txt", "link.txt");
    ASSERT_TRUE(Save("link.txt", "newer", 0600));
    EXPECT_EQ(Mode("kept.txt"), 0640u);
    EXPECT_EQ(testenv::ReadFile("kept.txt"), "newer");
    umask(mask);
}

// The hidden files that killed saves of a name left behind go at its next
// save: only regular files of exactly that pattern that no save holds.
// Another save's file, other names, links and folders stay.
TEST_F(WholeFileTest, TheNextSaveRemovesTheLeftoversOfItsOwnAndNothingElse) {
    testenv::WriteFile("values.reg", "old");
    const std::set<std::string> others{
        ".values.reg.tmp",   ".values.reg.ab-12x", ".values.reg.abc1234", ".other.reg.AbC123",
        "values.reg.AbC123", ".values.reg.AbC12",  "values.reg.tmp",
    };
    for (const std::string& name : others) testenv::WriteFile(name, "not ours");
    testenv::WriteFile(".values.reg.AbC123", "left by a kill");
    testenv::WriteFile(".values.reg.zzzzzz", "left by a kill");
    testenv::WriteFile(".values.reg.Held01", "another save writes this");
    fs::create_symlink("values.reg", ".values.reg.Link01");
    ASSERT_TRUE(fs::create_directory(".values.reg.Dir001"));
    const int held = open(".values.reg.Held01", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_TRUE(Save("values.reg", "new"));
    EXPECT_EQ(testenv::ReadFile("values.reg"), "new");
    std::set<std::string> expected = others;
    expected.insert({"values.reg", ".values.reg.Held01", ".values.reg.Link01", ".values.reg.Dir001"});
    EXPECT_EQ(Names("."), expected);
    close(held);

    // A name longer than the hidden files carry: its leftovers too.
    const std::string longName(100, 'n');
    const std::string leftover = "." + longName.substr(0, 64) + ".Qw3rty";
    testenv::WriteFile(leftover, "left by a kill");
    ASSERT_TRUE(Save(longName, "new"));
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(testenv::ReadFile(longName), "new");
}

// A fault at any step of a save, an error or a kill at that system call,
// leaves the old file whole with its mode; a failed save says at which
// step and leaves nothing beside, a killed one's leftover goes at the next
// save.
TEST_F(WholeFileTest, AFaultAtEachStepLeavesTheOldFileWhole) {
    const std::string old = "old content\n";
    const std::string big(300000, 'n');  // written in more than one piece where the system cuts writes
    struct Case {
        const char* step;
        std::vector<syscallfault::Call> calls;
        platform::WholeFileStep failedAt;
    } cases[] = {
        {"create", syscallfault::Creating(), platform::WholeFileStep::kCreate},
        {"mode", {{SYS_fchmod}}, platform::WholeFileStep::kWrite},
        {"write", syscallfault::Writing(), platform::WholeFileStep::kWrite},
        {"sync", syscallfault::Syncing(), platform::WholeFileStep::kWrite},
        {"close", {{SYS_close}}, platform::WholeFileStep::kWrite},
        {"rename", syscallfault::Renaming(), platform::WholeFileStep::kPlace},
    };
    for (const Case& c : cases) {
        for (const int error : {ENOSPC, EIO, syscallfault::kKill}) {
            SCOPED_TRACE(std::string(c.step) +
                         (error == syscallfault::kKill ? ", killed" : ", " + std::to_string(error)));
            fs::remove_all("folder");
            ASSERT_TRUE(fs::create_directory("folder"));
            testenv::WriteFile("folder/list.lst", old);
            ASSERT_EQ(chmod("folder/list.lst", 0640), 0);
            const syscallfault::Ended ended = syscallfault::InChild(c.calls, error, [&] {
                platform::WholeFileStep step = platform::WholeFileStep::kCreate;
                const bool saved =
                    platform::ReplaceFileWhole("folder/list.lst", big.data(), big.size(), 0666, -1, &step);
                const int failure = platform::GetLastError();
                EXPECT_FALSE(saved);
                EXPECT_EQ(failure, error);
                EXPECT_EQ(step, c.failedAt);
            });
            if (error == syscallfault::kKill) {
                EXPECT_TRUE(ended.killed);
            } else {
                EXPECT_EQ(ended.exitCode, 0);
            }
            EXPECT_EQ(testenv::ReadFile("folder/list.lst"), old);
            EXPECT_EQ(Mode("folder/list.lst"), 0640u);
            if (error != syscallfault::kKill) {
                EXPECT_EQ(Names("folder"), std::set<std::string>{"list.lst"});
            }
            ASSERT_TRUE(Save("folder/list.lst", "new"));
            EXPECT_EQ(Names("folder"), std::set<std::string>{"list.lst"});
            EXPECT_EQ(testenv::ReadFile("folder/list.lst"), "new");
            EXPECT_EQ(Mode("folder/list.lst"), 0640u);
        }
    }
}

// A file made only where none is (a key that two processes may make at
// once) never replaces one; a save that keeps its new file open holds it
// locked under the name.
TEST_F(WholeFileTest, KeepingTheExistingFileOrTheNewOneOpen) {
    platform::WholeFileOptions once;
    once.createMode = 0600;
    once.keepExisting = true;
    const auto write = [](const std::string& text) {
        return [text](platform::File& file) { return file.WriteAll(text.data(), text.size()); };
    };
    ASSERT_TRUE(platform::SaveFileWhole("key", write("first"), once));
    platform::WholeFileStep step = platform::WholeFileStep::kWrite;
    EXPECT_FALSE(platform::SaveFileWhole("key", write("second"), once, &step));
    EXPECT_EQ(platform::GetLastError(), EEXIST);
    EXPECT_EQ(step, platform::WholeFileStep::kCreate);
    EXPECT_EQ(testenv::ReadFile("key"), "first");
    EXPECT_EQ(Names("."), std::set<std::string>{"key"});

    platform::File kept;
    platform::WholeFileOptions open;
    open.keepOpen = &kept;
    ASSERT_TRUE(platform::SaveFileWhole("data.db", write("records"), open));
    ASSERT_TRUE(kept.IsOpen());
    EXPECT_TRUE(platform::PathNamesOpenFile("data.db", kept.Descriptor()));
    const int other = ::open("data.db", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1) << "held by the save";
    close(other);
    ASSERT_TRUE(kept.Seek(0, platform::File::Whence::kStart));
    char back[7] = {};
    size_t got = 0;
    ASSERT_TRUE(kept.ReadAll(back, sizeof back, got));
    EXPECT_EQ(std::string(back, got), "records");
}

}  // namespace
