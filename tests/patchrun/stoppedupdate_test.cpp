// An update whose updater is stopped dead (as by a kill, a power cut or a
// log-out) before each of its changes of a file in turn, then the updater
// run again: the installation always ends as one whole release, whose
// client runs, with nothing left over: no kept file, no journal, no
// pending file of an update that failed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/shelllink.h"
#include "tests/support/pipedprogram.h"
#include "tests/support/releasefolder.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using testenv::Release;

constexpr int kStopped = 86;  // the stopping updater's exit code
constexpr char kArguments[] = "updateconf=sleep=0,restart_app=./casino";

std::string Client(const std::string& body) { return "#!/bin/sh\n" + body + "\n"; }

const Release kReleaseA{
    "A",
    {{"casino", Client("echo client A")}, {"a.dll", "a of A"}, {"xrs/s.xrs", "s of A"}, {"gfx/old.bmp", "old of A"}}};
// Replaces three files and adds one.
const Release kReleaseB{"B",
                        {{"casino", Client("echo client B")},
                         {"a.dll", "a of B"},
                         {"xrs/s.xrs", "s of B"},
                         {"gfx/old.bmp", "old of A"},
                         {"gfx/new.bmp", "new of B"}}};
// B with a client that fails at once.
const Release kBrokenB{"broken B",
                       {{"casino", Client("echo client B fails; exit 1")},
                        {"a.dll", "a of B"},
                        {"xrs/s.xrs", "s of B"},
                        {"gfx/old.bmp", "old of A"},
                        {"gfx/new.bmp", "new of B"}}};

class StoppedUpdateTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(mkdir("run", 0700), 0);
    }

    // The installation "casino" holding release A, with next's changed
    // files pending.
    static void Lay(const Release& next) {
        fs::remove_all("casino");
        testenv::LayUpdate("casino", kReleaseA, next);
    }

    // Without a display (boxes become lines on standard error), with named
    // objects of the test's own.
    std::vector<std::string> Environment() const {
        return {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR=" + Dir() + "/run"};
    }

    // The updater (stopped before change stopAt unless 0, change failAt
    // failing unless 0) in the installation, to its end and that of the
    // clients it started; program, when given, is the stopping updater's
    // copy to run.
    std::unique_ptr<testenv::PipedProgram> Update(unsigned stopAt, unsigned failAt = 0,
                                                  const std::string& program = "") const {
        std::vector<std::string> environment = Environment();
        if (stopAt) environment.push_back("PATCHRUN_STOP_AT=" + std::to_string(stopAt));
        if (failAt) environment.push_back("PATCHRUN_FAIL_AT=" + std::to_string(failAt));
        const std::string file = !program.empty()   ? program
                                 : stopAt || failAt ? STOPPING_UPDATER_PROGRAM
                                                    : PATCHRUN_PROGRAM;
        auto run =
            std::make_unique<testenv::PipedProgram>(file, std::vector<std::string>{kArguments}, environment, "casino");
        EXPECT_TRUE(run->Started());
        return run;
    }

    // The release the installation holds (else what is wrong), its client
    // run as a check that it runs.
    static std::string Held(const std::vector<Release>& releases) {
        const std::string held = testenv::ReleaseHeld("casino", releases);
        testenv::PipedProgram client("casino/casino", {}, {});
        const int code = client.Finish();
        if (code != 0 || client.Output() != "client " + held + "\n") {
            return held + ", whose client ended with " + std::to_string(code) + ": " + client.Output();
        }
        return held;
    }

    // Stops the update to next before each of its changes in turn (first
    // the run stopped at firstStop, when not 0; the stopped run makes at
    // least fewest changes), runs the updater again and checks that the
    // installation holds A or next; the names of the releases held, one for
    // each stop.
    std::vector<std::string> StopAtEveryChange(const Release& next, unsigned fewest, unsigned firstStop = 0) {
        std::vector<std::string> held;
        for (unsigned stop = 1;; ++stop) {
            SCOPED_TRACE("stopped before change " + std::to_string(stop));
            Lay(next);
            std::string output;
            if (firstStop) {
                auto first = Update(firstStop);
                EXPECT_EQ(first->Finish(), kStopped) << first->Output();
                output = first->Output();
            }
            auto stopped = Update(stop);
            const int code = stopped->Finish();
            output += stopped->Output();
            if (code != kStopped) {
                EXPECT_EQ(code, 1) << output;
                EXPECT_GT(stop, fewest) << "a run of few changes:\n" << output;
                return held;
            }
            auto again = Update(0);
            EXPECT_EQ(again->Finish(), 1);
            held.push_back(Held({kReleaseA, next}));
            EXPECT_TRUE(held.back() == "A" || held.back() == next.name) << held.back() << "\n"
                                                                        << output << again->Output();
            if (HasFailure()) return held;
        }
    }
};

