// common::TournamentBusiness: the player's registrations, rebuys and
// withdrawals. The player's ticket waits in the queue, asked for every
// 1.5 s; once its turn has come the transaction completes (here for a QTS
// client, else on the answer of the kind's "Complete" service), moving the
// reserved amount and the balance. A pending ticket can be rolled back, and
// a request the limits block shows as a game-load failure.
#include <cstdlib>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "lobbykit/config/configmainxrs.h"
#include "xml/paramio.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.tournament")

constexpr unsigned long kQueuePollMs = 1500;

// The transactions' kinds and their messages.
enum Kind { kRegistration = 0, kRebuy = 1, kWithdraw = 2 };
// Indexed by Kind, so the order here must follow the enum's values. The same numbers go to the
// server as request_type and come back in the queue's answer.
const char* const kFailed[] = {"TournamentBusiness.TournamentRegistration.Failed",
                               "TournamentBusiness.TournamentRebuy.Failed",
                               "TournamentBusiness.TournamentWithdraw.Failed"};

// The kind in the queue's answer comes from the server, and kFailed and CompletionService index
// their arrays with it unchecked. OnQueuePosAnswer therefore has to ask this first.
bool IsKind(long kind) { return kind == kRegistration || kind == kRebuy || kind == kWithdraw; }

// The value of the key under the answer's root, from the root's cursor on.
template <class T>
bool Read(zr::xml::ParamIO& answer, const char* service, const char* key, T& value) {
    // The key's path is the service's name and the key joined by the separator the answer was made
    // with, for example "APPMODTournament.GetQueuePos:queue_pos". The name in the Service is thus
    // also the root of its answer.
    return answer.read((std::string(service) + ":" + key).c_str(), value);
}

std::string Text(const xmoney& amount) { return amount.ToString(-1, -1, xmoney::ROUND_NONE); }

}  // namespace

// In each of these records the second field is the timer that stands for an unanswered request.
// The senders look at that timer first, so a service has one request out at a time.
const TournamentBusiness::Service TournamentBusiness::kQueueService{
    "APPMODTournament.GetQueuePos", kWaitingForQueuePos, "Requesting tournament get queue position",
    "WaitingForQueuePos", kFailed[kRegistration]};
const TournamentBusiness::Service TournamentBusiness::kCompleteRegistrationService{
    "APPMODTournament.CompleteRegistration", kWaitingForRegistrationDone, "Requesting tournament registration",
    "WaitingForRegistrationDone", kFailed[kRegistration]};
const TournamentBusiness::Service TournamentBusiness::kCompleteRebuyService{
    "APPMODTournament.CompleteRebuy", kWaitingForRebuyDone, "Requesting tournament rebuy", "WaitingForRebuyDone",
    kFailed[kRebuy]};
const TournamentBusiness::Service TournamentBusiness::kCompleteWithdrawService{
    "APPMODTournament.CompleteWithdraw", kWaitingForWithdrawDone, "Requesting tournament withdraw",
    "WaitingForWithdrawDone", kFailed[kWithdraw]};
const TournamentBusiness::Service TournamentBusiness::kRollbackService{
    "APPMODTournament.Rollback", kWaitingForRollback, "Requesting tournament rollback", "WaitingForRollback",
    "TournamentBusiness.TournamentRollback.Failed"};

// ---- the player's requests ----

bool TournamentBusiness::RequestTournamentRegistration(long id, bool flag) {
    return Player::Instance().TournamentRegistration(id, flag);
}

bool TournamentBusiness::RequestTournamentRebuy(long id, bool flag) {
    return Player::Instance().TournamentRebuy(id, flag);
}

bool TournamentBusiness::RequestTournamentWithdraw(long id) { return Player::Instance().TournamentWithdraw(id); }

// The arguments are the tournament id and then the ticket id. Without arguments nothing changes
// and a queue already being polled goes on. The three values kept here are what GetQueuePos sends
// with each poll, and there is one set of them, so a new transaction replaces the one before.
void TournamentBusiness::StartQueue(int kind, const ArgumentList& arguments) {
    if (arguments.empty()) return;
    m_transactionTournamentId = std::strtol(arguments[0].c_str(), nullptr, 10);
    // A missing ticket id clears the old one; otherwise the polls and a rollback would name the
    // previous transaction's ticket.
    m_ticketId = arguments.size() > 1 ? arguments[1] : std::string();
    m_transactionKind = kind;
    // Started last, when the id, ticket and kind that the poll sends are in place.
    m_machine.timers[kGetQueuePos].Start(kQueuePollMs, -1);
}

