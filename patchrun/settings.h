#pragma once
// The updater's settings, read from its command line: "updateconf=" and a
// list of comma-separated key=value pairs.
#include <string>

namespace patchrun {

struct Settings {
    bool sleep = true;     // wait 2,000 ms after the client has ended
    bool restart = false;  // tell the player and restart with the whole command line
    bool silent = false;   // no information boxes
    std::string restartApplication = "casino.exe";
    bool hasMessage = false;
    std::string message;  // shown in an information box at the end
    // Seconds the restarted client has to show that it runs (it holds
    // "TARV_Casino", or still runs then) before the previous files go.
    long confirmSeconds = 30;
};

// The settings of a command line. The list begins after the first '=' that
// follows the first "updateconf"; without one (or with nothing after it)
// there is no list and nothing is silent. Each key is found by a plain
// prefix comparison at every position of the list, so a key that begins
// another key ("restart", "restart_app") must come first.
Settings ReadSettings(const std::string& commandLine);

// The command line before its first "updateconf" (all of it without one).
std::string CutAtUpdateConf(const std::string& commandLine);

} // namespace patchrun
