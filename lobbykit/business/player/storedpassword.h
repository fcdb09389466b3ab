#pragma once
// The forms of the remembered password's registry value "Password":
//
// - "$secret-service$": the password lies in the desktop's secret service;
// - "$aes256gcm$" and Base64 of the 12-byte nonce, the cipher text and the
//   16-byte tag: AES-256-GCM under the installation's key file, the
//   registry path as associated data;
// - the older clients' form: uuencoded lines of the Blowfish cipher text
//   under a built-in key (the build setting CASINO_LEGACY_PASSWORD_KEY),
//   then the MD5 digest of those lines as 32 lowercase hexadecimal digits.
//   It is only read, never written.
//
// Older values never begin with '$' (their first line holds at least eight
// bytes), so every value that does carries a marker.
#include <cstddef>
#include <string>

#include "lobbykit/export.h"

namespace common {
namespace storedpassword {

constexpr char kSecretServiceMarker[] = "$secret-service$";
constexpr char kSealedMarker[] = "$aes256gcm$";

enum class Form { SecretService, Sealed, Legacy, Unknown };

// The form of a value's text (its data up to the first NUL).
LOBBYKIT_API Form FormOf(const std::string& text);

// The password of an older value: data is the value as stored, terminating
// NUL included (size bytes). False when it is too short, its digest does
// not match or the build has no legacy key.
LOBBYKIT_API bool OpenLegacy(const unsigned char* data, size_t size, std::string& password);

// The sealed form of a password, and the password of a sealed text; the
// key is 32 bytes. Open fails on a damaged text, another key or path.
LOBBYKIT_API bool Seal(const std::string& password, const unsigned char* key, const std::string& registryPath,
                       std::string& text);
LOBBYKIT_API bool OpenSealed(const std::string& text, const unsigned char* key, const std::string& registryPath,
                             std::string& password);

}  // namespace storedpassword
}  // namespace common
