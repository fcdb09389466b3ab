#pragma once
// An X client of the test's own on a virtual display, for what a tool run
// now and then cannot see in time: the picture a window shows the moment it
// maps, and the screen taken as often as the server gives it.
#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/support/pixels.h"

namespace testenv {

class XScreen {
public:
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    // Connects to the display (":N"); from then on every window that maps
    // on it is seen. False when the display cannot be opened.
    bool Open(const std::string& display);
    // Waits up to ms for a window of the process (its _NET_WM_PID) to map,
    // and takes the picture the screen shows in its place at that moment
    // (the X server paints what a window shows as it maps it, before it
    // serves this client's next request). False when none mapped in time.
    bool AwaitMapOf(pid_t pid, int ms, Picture& picture);
    // The part (x, y, width, height) of the screen now.
    bool Grab(int x, int y, int width, int height, Picture& picture);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace testenv
