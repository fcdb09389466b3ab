/*
 * Keeps one comm context for each thread, hands shared globals to the library, tries to bring up a
 * dial-up connection and decrypts Blowfish data. xGetContext creates the context on first use and
 * parks it in the thread's globals with a deleter, while xCommClosedown destroys it earlier on
 * request. For decryption, the hex key from the build is turned into bytes once and passed to
 * DecryptBlowFish, which uses a cipher object shared by the whole process.
 */
#include "wirekit/comm/commmisc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "basekit/foundation/process/dynamiclibrary.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "platform/wininet.h"
#include "wirekit/sockets/socketbase.h"

#ifndef CASINO_COMM_BLOWFISH_KEY
#define CASINO_COMM_BLOWFISH_KEY ""
#endif

namespace {

ZR_MODULE_LOG(Logger, "com.misc")

void DeleteContext(void* context) { delete static_cast<xCommCtx*>(context); }

// The key set at build time, as hex digits; empty when none was given.
std::string BuildKey() {
    const char* hex = CASINO_COMM_BLOWFISH_KEY;
    std::string key;
    // Two digits make one byte: "4a6f" gives 0x4a and 0x6f. A single digit left at the end is
    // dropped, so "4a6" gives one byte.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        key.push_back(static_cast<char>(std::strtoul(pair, nullptr, 16)));
    }
    return key;
}

// Blowfish is in OpenSSL's legacy provider. It is loaded into a library
// context of its own, so the default context of the TLS code is untouched.
class BlowfishCipher {
public:
    BlowfishCipher() {
        context_ = OSSL_LIB_CTX_new();
        if (!context_) return;
        legacy_ = OSSL_PROVIDER_load(context_, "legacy");
        // Loading a provider explicitly turns off OpenSSL's automatic fallback to the default one,
        // so that one has to be loaded by hand as well. If any step fails, cipher_ stays null and
        // DecryptBlowFish reports the failure.
        default_ = OSSL_PROVIDER_load(context_, "default");
        if (legacy_ && default_) cipher_ = EVP_CIPHER_fetch(context_, "BF-CBC", nullptr);
    }
    ~BlowfishCipher() {
        // Released in reverse order of creation: the cipher comes from a provider, and the
        // providers live in the context.
        EVP_CIPHER_free(cipher_);
        if (default_) OSSL_PROVIDER_unload(default_);
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(context_);
    }
    BlowfishCipher(const BlowfishCipher&) = delete;
    BlowfishCipher& operator=(const BlowfishCipher&) = delete;

    const EVP_CIPHER* Get() const { return cipher_; }

private:
    OSSL_LIB_CTX* context_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
    EVP_CIPHER* cipher_ = nullptr;
};

const EVP_CIPHER* Blowfish() {
    // Built on the first call and kept until the process ends; the language makes this
    // initialization safe when several threads arrive together.
    static BlowfishCipher cipher;
    return cipher.Get();
}

} // namespace

xCommCtx::xCommCtx() : m_threadId(xGetThreadID()) {}

xCommCtx::~xCommCtx() {
    delete m_fdSets;
    // Records of destroyed sockets go with the context; a socket that still
    // exists keeps its record and frees it when it is destroyed.
    for (auto& entry : m_sockets) entry.second->Release();
    for (; !m_freeRecords.empty(); m_freeRecords.pop()) m_freeRecords.front()->Release();
}

// The thread must already have its globals, or the process aborts. The context belongs to the
// calling thread, so the pointer should not be handed to another.
xCommCtx* xGetContext() {
    SThreadGlobals* globals = xThreadLocalData_Get();
    if (!globals) {
        std::fprintf(stderr, "Assertion failed: globals != NULL, file commmisc, line 62\n");
        std::abort();
    }
    if (!globals->commContext) {
        xThreadLocalData_SetCommContextDeleter(&DeleteContext);
        globals->commContext = new xCommCtx;
    }
    return static_cast<xCommCtx*>(globals->commContext);
}

