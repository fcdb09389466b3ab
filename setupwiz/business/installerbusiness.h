#pragma once
// installer::InstallerBusiness: the installer's business object. Init
// registers the installer's two tasks (the file-map client and the URL
// dispatcher), starts the downloader, the campaign key code, the player
// session and the game list, marks the base modules installed and queues
// every game module. Then a small state machine, ticked once per frame
// before the pages, checks the internet connection (first tick), asks the
// file-map servers where everything is (second tick) and waits; the file
// map's answer starts the connection, and once the application server is
// reached the country list is loaded.
//
// "Installer.Shutdown" (or Stop) makes the stop state current: the next
// Tick answers false and the main loop ends. Main thread only.
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/tasks/statemachine.h"

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

namespace installer {

class InstallerBusinessTestPeer;

class InstallerBusiness {
public:
    // The library that tells whether the machine is online.
    static constexpr const char* kInternetLibrary = "wininet.dll";

    // Subscribes; starts nothing.
    InstallerBusiness();
    InstallerBusiness(const InstallerBusiness&) = delete;
    InstallerBusiness& operator=(const InstallerBusiness&) = delete;
    // Stops the player, the downloader, the file-map client and every task.
    virtual ~InstallerBusiness();

    // False, logged, when a part cannot be started.
    bool Init();
    // One frame: the current state, the downloader, the connection, the
    // player and the tasks. False ends the main loop.
    bool Tick();
    // Makes the stop state current; false before a successful Init.
    bool Stop();

private:
    friend class InstallerBusinessTestPeer;

    // The states, registered in this order.
    bool Idle() { return true; }
    bool CheckInternetConnection();
    bool RequestFilemap();
    bool WaitForCountryList();
    bool Stopped() { return false; }

    bool InstallModules();

    void OnRequestSuccess(const msgcoord::Message::ArgumentList& arguments);
    void OnRequestFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnShutdown(const msgcoord::Message::ArgumentList& arguments);
    void OnConnectedToAppServer(const msgcoord::Message::ArgumentList& arguments);
    void OnLanguageChanged(const msgcoord::Message::ArgumentList& arguments);

    zr2::common::StateMachine<InstallerBusiness> states_;
    std::unique_ptr<msgcoord::SubscriptionHookup<InstallerBusiness>> hookup_;
    std::string internetLibrary_ = kInternetLibrary;
};

}  // namespace installer
