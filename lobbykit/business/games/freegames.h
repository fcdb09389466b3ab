#pragma once
// common::FreeGamesBusiness: the player's free-game offers (a number of
// free rounds of one game at fixed lines, credits per line and
// denomination, valid between two dates). It fetches them from the
// application server ("APPMODFreeGames.GetAvailableFreeGames"), keeps them
// sorted by status, highest first, and activates one on request
// ("APPMODFreeGames.ActivateOffer"); a successful activation tells the game
// executer to open the game ("GameExecuter.NewGame").
//
// Both exchanges go through the connection's one application-server
// request and are polled by the object's state machine from Tick, which the
// lobby's business tick calls every frame. Messages: "FreeGames.
// OffersUpdated" after each list, "FreeGames.OfferActivated" (free game id,
// result; for result 100 also the three player-protection texts) after each
// activation. Main thread only.
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/statemachine.h"

namespace zr {
namespace xml {
class ParamIO;
}  // namespace xml
}  // namespace zr

namespace common {

// One free-game offer.
struct LOBBYKIT_API FreeGameRound {
    int freeGameId = 0;
    int gameId = 0;
    std::string gameName;  // the game's show name in the game list
    std::string offerStart;
    std::string offerEnd;
    int roundCount = 0;
    int roundsLeft = 0;
    int status = 1;
    xmoney denomination{0L};
    int lineCount = 0;
    int creditsPerLine = 0;
};

class LOBBYKIT_API FreeGamesBusiness {
public:
    // An answer names at most this many offers; the rest are dropped.
    static constexpr int kMaxOffers = 10000;

    static FreeGamesBusiness& Instance();

    FreeGamesBusiness() = default;
    // A copy takes the offers and the state machine, bound to the copy.
    FreeGamesBusiness(const FreeGamesBusiness& other);
    FreeGamesBusiness& operator=(const FreeGamesBusiness& other);
    virtual ~FreeGamesBusiness() = default;

    // Binds the state machine, registers the states and makes idle current.
    void Init();
    // Runs the current state; true.
    bool Tick();

    // Asks for the player's offers; a failure is logged and keeps the state.
    void RequestFreeGameOffers();
    // Asks to activate the offer; a failure is logged and keeps the state.
    void ActivateFreeGame(int freeGameId);
    // The first offer with that id; the defaults when there is none.
    FreeGameRound GetOfferInformation(int freeGameId) const;
    const std::vector<FreeGameRound>& GetOffers() const { return m_offers; }

private:
    friend class FreeGamesTestPeer;

    bool Idle() { return true; }
    bool WaitingForOffers();
    bool WaitingForActivation();
    bool OnRequestFreeGameOffersResponse(zr::xml::ParamIO& answer);
    bool OnActivateFreeGameResponse(zr::xml::ParamIO& answer);
    // One poll of the service's answer, handed to onAnswer when it came.
    bool PollAnswer(const char* service, bool (FreeGamesBusiness::*onAnswer)(zr::xml::ParamIO&),
                    const char* errorText);

    zr2::common::StateMachine<FreeGamesBusiness> m_states;
    std::vector<FreeGameRound> m_offers;
};

}  // namespace common
