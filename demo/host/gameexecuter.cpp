#include "demo/host/gameexecuter.h"

#include <cstdlib>

#include "basekit/foundation/logging/log.h"
#include "common/update/gamedescriptor.h"
#include "lobbykit/business/downloads/downloader.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/games/gamestartupcomm.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/tasks/taskmanager.h"
#include "wirekit/comm/commremote.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.gameexecuter")

// "GameExecuter.NewGame": where the tournament and the free game stand.
constexpr size_t kTournamentArgument = 7;
constexpr size_t kFreeGameArgument = 9;
// The choice of a game that plays by itself: the wheel bets red and black
// in turn.
constexpr long kAutoplayChoice = 2;

long LongArgument(const msgcoord::Message::ArgumentList& arguments, size_t index) {
    return index < arguments.size() ? std::strtol(arguments[index].c_str(), nullptr, 10) : 0;
}

void Publish(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

// Whether the link to the casino's user process is up: its information
// node is there, and the comm link it goes over (none in practice) is
// connected.
bool Linked() {
    const common::Connection& connection = common::Connection::Instance();
    CCommRemoteClient* link = connection.GetCommObject();
    return connection.GetInfoNode() && (!link || link->IsConnected());
}

std::string Money(const xmoney& amount) { return amount.ToString(-1, 2, xmoney::ROUND_NONE); }

}  // namespace

GameExecuter::GameExecuter(bool practice, DownloadCheck downloading)
    : practice_(practice),
      downloading_(std::move(downloading)),
      subscriptions_(std::make_unique<msgcoord::SubscriptionHookup<GameExecuter>>(this)) {
    subscriptions_->Subscribe("GameExecuter.NewGame", &GameExecuter::OnNewGame);
    subscriptions_->Subscribe("GameExecuter.StartGameSuccess", &GameExecuter::OnStartGameSuccess);
    subscriptions_->Subscribe("GameExecuter.StartGameFailed", &GameExecuter::OnStartGameFailed);
    subscriptions_->Subscribe(common::GameStartupCommBase::GetNotificationMessageName(),
                              &GameExecuter::OnStartupAck);
    subscriptions_->Subscribe("Disconnected", &GameExecuter::OnDisconnected);
}

GameExecuter::~GameExecuter() {
    subscriptions_.reset();
    Stop();
}

bool GameExecuter::FindGame(long gameId) {
    gameId_ = gameId;
    const GamestxtCFVModule* game = common::GameList::Instance().GetModule(static_cast<int>(gameId));
    if (!game || !*game->GetDllmodule()) {
        Logger().Error("FindGame: no installed game has the id %ld", gameId);
        Publish("GameExecuter.GameLoadFailed");
        return false;
    }
    moduleName_ = game->GetDllmodule();
    return true;
}

void GameExecuter::OnNewGame(const msgcoord::Message::ArgumentList& arguments) {
    if (state_ != State::kIdle) {
        Logger().Warning("OnNewGame: a game is starting or running; the new game is refused");
        return;
    }
    tournamentId_ = LongArgument(arguments, kTournamentArgument);
    freeGameId_ = LongArgument(arguments, kFreeGameArgument);
    if (!FindGame(LongArgument(arguments, 0))) return;
    state_ = State::kDownloadWait;
    Tick();
}

void GameExecuter::Tick() {
    switch (state_) {
    case State::kDownloadWait:
        // The module's files may be what is being downloaded.
        if (!(downloading_ ? downloading_() : common::Downloader::Instance().IsDownloading())) Begin();
        break;
    case State::kStartWait:
    case State::kTableWait:
        if (!practice_ && waitingSince_.Timeout(kAnswerMs)) {
            Fail(state_ == State::kStartWait ? "the casino did not answer the game start"
                                             : "the casino did not answer with a table",
                 kNoAnswer);
        }
        break;
    case State::kRunning: {
        const bool goOn = table_->Poll();
        LogRounds();
        if (!goOn && autoplayRounds_ && rounds_.size() < autoplayRounds_) {
            autoplayCut_ = true;
            Logger().Error("Autoplay: the table of game %ld ended after %zu of %lu rounds", gameId_, rounds_.size(),
                           autoplayRounds_);
        }
        if (!goOn || (autoplayRounds_ && rounds_.size() >= autoplayRounds_)) End();
        break;
    }
    default: break;
    }
}

