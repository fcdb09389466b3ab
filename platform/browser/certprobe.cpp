// The certificate probe: a non-blocking TLS handshake with the server, the
// verification errors it meets gathered as status bits, and the peer's
// chain read into a certificate record.
#include "platform/browser/certprobe.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/systemlib.h"

namespace platform {
namespace web {
namespace {

// The libcrypto functions called through CryptoLibrary; a new call needs its name here. OpenSSL's
// macros and inline helpers are not in such a table, so the code calls what they wrap, such as
// OPENSSL_sk_num and CRYPTO_free.
#define CRYPTO_FUNCTIONS(X)                                                                                         \
    X(d2i_X509)                                                                                                     \
    X(i2d_X509) X(X509_free) X(X509_get_subject_name) X(X509_get_issuer_name) X(X509_NAME_get_index_by_NID)         \
        X(X509_NAME_get_entry) X(X509_NAME_ENTRY_get_data) X(ASN1_STRING_to_UTF8) X(CRYPTO_free)                    \
            X(X509_get_serialNumber) X(ASN1_STRING_length) X(ASN1_STRING_get0_data) X(X509_get0_notBefore)          \
                X(X509_get0_notAfter) X(ASN1_TIME_to_tm) X(X509_STORE_CTX_get_error) X(X509_VERIFY_PARAM_set1_host) \
                    X(X509_VERIFY_PARAM_set1_ip_asc) X(OPENSSL_sk_num) X(OPENSSL_sk_value)
PLATFORM_SYSTEM_LIBRARY(CryptoLibrary, "libcrypto.so.3", CRYPTO_FUNCTIONS)

#define SSL_FUNCTIONS(X)                                                                                            \
    X(TLS_client_method)                                                                                            \
    X(SSL_CTX_new) X(SSL_CTX_free) X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_set_verify) X(SSL_new) X(SSL_free) \
        X(SSL_set_fd) X(SSL_ctrl) X(SSL_connect) X(SSL_get_error) X(SSL_get_peer_cert_chain) X(SSL_get0_param)
PLATFORM_SYSTEM_LIBRARY(SslLibrary, "libssl.so.3", SSL_FUNCTIONS)

// The display name: the common name, else the organisation, else the unit.
std::string DisplayName(const CryptoLibrary& c, X509_NAME* name) {
    if (!name) return std::string();
    for (int nid : {NID_commonName, NID_organizationName, NID_organizationalUnitName}) {
        // The search starts behind the index given, so -1 takes in the first entry.
        const int at = c.X509_NAME_get_index_by_NID(name, nid, -1);
        if (at < 0) continue;
        X509_NAME_ENTRY* entry = c.X509_NAME_get_entry(name, at);
        ASN1_STRING* data = entry ? c.X509_NAME_ENTRY_get_data(entry) : nullptr;
        unsigned char* utf8 = nullptr;
        const int length = data ? c.ASN1_STRING_to_UTF8(&utf8, data) : -1;
        // Only an entry that is missing or can't be converted passes the turn to the next kind;
        // one that is present but empty gives an empty name.
        if (length < 0) continue;
        std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
        // ASN1_STRING_to_UTF8 allocates the buffer and leaves it to the caller, so it is freed
        // once the text is copied.
        c.CRYPTO_free(utf8, __FILE__, __LINE__);
        return text;
    }
    return std::string();
}

// A missing or unreadable time gives a default WebTime. The tm fields count years from 1900 and
// months from 0, so tm_year 124 and tm_mon 0 become January 2024.
WebTime TimeOf(const CryptoLibrary& c, const ASN1_TIME* time) {
    WebTime t;
    struct tm parts {};
    if (!time || c.ASN1_TIME_to_tm(time, &parts) != 1) return t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    return t;
}

// Base64 by hand: three bytes make one 24-bit number, which is cut into four 6-bit indexes into
// the alphabet. Missing bytes at the end count as zero and their letters become '='. The single
// byte 0x30 gives 0x300000, indexes 12 and 0, and so "MA=="; the two bytes 0x30 0x82 give "MII=".
std::vector<uint8_t> PemOf(const std::vector<uint8_t>& der) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text = "-----BEGIN CERTIFICATE-----\n";
    std::string line;
    for (size_t i = 0; i < der.size(); i += 3) {
        const uint32_t b = uint32_t(der[i]) << 16 | (i + 1 < der.size() ? uint32_t(der[i + 1]) << 8 : 0) |
                           (i + 2 < der.size() ? der[i + 2] : 0);
        line += kAlphabet[b >> 18 & 63];
        line += kAlphabet[b >> 12 & 63];
        line += i + 1 < der.size() ? kAlphabet[b >> 6 & 63] : '=';
        line += i + 2 < der.size() ? kAlphabet[b & 63] : '=';
        // Each group adds four letters, so a line meets 64 exactly, after 48 bytes; the rest is
        // written behind the loop.
        if (line.size() == 64) {
            text += line + "\n";
            line.clear();
        }
    }
    if (!line.empty()) text += line + "\n";
    text += "-----END CERTIFICATE-----\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Folds OpenSSL's verification errors into the record's status bits. An error without a case of
// its own still counts, as kCertInvalid, so only X509_V_OK adds nothing.
uint32_t StatusOf(int error) {
    switch (error) {
    case X509_V_OK: return 0;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return kCertCommonNameInvalid;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return kCertDateInvalid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED: return kCertAuthorityInvalid;
    case X509_V_ERR_CERT_REVOKED: return kCertRevoked;
    default: return kCertInvalid;
    }
}

// One name lookup, on a thread of its own so that the pump never waits
// for a name server; a probe closed meanwhile leaves it to finish alone.
struct Lookup {
    // Guards the fields below. The other fields hold the answer only once done is true.
    std::mutex mutex;
    bool done = false;
    int rc = 0;
    int family = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Takes the shared pointer so that the Lookup outlives the probe if need be. The family is left
// open in the hints, so the answer may be IPv4 or IPv6; only the first address is kept.
void Resolve(const std::shared_ptr<Lookup>& lookup, const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
    // Locked only after getaddrinfo has returned; otherwise a probe looking at done would wait as
    // long as the name server takes.
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->rc = rc;
    if (rc == 0 && result) {
        lookup->family = result->ai_family;
        lookup->length = static_cast<socklen_t>(std::min<size_t>(result->ai_addrlen, sizeof lookup->address));
        std::memcpy(&lookup->address, result->ai_addr, lookup->length);
    } else if (rc == 0) {
        // Success without an address is turned into an error, so that rc 0 means there is an
        // address to connect to.
        lookup->rc = EAI_NONAME;
    }
    if (result) freeaddrinfo(result);
    lookup->done = true;
}

// The handshake's verification runs inside SSL_connect on this thread:
// its callback adds to the status of the probe being stepped.
thread_local uint32_t* tStatus = nullptr;

// OpenSSL may call this several times in one handshake, and the bits add up: an expired
// certificate for another host can set both kCertDateInvalid and kCertCommonNameInvalid.
int GatherStatus(int, X509_STORE_CTX* store) {
    const CryptoLibrary* c = CryptoLibrary::Get();
    if (c && tStatus) *tStatus |= StatusOf(c->X509_STORE_CTX_get_error(store));
    return 1;  // go on: the probe only looks
}

}  // namespace

// Fills the record from the chain, the server's own certificate first: names, serial number and
// dates come from that one alone. If it can't be parsed the call fails, while an unreadable
// certificate further on is left out. The status is not touched, as Handshake has gathered it by
// then.
bool ReadCertificateChain(const std::vector<std::vector<uint8_t>>& der, CertificateRecord& record) {
    const CryptoLibrary* c = CryptoLibrary::Get();
    if (!c || der.empty()) return false;
    record.derChain.clear();
    record.pemChain.clear();
    for (size_t i = 0; i < der.size(); ++i) {
        if (der[i].size() > LONG_MAX) continue;
        const unsigned char* p = der[i].data();
        // d2i_X509 moves p behind the last byte it parsed, which gives the end of the certificate
        // below.
        X509* cert = c->d2i_X509(nullptr, &p, static_cast<long>(der[i].size()));
        if (!cert) {
            if (i == 0) return false;
            continue;
        }
        // The bytes the certificate was read from, without anything behind it.
        const std::vector<uint8_t> bytes(der[i].data(), p);
        // The names, serial number and times are read out of memory that belongs to cert, so they
        // are copied into the record before X509_free.
        if (i == 0) {
            record.subject = DisplayName(*c, c->X509_get_subject_name(cert));
            record.issuer = DisplayName(*c, c->X509_get_issuer_name(cert));
            const ASN1_INTEGER* serial = c->X509_get_serialNumber(cert);
            const int length = serial ? c->ASN1_STRING_length(serial) : 0;
            if (length > 0) {
                const unsigned char* data = c->ASN1_STRING_get0_data(serial);
                record.serial = std::vector<uint8_t>(data, data + length);
            } else {
                record.serial.reset();
            }
            record.validStart = TimeOf(*c, c->X509_get0_notBefore(cert));
            record.validExpiry = TimeOf(*c, c->X509_get0_notAfter(cert));
        }
        c->X509_free(cert);
        record.pemChain.push_back(PemOf(bytes));
        record.derChain.push_back(bytes);
    }
    return true;
}

// The probe's state machine. Step does what the current phase allows without waiting and returns
// Running until a later call can go on; a phase that completes runs straight into the next. The
// phases go Resolving, Connecting, Handshaking, Over, and Fail leads to Over from anywhere.
struct CertificateProbe::Impl {
    enum class Phase { Resolving, Connecting, Handshaking, Over };

