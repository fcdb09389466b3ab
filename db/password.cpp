/*
 * Turns passwords into salted PBKDF2 strings and checks entered passwords against a stored field.
 * Hashing draws a new salt, derives the key and joins the parts as text; matching splits that text
 * again, repeats the derivation with the stored salt and count, and compares. Nothing is shared
 * between calls, since the string carries all that a check needs.
 */
#include "db/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

#include "basekit/foundation/codecs/base64.h"

namespace db {
namespace password {
namespace {

constexpr char kMarker[] = "$pbkdf2-sha256$";
// Goes into each new string, so changing it leaves existing hashes valid; it must stay within
// kMaxIterations or Parse rejects the new ones.
constexpr unsigned kIterations = 100000;
// Stored hashes come from a file: a damaged count must not stall a login.
constexpr unsigned long kMaxIterations = 10000000;
constexpr unsigned kSaltSize = 16;
// With padded Base64 the stored text takes 15 + 6 + 1 + 24 + 1 + 44 = 91 characters, below
// kMaxStored.
constexpr unsigned kHashSize = 32;

struct Parsed {
    unsigned long iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

bool DecodeBase64(const std::string& text, std::vector<unsigned char>& out) {
    if (text.empty()) return false;
    out.resize(text.size());
    // Goes in as the buffer's capacity and comes back as the decoded length; decoded bytes never
    // outnumber the Base64 characters.
    unsigned int length = static_cast<unsigned int>(out.size());
    if (Base64::Decode(text, out.data(), length) != Base64::B64_OK || length == 0) return false;
    out.resize(length);
    return true;
}

bool Parse(const std::string& stored, Parsed& p) {
    const size_t marker = sizeof kMarker - 1;
    if (stored.size() > kMaxStored || stored.compare(0, marker, kMarker) != 0) return false;
    // a ends the count and b ends the salt: with a count of 100000, a is 15 + 6 = 21.
    const size_t a = stored.find('$', marker);
    const size_t b = a == std::string::npos ? a : stored.find('$', a + 1);
    if (b == std::string::npos || a == marker) return false;
    const std::string count = stored.substr(marker, a - marker);
    // strtoul would accept a sign or blanks, and nine digits fit a 32-bit unsigned long.
    if (count.find_first_not_of("0123456789") != std::string::npos || count.size() > 9) return false;
    p.iterations = std::strtoul(count.c_str(), nullptr, 10);
    return p.iterations >= 1 && p.iterations <= kMaxIterations && DecodeBase64(stored.substr(a + 1, b - a - 1), p.salt) &&
           DecodeBase64(stored.substr(b + 1), p.hash) && p.hash.size() == kHashSize;
}

bool Derive(const std::string& password, const std::vector<unsigned char>& salt, unsigned long iterations,
            unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(), kHashSize,
                             out) == 1;
}

} // namespace

std::string Hash(const std::string& password) {
    std::vector<unsigned char> salt(kSaltSize);
    unsigned char hash[kHashSize];
    if (RAND_bytes(salt.data(), kSaltSize) != 1 || !Derive(password, salt, kIterations, hash)) return {};
    std::string saltText, hashText;
    Base64::Encode(salt.data(), kSaltSize, saltText);
    Base64::Encode(hash, kHashSize, hashText);
    OPENSSL_cleanse(hash, sizeof hash);
    return kMarker + std::to_string(kIterations) + "$" + saltText + "$" + hashText;
}

bool IsHash(const std::string& stored) {
    Parsed p;
    return Parse(stored, p);
}

bool Matches(const std::string& stored, const std::string& password) {
    Parsed p;
    // The marker alone decides the branch, so a stored hash is never compared as a clear password.
    if (stored.compare(0, sizeof kMarker - 1, kMarker) == 0) {
        if (!Parse(stored, p)) return false;  // a damaged hash matches nothing
        unsigned char hash[kHashSize];
        if (!Derive(password, p.salt, p.iterations, hash)) return false;
        // Parse has checked that the stored hash has kHashSize bytes, which keeps this read in
        // bounds.
        const bool same = CRYPTO_memcmp(hash, p.hash.data(), kHashSize) == 0;
        OPENSSL_cleanse(hash, sizeof hash);
        return same;
    }
    // A clear value of the time before hashing.
    return stored.size() == password.size() && CRYPTO_memcmp(stored.data(), password.data(), stored.size()) == 0;
}

} // namespace password
} // namespace db
