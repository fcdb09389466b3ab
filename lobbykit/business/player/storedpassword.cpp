// The forms of the remembered password's value: the marker, the sealed form
// and the older clients' Blowfish form.
#include "lobbykit/business/player/storedpassword.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "basekit/foundation/codecs/base64.h"
#include "basekit/foundation/codecs/blowfish.h"
#include "basekit/foundation/codecs/md5.h"
#include "basekit/foundation/codecs/uucode.h"
#include "platform/sealing.h"

#ifndef CASINO_LEGACY_PASSWORD_KEY
#define CASINO_LEGACY_PASSWORD_KEY ""
#endif

namespace common {
namespace storedpassword {
namespace {

constexpr size_t kDigestLength = 32;
// The sealed text of the longest password worth reading.
constexpr size_t kMaxSealedText = 64 * 1024;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The older clients' key, from the build setting; empty when it is not
// whole hexadecimal bytes.
const std::vector<unsigned char>& LegacyKey() {
    static const std::vector<unsigned char> key = [] {
        const char* hex = CASINO_LEGACY_PASSWORD_KEY;
        std::vector<unsigned char> bytes;
        const size_t length = std::strlen(hex);
        if (length % 2) return bytes;
        for (size_t i = 0; i < length; i += 2) {
            const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
            if (high < 0 || low < 0) return std::vector<unsigned char>();
            bytes.push_back(static_cast<unsigned char>(high << 4 | low));
        }
        return bytes;
    }();
    return key;
}

uint32_t LittleWord(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutLittleWord(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

Form FormOf(const std::string& text) {
    if (text.empty() || text[0] != '$') return Form::Legacy;
    if (text == kSecretServiceMarker) return Form::SecretService;
    if (StartsWith(text, kSealedMarker)) return Form::Sealed;
    return Form::Unknown;
}

bool OpenLegacy(const unsigned char* data, size_t size, std::string& password) {
    const std::vector<unsigned char>& key = LegacyKey();
    // The value with its NUL must be longer than 34 bytes.
    if (key.empty() || !data || size <= 34) return false;
    const size_t textLength = strnlen(reinterpret_cast<const char*>(data), size);
    if (textLength <= kDigestLength) return false;
    const size_t length = textLength - kDigestLength;
    const char* text = reinterpret_cast<const char*>(data);

    char digest[kDigestLength + 1];
    CMD5().DigestBase16(digest, data, static_cast<unsigned long>(length));
    if (std::memcmp(digest, text + length, kDigestLength) != 0) return false;

    // Each line announces its own count: the decoder writes no more than the
    // buffer's (L AND 3) + L bytes. Whole blocks are deciphered, so the
    // buffer is rounded up to them, with a zero block after for the end.
    const size_t outSize = (length & 3) + length;
    std::vector<unsigned char> plain((outSize + 7) / 8 * 8 + 8, 0);
    const unsigned long decoded = UUDecode(text, reinterpret_cast<char*>(plain.data()),
                                           static_cast<unsigned long>(length), static_cast<unsigned long>(outSize));
    const size_t blocks = (decoded / 4 + 1) / 2;

    CBlowfish cipher;
    cipher.Init(key.data(), static_cast<long>(key.size()));
    for (size_t b = 0; b < blocks; ++b) {
        unsigned char* block = plain.data() + 8 * b;
        uint32_t left = LittleWord(block), right = LittleWord(block + 4);
        cipher.Decrypt(&left, &right);
        PutLittleWord(block, left);
        PutLittleWord(block + 4, right);
    }
    password.assign(reinterpret_cast<const char*>(plain.data()));
    return true;
}

bool Seal(const std::string& password, const unsigned char* key, const std::string& registryPath, std::string& text) {
    std::string sealed;
    if (!platform::Seal(key, password, registryPath, sealed)) return false;
    std::string encoded;
    if (Base64::Encode(reinterpret_cast<const unsigned char*>(sealed.data()), static_cast<unsigned int>(sealed.size()),
                       encoded) != Base64::B64_OK) {
        return false;
    }
    // One line: the encoder's breaks are not part of the form.
    std::string line;
    for (char c : encoded) {
        if (c != '\r' && c != '\n') line += c;
    }
    text = kSealedMarker + line;
    return true;
}

bool OpenSealed(const std::string& text, const unsigned char* key, const std::string& registryPath,
                std::string& password) {
    if (!StartsWith(text, kSealedMarker) || text.size() > kMaxSealedText) return false;
    const std::string encoded = text.substr(std::strlen(kSealedMarker));
    std::vector<unsigned char> bytes(encoded.size() / 4 * 3 + 3);
    unsigned int length = static_cast<unsigned int>(bytes.size());
    if (Base64::Decode(encoded, bytes.data(), length) != Base64::B64_OK) return false;
    const std::string sealed(reinterpret_cast<const char*>(bytes.data()), length);
    return platform::Unseal(key, sealed, registryPath, password);
}

}  // namespace storedpassword
}  // namespace common
