#pragma once
// common::TournamentBusiness: the client's tournament lobby logic. It keeps
// the tournaments the casino offers to the player by id, fetches the list,
// a tournament's details, player names and results from the application
// server ("APPMODTournament." services), notices when the tournament server
// reports itself down and keeps a server clock for the views' countdowns.
//
// Every request is sent through the connection's application-server request
// and polled by its own alarm every 100 ms (fired by the frame's timer
// tick); the answers are read with ParamIO's cursor, record after record.
// The player's registrations, rebuys and withdrawals go through three
// stages: the player's request on the information node, the ticket's place
// in the queue ("APPMODTournament.GetQueuePos" every 1.5 s) and the
// completion, here for a QTS client, else by the "Complete" service. While
// the player is in a tournament game the object follows the game's life and
// feeds the tournament information panel every second (rounds, time left,
// the first prize and five rows of standings) and the end, rebuy, cancelled
// and server-down dialogs, all through messages.
//
// The views and the game modules drive the object through its members and
// named messages; it answers with messages. Main thread only.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "common/tournament/tournamentinfo.h"
#include "lobbykit/export.h"
#include "timer/repeatabletimer.h"

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}  // namespace msgcoord

namespace zr {
namespace xml {
class ParamIO;
}  // namespace xml
}  // namespace zr

namespace common {

// One result of "player_result": five fields, each ended by ";".
struct LOBBYKIT_API TournamentResultLine {
    long playerId = 0;
    xmoney chips;
    xmoney winAmount;
    xmoney winAmount2;
    long finalPosition = 0;
};

// The integers of a "players_PINs" text ("12,7, 30"), appended to out.
LOBBYKIT_API void ReadPlayersPINs(const std::string& text, std::vector<long>& out);
// At most count results of a "player_result" text; an unfinished last
// field ends the reading.
LOBBYKIT_API std::vector<TournamentResultLine> ReadPlayerResults(std::string text, int count);

class LOBBYKIT_API TournamentBusiness {
public:
    // The request and refresh alarms, in the order they are bound.
    enum TimerId {
        kWaitingForAvailableTournaments,
        kWaitingForTournamentInfo,
        kWaitingForPlayerNames,
        kWaitingForTournamentResults,
        kWaitingForRegistrationDone,
        kWaitingForWithdrawDone,
        kWaitingForRebuyDone,
        kWaitingForTimeoutServerDown,
        kUpdateTournamentInfo,
        kUpdateRankings,
        kChangeDisplay,
        kUpdateTournamentDetails,
        kWaitingForQueuePos,
        kGetQueuePos,
        kWaitingForRollback,
        kTimerCount
    };
    // Answers name at most this many records; the rest are not read.
    static constexpr long kMaxRecords = 100000;

    static TournamentBusiness& Instance();

    TournamentBusiness();
    // A copy takes the tournaments, the flags and the clock, and takes over
    // the source's machinery: its subscriptions (the source is left without
    // any) and its running alarms, both bound to the copy.
    TournamentBusiness(TournamentBusiness& other);
    TournamentBusiness& operator=(TournamentBusiness& other);
    virtual ~TournamentBusiness();

    // Asks for the server's time ("ServerClock.Request"); true.
    bool Init();
    void Exit() {}

    // The server's clock in seconds since 1970, advanced by the local clock.
    int64_t GetServerTime();

    const std::map<long, TournamentInfo>& GetTournaments() const { return m_tournaments; }
    bool GetTournament(long id, TournamentInfo& out) const;
    bool IsTournamentChanged(long id) const { return m_changedTournaments.count(id) != 0; }
    bool GetIsPlayingTournament() const { return m_playingTournament; }
    bool IsServerDown() const { return m_serverDown; }
    long GetServerDownTimeout() const { return m_serverDownTimeout; }
    // True while the game list is not built; then whether the upper-case
    // module name is among the games that may be played.
    bool IsGameAvailable(const std::string& name) const;
    // Publishes "TournamentBusiness.TournamentServerDown" while the server
    // is down; whether it is.
    bool CheckTournamentServerDown();

    // The data requests: each true while its request is outstanding or
    // when it was sent (the time-out request false while outstanding).
    bool RequestAvailableTournaments(bool quiet);
    bool RequestTournamentInfo(long id);
    bool RequestPlayerNames(long id, std::list<long> playerIds);
    bool RequestTournamentResults(long id);
    bool RequestTimeoutServerDown();

    // The player's transactions: the player's request of the same kind
    // (Player::TournamentRegistration, ...) and its result.
    bool RequestTournamentRegistration(long id, bool flag);
    bool RequestTournamentRebuy(long id, bool flag);
    bool RequestTournamentWithdraw(long id);
    // Rolls the tracked ticket back ("APPMODTournament.Rollback"); true.
    bool TryCancelRequest();

private:
    friend class TournamentBusinessTestPeer;

