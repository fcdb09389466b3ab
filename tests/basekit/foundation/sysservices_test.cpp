/*
 * Runs the library's process, priority, folder, shortcut, drive and desktop calls against real
 * children and real files, then checks the return value, the effect and often the log line. The
 * same binary plays two parts: as a test program, and, when started under another name, as the
 * opener or companion window whose arguments a test wants to see. A desktop test starts such a
 * child through the library, waits for its end, and compares the text it left in opened.txt. The
 * tests share the globals glb and sglb, the current folder and the environment, so those that
 * change them in ways that matter later put them back. Waiting comes before reading, because the
 * output is complete only once the child has ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "basekit/device/keyboard.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/process/sysservices.h"
#include "platform/disk.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/fakeopener.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

// When this test program is started under the name "xdg-open" or "browser"
// it stands in for that program: it writes its arguments, one a line, and
// for "browser" what descriptor 3 holds, into the file $FAKE_PROGRAM_OUT and
// ends before any test runs.
__attribute__((constructor)) static void StandInProgram() {
    const char* name = program_invocation_short_name;
    if (std::strcmp(name, "xdg-open") != 0 && std::strcmp(name, "browser") != 0) return;
    const char* out = std::getenv("FAKE_PROGRAM_OUT");
    // Exit code 3 tells a missing variable from code 4, a failed or short write. _exit skips the
    // exit handlers, which are of no use in a process that never reaches main.
    if (!out) _exit(3);
    std::string text;
    int fd = open("/proc/self/cmdline", O_RDONLY);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    for (char& c : text) if (c == '\0') c = '\n';
    // The "token:" line is written in any case: with descriptor 3 closed the read fails at once
    // and the line stays empty, which is how a test sees that no token was passed. With a pipe
    // there, the loop ends only when the writing end is closed everywhere.
    if (std::strcmp(name, "browser") == 0) {
        text += "token:";
        while ((n = read(3, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        text += "\n";
    }
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces an earlier result in a single step.
    std::string tmp = std::string(out) + ".tmp";
    int w = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (write(w, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
    close(w);
    rename(tmp.c_str(), out);  // appears complete
    _exit(0);
}

namespace {

// WNOWAIT leaves the ended child uncollected, so its exit status and its id are still there when
// the library looks at it afterwards. A plain wait here would take the status away from the
// library. The ASSERT leaves only this helper; the calling test is marked failed but goes on.
void WaitUntilEnded(unsigned long handle) {
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(handle), &info, WEXITED | WNOWAIT), 0);
}

// Waits as above, then lets the library collect the process, so that no
// ended child is left behind for the tests that wait for any child.
void WaitUntilCollected(unsigned long handle) {
    WaitUntilEnded(handle);
    // Starts as 1, so that a 0 afterwards proves that the call wrote it.
    int alive = 1;
    EXPECT_EQ(xIsProcessAlive(handle, alive), 1);
    EXPECT_EQ(alive, 0);
}

// Waits until the helper that runs on its own (the desktop opener, the
// only child then) has ended, without collecting it, and reads its output.
std::string WaitForFile(const std::string& path) {
    // P_ALL returns for whichever child has ended, so an ended child still uncollected from an
    // earlier step would end this wait too early. With no child at all it fails at once, and the
    // caller's text comparison is left to report that.
    siginfo_t info{};
    waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
    return testenv::ReadFile(path);
}

class SysTest : public FoundationTest {
protected:
    std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    // The search covers the whole log of the test, so a text logged by an earlier step satisfies a
    // later check as well. Checks that must tell two steps apart need different texts.
    bool Logged(const std::string& line) { return Log().find(line) != std::string::npos; }
};

TEST_F(SysTest, ExecuteSplitsParametersWithoutAShell) {
    unsigned long process = 0;
    testenv::WriteFile("source file.txt", "data");
    // The quotes only group words: cp must receive exactly two arguments, "source file.txt" and
    // "copy $(x) `y`.txt". A shell would have replaced the $(x) and the backticks, so a copy whose
    // name still holds them shows that none was involved.
    ASSERT_EQ(xExecuteFile("/bin/cp", "\"source file.txt\" \"copy $(x) `y`.txt\"", process), 0);
    WaitUntilEnded(process);
    int alive = 1;
    // The return value says whether the check itself worked, and alive carries the answer; an
    // ended process gives 1 together with alive 0.
    EXPECT_EQ(xIsProcessAlive(process, alive), 1);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(testenv::ReadFile("copy $(x) `y`.txt"), "data");
}

TEST_F(SysTest, ExecuteFailuresAreLogged) {
    testenv::EnableLogging();
    // A marker value: a failed start must leave the caller's variable as it was.
    unsigned long process = 77;
    EXPECT_EQ(xExecuteFile("/no/such.exe", "a b", process), -1);
    EXPECT_EQ(process, 77ul);
    EXPECT_TRUE(Logged("xExecuteFile: Unable to execute /no/such.exe a b. ShellExecuteEx failed: OSError:"));
    testenv::WriteFile("doc.txt", "x");
    EXPECT_EQ(xExecuteFileW("doc.txt", nullptr, process), -1) << "a document outside the program folder";
    EXPECT_EQ(xExecuteFile("mailto:some one@example.com", nullptr, process), -1) << "a blank in a mail address";
}

TEST_F(SysTest, WatchAndKill) {
    testenv::EnableLogging();
    unsigned long process = 0;
    ASSERT_EQ(xExecuteFile("sleep", "60", process), 0);
    int alive = 0;
    EXPECT_EQ(xIsProcessAlive(process, alive), 1);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(xKillProcess(process), 1);
    // The kill is only a request, and the process may live a moment longer. Without this wait the
    // next check could still find it alive.
    WaitUntilEnded(process);
    EXPECT_EQ(xIsProcessAlive(process, alive), 1);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(xKillProcess(process), 1) << "the ended process's id is never signalled again";

    // The parent surely exists but was not started by the library, so the refusals below show that
    // the calls act on the library's own children and not on whatever id they are handed.
    unsigned long stranger = static_cast<unsigned long>(getppid());
    EXPECT_EQ(xKillProcess(stranger), 0);
    EXPECT_EQ(xIsProcessAlive(stranger, alive), 0);
    std::string id = std::to_string(stranger);
    EXPECT_TRUE(Logged("xKillProcess: Unable to kill process " + id + ". TerminateProcess failed: OSError:"));
    EXPECT_TRUE(Logged("xIsProcessAlive: Unable to check process " + id + ". GetExitCodeProcess failed: OSError:"));
}

TEST_F(SysTest, PriorityLevels) {
    struct Case { long set; long got; };
    // The pairs sit on both sides of each boundary: 25 stays 25, 26 to 64 give 50, 65 to 89 give
    // 65, and 90 or more gives 90. Too low a value is not always the lowest level: 10 gives 25,
    // but -1 gives 90.
    for (const Case& c : std::vector<Case>{{70, 65}, {10, 25}, {50, 50}, {25, 25}, {26, 50}, {64, 50}, {65, 65},
                                           {89, 65}, {90, 90}, {1000, 90}, {-1, 90}}) {
        ASSERT_EQ(xSetPriority(c.set), 1);
        // No case expects -5, so a level that was never written shows up as a failure.
        long level = -5;
        ASSERT_EQ(xGetPriority(level), 1);
        EXPECT_EQ(level, c.got) << "set " << c.set;
    }
    xSetPriority(50);
    // 50 plus 20 is 70, which reads back as 65, the level for 65 to 89.
    EXPECT_EQ(xIncPriority(20), 1);
    long level = 0;
    xGetPriority(level);
    EXPECT_EQ(level, 65);
    EXPECT_EQ(xIncPriority(500), 1);  // clamped to 100
    xGetPriority(level);
    EXPECT_EQ(level, 90);
    // The clamp matters here: a negative number such as -1 handed to xSetPriority gives 90, the
    // top level, while 0 gives 25.
    EXPECT_EQ(xDecPriority(500), 1);  // clamped to 0
    xGetPriority(level);
    EXPECT_EQ(level, 25);
}

// Adds the fake opener to the fixture. It needs Dir(), so it is made after the base set-up and
// dropped before the base tear-down. What the opener was started with is read from opened.txt in
// that folder.
class DesktopTest : public SysTest {
protected:
    void SetUp() override {
        SysTest::SetUp();
        opener_ = std::make_unique<testenv::FakeOpener>(Dir());
    }
    void TearDown() override {
        opener_.reset();
        SysTest::TearDown();
    }
    std::unique_ptr<testenv::FakeOpener> opener_;
};

TEST_F(DesktopTest, ShowUrlOpensWebAddressesWithOneArgument) {
    EXPECT_EQ(xShowURL("https://example.com/a b?x=1&y=\"2\""), 1);
    // The first line is the program name and the second the whole address. The blank, the
    // ampersand and the quotes inside it must neither split it nor be changed on the way.
    EXPECT_EQ(WaitForFile("opened.txt"), "xdg-open\nhttps://example.com/a b?x=1&y=\"2\"\n");
}

TEST_F(DesktopTest, MailAddressesGoToTheOpenerNeverToAProgram) {
    unsigned long process = 9;
    EXPECT_EQ(xExecuteFile("mailto:someone@example.com", nullptr, process), 0);
    // The opener runs on its own, so success comes with process 0 and the caller has no id to
    // watch or kill. That is why the next line waits for any child instead.
    EXPECT_EQ(process, 0ul);
    EXPECT_EQ(WaitForFile("opened.txt"), "xdg-open\nmailto:someone@example.com\n");
}

TEST_F(DesktopTest, ShowUrlRefusesEverythingElse) {
    testenv::EnableLogging();
    testenv::WriteFile("page.html", "<html/>");
    // Covers a file address, an absolute path, a file below the current folder, a script address
    // and a text that the opener could take for an option. The page really exists, so its refusal
    // comes from where it lies and not from a missing file.
    for (const char* url : {"file:///etc/passwd", "/etc/passwd", ".\\page.html", "javascript:x", "--version"}) {
        EXPECT_EQ(xShowURL(url), 0) << url;
    }
    // The log shows the path after its backslash was turned and it was joined to the current
    // folder: ".\page.html" became Dir() + "/page.html".
    EXPECT_TRUE(Logged("xShowURL: Refused to open '" + Dir() + "/page.html'"));
    EXPECT_EQ(access("opened.txt", F_OK), -1);
}

// ".\" names a file below the current folder: here the program folder.
TEST_F(DesktopTest, ShowUrlOpensFilesOfTheProgramFolder) {
    // The program folder is shared by test programs that run at once, so the process id keeps
    // their folders apart.
    std::string sub = "url-test-" + std::to_string(getpid());
    std::string folder = platform::ProgramFolder() + "/" + sub;
    fs::create_directories(folder + "/help");
    testenv::WriteFile(folder + "/help/index.html", "<html/>");
    ASSERT_EQ(chdir(platform::ProgramFolder().c_str()), 0);
    long opened = xShowURL(".\\" + sub + "\\help\\index.html");
    // The path is absolute because the current folder has just been changed. The wait also has to
    // come before the folder is removed, so that the opener has finished by then.
    std::string seen = WaitForFile(Dir() + "/opened.txt");
    fs::remove_all(folder);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(seen, "xdg-open\n" + folder + "/help/index.html\n");
}

// Runs the test in a copy of this program in a folder of its own, which is
// then its program folder; the copy's output goes to the test's log. The
// exit code of the copy, or -1 when it could not run.
int RunInOwnProgramFolder(const std::string& folder, const std::string& test) {
    // The error_code forms report failure instead of throwing, so each failure here ends as the -1
    // of the return value.
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string program = folder + "/" + program_invocation_short_name;
    if (error || !fs::copy_file("/proc/self/exe", program, fs::copy_options::overwrite_existing, error) ||
        chmod(program.c_str(), 0755) != 0) {
        return -1;
    }
    // The text must match the test's full name exactly: by default googletest also exits with 0
    // when a filter selects nothing, which the caller would take for success.
    const std::string filter = "--gtest_filter=" + test;
    const pid_t child = fork();
    if (child == 0) {
        // Set in the child alone, so the copy sees it and runs the test body, while the parent's
        // environment stays as it was. Without the variable the copy would make another copy of
        // itself, and so on.
        setenv("CASINO_TEST_OWN_PROGRAM_FOLDER", "1", 1);
        execl(program.c_str(), program.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        // Reached only when the start failed. _exit keeps the forked child from carrying on as a
        // second test run.
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    // A copy ended by a signal has no exit code and gives -1, so a crash cannot pass for the
    // expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The companion window is "browser" of the program folder; this one test
// puts a stand-in there for its duration. Test programs of one build share
// their folder and run at once, so the test runs in a copy of its program
// in a folder of its own.
TEST_F(DesktopTest, StartWicketArgumentsAndToken) {
    // The body runs only in the second pass, inside the copy. The first pass starts that copy,
    // checks its exit code and returns.
    if (!std::getenv("CASINO_TEST_OWN_PROGRAM_FOLDER")) {
        ASSERT_EQ(RunInOwnProgramFolder(Dir() + "/program", "DesktopTest.StartWicketArgumentsAndToken"), 0)
            << "the test failed in its own program folder (its output is above)";
        return;
    }
    testenv::EnableLogging();
    const std::string browser = platform::ProgramFolder() + "/browser";
    unsigned long process = 5;
    // Removes what may be left at this path; with nothing there the call fails, and that is fine.
    unlink(browser.c_str());
    // Without it the page goes to the external web window, without the chat
    // and its token; when that does not start either, nothing does.
    testenv::WriteFile("fakeweb", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Dir() + "/opened.txt'\n");
    ASSERT_EQ(chmod("fakeweb", 0755), 0);
    // The call below carries no window size, and the expected output has only the --app line: the
    // option with {w} and {h} is to vanish as a whole instead of arriving with its placeholders.
    setenv("CASINO_EXTERNAL_BROWSER", (Dir() + "/fakeweb --app={url} --window-size={w},{h}").c_str(), 1);
    EXPECT_EQ(xStartWicket("https://host/cashier", true, "cfg.xml", "Cashier", process, "chat.cfg",
                           "msg.example.com", 5222, "player one", "p42", "s3cr3t-token", "gs-1", "gc-2"),
              1);
    std::string fallback;
    // All ones means that nothing was started, so there is no child to wait for. The empty text
    // then fails the comparison below.
    if (process != static_cast<unsigned long>(-1)) {
        WaitUntilCollected(process);
        fallback = testenv::ReadFile("opened.txt");
    }
    EXPECT_EQ(fallback, "--app=https://host/cashier\n");
    EXPECT_TRUE(Logged("xStartWicket: '" + browser + "' does not exist; the page opens in the external web window '" +
                       Dir() + "/fakeweb'."));
    setenv("CASINO_EXTERNAL_BROWSER", (Dir() + "/nosuch {url}").c_str(), 1);
    EXPECT_EQ(xStartWicket("http://x", false, "", "", process, "", "", 0, "", "", "", "", ""), 0);
    // Taken back so that the later starts do not depend on it.
    unsetenv("CASINO_EXTERNAL_BROWSER");
    EXPECT_EQ(process, static_cast<unsigned long>(-1));
    EXPECT_TRUE(Logged("xStartWicket: '" + browser + "' does not exist. The external web window '" + Dir() +
                       "/nosuch' did not start."));
    EXPECT_EQ(xStartWicket("", false, "", "", process, "", "", 0, "", "", "", "", ""), 0);
    EXPECT_TRUE(Logged("xStartWicket: No URL."));

    ASSERT_EQ(symlink(fs::read_symlink("/proc/self/exe").c_str(), browser.c_str()), 0);
    // Any value other than null counts as a main window for the library's checks; no real window
    // stands behind it.
    sglb->mainWindow = reinterpret_cast<HWND>(1);
    std::strcpy(glb->applicationName, "Casino \"Lobby\"");

    // Complete chat values: the token reaches the child through descriptor 3.
    int started = xStartWicket("http://host/page?a=\"1\"", true, "cfg.xml", "My Title", process, "chat.cfg",
                               "msg.example.com", 5222, "player one", "p42", "s3cr3t-token", "gs-1", "gc-2");
    std::string seen;
    // A failed start is only noted here and asserted after the link is removed, because a failing
    // ASSERT leaves the test at once. The child is collected before its output is read and before
    // the next start writes the same file.
    if (started) {
        WaitUntilCollected(process);
        seen = testenv::ReadFile("opened.txt");
    }
    // A port of all ones leaves the chat options out.
    int second = xStartWicket("http://host/", false, "c", "t", process, "chat.cfg", "msg.example.com",
                              static_cast<unsigned long>(-1), "player one", "p42", "s3cr3t-token", "gs-1", "gc-2");
    std::string seenSecond;
    if (second) {
        WaitUntilCollected(process);
        seenSecond = testenv::ReadFile("opened.txt");
    }
    // Comes before the ASSERTs below, so the link is gone even when one of them ends the test.
    unlink(browser.c_str());

    ASSERT_EQ(started, 1);
    EXPECT_EQ(seen, browser + "\n/URL\nhttp://host/page?a=\"1\"\n/BUDDY\nCasino \"Lobby\"\n/TITLE\nMy Title\n"
                              "/CONFIG\ncfg.xml\n/ISOPENED\nisOpened\n/CHATCONFIG\nchat.cfg\n"
                              "/GPMESSAGESERVER\nmsg.example.com\n/GPMESSAGESERVERPORT\n5222\n"
                              "/CHATUSERNAME\nplayer one\n/CHATQTSPARTNERID\np42\n/CHATTOKENFD\n3\n"
                              "/QTSGAMESYSTEMUID\ngs-1\n/QTSGAMECLIENTUID\ngc-2\ntoken:s3cr3t-token\n");
    ASSERT_EQ(second, 1);
    // Without chat options there is no descriptor, so the token line is empty. The false flag
    // still passes an argument after /ISOPENED, an empty one, which shows as the blank line.
    EXPECT_EQ(seenSecond, browser + "\n/URL\nhttp://host/\n/BUDDY\nCasino \"Lobby\"\n/TITLE\nt\n/CONFIG\nc\n"
                                    "/ISOPENED\n\ntoken:\n");
    EXPECT_TRUE(Logged("xStartWicket: Cashier chat configuration not included."));
    EXPECT_FALSE(Logged("s3cr3t-token"));
}

TEST_F(SysTest, FindsOnlyItsOwnMainWindow) {
    std::strcpy(glb->applicationName, "Casino");
    EXPECT_EQ(xFindWindow("Casino"), 0) << "no main window yet";
    sglb->mainWindow = reinterpret_cast<HWND>(1);
    EXPECT_EQ(xFindWindow("Casino"), 1);
    EXPECT_EQ(xFindWindow("Other Program"), 0);
    EXPECT_EQ(xFindWindow(nullptr), 0);
    // These calls must refuse on the name alone, before they touch the window handle, which is not
    // a real one here.
    EXPECT_EQ(xSetForegroundWindow("Other Program"), 0);
    EXPECT_EQ(xSetWindowMiniMized("Other Program"), 0);
    EXPECT_EQ(xSendMessageToApplication("Other Program", 0x10, 0, 0), 0);
}

TEST_F(SysTest, ReloadKeyFiresOncePerPress) {
    EXPECT_FALSE(ShouldReloadConfig());  // no keyboard yet
    CKeyboard keyboard;
    glb->keyboard = &keyboard;
    // Hands the key messages straight to the keyboard object, so no window or message loop is
    // needed.
    auto key = [&](unsigned message) { keyboard.WinMsgHandler(nullptr, message, platform::VK_F1, 0); };
    EXPECT_FALSE(ShouldReloadConfig());
    key(platform::WM_KEYDOWN);
    // The first question after a press gives true and uses the press up; holding the key gives
    // false until it was released and pressed again.
    EXPECT_TRUE(ShouldReloadConfig());
    EXPECT_FALSE(ShouldReloadConfig());  // still held
    key(platform::WM_KEYUP);
    EXPECT_FALSE(ShouldReloadConfig());
    key(platform::WM_KEYDOWN);
    EXPECT_TRUE(ShouldReloadConfig());
    // The keyboard is a local object, so the global pointer and its message registration must go
    // before it does, and the list is freed last. Only EXPECT is used above, so this clean-up is
    // reached even after a failed check.
    glb->keyboard = nullptr;
    UnRegisterWinMsgAll(&keyboard);
    delete sglb->winMsgList;
    sglb->winMsgList = nullptr;
}

TEST_F(SysTest, WorkingFolders) {
    testenv::EnableLogging();
    fs::create_directories("Sub/Deeper");
    char* cwd = xGetWorkingDirectory();
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(std::string(cwd), Dir());
    // The buffer belongs to the caller and comes from new[], so it needs delete[].
    delete[] cwd;

    // The folder on disk is "Sub/Deeper": names are found whatever their case, and backslashes
    // count as separators.
    EXPECT_EQ(xDoDirectoryExists("sub\\deeper"), 1);
    EXPECT_EQ(xDoDirectoryExists("nope"), 0);
    EXPECT_EQ(fs::current_path().string(), Dir()) << "restored";
    // A folder that exists gives 16, not 1, so comparing the result with 1 would miss it.
    EXPECT_EQ(xFolderExists("SUB"), 16);
    testenv::WriteFile("file", "x");
    EXPECT_EQ(xFolderExists("file"), 0);
    EXPECT_EQ(xFolderExists(nullptr), 0);
    EXPECT_TRUE(Logged("xFolderExists: No path."));

    // Save comes first, since restoring goes back to the saved folder and not to the one before
    // the last change.
    EXPECT_EQ(xSys_SaveCurrDir(), 1);
    EXPECT_EQ(xSys_SetCurrDir("Sub"), 1);
    EXPECT_EQ(fs::current_path().string(), Dir() + "/Sub");
    EXPECT_EQ(xSys_RestoreCurrDir(), 1);
    EXPECT_EQ(fs::current_path().string(), Dir());
    EXPECT_EQ(xSys_SetCurrDir("missing"), 0);
    EXPECT_TRUE(Logged("xSys_SetCurrDir: SetCurrentDirectory failed (missing): OSError:No such file or directory:2"));
    EXPECT_EQ(xSetWorkingDirectory("Sub/Deeper"), 1);
    EXPECT_EQ(xSetWorkingDirectory("missing"), 0);
    EXPECT_TRUE(Logged("xSetWorkingDirectory: Unable to set the directory"));
}

TEST_F(SysTest, RemoveEmptyFoldersDeepestFirst) {
    testenv::EnableLogging();
    fs::create_directories("tree/a/b");
    fs::create_directories("tree/c");
    EXPECT_EQ(xRemoveEmptyDirectory("tree"), 1);
    EXPECT_FALSE(fs::exists("tree"));
    std::string log = Log();
    // The newline ends each search text, otherwise "Remove Directory tree" would already match the
    // line for tree/a/b and the order would prove nothing.
    size_t b = log.find("Remove Directory tree/a/b\n");
    size_t a = log.find("Remove Directory tree/a\n");
    size_t top = log.find("Remove Directory tree\n");
    EXPECT_TRUE(b != std::string::npos && a != std::string::npos && top != std::string::npos);
    EXPECT_LT(b, a);
    EXPECT_LT(a, top);

    fs::create_directories("full/empty");
    testenv::WriteFile("full/file.txt", "x");
    // The result speaks for the top folder alone: file.txt keeps "full" in place and gives 0, yet
    // the empty folder below it was removed on the way.
    EXPECT_EQ(xRemoveEmptyDirectory("full"), 0);
    EXPECT_FALSE(fs::exists("full/empty"));
    EXPECT_TRUE(fs::exists("full/file.txt"));
    EXPECT_TRUE(Logged("Remove Directory full Failure, Reason: 39."));

    fs::create_directories("linked");
    // "keep" is itself empty, so a walk that followed the link would delete it; that it survives
    // is the proof.
    fs::create_directories("outside/keep");
    fs::create_directory_symlink(Dir() + "/outside", "linked/link");
    EXPECT_EQ(xRemoveEmptyDirectory("linked"), 0) << "a link is no folder to descend into";
    EXPECT_TRUE(fs::exists("outside/keep"));
    EXPECT_EQ(xRemoveDirectory("outside/keep"), 1);
    EXPECT_EQ(xRemoveDirectory("outside/keep"), 0);
}

TEST_F(SysTest, RemoveReadOnly) {
    testenv::WriteFile("ro.txt", "x");
    chmod("ro.txt", 0444);
    xRemoveReadOnly("RO.TXT");
    struct stat st;
    ASSERT_EQ(stat("ro.txt", &st), 0);
    // From 0444 to 0644: only the owner's write permission is added, those of group and others
    // stay as they were.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // There is no result to look at; a missing file simply must not crash the call.
    xRemoveReadOnly("missing.txt");
}

TEST_F(SysTest, FolderContentInNameOrder) {
    for (const char* f : {"b.TXT", "a.txt", "c.dat", ".hidden.txt", "noext"}) testenv::WriteFile(f, "x");
    fs::create_directories("sub.txt");
    fs::create_directories(".hiddendir");
    // The names are copied into strings before KillAllData frees what the list holds, so none of
    // them points into freed memory.
    auto collect = [](const char* pattern, int files, int folders, int withPath) {
        CLList list;
        xAddFolderContent(&list, ".", pattern, files, folders, withPath);
        std::vector<std::string> names;
        for (short ok = list.First(); ok; ok = list.Next()) names.push_back(static_cast<char*>(list.Get()));
        list.KillAllData();
        return names;
    };
    using V = std::vector<std::string>;
    // Patterns ignore case, so "*.txt" finds b.TXT as well, and the hidden .hidden.txt is left
    // out.
    EXPECT_EQ(collect("*.txt", 1, 0, 0), (V{"a.txt", "b.TXT"}));
    EXPECT_EQ(collect("*.txt", 1, 1, 0), (V{"a.txt", "b.TXT", "sub.txt"}));
    // The parent folder ".." is listed among the folders, while "." and the hidden folder are not.
    EXPECT_EQ(collect("*", 0, 1, 0), (V{"..", "sub.txt"}));
    // "*.*" follows the Windows rule and means every name, so "noext" matches although it has no
    // dot.
    EXPECT_EQ(collect("*.*", 1, 0, 0), (V{"a.txt", "b.TXT", "c.dat", "noext"}));
    EXPECT_EQ(collect("?.dat", 1, 0, 1), (V{"./c.dat"}));
}

TEST_F(SysTest, ShortcutFlags) {
    testenv::EnableLogging();
    // Nothing exists yet, so both checking and updating fail; only the third flag may make the
    // shortcut.
    EXPECT_EQ(xCreteOrUpdate_ShortCut("Casino.lnk", "/opt/casino", "lobby", SHORTCUT_CHECK), SHORTCUT_FAILED);
    EXPECT_TRUE(Logged("Can't do Load in class IPersistFile On Shortcut Casino.lnk Error(0x00000002)"));
    EXPECT_EQ(xCreteOrUpdate_ShortCut("Casino.lnk", "/opt/casino", "lobby", SHORTCUT_UPDATE), SHORTCUT_FAILED);
    EXPECT_EQ(xCreteOrUpdate_ShortCut("Casino.lnk", "/opt/casino", "lobby", SHORTCUT_UPDATE_OR_CREATE),
              SHORTCUT_DONE);
    // The shortcut asked for as Casino.lnk is kept as Casino.desktop, with the program path in
    // quotes.
    EXPECT_NE(testenv::ReadFile("Casino.desktop").find("Exec=\"/opt/casino/lobby\"\nPath=/opt/casino\n"),
              std::string::npos);
    EXPECT_EQ(xCreteOrUpdate_ShortCut("Casino.lnk", "/opt/casino", "lobby", SHORTCUT_CHECK),
              SHORTCUT_POINTS_AT_FILE);
    // For a check, SHORTCUT_DONE means that the shortcut exists but points at another file: it
    // names lobby and the question was about setup.
    EXPECT_EQ(xCreteOrUpdate_ShortCut("Casino.lnk", "/opt/casino", "setup", SHORTCUT_CHECK), SHORTCUT_DONE);
    EXPECT_EQ(xCreteOrUpdate_ShortCut("Casino.lnk", "/opt/new", "setup", SHORTCUT_UPDATE), SHORTCUT_DONE);
    EXPECT_NE(testenv::ReadFile("Casino.desktop").find("Exec=\"/opt/new/setup\""), std::string::npos);
    EXPECT_EQ(xCreteOrUpdate_ShortCut("missing/Casino.lnk", "/opt", "x", SHORTCUT_UPDATE_OR_CREATE),
              SHORTCUT_FAILED);
    EXPECT_TRUE(Logged("Can't do Save in class IPersistFile On Shortcut missing/Casino.lnk Error(0x00000002)"));
}

TEST_F(SysTest, StartMenuAndFreeSpace) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may make the pointer from getenv invalid. After that, the
    // pointer only tells whether the variable was set, so that an unset one is removed again and
    // not left empty.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (Dir() + "/data").c_str(), 1);
    char buffer[260];
    EXPECT_EQ(xGetStartMenuForUser(buffer), 0) << "the folder is missing";
    fs::create_directories("data/applications");
    EXPECT_EQ(xGetStartMenuForUser(buffer), 1);
    EXPECT_EQ(std::string(buffer), Dir() + "/data/applications");
    EXPECT_EQ(xGetStartMenuForAllUsers(buffer), 1);
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");

    unsigned long long bytes = 0;
    EXPECT_TRUE(xGetFreeDiskSpace(".", bytes));
    EXPECT_GT(bytes, 0ull);
    EXPECT_EQ(xGetDebugLevel(7), 1);
}

} // namespace

// One entry per mounted file system, as many as the letter range holds:
// "<folder> (<volume name or kind>)".
TEST(DrivesTest, OneEntryPerMountPointWithinTheLetterRange) {
    const std::vector<platform::MountPoint> mounts = platform::ListMountPoints();
    struct Case {
        // The room is the count of letters from first to last: 'c' to 'c' gives 1, 'a' to 'z' 26,
        // and the reversed 'c' to 'b' 0. With four mounts, 'a' to 'b' must give two entries and
        // 'a' to 'z' four.
        char first, last;
        size_t room;
    } cases[] = {{'c', 'b', 0}, {'c', 'c', 1}, {'a', 'b', 2}, {'a', 'z', 26}};
    for (const Case& c : cases) {
        CLList list;
        xAddDrives(&list, c.first, c.last);
        std::vector<std::string> entries;
        for (short ok = list.First(); ok; ok = list.Next()) entries.push_back(static_cast<char*>(list.Get()));
        list.KillAllData();
        // The size is asserted because the loop below uses the same index for mounts; the minimum
        // keeps it in range. The list was emptied first, so a failure here leaves nothing
        // allocated.
        ASSERT_EQ(entries.size(), std::min(c.room, mounts.size())) << c.first << c.last;
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string& e = entries[i];
            EXPECT_EQ(e.rfind(mounts[i].folder + " (", 0), 0u) << e;
            EXPECT_EQ(e.back(), ')') << e;
        }
    }
    xAddDrives(nullptr, 'a', 'z');  // nothing to fill
}

// The hard exit is the C library's exit: code 0, with buffered output
// flushed on the way. The child is a fresh start of this program: a fork
// would carry what earlier tests' threads hold, which the leak check at
// exit would then report.
TEST(ExitTest, HardExitEndsWithCodeZeroThroughTheCLibrary) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The framework compares only what the child writes to standard error, so standard output is
    // pointed there first. The text has no newline and stays in the buffer, and it reaches the
    // check only if the exit flushes it.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            std::fputs("still buffered", stdout);
            xExitProcessHard();
        },
        ::testing::ExitedWithCode(0), "still buffered");
}