long xCommClosedown() {
    SThreadGlobals* globals = xThreadLocalData_Get();
    if (globals && globals->commContext) {
        DeleteContext(globals->commContext);
        // Cleared so that the thread's cleanup does not delete the context a second time and a
        // later xGetContext creates a new one.
        globals->commContext = nullptr;
    }
    return 1;
}

void xCommDllSetGlobals(SGlobals* globals, SSysGlobals* sysGlobals) {
    glb = globals;
    sglb = sysGlobals;
}

void xEstablishDialUpConnection() {
    CDynamicLibrary library;
    if (!library.Load("wininet.dll", 0)) return;

    // These pointers are valid only while the library is loaded, so both calls must come before
    // Close.
    auto getState =
        reinterpret_cast<platform::InternetGetConnectedStateFunc>(library.GetSymbol("InternetGetConnectedState"));
    auto autodial = reinterpret_cast<platform::InternetAutodialFunc>(library.GetSymbol("InternetAutodial"));
    if (!getState || !autodial) {
        Logger().Info("Unable to load wininet.dll, message user?...");
        library.Close();
        return;
    }

    DWORD flags = 0;
    if (getState(&flags, 0)) {
        Logger().Info("User is connected to the internet...");
    } else {
        Logger().Info("No active connection, check if using modem....");
        // The flags filled in by getState are used even though it reported no connection: they
        // tell whether a modem is configured.
        if (flags & platform::INTERNET_CONNECTION_MODEM) {
            Logger().Info("Modem connection found, trying autodialer...");
            if (autodial(platform::INTERNET_AUTODIAL_FORCE_ONLINE, nullptr)) {
                Logger().Info("Autodial successful, internet connection established.");
            } else {
                Logger().Info("Unable to auto dial the internet... what should we doooooooooooooooooo...");
            }
        } else {
            Logger().Info("No modem connection found, LAN or PROXY configuration is probably broken.");
        }
    }
    library.Close();
}

bool xDecryptBlowFishOpenSSL(unsigned char* data, int length, std::string& out) {
    static const std::string key = BuildKey();
    return commmisc_detail::DecryptBlowFish(key, data, length, out);
}

namespace commmisc_detail {

bool DecryptBlowFish(const std::string& key, const unsigned char* data, int length, std::string& out) {
    // Padding takes at least one byte, so 1024 encrypted bytes give at most 1023 of text, which
    // leaves room for the zero.
    constexpr int kOutputSize = 1024;
    // The plain text and its terminating zero must fit the output.
    if (length > kOutputSize || length < 0 || (!data && length > 0)) return false;

    static const unsigned char kZeroVector[8] = {};
    const EVP_CIPHER* cipher = Blowfish();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The cipher takes its default key length, 16 bytes.
    if (!ctx || !cipher || key.size() < 16 ||
        EVP_DecryptInit_ex2(ctx, cipher, reinterpret_cast<const unsigned char*>(key.data()), kZeroVector,
                            nullptr) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        Logger().Info("Unable to initialize cipher for decryption\n");
        return false;
    }

    // Room for one more block than the data: the cipher may write that much
    // before it knows where the padding is.
    unsigned char plain[kOutputSize + 8] = {};
    int written = 0;
    if (EVP_DecryptUpdate(ctx, plain, &written, data, length) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        Logger().Info("unable to update data decryption\n");
        return false;
    }
    int last = 0;
    // Checks the padding, and fails too when the length is not a multiple of the 8-byte block,
    // such as 12. The output string is still untouched then.
    if (EVP_DecryptFinal_ex(ctx, plain + written, &last) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        Logger().Info("unable to finalize data encryption\n");
        return false;
    }
    EVP_CIPHER_CTX_free(ctx);
    plain[written + last] = 0;
    // Copies up to the first zero byte, so text after an embedded zero is not returned.
    out.assign(reinterpret_cast<const char*>(plain));
    return true;
}

} // namespace commmisc_detail
