#pragma once
// The updater's run: it waits until the client has ended, puts the pending
// files in place, repairs the shell links and starts the client again. It
// runs in the program folder, which is the working folder.
#include <memory>
#include <string>

#include "patchrun/pendingfiles.h"
#include "patchrun/settings.h"
#include "patchrun/sign.h"
#include "platform/namedobjects.h"

namespace patchrun {

// Whether the client's launcher or the client runs: one of them holds the
// mutex "TARV_Casino_Launcher" or "TARV_Casino". They are only looked for,
// never made, so a client starting meanwhile is not turned away.
bool IsClientRunning();

class Updater {
public:
    // The command line: the program's arguments as one Windows parameter
    // string.
    explicit Updater(std::string commandLine);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // The whole run; the program's exit code.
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
    void StartClient(const std::string& parameters);
    // Whether the started client shows that it runs (see Settings).
    bool ClientConfirmed(unsigned long process, std::string& failure);

    std::string commandLine_;
    Settings settings_;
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
