#pragma once
// The demo casino's client program "casinohost": the frame that the lobby
// core asks for. It holds "TARV_Casino" for its whole life (a second host
// ends with a message), opens the 800 x 600 window (an SDL window with a
// display, else the memory window), makes the lobby core, the game
// executer and the views, and runs one frame after another: the window's
// messages, the message queue, the alarms, the lobby core's tick and the
// running game's tables, until the lobby is shut down or restarted. A
// restarted host starts the program again with its arguments.
// Everything runs on the main thread.
//
// Exit codes: 0 after a shut-down or a restart, 1 when another host runs,
// 2 when the window or the kit's resources cannot be set up, 3 and 4 for an
// autoplay that could not play (see Lobby::AutoplayExitCode), 5 when the
// lobby's start-up failed (the kit's flow said "Lobby.StartFailed"; the
// person was told why in a notice box, which stays until he closes it) or
// its mutex could not be made (a full disk, told in a message box).
//
// SIGTERM and SIGINT end the host as the lobby's Exit does once the player
// said yes: the game's table closes, the lobby core ends (the chat, the
// files), the mutex is released.
#include <memory>
#include <string>
#include <vector>

#include "demo/host/options.h"

namespace host {

// The lobby of one run: the lobby core, the game executer and the views
// (windowed: the lobby window and the exit question, else the log of the
// view messages), made on a process whose globals and window exist.
class Lobby {
public:
    Lobby(const Options& options, bool windowed);
    ~Lobby();
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    // The string files; false, logged, when a required one does not load.
    bool Init();
    // One frame after the application frame ran: the messages, the alarms,
    // the lobby core and the game. False once the lobby is shut down or
    // restarted.
    bool Frame();
    bool MustRestart() const;
    // Whether the kit's flow gave the start-up up ("Lobby.StartFailed").
    bool StartFailed() const;
    // Delivers the messages while the notice that tells why the start-up
    // failed shows (the lobby core has ended its loop); false once it is
    // closed, or without a display.
    bool TellingWhy();
    // 0, or the exit code of an autoplay whose game could not be found or
    // started (3), or whose table ended before its rounds were played (4).
    int AutoplayExitCode() const;
    // Ends the game and the lobby core (also done by the destructor).
    void Exit();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The whole program on its arguments (without the program name), logging
// the release it belongs to: the exit code. `program` is the file name the
// program runs under in its folder ("casino" in an installation), which a
// restart starts again.
int Main(const std::vector<std::string>& arguments, const char* release = "1",
         const std::string& program = "casinohost");

// Starts the program of the program folder named `program` again with the
// arguments; false, logged, when it cannot be started.
bool StartAgain(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace host
