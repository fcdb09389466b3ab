// The remembered password's registry value in its three forms: the
// secret-service marker, the sealed form under a fixed key (a text whose tag
// does not match must not open) and the older clients' uuencoded Blowfish
// lines with their digest. Input: the value's data as stored.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lobbykit/business/player/storedpassword.h"

namespace storedpassword = common::storedpassword;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const unsigned char kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string password;
    switch (storedpassword::FormOf(text)) {
    case storedpassword::Form::Sealed:
        if (storedpassword::OpenSealed(text, kKey, "Software\\Fuzz", password)) {
            // Only what was sealed under the key opens; seal it again and
            // it must open to the same.
            std::string again, opened;
            if (!storedpassword::Seal(password, kKey, "Software\\Fuzz", again) ||
                !storedpassword::OpenSealed(again, kKey, "Software\\Fuzz", opened) || opened != password) {
                __builtin_trap();
            }
        }
        break;
    case storedpassword::Form::Legacy:
        if (storedpassword::OpenLegacy(data, size, password) && password.find('\0') != std::string::npos) {
            __builtin_trap();
        }
        break;
    case storedpassword::Form::SecretService:
    case storedpassword::Form::Unknown: break;
    }
    return 0;
}
