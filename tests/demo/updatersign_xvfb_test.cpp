// The updater's sign as a person sees it, on a virtual X server: while the
// updater waits for the client to end and puts the pending files in place
// it shows "Updating the casino...", while the client it started comes up
// "Starting the casino...", and it is gone once the lobby host's window is
// up. Each step is one thing that happens (the old client ends, the new one
// may start), then a bounded wait for what the screen shows. The pictures
// are kept in the test's output folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/namedobjects.h"
#include "platform/textline.h"
#include "tests/demo/hostdisplay.h"
#include "tests/platform/peers.h"
#include "tests/support/pipedprogram.h"
#include "tests/support/pixels.h"
#include "tests/support/tool.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using hosttest::CasinoHostDisplayTest;
using hosttest::Clock;

constexpr uint32_t kPanel = 0x242C46, kGold = 0xD6B25A, kText = 0xEBEBEB;
constexpr char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class UpdaterSignXvfbTest : public CasinoHostDisplayTest {
protected:
    // Waits until done says so; the deadline is a guard, not a timing.
    static bool Until(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Where the X server shows the window: "X,Y".
    std::string PlaceOf(const std::string& window) {
        const std::string shell = OnDisplay({"xdotool", "getwindowgeometry", "--shell", window});
        const auto value = [&](const std::string& name) {
            const size_t at = shell.find(name + "=");
            return at == std::string::npos ? std::string("?")
                                           : shell.substr(at + name.size() + 1, shell.find('\n', at) - at - name.size() - 1);
        };
        return value("X") + "," + value("Y");
    }
    // The sign as it shows, in the kit's look: sized for the longer of its
    // two texts in the kit's title font, 24 pixels on either side and 18
    // above and below, framed in two pixels of gold; the text in the middle
    // of its panel, light where the font covers a pixel whole, the panel's
    // colour where it covers none. The pixels that are not so.
    static int WrongPixels(const testenv::Picture& sign, const std::string& text) {
        platform::TextLine line, updating, starting;
        EXPECT_TRUE(platform::DrawTextLine(kFont, 16, text, line) &&
                    platform::DrawTextLine(kFont, 16, "Updating the casino...", updating) &&
                    platform::DrawTextLine(kFont, 16, "Starting the casino...", starting))
            << kFont;
        const int width = 48 + std::max(updating.width, starting.width), height = 36 + line.height;
        EXPECT_EQ(sign.width, width);
        EXPECT_EQ(sign.height, height);
        if (sign.width != width || sign.height != height) return -1;
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) wrong += (sign.At(x, y) & 0xFFFFFF) != kGold;
            }
        }
        const int left = (width - line.width) / 2, top = 18;
        for (int y = 0; y < line.height; ++y) {
            for (int x = 0; x < line.width; ++x) {
                const uint8_t cover = line.coverage[static_cast<size_t>(y) * line.width + x];
                const uint32_t colour = sign.At(left + x, top + y) & 0xFFFFFF;
                wrong += (cover == 255 && colour != kText) || (cover == 0 && colour != kPanel);
            }
        }
        return wrong;
    }
    // The window of the program that starts the updater, as the lobby host
    // passes it: away from the middle of the screen (1024 x 768).
    static constexpr int kLeft = 40, kTop = 30, kRight = 680, kBottom = 510;
    // Where the sign of that picture stands over the middle of that window.
    static std::string OverStarter(const testenv::Picture& sign) {
        return std::to_string(kLeft + (kRight - kLeft - sign.width) / 2) + "," +
               std::to_string(kTop + (kBottom - kTop - sign.height) / 2);
    }
};

