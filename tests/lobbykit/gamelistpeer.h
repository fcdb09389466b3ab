#pragma once
// common::GameListTestPeer: games of the test's own in the process's list.
#include "lobbykit/business/gamelist.h"

namespace common {

class GameListTestPeer {
public:
    static void Add(GameList& list, GamestxtCFVModule* game) { list.m_games.push_back(game); }
    static void Clear(GameList& list) { list.m_games.clear(); }
};

}  // namespace common
