// common::Player: the waiting operations and message handlers whose
// requests come with their own families. Until then they do nothing: their
// timers are never started, and the subscriptions are kept.
#include "lobbykit/business/player.h"

namespace common {

void Player::WaitingForIntegrationGeneralInfoResponse() {}
void Player::WaitingForIntegrationBalanceInUserCurrencyResponse() {}
void Player::WaitingForIntegrationCreditResponse() {}
void Player::WaitingForIntegrationDebitResponse() {}
void Player::WaitingForIntegrationSaveTransferResponse() {}
void Player::WaitingForIntegrationSportsBookURLResponse() {}
void Player::WaitingForReconnectInfoResponse() {}
void Player::WaitingForCreateReconnectResponse() {}
void Player::WaitingForDeleteReconnectResponse() {}
void Player::WaitingForInstantReconnectInfoResponse() {}
void Player::WaitingForWebReconnectInfoResponse() {}
void Player::WaitingForStartGame() {}
void Player::WaitingForStartInstantGame() {}
void Player::WaitingForStartWebGame() {}
void Player::WaitingForEndWebGame() {}
void Player::WaitingForRecentGames() {}
void Player::WaitingForFavoriteGames() {}
void Player::WaitingForFeaturedGames() {}
void Player::WaitingForAddFavoriteGame() {}
void Player::WaitingForRemoveFavoriteGame() {}

}  // namespace common
