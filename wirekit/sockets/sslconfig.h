#pragma once
// The process's TLS set-up and its TLS contexts: one context per role and
// combination of key, certificate and CA file, made on first use and kept
// until the process ends. Holds the check of the peer certificate's common
// name and organisation name against the names a socket expects.
#include <map>
#include <memory>
#include <string>

#include "basekit/foundation/threads/critsec.h"
#include "wirekit/export.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_store_ctx_st X509_STORE_CTX;

class WIREKIT_API SSLConfig {
public:
    SSLConfig() = default;
    virtual ~SSLConfig();
    SSLConfig(const SSLConfig&) = delete;
    SSLConfig& operator=(const SSLConfig&) = delete;

    // Prepares the TLS library; once per process. threadSafe makes
    // GetContext safe to call from several threads.
    bool Init(bool threadSafe);
    // The shared context of that combination; null on failure (nothing is
    // kept for a failed combination, so the next call tries again).
    SSL_CTX* GetContext(bool server, const std::string& keyFile, const std::string& certFile,
                        const std::string& caFile);

    // Per-connection slots holding a pointer to the expected name (a string
    // owned by the socket); empty slot: no name expected.
    static int GetCerifyPeerCertCommonNameIndex() { return m_verifyPeerCertCommonNameIndex; }
    static int GetCerifyPeerCertOrganizationNameIndex() { return m_verifyPeerCertOrganizationNameIndex; }

    // The TLS library's per-certificate verification callback.
    static int SSLVerifyCallback(int preverifyOk, X509_STORE_CTX* store);

    // Frees every context (also run at process exit, before the TLS library
    // cleans up after itself).
    void FreeContexts();

private:
    SSL_CTX* CreateContext(bool server, const std::string& keyFile, const std::string& certFile,
                           const std::string& caFile);

    std::map<std::string, SSL_CTX*> m_contexts;
    // Guards m_contexts in thread-safe mode; the TLS library locks its own
    // structures.
    std::unique_ptr<CCriticalSection> m_lock;

    static int m_verifyPeerCertCommonNameIndex;
    static int m_verifyPeerCertOrganizationNameIndex;
};
