// Arbitrary application-server answers to the tournament business: the
// list, details, names, results and time-out answers, read the way the
// polling hands them over (the server-down check first, as it runs for the
// answers but the time-out's).
//
// Input: one byte that picks the answer (its value modulo 5: list, details,
// names, results, time-out), then the XML of the answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "tests/lobbykit/tournamentpeer.h"
#include "tests/support/threadrecord.h"
#include "xml/paramio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureThreadRecord();
    if (size < 1) return 0;
    using Peer = common::TournamentBusinessTestPeer;
    static common::TournamentBusiness* business = new common::TournamentBusiness;
    static const char* kServices[] = {"APPMODTournament.GetAvailableTournaments", "APPMODTournament.GetTournamentInfo",
                                      "APPMODTournament.GetPlayerNames", "APPMODTournament.GetTournamentResult",
                                      "APPMODTournament.ServerDownTimeout"};
    const int kind = data[0] % 5;
    zr::xml::ParamIO answer(":");
    answer.readString(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (kind == 4 || !Peer::ServerDownCheck(*business, kServices[kind], answer)) {
        switch (kind) {
        case 0: Peer::List(*business, answer); break;
        case 1: Peer::Info(*business, answer); break;
        case 2: Peer::Names(*business, answer); break;
        case 3: Peer::Results(*business, answer); break;
        default: Peer::Timeout(*business, answer); break;
        }
    }
    // Every tournament kept is filed under its own id.
    for (const auto& [id, info] : business->GetTournaments()) {
        if (info.tournamentId != id) __builtin_trap();
    }
    // The messages go nowhere; the queue must not grow.
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
