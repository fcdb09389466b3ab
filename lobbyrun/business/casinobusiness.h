#pragma once
// The lobby core: the object through which the client program drives the
// whole lobby.
//
//   lobbyrun::CasinoBusiness business;      // factories, components, flow
//   if (!business.Init()) ...               // string files
//   for (;;) {                              // the program's frame:
//       coordinator.ProcessQueue();         //   deliver the messages
//       timer::Timer::Instance().Tick(now); //   fire the alarms
//       if (!business.Tick()) break;        //   the lobby's singletons
//   }
//   bool again = business.MustRestart();
//   business.Exit();                        // the destructor calls it again
//
// Start-up goes on in two halves that messages start (from the flow or the
// program): "CasinoBusiness.InitCommon" (player, remembered credentials, key
// code, player messages, chat, free games) and "CasinoBusiness.Init" (web
// runtime, external messages, sounds, settings, window title, tournaments,
// game list, downloader), each answered by ".Done" or ".Failed".
// "Application.ShutDown" and "Application.Restart" end the program's loop;
// "UserWantToQuit" closes the innermost lobby view or opens the exit
// dialogue; "Duruvi.SaveScreen <file>" saves a screenshot (a message only
// the client's own parts may send). Main thread only.
#include <memory>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "lobbykit/browser/ceflibrary.h"
#include "lobbyrun/export.h"

namespace lobbyrun {

class LOBBYRUN_API CasinoBusiness {
public:
    // Loads the lobby components' configuration and both flow engines (the
    // initial state's messages are queued), subscribes the lobby core's
    // messages and registers the task factories "DynamicResourceStrings",
    // "FilemapClient" and "URLDispatcher".
    CasinoBusiness();
    CasinoBusiness(const CasinoBusiness&) = delete;
    CasinoBusiness& operator=(const CasinoBusiness&) = delete;
    // Exit (again), then the web runtime and the subscriptions go.
    virtual ~CasinoBusiness();

    // The string files of the current language ("xrs/string_gui.xrs",
    // "xrs/string_games.xrs", "xrs/string_customer.xrs"; false, logged,
    // at the first that does not load; "xrs/string_language.xrs" only
    // warns), the input filters and the character conversion.
    bool Init();
    // One frame: the tasks, the connection, the player, the downloader,
    // free games, the sounds and the web runtime. False once after each
    // shut-down or restart request. It neither delivers the messages nor
    // fires the alarms: the caller's frame does.
    bool Tick();
    bool MustRestart() const { return mustRestart; }
    // "Lobby.Init" came: from then on the lobby core answers "UserWantToQuit".
    bool LobbyInitialised() const { return lobbyInitialised; }
    // Ends the singletons (the chat's connection and thread among them) and
    // saves the settings; harmless when repeated. The process must not exit
    // before it ran (the destructor runs it).
    void Exit();

private:
    void OnInit(const msgcoord::Message::ArgumentList& arguments);
    void OnInitCommon(const msgcoord::Message::ArgumentList& arguments);
    void OnLobbyInit(const msgcoord::Message::ArgumentList& arguments);
    void OnGameLobbyShow(const msgcoord::Message::ArgumentList& arguments);
    void OnGameLobbyHide(const msgcoord::Message::ArgumentList& arguments);
    void OnTournamentLobbyShow(const msgcoord::Message::ArgumentList& arguments);
    void OnTournamentLobbyClose(const msgcoord::Message::ArgumentList& arguments);
    void OnReturnFromGameShow(const msgcoord::Message::ArgumentList& arguments);
    void OnReturnFromGameClose(const msgcoord::Message::ArgumentList& arguments);
    void OnApplicationShutDown(const msgcoord::Message::ArgumentList& arguments);
    void OnApplicationRestart(const msgcoord::Message::ArgumentList& arguments);
    void OnDownloaderValidatingEnded(const msgcoord::Message::ArgumentList& arguments);
    void OnUserWantToQuit(const msgcoord::Message::ArgumentList& arguments);
    void OnRequestSaveScreen(const msgcoord::Message::ArgumentList& arguments);

    // An empty path loads nothing and succeeds; an empty name loads the
    // lobby's background music.
    bool LoadSound(const std::string& path, const std::string& name);
    void PlayStartSound();
    void PlayEndSound();

    bool quitRequested = false;
    bool mustRestart = false;
    bool gameLobbyShown = false;
    bool tournamentLobbyShown = false;
    bool returnFromGameShown = false;
    bool lobbyInitialised = false;
    std::unique_ptr<msgcoord::SubscriptionHookup<CasinoBusiness>> subscriptions;
    std::unique_ptr<browser::CefLibrary> cefLibrary;
};

} // namespace lobbyrun
