#pragma once
// The token login of the chat's XMPP client, a layer over gloox: the
// address carries the back office's token and the game system identifier,
// the client copies them, reads the log-in mechanisms the server offers,
// chooses DIGEST-MD5, PLAIN, QX-TOKEN or the old non-SASL log-in in that
// order and sends the PLAIN and QX-TOKEN requests itself, with the token
// and the identifier in their payloads. DIGEST-MD5 and the non-SASL log-in
// stay gloox's own.
//
// What the server sees (Base64 of the payload in <auth>):
//   QX-TOKEN  token \0 "player" \0 (when a token is set), then
//             identifier \0 (when one is set); both empty: no text at all
//   PLAIN     authzid \0 user \0 password, then \0 token and \0 identifier
//             when they are set
//
// The client starts no log-in before TLS: a server that does not offer
// STARTTLS, or whose certificate its TLS layer does not report valid to
// the connection listener, gets no credentials.
#include <gloox/client.h>
#include <gloox/jid.h>

#include <string>

#include "lobbykit/export.h"

namespace gloox {
class Tag;
}  // namespace gloox

namespace common {

// An XMPP address with the three values of the token login. They take no
// part in the address's text forms or comparisons, and an address parsed
// from a stanza has them empty.
class LOBBYKIT_API TokenJID : public gloox::JID {
public:
    TokenJID() = default;
    explicit TokenJID(const std::string& jid) : gloox::JID(jid) {}

    void setSystedID(const std::string& id) { m_systemID = id; }
    void setToken(const std::string& token) { m_token = token; }
    void setDomain(const std::string& domain) { m_domain = domain; }
    std::string systemID() const { return m_systemID; }
    std::string token() const { return m_token; }
    std::string domain() const { return m_domain; }

private:
    std::string m_systemID;
    std::string m_token;
    std::string m_domain;
};

namespace tokenlogin {

// The SASL mechanisms the login knows by name, as bits of a set of ours
// (never handed to gloox, whose numbers differ).
enum Mechanism : unsigned {
    kDigestMd5 = 1u << 0,
    kPlain = 1u << 1,
    kAnonymous = 1u << 2,
    kExternal = 1u << 3,
    kGssapi = 1u << 4,
    kNtlm = 1u << 5,
    kQxToken = 1u << 6,
    kAllMechanisms = (1u << 7) - 1,
};

// The mechanisms of the stream features' "mechanisms" element (SASL
// namespace) whose names the login knows; 0 without one.
LOBBYKIT_API unsigned OfferedMechanisms(const gloox::Tag& features);
// Whether the stream features offer the old non-SASL log-in.
LOBBYKIT_API bool OffersNonSasl(const gloox::Tag& features);

enum class Login { kDigestMd5, kPlain, kQxToken, kNonSasl, kNone };
// The first that fits: DIGEST-MD5, PLAIN, QX-TOKEN (each offered, allowed,
// non-SASL not forced), then non-SASL (offered or forced), else none.
LOBBYKIT_API Login ChooseLogin(unsigned offered, unsigned allowed, bool nonSaslOffered, bool forceNonSasl);

// The payloads before Base64.
LOBBYKIT_API std::string QxTokenPayload(const std::string& token, const std::string& systemID);
LOBBYKIT_API std::string PlainPayload(const std::string& authzid, const std::string& user,
                                      const std::string& password, const std::string& token,
                                      const std::string& systemID);
// The <auth> element of a mechanism with the payload's Base64 as its text
// (none for an empty payload); the caller owns it.
LOBBYKIT_API gloox::Tag* AuthElement(const std::string& mechanism, const std::string& payload);

}  // namespace tokenlogin

// A gloox client that logs in with the token. TLS is required; the
// connection and the TLS layer are the caller's to set.
class LOBBYKIT_API TokenClient : public gloox::Client {
public:
    // The server is the address's, as gloox takes it; the address's system
    // identifier, token and domain are copied.
    TokenClient(const TokenJID& jid, const std::string& password, int port = -1);

    void setSystemID(const std::string& id) { m_systemID = id; }
    void setToken(const std::string& token) { m_token = token; }
    const std::string& systemID() const { return m_systemID; }
    const std::string& token() const { return m_token; }
    const std::string& domain() const { return m_domain; }
    // The mechanisms the client may choose (tokenlogin::Mechanism bits);
    // all by default.
    void setLoginMechanisms(unsigned mechanisms) { m_allowed = mechanisms; }

    // The stream features before the log-in are read here; everything else
    // goes on to gloox.
    void handleTag(gloox::Tag* tag) override;

private:
    std::string m_systemID;
    std::string m_token;
    std::string m_domain;
    unsigned m_allowed = tokenlogin::kAllMechanisms;
};

}  // namespace common
