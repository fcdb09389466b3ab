/*
 * Builds the TLS contexts that connections share and checks the names in a peer's certificate
 * during the handshake. Init has to run first: it allocates the two per-connection slots through
 * which the verify callback later finds the expected names, and it creates the lock that guards
 * the context map. GetContext then looks a context up by role and file names and has CreateContext
 * build it on the first request. The map owns the contexts until FreeContexts releases them, at
 * process exit or when the configuration is destroyed.
 */
#include "wirekit/sockets/sslconfig.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>

#include "basekit/foundation/logging/log.h"
#include "wirekit/sockets/sslsocket.h"
#include "basekit/foundation/formats/xstring.h"

// Slot numbers for the expected names in a connection's extra data; -1 means not allocated yet.
// They are static because the verify callback is a plain function that receives no SSLConfig.
int SSLConfig::m_verifyPeerCertCommonNameIndex = -1;
int SSLConfig::m_verifyPeerCertOrganizationNameIndex = -1;

namespace {

ZR_MODULE_LOG(Logger, "com.sslconfig")

// At process exit, before the TLS library's own clean-up (registered
// earlier, so run later), the contexts are freed.
void FreeContextsAtExit() { SSLSocket::m_config.FreeContexts(); }

// The first subject entry of that kind as UTF-8; empty when there is none.
std::string SubjectEntry(X509* cert, int nid) {
    X509_NAME* subject = X509_get_subject_name(cert);
    if (!subject) return std::string();
    // The -1 starts the search before the first entry, so index 0 is considered too.
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0) return std::string();
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    // The conversion allocates the buffer, which has to go back through OPENSSL_free; a negative
    // length reports failure. The subject and its entry still belong to the certificate and are
    // not freed here.
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0) return std::string();
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

// Whether the certificate's common name (or organisation name) matches the
// expected one, ignoring case; a name that is not expected matches.
bool NameMatches(X509* cert, bool organization, const std::string* expected) {
    if (!expected || expected->empty()) return true;
    const std::string actual = SubjectEntry(cert, organization ? NID_organizationName : NID_commonName);
    if (organization) {
        Logger().Info("Certificate OrganizationName: %s.", actual.c_str());
    } else {
        Logger().Info("Certificate CommonName: %s.", actual.c_str());
    }
    // A certificate without the entry yields an empty text and fails, because a name was expected.
    // "EXAMPLE" matches an expected "Example".
    if (!actual.empty() && xStricmp(actual.c_str(), expected->c_str()) == 0) return true;
    if (organization) {
        Logger().Error("Wrong organizationname in certificate, was %s should be %s.", actual.c_str(),
                       expected->c_str());
    } else {
        Logger().Error("Wrong commonname in certificate, was %s should be %s.", actual.c_str(), expected->c_str());
    }
    return false;
}

} // namespace

SSLConfig::~SSLConfig() { FreeContexts(); }

// Clearing the map makes a second call harmless: the exit handler and the destructor may both come
// here, and the later one finds nothing left to free.
void SSLConfig::FreeContexts() {
    for (auto& entry : m_contexts) SSL_CTX_free(entry.second);
    m_contexts.clear();
}

// May be called again: the exit handler, the slots and the lock are each set up once and then
// kept. A later call with threadSafe false does not remove an existing lock.
bool SSLConfig::Init(bool threadSafe) {
    // OpenSSL 3 allocates, seeds its random generator and locks its shared
    // structures by itself; what is left is loading the library, the
    // per-connection slots and the lock of the context map.
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
        return Logger().Error("SSLConfig::Init: Failed to initialize the TLS library ('%s').",
                              SSLSocketGetError().c_str());
    }
    static bool exitHandler = false;
    if (!exitHandler) {
        exitHandler = true;
        std::atexit(FreeContextsAtExit);
    }
    if (m_verifyPeerCertCommonNameIndex == -1) {
        m_verifyPeerCertCommonNameIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    }
    if (m_verifyPeerCertOrganizationNameIndex == -1) {
        m_verifyPeerCertOrganizationNameIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    }
    if (m_verifyPeerCertCommonNameIndex == -1 || m_verifyPeerCertOrganizationNameIndex == -1) {
        return Logger().Error("SSLConfig::SSLConfig: Failed to create indexes.");
    }
    if (threadSafe && !m_lock) m_lock.reset(new CCriticalSection);
    Logger().Info("SSLConfig::Init: SSL initiated (%s %s).", OpenSSL_version(OPENSSL_VERSION),
                  OpenSSL_version(OPENSSL_BUILT_ON));
    return true;
}