    // One request of the machinery: its service, alarm and log line.
    struct Service {
        const char* name;
        TimerId timer;
        const char* requestLine;
        const char* callback;  // the waiting callback, for its log lines
        const char* failed;    // published for an answer without XML; null: nothing
    };
    static const Service kListService;
    static const Service kInfoService;
    static const Service kNamesService;
    static const Service kResultsService;
    static const Service kTimeoutService;
    static const Service kQueueService;
    static const Service kCompleteRegistrationService;
    static const Service kCompleteRebuyService;
    static const Service kCompleteWithdrawService;
    static const Service kRollbackService;
    // What one poll of an answer came to.
    enum class Polled { kWaiting, kFailed, kEnded, kNoXml, kServerDown, kAnswer };
    using Fields = std::vector<std::pair<const char*, std::string>>;
    using ArgumentList = msgcoord::Message::ArgumentList;

    // Member by member, the machinery left out (see TakeOver).
    TournamentBusiness(const TournamentBusiness& other) = default;
    TournamentBusiness& operator=(const TournamentBusiness& other) = default;
    // The alarms bound here, the running ones moved from other; other's
    // subscriptions moved here.
    void TakeOver(TournamentBusiness& other);
    void BindTimers();
    void Subscribe();
    bool Ask(const Service& service, const Fields& fields);
    // One poll: kAnswer with the answer once it came with XML and passed
    // the server-down check. A failed exchange (kFailed) marks the server
    // down, an answer without XML (kNoXml) is logged and publishes the
    // service's failure; both as the service's rules say.
    Polled Poll(const Service& service, zr::xml::ParamIO& answer);
    // True when the answer says the server is down (the answer is then not
    // read further).
    bool ServerDownCheck(const char* service, zr::xml::ParamIO& answer);
    void PublishServerDown();
    // The answer's tournament_id; false, logged and the service's failure
    // published, when it has none.
    bool AnsweredId(zr::xml::ParamIO& answer, const Service& service, long& id);
    // The tournament that the answer names; null when the id is missing or
    // not in the map (logged, the service's failure published).
    TournamentInfo* AnsweredTournament(zr::xml::ParamIO& answer, const Service& service, long& id);
    // Queued for the main loop; with the id as its one argument.
    static void Publish(const msgcoord::Message& message);
    static void Publish(const char* name) { Publish(msgcoord::Message(name)); }
    static void PublishWithId(const char* name, long id);

    // The answers, on a parsed document.
    void OnAvailableTournamentsAnswer(zr::xml::ParamIO& answer);
    void OnTournamentInfoAnswer(zr::xml::ParamIO& answer);
    void OnPlayerNamesAnswer(zr::xml::ParamIO& answer);
    void OnTournamentResultsAnswer(zr::xml::ParamIO& answer);
    void OnTimeoutServerDownAnswer(zr::xml::ParamIO& answer);

    // The alarms' callbacks.
    void WaitingForAvailableTournaments();
    void WaitingForTournamentInfo();
    void WaitingForPlayerNames();
    void WaitingForTournamentResults();
    void WaitingForTimeoutServerDown();
    void WaitingForRegistrationDone();
    void WaitingForWithdrawDone();
    void WaitingForRebuyDone();
    void UpdateTournamentInfo();
    void UpdateRankings();
    void ChangeDisplay();
    void UpdateTournamentDetails();
    void WaitingForQueuePos();
    void GetQueuePos();
    void WaitingForRollback();

    // ---- transactions (tournamenttransactions.cpp) ----
    // The queue's answer, the completion's answers and the rollback's.
    void OnQueuePosAnswer(zr::xml::ParamIO& answer);
    void OnCompletionAnswer(int kind, zr::xml::ParamIO& answer);
    void OnRollbackAnswer(zr::xml::ParamIO& answer);
    // The "Complete" service of the kind (0 registration, 1 rebuy, 2 withdraw).
    static const Service& CompletionService(int kind);
    // Asks the "Complete" service of the kind (0 registration, 1 rebuy,
    // 2 withdraw) unless its answer is awaited.
    void HandleTransaction(int kind, long id);
    void HandleRegistrationTransaction(long id) { HandleTransaction(0, id); }
    void HandleRebuyTransaction(long id) { HandleTransaction(1, id); }
    void HandleWithdrawTransaction(long id) { HandleTransaction(2, id); }
    // The entry a finish works on; null, logged and the kind's failure
    // published, when the tournament is not in the map.
    TournamentInfo* FinishingEntry(const char* operation, int kind, long id);
    void FinishTournamentRegistration(long id, int playerStatus, long playerId);
    void FinishTournamentRebuy(long id, int playerStatus);
    void FinishTournamentWithdraw(long id, int playerStatus);
    void RequestRollback();
    // The ticket of a ".Done" reply starts its queue polling.
    void StartQueue(int kind, const ArgumentList& arguments);
    void OnTournamentRegistrationDone(const ArgumentList& arguments);
    void OnTournamentRegistrationFailed(const ArgumentList& arguments);
    void OnTournamentRegistrationLocked(const ArgumentList& arguments);
    void OnTournamentRegistrationTooMany(const ArgumentList& arguments);
    void OnTournamentWithdrawDone(const ArgumentList& arguments);
    void OnTournamentWithdrawFailed(const ArgumentList& arguments);
    void OnTournamentRebuyDone(const ArgumentList& arguments);
    void OnTournamentRebuyFailed(const ArgumentList& arguments);
    void OnTournamentRebuyLocked(const ArgumentList& arguments);
    // A request the limits block shows as a game-load failure.
    void PublishLocked(bool rebuy, const ArgumentList& arguments);
    void OnGameLoadFailed(const ArgumentList& arguments);
    void OnTournamentInfoSuccess(const ArgumentList& arguments);

