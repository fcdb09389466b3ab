#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/shelllink.h"
#include "tests/support/testenv.h"

namespace {

class ShellLinkTest : public TempDirTest {};

TEST_F(ShellLinkTest, WritesADesktopEntry) {
    platform::ShellLink link;
    link.target = "/opt/My Casino/run \"now\" $HOME 100%";
    link.workingFolder = "/opt/My Casino";
    ASSERT_TRUE(platform::SaveShellLink("Casino.lnk", link));
    EXPECT_EQ(testenv::ReadFile("Casino.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Casino\n"
              "Exec=\"/opt/My Casino/run \\\\\"now\\\\\" \\\\$HOME 100%%\"\n"
              "Path=/opt/My Casino\n"
              "Terminal=false\n");
    struct stat st;
    ASSERT_EQ(stat("Casino.desktop", &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "only the user may read or run it";

    platform::ShellLink back;
    ASSERT_TRUE(platform::LoadShellLink("casino.LNK", back)) << "found without regard to case";
    EXPECT_EQ(back.target, link.target);
    EXPECT_EQ(back.workingFolder, link.workingFolder);
}

TEST_F(ShellLinkTest, ArgumentsDescriptionAndIconRoundTrip) {
    platform::ShellLink link;
    link.target = "/opt/casino/casino";
    link.arguments = "-x \"two words\" 50%";
    link.description = "Play\tnow";
    link.icon = "/opt/casino/casino.png";
    ASSERT_TRUE(platform::SaveShellLink("Casino.lnk", link));
    EXPECT_EQ(testenv::ReadFile("Casino.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Casino\n"
              "Exec=\"/opt/casino/casino\" \"-x\" \"two words\" \"50%%\"\n"
              "Comment=Play\\tnow\n"
              "Icon=/opt/casino/casino.png\n"
              "Terminal=false\n");
    platform::ShellLink back;
    ASSERT_TRUE(platform::LoadShellLink("Casino.lnk", back));
    EXPECT_EQ(back.target, link.target);
    EXPECT_EQ(back.arguments, link.arguments);
    EXPECT_EQ(back.description, link.description);
    EXPECT_EQ(back.icon, link.icon);
    EXPECT_EQ(back.workingFolder, "");

    link.description = "two\nlines";
    EXPECT_FALSE(platform::SaveShellLink("Casino.lnk", link));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
}

TEST_F(ShellLinkTest, ReadsEntriesOfOtherWritersAndRefusesOthers) {
    testenv::WriteFile("a.desktop",
                       "# comment\n[Desktop Entry]\nName=A\nExec = /usr/bin/app --flag %U \"%%1\" x=%f\n"
                       "Path=/tmp\\sdir\n[Desktop Action x]\nExec=/wrong\n");
    platform::ShellLink link;
    ASSERT_TRUE(platform::LoadShellLink("a.desktop", link));
    EXPECT_EQ(link.target, "/usr/bin/app");
    EXPECT_EQ(link.arguments, "--flag %1 x=") << "field codes dropped, %% is a percent sign";
    EXPECT_EQ(link.workingFolder, "/tmp dir");

    EXPECT_FALSE(platform::LoadShellLink("missing.lnk", link));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    testenv::WriteFile("b.desktop", "not an entry\n");
    EXPECT_FALSE(platform::LoadShellLink("b.desktop", link));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
    link = platform::ShellLink();
    link.target = "/bin/x\n[Desktop Entry]";
    EXPECT_FALSE(platform::SaveShellLink("c.lnk", link));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
}

// A desktop entry is replaced whole: written beside it, then renamed over
// it. A writer killed while it writes (here by the file-size limit's
// signal) or one whose write fails leaves the entry as it was, and no half
// entry that a desktop would list; the next save removes what the killed
// one left beside it.
TEST_F(ShellLinkTest, AWriteKilledOrFailedLeavesTheEntryWhole) {
    namespace fs = std::filesystem;
    platform::ShellLink old;
    old.target = "/opt/casino/casino";
    old.workingFolder = "/opt/casino";
    ASSERT_EQ(mkdir("apps", 0700), 0);
    ASSERT_TRUE(platform::SaveShellLink("apps/Casino.lnk", old));
    ASSERT_EQ(chmod("apps/Casino.desktop", 0750), 0);
    const std::string before = testenv::ReadFile("apps/Casino.desktop");
    platform::ShellLink changed = old;
    changed.target = "/opt/casino/patchrun";
    changed.arguments = "start";

    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed at the write" : "the write fails");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes beyond 16 bytes raise SIGXFSZ, or fail with EFBIG
            // where the signal is ignored.
            const rlimit limit{16, 16};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            if (!killed) signal(SIGXFSZ, SIG_IGN);
            const bool saved = platform::SaveShellLink("apps/Casino.lnk", changed);
            _exit(saved ? 0 : platform::GetLastError() == EFBIG ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        }
        EXPECT_EQ(testenv::ReadFile("apps/Casino.desktop"), before);
        struct stat st;
        ASSERT_EQ(stat("apps/Casino.desktop", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        std::vector<std::string> others;
        for (const fs::directory_entry& entry : fs::directory_iterator("apps")) {
            const std::string name = entry.path().filename().string();
            if (name != "Casino.desktop") others.push_back(name);
        }
        if (killed) {
            // What the killed writer left is no entry.
            EXPECT_FALSE(others.empty());
            for (const std::string& name : others) EXPECT_NE(fs::path(name).extension(), ".desktop") << name;
        } else {
            EXPECT_TRUE(others.empty()) << others.front();
        }
    }
    // The next save removes what the killed one left beside the entry.
    ASSERT_TRUE(platform::SaveShellLink("apps/Casino.lnk", changed));
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator("apps")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Casino.desktop"});
    platform::ShellLink back;
    ASSERT_TRUE(platform::LoadShellLink("apps/Casino.lnk", back));
    EXPECT_EQ(back.target, changed.target);
    EXPECT_EQ(back.arguments, "start");
}

// A new entry may be run by its owner only; written again, an entry keeps
// its mode, and one that is a symbolic link stays one: the file it names is
// written, also where it does not exist yet.
TEST_F(ShellLinkTest, AnEntryWrittenAgainKeepsItsModeAndItsLink) {
    platform::ShellLink link;
    link.target = "/opt/casino/casino";
    ASSERT_TRUE(platform::SaveShellLink("Casino.lnk", link));
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat("Casino.desktop", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u & ~mask);
    ASSERT_EQ(chmod("Casino.desktop", 0755), 0);
    ASSERT_EQ(mkdir("shared", 0700), 0);
    ASSERT_TRUE(platform::SaveShellLink("shared/Other.lnk", link));
    ASSERT_EQ(chmod("shared/Other.desktop", 0744), 0);
    ASSERT_EQ(symlink("shared/Other.desktop", "Other.desktop"), 0);

    link.arguments = "start";
    for (const char* name : {"Casino.lnk", "Other.lnk"}) ASSERT_TRUE(platform::SaveShellLink(name, link)) << name;
    ASSERT_EQ(stat("Casino.desktop", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(lstat("Other.desktop", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("shared/Other.desktop", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0744u);
    EXPECT_NE(testenv::ReadFile("shared/Other.desktop").find("\nExec=\"/opt/casino/casino\" \"start\"\n"),
              std::string::npos);

    // A link that leads to no entry yet stays a link: the entry is made
    // where it leads, as a new one.
    ASSERT_EQ(symlink("shared/Third.desktop", "Third.desktop"), 0);
    ASSERT_TRUE(platform::SaveShellLink("Third.lnk", link));
    ASSERT_EQ(lstat("Third.desktop", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("shared/Third.desktop", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u & ~mask);
    platform::ShellLink back;
    ASSERT_TRUE(platform::LoadShellLink("Third.lnk", back));
    EXPECT_EQ(back.arguments, "start");
}

} // namespace
