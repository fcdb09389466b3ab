#pragma once
// The updater's run: it waits until the client has ended, puts the pending
// files in place, repairs the shell links and starts the client again. It
// runs in the working folder, which is the program folder; the start
// command makes it so, whatever folder it was started in.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "patchrun/pendingfiles.h"
#include "patchrun/settings.h"
#include "patchrun/sign.h"
#include "platform/namedobjects.h"

namespace patchrun {

// Whether the client's launcher or the client runs: one of them holds the
// mutex "TARV_Casino_Launcher" or "TARV_Casino". They are only looked for,
// never made, so a client starting meanwhile is not turned away.
bool IsClientRunning();

// The longest time the start command waits for an updater that has a
// stopped run's journal in hand before it starts the client all the same:
// a limit of our own, twice the time an updater watches its new client by
// default ("confirm_wait", 30 s), in which it also takes a failed update
// back.
constexpr uint32_t kUpdaterWaitMs = 60000;
// While a stopped run's journal is left and an updater has
// "TARV_Casino_Updater" open, waits for it on the installed clock, up to
// limitMs. True when there was none to wait for or it let go of the
// journal or the mutex in time.
bool WaitForUpdaterOfJournal(uint32_t limitMs);

class Updater {
public:
    // The command line: the program's arguments as one Windows parameter
    // string.
    explicit Updater(std::string commandLine);
    // The updater that the start command becomes to finish a stopped run's
    // update: the settings are its own, and the client's arguments go to
    // the client as they stand, never read as settings. Its run waits until
    // the client it started last has ended and gives that client's exit
    // code (128 and the signal's number when a signal ended it), or 1 when
    // it started none.
    Updater(Settings settings, std::vector<std::string> clientArguments);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // The whole run; the program's exit code: 1 for an update run.
    int Run();
    // One step of the run; false once the run is over.
    bool UpdaterStep();

    int State() const { return state_; }
    const Settings& GetSettings() const { return settings_; }

private:
    // Opens the updaters' mutex ("TARV_Casino_Updater"): while it exists a
    // client leaves the update's journal to the updater.
    void OpenUpdaterMutex();
    void ShowInfoMessage(const std::string& text) const;
    // Starts the restart application with the parameters. When files were
    // replaced, watches it until it shows that it runs; when it fails
    // first, puts the previous files back and starts it once more.
    void StartClient(const std::vector<std::string>& arguments);
    // Whether the started client shows that it runs (see Settings).
    bool ClientConfirmed(unsigned long process, std::string& failure);
    // The client's arguments: the whole command line, or the text before
    // its settings; a finishing run's own.
    std::vector<std::string> ClientArguments(bool whole) const;
    // The end of a finishing run: it lets go of the updaters' mutex, waits
    // until its client has ended and gives its exit code.
    int ClientExitCode();

    std::string commandLine_;
    Settings settings_;
    // A finishing run of the start command, and the client's arguments.
    bool finishing_ = false;
    std::vector<std::string> clientArguments_;
    // The client that this run started last (0: none).
    unsigned long client_ = 0;
    int state_ = 0;
    bool toldWaiting_ = false;
    PreviousFiles previous_;
    // Shown from the start of the run until the client it started holds
    // "TARV_Casino" (or ends, or has had its time).
    Sign sign_;
    std::unique_ptr<platform::Mutex> updaterMutex_;
    bool ownsUpdaterMutex_ = false;
};

} // namespace patchrun
