#pragma once
// A virtual X server for the display tests: started on a free display
// number (the server picks it and reports it), stopped with the object.
// Display tests fail, never skip, when it cannot start.
#include <string>
#include <sys/types.h>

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

private:
    testenv::VirtualDisplay display_;
};
