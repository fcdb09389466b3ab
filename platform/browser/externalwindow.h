#pragma once
// The external web window: a browser program of its own that shows one
// page at a place of the screen, started from a configured command.
//
// The command is CASINO_EXTERNAL_BROWSER from the environment, else the
// build setting of that name; when the build setting's program is not
// installed, the desktop's opener "xdg-open {url}" stands in. It is split
// into an argument vector by the Windows command-line rules (quotes keep
// blanks), never given to a shell, and the fields {url}, {x}, {y}, {w}, {h}
// and {profile} are filled in each argument: {profile} is the user's own
// profile folder for the window (mode 0700). Without a place, arguments
// holding {x}, {y}, {w} or {h} are left out.
//
// An address with a query or a fragment (it may carry a session) never goes
// on the command line, which other users can read: the program gets the
// file:// address of a page (mode 0600, in the user's object folder) that
// forwards to it, removed once the program has ended and a minute has
// passed (a browser already running may take it over from the program).
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {
namespace web {

constexpr const char* kExternalWindowVariable = "CASINO_EXTERNAL_BROWSER";
// Longer addresses are refused.
constexpr size_t kMaxExternalUrl = 8192;

// A place of the screen, in screen pixels.
struct PLATFORM_API WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What a start did, for the caller's log lines.
struct PLATFORM_API ExternalWindowStart {
    std::string program;                 // as the command names it
    std::vector<std::string> arguments;  // the argument vector, the program first
    std::string forwardingPage;          // the page file given in place of the address, if any
};

// The command in use: the environment's, else the build setting's.
PLATFORM_API std::string ExternalWindowCommand();

// Starts the window on the address (at the place, when one is given); the
// handle is the process's (platform/process.h). False with the last error
// set: EACCES for an address that is neither http nor https nor a file
// inside the program folder, or that is too long; EINVAL for a command
// without a program; ENOENT when the program is not there (nor, for the
// build setting's command, the desktop's opener); else what the start met. start says what was (or would have been)
// started.
PLATFORM_API bool StartExternalWindow(const std::string& url, const WindowPlace* place, ExternalWindowStart& start,
                                      unsigned long& handle);

} // namespace web
} // namespace platform
