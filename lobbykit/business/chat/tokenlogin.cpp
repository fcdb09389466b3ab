// The token login of the chat's XMPP client: the offered mechanisms, the
// choice, the payloads and the client that sends them.
#include "lobbykit/business/chat/tokenlogin.h"

#include <gloox/base64.h>
#include <gloox/gloox.h>
#include <gloox/tag.h>

namespace common {
namespace tokenlogin {
namespace {

// Turns a server's stream features into a log-in and sends it. TokenClient::handleTag catches the
// features that arrive after TLS and before the log-in, reduces the offered mechanism names to a
// bit set and lets ChooseLogin pick by fixed preference. For PLAIN and QX-TOKEN it builds the
// payload and sends the element itself; for the other outcomes it narrows gloox's mechanisms and
// passes the features on. The helpers in tokenlogin keep no state; the token and identifier come
// from the client's members.
struct Named {
    const char* name;
    Mechanism mechanism;
};
// ANONYMOUS, EXTERNAL, GSSAPI and NTLM are recognised here but ChooseLogin picks none of them, so
// a server offering only these ends in non-SASL or no log-in.
constexpr Named kMechanismNames[] = {
    {"DIGEST-MD5", kDigestMd5}, {"PLAIN", kPlain}, {"ANONYMOUS", kAnonymous}, {"EXTERNAL", kExternal},
    {"GSSAPI", kGssapi},        {"NTLM", kNtlm},   {"QX-TOKEN", kQxToken},
};

}  // namespace

unsigned OfferedMechanisms(const gloox::Tag& features) {
    const gloox::Tag* mechanisms = features.findChild("mechanisms", gloox::XMLNS, gloox::XMLNS_STREAM_SASL);
    if (!mechanisms) return 0;
    unsigned offered = 0;
    for (const gloox::Tag* child : mechanisms->children()) {
        if (child->name() != "mechanism") continue;
        const std::string text = child->cdata();
        // Names must match whole and in case; an unknown one sets no bit, and a repeated one sets
        // the same bit again.
        for (const Named& known : kMechanismNames) {
            if (text == known.name) offered |= known.mechanism;
        }
    }
    return offered;
}

bool OffersNonSasl(const gloox::Tag& features) {
    return features.findChild("auth", gloox::XMLNS, gloox::XMLNS_STREAM_IQAUTH) != nullptr;
}

Login ChooseLogin(unsigned offered, unsigned allowed, bool nonSaslOffered, bool forceNonSasl) {
    // Offering PLAIN and QX-TOKEN gives 2 | 64 = 66; with all allowed, PLAIN wins, and with only
    // 64 allowed, QX-TOKEN does. Forcing non-SASL empties the set.
    const unsigned usable = forceNonSasl ? 0u : offered & allowed;
    if (usable & kDigestMd5) return Login::kDigestMd5;
    if (usable & kPlain) return Login::kPlain;
    if (usable & kQxToken) return Login::kQxToken;
    if (nonSaslOffered || forceNonSasl) return Login::kNonSasl;
    return Login::kNone;
}

std::string QxTokenPayload(const std::string& token, const std::string& systemID) {
    std::string payload;
    if (!token.empty()) {
        payload += token;
        // Appended as a char, since a "\0" literal would add nothing.
        payload += '\0';
        payload += "player";
        payload += '\0';
    }
    if (!systemID.empty()) {
        payload += systemID;
        payload += '\0';
    }
    return payload;
}

std::string PlainPayload(const std::string& authzid, const std::string& user, const std::string& password,
                         const std::string& token, const std::string& systemID) {
    std::string payload = authzid;
    payload += '\0';
    payload += user;
    payload += '\0';
    payload += password;
    // Here the separator goes before each extra field, so the payload has no closing zero byte,
    // unlike QX-TOKEN's.
    if (!token.empty()) {
        payload += '\0';
        payload += token;
    }
    if (!systemID.empty()) {
        payload += '\0';
        payload += systemID;
    }
    return payload;
}

gloox::Tag* AuthElement(const std::string& mechanism, const std::string& payload) {
    gloox::Tag* auth = new gloox::Tag("auth", gloox::XMLNS, gloox::XMLNS_STREAM_SASL);
    auth->addAttribute("mechanism", mechanism);
    if (!payload.empty()) auth->setCData(gloox::Base64::encode64(payload));
    return auth;
}

}  // namespace tokenlogin

// The base class keeps only the plain address, so the three extra values are copied here.
TokenClient::TokenClient(const TokenJID& jid, const std::string& password, int port)
    : gloox::Client(jid, password, port), m_systemID(jid.systemID()), m_token(jid.token()), m_domain(jid.domain()) {
    // No credentials before TLS.
    setTls(gloox::TLSRequired);
}

void TokenClient::handleTag(gloox::Tag* tag) {
    // Features seen before encryption go to gloox, which negotiates STARTTLS from them; those
    // after the log-in go there for the session setup.
    const bool loginFeatures = tag && tag->name() == "features" && tag->xmlns() == gloox::XMLNS_STREAM &&
                               m_encryptionActive && sasl() && !authed();
    if (loginFeatures) {
        using tokenlogin::Login;
        const Login login = tokenlogin::ChooseLogin(tokenlogin::OfferedMechanisms(*tag), m_allowed,
                                                    tokenlogin::OffersNonSasl(*tag), false);
        switch (login) {
        case Login::kPlain:
        case Login::kQxToken: {
            notifyStreamEvent(gloox::StreamEventAuthentication);
            const std::string user = m_authcid.empty() ? username() : m_authcid;
            const std::string authzid = m_authzid ? m_authzid.bare() : std::string();
            // gloox deletes the sent element.
            send(login == Login::kPlain
                     ? tokenlogin::AuthElement("PLAIN",
                                               tokenlogin::PlainPayload(authzid, user, password(), m_token, m_systemID))
                     : tokenlogin::AuthElement("QX-TOKEN", tokenlogin::QxTokenPayload(m_token, m_systemID)));
            // Passing the tag on as well would let gloox start a second log-in.
            return;
        }
        case Login::kDigestMd5:
            // gloox logs in with the one mechanism it is left.
            setSASLMechanisms(gloox::SaslMechDigestMd5);
            break;
        case Login::kNonSasl:
        case Login::kNone:
            // gloox takes the non-SASL log-in when the server offers it and
            // otherwise ends the connection: no supported log-in.
            setSASLMechanisms(gloox::SaslMechNone);
            break;
        }
    }
    gloox::Client::handleTag(tag);
}

}  // namespace common