void GameExecuter::Begin() {
    if (practice_) {
        // The practice servers start no games: the table is made here.
        AskForTable();
        return;
    }
    // Without a link the start would wait for an answer that cannot come.
    if (!Linked()) return Fail("there is no connection to the casino", kNoConnection);
    state_ = State::kStartWait;
    waitingSince_ = ::Tick(true);
    if (!common::Player::Instance().StartGame(gameId_, tournamentId_, freeGameId_, xmoney(0), false))
        Fail("the game start could not be sent");
}

bool GameExecuter::AnswersThisStart(const char* answer) const {
    if (state_ != State::kStartWait) return false;
    // An answer read before a start was given up may come after the next
    // start went out; this start's is read once the player's session stops
    // waiting for it.
    if (!common::Player::Instance().IsStartingGame()) return true;
    Logger().Warning("%s: the answer belongs to a game start given up; it is dropped", answer);
    return false;
}

void GameExecuter::OnStartGameSuccess(const msgcoord::Message::ArgumentList&) {
    if (AnswersThisStart("OnStartGameSuccess")) AskForTable();
}

void GameExecuter::OnStartGameFailed(const msgcoord::Message::ArgumentList& arguments) {
    if (!AnswersThisStart("OnStartGameFailed")) return;
    Logger().Warning("OnStartGameFailed: the server refused the game (%s)",
                     arguments.empty() ? "" : arguments[0].c_str());
    Fail("the server refused the game");
}

void GameExecuter::AskForTable() {
    state_ = State::kTableWait;
    waitingSince_ = ::Tick(true);
    common::GameStartupParameters parameters;
    parameters.gameId = gameId_;
    parameters.tournamentId = tournamentId_;
    if (practice_) {
        common::TaskManager::Instance().AddTask(
            SmartPointer<common::Task>(new common::GameStartupCommForFun(parameters)));
        return;
    }
    // Online the start-up waits for the casino's table; the executer may
    // stop waiting first.
    tableStartup_ = new common::GameStartupCommForReal(parameters);
    common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(tableStartup_.Get()));
}

void GameExecuter::OnStartupAck(const msgcoord::Message::ArgumentList& arguments) {
    if (state_ != State::kTableWait) return;
    // The start-up ends with its answer.
    tableStartup_ = SmartPointer<common::GameStartupCommForReal>();
    const long response = LongArgument(arguments, 0);
    const long tableId = LongArgument(arguments, 1);
    if (response != 1 || tableId == 0) return Fail("no table for the game");
    if (!(library_ = GameLibrary::Load(moduleName_))) return Fail("its module did not load");
    if (practice_) {
        table_ = library_->Module().OpenPracticeTable(tableId, Player());
        if (!table_) return Fail("its practice table did not open");
    } else {
        // The casino's table is reached through the player's connection.
        table_ = library_->Module().JoinCasinoTable(tableId, Player(), common::Connection::Instance().GetCommObject());
        if (!table_) return Fail("the casino's table could not be joined");
    }
    Started(tableId);
}

void GameExecuter::OnDisconnected(const msgcoord::Message::ArgumentList&) {
    // A start that waits for the casino gets no answer any more; a running
    // table ends by itself at its next poll.
    if (state_ == State::kStartWait || state_ == State::kTableWait) {
        Fail("the connection to the casino is gone", kNoConnection);
    }
}

