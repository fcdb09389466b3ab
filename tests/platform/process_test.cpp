/*
 * Starts real programs through the process layer and checks what it reports about them, how it
 * signals and collects them, and what they inherit. The handle it returns is the child's pid, so
 * the tests also ask the kernel about the child directly. Who collects an ended child matters
 * throughout: WaitUntilEnded only watches, IsProcessAlive collects a plain child, and
 * EndProcessGroup collects a group's leader. Scripts leave their evidence in files in the
 * temporary folder, which are read only after the script has ended. The last tests cover program
 * names, the targets that may be opened, and the priority class.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/process.h"
#include "tests/platform/peers.h"
#include "tests/support/leftovers.h"
#include "tests/support/testenv.h"

namespace {

// Blocks until the child has ended without collecting it, so that the
// layer still finds it to reap.
void WaitUntilEnded(unsigned long handle) {
    // WNOWAIT leaves the zombie in place. Without it this call would take the exit status, and the
    // layer would find no child to collect.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(handle), &info, WEXITED | WNOWAIT), 0);
}

// Starts the script as the leader of a group of its own; the id of the
// program it starts on the side, as it writes it to "pid", or 0.
pid_t StartGroup(const std::string& script, unsigned long& handle) {
    // A file left by an earlier round would be read at once and name a process that has already
    // been ended.
    std::remove("pid");
    if (!platform::StartProcessGroup("/bin/sh", {"sh", "-c", script}, handle, {})) return 0;
    // The script writes the file some time after the start has returned, so its content has to be
    // waited for.
    return static_cast<pid_t>(testenv::AwaitPidFile("pid"));
}

// Started programs inherit the temporary folder as their working folder, so a plain name means the
// same file to a script and to the test.
class ProcessTest : public TempDirTest {};

TEST_F(ProcessTest, StartWatchAndReap) {
    unsigned long handle = 0;
    ASSERT_TRUE(platform::StartProcess("/bin/true", {"true"}, handle));
    EXPECT_GT(handle, 0ul);
    WaitUntilEnded(handle);
    // Begins with the wrong answer, so a query that succeeds without setting it is noticed.
    bool alive = true;
    // This query finds the zombie and collects it, which is why the waitpid below has no child
    // left and returns -1.
    ASSERT_TRUE(platform::IsProcessAlive(handle, alive));
    EXPECT_FALSE(alive);
    EXPECT_EQ(waitpid(static_cast<pid_t>(handle), nullptr, WNOHANG), -1) << "reaped: no zombie is left";
    ASSERT_TRUE(platform::IsProcessAlive(handle, alive)) << "the ended child is remembered";
    EXPECT_FALSE(alive);
    // Once the child is collected its number can go to another process, so success here must come
    // from what the layer remembers.
    EXPECT_TRUE(platform::KillProcess(handle)) << "an ended child is never signalled";
}

TEST_F(ProcessTest, KillRunningProcess) {
    unsigned long handle = 0;
    ASSERT_TRUE(platform::StartProcess("sleep", {"sleep", "60"}, handle)) << "found on PATH";
    bool alive = false;
    ASSERT_TRUE(platform::IsProcessAlive(handle, alive));
    EXPECT_TRUE(alive);
    platform::ProcessStatus status;
    ASSERT_TRUE(platform::GetProcessStatus(handle, status));
    EXPECT_FALSE(status.ended);
    // KillProcess must leave the child uncollected, as WaitUntilEnded needs it to be there still.
    // The wait is needed because the process may end a little after the signal is sent.
    EXPECT_TRUE(platform::KillProcess(handle));
    WaitUntilEnded(handle);
    ASSERT_TRUE(platform::IsProcessAlive(handle, alive));
    EXPECT_FALSE(alive);
    // The child was collected by the query above, so its signal can only come from what the layer
    // has kept.
    ASSERT_TRUE(platform::GetProcessStatus(handle, status));
    EXPECT_TRUE(status.ended);
    EXPECT_EQ(status.signal, SIGKILL);
}

// A script that starts a program without exec, as a wrapper does: ending
// the group it leads ends the program too, also when the script itself has
// already gone; a process that does not lead a group is refused.
TEST_F(ProcessTest, EndingAGroupEndsWhatItsLeaderStarted) {
    // In the first script the shell stays alive waiting for its sleep; in the second it exits at
    // once and leaves the sleep running. In both, $! is the pid of the sleep.
    for (const char* script : {"sleep 60 & echo $! > pid; wait", "sleep 60 & echo $! > pid; exit 0"}) {
        SCOPED_TRACE(script);
        unsigned long handle = 0;
        const pid_t sleeper = StartGroup(script, handle);
        ASSERT_GT(sleeper, 0);
        // A shell that is not interactive keeps background programs in its own group, so one
        // signal to the group reaches the sleep as well.
        EXPECT_EQ(getpgid(sleeper), static_cast<pid_t>(handle));
        ASSERT_TRUE(platform::EndProcessGroup(handle, 5000));
        // Each member gone, or an ended process that waits for its reaper.
        EXPECT_EQ(leftovers::LiveProcesses("", static_cast<pid_t>(handle)), std::vector<pid_t>{});
        bool alive = true;
        ASSERT_TRUE(platform::IsProcessAlive(handle, alive));
        EXPECT_FALSE(alive);
    }
    unsigned long plain = 0;
    ASSERT_TRUE(platform::StartProcess("/bin/true", {"true"}, plain));
    // The layer knows this child, but it leads no group, so the call fails with ESRCH. The wait
    // below must still succeed: a refusal may not make the layer forget the child.
    EXPECT_FALSE(platform::EndProcessGroup(plain, 1000));
    EXPECT_EQ(platform::GetLastError(), ESRCH);
    EXPECT_TRUE(platform::WaitForProcessEnd(plain, 5000));
}

// A group's leader that has ended is not collected before the group is
// ended: its zombie keeps the group's number, which no other group can take
// meanwhile. One that something else collected is never signalled, as its
// number may name another group by now.
TEST_F(ProcessTest, AGroupIsSignalledOnlyWhileItsLeaderHoldsItsNumber) {
    // Both rounds start alike, with a shell that exits with 3 while its sleep lives on in the
    // group. They part only over who collects the leader.
    for (const bool collectedElsewhere : {false, true}) {
        SCOPED_TRACE(collectedElsewhere ? "collected elsewhere" : "collected by the layer");
        unsigned long handle = 0;
        const pid_t sleeper = StartGroup("sleep 60 & echo $! > pid; exit 3", handle);
        ASSERT_GT(sleeper, 0);
        const auto leader = static_cast<pid_t>(handle);
        WaitUntilEnded(handle);
        platform::ProcessStatus status;
        // The exit code has to be learned without collecting the leader; the waitid below confirms
        // that the zombie is still there.
        ASSERT_TRUE(platform::GetProcessStatus(handle, status));
        EXPECT_TRUE(status.ended);
        EXPECT_EQ(status.exitCode, 3);
        // With WNOHANG, waitid returns 0 also when no child has ended. Only si_pid tells the two
        // apart, so it has to start as zero.
        siginfo_t info{};
        EXPECT_EQ(waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT), 0);
        EXPECT_EQ(info.si_pid, leader) << "the leader's zombie is still there";
        if (collectedElsewhere) {
            // The test collects the leader behind the layer's back. The layer must then give up
            // with ECHILD and leave the group alone, though the sleep in it is still running.
            ASSERT_EQ(waitpid(leader, nullptr, 0), leader);
            EXPECT_FALSE(platform::EndProcessGroup(handle, 5000));
            EXPECT_EQ(platform::GetLastError(), ECHILD);
            EXPECT_EQ(leftovers::LiveProcesses("", leader), std::vector<pid_t>{sleeper}) << "nothing was signalled";
            // Nothing else ends the sleep in this round, so it is killed by its own pid.
            kill(sleeper, SIGKILL);
        } else {
            EXPECT_TRUE(platform::EndProcessGroup(handle, 5000));
            EXPECT_EQ(leftovers::LiveProcesses("", leader), std::vector<pid_t>{});
            // A remaining zombie would give its pid here and a running leader 0; -1 means that no
            // such child is left.
            EXPECT_EQ(waitpid(leader, nullptr, WNOHANG), -1) << "collected";
            EXPECT_TRUE(platform::EndProcessGroup(handle, 5000)) << "a second call finds the group gone";
        }
    }
}

TEST_F(ProcessTest, ExitStatusOfAnEndedProcess) {
    for (int code : {0, 3}) {
        unsigned long handle = 0;
        ASSERT_TRUE(platform::StartProcess("/bin/sh", {"sh", "-c", "exit " + std::to_string(code)}, handle));
        WaitUntilEnded(handle);
        // A new status for each round, so that no value of the round before can pass for this
        // one's.
        platform::ProcessStatus status;
        ASSERT_TRUE(platform::GetProcessStatus(handle, status));
        EXPECT_TRUE(status.ended);
        EXPECT_EQ(status.exitCode, code);
        EXPECT_EQ(status.signal, 0);
    }
    platform::ProcessStatus status;
    EXPECT_FALSE(platform::GetProcessStatus(static_cast<unsigned long>(getpid()), status)) << "not started here";
    EXPECT_EQ(platform::GetLastError(), ESRCH);
}

TEST_F(ProcessTest, UnknownHandlesAndMissingPrograms) {
    bool alive = false;
    EXPECT_FALSE(platform::IsProcessAlive(static_cast<unsigned long>(getpid()), alive)) << "not started here";
    EXPECT_EQ(platform::GetLastError(), ESRCH);
    // Process 1 is init, and to kill() the number 0 means the caller's whole group, so neither may
    // ever reach it.
    EXPECT_FALSE(platform::KillProcess(1));
    EXPECT_FALSE(platform::KillProcess(0));
    unsigned long handle = 0;
    // The start itself reports that the program is missing; it does not hand out a handle to a
    // child that then fails.
    EXPECT_FALSE(platform::StartProcess("/no/such/program", {"x"}, handle));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
}

// The child gets the passed descriptor as 3 and no other descriptor of ours.
TEST_F(ProcessTest, PassesOneDescriptorAndNoOthers) {
    int p[2];
    // Both ends close on exec, so the child can have the read end only because it was asked for.
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    ASSERT_EQ(write(p[1], "secret", 6), 6);
    // cp reads until end of file, which comes only after the last write end is closed.
    close(p[1]);
    unsigned long handle = 0;
    ASSERT_TRUE(platform::StartProcess("/bin/cp", {"cp", "/dev/fd/3", "got.txt"}, handle, p[0], 3));
    close(p[0]);
    WaitUntilEnded(handle);
    bool alive = true;
    // Called only to collect the child; the answer does not matter here.
    platform::IsProcessAlive(handle, alive);
    EXPECT_EQ(testenv::ReadFile("got.txt"), "secret");

    int leaked = open("got.txt", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(leaked, 0);
    // cp is given our own number for the file. Had the descriptor come along, the name would open
    // in the child and leak.txt would be written.
    std::string name = "/dev/fd/" + std::to_string(leaked);
    ASSERT_TRUE(platform::StartProcess("/bin/cp", {"cp", name, "leak.txt"}, handle));
    WaitUntilEnded(handle);
    platform::IsProcessAlive(handle, alive);
    close(leaked);
    EXPECT_EQ(access("leak.txt", F_OK), -1) << "descriptors beyond the standard three stay behind";
}

// Several descriptors go to the numbers asked, however ours are numbered,
// and an inheritable one not asked for stays behind.
TEST_F(ProcessTest, HandsOverSeveralDescriptorsAndNoOthers) {
    int a[2], b[2];
    ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
    ASSERT_EQ(write(a[1], "four", 4), 4);
    ASSERT_EQ(write(b[1], "three", 5), 5);
    close(a[1]);
    close(b[1]);
    const int null = open("/dev/null", O_RDONLY);
    // The copy must lie above 3 and 4, since those numbers are filled in the child and a leak
    // there would be hidden.
    const int leaked = fcntl(null, F_DUPFD, 20);  // inheritable on purpose, above the numbers asked
    close(null);
    ASSERT_GE(leaked, 20);
    // The script copies 3 and 4 into files named after the text each should carry, so pipes that
    // were swapped show up as wrong contents.
    const std::string script = "cat <&3 >three.txt; cat <&4 >four.txt; [ -e /dev/fd/" + std::to_string(leaked) +
                               " ] && echo >leak.txt; exit 0";
    unsigned long handle = 0;
    // The pairs cross over. If a[0] is 3 here, putting b[0] on 3 first would overwrite a[0] before
    // it is copied to 4, so the order of copying must not matter.
    ASSERT_TRUE(platform::StartProcess("/bin/sh", {"sh", "-c", script}, handle, {{a[0], 4}, {b[0], 3}}));
    close(a[0]);
    close(b[0]);
    close(leaked);
    ASSERT_TRUE(platform::WaitForProcessEnd(handle, 30000));
    EXPECT_EQ(testenv::ReadFile("three.txt"), "three");
    EXPECT_EQ(testenv::ReadFile("four.txt"), "four");
    EXPECT_EQ(access("leak.txt", F_OK), -1);
    // Each half of a pair is checked: first a negative descriptor of ours, then a negative number
    // in the child.
    EXPECT_FALSE(platform::StartProcess("/bin/true", {"true"}, handle, {{-1, 3}}));
    EXPECT_FALSE(platform::StartProcess("/bin/true", {"true"}, handle, {{0, -1}}));

    // A standard descriptor replaced: the child's errors go to a file of ours.
    platform::File errors(open("errors.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(errors.IsOpen());
    // Under our own number the file closes on exec, so the shell reaches it only as descriptor 2.
    ASSERT_TRUE(platform::StartProcess("/bin/sh", {"sh", "-c", "echo noise >&2"}, handle, {{errors.Descriptor(), 2}}));
    ASSERT_TRUE(platform::WaitForProcessEnd(handle, 30000));
    EXPECT_EQ(testenv::ReadFile("errors.txt"), "noise\n");
}

// The program runs in the same process, with the standard three descriptors
// only, no signal ignored and none blocked; one that cannot start leaves the
// process as it was.
TEST_F(ProcessTest, ReplacesThisProcessWithAProgram) {
    // Success replaces the whole process, so a forked child does it. Its exit code tells what
    // happened: 2 when the missing program was not refused as expected, 3 when the real
    // replacement returned, and otherwise the code of the script's last command, grep, which is 0
    // when it found its lines.
    peers::Child replaced([](peers::Child&) {
        if (platform::ReplaceProcess("/no/such/program", {"x"}) || platform::GetLastError() != ENOENT) return 2;
        // The newline matches the one that echo adds, so the two files can be compared whole. The
        // shell's $$ equals this pid only if no new process was made.
        testenv::WriteFile("before.txt", std::to_string(getpid()) + "\n");
        const int leaked = open("/dev/null", O_RDONLY);  // inheritable on purpose
        // An ignored signal and a blocked one both outlast exec, unlike a handler, so
        // ReplaceProcess has to undo them itself.
        signal(SIGTERM, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        const std::string script = "echo $$ > pid.txt; [ -e /dev/fd/" + std::to_string(leaked) +
                                   " ] && echo > leak.txt; grep -E '^Sig(Ign|Blk)' /proc/self/status > signals.txt";
        platform::ReplaceProcess("sh", {"sh", "-c", script});
        return 3;
    });
    ASSERT_TRUE(replaced.Started());
    EXPECT_EQ(replaced.Wait(), 0);
    EXPECT_EQ(testenv::ReadFile("pid.txt"), testenv::ReadFile("before.txt")) << "the same process";
    EXPECT_EQ(access("leak.txt", F_OK), -1);
    const std::string signals = testenv::ReadFile("signals.txt");
    // The mask has one bit for each signal: SIGUSR1, number 10 on common Linux machines, would
    // show as 200 in hex if still blocked, and SIGTERM, number 15, as 4000 in the ignored mask.
    EXPECT_NE(signals.find("SigBlk:\t0000000000000000\n"), std::string::npos) << signals;
    // The shell ignores nothing of its own unless it is interactive.
    EXPECT_NE(signals.find("SigIgn:\t0000000000000000\n"), std::string::npos) << signals;
}

TEST(ProgramNames, ExeMapsToTheProgramFolder) {
    const std::string& folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // The test relies on an executable of this name in the program folder, and so does the next
    // one.
    EXPECT_EQ(access((folder + "/platform_tests").c_str(), X_OK), 0);
    EXPECT_EQ(platform::MapProgramName("browser.exe"), folder + "/browser");
    // The ending is matched without regard to case, but the rest of the name keeps its own.
    EXPECT_EQ(platform::MapProgramName("Browser.EXE"), folder + "/Browser");
    // A name that already has a folder is not moved to the program folder; its backslashes are
    // turned and the ending is dropped.
    EXPECT_EQ(platform::MapProgramName("/opt\\x\\run.exe"), "/opt/x/run");
    EXPECT_EQ(platform::MapProgramName("notes.txt"), "notes.txt");
    // Without a dot this is a whole name and not an ending, so it stays as it is.
    EXPECT_EQ(platform::MapProgramName("exe"), "exe");
}

TEST(ProgramNames, OnlyWebAndMailAddressesAndProgramFilesOpen) {
    const std::string& folder = platform::ProgramFolder();
    std::string resolved;
    struct Case { std::string target; bool ok; };
    // A file is judged by where its path leads, not by its text: one row leaves the program folder
    // and returns by the folder's own name, which is allowed, while CMakeCache.txt stays outside.
    // A missing file is refused even inside the folder. A mail address needs something after the
    // colon and may hold no space or control character.
    for (const Case& c : std::vector<Case>{{"http://example.com/a", true},
                                           {"HTTPS://example.com/", true},
                                           {"ftp://example.com/", false},
                                           {"mailto:someone@example.com", true},
                                           {"MailTo:a@b", true},
                                           {"mailto:", false},
                                           {"mailto:a b@c", false},
                                           {"mailto:a@b\n--help", false},
                                           {"mailto:a@b\x7f", false},
                                           {"file:///etc/passwd", false},
                                           {"/etc/passwd", false},
                                           {folder + "/platform_tests", true},
                                           {folder + "/../" + folder.substr(folder.find_last_of('/') + 1) +
                                                "/platform_tests", true},
                                           {folder + "/../CMakeCache.txt", false},
                                           {folder + "/missing.html", false},
                                           {"--help", false}}) {
        EXPECT_EQ(platform::IsOpenableTarget(c.target, resolved), c.ok) << c.target;
    }
    // The opening call refuses such a target itself, so a caller need not have asked
    // IsOpenableTarget before.
    EXPECT_FALSE(platform::OpenWithDesktop("javascript:alert(1)"));
    EXPECT_EQ(platform::GetLastError(), EACCES);
}

TEST(Priority, ClassesAreRememberedAndNiceFollows) {
    EXPECT_EQ(platform::GetPriorityClass(), platform::PriorityClass::Normal);
    // Only the class is checked after this, not the nice value, since raising the priority takes a
    // right that ordinary users often lack.
    ASSERT_TRUE(platform::SetPriorityClass(platform::PriorityClass::High));
    EXPECT_EQ(platform::GetPriorityClass(), platform::PriorityClass::High);
    // Idle comes after High because a process without that right cannot bring its nice value down
    // again.
    ASSERT_TRUE(platform::SetPriorityClass(platform::PriorityClass::Idle));
    EXPECT_EQ(platform::GetPriorityClass(), platform::PriorityClass::Idle);
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 19) << "idle is the lowest nice value, which anyone may take";
}

} // namespace
