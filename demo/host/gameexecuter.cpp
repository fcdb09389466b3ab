#include "demo/host/gameexecuter.h"

#include <cstdlib>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/globals.h"
#include "common/client/clienttablebase.h"
#include "common/server/servertablebase.h"
#include "common/update/gamedescriptor.h"
#include "lobbykit/business/downloader.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/gamestartupcomm.h"
#include "lobbykit/business/player.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/tasks/taskmanager.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.gameexecuter")

// "GameExecuter.NewGame": where the tournament and the free game stand.
constexpr int kTournamentArgument = 7;
constexpr int kFreeGameArgument = 9;
// The practice table's link: the start-up's table type and offset.
constexpr long kPracticeOffset = 1;

long LongArgument(const msgcoord::Message::ArgumentList& arguments, size_t index) {
    return index < arguments.size() ? std::strtol(arguments[index].c_str(), nullptr, 10) : 0;
}

void Publish(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

}  // namespace

GameExecuter::GameExecuter(bool practice, ModuleLoader loader, DownloadCheck downloading)
    : practice_(practice),
      loader_(std::move(loader)),
      downloading_(std::move(downloading)),
      subscriptions_(std::make_unique<msgcoord::SubscriptionHookup<GameExecuter>>(this)) {
    subscriptions_->Subscribe("GameExecuter.NewGame", &GameExecuter::OnNewGame);
    subscriptions_->Subscribe("GameExecuter.StartGameSuccess", &GameExecuter::OnStartGameSuccess);
    subscriptions_->Subscribe("GameExecuter.StartGameFailed", &GameExecuter::OnStartGameFailed);
    subscriptions_->Subscribe(common::GameStartupCommBase::GetNotificationMessageName(),
                              &GameExecuter::OnStartupAck);
}

GameExecuter::~GameExecuter() {
    subscriptions_.reset();
    Stop();
}

void GameExecuter::OnNewGame(const msgcoord::Message::ArgumentList& arguments) {
    if (state_ != State::kIdle) {
        Logger().Warning("OnNewGame: a game is starting or running; the new game is refused");
        return;
    }
    gameId_ = LongArgument(arguments, 0);
    tournamentId_ = LongArgument(arguments, kTournamentArgument);
    freeGameId_ = LongArgument(arguments, kFreeGameArgument);
    const GamestxtCFVModule* game = common::GameList::Instance().GetModule(static_cast<int>(gameId_));
    if (!game || !*game->GetDllmodule()) {
        Logger().Error("OnNewGame: no installed game has the id %ld", gameId_);
        Publish("GameExecuter.GameLoadFailed");
        return;
    }
    moduleName_ = game->GetDllmodule();
    state_ = State::kDownloadWait;
    Tick();
}

