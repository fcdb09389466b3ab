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

}  // namespace common
