#pragma once
// A log-in remembered under a registry key of the current user: the values
// "Username" and "Password". The password lies in the desktop's secret
// service when one runs ("Password" then holds only a marker), else it is
// sealed under a random key of this installation in the file
// "credential.key" beside the key's values (0600). A value of the older
// clients' form is read once and stored again in the new form. Empty texts
// remove the values; the getters answer empty on any failure.
//
// The player's remembered log-in is the one under the brand's registry
// path (common::Player's GetStoredUsername and the like); a key of its own
// keeps another log-in apart from it.
#include <string>

#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API RememberedLogin {
public:
    explicit RememberedLogin(std::string registryPath);

    bool SetUsername(const std::string& name);
    std::string GetUsername() const;
    bool SetPassword(const std::string& password);
    std::string GetPassword();
    // Both a user name and a password are remembered.
    bool IsComplete() { return !GetUsername().empty() && !GetPassword().empty(); }

    const std::string& GetRegistryPath() const { return registryPath_; }

private:
    std::string registryPath_;
};

}  // namespace common
