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

private:
    friend class TournamentBusinessTestPeer;

    // One request of the machinery: its service, alarm and log line.
    struct Service {
        const char* name;
        TimerId timer;
        const char* requestLine;
    };
    static const Service kListService;
    static const Service kInfoService;
    static const Service kNamesService;
    static const Service kResultsService;
    static const Service kTimeoutService;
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
    // One poll: true with the answer once it came with XML and passed the
    // server-down check.
    bool Poll(const Service& service, zr::xml::ParamIO& answer);
    // True when the answer says the server is down (the answer is then not
    // read further).
    bool ServerDownCheck(const char* service, zr::xml::ParamIO& answer);
    void PublishServerDown();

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
    void WaitingForRegistrationDone() {}
    void WaitingForWithdrawDone() {}
    void WaitingForRebuyDone() {}
    void UpdateTournamentInfo() {}
    void UpdateRankings() {}
    void ChangeDisplay() {}
    void UpdateTournamentDetails() {}
    void WaitingForQueuePos() {}
    void GetQueuePos() {}
    void WaitingForRollback() {}

    // Handlers of this object.
    void OnServerClockServerTime(const ArgumentList& arguments);
    void OnAvailableTournaments(const ArgumentList& arguments);
    void OnGameConfigStatusUpdated(const ArgumentList& arguments);
    // Handlers of the transactions, the running game and the panel, whose
    // work is still to come: they do nothing yet.
    void OnPending(const ArgumentList&) {}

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