TEST_F(UpdaterSignXvfbTest, TheSignShowsWhileTheUpdaterWorksAndGoesWhenTheHostsWindowIsUp) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    // An installation whose client waits for the test before the lobby host
    // starts, with a pending file.
    Install("casino");
    fs::copy_file(PATCHRUN_PROGRAM, "casino/patchrun");
    const fs::path programs = fs::path(CASINOHOST_PROGRAM).parent_path();
    for (const fs::directory_entry& entry : fs::directory_iterator(programs)) {
        if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), "casino" / entry.path().filename());
    }
    fs::copy_file(CASINOHOST_PROGRAM, "casino/casinohost");
    testenv::WriteFile("casino/casino", "#!/bin/sh\nread go < ./go\nexec ./casinohost \"$@\"\n");
    fs::permissions("casino/casino", fs::perms::owner_all);
    ASSERT_EQ(mkfifo("casino/go", 0600), 0);
    testenv::WriteFile("casino/xrs/notes.xrs", "; before\n");
    testenv::WriteFile("casino/xrs/notes.xrs_", "; after\n");

    // The client that ends for the update still runs.
    const std::string runtime = Runtime();
    peers::Child client([&](peers::Child& self) {
        setenv("XDG_RUNTIME_DIR", (runtime + "/run").c_str(), 1);
        std::unique_ptr<platform::Mutex> held = platform::Mutex::Create("TARV_Casino");
        if (!held || held->Wait(0) != platform::WaitResult::kAcquired) return 1;
        self.Send('h');
        return self.Receive() == 'q' ? 0 : 2;
    });
    ASSERT_EQ(client.Receive(), 'h');
    testenv::WriteFile(Runtime() + "/lsan.supp", "leak:libdbus-1.so\n");
    testenv::PipedProgram updater(
        Dir() + "/casino/patchrun", {"updateconf=sleep=0,restart=1,restart_app=casino.exe"},
        {"DISPLAY=" + display.Name(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS",
         "CASINO_BROWSER_BACKEND=standin", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + Runtime() + "/run",
         "XDG_CONFIG_HOME=" + Runtime() + "/config", "LSAN_OPTIONS=suppressions=" + Runtime() + "/lsan.supp",
         "CASINO_STARTER_WINDOW=" + std::to_string(kLeft) + "," + std::to_string(kTop) + "," + std::to_string(kRight) +
             "," + std::to_string(kBottom)},
        "casino");
    ASSERT_TRUE(updater.Started());
    updater.SetQuietLimit(60000);

    // While the client runs, the updater waits and says so.
    ASSERT_TRUE(updater.WaitFor("Waiting for the client to end")) << updater.Output();
    std::string sign;
    ASSERT_TRUE(Until([&] { return !(sign = WindowOf(updater.Pid())).empty(); })) << updater.Output();
    const testenv::Picture updating = Screenshot(sign, "1-updating");
    EXPECT_EQ(WrongPixels(updating, "Updating the casino..."), 0);
    EXPECT_EQ(PlaceOf(sign), OverStarter(updating)) << "the sign stands over the middle of the starter's window";

    // The client ends: the file is put in place, the new client starts and
    // the sign says so until it is up.
    client.Send('q');
    EXPECT_EQ(client.Wait(), 0);
    ASSERT_TRUE(updater.WaitFor("The sign says: Starting the casino...")) << updater.Output();
    const testenv::Picture starting = Screenshot(sign, "2-starting");
    EXPECT_EQ(WrongPixels(starting, "Starting the casino..."), 0);
    EXPECT_EQ(PlaceOf(sign), OverStarter(starting)) << "the new text stays where the sign stands";
    EXPECT_EQ(testenv::ReadFile("casino/xrs/notes.xrs"), "; after\n");
    EXPECT_FALSE(WindowOf(updater.Pid()).empty()) << "the sign stays while the client is not up";

    // The client may go on: the lobby host's window comes up, the sign goes.
    testenv::WriteFile("casino/go", "now\n");
    ASSERT_TRUE(AwaitLog("Main: the casino host starts", "casino")) << Log("casino");
    const std::string log = Log("casino");
    const std::string starts = "Main: the casino host starts (process ";
    const pid_t host = static_cast<pid_t>(std::stol(log.substr(log.find(starts) + starts.size())));
    std::string window;
    ASSERT_TRUE(Until([&] { return !(window = WindowOf(host)).empty(); })) << Log("casino");
    ASSERT_TRUE(Until([&] { return WindowOf(updater.Pid()).empty(); })) << updater.Output();
    ASSERT_TRUE(AwaitLog("LobbyViews: the lobby shows", "casino")) << Log("casino");
    Screenshot(window, "3-lobby");
    ASSERT_TRUE(updater.WaitFor("The sign goes")) << updater.Output();
    EXPECT_TRUE(updater.WaitFor("the previous files are removed")) << updater.Output();

    // The host ends as its Exit does (the updater's output is its too).
    ASSERT_EQ(kill(host, SIGTERM), 0);
    EXPECT_TRUE(AwaitLog("the casino host ends", "casino")) << Log("casino");
    EXPECT_EQ(updater.Finish(), 1);
}

}  // namespace
