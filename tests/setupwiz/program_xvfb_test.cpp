// The installer program as a player meets it: the real "setupwiz" in a
// program folder of its own with the demo kit, on a virtual X server,
// driven with xdotool. A second instance is refused (unless the debug
// options say otherwise); a run through the language, key-code,
// game-package and final pages ends by starting the updater, a recording
// stand-in, with its command line; the pages have their keys back after the
// leave question. Pictures of the pages are kept in
// "<temp>/setupwiz-program".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/inchild.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/fulldisk.h"
#include "tests/support/pixels.h"
#include "tests/support/spawnedprogram.h"
#include "tests/support/testenv.h"
#include "tests/support/tlspeers.h"
#include "tests/support/xscreen.h"
#include "tests/support/xvfb.h"
#include "tests/wirekit/testappserver.h"
#include "wirekit/sockets/socketticker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a step may take at most: a sanitized program on a busy machine
// starts slowly.
constexpr int kWaitMs = 90000;

// The installer of this folder, with the test's runtime folder and trusted
// authority; without a display it has none.
class Installer : public testenv::SpawnedProgram {
public:
    Installer(const std::string& name, bool display)
        : SpawnedProgram("", "./setupwiz", {}, Environment(display), name + ".out", false) {}

private:
    static std::vector<std::string> Environment(bool display) {
        std::vector<std::string> environment = {
            "XDG_RUNTIME_DIR=" + fs::current_path().string() + "/run",
            "SSL_CERT_FILE=" + fs::current_path().string() + "/ca.pem",
            "BASEKIT_FONT_DIRS=/usr/share/fonts/truetype/dejavu"};
        if (!display) environment.push_back("DISPLAY");
        return environment;
    }
};

class InstallerProgramTest : public VirtualDisplayTest {
protected:
    void SetUp() override {
        VirtualDisplayTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The program folder: the program, the libraries and plug-ins beside
        // it, the kit, a stand-in updater.
        const fs::path built = SETUPWIZ_PROGRAM;
        fs::copy_file(built, "setupwiz");
        for (const auto& entry : fs::directory_iterator(built.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) fs::create_symlink(entry.path(), name);
        }
        soundtest::CopyBrandKit();
        fs::create_directories("pictures");  // the registration form's avatars
        fs::copy_file(fs::path(CASINO_DEMO_PICTURES) / "avatars.tga", "pictures/avatars.tga");
        testenv::EnableLogging();  // the program's log too
        std::string config = testenv::ReadFile("xrs/config_common_main.xrs");
        for (const char* setting : {"KEYCODE_MANDATORY", "INSTALLER_SKIP_USER_REGISTRATION"}) {
            const size_t at = config.find(std::string(" ") + setting + " = ");
            ASSERT_NE(at, std::string::npos);
            config.replace(at, config.find('\n', at) - at, std::string(" ") + setting + " = TRUE");
        }
        testenv::WriteFile("xrs/config_common_main.xrs", config);
        testenv::WriteFile("installer_debugoptions.cfg", "validate=off\n");
        testenv::WriteFile("patchrun", "#!/bin/sh\nprintf '%s\\n' \"$@\" > patchrun.args\n");
        fs::permissions("patchrun", fs::perms::owner_all);
        fs::create_directory("run");
        fs::permissions("run", fs::perms::owner_all);
        // The file-map server is down for an upgrade: the installer learns
        // nothing, shows no box and the pages go on.
        ASSERT_TRUE(testtls::WriteCertificates());
        filemap_ =
            std::make_unique<testappserver::TcpServer>(false, testtls::Abs("good.pem"), testtls::Abs("server.key"));
        const std::string refusal = testappserver::Answer("APPMODFilemap.GetInfo", "<Error>Down for upgrade</Error>");
        filemap_->end.script = [refusal](const std::string&) {
            return std::vector<testappserver::Reply>{{refusal, ""}};
        };
        testenv::WriteFile("xrs/config_filemap.xrs", "{ = Servers\n Server = Casino, 127.0.0.1, " +
                                                         std::to_string(filemap_->port) +
                                                         ", TRUE, FALSE, \"\", 0, FALSE\n}\n");
        kept_ = fs::temp_directory_path() / "setupwiz-program";
        fs::create_directories(kept_);
    }
    void TearDown() override {
        filemap_.reset();
        VirtualDisplayTest::TearDown();
    }

