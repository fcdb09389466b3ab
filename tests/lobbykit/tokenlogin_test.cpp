// The token login's parts: the <auth> elements byte for byte, the
// mechanisms read from stream features, the choice of the log-in, and the
// address and client that carry the token and the identifier.
#include <gtest/gtest.h>

#include <gloox/parser.h>
#include <gloox/tag.h>
#include <gloox/taghandler.h>

#include <memory>
#include <string>

#include "lobbykit/business/chat/tokenlogin.h"

namespace {

using common::TokenJID;
namespace tl = common::tokenlogin;

// Takes ownership of the tag: the elements come as raw pointers that the caller must delete.
std::string Xml(gloox::Tag* tag) {
    std::unique_ptr<gloox::Tag> owned(tag);
    return owned->xml();
}

TEST(TokenLoginTest, AuthElementsCarryTheTokenAndTheIdentifier) {
    // The elements are compared as text, so the order of the attributes and gloox's single quotes
    // are part of what is expected.
    const std::string head = "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism=";
    struct Case {
        // Built while the table is filled, so a case holds only text and no tag outlives its line.
        std::string element;
        std::string expected;
    } cases[] = {
        {Xml(tl::AuthElement("QX-TOKEN", tl::QxTokenPayload("abc", "G1"))),
         head + "'QX-TOKEN'>YWJjAHBsYXllcgBHMQA=</auth>"},
        {Xml(tl::AuthElement("QX-TOKEN", tl::QxTokenPayload("", "G1"))), head + "'QX-TOKEN'>RzEA</auth>"},
        {Xml(tl::AuthElement("QX-TOKEN", tl::QxTokenPayload("abc", ""))), head + "'QX-TOKEN'>YWJjAHBsYXllcgA=</auth>"},
        // Nothing at all: no text, not "=".
        {Xml(tl::AuthElement("QX-TOKEN", tl::QxTokenPayload("", ""))), head + "'QX-TOKEN'/>"},
        {Xml(tl::AuthElement("PLAIN", tl::PlainPayload("", "bob", "kzq_marker_empty", "abc", "G1"))),
         head + "'PLAIN'>AGJvYgBrenFfbWFya2VyX2VtcHR5AGFiYwBHMQ==</auth>"},
        {Xml(tl::AuthElement("PLAIN", tl::PlainPayload("", "bob", "kzq_marker_empty", "", ""))),
         head + "'PLAIN'>AGJvYgBrenFfbWFya2VyX2VtcHR5</auth>"},
        // The identifier alone follows the password.
        {Xml(tl::AuthElement("PLAIN", tl::PlainPayload("", "bob", "pw", "", "G1"))), head + "'PLAIN'>AGJvYgBwdwBHMQ==</auth>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.element, c.expected);
    // The fields are the identity to act for, the user, the password, the token and the
    // identifier, with a zero byte between them. The length 18 must be given (6+3+2+1+2 characters
    // and 4 zero bytes), since a string made from the bare literal would stop after "boss@x".
    EXPECT_EQ(tl::PlainPayload("boss@x", "bob", "pw", "t", "id"), std::string("boss@x\0bob\0pw\0t\0id", 18));
}

// Stream features parsed as gloox hands them to the client.
class Features : public gloox::TagHandler {
public:
    // Taken by value because the parser's feed wants a string it may change. The text must be one
    // complete element: handleTag runs when the outermost element closes, and tag() has nothing to
    // return before that.
    explicit Features(std::string xml) {
        gloox::Parser parser(this);
        parser.feed(xml);
    }
    // The parser keeps ownership of the tag and deletes it after this call, so a copy is stored.
    void handleTag(gloox::Tag* tag) override { tag_.reset(tag->clone()); }
    const gloox::Tag& tag() const { return *tag_; }

private:
    std::unique_ptr<gloox::Tag> tag_;
};

TEST(TokenLoginTest, TheOfferedMechanismsAreReadFromTheSaslFeature) {
    const std::string sasl = "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>";
    struct Case {
        std::string features;
        // One bit for each mechanism that was recognised; the old iq-auth feature has no bit and
        // is reported separately in nonSasl.
        unsigned offered;
        bool nonSasl;
    } cases[] = {
        {sasl + "<mechanism>PLAIN</mechanism><mechanism>QX-TOKEN</mechanism></mechanisms>", tl::kPlain | tl::kQxToken,
         false},
        {sasl + "<mechanism>DIGEST-MD5</mechanism><mechanism>ANONYMOUS</mechanism><mechanism>EXTERNAL</mechanism>"
                "<mechanism>GSSAPI</mechanism><mechanism>NTLM</mechanism></mechanisms>",
         tl::kDigestMd5 | tl::kAnonymous | tl::kExternal | tl::kGssapi | tl::kNtlm, false},
        // Unknown names, other case, other elements and other namespaces count
        // for nothing.
        {sasl + "<mechanism>SCRAM-SHA-1</mechanism><mechanism>plain</mechanism><other>PLAIN</other></mechanisms>"
                "<mechanisms xmlns='elsewhere'><mechanism>QX-TOKEN</mechanism></mechanisms>",
         0, false},
        {"<auth xmlns='http://jabber.org/features/iq-auth'/>", 0, true},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        // The wrapper gives the parser a single outermost element even when a case has none or two
        // of its own, so the empty case still yields a tag.
        Features features("<features>" + c.features + "</features>");
        EXPECT_EQ(tl::OfferedMechanisms(features.tag()), c.offered) << c.features;
        EXPECT_EQ(tl::OffersNonSasl(features.tag()), c.nonSasl) << c.features;
    }
}

TEST(TokenLoginTest, TheLoginIsChosenInItsOrder) {
    using tl::Login;
    const unsigned all = tl::kAllMechanisms;
    // A mechanism must be both offered and allowed. Among those DIGEST-MD5 goes before PLAIN and
    // PLAIN before QX-TOKEN; the non-SASL log-in follows if it is offered. With PLAIN and QX-TOKEN
    // offered but PLAIN masked out of allowed, QX-TOKEN is chosen.
    struct Case {
        unsigned offered, allowed;
        // Forcing wins over the order and does not need the offer: the sixth case gets the
        // non-SASL log-in although only PLAIN is offered. ANONYMOUS, EXTERNAL, GSSAPI and NTLM are
        // recognised but not chosen, so alone they end in kNone.
        bool nonSaslOffered, forced;
        Login expected;
    } cases[] = {
        {tl::kDigestMd5 | tl::kPlain | tl::kQxToken, all, true, false, Login::kDigestMd5},
        {tl::kPlain | tl::kQxToken, all, false, false, Login::kPlain},
        {tl::kQxToken, all, false, false, Login::kQxToken},
        {tl::kPlain | tl::kQxToken, all & ~tl::kPlain, false, false, Login::kQxToken},
        {tl::kAnonymous | tl::kExternal, all, true, false, Login::kNonSasl},
        {tl::kPlain, all, false, true, Login::kNonSasl},
        {tl::kAnonymous | tl::kExternal | tl::kGssapi | tl::kNtlm, all, false, false, Login::kNone},
        {tl::kQxToken, tl::kPlain, false, false, Login::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tl::ChooseLogin(c.offered, c.allowed, c.nonSaslOffered, c.forced), c.expected)
            << c.offered << " " << c.allowed;
    }
}

TEST(TokenLoginTest, TheAddressCarriesItsValuesOutsideItsTextAndComparison) {
    TokenJID jid("bob@chat.example/Duruvi");
    jid.setSystedID("G1");
    jid.setToken("abc");
    // This domain is a value of its own, separate from the host in the address, which stays
    // chat.example.
    jid.setDomain("example");
    EXPECT_EQ(jid.full(), "bob@chat.example/Duruvi");
    // The plain address has none of the extra values, so equality shows that they are left out of
    // the comparison.
    EXPECT_TRUE(jid == gloox::JID("bob@chat.example/Duruvi"));
    const TokenJID copy = jid;
    // Joining the three values checks them at once; one lost in the copy would shorten the text.
    EXPECT_EQ(copy.systemID() + copy.token() + copy.domain(), "G1abcexample");
    TokenJID assigned;
    assigned = jid;
    EXPECT_EQ(assigned.token(), "abc");
    const TokenJID parsed("bob@chat.example/Duruvi");
    EXPECT_EQ(parsed.systemID() + parsed.token() + parsed.domain(), "");

    // The client takes the three values from the address when it is built, so they have to be set
    // on it first. The server still comes from the address's host, not from the domain value.
    common::TokenClient client(jid, "kzq_marker_empty", 5222);
    EXPECT_EQ(client.systemID(), "G1");
    EXPECT_EQ(client.token(), "abc");
    EXPECT_EQ(client.domain(), "example");
    EXPECT_EQ(client.server(), "chat.example");
    // With this setting gloox does not go on to log in over a stream that stays unencrypted.
    EXPECT_EQ(client.tls(), gloox::TLSRequired);
    client.setToken("t2");
    client.setSystemID("G2");
    // The values can be replaced on the client after it is built.
    EXPECT_EQ(client.token() + client.systemID(), "t2G2");
}

}  // namespace
