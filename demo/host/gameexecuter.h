#pragma once
// The host's game executer: it starts a table game when "GameExecuter.
// NewGame" asks (the game id first, the tournament id as argument 7, the
// free game id as argument 9), runs its tables every frame and ends it.
//
// A start waits while the downloader downloads. Online it asks the player's
// game start (answered "GameExecuter.StartGameSuccess" or ".StartGameFailed")
// and then the main server for a table (GameStartupCommForReal); in
// practice, where no server starts games, it makes the practice table in
// the file database at once (GameStartupCommForFun). On
// "GameExecuter.GameStartupCommAck 1 <table>" it loads the module the
// catalogue names, opens the tables (in practice the server table too, in
// this process) and publishes "GameExecuter.GameStarted"; any failure on the
// way publishes "GameExecuter.GameLoadFailed". When the client table wants
// to leave, the tables close, the server is told ("GameFinished") and
// "GameExecuter.GameExited" follows. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "demo/host/gamemodule.h"

class CClientTableBase;
class CServerTableBase;

namespace host {

class GameExecuter {
public:
    // Loads a module by its catalogue name (LoadTableModule unless a test
    // gives another).
    using ModuleLoader = std::function<std::unique_ptr<TableModule>(const std::string& name)>;
    // Whether the downloader downloads (Downloader::IsDownloading unless a
    // test gives another).
    using DownloadCheck = std::function<bool()>;

    explicit GameExecuter(bool practice, ModuleLoader loader = LoadTableModule, DownloadCheck downloading = nullptr);
    ~GameExecuter();
    GameExecuter(const GameExecuter&) = delete;
    GameExecuter& operator=(const GameExecuter&) = delete;

    // Each game started from now on plays that many rounds by itself
    // (StartAutoplay of its client table); 0: the player plays.
    void SetAutoplayRounds(unsigned long rounds) { autoplayRounds_ = rounds; }
    // One frame: a start that waited for the downloader, the tables.
    void Tick();
    // Ends a running game (its tables close, the game is reported ended).
    void Stop();
    bool IsRunning() const { return state_ == State::kRunning; }
    bool IsIdle() const { return state_ == State::kIdle; }
    // The client table of the running game; null when none.
    CClientTableBase* GetClientTable() const { return client_.get(); }
    CServerTableBase* GetServerTable() const { return server_.get(); }

private:
    enum class State { kIdle, kDownloadWait, kStartWait, kTableWait, kRunning };

    void OnNewGame(const msgcoord::Message::ArgumentList& arguments);
    void OnStartGameSuccess(const msgcoord::Message::ArgumentList& arguments);
    void OnStartGameFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnStartupAck(const msgcoord::Message::ArgumentList& arguments);

    void Begin();
    void AskForTable();
    bool OpenTables(long tableId);
    void Fail(const char* why);
    void End();

    const bool practice_;
    ModuleLoader loader_;
    DownloadCheck downloading_;
    unsigned long autoplayRounds_ = 0;
    State state_ = State::kIdle;
    long gameId_ = 0;
    long tournamentId_ = 0;
    long freeGameId_ = 0;
    std::string moduleName_;
    std::unique_ptr<TableModule> module_;
    std::unique_ptr<CServerTableBase> server_;
    std::unique_ptr<CClientTableBase> client_;
    std::string userName_;
    std::unique_ptr<msgcoord::SubscriptionHookup<GameExecuter>> subscriptions_;
};

}  // namespace host
