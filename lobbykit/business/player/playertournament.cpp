// common::Player: the tournament transactions' first stage. Registering,
// buying back in and withdrawing each send one item on the information
// node; the user process answers with a status, the tournament id and a
// ticket id, or refuses (limits locked, too many registrations).
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.player")

// The longest status and ticket id of a reply, and the longest limit text
// of a "LockedLimits" item.
constexpr long kReplyTextMax = 1024;
constexpr long kLimitTextMax = 32;

}  // namespace

bool Player::TournamentRegistration(long tournamentId, bool flag) {
    if (!CheckLoggedIn("TournamentRegistration")) return false;
    return SendInfoNodeRequest(Waiting::TournamentRegistration, SendTexts::Of("TournamentRegistration"),
                               [&](CNDRX& items) {
                                   return ndrx::NewItem(items, "TournamentRegistration", tournamentId, flag) != 0;
                               });
}

bool Player::TournamentWithdraw(long tournamentId) {
    if (!CheckLoggedIn("TournamentWithdraw")) return false;
    return SendInfoNodeRequest(
        Waiting::TournamentWithdraw, SendTexts::Of("TournamentWithdraw"),
        [&](CNDRX& items) { return ndrx::NewItem(items, "TournamentWithdraw", tournamentId) != 0; });
}

bool Player::TournamentRebuy(long tournamentId, bool flag) {
    if (!CheckLoggedIn("TournamentRebuy")) return false;
    return SendInfoNodeRequest(
        Waiting::TournamentRebuy, SendTexts::Of("TournamentRebuy"),
        [&](CNDRX& items) { return ndrx::NewItem(items, "TournamentRebuy", tournamentId, flag) != 0; });
}

void Player::WaitForTournamentReply(Waiting waiting, const char* item, bool lockable, bool tooMany) {
    const std::string prefix = std::string("Player.") + item;
    auto failed = [&](const std::string& status) {
        msgcoord::Message message(prefix + ".Failed");
        message.AddArgument(status);
        Publish(message);
    };
    PollInfoNodeReply(
        waiting, item,
        [&](CNDRX& reply) {
            // The item counts only when read whole: a status without the
            // ticket it stands for is no answer.
            char status[kReplyTextMax + 1] = "";
            char ticket[kReplyTextMax + 1] = "";
            long tournamentId = 0;
            if (!reply.GetItem(nullptr, KSTRING, kReplyTextMax, status, KLONG, &tournamentId, KSTRING, kReplyTextMax,
                               ticket, KEND)) {
                Logger().Error("WaitingFor%s(): Unable to read the reply.", item);
                failed("unknown");
                return;
            }
            const std::string text = status;
            if (text == "OK") {
                msgcoord::Message done(prefix + ".Done");
                done.AddArgument(std::to_string(tournamentId));
                done.AddArgument(ticket);
                Publish(done);
                return;
            }
            if (lockable && text == "LOCKED") {
                char limits[3][kLimitTextMax + 1] = {};
                if (reply.GetItem("LockedLimits", KSTRING, kLimitTextMax, limits[0], KSTRING, kLimitTextMax,
                                  limits[1], KSTRING, kLimitTextMax, limits[2], KEND)) {
                    msgcoord::Message locked(prefix + ".Locked");
                    for (const char* limit : limits) locked.AddArgument(limit);
                    Publish(locked);
                    return;
                }
            }
            if (tooMany && text == "TOOMANYREGISTRATIONS") {
                msgcoord::Message refused(prefix + ".TooManyRegistrations");
                refused.AddArgument(std::to_string(tournamentId));
                Publish(refused);
                return;
            }
            failed(text);
        },
        false, [&] { failed("unknown"); });
}

void Player::WaitingForTournamentRegistration() {
    WaitForTournamentReply(Waiting::TournamentRegistration, "TournamentRegistration", true, true);
}

void Player::WaitingForTournamentWithdraw() {
    WaitForTournamentReply(Waiting::TournamentWithdraw, "TournamentWithdraw", false, false);
}

void Player::WaitingForTournamentRebuy() {
    WaitForTournamentReply(Waiting::TournamentRebuy, "TournamentRebuy", true, false);
}

}  // namespace common
