#pragma once
// What the roads share: a run of the demo casino on 127.0.0.1 (the demo
// authority, the mirror serving the releases that make-releases packed once
// for the run, pointed at the mirror's port, and fakecasino), a fresh
// installation folder from the bootstrap, and the programs of the casino
// started in it with the run's HOME and XDG folders, on the test's virtual X
// server. Pictures are kept in "<temp>/casino-roads/<test>".
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/threads/tick.h"
#include "common/update/modulehandler.h"
#include "tests/lobbykit/demopeers.h"
#include "tests/support/spawnedprogram.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"
#include "wirekit/appserver/appserverrequest.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"
#include "xml/paramio.h"

namespace roads {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a step may take at most: a sanitized program on a busy machine
// starts slowly.
constexpr int kWaitMs = 120000;

// A program of the installation, started in its folder with the run's
// environment; its standard output and error go to a file.
using Program = testenv::SpawnedProgram;

// The demo casino's files of a release below the mirror.
inline std::string ReleaseOf(const std::string& mirror, const std::string& release) {
    return mirror + "/www/filemap/" + release;
}

// Reads a module list; false when it does not load.
inline bool ReadModuleList(const std::string& path, CFVModuleHandler& list) {
    CNDRX container;
    return container.Load(path.c_str()) == 1 && list.ReadModuleList(container, 1, 1) == 1;
}

class RoadTest : public VirtualDisplayTest {
protected:
    void SetUp() override {
        VirtualDisplayTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(testhttp::HaveNginx()) << "nginx is missing (scripts/install-deps installs nginx-light)";
        ASSERT_TRUE(fs::exists(std::string(ROADS_RELEASES) + "/bootstrap/setupwiz"))
            << "the releases were not made (the CTest fixture roads.releases makes them)";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        kept_ = fs::temp_directory_path() / "casino-roads" / name;
        fs::remove_all(kept_);
        fs::create_directories(kept_);

        fs::create_directories("ca");
        authority_ = std::make_unique<demopeers::DemoAuthority>(Dir() + "/ca");
        ASSERT_TRUE(authority_->Made()) << "the openssl tool failed to make the demo authority";
        // The mirror: the releases' packed files linked, their server maps
        // copied and pointed at its port.
        fs::create_directories("mirror");
        mirror_ = std::make_unique<demopeers::Mirror>(Dir() + "/mirror", *authority_, MirrorSettings());
        ASSERT_TRUE(mirror_->Running()) << testenv::ReadFile("mirror/error.log");
        fs::remove_all("mirror/www");
        const fs::path releases = std::string(ROADS_RELEASES) + "/www";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(releases)) {
            const fs::path link = "mirror/www" / entry.path().lexically_relative(releases);
            if (entry.is_directory()) {
                fs::create_directories(link);
            } else {
                fs::create_symlink(entry.path(), link);
            }
        }
        for (const char* release : {"r1", "r2", "r2b"}) {
            for (const std::string map : {"srvmap.lst", "srvmap.lst.lzss"}) {
                const std::string path = ReleaseOf("mirror", release) + "/" + map;
                fs::remove(path);
                fs::copy_file(ReleaseOf(ROADS_RELEASES, release) + "/" + map, path);
            }
            testtls::Child site({PACKER_PROGRAM, "--site-only", "--site", mirror_->Url(), "--release", release,
                                 "--mirror", "mirror/www"});
            ASSERT_EQ(site.Wait(60000), 0) << site.Output();
        }
        Publish("r1");
        ASSERT_NO_FATAL_FAILURE(StartCasino(0));

