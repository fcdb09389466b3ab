// common::Player: the remembered user name and password, the values
// "Username" and "Password" of the registry key that Init named
// (common::RememberedLogin).
#include <string>

#include "lobbykit/business/player/player.h"
#include "lobbykit/business/player/rememberedlogin.h"

namespace common {

bool Player::SetStoredUsername(std::string name) { return RememberedLogin(m_registryPath).SetUsername(name); }

std::string Player::GetStoredUsername() { return RememberedLogin(m_registryPath).GetUsername(); }

bool Player::SetStoredPassword(std::string password) { return RememberedLogin(m_registryPath).SetPassword(password); }

std::string Player::GetStoredPassword() { return RememberedLogin(m_registryPath).GetPassword(); }

}  // namespace common