void TournamentBusiness::OnTournamentRegistrationDone(const ArgumentList& a) { StartQueue(kRegistration, a); }
void TournamentBusiness::OnTournamentRebuyDone(const ArgumentList& a) { StartQueue(kRebuy, a); }
void TournamentBusiness::OnTournamentWithdrawDone(const ArgumentList& a) { StartQueue(kWithdraw, a); }

void TournamentBusiness::OnTournamentRegistrationFailed(const ArgumentList&) { Publish(kFailed[kRegistration]); }
void TournamentBusiness::OnTournamentRebuyFailed(const ArgumentList&) { Publish(kFailed[kRebuy]); }
void TournamentBusiness::OnTournamentWithdrawFailed(const ArgumentList&) { Publish(kFailed[kWithdraw]); }

void TournamentBusiness::OnTournamentRegistrationTooMany(const ArgumentList&) {
    Publish("TournamentBusiness.TournamentRegistration.TooMany");
}

void TournamentBusiness::OnTournamentRegistrationLocked(const ArgumentList& a) { PublishLocked(false, a); }
void TournamentBusiness::OnTournamentRebuyLocked(const ArgumentList& a) { PublishLocked(true, a); }

// Both handlers for a blocked request end here. The notice carries the reason and up to two of the
// arguments received, and the two flags tell OnGameLoadFailed that a blocked request stands behind
// it and which sort it was.
void TournamentBusiness::PublishLocked(bool rebuy, const ArgumentList& arguments) {
    msgcoord::Message notice("GameExecuter.GameLoadFailed");
    notice.AddArgument(std::string("PPLimitExceededOnTournament"));
    if (!arguments.empty()) notice.AddArgument(arguments[0]);
    if (arguments.size() > 1) notice.AddArgument(arguments[1]);
    Publish(notice);
    m_lockedNoticePending = true;
    m_lockedDuringRebuy = rebuy;
}

void TournamentBusiness::OnGameLoadFailed(const ArgumentList&) {
    // Game loads also fail for other reasons. Without a blocked request on record the message is
    // left alone, so an ordinary failure neither closes a dialog nor ends a tournament game.
    if (!m_lockedNoticePending) return;
    // A blocked registration, or a rebuy asked for outside a running tournament game, has no game
    // to leave; closing the request's dialog is enough.
    if (!m_lockedDuringRebuy || !m_playingTournament) {
        Publish("TournamentView.RequestFailedDialog.Closed");
    } else {
        // A rebuy blocked during the game: the player leaves it, and the
        // tournament lobby opens once it has stopped.
        Publish("CasinoMenu.ExitCasino");
        // OnTournamentGameStopped reads this and shows the lobby. As m_playingTournament is
        // cleared too, a later OnTournamentGameExit does not run GameExit, which would show the
        // view for the tournament's id as well.
        m_lobbyPending = true;
        m_playingTournament = false;
        m_currentTournamentId = 0;
    }
    // Held until now because OnTournamentGameStartFailed tests it to keep the tournament's id and
    // playing state alive while the notice is open.
    m_lockedDuringRebuy = false;
    m_lockedNoticePending = false;
}

// ---- the queue ----

void TournamentBusiness::GetQueuePos() {
    // The previous poll is still unanswered. When an answer takes longer than the 1.5 s between
    // ticks, this tick is dropped, so requests do not pile up.
    if (m_machine.timers[kWaitingForQueuePos].IsActive()) return;
    Ask(kQueueService, {{"tournament_id", std::to_string(m_transactionTournamentId)},
                        {"cust_id", std::to_string(Player::Instance().GetId())},
                        {"ticket_id", m_ticketId},
                        {"request_type", std::to_string(m_transactionKind)}});
}

// Checks for the answer to the last poll. A failure or a server that is down ends the polling;
// with the server down the kind is dropped as well, to -1, which is no Kind. While there is no
// result yet nothing is done and the next tick looks again.
void TournamentBusiness::WaitingForQueuePos() {
    zr::xml::ParamIO answer(":");
    switch (Poll(kQueueService, answer)) {
    case Polled::kFailed: m_machine.timers[kGetQueuePos].Stop(); break;
    case Polled::kServerDown:
        m_transactionKind = -1;
        m_machine.timers[kGetQueuePos].Stop();
        break;
    case Polled::kAnswer: OnQueuePosAnswer(answer); break;
    default: break;
    }
}