        // The installation folder, fresh from the bootstrap, asking
        // fakecasino for its file map; the run's own home.
        fs::copy(std::string(ROADS_RELEASES) + "/bootstrap", "casino", fs::copy_options::recursive);
        testenv::WriteFile("casino/xrs/config_filemap.xrs", "{ = Servers\n Server = Casino, 127.0.0.1, " +
                                                                std::to_string(casino_->Port()) +
                                                                ", TRUE, FALSE, \"\", 0, FALSE\n}\n");
        testenv::WriteFile("casino/log.cas", std::string(CASINO_LOG_ACCESS_CODE) + "\n");
        for (const char* folder : {"home", "home/.config", "home/.local/share", "home/.cache", "run"}) {
            fs::create_directories(folder);
        }
        fs::permissions("run", fs::perms::owner_all);
    }
    void TearDown() override {
        if (HasFailure()) {
            std::printf("installation log:\n%s\n", testenv::ReadFile("casino/logs/log.txt").c_str());
        }
        if (casino_) casino_->Stop();
        if (mirror_) mirror_->Stop();
        casino_.reset();
        mirror_.reset();
        authority_.reset();
        VirtualDisplayTest::TearDown();
    }

    // More nginx lines for the mirror's files (a road of a slow mirror).
    virtual std::string MirrorSettings() const { return std::string(); }

