#pragma once
// The host's command line. "--practice" plays against the practice servers
// in the process, "--online" logs the player in at the casino with his
// remembered account; without either the host chooses (see casinohost.h).
// "--autoplay N" opens the first table game, plays N rounds and shuts down.
// "updateconf=..." (the updater restarts the client with its whole command
// line) and anything else unknown is logged and ignored: the command line
// never stops the host. The last of "--practice" and "--online" counts.
#include <string>
#include <vector>

namespace host {

enum class Play { kChosen, kPractice, kOnline };

struct Options {
    // kChosen: neither "--practice" nor "--online" was given.
    Play play = Play::kChosen;
    // Rounds to play by itself; 0: none, the player plays.
    unsigned long autoplayRounds = 0;
    // The arguments as given, for a restart.
    std::vector<std::string> arguments;
};

Options ParseArguments(const std::vector<std::string>& arguments);

}  // namespace host
