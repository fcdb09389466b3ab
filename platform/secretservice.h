#pragma once
// The desktop's secret service (the D-Bus service "org.freedesktop.secrets",
// GNOME Keyring or KWallet) through libsecret, which is opened the first
// time the service is asked for, so programs that never ask start without
// it. A secret is a text stored under a schema name and attributes (names
// and texts, at most 31); it is found again and cleared by the same.
//
// The service counts as present only when the session bus is reachable
// ($DBUS_SESSION_BUS_ADDRESS set) and a program owns the service's name on
// it: a service that would have to be started first, and so might ask the
// user to unlock a keyring, counts as absent. The process keeps running
// when the session bus goes away.
#include <string>
#include <utility>
#include <vector>

#include "platform/export.h"

namespace platform {

using SecretAttributes = std::vector<std::pair<std::string, std::string>>;

// True when a secret service answers on the session bus.
PLATFORM_API bool SecretServicePresent();
// Stores the secret (replacing one with the same attributes) in the default
// collection under the label. False (last error set) when the service is
// absent or refuses.
PLATFORM_API bool StoreSecret(const std::string& schema, const SecretAttributes& attributes, const std::string& label,
                              const std::string& secret);
// The secret stored under the attributes; false (ENOENT) when there is none,
// (EIO) when the service cannot be asked.
PLATFORM_API bool LookupSecret(const std::string& schema, const SecretAttributes& attributes, std::string& secret);
// Removes the secrets stored under the attributes; true also when there was
// none.
PLATFORM_API bool ClearSecret(const std::string& schema, const SecretAttributes& attributes);

}  // namespace platform
