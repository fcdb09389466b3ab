#pragma once
// A virtual X server for the display tests: started on a free display
// number (the server picks it and reports it), stopped with the object.
// Display tests fail, never skip, when it cannot start.
#include <string>
#include <sys/types.h>

namespace testenv {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    // screen: "WIDTHxHEIGHTxDEPTH". False when Xvfb is missing or did not
    // come up.
    bool Start(const std::string& screen = "1024x768x24");
    // ":N" once started.
    const std::string& Name() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

} // namespace testenv