    // ---- the running game and the panel (tournamentview.cpp) ----
    void OnTournamentGameStart(const ArgumentList& arguments);
    void OnTournamentGameStarted(const ArgumentList& arguments);
    void OnTournamentGameExit(const ArgumentList& arguments);
    void OnTournamentReconnectGameStart(const ArgumentList& arguments);
    void OnTournamentGameStartFailed(const ArgumentList& arguments);
    void OnTournamentGameStopped(const ArgumentList& arguments);
    void OnTournamentConfirmExit(const ArgumentList& arguments);
    void OnTournamentInfoMinimize(const ArgumentList& arguments);
    void OnTournamentInfoMaximize(const ArgumentList& arguments);
    void OnTournamentUpdatePlayer(const ArgumentList& arguments);
    void OnTournamentEnded(const ArgumentList& arguments);
    void OnTournamentRebuyDialog(const ArgumentList& arguments);
    void OnTournamentCancelledDialog(const ArgumentList& arguments);
    void OnTournamentRequestFailedDialogClose(const ArgumentList& arguments);
    void OnTournamentEndDialogClose(const ArgumentList& arguments);
    void OnTournamentRebuyCancelled(const ArgumentList& arguments);
    void OnTournamentCancelledDialogClose(const ArgumentList& arguments);
    void OnTournamentServerDownDialogClosed(const ArgumentList& arguments);
    void OnTournamentLobbyShow(const ArgumentList& arguments);
    void OnDisableMenuPopup(const ArgumentList& arguments);
    void OnEnableMenuPopup(const ArgumentList& arguments);
    // The panel's lobby button and the menu's exit entry, on or off.
    void PublishMenuButtons(bool enable);
    // The game's exit: the refreshes stop and the lobby comes back.
    void GameExit();
    void StopRefreshTimers();
    void DoShowEndDialog();
    void UpdateStandings(TournamentInfo& entry, unsigned long start);
    void UpdateValue(const std::string& control, const std::string& text, bool playerColor);
    void UpdateValue(const std::string& control, long value, bool playerColor);
    // A countdown to time (seconds since 1970): at most two parts, "-"
    // once it has passed.
    void UpdateValueTime(const std::string& control, long time, bool playerColor);
    void UpdateValueMoney(const std::string& control, const xmoney& amount, bool playerColor);
    void UpdateColor(const std::string& control, bool playerColor);

    // Handlers of this object.
    void OnServerClockServerTime(const ArgumentList& arguments);
    void OnAvailableTournaments(const ArgumentList& arguments);
    void OnGameConfigStatusUpdated(const ArgumentList& arguments);

    // What points at this object: a member-by-member copy leaves it as it
    // was, and TakeOver moves it.
    struct Machinery {
        Machinery();
        Machinery(const Machinery&);
        Machinery& operator=(const Machinery&);
        ~Machinery();
        std::unique_ptr<msgcoord::SubscriptionHookup<TournamentBusiness>> subscriptions;
        timer::RepeatableTimer timers[kTimerCount];
    };

    Machinery m_machine;
    std::map<long, TournamentInfo> m_tournaments;
    bool m_playingTournament = false;
    bool m_panelMaximized = true;
    long m_currentTournamentId = 0;
    bool m_rotateDisplay = true;
    bool m_menuPopupOpen = false;
    bool m_endDialogShown = false;
    bool m_rebuyDialogShown = false;
    bool m_endDialogDeferred = false;
    bool m_lobbyPending = false;
    bool m_rebuyDone = false;
    long m_serverDownTimeout = 0;
    int64_t m_firstServerDownTime = 0;
    bool m_serverDown = false;
    bool m_reconnected = false;
    bool m_tournamentEnded = false;
    bool m_lockedDuringRebuy = false;
    bool m_lockedNoticePending = false;
    std::set<long> m_changedTournaments;
    // The tracked transaction: its tournament, ticket and kind (0
    // registration, 1 rebuy, 2 withdraw, -1 after the queue said the server
    // is down).
    long m_transactionTournamentId = 0;
    std::string m_ticketId;
    int m_transactionKind = 0;
    bool m_quietRefresh = false;
    bool m_fetchDetailsAfterList = false;
    int64_t m_serverTime = 0;
    int64_t m_serverTimeReceivedAt = 0;
    bool m_gameListKnown = false;
    std::vector<std::string> m_availableGames;
};

}  // namespace common