// The position decides what happens. With 3 the position is published and polling goes on; with 0
// the ticket's turn has come and the transaction is completed; with -1 polling stops and the
// failure message of the answer's kind goes out.
void TournamentBusiness::OnQueuePosAnswer(zr::xml::ParamIO& answer) {
    const char* service = kQueueService.name;
    long id = 0;
    // A missing id keeps the queue polling; an unknown tournament ends it.
    if (!AnsweredId(answer, kQueueService, id)) return;
    if (!m_tournaments.count(id)) {
        Logger().Error("WaitingForQueuePos(): Tournament not found.");
        PublishWithId(kFailed[kRegistration], id);
        m_machine.timers[kGetQueuePos].Stop();
        return;
    }
    long position = 0;
    // An unreadable position is reported, but the timer is left running, so the next poll can
    // still bring a usable one.
    if (!Read(answer, service, "queue_pos", position)) {
        Logger().Error("WaitingForQueuePos(): Failed to retrieve queue position.");
        Publish(kFailed[kRegistration]);
        return;
    }
    if (position > 0) {
        PublishWithId("TournamentBusiness.QueuePos", position);
        return;
    }
    // Stopped before anything is completed. Another poll would find the same ticket at its turn
    // and complete the transaction a second time, moving the reserved amount twice.
    m_machine.timers[kGetQueuePos].Stop();
    // Starts outside Kind, so that it cannot be taken for a registration, which is 0.
    long type = -1;
    long playerStatus = 0;
    long playerId = 0;
    if (!Read(answer, service, "request_type", type)) {
        // Without its kind the ticket's turn cannot be taken.
        Logger().Error("WaitingForQueuePos(): Failed to retrieve request type.");
        PublishWithId(kFailed[kRegistration], id);
        return;
    }
    Read(answer, service, "player_status", playerStatus);
    Read(answer, service, "player_id", playerId);
    // Must come before type is used as an index below. An unknown kind ends here with the queue
    // already stopped.
    if (!IsKind(type)) return;
    if (position < 0) {
        PublishWithId(kFailed[type], id);
        return;
    }
    // For a withdrawal a player status of 1 counts as a refusal even though the ticket's turn has
    // come, so the entry and the amounts stay as they are.
    if (type == kWithdraw && playerStatus == 1) {
        PublishWithId(kFailed[kWithdraw], id);
        return;
    }
    // Other clients need a second request: HandleTransaction sends it and OnCompletionAnswer runs
    // the same Finish methods later. A QTS client finishes at once with the status and player id
    // from the queue's answer.
    if (!ConfigMainXrs::Instance().IsQTSClient()) {
        HandleTransaction(static_cast<int>(type), id);
        return;
    }
    // IsKind has let through three values, so the default case is the withdrawal.
    switch (type) {
    case kRegistration: FinishTournamentRegistration(id, static_cast<int>(playerStatus), playerId); break;
    case kRebuy: FinishTournamentRebuy(id, static_cast<int>(playerStatus)); break;
    default: FinishTournamentWithdraw(id, static_cast<int>(playerStatus)); break;
    }
}

// ---- completion ----

const TournamentBusiness::Service& TournamentBusiness::CompletionService(int kind) {
    // In the order of Kind. The index is not checked, so a caller must pass 0, 1 or 2.
    static const Service* const kServices[] = {&kCompleteRegistrationService, &kCompleteRebuyService,
                                               &kCompleteWithdrawService};
    return *kServices[kind];
}

void TournamentBusiness::HandleTransaction(int kind, long id) {
    const Service& service = CompletionService(kind);
    // A completion of this kind is still waiting for its answer; a second one is not sent.
    if (m_machine.timers[service.timer].IsActive()) return;
    // When Ask returns false the kind's failure is published here. Otherwise the outcome arrives
    // through the matching WaitingFor method.
    if (!Ask(service, {{"tournament_id", std::to_string(id)}, {"cust_id", std::to_string(Player::Instance().GetId())}})) {
        Publish(kFailed[kind]);
    }
}

// Unlike WaitingForQueuePos, this has no polling to stop on a failure, since OnQueuePosAnswer
// stopped the queue's timer before the completion was asked for. The same holds for the rebuy and
// the withdrawal below.
void TournamentBusiness::WaitingForRegistrationDone() {
    zr::xml::ParamIO answer(":");
    if (Poll(kCompleteRegistrationService, answer) == Polled::kAnswer) OnCompletionAnswer(kRegistration, answer);
}

