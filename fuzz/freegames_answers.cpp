// Arbitrary application-server answers to free games: the offers' answer
// (any count, runs with fields missing or doubled, any values) and the
// activation's answer, read the way the state machine hands them over.
//
// Input: one byte that picks the answer (even: the offers, odd: the
// activation), then the XML of the answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/games/freegames.h"
#include "tests/lobbykit/freegamespeer.h"
#include "tests/support/threadrecord.h"
#include "xml/paramio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureThreadRecord();
    if (size < 1) return 0;
    static common::FreeGamesBusiness* games = [] {
        auto* made = new common::FreeGamesBusiness;
        made->Init();
        return made;
    }();
    zr::xml::ParamIO answer(":");
    answer.readString(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (data[0] % 2 == 0) {
        common::FreeGamesTestPeer::OnOffers(*games, answer);
        if (games->GetOffers().size() > static_cast<size_t>(common::FreeGamesBusiness::kMaxOffers)) __builtin_trap();
        for (size_t i = 1; i < games->GetOffers().size(); ++i) {
            if (games->GetOffers()[i - 1].status < games->GetOffers()[i].status) __builtin_trap();
        }
    } else {
        common::FreeGamesTestPeer::OnActivation(*games, answer);
    }
    // The messages go nowhere; the queue must not grow.
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