    // The environment of the casino's programs: the run's home and XDG
    // folders, the demo authority trusted, the display of the test.
    std::vector<std::string> Environment() const {
        return {"HOME=" + Dir() + "/home",
                "XDG_CONFIG_HOME=" + Dir() + "/home/.config",
                "XDG_DATA_HOME=" + Dir() + "/home/.local/share",
                "XDG_CACHE_HOME=" + Dir() + "/home/.cache",
                "XDG_RUNTIME_DIR=" + Dir() + "/run",
                "SSL_CERT_FILE=" + authority_->Path("trust.pem"),
                "BASEKIT_FONT_DIRS=/usr/share/fonts/truetype/dejavu"};
    }
    std::unique_ptr<Program> Start(const std::string& program, const std::vector<std::string>& args = {}) {
        std::vector<std::string> environment = Environment();
        for (const std::string& more : HostEnvironment()) environment.push_back(more);
        auto started = std::make_unique<Program>(Dir() + "/casino", Dir() + "/casino/" + program, args,
                                                 environment, Dir() + "/" + program + ".out");
        EXPECT_GT(started->Pid(), 0) << program;
        return started;
    }
    // The release installed as the installer leaves it with every package:
    // its modules' archives unpacked over the bootstrap. They are unpacked
    // once a run, into a folder beside the packed releases (the first road
    // that needs them does it while the others wait), and their files copied
    // from there as the unpacking writes them: a file of the bootstrap keeps
    // its permission bits.
    static void InstallRelease(const std::string& release) {
        const fs::path unpacked = fs::path(ROADS_RELEASES) / ("unpacked-" + release);
        {
            struct Lock {
                int fd;
                ~Lock() {
                    if (fd >= 0) close(fd);
                }
            } lock{open((unpacked.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
            ASSERT_GE(lock.fd, 0) << unpacked;
            ASSERT_EQ(flock(lock.fd, LOCK_EX), 0) << unpacked;
            if (!fs::exists(unpacked)) {
                const fs::path fresh = unpacked.string() + ".new";
                fs::remove_all(fresh);
                fs::create_directories(fresh);
                for (const char* module : {"Main.wpk", "Installer.wpk", "Lang_en.zpk", "Wheel.wpk"}) {
                    CArchive archive;
                    ASSERT_EQ(
                        archive.ExtractArchive((ReleaseOf(ROADS_RELEASES, release) + "/modules/" + module).c_str(),
                                               fresh.c_str(), 0, 0, 1),
                        1)
                        << module;
                }
                fs::rename(fresh, unpacked);
            }
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(unpacked)) {
            const fs::path target = "casino" / entry.path().lexically_relative(unpacked);
            if (entry.is_directory()) {
                fs::create_directories(target);
            } else if (fs::exists(target)) {
                const fs::perms kept = fs::status(target).permissions();
                fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
                fs::permissions(target, kept);
            } else {
                fs::copy_file(entry.path(), target);
            }
        }
    }
    // The lobby host's own settings: the stand-in browser, no sound device;
    // SDL's video start-up opens the session bus through libdbus, which
    // keeps a buffer until the process ends.
    std::vector<std::string> HostEnvironment() const {
        testenv::WriteFile(Dir() + "/lsan.supp", "leak:libdbus-1.so\n");
        return {"CASINO_BROWSER_BACKEND=standin", "SDL_AUDIODRIVER=dummy",
                "LSAN_OPTIONS=suppressions=" + Dir() + "/lsan.supp"};
    }
    // fakecasino on the port (0: any free one), its book and tables in
    // "casino-state", with more arguments of the test's.
    void StartCasino(unsigned short port, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{
            "--mirror",      Dir() + "/mirror/www",     "--control", Dir() + "/control",
            "--certificate", authority_->Certificate(), "--key",     authority_->Key(),
            "--log",         Dir() + "/requests.log",   "--state",   Dir() + "/casino-state",
            "--port",        std::to_string(port),
            // The casino's terms: a page of its mirror.
            "--license-url", mirror_->Url() + "/license.html"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        casino_ = std::make_unique<demopeers::FakeCasino>(FAKECASINO_PROGRAM, arguments);
        ASSERT_NE(casino_->Port(), 0) << casino_->Output();
    }
    // fakecasino started again (after it stopped) where the installation
    // finds it, with what it kept.
    void StartCasinoAgain(const std::vector<std::string>& more = {}) { StartCasino(casino_->Port(), more); }
    // fakecasino serves this release from now on.
    void Publish(const std::string& release) { testenv::WriteFile("control", release + "\n"); }

    // Waits until done says so or the time is up; done is asked every checkMs.
    static bool Until(const std::function<bool()>& done, int ms = kWaitMs, int checkMs = 100) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(checkMs));
        }
        return done();
    }
    static std::string Installed(const std::string& name) { return testenv::ReadFile("casino/" + name); }
    static bool Logged(const std::string& text) { return Installed("logs/log.txt").find(text) != std::string::npos; }

    // A player registered at the casino as the installer registers him
    // ("APPMODUser.Create" on the casino's application server): an account
    // made by another installation of the casino.
    void Register(const std::string& name, const std::string& password) {
        // The run's own authority: the process keeps the trust it read from
        // SSL_CERT_FILE, an earlier run's.
        SSLSocket::SetDefaultCAVerifyFile(authority_->Path("ca.pem"));
        AppServerConnectInfo info;
        info.SetHost("127.0.0.1");
        info.SetPort(casino_->Port());
        info.SetSSL(true);
        AppServerRequest request;
        ASSERT_TRUE(request.Init(info));
        zr::xml::ParamIO create(":");
        create.write("APPMODUser.Create:Login", name);
        create.write("APPMODUser.Create:Password", password);
        create.write("APPMODUser.Create:NickName", name);
        create.write("APPMODUser.Create:Country", std::string("SE"));
        ASSERT_TRUE(request.Ask(create, nullptr, false));
        AppServerCommData answer;
        AppServerRequest::E_ASK_RESULT result = AppServerRequest::ASK_RESULT_WORKING;
        ASSERT_TRUE(Until(
            [&] {
                // The test's clock moves with the frames.
                clock.Advance(10);
                ::Tick(true).Update();
                SocketTicker(1);
                result = request.AskTicker("APPMODUser.Create", &answer, false);
                return result != AppServerRequest::ASK_RESULT_WORKING;
            },
            kWaitMs, 2));
        ASSERT_EQ(result, AppServerRequest::ASK_RESULT_DONE);
        char* xml = nullptr;
        unsigned long size = 0;
        answer.GetXML(xml, size);
        ASSERT_EQ(std::string(xml ? xml : "", size), "<APPMODUser.Create><Success>1</Success></APPMODUser.Create>");
        request.Exit();
        SSLSocket::SetDefaultCAVerifyFile("");
    }

    // Keeps a picture of the window.
    void Keep(const std::string& window, const std::string& name) {
        const std::string path = (kept_ / (name + ".png")).string();
        EXPECT_EQ(Run("import -window " + window + " " + path), "") << name;
        EXPECT_TRUE(fs::exists(path)) << name;
    }

    // The lobby host of the installation's log, as "the casino host starts
    // (process N)" names its latest start: its process, 0 when none.
    static pid_t LatestHost() {
        const std::string log = Installed("logs/log.txt");
        const std::string starts = "Main: the casino host starts (process ";
        const size_t at = log.rfind(starts);
        return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(log.substr(at + starts.size())));
    }
    // A running process's arguments (its program's name left out), joined
    // by spaces.
    static std::string Arguments(pid_t pid) {
        std::string line = testenv::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        const size_t first = line.find('\0');
        if (first == std::string::npos || first + 1 >= line.size()) return "";
        line = line.substr(first + 1, line.size() - first - 2);
        for (char& c : line) c = c == '\0' ? ' ' : c;
        return line;
    }
    // One click at (x, y) of the window, then the installation's log showing
    // the text once more; a picture of the window is kept when it does not.
    bool ClickThen(const std::string& window, int x, int y, const std::string& text) {
        const size_t before = testenv::Count(Installed("logs/log.txt"), text);
        if (!Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y)).empty() ||
            !Xdotool("click 1").empty())
            return false;
        if (Until([&] { return testenv::Count(Installed("logs/log.txt"), text) > before; })) return true;
        Keep(window, "failed-click-" + std::to_string(x) + "-" + std::to_string(y));
        return false;
    }
    // What the programs started by the test (and the programs they started)
    // wrote on their output, file by file.
    std::string ProgramOutputs() const {
        std::string all;
        for (const fs::directory_entry& entry : fs::directory_iterator(Dir())) {
            if (entry.path().extension() != ".out") continue;
            all += entry.path().filename().string() + ":\n" + testenv::ReadFile(entry.path().string()) + "\n";
        }
        return all;
    }
    // The player leaves the running lobby host: its lobby's picture kept,
    // the lobby's exit, the question's Yes; the host ends with 0.
    void LeaveHost(pid_t host, const std::string& picture) {
        std::string window;
        ASSERT_TRUE(Until([&] {
            const std::string found = Run("xdotool search --onlyvisible --pid " + std::to_string(host));
            window = found.find("failed") == 0 ? "" : found.substr(0, found.find('\n'));
            return !window.empty() && Logged("LobbyViews: the lobby shows");
        })) << "no shown window of the host; its windows, shown or not: "
            << Run("xdotool search --pid " + std::to_string(host)) << "\n"
            << ProgramOutputs() << Installed("logs/log.txt");
        Keep(window, picture);
        const size_t ended = testenv::Count(Installed("logs/log.txt"), "the casino host ends (exit code 0)");
        ASSERT_TRUE(ClickThen(window, 700, 550, "LobbyViews: the exit question shows")) << Installed("logs/log.txt");
        ASSERT_TRUE(ClickThen(window, 340, 361, "LobbyViews: the player leaves the casino"))
            << Installed("logs/log.txt");
        ASSERT_TRUE(Until([&] {
            return testenv::Count(Installed("logs/log.txt"), "the casino host ends (exit code 0)") > ended;
        })) << Installed("logs/log.txt");
    }

    // The updater's box that the client restarts: confirmed where it shows
    // on the display (its picture kept) before the client started.
    void ConfirmRestart(const std::string& output, const std::string& picture,
                        const std::function<bool()>& started) {
        std::string box;
        ASSERT_TRUE(Until([&] { return !(box = WindowNamed("Information")).empty() || started(); }))
            << testenv::ReadFile(output);
        if (box.empty()) return;
        Keep(box, picture);
        EXPECT_EQ(KeyTo(box, "Return"), "");
    }

    std::unique_ptr<demopeers::DemoAuthority> authority_;
    std::unique_ptr<demopeers::Mirror> mirror_;
    std::unique_ptr<demopeers::FakeCasino> casino_;
    fs::path kept_;
};

}  // namespace roads