void TournamentBusiness::WaitingForRebuyDone() {
    zr::xml::ParamIO answer(":");
    if (Poll(kCompleteRebuyService, answer) == Polled::kAnswer) OnCompletionAnswer(kRebuy, answer);
}

void TournamentBusiness::WaitingForWithdrawDone() {
    zr::xml::ParamIO answer(":");
    if (Poll(kCompleteWithdrawService, answer) == Polled::kAnswer) OnCompletionAnswer(kWithdraw, answer);
}

// Takes the answer of the second request to the Finish method of its kind. A rebuy and a
// withdrawal need the id and the status, and FinishingEntry deals with an unknown tournament; a
// registration also needs the player id the server gave.
void TournamentBusiness::OnCompletionAnswer(int kind, zr::xml::ParamIO& answer) {
    const Service& service = CompletionService(kind);
    long id = 0;
    long playerStatus = 0;
    long playerId = 0;
    if (kind != kRegistration) {
        if (!AnsweredId(answer, service, id)) return;
        Read(answer, service.name, "player_status", playerStatus);
        if (kind == kRebuy) {
            FinishTournamentRebuy(id, static_cast<int>(playerStatus));
        } else {
            FinishTournamentWithdraw(id, static_cast<int>(playerStatus));
        }
        return;
    }
    // An unknown tournament has failed here; the finish is not tried.
    TournamentInfo* entry = AnsweredTournament(answer, service, id);
    if (!entry) return;
    Read(answer, service.name, "player_status", playerStatus);
    Read(answer, service.name, "player_id", playerId);
    // FinishTournamentRegistration sets both fields again, because a QTS client gets there without
    // passing through here.
    entry->playerStatus = playerStatus;
    entry->playerId = playerId;
    FinishTournamentRegistration(id, static_cast<int>(playerStatus), playerId);
}

// On an unknown id this has already logged and published the kind's failure, so a caller given
// nullptr just returns. The pointer leads into m_tournaments and must not be kept beyond the
// entry's life there.
TournamentInfo* TournamentBusiness::FinishingEntry(const char* operation, int kind, long id) {
    auto found = m_tournaments.find(id);
    if (found != m_tournaments.end()) return &found->second;
    Logger().Error("%s(): Tournament not found.", operation);
    PublishWithId(kFailed[kind], id);
    return nullptr;
}

void TournamentBusiness::FinishTournamentRegistration(long id, int playerStatus, long playerId) {
    TournamentInfo* found = FinishingEntry("FinishTournamentRegistration", kRegistration, id);
    if (!found) return;
    TournamentInfo& entry = *found;
    Player& player = Player::Instance();
    // No position yet. UpdateTournamentInfo reads 0 or -1 as none.
    entry.ownPosition = -1;
    entry.playerStatus = playerStatus;
    entry.playerId = playerId;
    // A tournament with a minimum of rounds ranks the player below all
    // until he has played them.
    const xmoney chips = entry.minRounds != 0 ? xmoney(-1L) : entry.startChips;
    // With minRounds 20 the player enters the standings with -1 chips; with minRounds 0 and 1000
    // starting chips he enters with 1000. UpdateStandings shows another player's -1 as a dash.
    entry.AddResult(playerId, chips, 0);
    entry.SetPlayerName(playerId, player.GetNickname());
    entry.qualified = false;
    // The amount reserved for the entry is released: a buy-in of 10 and a fee of 1 take 11 off it.
    // The balance is asked for afterwards, so the new figures follow the change.
    player.ReduceQtsReservedAmount(entry.buyinLocal + entry.feeLocal);
    PublishWithId("TournamentBusiness.TournamentRegistration.Success", id);
    PublishWithId("TournamentBusiness.TournamentResults.Success", id);
    player.RequestBalanceInfo(false, false, false);
}

