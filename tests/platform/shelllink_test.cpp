#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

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

} // namespace
