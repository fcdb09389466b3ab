/*
 * Recognises a remembered log-in by the shape of its name and moves it from one registry path to
 * another in two steps, copy and then clear. The source is cleared only once the target holds the
 * same name, either from this call's copy or from an earlier one. That lets a call that was cut
 * off be repeated.
 */
#include "demo/host/earlierpractice.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "demo/practice/practicelogin.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/config/configmainxrs.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.casinohost")

}  // namespace

bool IsPracticeName(const std::string& name) {
    using practice::PracticeLogin;
    // The exact length is compared first, so the iterator past the prefix stays within the name;
    // an empty name fails here.
    const size_t prefix = std::strlen(PracticeLogin::kNamePrefix);
    // The cast matters because isdigit is undefined for negative char values, which a name with
    // non-ASCII bytes can hold.
    return name.size() == prefix + PracticeLogin::kNameDigits &&
           name.compare(0, prefix, PracticeLogin::kNamePrefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

bool MoveEarlierPracticeAccount() {
    const std::string playerPath = common::ConfigMainXrs::Instance().GetRegistryPath();
    const std::string practicePath = practice::PracticeLogin::RegistryPath();
    common::RememberedLogin player(playerPath);
    const std::string name = player.GetUsername();
    if (!IsPracticeName(name)) return false;
    common::RememberedLogin practice(practicePath);
    if (practice.IsComplete()) {
        if (practice.GetUsername() != name) {
            Logger().Warning(
                "Startup: the player's remembered log-in (%s) has a practice name, but a practice account "
                "is remembered apart; it stays the player's",
                name.c_str());
            return false;
        }
        // A move cut off after the copy: only the clearing is left.
    } else {
        const std::string password = player.GetPassword();
        if (password.empty()) return false;  // incomplete: never taken for the player's
        // The password is read back and compared before the source is touched, since clearing it
        // would otherwise lose the only usable copy.
        if (!practice.SetPassword(password) || !practice.SetUsername(name) || practice.GetPassword() != password) {
            practice.SetUsername("");
            practice.SetPassword("");
            return Logger().Error(
                "Startup: the practice account (%s) that an earlier release remembered as the "
                "player's could not be moved to %s; it stays",
                name.c_str(), practicePath.c_str());
        }
    }
    // The name goes last: if clearing stops after the password, the next call still recognises the
    // name and finishes, whereas a password left without its name would fail IsPracticeName and
    // stay.
    if (!player.SetPassword("") || !player.SetUsername("")) {
        return Logger().Error("Startup: the practice account (%s) could not be removed from the player's log-in (%s)",
                              name.c_str(), playerPath.c_str());
    }
    Logger().Info(
        "Startup: the practice account (%s) that an earlier release remembered as the player's is "
        "remembered apart now (%s)",
        name.c_str(), practicePath.c_str());
    return true;
}

}  // namespace host
