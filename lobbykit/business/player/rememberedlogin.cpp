// common::RememberedLogin: a user name and password remembered under a
// registry key, the values "Username" and "Password".
//
// The older clients kept the password enciphered under a key built into
// every installation, which anyone could read back. It is stored here in
// the desktop's secret service when one runs ("Password" then holds only a
// marker), else sealed under a random key of this installation in the file
// "credential.key" beside the key's values (0600). A value of the older
// form is still read, once, and stored again in the new form.
#include "lobbykit/business/player/rememberedlogin.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/storedpassword.h"
#include "platform/registry.h"
#include "platform/sealing.h"
#include "platform/secretservice.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.player")

constexpr char kUsername[] = "Username";
constexpr char kPassword[] = "Password";
constexpr char kKeyFile[] = "credential.key";
constexpr char kSecretSchema[] = "casino.client.RememberedPassword";

platform::SecretAttributes SecretOf(const std::string& registryPath) {
    return {{"registry-path", registryPath}, {"value", kPassword}};
}

// A REG_SZ value keeps its terminating NUL.
bool SetText(platform::RegistryKey& key, const char* name, const std::string& text) {
    return key.SetValue(name, platform::kRegSz, text.c_str(), text.size() + 1);
}

// The text of a REG_SZ value, up to its NUL or the end of its data.
bool GetText(const platform::RegistryKey& key, const char* name, std::vector<unsigned char>& data, std::string& text) {
    uint32_t type = 0;
    if (!key.GetValue(name, type, data) || type != platform::kRegSz) return false;
    text.assign(reinterpret_cast<const char*>(data.data()),
                strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
    return true;
}

std::string KeyFileOf(const platform::RegistryKey& key) { return key.Folder() + "/" + kKeyFile; }

}  // namespace

RememberedLogin::RememberedLogin(std::string registryPath) : registryPath_(std::move(registryPath)) {}

bool RememberedLogin::SetUsername(const std::string& name) {
    platform::RegistryKey key;
    if (name.empty()) {
        if (!key.Open(registryPath_, platform::RegistryKey::Access::Write)) return false;
        key.DeleteValue(kUsername);  // a missing value is no failure
        return true;
    }
    return key.Create(registryPath_) && SetText(key, kUsername, name);
}

std::string RememberedLogin::GetUsername() const {
    platform::RegistryKey key;
    std::vector<unsigned char> data;
    std::string name;
    if (!key.Open(registryPath_, platform::RegistryKey::Access::Read) || !GetText(key, kUsername, data, name)) {
        return std::string();
    }
    return name;
}

bool RememberedLogin::SetPassword(const std::string& password) {
    platform::RegistryKey key;
    if (password.empty()) {
        if (!key.Open(registryPath_, platform::RegistryKey::Access::Write)) return false;
        std::vector<unsigned char> data;
        std::string stored;
        if (GetText(key, kPassword, data, stored) &&
            storedpassword::FormOf(stored) == storedpassword::Form::SecretService &&
            !platform::ClearSecret(kSecretSchema, SecretOf(registryPath_))) {
            Logger().Warning("SetStoredPassword(): the secret service did not clear the remembered password.");
        }
        key.DeleteValue(kPassword);  // a missing value is no failure
        return true;
    }
    if (!key.Create(registryPath_)) return false;

    if (platform::SecretServicePresent() &&
        platform::StoreSecret(kSecretSchema, SecretOf(registryPath_), "Remembered password (" + registryPath_ + ")",
                              password)) {
        return SetText(key, kPassword, storedpassword::kSecretServiceMarker);
    }
    unsigned char secret[platform::kSealKeySize];
    const std::string keyFile = KeyFileOf(key);
    if (!platform::ReadSealKey(keyFile, secret) && !platform::MakeSealKey(keyFile, secret)) {
        return Logger().Error("SetStoredPassword(): no usable key file %s.", keyFile.c_str());
    }
    std::string text;
    const bool sealed = storedpassword::Seal(password, secret, registryPath_, text);
    std::memset(secret, 0, sizeof secret);
    if (!sealed) return Logger().Error("SetStoredPassword(): the password cannot be sealed.");
    return SetText(key, kPassword, text);
}

std::string RememberedLogin::GetPassword() {
    platform::RegistryKey key;
    std::vector<unsigned char> data;
    std::string text;
    if (!key.Open(registryPath_, platform::RegistryKey::Access::Read) || !GetText(key, kPassword, data, text)) {
        return std::string();
    }
    std::string password;
    switch (storedpassword::FormOf(text)) {
    case storedpassword::Form::SecretService:
        if (!platform::LookupSecret(kSecretSchema, SecretOf(registryPath_), password)) return std::string();
        return password;
    case storedpassword::Form::Sealed: {
        unsigned char secret[platform::kSealKeySize];
        if (!platform::ReadSealKey(KeyFileOf(key), secret)) return std::string();
        const bool opened = storedpassword::OpenSealed(text, secret, registryPath_, password);
        std::memset(secret, 0, sizeof secret);
        return opened ? password : std::string();
    }
    case storedpassword::Form::Legacy:
        if (!storedpassword::OpenLegacy(data.data(), data.size(), password)) return std::string();
        key.Close();
        if (!password.empty() && !SetPassword(password)) {
            Logger().Warning("GetStoredPassword(): the remembered password stays in its older form.");
        }
        return password;
    case storedpassword::Form::Unknown: break;
    }
    return std::string();
}

}  // namespace common