void GameExecuter::Tick() {
    switch (state_) {
    case State::kDownloadWait:
        // The module's files may be what is being downloaded.
        if (!(downloading_ ? downloading_() : common::Downloader::Instance().IsDownloading())) Begin();
        break;
    case State::kRunning: {
        if (server_ && server_->ServerHandler() != 1) {
            Logger().Error("Tick: the server table of (%s) stopped", moduleName_.c_str());
            End();
            break;
        }
        if (client_->ClientHandler() != 1 || client_->WantExit()) End();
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
    state_ = State::kStartWait;
    if (!common::Player::Instance().StartGame(gameId_, tournamentId_, freeGameId_, xmoney(0), false))
        Fail("the game start could not be sent");
}

void GameExecuter::OnStartGameSuccess(const msgcoord::Message::ArgumentList&) {
    if (state_ == State::kStartWait) AskForTable();
}

void GameExecuter::OnStartGameFailed(const msgcoord::Message::ArgumentList& arguments) {
    if (state_ != State::kStartWait) return;
    Logger().Warning("OnStartGameFailed: the server refused the game (%s)",
                     arguments.empty() ? "" : arguments[0].c_str());
    Fail("the server refused the game");
}

void GameExecuter::AskForTable() {
    state_ = State::kTableWait;
    common::GameStartupParameters parameters;
    parameters.gameId = gameId_;
    parameters.tournamentId = tournamentId_;
    common::Task* task = practice_ ? static_cast<common::Task*>(new common::GameStartupCommForFun(parameters))
                                   : new common::GameStartupCommForReal(parameters);
    common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(task));
}

void GameExecuter::OnStartupAck(const msgcoord::Message::ArgumentList& arguments) {
    if (state_ != State::kTableWait) return;
    const long response = LongArgument(arguments, 0);
    const long tableId = LongArgument(arguments, 1);
    if (response != 1 || tableId == 0) {
        Fail("no table for the game");
        return;
    }
    if (!OpenTables(tableId)) {
        Fail("the game's tables did not open");
        return;
    }
    state_ = State::kRunning;
    common::Player::Instance().SetPlaying(true);
    Logger().Info("OnStartupAck: game %ld runs at table %ld", gameId_, tableId);
    Publish("GameExecuter.GameStarted");
}

bool GameExecuter::OpenTables(long tableId) {
    module_ = loader_(moduleName_);
    if (!module_) return false;
    common::Player& player = common::Player::Instance();
    const long playerId = player.GetId();
    CGameLink link = practice_ ? CGameLink(tableId, gameId_, TABLETYPE_PRACTICE, kPracticeOffset)
                               : CGameLink(tableId, gameId_, TABLETYPE_CASH, 0);
    if (practice_) {
        // The practice table runs in this process on the file database,
        // opened for its creator.
        server_ = module_->NewServerTable();
        if (!server_) return Logger().Error("OpenTables: (%s) made no server table", moduleName_.c_str());
        server_->SetReserveId(playerId);
        if (server_->InitTable(link, 0) != 1) {
            server_.reset();
            return Logger().Error("OpenTables: the server table %ld of (%s) did not open", tableId,
                                  moduleName_.c_str());
        }
    }
    client_ = module_->NewClientTable();
    if (!client_) return Logger().Error("OpenTables: (%s) made no client table", moduleName_.c_str());
    if (!practice_) {
        // A standalone table server asks the player's process who it is.
        client_->SetClientToken(common::GameStartupCommBase::MakeClientToken(tableId));
    }
    userName_ = player.GetNickname().empty() ? player.GetUsername() : player.GetNickname();
    TGameParameters parameters;
    parameters.playerId = playerId;
    parameters.tableLink = link;
    parameters.userName = userName_.c_str();
    parameters.commObj = practice_ ? nullptr : common::Connection::Instance().GetCommObject();
    if (client_->InitializeCasinoClient(parameters, 0) != 1) {
        client_.reset();
        return Logger().Error("OpenTables: the client table %ld of (%s) did not open", tableId,
                              moduleName_.c_str());
    }
    if (autoplayRounds_) client_->StartAutoplay(autoplayRounds_);
    return true;
}

void GameExecuter::Fail(const char* why) {
    Logger().Error("The game %ld (%s) could not start: %s", gameId_, moduleName_.c_str(), why);
    client_.reset();
    if (server_) server_->ExitTable();
    server_.reset();
    module_.reset();
    state_ = State::kIdle;
    Publish("GameExecuter.GameLoadFailed");
}

void GameExecuter::Stop() {
    if (state_ == State::kRunning) {
        End();
    } else if (state_ != State::kIdle) {
        // A start that has not reached its tables is forgotten.
        state_ = State::kIdle;
    }
}

void GameExecuter::End() {
    if (client_) client_->ExitTable();
    client_.reset();
    if (server_) server_->ExitTable();
    server_.reset();
    module_.reset();
    state_ = State::kIdle;
    common::Player& player = common::Player::Instance();
    player.SetPlaying(false);
    player.GameFinished();
    Logger().Info("End: game %ld ended", gameId_);
    Publish("GameExecuter.GameExited");
}

}  // namespace host
