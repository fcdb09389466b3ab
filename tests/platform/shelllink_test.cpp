#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/error.h"
#include "platform/shelllink.h"
#include "tests/support/testenv.h"

namespace {

class ShellLinkTest : public TempDirTest {};

TEST_F(ShellLinkTest, WritesADesktopEntry) {
    platform::ShellLink link{"/opt/My Casino/run \"now\" $HOME 100%", "/opt/My Casino"};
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

TEST_F(ShellLinkTest, ReadsEntriesOfOtherWritersAndRefusesOthers) {
    testenv::WriteFile("a.desktop", "# comment\n[Desktop Entry]\nName=A\nExec = /usr/bin/app --flag %U\n"
                                    "Path=/tmp\\sdir\n[Desktop Action x]\nExec=/wrong\n");
    platform::ShellLink link;
    ASSERT_TRUE(platform::LoadShellLink("a.desktop", link));
    EXPECT_EQ(link.target, "/usr/bin/app");
    EXPECT_EQ(link.workingFolder, "/tmp dir");

    EXPECT_FALSE(platform::LoadShellLink("missing.lnk", link));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    testenv::WriteFile("b.desktop", "not an entry\n");
    EXPECT_FALSE(platform::LoadShellLink("b.desktop", link));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
    EXPECT_FALSE(platform::SaveShellLink("c.lnk", {"/bin/x\n[Desktop Entry]", ""}));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
}

} // namespace