void TournamentBusiness::FinishTournamentRebuy(long id, int playerStatus) {
    TournamentInfo* found = FinishingEntry("FinishTournamentRebuy", kRebuy, id);
    if (!found) return;
    TournamentInfo& entry = *found;
    // Stored before the check, so the entry shows the server's status after a refused rebuy too.
    entry.playerStatus = playerStatus;
    // A status of 2 is the one that confirms a rebuy. With any other the reserved amount and the
    // balance are not touched.
    if (playerStatus != 2) {
        PublishWithId(kFailed[kRebuy], id);
        return;
    }
    Player& player = Player::Instance();
    player.ReduceQtsReservedAmount(entry.rebuyBuyinLocal + entry.rebuyFeeLocal);
    PublishWithId("TournamentBusiness.TournamentRebuy.Success", id);
    player.RequestBalanceInfo(false, false, false);
    RequestTournamentInfo(id);
    // The rebuy's answer brings no chip count. This flag makes OnTournamentInfoSuccess pass on the
    // stack from the tournament information just requested.
    m_rebuyDone = true;
}

// Tournament information also arrives from the regular refresh of a running game, and without a
// finished rebuy it is ignored here. Information about another tournament leaves the flag set, so
// the right answer can still be used.
void TournamentBusiness::OnTournamentInfoSuccess(const ArgumentList& arguments) {
    if (!m_rebuyDone || arguments.empty()) return;
    if (std::strtol(arguments[0].c_str(), nullptr, 10) != m_currentTournamentId) return;
    auto found = m_tournaments.find(m_currentTournamentId);
    if (found != m_tournaments.end()) {
        TournamentInfo& entry = found->second;
        entry.MovePlayerInStandings(entry.chipStack);
        msgcoord::Message balance("LobbyGameInterface.UpdateLobbyBalance");
        balance.AddArgument(Text(entry.chipStack));
        Publish(balance);
        // The tournament still runs, so the hold a reconnect puts on the end dialog is lifted and
        // UpdateTournamentInfo may show it once the time is up.
        if (entry.tournamentEnd >= GetServerTime()) m_reconnected = false;
    }
    m_rebuyDone = false;
}

void TournamentBusiness::FinishTournamentWithdraw(long id, int playerStatus) {
    TournamentInfo* found = FinishingEntry("FinishTournamentWithdraw", kWithdraw, id);
    if (!found) return;
    TournamentInfo& entry = *found;
    entry.playerStatus = playerStatus;
    // Uses the player id stored at registration, so the entry's playerId must still be set at this
    // point.
    entry.RemovePlayer(entry.playerId);
    // The refund: a reserved amount grows by what the entry cost.
    Player& player = Player::Instance();
    // A negative reduction: with a buy-in of 10 and a fee of 1 the argument is -11, which raises
    // the reserved amount by 11 and undoes what FinishTournamentRegistration took off.
    player.ReduceQtsReservedAmount(xmoney() - (entry.buyinLocal + entry.feeLocal));
    PublishWithId("TournamentBusiness.TournamentWithdraw.Success", id);
    PublishWithId("TournamentBusiness.TournamentResults.Success", id);
    player.RequestBalanceInfo(false, false, false);
}

// ---- rollback ----

bool TournamentBusiness::TryCancelRequest() {
    // The true below says that the request was taken, not that the rollback succeeded. The outcome
    // comes later as a TournamentRollback.OK or Error message.
    RequestRollback();
    return true;
}

void TournamentBusiness::RequestRollback() {
    if (m_machine.timers[kWaitingForRollback].IsActive()) return;
    // The ticket and kind are those StartQueue kept, so the rollback concerns the latest
    // transaction.
    Ask(kRollbackService, {{"ticket_id", m_ticketId}, {"request_type", std::to_string(m_transactionKind)}});
}

void TournamentBusiness::WaitingForRollback() {
    zr::xml::ParamIO answer(":");
    if (Poll(kRollbackService, answer) == Polled::kAnswer) OnRollbackAnswer(answer);
}

void TournamentBusiness::OnRollbackAnswer(zr::xml::ParamIO& answer) {
    long result = 0;
    Read(answer, kRollbackService.name, "result", result);
    // A result of 0 is the refusal and any other value the success. After a refusal the queue's
    // timer is not touched, so a waiting ticket keeps its place and is polled further.
    if (result == 0) {
        Publish("TournamentBusiness.TournamentRollback.Error");
        Logger().Error("OnTournamentRollbackError().");
        return;
    }
    Publish("TournamentBusiness.TournamentRollback.OK");
    Logger().Info("OnTournamentRollbackOK().");
    // The ticket no longer exists for the server, so it must not be asked for again.
    m_machine.timers[kGetQueuePos].Stop();
    if (m_playingTournament) Publish("CasinoMenu.ExitCasino");
}

}  // namespace common
