#pragma once
// common::FreeGamesTestPeer: free games' state and answer handlers for the
// tests and the fuzz target.
#include "lobbykit/business/games/freegames.h"
#include "xml/paramio.h"

namespace common {

class FreeGamesTestPeer {
public:
    static int StateIndex(FreeGamesBusiness& games) { return games.m_states.GetStateIndex(); }
    static FreeGamesBusiness* Owner(const FreeGamesBusiness& games) { return games.m_states.GetOwner(); }
    static bool OnOffers(FreeGamesBusiness& games, zr::xml::ParamIO& answer) {
        return games.OnRequestFreeGameOffersResponse(answer);
    }
    static bool OnActivation(FreeGamesBusiness& games, zr::xml::ParamIO& answer) {
        return games.OnActivateFreeGameResponse(answer);
    }
};

}  // namespace common