// Stopped before its journal stands, the update is whole again when the
// updater runs again; stopped before the new client is confirmed, it goes
// back to A; stopped after, it stays B.
TEST_F(StoppedUpdateTest, AnUpdateStoppedAtAnyChangeEndsAsOneWholeRelease) {
    EXPECT_EQ(testenv::Runs(StopAtEveryChange(kReleaseB, 15)), "B A B");
}

TEST_F(StoppedUpdateTest, AFailedUpdateStoppedAtAnyChangeEndsAsThePreviousRelease) {
    EXPECT_EQ(testenv::Runs(StopAtEveryChange(kBrokenB, 15)), "A");
}

// Stopped once every file is replaced and the new client ran, but before
// its verdict was written; then the run that takes the update back is
// itself stopped before each of its changes in turn.
TEST_F(StoppedUpdateTest, TakingBackAStoppedUpdateStoppedAtAnyChangeEndsAsThePreviousRelease) {
    Lay(kReleaseB);
    auto whole = Update(1000);
    ASSERT_EQ(whole->Finish(), 1);
    const std::string& output = whole->Output();
    const size_t ran = output.find("client B\n");
    ASSERT_NE(ran, std::string::npos) << output;
    const size_t after = output.find("change ", ran);
    ASSERT_NE(after, std::string::npos) << output;
    const unsigned verdict = static_cast<unsigned>(std::stoul(output.substr(after + 7)));
    ASSERT_NE(output.find("change " + std::to_string(verdict) + ": create patchrun.journal.new"), std::string::npos)
        << output;

    EXPECT_EQ(testenv::Runs(StopAtEveryChange(kReleaseB, 4, verdict)), "A");
}

