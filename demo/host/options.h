#pragma once
// The host's command line. "--practice" (the default) plays against the
// practice servers in the process, "--online" lets the flow connect to the
// casino, "--autoplay N" opens the first table game, plays N rounds and
// shuts down. "updateconf=..." (the updater restarts the client with its
// whole command line) and anything else unknown is logged and ignored:
// the command line never stops the host.
#include <string>
#include <vector>

namespace host {

struct Options {
    bool practice = true;
    // Rounds to play by itself; 0: none, the player plays.
    unsigned long autoplayRounds = 0;
    // The arguments as given, for a restart.
    std::vector<std::string> arguments;
};

Options ParseArguments(const std::vector<std::string>& arguments);

}  // namespace host
