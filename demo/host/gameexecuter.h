#pragma once
// The host's game executer: it starts a table game when "GameExecuter.
// NewGame" asks (the game id first, the tournament id as argument 7, the
// free game id as argument 9), polls its table every frame and ends it.
//
// A start waits while the downloader downloads (a file map that has not
// come does not hold it). Online it asks the player's game start (answered
// "GameExecuter.StartGameSuccess" or ".StartGameFailed") and then the main
// server for a table (GameStartupCommForReal); in practice, where no server
// starts games, it makes the practice table in the file database at once
// (GameStartupCommForFun). On "GameExecuter.GameStartupCommAck 1 <table>"
// it loads the module the catalogue names and opens the table: in practice
// the practice table (its server table runs in this process), online the
// player's client table at the casino's table, on the player's connection
// to the casino. Then it publishes "GameExecuter.GameStarted"; any failure
// on the way publishes "GameExecuter.GameLoadFailed", with the argument
// "NoConnection" when there is no connection to the casino (asked online
// without one, or lost before the table opened: "Disconnected") and
// "NoAnswer" when the casino did not answer the start or the table within
// kAnswerMs (the player's start and the start-up wait without end). A start
// that fails or is given up is given up in the player's session too: the next
// start goes out, a late answer (the start's or its table's) is dropped when it
// comes, and what the casino opened for the start (its game, a table) is ended
// there. An answer read before its start was given up is not taken for the next
// start's. Each round the player played is logged and the player's balance told
// anew ("Player.Balance.Updated": the table booked the round, in practice in
// the file database, online at the casino). When the table is over (the player
// left, an autoplay played its rounds, or the connection to the casino is
// gone), the table closes, the module is released, the server is told
// ("GameFinished") and "GameExecuter.GameExited" follows; online the player's
// balance is asked for anew, as the casino booked the rounds. A table that ends
// by itself before an autoplay's rounds (the player has no money to play with,
// the table failed) is logged as such.
//
// A table of a standalone table server is joined directly
// (JoinTableServer), the client table identifying itself with the player's
// client token. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/threads/tick.h"
#include "demo/host/gamemodule.h"
#include "lobbykit/business/games/gamestartupcomm.h"

namespace host {

class GameExecuter {
public:
    // How long an online start waits for the casino's answer to the game
    // start, and then for its table.
    static constexpr uint32_t kAnswerMs = 30000;
    // The arguments of "GameExecuter.GameLoadFailed" that say why.
    static constexpr char kNoConnection[] = "NoConnection";
    static constexpr char kNoAnswer[] = "NoAnswer";

    // Whether the downloader downloads (Downloader::IsDownloading unless a
    // test gives another).
    using DownloadCheck = std::function<bool()>;

    explicit GameExecuter(bool practice, DownloadCheck downloading = nullptr);
    ~GameExecuter();
    GameExecuter(const GameExecuter&) = delete;
    GameExecuter& operator=(const GameExecuter&) = delete;

    // Each game started from now on plays that many rounds by itself and
    // ends; 0: the player plays.
    void SetAutoplayRounds(unsigned long rounds) { autoplayRounds_ = rounds; }
    // Games started from now on are practice games (true) or the casino's;
    // a player who chose how to play in the lobby's log-in dialog is not
    // at a table yet.
    void SetPractice(bool practice) { practice_ = practice; }
    // Joins the table tableId of the game gameId that a standalone table
    // server at host:port serves; false (and "GameExecuter.GameLoadFailed")
    // when the game cannot start, "GameExecuter.GameStarted" otherwise.
    bool JoinTableServer(long gameId, long tableId, const std::string& host, unsigned short port);
    // One frame: a start that waited for the downloader, the table.
    void Tick();
    // Ends a running game (its table closes, the game is reported ended).
    void Stop();
    bool IsRunning() const { return state_ == State::kRunning; }
    bool IsIdle() const { return state_ == State::kIdle; }
    // The running game's table; null when none.
    demo::GameTable* GetTable() const { return table_.get(); }
    // The rounds of the running or the last game, oldest first.
    const std::vector<demo::RoundResult>& GetRounds() const { return rounds_; }
    // The last game's table ended by itself before its autoplay's rounds.
    bool AutoplayCut() const { return autoplayCut_; }

private:
    enum class State { kIdle, kDownloadWait, kStartWait, kTableWait, kRunning };

    void OnNewGame(const msgcoord::Message::ArgumentList& arguments);
    void OnStartGameSuccess(const msgcoord::Message::ArgumentList& arguments);
    void OnStartGameFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnStartupAck(const msgcoord::Message::ArgumentList& arguments);
    void OnDisconnected(const msgcoord::Message::ArgumentList& arguments);

    // Whether a "GameExecuter.StartGame…" message answers the start that
    // waits (logged as the answer's handler when it does not).
    bool AnswersThisStart(const char* answer) const;
    bool FindGame(long gameId);
    void Begin();
    void AskForTable();
    demo::ClientStart Player() const;
    void Started(long tableId);
    // The start fails: logged with why, "GameExecuter.GameLoadFailed" with
    // the reason when there is one.
    void Fail(const char* why, const char* reason = nullptr);
    // Leaves a wait for the casino: its table's start-up ends, and the
    // player's game start is given up.
    void StopWaiting();
    void LogRounds();
    void End();

    bool practice_;
    DownloadCheck downloading_;
    unsigned long autoplayRounds_ = 0;
    bool autoplayCut_ = false;
    State state_ = State::kIdle;
    // Since when an online start waits for the casino, and the start-up
    // that asks for its table.
    ::Tick waitingSince_{true};
    SmartPointer<common::GameStartupCommForReal> tableStartup_;
    long gameId_ = 0;
    long tournamentId_ = 0;
    long freeGameId_ = 0;
    std::string moduleName_;
    std::vector<demo::RoundResult> rounds_;
    // The table goes before the library that made it.
    std::unique_ptr<GameLibrary> library_;
    std::unique_ptr<demo::GameTable> table_;
    std::unique_ptr<msgcoord::SubscriptionHookup<GameExecuter>> subscriptions_;
};

}  // namespace host
