#pragma once
// A virtual X server for the display tests: started on a free display
// number (the server picks it and reports it), stopped with the object.
// Display tests fail, never skip, when it cannot start.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/guibench.h"
#include "tests/support/testenv.h"

namespace testenv {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { Stop(); }

    // screen: "WIDTHxHEIGHTxDEPTH". False when Xvfb is missing or did not
    // come up.
    bool Start(const std::string& screen = "1024x768x24");
    void Stop();
    // ":N" once started.
    const std::string& Name() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

} // namespace testenv

// A FoundationTest whose windows are SDL windows on a virtual X server of its
// own (1024 x 768, 24 bits). Tearing down closes the frame and unloads SDL
// before the server stops: an X client whose server goes away first ends the
// process.
class VirtualDisplayTest : public FoundationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a command on the test's display: its output, or "failed..." with
    // the output when it could not start or did not exit with 0.
    std::string Run(const std::string& line);
    std::string Xdotool(const std::string& arguments) { return Run("xdotool " + arguments); }
    // The X window of this process (SDL names its pid on the window), or "".
    std::string OwnWindow();
    // Runs frames until done says so, at most 500 (the server's events come
    // in between).
    bool FramesUntil(const std::function<bool()>& done);
    // Runs frames until the X window of this process shows: its id, or ""
    // when it never did.
    std::string AwaitOwnWindow();
    // The pointer to (x, y) of the X window; "" when it got there, as Run.
    std::string PointerTo(const std::string& window, int x, int y);
    // A shown X window whose title is the name, or "". (xdotool's search by
    // name misses the message boxes that SDL shows: every shown window's
    // title is asked.)
    std::string WindowNamed(const std::string& name);
    // The key (xdotool's name) pressed in the window, which first gets the
    // keyboard (no window manager gives it); "" when done, as Run.
    std::string KeyTo(const std::string& window, const std::string& key);

    // Starts the client GUI of the named application in an 800 x 600 SDL
    // window, frames not paced, with a window manager (one of the test's
    // own where the frame made none; TearDown frees it). Check
    // HasFatalFailure after it.
    void StartClientGui(const std::string& application);
    // The owner callback for the test's windows: it records every call.
    static void RecordCall(long message, long windowId, long a, long b, void* data);
    // Whether a recorded call has this message, window and first value.
    static bool Called(long message, long windowId, long a);
    static std::vector<testenv::GuiCall>& Calls() { return calls_; }

private:
    testenv::VirtualDisplay display_;
    bool ownManager_ = false;
    static std::vector<testenv::GuiCall> calls_;
};