    // Serves the file-map server until done says so or the time is up;
    // done is asked every checkMs.
    bool Until(const std::function<bool()>& done, int ms = kWaitMs, int checkMs = 10) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        auto next = Clock::now();
        while (Clock::now() < end) {
            if (Clock::now() >= next) {
                if (done()) return true;
                next = Clock::now() + std::chrono::milliseconds(checkMs);
            }
            filemap_->Pump();
            SocketTicker(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Lets the installer run its frames for a while (its pages move on one
    // frame after a click).
    void Settle() {
        Until([] { return false; }, 1500);
    }
    std::string WindowOf(const Installer& installer) {
        const std::string found = Run("xdotool search --onlyvisible --pid " + std::to_string(installer.Pid()));
        return found.find("failed") == 0 ? "" : found.substr(0, found.find('\n'));
    }
    // The pointer over the spot, pressed, released, each seen by a frame of
    // the installer.
    void Click(const std::string& window, int x, int y) {
        // Without --sync: a pointer already there would keep it waiting.
        EXPECT_EQ(Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y)), "");
        for (const char* step : {"mousedown 1", "mouseup 1"}) {
            Until([] { return false; }, 200);
            EXPECT_EQ(Xdotool(step), "");
        }
        Until([] { return false; }, 200);
    }
    void Keep(const std::string& window, const std::string& name) {
        const std::string path = (kept_ / (name + ".png")).string();
        EXPECT_EQ(Run("import -window " + window + " " + path), "") << name;
        EXPECT_TRUE(fs::exists(path)) << name;
    }
    // Whether the message box shows in the window: its gold frame lies where
    // the page has its own background.
    bool BoxShows(const std::string& window) {
        const std::string path = (kept_ / "now.png").string();
        testenv::Picture picture;
        if (!Run("import -window " + window + " " + path).empty() || !testenv::ReadPng(path, picture)) return false;
        const uint32_t frame = picture.At(221, 300);
        return ((frame >> 16) & 0xFF) > 180 && ((frame >> 8) & 0xFF) > 140 && (frame & 0xFF) < 130;
    }
    // The key pressed in the installer's window, then its frames.
    void Key(const std::string& window, const std::string& key) {
        EXPECT_EQ(KeyTo(window, key), "") << key;
        Settle();
    }
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }

    std::unique_ptr<testappserver::TcpServer> filemap_;
    fs::path kept_;
};

