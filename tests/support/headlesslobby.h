#pragma once
// The process environment of a lobby run headless in a test's child process:
// web pages by the stand-in browser, sounds written to "out.raw" through
// SDL's disk driver, the remembered log-in kept under <dir>/config without
// the desktop's secret service.
#include <cstdlib>
#include <string>

namespace testenv {

inline void UseHeadlessLobbyEnvironment(const std::string& dir) {
    setenv("CASINO_BROWSER_BACKEND", "standin", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "out.raw", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace testenv
