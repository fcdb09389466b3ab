/*
 * Fills the player-message server's settings from the command line, or all at once from a caller.
 * Parse takes the four values in order and stores each before it reads the next, so a later
 * failure leaves a mix of new and old settings.
 */
#include "lobbykit/config/membernoteconfig.h"

#include <utility>

#include "basekit/foundation/logging/log.h"
#include "lobbykit/config/portrange.h"

namespace common {

namespace {
ZR_MODULE_LOG(Logger, "common.proxyconfig")
}

bool MemberNoteConfig::Parse(const char* commandLine) {
    if (!commandLine) return false;
    std::string address;
    if (!ConfigGetString(commandLine, "PmServer", 0, address)) return false;
    m_address = address;
    long port;
    if (!ConfigGetLong(commandLine, "PmServer", 1, port)) return false;
    // With 70000 the old port stays, but reading still goes on to the TLS flag and domain.
    if (IsPort(port)) {
        m_port = static_cast<int>(port);
    } else {
        Logger().Error("MemberNoteConfig::Parse: PmServer: port %ld is not between 1 and 65535, keeping %d", port,
                       m_port);
    }
    if (!ConfigGetBool(commandLine, "PmServer", 2, m_crypt)) return false;
    std::string domain;
    if (!ConfigGetString(commandLine, "PmServer", 3, domain)) return false;
    m_domain = domain;
    return true;
}

void MemberNoteConfig::SetSettings(std::string address, int port, bool crypt, std::string domain) {
    m_address = std::move(address);
    m_port = port;
    m_crypt = crypt;
    m_domain = std::move(domain);
}

} // namespace common
