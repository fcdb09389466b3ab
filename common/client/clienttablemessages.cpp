// The messages a client table subscribes to: the tournament's end, rebuy
// and forced leave, the cashier, the notice that the bet buttons are off
// (shown once per table), and the player's new session and reality-check
// limits, which go on to the table's server.
#include <charconv>
#include <cstdint>
#include <string>

#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "common/client/clienttablebase.h"
#include "common/client/clienttablelog.h"
#include "common/client/clienttableutil.h"
#include "common/history/playerhistorydll.h"
#include "common/server/nodesend.h"
#include "common/table/tableprotocol.h"

using namespace protocol;
using servertable::SendTo;

namespace {

// The first argument as a number of minutes: decimal digits only, within
// 32 bits.
bool ReadMinutes(const msgcoord::Message::ArgumentList& arguments, unsigned long& minutes) {
    // Missing or empty text is refused here. The out value is written only on success, so after a
    // refusal the caller's variable is as it was.
    if (arguments.empty() || arguments[0].empty()) return false;
    const std::string& text = arguments[0];
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: "60" gives 60, while "60m" stops at the m and is refused.
    // "-5" and " 60" fail at their first character, and 4294967296 no longer fits in 32 bits.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    minutes = value;
    return true;
}

bool IsPracticeOrTournament(long mode) { return mode == 3 || mode == 4 || mode == 5; }

}  // namespace

// Two pairs share a handler: a cancelled tournament counts as an ended one, and no rounds left is
// treated like out of money. The hookup has to exist before this runs.
void CClientTableBase::SubscribeMessages() {
    hookup->Subscribe("TournamentBusiness.TournamentEnded", &CClientTableBase::OnTournamentEnded);
    hookup->Subscribe("TournamentBusiness.TournamentCancelled", &CClientTableBase::OnTournamentEnded);
    hookup->Subscribe("TournamentBusiness.TournamentNoRoundsLeft", &CClientTableBase::OnTournamentRebuyMode);
    hookup->Subscribe("TournamentBusiness.TournamentOutOfMoney", &CClientTableBase::OnTournamentRebuyMode);
    hookup->Subscribe("TournamentBusiness.TournamentForceLeave", &CClientTableBase::OnTournamentForceLeave);
    hookup->Subscribe("CashierLauncher.Launch", &CClientTableBase::OnCashierOpen);
    hookup->Subscribe("CashierLauncher.Stop", &CClientTableBase::OnCashierClose);
    hookup->Subscribe("TournamentBusiness.TournamentRebuy.Success", &CClientTableBase::OnTournamentRebuyDone);
    hookup->Subscribe("ButtonsDisabledDialog.Open", &CClientTableBase::OnButtonsDisabledInfoOpen);
    hookup->Subscribe("Player.PP.SessionLimitUpdated", &CClientTableBase::OnSessionLimitUpdated);
    hookup->Subscribe("Player.PP.RealityCheckUpdated", &CClientTableBase::OnRealityCheckUpdated);
}

// The flag set here is one of the three conditions that OnTournamentForceLeave tests for leaving
// at once.
void CClientTableBase::OnTournamentEnded(const ArgumentList&) {
    tournamentEnded = 1;
    DisableSlotAllocButtons();
}

void CClientTableBase::OnTournamentRebuyMode(const ArgumentList&) {
    inRebuyMode = 1;
    DisableSlotAllocButtons();
}

void CClientTableBase::OnTournamentForceLeave(const ArgumentList&) {
    // All three conditions must hold for the immediate exit. With tournamentEnded 1 but
    // inTournamentBonusGame 0, for instance, the table leaves through SendLeaveMsg instead.
    if (!(IsPlayingTournament() && tournamentEnded && inTournamentBonusGame)) {
        SendLeaveMsg();
        return;
    }
    // The tournament is over while the player plays its bonus game: the
    // table goes at once, without waiting for the server's exit signal.
    playerHistory.reset();
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddSeatRequest(out, kDeAllocateSlot, playerId, -1); })) {
        ClientTableLog().Error("CClientTableBase::OnTournamentForceLeave: Couldn't send DeAllocateSlot");
        return;
    }
    // These change only once the request has gone out; after a failed send the table still counts
    // as joined.
    joined = 0;
    exitState = 3;
}

void CClientTableBase::OnCashierOpen(const ArgumentList&) { inCashier = 1; }

void CClientTableBase::OnCashierClose(const ArgumentList&) { inCashier = 0; }

void CClientTableBase::OnTournamentRebuyDone(const ArgumentList&) {
    inRebuyMode = 0;
    seatWish = 3;
    // OnTournamentRebuyMode disabled the seat buttons. They are enabled here only if the seat
    // request could not be sent, so that the player can choose a seat by hand.
    if (!SendWantAlloc()) EnableSlotAllocButtons();
}

void CClientTableBase::OnButtonsDisabledInfoOpen(const ArgumentList& arguments) {
    const xmoney ownLimit = GetBetLimit(GetIndex(nullptr));
    xmoney limit = ownLimit;
    std::string given;
    if (msgcoord::Message::GetArgument(given, arguments, 0)) limit = xmoney(given.c_str());
    // The test is on the table's own limit, even when the message brought another: with an own
    // limit of 0 and a given 50, nothing is published. The flag is set only after publishing, so a
    // message refused here does not use up the one showing.
    if (buttonsDisabledShown || IsPracticeOrTournament(playMode()) || !(ownLimit > 0L)) return;
    clienttable::Publish("ClientGame.ButtonsDisabledDialog.Open", limit);
    buttonsDisabledShown = 1;
}

void CClientTableBase::OnSessionLimitUpdated(const ArgumentList& arguments) {
    SendNewLimit(kSetSessionLimit, arguments);
}

void CClientTableBase::OnRealityCheckUpdated(const ArgumentList& arguments) {
    SendNewLimit(kSetRealityCheck, arguments);
}

void CClientTableBase::SendNewLimit(const char* label, const ArgumentList& arguments) {
    unsigned long minutes = 0;
    // Without a player node, or with an argument that is not a plain number, the update is dropped
    // without a log entry. The label alone tells the server which of the two limits is meant.
    if (!playerNode || !ReadMinutes(arguments, minutes)) return;
    if (!SendTo(playerNode, 0, [&](CNDRX& out) { return AddPlayerRequest(out, playerId, label, kNewLimit, minutes); }))
        ClientTableLog().Error("CClientTableBase: Couldn't send %s", label);
}
