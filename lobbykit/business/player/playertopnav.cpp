// common::Player: the three short lists of the lobby's top navigation: the
// games the casino features, the games the player played last and the
// player's favourites. The server keeps the favourites and the recent
// games; every game start puts its game at the front of the recent ones.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.player")

// The longest result of a favourite change.
constexpr long kFavoriteResultLength = 1024;

long MaxRecentGames() { return std::max(0L, ConfigMainXrs::Instance().GetMaxRecentGames()); }
long MaxFavoriteGames() { return ConfigMainXrs::Instance().GetMaxFavoriteGames(); }

// The numbered items prefix1, prefix2, ... of the packet, in order, up to
// the first number that is missing, each holding one long. The packet's
// items are indexed once, so that items in any order cost one pass.
std::vector<int32_t> ReadNumberedItems(CNDRX& reply, const char* prefix) {
    const size_t prefixLength = std::strlen(prefix);
    // Each numbered item's value, or none when it cannot be read; the
    // first item of a name counts.
    std::unordered_map<std::string, std::optional<int32_t>> items;
    reply.MainChunk();
    for (long more = reply.FirstItem(); more; more = reply.NextItem(0)) {
        const char* keyword = reply.GetKeyword();
        if (!keyword || std::strncmp(keyword, prefix, prefixLength) != 0) continue;
        int32_t value = 0;
        items.emplace(keyword, ndrx::Get(reply, 0, value) ? std::optional<int32_t>(value) : std::nullopt);
    }
    std::vector<int32_t> values;
    for (size_t number = 1;; ++number) {
        const std::string name = prefix + std::to_string(number);
        auto item = items.find(name);
        if (item == items.end()) break;
        if (!item->second) {
            Logger().Error("%s: unreadable game id", name.c_str());
            break;
        }
        values.push_back(*item->second);
    }
    return values;
}

}  // namespace

// ---- the three lists ----

bool Player::RequestFeaturedGames() {
    if (TimerOf(Waiting::FeaturedGames).IsActive()) return false;
    return SendInfoNodeRequest(Waiting::FeaturedGames, SendTexts::Of("RequestFeaturedGames"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "GetFeaturedGames") != 0; });
}

bool Player::RequestRecentGames() {
    m_recentGames.clear();
    if (TimerOf(Waiting::RecentGames).IsActive()) return false;
    const long maximum = MaxRecentGames();
    return SendInfoNodeRequest(Waiting::RecentGames, SendTexts::Of("RequestRecentGames"), [maximum](CNDRX& items) {
        return ndrx::NewItem(items, "GetRecentPlayedGames", maximum) != 0;
    });
}

bool Player::RequestFavoriteGames() {
    m_favoriteGames.clear();
    if (TimerOf(Waiting::FavoriteGames).IsActive()) return false;
    const long maximum = MaxFavoriteGames();
    return SendInfoNodeRequest(Waiting::FavoriteGames, SendTexts::Of("RequestFavoriteGames"), [maximum](CNDRX& items) {
        return ndrx::NewItem(items, "GetFavoriteGames", maximum) != 0;
    });
}

void Player::PollGameList(Waiting waiting, const char* answer, const char* prefix, std::vector<int32_t>& list,
                          const char* done) {
    auto publish = [done] { Publish(msgcoord::Message(done)); };
    PollInfoNodeReply(
        waiting, answer,
        [&](CNDRX& reply) {
            list = ReadNumberedItems(reply, prefix);
            publish();
        },
        false,
        [&] {
            list.clear();
            publish();
        });
}

void Player::WaitingForFeaturedGames() {
    PollGameList(Waiting::FeaturedGames, "GetFeaturedGames", "Game", m_featuredGames, "Player.GetFeaturedGames.Done");
    // Sorted once published: the message is delivered later, so its
    // subscribers see the games in order of their ids.
    std::sort(m_featuredGames.begin(), m_featuredGames.end());
}

void Player::WaitingForRecentGames() {
    PollGameList(Waiting::RecentGames, "GetRecentPlayedGames", "PlayedGame", m_recentGames,
                 "Player.GetRecentPlayedGames.Done");
}

void Player::WaitingForFavoriteGames() {
    PollGameList(Waiting::FavoriteGames, "GetFavoriteGames", "Game", m_favoriteGames, "Player.GetFavoriteGames.Done");
}

// ---- the favourites ----

bool Player::IsGameFavorite(int gameId) const {
    return std::find(m_favoriteGames.begin(), m_favoriteGames.end(), gameId) != m_favoriteGames.end();
}

bool Player::AddFavoriteGame(int gameId) {
    if (IsGameFavorite(gameId)) return false;
    if (static_cast<long>(m_favoriteGames.size()) >= MaxFavoriteGames()) return false;
    if (TimerOf(Waiting::AddFavoriteGame).IsActive()) return false;
    return SendInfoNodeRequest(Waiting::AddFavoriteGame, SendTexts::Of("AddFavoriteGame"), [gameId](CNDRX& items) {
        return ndrx::NewItem(items, "AddFavoriteGame", static_cast<long>(gameId)) != 0;
    });
}

bool Player::RemoveFavoriteGame(int gameId) {
    if (!IsGameFavorite(gameId)) return false;
    if (TimerOf(Waiting::RemoveFavoriteGame).IsActive()) return false;
    if (!SendInfoNodeRequest(Waiting::RemoveFavoriteGame, SendTexts::Of("RemoveFavoriteGame"), [gameId](CNDRX& items) {
            return ndrx::NewItem(items, "RemoveFavoriteGame", static_cast<long>(gameId)) != 0;
        })) {
        return false;
    }
    m_favoriteGames.erase(std::remove(m_favoriteGames.begin(), m_favoriteGames.end(), gameId), m_favoriteGames.end());
    return true;
}

void Player::PollFavoriteChange(Waiting waiting, const char* answer, const char* published, bool add) {
    PollInfoNodeReply(waiting, answer, [&](CNDRX& reply) {
        char result[kFavoriteResultLength + 1] = "unknown";
        long gameId = 0;
        if (!reply.GetItem(nullptr, KSTRING, kFavoriteResultLength, result, KLONG, &gameId, KEND)) return;
        if (std::strcmp(result, "OK") != 0) {
            Publish(msgcoord::Message(std::string(published) + ".Failed"));
            return;
        }
        if (add) m_favoriteGames.push_back(static_cast<int32_t>(gameId));
        msgcoord::Message done(std::string(published) + ".Done");
        done.AddArgument(gameId);
        Publish(done);
    });
}

void Player::WaitingForAddFavoriteGame() {
    PollFavoriteChange(Waiting::AddFavoriteGame, "AddFavoriteGame", "Player.AddingFavoriteGame", true);
}

// A refused removal leaves the game out of the list all the same.
void Player::WaitingForRemoveFavoriteGame() {
    PollFavoriteChange(Waiting::RemoveFavoriteGame, "RemoveFavoriteGame", "Player.RemoveFavoriteGame", false);
}

// ---- the recent games ----

void Player::AddRecentGame(int gameId) {
    m_recentGames.erase(std::remove(m_recentGames.begin(), m_recentGames.end(), gameId), m_recentGames.end());
    m_recentGames.insert(m_recentGames.begin(), gameId);
    const size_t maximum = static_cast<size_t>(MaxRecentGames());
    if (m_recentGames.size() > maximum) m_recentGames.resize(maximum);
    msgcoord::Message done("Player.AddRecentGame.Done");
    done.AddArgument("0");
    Publish(done);
}

}  // namespace common
