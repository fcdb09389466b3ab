// An update of the host whose updater is stopped dead (as by a kill, a
// power cut or a log-out) before each of its changes of a file in turn,
// then the host started again: it hands the unfinished update to the
// updater, which finishes it and starts the host, so that the installation
// always ends as one whole release whose host plays, with no kept file, no
// journal and no pending file of an update that failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/namedobjects.h"
#include "tests/demo/hostrun.h"
#include "tests/support/pipedprogram.h"
#include "tests/support/releasefolder.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using hosttest::CasinoHostTest;
using testenv::Release;

constexpr int kStopped = 86;  // the stopping updater's exit code
constexpr char kHandOver[] = "Update: the updater was stopped before it finished";
constexpr char kHostEnds[] = "the casino host ends (exit code 0)";

class StoppedHostUpdateTest : public CasinoHostTest {
protected:
    void SetUp() override {
        CasinoHostTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // An installation: the kit, the updater, the libraries and game
        // modules the host loads from its folder.
        Install("casino");
        fs::copy_file(PATCHRUN_PROGRAM, "casino/patchrun");
        const fs::path programs = fs::path(CASINOHOST_PROGRAM).parent_path();
        for (const fs::directory_entry& entry : fs::directory_iterator(programs)) {
            if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), "casino" / entry.path().filename());
        }
        const std::string host = testenv::ReadFile(CASINOHOST_PROGRAM);
        ASSERT_FALSE(host.empty());
        a_ = {"A", {{"casino", host}, {"xrs/notes.xrs", "; release A\n"}}};
        b_ = {"B", {{"casino", host + "\nrelease B\n"}, {"xrs/notes.xrs", "; release B\n"}}};
    }

    // Release A installed, next's changed files pending, nothing else of an
    // update.
    void Lay(const Release& next) const {
        for (const std::string& path : Touched()) fs::remove("casino/" + path);
        testenv::LayUpdate("casino", a_, next);
    }
    // The paths an update of these releases may leave.
    std::set<std::string> Touched() const {
        std::set<std::string> paths{"patchrun.journal", "patchrun.journal.new"};
        for (const Release* release : {&a_, &b_}) {
            for (const auto& file : release->files) {
                for (const char* ending : {"", "_", ".prev", ".prev.new"}) paths.insert(file.first + ending);
            }
        }
        return paths;
    }
    // The release that the installation holds, else what is wrong.
    std::string Held(const Release& next) const { return testenv::ReleaseHeldAmong("casino", {a_, next}, Touched()); }

    // A program of the installation (the stopping updater stopped before
    // change stopAt unless 0), run to the end of every program it starts.
    std::unique_ptr<testenv::PipedProgram> Run(const std::string& program, const std::vector<std::string>& args,
                                               unsigned stopAt = 0) const {
        std::vector<std::string> environment{"DISPLAY",
                                             "WAYLAND_DISPLAY",
                                             "SDL_VIDEODRIVER",
                                             "DBUS_SESSION_BUS_ADDRESS",
                                             "LSAN_OPTIONS",
                                             "CASINO_BROWSER_BACKEND=standin",
                                             "SDL_AUDIODRIVER=dummy",
                                             "XDG_RUNTIME_DIR=" + Runtime() + "/run",
                                             "XDG_CONFIG_HOME=" + Runtime() + "/config"};
        if (stopAt) environment.push_back("PATCHRUN_STOP_AT=" + std::to_string(stopAt));
        auto run = std::make_unique<testenv::PipedProgram>(program, args, environment, "casino");
        run->SetQuietLimit(120000);
        EXPECT_TRUE(run->Started()) << program;
        return run;
    }

    // Whether the last host of the log played its round and ended well.
    static bool LastHostPlayed() {
        const std::string log = Log("casino");
        const size_t start = log.rfind("Main: the casino host starts");
        return start != std::string::npos && log.find("GameExecuter.GameExited", start) != std::string::npos &&
               log.find(kHostEnds, start) != std::string::npos;
    }

    // Stops the update to next before each of its changes in turn, then
    // starts the host; the releases held, one for each stop but the first.
    std::vector<std::string> StopAtEveryChange(const Release& next) {
        std::vector<std::string> held;
        for (unsigned stop = 1;; ++stop) {
            SCOPED_TRACE("stopped before change " + std::to_string(stop));
            Lay(next);
            auto stopped =
                Run(STOPPING_UPDATER_PROGRAM, {"--autoplay", "1", "updateconf=sleep=0,restart_app=./casino"}, stop);
            const int code = stopped->Finish();
            if (code != kStopped) {
                EXPECT_EQ(code, 1) << stopped->Output();
                EXPECT_GT(stop, 10u) << stopped->Output();
                return held;
            }
            const size_t handedOver = testenv::Count(Log("casino"), kHandOver);
            auto host = Run(Dir() + "/casino/casino", {"--autoplay", "1"});
            EXPECT_EQ(host->Finish(), 0) << host->Output();
            EXPECT_TRUE(LastHostPlayed()) << Log("casino");
            if (stop == 1) {
                // Stopped before it changed anything: the host plays A, the
                // update waits for the next updater.
                EXPECT_EQ(testenv::Count(Log("casino"), kHandOver), handedOver);
                for (const auto& file : a_.files) EXPECT_EQ(testenv::ReadFile("casino/" + file.first), file.second);
                EXPECT_EQ(testenv::ReadFile("casino/casino_"), next.files.at("casino"));
            } else {
                EXPECT_EQ(testenv::Count(Log("casino"), kHandOver), handedOver + 1) << Log("casino");
                held.push_back(Held(next));
                EXPECT_TRUE(held.back() == "A" || held.back() == next.name) << held.back() << "\n"
                                                                            << stopped->Output() << host->Output();
            }
            if (HasFailure()) return held;
        }
    }

    Release a_, b_;
};

TEST_F(StoppedHostUpdateTest, AnUpdateStoppedAtAnyChangeEndsAsOneWholeReleaseAtTheHostsStart) {
    EXPECT_EQ(testenv::Runs(StopAtEveryChange(b_)), "B A B");
}

// The host that the updater started, while its update's journal is there:
// it plays, and the updater has its verdict.
TEST_F(StoppedHostUpdateTest, AHostStartedWhileItsUpdaterRunsLeavesTheJournalToIt) {
    Lay(a_);
    testenv::WriteFile("casino/patchrun.journal", "patchrun update journal 1\nstate applying\nend\n");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string oldRuntime = runtime ? runtime : "";
    setenv("XDG_RUNTIME_DIR", (Runtime() + "/run").c_str(), 1);
    std::unique_ptr<platform::Mutex> updater = platform::Mutex::Create("TARV_Casino_Updater");
    if (runtime) {
        setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    ASSERT_TRUE(updater);
    auto host = Run(Dir() + "/casino/casino", {"--autoplay", "1"});
    EXPECT_EQ(host->Finish(), 0) << host->Output();
    EXPECT_TRUE(LastHostPlayed()) << Log("casino");
    EXPECT_EQ(Log("casino").find(kHandOver), std::string::npos) << Log("casino");
    EXPECT_TRUE(fs::exists("casino/patchrun.journal"));
}

}  // namespace