    ~Impl() {
        // SSL_set_fd does not hand the socket over to OpenSSL, so it is closed here, after the
        // connection that uses it is freed. ssl_lib is set before ctx_ and ssl_ can be.
        if (ssl_) ssl_lib->SSL_free(ssl_);
        if (ctx_) ssl_lib->SSL_CTX_free(ctx_);
        if (fd_ >= 0) ::close(fd_);
    }

    State Fail(const std::string& why) {
        error_ = why;
        phase_ = Phase::Over;
        state_ = State::Failed;
        return state_;
    }

    State Step() {
        if (phase_ == Phase::Over) return state_;
        // One deadline covers the lookup, the connect and the handshake together. It is tested
        // only when Step is called, so the caller has to keep stepping for the time limit to show.
        if (GetClock().MonotonicMs() >= deadline_) return Fail("no answer in time");
        switch (phase_) {
        case Phase::Resolving: return Resolve();
        case Phase::Connecting: return Connect();
        case Phase::Handshaking: return Handshake();
        case Phase::Over: break;
        }
        return state_;
    }

    State Resolve() {
        sockaddr_storage address{};
        socklen_t length = 0;
        int family = 0;
        {
            // The answer is copied out under the lock, and the socket work follows without it.
            std::lock_guard<std::mutex> lock(lookup_->mutex);
            if (!lookup_->done) return State::Running;
            if (lookup_->rc != 0) return Fail(std::string("can't resolve the host: ") + gai_strerror(lookup_->rc));
            address = lookup_->address;
            length = lookup_->length;
            family = lookup_->family;
        }
        fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return Fail(std::strerror(errno));
        // On a non-blocking socket EINPROGRESS is the normal answer; Connect then finds out how it
        // ended.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno != EINPROGRESS)
            return Fail(std::string("can't connect: ") + std::strerror(errno));
        phase_ = Phase::Connecting;
        return Connect();
    }

