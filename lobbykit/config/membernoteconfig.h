#pragma once
// common::MemberNoteConfig: where the player-message server is. Filled from
// the entry "PmServer" of the command-line block (address, port, TLS flag,
// domain) or by SetSettings:
//
//   ([PmServer=pm.example,5222,1,example])
//
// A port outside 1 ... 65535 from the command line is logged and leaves
// the port as it was.
#include <string>

#include "lobbykit/config/cmdlineparser.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API MemberNoteConfig : public CmdLineParser {
public:
    MemberNoteConfig() = default;
    MemberNoteConfig(const MemberNoteConfig&) = default;
    MemberNoteConfig& operator=(const MemberNoteConfig&) = default;
    virtual ~MemberNoteConfig() = default;

    // Reads "PmServer" values 0 to 3 into the address, port, TLS flag and
    // domain. False for a null text (nothing changes) and at the first value
    // that is missing or unreadable (the values read before stay); true when
    // all four were read.
    bool Parse(const char* commandLine);
    void SetSettings(std::string address, int port, bool crypt, std::string domain);

    std::string GetIP() const { return m_address; }
    std::string GetDomain() const { return m_domain; }
    int GetPort() const { return m_port; }
    // True when the connection goes through the TLS bridge.
    bool GetCrypt() const { return m_crypt; }

private:
    bool m_crypt = false;
    std::string m_address;
    std::string m_domain;
    int m_port = 0;
};

} // namespace common
