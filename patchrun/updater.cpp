#include "patchrun/updater.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "patchrun/log.h"
#include "patchrun/shelllinks.h"
#include "platform/clock.h"
#include "platform/cmdline.h"
#include "platform/dynlib.h"
#include "platform/fs.h"
#include "platform/namedobjects.h"
#include "platform/process.h"
#include "platform/window.h"

namespace patchrun {
namespace {

const Log& Logger() {
    static const Log log("patchrun.updater");
    return log;
}

constexpr char kLauncherMutex[] = "TARV_Casino_Launcher";
constexpr char kClientMutex[] = "TARV_Casino";
constexpr uint32_t kClientPollMs = 1000;
constexpr uint32_t kSleepMs = 2000;
constexpr uint32_t kConfirmPollMs = 100;
// How often the start command looks whether the updater it waits for is
// done.
constexpr uint32_t kUpdaterPollMs = 200;
// How long a finishing run waits for its client's end at a time, until it
// ends.
constexpr uint32_t kClientEndPollMs = 1000;
// The client that the start command starts, and the settings with which
// it finishes an update that a stopped run left, then starts it.
constexpr char kClient[] = "casino.exe";
constexpr char kFinishSettings[] = "updateconf=sleep=0,restart=0,restart_app=casino.exe";
constexpr char kRestartText[] =
    "The software has been updated and will be restarted.\n\nIf you receive this message again, please try to "
    "download the complete software package from our web site.";

enum State { kWaitForClient = 0, kUpdateFiles = 1, kRepairLinks = 2, kRestart = 3, kStart = 4, kDone = 5 };

bool MutexExists(const char* name) { return platform::Mutex::Open(name) != nullptr; }

// The links of the installation that start the client itself start it
// through this folder's updater's start command.
void PointLinks(const Settings& settings) {
    PointLinksAtStartCommand(platform::MapProgramName(settings.restartApplication),
                             platform::ProgramFolder() + "/" + kUpdaterProgram);
}

// Starts a program ("x.exe" is the program "x" of the program folder) with
// the arguments, in the working folder.
bool RunNonElevatedProcess(const std::string& file, const std::vector<std::string>& arguments, unsigned long& process) {
    const std::string program = platform::MapProgramName(file);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (platform::StartProcess(program, argv, process)) return true;
    return Logger().Error("Cannot start %s: %s", program.c_str(), LastErrorText().c_str());
}

// The installation's start command: the client in place of this process,
// unless a stopped run left an update that no updater has in hand and no
// client runs; then this process is the updater that finishes it, starts
// the client and gives its exit code. While an updater has the journal in
// hand, it waits for it first (up to kUpdaterWaitMs).
int RunStartCommand(const std::vector<std::string>& arguments) {
    // The installation is the folder of this program, whatever folder the
    // start came from (a person's full path, a link naming another folder):
    // its journal is finished, nothing else is touched, and the client runs
    // there, as it finds its files in its working folder.
    const std::string installation = platform::ProgramFolder();
    if (!platform::IsAbsolutePath(installation) || !platform::SetCurrentDirectory(installation)) {
        Logger().Error("Cannot enter the program folder %s: %s", installation.c_str(), LastErrorText().c_str());
        return 1;
    }
    if (!WaitForUpdaterOfJournal(kUpdaterWaitMs)) {
        Logger().Warning("The updater still has the unfinished update in hand after %u s; the client starts",
                         static_cast<unsigned>(kUpdaterWaitMs / 1000));
    }
    if (JournalLeft() && !MutexExists(kUpdaterMutex) && !IsClientRunning()) {
        Logger().Info("An update was left unfinished; it is finished before the client starts");
        Updater updater(ReadSettings(kFinishSettings), arguments);
        return updater.Run();
    }
    const std::string program = platform::MapProgramName(kClient);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::ReplaceProcess(program, argv);
    Logger().Error("Cannot start %s: %s", program.c_str(), LastErrorText().c_str());
    return 1;
}

} // namespace

bool IsClientRunning() { return MutexExists(kLauncherMutex) || MutexExists(kClientMutex); }

bool WaitForUpdaterOfJournal(uint32_t limitMs) {
    const uint64_t start = platform::GetClock().MonotonicMs();
    bool told = false;
    while (JournalLeft() && MutexExists(kUpdaterMutex)) {
        if (platform::GetClock().MonotonicMs() - start >= limitMs) return false;
        if (!told) Logger().Info("An updater has the unfinished update in hand; the client starts once it is done");
        told = true;
        platform::Sleep(kUpdaterPollMs);
    }
    return true;
}

Updater::Updater(std::string commandLine)
    : commandLine_(std::move(commandLine)), settings_(ReadSettings(commandLine_)) {}

Updater::Updater(Settings settings, std::vector<std::string> clientArguments)
    : settings_(std::move(settings)), finishing_(true), clientArguments_(std::move(clientArguments)) {}

Updater::~Updater() {
    if (ownsUpdaterMutex_) updaterMutex_->Release();
}

int Updater::Run() {
    if (finishing_) {
        while (UpdaterStep()) {}
        return ClientExitCode();
    }
    if (commandLine_ == "uninstall") {
        // This system keeps no program-folder mirror and no per-user copies
        // of the program folder: there is nothing to remove.
        Logger().Info("Nothing to remove for uninstall");
        return 0;
    }
    const std::vector<std::string> words = platform::SplitCommandLine(commandLine_);
    if (!words.empty() && words.front() == kStartWord) return RunStartCommand({words.begin() + 1, words.end()});
    while (UpdaterStep()) {}
    return 1;
}

bool Updater::UpdaterStep() {
    switch (state_) {
    case kWaitForClient:
        if (!updaterMutex_) OpenUpdaterMutex();
        sign_.Show(kUpdatingText);
        if (IsClientRunning()) {
            if (!toldWaiting_) Logger().Info("Waiting for the client to end");
            toldWaiting_ = true;
            sign_.Sleep(kClientPollMs);
            return true;
        }
        if (settings_.sleep) sign_.Sleep(kSleepMs);
        state_ = kUpdateFiles;
        return true;
    case kUpdateFiles:
        // One updater at a time changes the files; the first finishes what a
        // stopped one left. No user-account control here: the updater never
        // runs elevated and the client writes straight into the program
        // folder.
        if (updaterMutex_) {
            const platform::WaitResult held = updaterMutex_->Wait(platform::kInfinite);
            ownsUpdaterMutex_ = held == platform::WaitResult::kAcquired || held == platform::WaitResult::kAbandoned;
        }
        // Before any file changes: a run stopped from here on leaves its
        // update to the start command, which finishes it before a client
        // runs; a link that started the client itself would start a new
        // client that may not run at all, and that never looks at the
        // journal.
        PointLinks(settings_);
        if (FinishInterruptedUpdate() == LeftUpdate::kUnfinished) {
            // Half of an update stands: no new update over it and no client
            // of it, until a later run has taken it back.
            Logger().Error("The update that a stopped run left is not taken back yet; the client does not start");
            sign_.Hide();
            state_ = kDone;
            return true;
        }
        ApplyPendingFiles({std::begin(kPendingFolders), std::end(kPendingFolders)}, previous_);
        // Without a file replaced there is no verdict to wait for.
        if (previous_.Empty()) previous_.End();
        state_ = kRepairLinks;
        return true;
    case kRepairLinks:
        UpdateShellLinks();
        // Links to a client that this update brought in the first place.
        PointLinks(settings_);
        state_ = kRestart;
        return true;
    case kRestart:
        if (settings_.restart) {
            ShowInfoMessage(kRestartText);
            StartClient(ClientArguments(true));
            state_ = kDone;
        } else {
            state_ = kStart;
        }
        if (settings_.hasMessage) ShowInfoMessage(settings_.message);
        return true;
    case kStart:
        StartClient(ClientArguments(false));
        state_ = kDone;
        return true;
    default: return false;
    }
}

void Updater::OpenUpdaterMutex() {
    updaterMutex_ = platform::Mutex::Create(kUpdaterMutex);
    if (!updaterMutex_) Logger().Warning("Cannot open %s: %s", kUpdaterMutex, LastErrorText().c_str());
}

void Updater::ShowInfoMessage(const std::string& text) const {
    if (!settings_.silent) platform::ShowMessageBox("Information", text, platform::MessageBoxIcon::Information);
}

void Updater::StartClient(const std::vector<std::string>& arguments) {
    sign_.Show(kStartingText);
    unsigned long process = 0;
    bool started = RunNonElevatedProcess(settings_.restartApplication, arguments, process);
    client_ = started ? process : 0;
    std::string failure = "it could not be started";
    if (previous_.Empty()) {
        // Nothing to confirm: the sign stays until the client shows.
        if (started && sign_.Shown()) ClientConfirmed(process, failure);
        sign_.Hide();
        return;
    }
    if (started && ClientConfirmed(process, failure)) {
        sign_.Hide();
        previous_.Drop();
        Logger().Info("The updated %s runs; the previous files are removed", settings_.restartApplication.c_str());
        return;
    }
    Logger().Error("The updated %s failed: %s; the previous files go back", settings_.restartApplication.c_str(),
                   failure.c_str());
    started = previous_.Restore() && RunNonElevatedProcess(settings_.restartApplication, arguments, process);
    client_ = started ? process : 0;
    if (started && sign_.Shown()) ClientConfirmed(process, failure);
    sign_.Hide();
}

std::vector<std::string> Updater::ClientArguments(bool whole) const {
    if (finishing_) return clientArguments_;
    return platform::SplitCommandLine(whole ? commandLine_ : CutAtUpdateConf(commandLine_));
}

int Updater::ClientExitCode() {
    // Another updater may start (a later update) while this client runs.
    if (ownsUpdaterMutex_) updaterMutex_->Release();
    ownsUpdaterMutex_ = false;
    updaterMutex_.reset();
    if (!client_) return 1;
    // The person's launcher waits for the client as if it had started it:
    // as long as the client runs.
    platform::ProcessStatus status;
    for (;;) {
        if (!platform::GetProcessStatus(client_, status)) return 1;
        if (status.ended) break;
        platform::WaitForProcessEnd(client_, kClientEndPollMs);
    }
    return status.signal ? 128 + status.signal : status.exitCode;
}

bool Updater::ClientConfirmed(unsigned long process, std::string& failure) {
    const uint64_t limit = static_cast<uint64_t>(settings_.confirmSeconds) * 1000;
    const uint64_t start = platform::GetClock().MonotonicMs();
    for (;;) {
        if (MutexExists(kClientMutex)) return true;
        platform::ProcessStatus status;
        if (!platform::GetProcessStatus(process, status)) return true;
        if (status.ended) {
            if (status.signal == 0 && status.exitCode == 0) return true;
            failure = status.signal ? "it ended by signal " + std::to_string(status.signal)
                                    : "it ended with status " + std::to_string(status.exitCode);
            return false;
        }
        if (platform::GetClock().MonotonicMs() - start >= limit) return true;
        sign_.Sleep(kConfirmPollMs);
    }
}

} // namespace patchrun