// Returns null when the lock cannot be entered or the context cannot be built. The result stays
// owned by the map, so a caller must not free it.
SSL_CTX* SSLConfig::GetContext(bool server, const std::string& keyFile, const std::string& certFile,
                               const std::string& caFile) {
    CCriticalSection* lock = m_lock.get();
    // The lock is held across lookup and creation, so two threads asking for the same new context
    // build it once. Without a lock, calls are not serialised.
    if (lock && !lock->Enter()) {
        Logger().Error("SSLConfig::GetContext: Failed to enter lock.");
        return nullptr;
    }
    const std::string key = (server ? "server" : "client") + keyFile + certFile + caFile;
    SSL_CTX* context = nullptr;
    auto found = m_contexts.find(key);
    if (found != m_contexts.end()) {
        context = found->second;
    } else {
        context = CreateContext(server, keyFile, certFile, caFile);
        // Failures are not stored, so the next request reads the files again.
        if (context) {
            m_contexts[key] = context;
        } else {
            Logger().Error("SSLConfig::GetContext: Failed to create context (%u, '%s', '%s', '%s').",
                           server ? 1u : 0u, keyFile.c_str(), certFile.c_str(), caFile.c_str());
        }
    }
    if (lock && !lock->Leave()) Logger().Error("SSLConfig::GetContext: Failed to leave lock.");
    return context;
}

SSL_CTX* SSLConfig::CreateContext(bool server, const std::string& keyFile, const std::string& certFile,
                                  const std::string& caFile) {
    const SSL_METHOD* method = server ? TLS_server_method() : TLS_client_method();
    if (!method) {
        Logger().Error("SSLConfig::CreateContext: No method ('%s').", SSLSocketGetError().c_str());
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(method);
    if (!context) {
        Logger().Error("SSLConfig::CreateContext: No context ('%s').", SSLSocketGetError().c_str());
        return nullptr;
    }
    SSL_CTX_set_options(context, SSL_OP_ALL);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    // The library's default protocols and ciphers (TLS 1.2 or newer, no RC4
    // nor other weak ciphers) for both roles; peers limited to older
    // protocols cannot connect.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // A write may complete in parts and be retried from another address:
    // sockets resume at buffer plus bytes done, and buffers may move.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    // A failed file does not end the function at once: the flags let the remaining files be tried,
    // so one call logs the problems of all of them.
    bool keyFailed = false;
    bool certFailed = false;
    bool caFailed = false;
    if (!keyFile.empty() && SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        Logger().Error("SSLConfig::CreateContext: SSL_CTX_use_PrivateKey_file failed. ('%s').",
                       SSLSocketGetError().c_str());
        keyFailed = true;
    }
    if (!certFile.empty() && SSL_CTX_use_certificate_file(context, certFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        Logger().Error("SSLConfig::CreateContext: SSL_CTX_use_certificate_file failed. ('%s').",
                       SSLSocketGetError().c_str());
        certFailed = true;
    }
    // The match between key and certificate can be tested only when both were given and both
    // loaded.
    if (!keyFile.empty() && !certFile.empty() && !keyFailed && !certFailed &&
        SSL_CTX_check_private_key(context) != 1) {
        Logger().Error("SSLConfig::CreateContext: SSL_CTX_check_private_key failed. ('%s').",
                       SSLSocketGetError().c_str());
        keyFailed = certFailed = true;
    }
    bool caLoaded = false;
    // With a CA file, trust comes from that file alone; the library's default locations are used
    // only by a client that names none.
    if (!caFile.empty()) {
        if (SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
            Logger().Error("SSLConfig::CreateContext: SSL_CTX_load_verify_locations failed. ('%s').",
                           SSLSocketGetError().c_str());
            caFailed = true;
        } else {
            caLoaded = true;
        }
    } else if (!server) {
        SSL_CTX_set_default_verify_paths(context);
    }
    // A client always verifies its server. A server asks for a client certificate only when a CA
    // file was loaded, and then refuses peers that send none.
    if (!server || caLoaded) {
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, SSLVerifyCallback);
    }
    // Leftover entries in the thread's error queue could make a later SSL_get_error misjudge an
    // unrelated connection.
    ERR_clear_error();
    if (keyFailed || certFailed || caFailed) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

// Called for the certificates of the chain in turn; returning 0 makes the handshake fail.
int SSLConfig::SSLVerifyCallback(int preverifyOk, X509_STORE_CTX* store) {
    // Depth 0 is the peer's own certificate. In a chain of three, depths 2 and 1 pass through with
    // the library's verdict and only depth 0 has its names compared. A failed verdict is returned
    // unchanged, so matching names cannot rescue it.
    if (!preverifyOk || X509_STORE_CTX_get_error_depth(store) != 0) return preverifyOk;
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl) return preverifyOk;
    // The slots hold pointers to strings, not copies, so the strings must live as long as the
    // handshake may read them.
    const auto* commonName = static_cast<const std::string*>(SSL_get_ex_data(ssl, m_verifyPeerCertCommonNameIndex));
    const auto* organization =
        static_cast<const std::string*>(SSL_get_ex_data(ssl, m_verifyPeerCertOrganizationNameIndex));
    if (!commonName && !organization) return preverifyOk;
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    if (!cert) return 0;
    // Both names are compared before deciding, so each mismatch is logged; the summary line below
    // mentions only the common name when both are wrong.
    const bool commonOk = NameMatches(cert, false, commonName);
    const bool organizationOk = NameMatches(cert, true, organization);
    if (commonOk && organizationOk) return preverifyOk;
    if (!commonOk) {
        Logger().Error("Unable to verify certificate name.");
    } else {
        Logger().Error("Unable to verify certificate organization name.");
    }
    return 0;
}
