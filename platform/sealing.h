#pragma once
// Sealing secrets for storage: AES-256-GCM of OpenSSL's libcrypto, which is
// opened the first time something is sealed, so programs that never seal
// start without it. A sealed text is the 12-byte nonce, the cipher text
// (as long as the plain text) and the 16-byte tag; the associated data is
// bound to it without being stored (the name of where it is kept, say), so
// a sealed text moved elsewhere does not open.
#include <cstddef>
#include <string>

#include "platform/export.h"

namespace platform {

constexpr size_t kSealKeySize = 32;
constexpr size_t kSealNonceSize = 12;
constexpr size_t kSealTagSize = 16;

// Seals plain under the 32-byte key with a fresh random nonce. False (last
// error set) when no random bytes or no cipher can be had.
PLATFORM_API bool Seal(const unsigned char* key, const std::string& plain, const std::string& associated,
                       std::string& sealed);
// The same with the caller's 12-byte nonce (never use one twice with a key).
PLATFORM_API bool SealWithNonce(const unsigned char* key, const unsigned char* nonce, const std::string& plain,
                                const std::string& associated, std::string& sealed);
// The plain text of a sealed text; false (last error EBADMSG) when it is too
// short, was sealed under another key or associated data, or was changed.
PLATFORM_API bool Unseal(const unsigned char* key, const std::string& sealed, const std::string& associated,
                         std::string& plain);

// Key files: exactly 32 bytes, mode 0600. ReadSealKey fails (ENOENT) when
// the file is missing, (EINVAL) when it is not 32 bytes. MakeSealKey saves
// 32 random bytes whole as a new file (SaveFileWhole: synced, and a kill
// half way leaves none) and reads the file instead when one appeared first,
// so two processes agree on one key.
PLATFORM_API bool ReadSealKey(const std::string& path, unsigned char* key);
PLATFORM_API bool MakeSealKey(const std::string& path, unsigned char* key);

}  // namespace platform
