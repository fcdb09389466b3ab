// The updater as the installer and the client run it: the real program in a
// folder of its own, with the files an update leaves there.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/cmdline.h"
#include "platform/fs.h"
#include "platform/namedobjects.h"
#include "platform/shelllink.h"
#include "tests/platform/peers.h"
#include "tests/support/fulldisk.h"
#include "tests/support/pipedprogram.h"
#include "tests/support/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;
using testenv::ReadFile;
using testenv::WriteFile;

std::string ProgramFolderOf(const std::string& program) { return program.substr(0, program.rfind('/')); }

class ProgramTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(mkdir("run", 0700), 0);
    }
    std::string Runtime() const { return Dir() + "/run"; }
    // One run of the updater in the working folder, without a display (its
    // boxes become lines on standard error) and with named objects of the
    // test's own.
    std::unique_ptr<testenv::PipedProgram> Start(const std::vector<std::string>& args,
                                                 const std::string& program = PATCHRUN_PROGRAM,
                                                 const std::string& folder = "") {
        auto run = std::make_unique<testenv::PipedProgram>(
            program, args,
            std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR=" + Runtime()},
            folder);
        EXPECT_TRUE(run->Started()) << program;
        return run;
    }
    // A process of the test's named objects that holds the mutex until it
    // is sent 'q' (or killed); it has sent 'h' once it holds it.
    std::unique_ptr<peers::Child> HoldMutex(const char* name) const {
        const std::string runtime = Runtime();
        return std::make_unique<peers::Child>([runtime, name](peers::Child& self) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            std::unique_ptr<platform::Mutex> held = platform::Mutex::Create(name);
            if (!held || held->Wait(0) != platform::WaitResult::kAcquired) return 1;
            self.Send('h');
            return self.Receive() == 'q' ? 0 : 2;  // ends holding it: the kernel lets go
        });
    }
    static void Script(const std::string& name, const std::string& body) {
        WriteFile(name, "#!/bin/sh\n" + body + "\n");
        ASSERT_EQ(chmod(name.c_str(), 0755), 0);
    }
    // The updater in the installation folder, as its start command.
    static void LayUpdater(const std::string& folder) {
        WriteFile(folder + "/patchrun", ReadFile(PATCHRUN_PROGRAM));
        ASSERT_EQ(chmod((folder + "/patchrun").c_str(), 0755), 0);
    }
};

// A stopped update of the client: the new one in place, the previous kept.
constexpr char kClientJournal[] = "patchrun update journal 1\nstate applying\nreplace ./casino\nend\n";

bool Exists(const char* path) { return platform::PathExists(path); }

// Whether the output holds the lines in this order. The updater and the
// client it started write to the same output, so other lines may come in
// between.
bool LinesInOrder(const std::string& output, const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& line : lines) {
        size_t at = output.find(line + "\n", from);
        while (at != std::string::npos && at > 0 && output[at - 1] != '\n') at = output.find(line + "\n", at + 1);
        if (at == std::string::npos) return false;
        from = at + line.size() + 1;
    }
    return true;
}