bool GameExecuter::JoinTableServer(long gameId, long tableId, const std::string& host, unsigned short port) {
    if (state_ != State::kIdle) return Logger().Error("JoinTableServer: a game is starting or running");
    if (!FindGame(gameId)) return false;
    state_ = State::kTableWait;
    if (!(library_ = GameLibrary::Load(moduleName_))) {
        Fail("its module did not load");
        return false;
    }
    // The table server asks the player's process who it is.
    const std::string token = common::GameStartupCommBase::MakeClientToken(tableId);
    table_ = library_->Module().JoinTable(tableId, Player(), host, port, token);
    if (!table_) {
        Fail("the table server could not be reached");
        return false;
    }
    Started(tableId);
    return true;
}

demo::ClientStart GameExecuter::Player() const {
    const common::Player& player = common::Player::Instance();
    demo::ClientStart start;
    start.playerId = player.GetId();
    start.userName = player.GetNickname().empty() ? player.GetUsername() : player.GetNickname();
    start.autoPlay = autoplayRounds_ ? kAutoplayChoice : -1;
    return start;
}

void GameExecuter::Started(long tableId) {
    state_ = State::kRunning;
    rounds_.clear();
    autoplayCut_ = false;
    common::Player::Instance().SetPlaying(true);
    Logger().Info("Started: game %ld runs at table %ld", gameId_, tableId);
    Publish("GameExecuter.GameStarted");
}

void GameExecuter::LogRounds() {
    const std::vector<demo::RoundResult> results = table_->GetResults();
    const size_t before = rounds_.size();
    while (rounds_.size() < results.size()) {
        const demo::RoundResult& round = results[rounds_.size()];
        rounds_.push_back(round);
        Logger().Info("Round %zu: outcome %ld, stake %s, won %s", rounds_.size(), round.outcome,
                      Money(round.stake).c_str(), Money(round.won).c_str());
    }
    // The table booked the rounds (the practice table in the file database,
    // the casino's in its book) before it showed them: the lobby shows the
    // balance anew while the player sits at the table.
    if (rounds_.size() > before) common::Player::Instance().RefreshBalance();
}

void GameExecuter::Fail(const char* why, const char* reason) {
    Logger().Error("The game %ld (%s) could not start: %s", gameId_, moduleName_.c_str(), why);
    StopWaiting();
    table_.reset();
    library_.reset();
    state_ = State::kIdle;
    msgcoord::Message failed("GameExecuter.GameLoadFailed");
    if (reason) failed.AddArgument(reason);
    msgcoord::Coordinator::Instance().SendAsync(failed);
}

void GameExecuter::StopWaiting() {
    // Its answer, when it comes late, is dropped: not taken for the next
    // game's table, nor left in the way of the casino's later answers.
    if (tableStartup_) tableStartup_->GiveUp();
    tableStartup_ = SmartPointer<common::GameStartupCommForReal>();
    // The player's session stops waiting for the start's answer and drops it
    // when it comes; the casino ends a game it started for the start, and
    // the player's process leaves a table it opened.
    if (!practice_ && (state_ == State::kStartWait || state_ == State::kTableWait)) {
        common::Player::Instance().GiveUpStartGame();
    }
}

void GameExecuter::Stop() {
    if (state_ == State::kRunning) {
        End();
    } else if (state_ != State::kIdle) {
        // A start that has not reached its table is forgotten.
        StopWaiting();
        state_ = State::kIdle;
    }
}

void GameExecuter::End() {
    table_.reset();
    library_.reset();
    state_ = State::kIdle;
    common::Player& player = common::Player::Instance();
    player.SetPlaying(false);
    player.GameFinished();
    // The casino booked the rounds: the lobby shows its balance anew.
    CCommRemoteClient* connection = common::Connection::Instance().GetCommObject();
    if (!practice_ && connection && connection->IsConnected()) player.RequestBalanceInfo(false, true, false);
    Logger().Info("End: game %ld ended after %zu rounds", gameId_, rounds_.size());
    Publish("GameExecuter.GameExited");
}

}  // namespace host
