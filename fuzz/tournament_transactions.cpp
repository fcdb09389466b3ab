// Arbitrary application-server answers to the tournament transactions: the
// queue position, the three completions and the rollback, read the way the
// polling hands them over (the server-down check first). Two tournaments
// (ids 1 and 2, the second with standings) stand in the map afresh for
// every input; the completion services and the details request count as
// waiting, so that nothing goes out.
//
// Input: one byte that picks the answer (its value modulo 5: queue,
// registration, rebuy, withdraw, rollback; bit 3 sets the playing flag),
// then the XML of the answer.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "tests/lobbykit/tournamentpeer.h"
#include "tests/support/threadrecord.h"
#include "xml/paramio.h"

namespace {

using common::TournamentBusiness;
using Peer = common::TournamentBusinessTestPeer;

std::map<long, TournamentInfo> Tournaments() {
    std::map<long, TournamentInfo> map;
    for (long id : {1L, 2L}) {
        TournamentInfo& info = map[id];
        info.tournamentId = id;
        info.minRounds = id == 1 ? 0 : 5;
        info.startChips = xmoney(1000L);
        info.buyinLocal = xmoney(5L);
        info.feeLocal = xmoney(1L);
        info.playerId = 7;
        info.playerStatus = 2;
    }
    for (long player : {5L, 7L, 9L}) map[2].AddResult(player, xmoney(100L * player), 0);
    return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureThreadRecord();
    if (size < 1) return 0;
    static TournamentBusiness* business = [] {
        auto* made = new TournamentBusiness;
        for (int timer : {TournamentBusiness::kWaitingForRegistrationDone, TournamentBusiness::kWaitingForRebuyDone,
                          TournamentBusiness::kWaitingForWithdrawDone, TournamentBusiness::kWaitingForTournamentInfo}) {
            Peer::Timer(*made, timer).Start(100, -1);
        }
        return made;
    }();
    static const char* kServices[] = {"APPMODTournament.GetQueuePos", "APPMODTournament.CompleteRegistration",
                                      "APPMODTournament.CompleteRebuy", "APPMODTournament.CompleteWithdraw",
                                      "APPMODTournament.Rollback"};
    Peer::Tournaments(*business) = Tournaments();
    Peer::SetCurrent(*business, 2, (data[0] & 8) != 0);
    const int kind = data[0] % 5;
    zr::xml::ParamIO answer(":");
    answer.readString(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!Peer::ServerDownCheck(*business, kServices[kind], answer)) {
        switch (kind) {
        case 0: Peer::QueuePos(*business, answer); break;
        case 4: Peer::Rollback(*business, answer); break;
        default: Peer::Completion(*business, kind - 1, answer); break;
        }
    }
    // Every tournament stays under its own id, its standings whole.
    for (const auto& [id, info] : business->GetTournaments()) {
        if (info.tournamentId != id) __builtin_trap();
        if (info.standingIds.size() != info.standingChips.size()) __builtin_trap();
    }
    // The messages go to the business's own handlers; the queue must not grow.
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