// The files of an update, with the updater itself in the program folder:
// it replaces its own file, the client "casino" ("casino.exe") and a
// library, leaves names the pass does not take, and starts the new client
// while the previous files are still kept.
TEST_F(ProgramTest, AppliesThePendingFilesAndReplacesItself) {
    const std::string built = PATCHRUN_PROGRAM;
    const std::string updater = ReadFile(built);
    ASSERT_FALSE(updater.empty());
    WriteFile("patchrun", updater);
    ASSERT_EQ(chmod("patchrun", 0755), 0);
    WriteFile("patchrun_", updater + "the new updater");
    ASSERT_EQ(symlink((ProgramFolderOf(built) + "/libplatform.so").c_str(), "libplatform.so"), 0);
    WriteFile("a.dll", "old a");
    WriteFile("a.dll_", "new a");
    WriteFile("b.txt_", "new b");
    WriteFile("c.text_", "c");
    WriteFile("libx.so_", "new x");
    ASSERT_EQ(mkdir("gfx", 0700), 0);
    WriteFile("gfx/p.bmp_", "picture");
    ASSERT_EQ(mkdir("foo", 0700), 0);
    WriteFile("foo/d.dll_", "d");
    Script("casino", "echo old client");
    Script("casino_", "echo \"new client [$*]\"; ls *.prev");

    auto run = Start({"updateconf=sleep=0,restart_app=casino.exe"}, Dir() + "/patchrun");
    EXPECT_EQ(run->Finish(), 1) << run->Output();
    const std::string& out = run->Output();
    EXPECT_NE(out.find("new client []\na.dll.prev\ncasino.prev\npatchrun.prev\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("old client"), std::string::npos) << out;

    EXPECT_EQ(ReadFile("patchrun"), updater + "the new updater");
    EXPECT_EQ(ReadFile("a.dll"), "new a");
    EXPECT_EQ(ReadFile("b.txt"), "new b");
    EXPECT_EQ(ReadFile("libx.so"), "new x");
    EXPECT_EQ(ReadFile("gfx/p.bmp"), "picture");
    EXPECT_EQ(ReadFile("c.text_"), "c");
    EXPECT_EQ(ReadFile("foo/d.dll_"), "d");
    EXPECT_FALSE(Exists("c.text"));
    EXPECT_FALSE(Exists("foo/d.dll"));
    for (const char* gone : {"patchrun_", "a.dll_", "b.txt_", "libx.so_", "gfx/p.bmp_", "casino_", "a.dll.prev",
                             "casino.prev", "patchrun.prev"}) {
        EXPECT_FALSE(Exists(gone)) << gone;
    }
}

// The pictures moved to another disk, gfx a link to them: the update
// removes the kept files of an earlier one there, puts the new picture
// there and takes it back with the client when the new client fails; once
// the new client runs, no kept file stays there. No step refuses the
// folder; each says where it lies.
TEST_F(ProgramTest, AFolderLinkedElsewhereIsUpdatedAndTakenBackWithTheInstallation) {
    ASSERT_EQ(mkdir("pictures", 0700), 0);
    ASSERT_EQ(mkdir("casino", 0700), 0);
    ASSERT_EQ(symlink("../pictures", "casino/gfx"), 0);
    std::string pictures;
    ASSERT_TRUE(platform::RealPath("pictures", pictures));
    const std::string outside = "INFO The folder gfx lies outside the installation, at " + pictures + "; ";
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the new client fails" : "the new client runs");
        Script("casino/casino", "echo old client");
        Script("casino/casino_", fails ? "echo new client; exit 1" : "echo new client");
        WriteFile("pictures/a.png", "old picture");
        WriteFile("pictures/a.png_", "new picture");
        WriteFile("pictures/b.png_", "added picture");
        WriteFile("pictures/c.png", "c");
        WriteFile("pictures/c.png.prev", "kept by an update that is over");
        auto run = Start({"updateconf=sleep=0,restart_app=./casino"}, PATCHRUN_PROGRAM, "casino");
        EXPECT_EQ(run->Finish(), 1);
        const std::string& out = run->Output();
        // The sweep, putting the files in place, then the verdict's step.
        const std::string verdict =
            outside + (fails ? "its previous files go back" : "its kept files go") + " as the installation's\n";
        EXPECT_NE(out.find(verdict), std::string::npos) << out;
        EXPECT_LT(out.find("new client\n"), out.find(verdict)) << out;
        EXPECT_EQ(testenv::Count(out, outside), 3u) << out;
        if (fails) {
            EXPECT_EQ(ReadFile("pictures/a.png"), "old picture");
            EXPECT_FALSE(Exists("pictures/b.png"));
            EXPECT_EQ(ReadFile("casino/casino"), "#!/bin/sh\necho old client\n");
        } else {
            EXPECT_EQ(ReadFile("pictures/a.png"), "new picture");
            EXPECT_EQ(ReadFile("pictures/b.png"), "added picture");
            EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
            std::filesystem::remove("pictures/b.png");
        }
        EXPECT_EQ(ReadFile("pictures/c.png"), "c");
        for (const char* gone : {"pictures/a.png.prev", "pictures/a.png_", "pictures/b.png_", "pictures/c.png.prev",
                                 "casino/casino.prev", "casino/patchrun.journal"}) {
            EXPECT_FALSE(Exists(gone)) << gone << "\n" << out;
        }
    }
}

TEST_F(ProgramTest, ATargetThatCannotBeReplacedShowsTheBoxAfterTwoSeconds) {
    ASSERT_EQ(mkdir("a.dll", 0700), 0);
    WriteFile("a.dll/inside", "x");
    WriteFile("a.dll_", "new a");
    auto run = Start({"updateconf=sleep=0,restart_app=/bin/true"});
    EXPECT_GE(run->MsUntil("Update error: Unable to update file a.dll (Is file readonly?)\n"), 2000) << run->Output();
    EXPECT_EQ(run->Finish(), 1);
    EXPECT_EQ(ReadFile("a.dll_"), "new a") << "kept for the next run";
    EXPECT_EQ(ReadFile("a.dll/inside"), "x");
}

// A disk with no byte free: the journal cannot be written, so no file
// changes, and each box names the full disk.
using FullDiskTest = ProgramTest;
TEST_F(FullDiskTest, TheBoxOfEachFileSaysTheDiskIsFull) {
    ASSERT_EQ(mkdir("casino", 0700), 0);
    // The tmpfs goes with the test (the mounts are the test process's own).
    struct Unmount {
        ~Unmount() { umount2("casino", MNT_DETACH); }
    } unmount;
    ASSERT_TRUE(fulldisk::MakeFull("casino", "256k", [] {
        if (mkdir("casino/xrs", 0700) != 0) return false;
        WriteFile("casino/casino", "old client");
        WriteFile("casino/casino_", "new client");
        WriteFile("casino/xrs/s.xrs_", "new s");
        return true;
    })) << "a full tmpfs of the test's own: " << std::strerror(errno);

    auto run = Start({"updateconf=sleep=0,restart_app=/bin/true"}, PATCHRUN_PROGRAM, "casino");
    EXPECT_EQ(run->Finish(), 1);
    const std::string& out = run->Output();
    for (const char* file : {"casino", "s.xrs"}) {
        EXPECT_NE(out.find("Update error: Unable to update file " + std::string(file) +
                           " (no space left on the disk)\n"),
                  std::string::npos)
            << out;
    }
    EXPECT_EQ(out.find("readonly"), std::string::npos) << out;
    EXPECT_EQ(ReadFile("casino/casino"), "old client");
    EXPECT_EQ(ReadFile("casino/casino_"), "new client");
    EXPECT_EQ(ReadFile("casino/xrs/s.xrs_"), "new s");
    for (const char* gone : {"casino/xrs/s.xrs", "casino/patchrun.journal", "casino/patchrun.journal.new"}) {
        EXPECT_FALSE(Exists(gone)) << gone;
    }
}

TEST_F(ProgramTest, WaitsWhileTheClientRunsAndGoesOnWhenItEnds) {
    const auto client = HoldMutex("TARV_Casino");
    ASSERT_EQ(client->Receive(), 'h');
    WriteFile("a.dll_", "new a");
    auto run = Start({"updateconf=sleep=0,restart_app=/bin/true"});
    ASSERT_TRUE(run->WaitFor("Waiting for the client to end")) << run->Output();
    EXPECT_EQ(ReadFile("a.dll_"), "new a");
    const auto ended = Clock::now();
    client->Send('q');
    EXPECT_EQ(client->Wait(), 0);
    ASSERT_TRUE(run->WaitFor("Updated ./a.dll")) << run->Output();
    EXPECT_LT(Clock::now() - ended, std::chrono::seconds(3));
    EXPECT_EQ(run->Finish(), 1);
    EXPECT_EQ(ReadFile("a.dll"), "new a");
}

// restart=1 starts the client with the whole command line (and tells the
// player unless silent); restart=0 with the text before "updateconf".
TEST_F(ProgramTest, TheClientGetsTheCommandLine) {
    Script("rec.sh", "for a in \"$@\"; do echo \"arg[$a]\"; done; echo end");
    {
        auto run = Start({"-x", "two words", "updateconf=restart=1,sleep=0,silent=0,restart_app=./rec.sh,message=Bye"});
        EXPECT_EQ(run->Finish(), 1);
        const std::string& out = run->Output();
        EXPECT_TRUE(LinesInOrder(
            out, {"arg[-x]", "arg[two words]", "arg[updateconf=restart=1,sleep=0,silent=0,restart_app=./rec.sh,message=Bye]",
                  "end"}))
            << out;
        EXPECT_NE(out.find("Information: The software has been updated and will be restarted.\n\nIf you receive this "
                           "message again, please try to download the complete software package from our web site.\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Information: Bye\n"), std::string::npos) << out;
    }
    {
        auto run = Start({"-x", "two words", "updateconf=restart=0,sleep=0,restart_app=./rec.sh,message=Bye"});
        EXPECT_EQ(run->Finish(), 1);
        const std::string& out = run->Output();
        EXPECT_TRUE(LinesInOrder(out, {"arg[-x]", "arg[two words]", "end"})) << out;
        EXPECT_EQ(out.find("Information"), std::string::npos) << "silent by default with settings:\n" << out;
    }
}

TEST_F(ProgramTest, AClientThatFailsAtOnceGetsThePreviousFilesBack) {
    Script("casino", "echo \"old client [$*]\"");
    Script("casino_", "echo new client; exit 1");
    WriteFile("a.dll", "old a");
    WriteFile("a.dll_", "new a");
    WriteFile("b.txt_", "new b");
    auto run = Start({"updateconf=sleep=0,restart=1,restart_app=./casino"});
    EXPECT_EQ(run->Finish(), 1);
    const std::string& out = run->Output();
    const size_t failed = out.find("ERROR The updated ./casino failed: it ended with status 1");
    EXPECT_LT(out.find("new client\n"), failed) << out;
    EXPECT_LT(failed, out.find("old client [updateconf=sleep=0,restart=1,restart_app=./casino]\n")) << out;
    EXPECT_EQ(ReadFile("casino"), "#!/bin/sh\necho \"old client [$*]\"\n");
    EXPECT_EQ(ReadFile("a.dll"), "old a");
    for (const char* gone : {"b.txt", "casino.prev", "a.dll.prev", "casino_", "a.dll_", "patchrun.journal"}) {
        EXPECT_FALSE(Exists(gone)) << gone;
    }
}

// A client that still runs when the wait is over keeps the new files; it
// ends when the test writes to its FIFO.
TEST_F(ProgramTest, AClientThatRunsOnKeepsTheNewFiles) {
    ASSERT_EQ(mkfifo("go", 0600), 0);
    Script("casino", "echo old client");
    Script("casino_", "echo new client; read line < ./go; echo \"client ends [$line]\"");
    auto run = Start({"updateconf=sleep=0,confirm_wait=1,restart_app=./casino"});
    ASSERT_TRUE(run->WaitFor("new client\n")) << run->Output();
    ASSERT_TRUE(run->WaitFor("the previous files are removed")) << run->Output();
    EXPECT_FALSE(Exists("casino.prev"));
    EXPECT_EQ(ReadFile("casino"), "#!/bin/sh\necho new client; read line < ./go; echo \"client ends [$line]\"\n");
    WriteFile("go", "now\n");
    EXPECT_EQ(run->Finish(), 1);
    EXPECT_NE(run->Output().find("client ends [now]"), std::string::npos) << run->Output();
}

// The long name changed: the folder and the links named after the old one
// are renamed, every link is written again with its properties (and its new
// name), and the installation log gets the new paths once each.
TEST_F(ProgramTest, RenamesTheLinksForANewLongName) {
    const std::string apps = Dir() + "/apps/Old Casino/";
    const std::string desktop = Dir() + "/Desktop/";
    ASSERT_EQ(mkdir("apps", 0700), 0);
    ASSERT_EQ(mkdir(apps.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(desktop.c_str(), 0700), 0);
    platform::ShellLink client;
    client.target = Dir() + "/casino";
    client.arguments = "-a \"b c\"";
    client.description = "Play";
    client.icon = Dir() + "/casino.png";
    client.workingFolder = Dir();
    platform::ShellLink uninstall;
    uninstall.target = "/bin/true";
    ASSERT_TRUE(platform::SaveShellLink(apps + "Old Casino.lnk", client));
    ASSERT_TRUE(platform::SaveShellLink(apps + "Uninstall Old Casino.lnk", uninstall));
    ASSERT_TRUE(platform::SaveShellLink(desktop + "Old Casino.lnk", client));
    const std::string log = "Installation\r\nShell Link: " + apps + "Old Casino.lnk\r\nShell Link: " + apps +
                            "Old Casino.lnk\r\nShell Link: " + apps +
                            "Uninstall Old Casino.lnk\r\nShell Link: " + desktop +
                            "Old Casino.lnk\r\nShell Link: " + Dir() + "/apps/Gone.lnk\r\n";
    WriteFile("INSTALL.LOG", log);
    ASSERT_EQ(mkdir("xrs", 0700), 0);
    WriteFile("xrs/string_customer.xrs", "; customer\r\nWISE_CASINO_LONGNAME = \"New Casino\"\r\n");

    auto run = Start({"updateconf=sleep=0,restart_app=/bin/true"});
    EXPECT_EQ(run->Finish(), 1) << run->Output();

    const std::string renamed = Dir() + "/apps/New Casino/";
    EXPECT_FALSE(Exists("apps/Old Casino"));
    EXPECT_FALSE(Exists("Desktop/Old Casino.desktop"));
    for (const std::string& path : {renamed + "New Casino.lnk", desktop + "New Casino.lnk"}) {
        SCOPED_TRACE(path);
        platform::ShellLink link;
        ASSERT_TRUE(platform::LoadShellLink(path, link));
        EXPECT_EQ(link.target, client.target);
        EXPECT_EQ(link.arguments, client.arguments);
        EXPECT_EQ(link.description, client.description);
        EXPECT_EQ(link.icon, client.icon);
        EXPECT_EQ(link.workingFolder, client.workingFolder);
        EXPECT_NE(ReadFile(platform::ShellLinkPath(path)).find("\nName=New Casino\n"), std::string::npos);
    }
    EXPECT_NE(ReadFile(renamed + "Uninstall New Casino.desktop").find("\nName=Uninstall New Casino\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile("INSTALL.LOG"), log + "Shell Link: " + renamed + "New Casino.lnk\nShell Link: " + renamed +
                                           "Uninstall New Casino.lnk\nShell Link: " + desktop + "New Casino.lnk\n");
}

// The installation's start command, "patchrun start": an updater's run
// points the links that start the client at it; through them the client
// runs in place of the updater, unless a stopped run left an update, which
// is then finished first (but not while an updater has it in hand).
TEST_F(ProgramTest, TheLinksStartTheClientThroughTheStartCommandWhichFinishesALeftUpdate) {
    LayUpdater(".");
    Script("casino", "echo \"client [$*] $$\"; exit 7");
    ASSERT_EQ(mkdir("apps", 0700), 0);
    platform::ShellLink client;
    client.target = Dir() + "/casino";
    client.arguments = "--practice";
    platform::ShellLink other;
    other.target = "/bin/true";
    other.workingFolder = "/";
    ASSERT_TRUE(platform::SaveShellLink("apps/Casino.lnk", client));
    ASSERT_TRUE(platform::SaveShellLink("apps/Other.lnk", other));
    WriteFile("INSTALL.LOG", "Shell Link: " + Dir() + "/apps/Casino.lnk\r\nShell Link: " + Dir() + "/apps/Other.lnk\r\n");

    auto update = Start({"updateconf=sleep=0,restart_app=casino.exe"}, Dir() + "/patchrun");
    EXPECT_EQ(update->Finish(), 1);
    platform::ShellLink link;
    ASSERT_TRUE(platform::LoadShellLink("apps/Casino.lnk", link));
    EXPECT_EQ(link.target, Dir() + "/patchrun");
    EXPECT_EQ(link.arguments, "start --practice");
    EXPECT_EQ(link.workingFolder, Dir());
    platform::ShellLink kept;
    ASSERT_TRUE(platform::LoadShellLink("apps/Other.lnk", kept));
    EXPECT_EQ(kept.target, "/bin/true");
    EXPECT_EQ(kept.arguments, "");
    // As the desktop starts a link.
    const auto person = [&] {
        return Start(platform::SplitCommandLine(link.arguments), link.target, link.workingFolder);
    };

    // No update left: the client, in the same process.
    {
        auto start = person();
        const pid_t pid = start->Pid();
        EXPECT_EQ(start->Finish(), 7);
        EXPECT_EQ(start->Output(), "client [--practice] " + std::to_string(pid) + "\n");
    }
    // The updater was stopped while it watched a new client that cannot
    // start: the previous client comes back, then runs, and the start ends
    // with its exit code.
    const std::string previous = ReadFile("casino");
    const auto stopped = [&] {
        WriteFile("casino.prev", previous);
        ASSERT_EQ(chmod("casino.prev", 0755), 0);
        Script("casino", "echo broken; exit 1");
        WriteFile("patchrun.journal", kClientJournal);
    };
    // An updater that runs has it in hand: the start waits until it is done
    // (here it takes the update back), then the client starts.
    {
        stopped();
        const auto updater = HoldMutex("TARV_Casino_Updater");
        ASSERT_EQ(updater->Receive(), 'h');
        auto start = person();
        ASSERT_TRUE(start->WaitFor("An updater has the unfinished update in hand")) << start->Output();
        ASSERT_EQ(rename("casino.prev", "casino"), 0);
        ASSERT_EQ(unlink("patchrun.journal"), 0);
        updater->Send('q');
        EXPECT_EQ(updater->Wait(), 0);
        EXPECT_EQ(start->Finish(), 7);
        EXPECT_NE(start->Output().find("client [--practice] "), std::string::npos) << start->Output();
        EXPECT_EQ(start->Output().find("broken"), std::string::npos) << start->Output();
    }
    stopped();
    auto start = person();
    EXPECT_EQ(start->Finish(), 7);
    const std::string& out = start->Output();
    const size_t back = out.find("Put the previous ./casino back");
    EXPECT_NE(back, std::string::npos) << out;
    EXPECT_LT(back, out.find("client [--practice] ")) << out;
    EXPECT_EQ(out.find("broken"), std::string::npos) << out;
    EXPECT_EQ(ReadFile("casino"), previous);
    EXPECT_FALSE(Exists("casino.prev"));
    EXPECT_FALSE(Exists("patchrun.journal"));
}

// The start command works on the installation it belongs to, whatever
// folder it is started in: the update that a stopped run left there is
// taken back, the client runs in the installation, and the folder of the
// start stays as it was, even with a journal of its own.
TEST_F(ProgramTest, TheStartCommandFinishesTheUpdateOfItsOwnInstallationFromAnyFolder) {
    for (const bool journalThere : {false, true}) {
        SCOPED_TRACE(journalThere ? "a journal where it starts" : "none where it starts");
        std::filesystem::remove_all("casino");
        std::filesystem::remove_all("here");
        ASSERT_EQ(mkdir("casino", 0700), 0);
        ASSERT_EQ(mkdir("here", 0700), 0);
        LayUpdater("casino");
        Script("casino/casino", "echo broken; exit 1");
        Script("casino/casino.prev", "echo \"client [$*] in $(pwd -P)\"; exit 7");
        WriteFile("casino/patchrun.journal", kClientJournal);
        if (journalThere) {
            Script("here/casino", "echo here");
            Script("here/casino.prev", "echo here before");
            WriteFile("here/patchrun.journal", kClientJournal);
        }

        auto start = Start({"start", "--practice"}, Dir() + "/casino/patchrun", "here");
        EXPECT_EQ(start->Finish(), 7) << start->Output();
        std::string installation;
        ASSERT_TRUE(platform::RealPath("casino", installation));
        EXPECT_NE(start->Output().find("client [--practice] in " + installation + "\n"), std::string::npos)
            << start->Output();
        EXPECT_EQ(start->Output().find("broken"), std::string::npos) << start->Output();
        EXPECT_EQ(ReadFile("casino/casino"), "#!/bin/sh\necho \"client [$*] in $(pwd -P)\"; exit 7\n");
        EXPECT_FALSE(Exists("casino/casino.prev"));
        EXPECT_FALSE(Exists("casino/patchrun.journal"));
        if (journalThere) {
            EXPECT_EQ(ReadFile("here/casino"), "#!/bin/sh\necho here\n");
            EXPECT_EQ(ReadFile("here/casino.prev"), "#!/bin/sh\necho here before\n");
            EXPECT_EQ(ReadFile("here/patchrun.journal"), kClientJournal);
        }
    }
}

// With a journal left, the client's arguments go to the client as they
// stand, whatever they hold (settings of the updater's form included), and
// the start ends with the client's exit code; so it does when the update
// the finishing run puts in place fails and the previous client runs.
TEST_F(ProgramTest, TheClientsArgumentsAreNeverTheUpdatersSettings) {
    LayUpdater(".");
    Script("casino", "for a in \"$@\"; do echo \"arg[$a]\"; done; echo client ends; exit 7");
    Script("other", "echo other");
    ASSERT_EQ(mkdir("away", 0700), 0);
    Script("away/elsewhere", "echo elsewhere");
    const struct {
        std::vector<std::string> arguments;
        bool failingUpdate;  // a new client that fails is pending
    } cases[] = {
        {{"--note=updateconf=restart_app=other.exe,x"}, false},
        {{"updateconf=restart_app=" + Dir() + "/away/elsewhere.exe"}, false},
        {{"--page=help#updateconf=restart_app=/bin/echo", "two words", ""}, false},
        {{"-x", "updateconf=sleep=0,restart=1,restart_app=other.exe"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::JoinCommandLine(c.arguments));
        const std::string client = ReadFile("casino");
        if (c.failingUpdate) Script("casino_", "echo new client fails; exit 1");
        WriteFile("patchrun.journal", "patchrun update journal 1\nstate applying\nend\n");
        std::vector<std::string> args{"start"};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        auto start = Start(args, Dir() + "/patchrun");
        EXPECT_EQ(start->Finish(), 7) << start->Output();
        const std::string& out = start->Output();
        std::vector<std::string> lines;
        if (c.failingUpdate) lines.push_back("new client fails");
        for (const std::string& argument : c.arguments) lines.push_back("arg[" + argument + "]");
        lines.push_back("client ends");
        EXPECT_TRUE(LinesInOrder(out, lines)) << out;
        EXPECT_EQ(out.find("new client fails", out.find("client ends")), std::string::npos) << out;
        for (const char* stranger : {"\nother\n", "\nelsewhere\n"}) {
            EXPECT_EQ(("\n" + out).find(stranger), std::string::npos) << out;
        }
        EXPECT_EQ(ReadFile("casino"), client);
        EXPECT_FALSE(Exists("patchrun.journal"));
    }
}

TEST_F(ProgramTest, UninstallIsTheWholeCommandLineAndRemovesNothing) {
    WriteFile("a.dll_", "new a");
    auto uninstall = Start({"uninstall"});
    EXPECT_EQ(uninstall->Finish(), 0);
    EXPECT_EQ(ReadFile("a.dll_"), "new a");
    auto update = Start({"uninstall", "updateconf=sleep=0,restart_app=/bin/true"});
    EXPECT_EQ(update->Finish(), 1);
    EXPECT_EQ(ReadFile("a.dll"), "new a");
}

} // namespace