TEST_F(InstallerProgramTest, ASecondInstanceIsRefusedAndARunEndsByStartingTheUpdater) {
    Installer first("first", true);
    ASSERT_GT(first.Pid(), 0);
    std::string window;
    ASSERT_TRUE(Until([&] { return !(window = WindowOf(first)).empty(); }, kWaitMs, 250)) << first.Output();

    // The second one says so and ends with 1 (its box goes to standard
    // error without a display).
    Installer second("second", false);
    int code = -1;
    ASSERT_TRUE(Until([&] { return (code = second.Ended()) != -1; })) << second.Output();
    EXPECT_EQ(code, 1);
    EXPECT_NE(second.Output().find("A Tarv gaming software is already running on this computer!"), std::string::npos)
        << second.Output();

    // On a desktop the second one says so in a box of its own (it needs no
    // window of the program): the box shows until a key closes it.
    {
        Installer boxed("boxed", true);
        std::string box;
        ASSERT_TRUE(Until([&] { return !(box = WindowNamed("Error")).empty() || boxed.Ended() != -1; }, kWaitMs,
                          250))
            << boxed.Output();
        ASSERT_FALSE(box.empty()) << "no box: " << boxed.Output();
        EXPECT_EQ(boxed.Ended(), -1) << "the box waits for the player";
        Keep(box, "already-running");
        EXPECT_EQ(KeyTo(box, "Return"), "");
        ASSERT_TRUE(Until([&] { return (code = boxed.Ended()) != -1; })) << boxed.Output();
        EXPECT_EQ(code, 1);
        EXPECT_EQ(boxed.Output().find("already running"), std::string::npos) << "the text went to the box";
        EXPECT_EQ(Xdotool("windowfocus " + window), "");
    }

    // With the debug flag of the debug options a second one runs.
    testenv::WriteFile("installer_debugoptions.cfg", "validate=off\ndebugflag=on\n");
    {
        Installer third("third", false);
        ASSERT_TRUE(Until([] {
            return testenv::Count(testenv::ReadFile("logs/log.txt"), "CheckInternetConnection") >= 2;
        })) << third.Output();
        EXPECT_EQ(third.Ended(), -1);
        EXPECT_EQ(third.Output().find("already running"), std::string::npos);
    }
    testenv::WriteFile("installer_debugoptions.cfg", "validate=off\n");

    // The file map was refused; the language page shows under the title.
    ASSERT_TRUE(Until([] { return Logged("OnRequestFailed: Querying of filemap failed."); })) << first.Output();
    EXPECT_EQ(Run("xdotool getwindowname " + window), "Tarv Demo Casino Setup\n");
    Settle();
    Keep(window, "language");
    Click(window, 565, 421);
    ASSERT_TRUE(Until([] { return Logged("installer.languageselectionview - INFO NEXT"); }));
    Settle();
    Keep(window, "keycode");
    Click(window, 160 + 60, 150 + 116);  // the key-code field
    EXPECT_EQ(Xdotool("type --delay 20 C3DEZCAMPZQ"), "");
    Settle();
    Click(window, 565, 421);
    ASSERT_TRUE(Until([] { return testenv::ReadFile("cam.cas").find("C3DEZCAMPZQ") == 0; }));
    Settle();
    Keep(window, "gamepackage");
    Click(window, 565, 421);
    Settle();
    Keep(window, "finish");
    // Finish (validation is off, nothing to wait for): until its window goes
    // the installer shows the final page whole, as it stood; a frame drawn
    // once the pages have gone would show it without its texts.
    testenv::XScreen screen;
    ASSERT_TRUE(screen.Open(std::getenv("DISPLAY")));
    // The page's title and its text above the buttons.
    const int left = 160, top = 150, width = 480, height = 250;
    testenv::Picture page;
    ASSERT_TRUE(screen.Grab(left, top, width, height, page));
    EXPECT_EQ(Xdotool("mousemove --window " + window + " 565 421"), "");
    for (const char* step : {"mousedown 1", "mouseup 1"}) {
        Until([] { return false; }, 200);
        EXPECT_EQ(Xdotool(step), "");
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while ((code = first.Ended()) == -1 && Clock::now() < deadline) {
        testenv::Picture now;
        // A picture without the page's title bar: the window has gone.
        if (!screen.Grab(left, top, width, height, now) || now.At(5, 3) != page.At(5, 3) || now.pixels == page.pixels)
            continue;
        const std::string torn = testenv::TestOutputDir() + "/finish-torn.png";
        EXPECT_TRUE(testenv::WritePng(torn, now));
        ADD_FAILURE() << "the final page changed before its window went (" << torn << ")";
        break;
    }
    if (code == -1) {
        ASSERT_TRUE(Until([&] { return (code = first.Ended()) != -1; })) << first.Output();
    }
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(Logged("Init: Failed to initialize"));
    EXPECT_TRUE(Logged("installer.finishview - INFO FINISH"));
    EXPECT_TRUE(Logged("ShutDown: Shutting down installer"));
    ASSERT_TRUE(Until([] { return fs::exists("patchrun.args"); }));
    ASSERT_TRUE(Until([] { return testenv::ReadFile("patchrun.args").size() > 0; }));
    EXPECT_EQ(testenv::ReadFile("patchrun.args"), "updateconf=restart=1,restart_app=casino.exe\n");
}

// A wrong key code typed into the focused field and sent with Return: the
// box that says so takes the next Return and Escape itself, whichever
// control had the keys before it; the field beneath neither takes them nor
// sends the code again, and has the keys back once the box has gone.
// The runtime folder on a full disk (a full tmpfs): the single-instance
// mutex cannot be made, which is no second instance. The installer logs
// the error, names the full disk in its box (on standard error without a
// display) and ends with 2.
TEST_F(InstallerProgramTest, AMutexThatAFullDiskRefusesIsNoSecondInstance) {
    InChild([&] {
        ASSERT_TRUE(fulldisk::MakeFull("run", "1m", [] { return chmod("run", 0700) == 0; }));
        Installer full("full", false);
        int code = -1;
        ASSERT_TRUE(Until([&] { return (code = full.Ended()) != -1; })) << full.Output();
        EXPECT_EQ(code, 2) << full.Output();
        EXPECT_EQ(testenv::Count(full.Output(), "Error: The installer could not start: the disk is full. Please make "
                                                "room on it and start the installer again.\n"),
                  1u)
            << full.Output();
        EXPECT_EQ(full.Output().find("already running"), std::string::npos) << full.Output();
        EXPECT_TRUE(Logged("Main: the single-instance mutex could not be made, error 28: No space left on device"));
    });
}

TEST_F(InstallerProgramTest, TheWrongKeyCodesBoxTakesReturnAndEscapeOverTheFocusedField) {
    // The registration pages are built too, as a player meets them.
    std::string config = testenv::ReadFile("xrs/config_common_main.xrs");
    const std::string skip = " INSTALLER_SKIP_USER_REGISTRATION = TRUE";
    const size_t at = config.find(skip);
    ASSERT_NE(at, std::string::npos);
    testenv::WriteFile("xrs/config_common_main.xrs",
                       config.replace(at, skip.size(), " INSTALLER_SKIP_USER_REGISTRATION = FALSE"));
    Installer installer("keys", true);
    std::string window;
    ASSERT_TRUE(Until([&] { return !(window = WindowOf(installer)).empty(); }, kWaitMs, 250)) << installer.Output();
    ASSERT_TRUE(Until([] { return Logged("OnRequestFailed: Querying of filemap failed."); })) << installer.Output();
    Settle();
    Click(window, 565, 421);
    ASSERT_TRUE(Until([] { return Logged("installer.languageselectionview - INFO NEXT"); }));
    Settle();
    Click(window, 160 + 60, 150 + 116);  // the key-code field
    EXPECT_EQ(Xdotool("type --delay 20 WRONG"), "");
    Settle();
    ASSERT_FALSE(BoxShows(window));

    // Sent with Return or with a click on Next; closed with Return or
    // Escape.
    const struct {
        bool clickNext;
        const char* key;
    } kRounds[] = {{false, "Return"}, {true, "Return"}, {false, "Escape"}, {true, "Escape"}};
    for (const auto& round : kRounds) {
        const std::string name = std::string(round.clickNext ? "click-" : "return-") + round.key;
        SCOPED_TRACE(name);
        if (round.clickNext) {
            // From elsewhere, as a hand moves there: a button takes a press
            // only once the pointer has come over it.
            Click(window, 300, 560);
            Click(window, 565, 421);
        } else {
            Key(window, "Return");
        }
        ASSERT_TRUE(Until([&] { return BoxShows(window); }, kWaitMs, 250)) << "no box for the wrong code";
        Keep(window, "keycode-wrong-" + name);
        Key(window, round.key);
        EXPECT_TRUE(Until([&] { return !BoxShows(window); }, 5000, 250)) << round.key << " did not close the box";
        Settle();
        Keep(window, "keycode-closed-" + name);
        EXPECT_FALSE(BoxShows(window)) << "the box came back";
    }
    // The field has the keys again: its text replaced and sent with Return.
    Key(window, "ctrl+a");
    EXPECT_EQ(Xdotool("type --delay 20 C3DEZCAMPZQ"), "");
    Settle();
    Key(window, "Return");
    EXPECT_TRUE(Until([] { return testenv::ReadFile("cam.cas").find("C3DEZCAMPZQ") == 0; }))
        << "the page did not take the code";
    Keep(window, "keycode-taken");
}

// The leave question of the real installer, over its background and its
// download strip: on the language page and on the key-code page, Escape
// asks and Escape or Return stays, and the page has its keys at once (its
// Return goes on; the field takes a code that Return then sends).
TEST_F(InstallerProgramTest, AfterTheLeaveQuestionThePagesHaveTheirKeysBack) {
    Installer installer("question", true);
    std::string window;
    ASSERT_TRUE(Until([&] { return !(window = WindowOf(installer)).empty(); }, kWaitMs, 250)) << installer.Output();
    ASSERT_TRUE(Until([] { return Logged("OnRequestFailed: Querying of filemap failed."); })) << installer.Output();
    Settle();
    const auto stays = [&](const std::string& key, const std::string& name) {
        Key(window, "Escape");
        ASSERT_TRUE(Until([&] { return BoxShows(window); }, kWaitMs, 250)) << "Escape did not ask";
        Keep(window, name + "-question");
        Key(window, key);
        ASSERT_TRUE(Until([&] { return !BoxShows(window); }, 5000, 250)) << key << " did not close the question";
        ASSERT_TRUE(installer.Ended() == -1 && installer.Pid() > 0) << key << " left the installation";
    };
    stays("Escape", "language");
    Key(window, "Return");
    ASSERT_TRUE(Until([] { return Logged("installer.languageselectionview - INFO NEXT"); }, 5000))
        << "the language page lost its keys to the question";
    Settle();
    stays("Return", "keycode");
    EXPECT_EQ(Xdotool("type --delay 20 C3DEZCAMPZQ"), "");
    Settle();
    Key(window, "Return");
    EXPECT_TRUE(Until([] { return testenv::ReadFile("cam.cas").find("C3DEZCAMPZQ") == 0; }, 5000))
        << "the key-code field lost its keys to the question";
    Keep(window, "keycode-after-question");
}

}  // namespace