    State Connect() {
        int error = 0;
        socklen_t size = sizeof error;
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        // getpeername succeeds only once the socket is connected. Until then SO_ERROR tells a
        // failed attempt, which has an error set, from one still under way, which has 0.
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0)
                return Fail(std::string("can't connect: ") + std::strerror(error));
            return State::Running;  // still connecting
        }
        ssl_lib = SslLibrary::Get();
        if (!ssl_lib) return Fail(std::string("can't open ") + SslLibrary::kFile + ": " + SslLibrary::Error());
        ctx_ = ssl_lib->SSL_CTX_new(ssl_lib->TLS_client_method());
        if (!ctx_) return Fail("can't make a TLS context");
        ssl_lib->SSL_CTX_set_default_verify_paths(ctx_);
        // With SSL_VERIFY_PEER the chain is verified, but GatherStatus accepts every result, so a
        // bad certificate sets bits in the status and does not end the handshake.
        ssl_lib->SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, GatherStatus);
        ssl_ = ssl_lib->SSL_new(ctx_);
        if (!ssl_ || ssl_lib->SSL_set_fd(ssl_, fd_) != 1) return Fail("can't make a TLS connection");
        const CryptoLibrary* c = CryptoLibrary::Get();
        X509_VERIFY_PARAM* param = ssl_lib->SSL_get0_param(ssl_);
        in6_addr numeric{};
        // Only the results of inet_pton count here; numeric is just room for either kind of
        // address.
        const bool isAddress =
            ::inet_pton(AF_INET, host_.c_str(), &numeric) == 1 || ::inet_pton(AF_INET6, host_.c_str(), &numeric) == 1;
        // An address is compared with the certificate's IP addresses and a name with its host
        // names. Only a name is sent to the server as the TLS server name, since that extension
        // does not carry literal addresses.
        if (isAddress) {
            c->X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str());
        } else {
            c->X509_VERIFY_PARAM_set1_host(param, host_.c_str(), host_.size());
            ssl_lib->SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                              const_cast<char*>(host_.c_str()));
        }
        phase_ = Phase::Handshaking;
        return Handshake();
    }

    // Called again on each Step while SSL_connect wants to read or write; OpenSSL keeps its place
    // in ssl_ between the calls.
    State Handshake() {
        // Set only for the length of SSL_connect, so that probes stepped in turn on one thread
        // each gather into their own record.
        tStatus = &record_.status;
        const int rc = ssl_lib->SSL_connect(ssl_);
        tStatus = nullptr;
        if (rc != 1) {
            const int why = ssl_lib->SSL_get_error(ssl_, rc);
            if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return State::Running;
            // A server that gave its chain and then failed the handshake
            // (it wants a client certificate) still told what it holds.
        }
        const CryptoLibrary* c = CryptoLibrary::Get();
        // The chain belongs to ssl_ and is not freed here. On the client's side it begins with the
        // server's own certificate, as ReadCertificateChain expects.
        STACK_OF(X509)* chain = ssl_lib->SSL_get_peer_cert_chain(ssl_);
        const int count = chain ? c->OPENSSL_sk_num(reinterpret_cast<OPENSSL_STACK*>(chain)) : 0;
        std::vector<std::vector<uint8_t>> der;
        for (int i = 0; i < count; ++i) {
            X509* cert = static_cast<X509*>(c->OPENSSL_sk_value(reinterpret_cast<OPENSSL_STACK*>(chain), i));
            unsigned char* bytes = nullptr;
            // With a null pointer passed in, i2d_X509 allocates the buffer itself, hence the
            // CRYPTO_free below.
            const int length = cert ? c->i2d_X509(cert, &bytes) : -1;
            if (length <= 0) continue;
            der.emplace_back(bytes, bytes + length);
            c->CRYPTO_free(bytes, __FILE__, __LINE__);
        }
        // A handshake that broke off before a certificate came, as with a server that does not
        // speak TLS, also ends here with an empty list.
        if (!ReadCertificateChain(der, record_)) return Fail("the server sent no certificate");
        phase_ = Phase::Over;
        state_ = State::Done;
        return state_;
    }

    std::string host_;
    uint64_t deadline_ = 0;
    // Over and Failed from the outset: stepping a probe that was never started returns Failed,
    // with "not started" as its error.
    Phase phase_ = Phase::Over;
    State state_ = State::Failed;
    std::string error_ = "not started";
    // Shared with the thread that runs Resolve.
    std::shared_ptr<Lookup> lookup_;
    int fd_ = -1;
    const SslLibrary* ssl_lib = nullptr;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    CertificateRecord record_;
};

