/*
 * Reads the command line once from left to right into an Options, so a later play mode or
 * --autoplay replaces what an earlier one set. A bad round count leaves autoplay off and an
 * unknown argument is skipped, each with a warning, so the caller gets a usable result for every
 * input.
 */
#include "demo/host/options.h"

#include <cerrno>
#include <cstdlib>

#include "basekit/foundation/logging/log.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.hostoptions")

// The most rounds one autoplay runs.
constexpr unsigned long kMaxAutoplayRounds = 1000000;

// A decimal count from 1 to kMaxAutoplayRounds; 0 for anything else.
unsigned long ReadRounds(const std::string& text) {
    // strtoul would also take leading blanks and a sign, and turn "-1" into a huge number, so only
    // digits get through.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    // strtoul reports a number too large for its type through errno, which it does not clear on
    // success.
    if (errno != 0 || value > kMaxAutoplayRounds) return 0;
    return value;
}

}  // namespace

Options ParseArguments(const std::vector<std::string>& arguments) {
    Options options;
    options.arguments = arguments;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--practice") {
            options.play = Play::kPractice;
        } else if (argument == "--online") {
            options.play = Play::kOnline;
        } else if (argument == "--autoplay") {
            // The argument after --autoplay is consumed as its value whatever it says; at the end
            // of the line the value is empty and reads as 0.
            const std::string value = i + 1 < arguments.size() ? arguments[++i] : std::string();
            options.autoplayRounds = ReadRounds(value);
            if (options.autoplayRounds == 0) {
                Logger().Warning("ParseArguments: --autoplay needs a number of rounds from 1 to %lu, not (%s); "
                                 "no autoplay",
                                 kMaxAutoplayRounds, value.c_str());
            }
        } else if (argument.compare(0, 11, "updateconf=") == 0) {
            // The updater's restart passes its own settings; they are not ours.
        } else {
            Logger().Warning("ParseArguments: unknown argument (%s) ignored", argument.c_str());
        }
    }
    return options;
}

}  // namespace host
