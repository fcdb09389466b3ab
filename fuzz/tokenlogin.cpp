// The token login on arbitrary stream features and texts: the features are
// parsed as gloox hands them to the client, the offered mechanisms read and
// the log-in chosen, and both payloads built into <auth> elements, whose
// text must decode to the payload again. Input: a byte of allowed
// mechanisms (bit 7: non-SASL forced), the lengths of the token and the
// identifier (a byte each), their bytes, then the features' XML.
#include <gloox/base64.h>
#include <gloox/parser.h>
#include <gloox/tag.h>
#include <gloox/taghandler.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "lobbykit/business/chat/tokenlogin.h"

namespace {

namespace tl = common::tokenlogin;

class Root : public gloox::TagHandler {
public:
    void handleTag(gloox::Tag* tag) override {
        if (!tag_) tag_.reset(tag->clone());
    }
    std::unique_ptr<gloox::Tag> tag_;
};

void CheckAuth(const std::string& mechanism, const std::string& payload) {
    std::unique_ptr<gloox::Tag> auth(tl::AuthElement(mechanism, payload));
    if (auth->findAttribute("mechanism") != mechanism) abort();
    if (gloox::Base64::decode64(auth->cdata()) != payload) abort();
    if (payload.empty() != auth->cdata().empty()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const unsigned allowed = data[0] & tl::kAllMechanisms;
    const bool forced = (data[0] & 0x80) != 0;
    size_t at = 3;
    const size_t tokenLength = data[1] < size - at ? data[1] : size - at;
    const std::string token(reinterpret_cast<const char*>(data + at), tokenLength);
    at += tokenLength;
    const size_t idLength = data[2] < size - at ? data[2] : size - at;
    const std::string id(reinterpret_cast<const char*>(data + at), idLength);
    at += idLength;
    std::string xml(reinterpret_cast<const char*>(data + at), size - at);

    Root root;
    gloox::Parser parser(&root);
    parser.feed(xml);
    unsigned offered = 0;
    bool nonSasl = false;
    if (root.tag_) {
        offered = tl::OfferedMechanisms(*root.tag_);
        nonSasl = tl::OffersNonSasl(*root.tag_);
        if (offered & ~tl::kAllMechanisms) abort();
    }
    const tl::Login login = tl::ChooseLogin(offered, allowed, nonSasl, forced);
    const unsigned usable = forced ? 0 : offered & allowed;
    if ((login == tl::Login::kPlain && !(usable & tl::kPlain)) ||
        (login == tl::Login::kQxToken && (!(usable & tl::kQxToken) || (usable & (tl::kPlain | tl::kDigestMd5)))) ||
        (login == tl::Login::kNone && (usable & (tl::kDigestMd5 | tl::kPlain | tl::kQxToken) || nonSasl || forced))) {
        abort();
    }
    CheckAuth("QX-TOKEN", tl::QxTokenPayload(token, id));
    CheckAuth("PLAIN", tl::PlainPayload("", "bob", "kzq_marker_empty", token, id));
    return 0;
}
