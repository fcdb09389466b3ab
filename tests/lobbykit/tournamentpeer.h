/*
 * Forwards static calls to the state and handlers of a business that the caller passes in, and
 * keeps nothing itself. The setters write fields directly, past the messages that lead to such a
 * state in a running game, so a test must put fields that belong together into a matching state.
 * The handler calls take an already parsed document and leave posted messages in the coordinator's
 * queue, which the caller has to process before it looks for them.
 */
#pragma once
// common::TournamentBusinessTestPeer: the tournament business's state, its
// alarms, answer readers and panel for the tests, the fuzz targets and
// the benchmark.
#include <map>
#include <string>
#include <vector>

#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "xml/paramio.h"

namespace common {

class TournamentBusinessTestPeer {
public:
    using Business = TournamentBusiness;
    // The result is the business's own timer, so starting it here changes what the business does
    // next.
    static timer::RepeatableTimer& Timer(Business& b, int id) { return b.m_machine.timers[id]; }
    static std::map<long, TournamentInfo>& Tournaments(Business& b) { return b.m_tournaments; }
    static void SetPlaying(Business& b, bool playing) { b.m_playingTournament = playing; }
    static void SetTimeout(Business& b, long seconds) { b.m_serverDownTimeout = seconds; }
    static void SetQuiet(Business& b, bool quiet) { b.m_quietRefresh = quiet; }
    // Sets the id along with the flag, as the flag alone would leave the fetch with whatever
    // tournament was current before.
    static void SetFetchDetailsAfterList(Business& b, long id) {
        b.m_fetchDetailsAfterList = true;
        b.m_currentTournamentId = id;
    }
    static bool GameListKnown(const Business& b) { return b.m_gameListKnown; }
    static const std::vector<std::string>& AvailableGames(const Business& b) { return b.m_availableGames; }
    static bool Subscribed(const Business& b) { return b.m_machine.subscriptions != nullptr; }

    // The transactions and the running game.
    static void SetServerDown(Business& b, bool down) { b.m_serverDown = down; }
    static void SetCurrent(Business& b, long id, bool playing) {
        b.m_currentTournamentId = id;
        b.m_playingTournament = playing;
    }
    static long Current(const Business& b) { return b.m_currentTournamentId; }
    static void SetRotate(Business& b, bool rotate) { b.m_rotateDisplay = rotate; }
    static void SetReconnected(Business& b, bool value) { b.m_reconnected = value; }
    static bool Reconnected(const Business& b) { return b.m_reconnected; }
    static bool LobbyPending(const Business& b) { return b.m_lobbyPending; }
    static bool RebuyDialogShown(const Business& b) { return b.m_rebuyDialogShown; }
    static bool EndDialogShown(const Business& b) { return b.m_endDialogShown; }
    static bool EndDialogDeferred(const Business& b) { return b.m_endDialogDeferred; }
    // The kinds are 0 for a registration, 1 for a rebuy and 2 for a withdraw; -1 is the value
    // after the server-down answer has ended a transaction.
    static int Kind(const Business& b) { return b.m_transactionKind; }
    static const std::string& Ticket(const Business& b) { return b.m_ticketId; }
    static void Refresh(Business& b) { b.UpdateTournamentInfo(); }
    // The time is a point on the server's clock and not a duration: for 45 seconds left, pass the
    // server's time plus 45.
    static void Countdown(Business& b, long time) { b.UpdateValueTime("IDS_LEFT_VALUE4", time, false); }
    static void QueuePos(Business& b, zr::xml::ParamIO& a) { b.OnQueuePosAnswer(a); }
    // The kind must be given because the completion documents do not carry it, unlike the last
    // queue answer with its request_type.
    static void Completion(Business& b, int kind, zr::xml::ParamIO& a) { b.OnCompletionAnswer(kind, a); }
    static void Rollback(Business& b, zr::xml::ParamIO& a) { b.OnRollbackAnswer(a); }

    // The readers of the answers, on a parsed document.
    static void List(Business& b, zr::xml::ParamIO& a) { b.OnAvailableTournamentsAnswer(a); }
    static void Info(Business& b, zr::xml::ParamIO& a) { b.OnTournamentInfoAnswer(a); }
    static void Names(Business& b, zr::xml::ParamIO& a) { b.OnPlayerNamesAnswer(a); }
    static void Results(Business& b, zr::xml::ParamIO& a) { b.OnTournamentResultsAnswer(a); }
    static void Timeout(Business& b, zr::xml::ParamIO& a) { b.OnTimeoutServerDownAnswer(a); }
    static bool ServerDownCheck(Business& b, const char* service, zr::xml::ParamIO& a) {
        return b.ServerDownCheck(service, a);
    }
};

}  // namespace common
