#pragma once
// The stored form of user passwords: a salted PBKDF2-HMAC-SHA256 hash,
// "$pbkdf2-sha256$<iterations>$<salt>$<hash>" with salt and hash in Base64,
// at most 128 characters so that it fits the record's field. A field that
// does not start with the marker holds a password of the time before
// hashing, in the clear.
#include <string>

#include "db/export.h"

namespace db {
namespace password {

constexpr size_t kMaxStored = 128;

// The stored form of a password; empty when the system's random source or
// the hash fails.
DB_API std::string Hash(const std::string& password);
// True when stored is a well-formed hash (marker, iterations, salt, hash).
DB_API bool IsHash(const std::string& stored);
// True when password matches the stored field: a hash by recomputing it, a
// clear value by comparing, both in constant time.
DB_API bool Matches(const std::string& stored, const std::string& password);

} // namespace password
} // namespace db