CertificateProbe::CertificateProbe() : impl_(new Impl) {}
CertificateProbe::~CertificateProbe() = default;

void CertificateProbe::Start(const std::string& host, uint16_t port, uint32_t timeoutMs) {
    // A new Impl drops a probe still under way and closes its socket; its lookup thread keeps its
    // own hold on the old Lookup. References from Record and Error end here too.
    impl_.reset(new Impl);
    Impl& p = *impl_;
    p.host_ = host;
    p.deadline_ = GetClock().MonotonicMs() + timeoutMs;
    p.error_.clear();
    p.state_ = State::Running;
    // The phase is still Over here and in the next check, so after these failures Step just
    // returns Failed.
    if (timeoutMs == 0) {
        p.Fail("no time to ask the server");
        return;
    }
    if (!CryptoLibrary::Get()) {
        p.Fail(std::string("can't open ") + CryptoLibrary::kFile + ": " + CryptoLibrary::Error());
        return;
    }
    p.lookup_ = std::make_shared<Lookup>();
    in6_addr numeric{};
    if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1 || ::inet_pton(AF_INET6, host.c_str(), &numeric) == 1) {
        Resolve(p.lookup_, host, std::to_string(port));  // an address: nothing to wait for
    } else {
        std::thread(Resolve, p.lookup_, host, std::to_string(port)).detach();
    }
    p.phase_ = Impl::Phase::Resolving;
}

CertificateProbe::State CertificateProbe::Step() { return impl_->Step(); }
// The record is complete once Step has returned Done; before that, or after a failure, it may hold
// only part, such as status bits.
const CertificateRecord& CertificateProbe::Record() const { return impl_->record_; }
const std::string& CertificateProbe::Error() const { return impl_->error_; }

}  // namespace web
}  // namespace platform