// The update to a client that cannot start, stopped before each of its
// changes in turn (those after the new client started included, where a
// kill stops the updater watching it), and the next start a person's, from
// the installation's desktop entry: one that runs the start command, and
// one that the installation system wrote to start the client itself (the
// updater points it at the start command before it changes a file).
// Whatever the stop, the client that runs in the end is A's, and but for
// the stops before the journal (the update then waits for the next
// updater) the installation is A's whole again.
TEST_F(StoppedUpdateTest, AFailedUpdateStoppedAtAnyChangeIsTakenBackByThePersonsNextStart) {
    std::set<std::string> touched{"patchrun.journal", "patchrun.journal.new"};
    for (const auto& file : kBrokenB.files) {
        for (const char* ending : {"", "_", ".prev", ".prev.new"}) touched.insert(file.first + ending);
    }
    const std::string program = Dir() + "/casino/";
    const std::string entry = Dir() + "/apps/Casino.lnk";
    ASSERT_EQ(mkdir("apps", 0700), 0);
    const struct {
        const char* name;
        std::string target;
        std::string arguments;
    } entries[] = {{"the start command", program + "patchrun", "start"}, {"the client", program + "casino", ""}};
    for (const auto& written : entries) {
        for (unsigned stop = 1;; ++stop) {
            SCOPED_TRACE(std::string("an entry that starts ") + written.name + ", stopped before change " +
                         std::to_string(stop));
            Lay(kBrokenB);
            // The updater of the installation is the stopping one: the
            // entry is pointed at the program folder's updater.
            fs::copy_file(STOPPING_UPDATER_PROGRAM, "casino/patchrun");
            platform::ShellLink link;
            link.target = written.target;
            link.arguments = written.arguments;
            link.workingFolder = Dir() + "/casino";
            ASSERT_TRUE(platform::SaveShellLink(entry, link));
            testenv::WriteFile("casino/INSTALL.LOG", "Shell Link: " + entry + "\r\n");
            auto stopped = Update(stop, 0, program + "patchrun");
            if (stopped->Finish() != kStopped) {
                EXPECT_GT(stop, 15u) << stopped->Output();
                break;
            }
            // As the desktop starts the entry.
            ASSERT_TRUE(platform::LoadShellLink(entry, link));
            testenv::PipedProgram start(link.target, platform::SplitCommandLine(link.arguments), Environment(),
                                        link.workingFolder);
            start.Finish();
            const std::string output = stopped->Output() + start.Output();
            // The last client to run is A's (B's may have been tried again).
            const size_t a = start.Output().rfind("client A\n");
            const size_t b = start.Output().rfind("client B");
            EXPECT_TRUE(a != std::string::npos && (b == std::string::npos || b < a)) << output;
            const std::string& before = stopped->Output();
            if (before.find("create patchrun.journal.new") >= before.find("stopped before change")) {
                // Stopped before the journal: the update waits for the next
                // updater.
                EXPECT_EQ(testenv::ReadFile("casino/casino_"), kBrokenB.files.at("casino")) << output;
            } else {
                EXPECT_EQ(testenv::ReleaseHeldAmong("casino", {kReleaseA, kBrokenB}, touched), "A") << output;
            }
            if (HasFailure()) return;
        }
        platform::ShellLink pointed;
        ASSERT_TRUE(platform::LoadShellLink(entry, pointed));
        EXPECT_EQ(pointed.target + " " + pointed.arguments, program + "patchrun start") << written.name;
    }
}

// The failed update's roll-back cannot put the previous client back (the
// rename fails): the updater says so, starts no client and leaves the
// journal and the kept files; so does the next run when it fails again
// (it puts no file in place and removes no kept file as left over); the
// run after it takes the update back and the previous client runs.
TEST_F(StoppedUpdateTest, ARollBackThatFailsIsFinishedByALaterRun) {
    // The change that puts the previous client back, counted in a whole run.
    Lay(kBrokenB);
    auto whole = Update(0, 1000);
    ASSERT_EQ(whole->Finish(), 1);
    const std::string& counted = whole->Output();
    const size_t failed = counted.find("client B fails\n");
    ASSERT_NE(failed, std::string::npos) << counted;
    const size_t back = counted.find(": rename ./casino\n", failed);
    ASSERT_NE(back, std::string::npos) << counted;
    const unsigned change = static_cast<unsigned>(std::stoul(counted.substr(counted.rfind("change ", back) + 7)));

    Lay(kBrokenB);
    std::string output;
    // In the second run, putting the client back is its first change.
    for (const unsigned failing : {change, 1u}) {
        SCOPED_TRACE("change " + std::to_string(failing) + " fails");
        auto run = Update(0, failing);
        EXPECT_EQ(run->Finish(), 1);
        output += run->Output();
        EXPECT_NE(run->Output().find("failed change " + std::to_string(failing) + ": rename ./casino\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(run->Output().find("Update error: Unable to update file casino (Is file readonly?)\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(run->Output().find("client A"), std::string::npos) << output;
        EXPECT_TRUE(fs::exists("casino/patchrun.journal"));
        EXPECT_EQ(testenv::ReadFile("casino/casino.prev"), kReleaseA.files.at("casino"));
    }

    auto again = Update(0);
    EXPECT_EQ(again->Finish(), 1);
    EXPECT_NE(again->Output().find("client A\n"), std::string::npos) << output << again->Output();
    EXPECT_EQ(Held({kReleaseA, kBrokenB}), "A") << output << again->Output();
}

}  // namespace
