/*
 * Takes MD5 digests with OpenSSL's libcrypto, which is loaded on the first request. Memory blocks
 * go through one library call, and the hexadecimal and uuencoded forms are built from its 16 raw
 * bytes. Files are read in pieces through a context of their own and share only the cached library
 * and algorithm with the memory path. When no digest can be taken, the memory path delivers 16
 * zero bytes and the file path returns 0; both log the error.
 */
#include "basekit/foundation/codecs/md5.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <openssl/evp.h>

#include "basekit/foundation/codecs/uucode.h"
#include "basekit/foundation/logging/log.h"
#include "platform/fs.h"
#include "platform/systemlib.h"

namespace {

ZR_MODULE_LOG(Logger, "crypt.md5")

// The digest is OpenSSL's. Its library is opened with the first digest:
// programs that never take one start without it.
#define CRYPTO_FUNCTIONS(X)                                                                                \
    X(EVP_MD_fetch)                                                                                        \
    X(EVP_md5) X(EVP_Digest) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) \
        X(EVP_DigestFinal_ex)
PLATFORM_SYSTEM_LIBRARY(CryptoLibrary, "libcrypto.so.3", CRYPTO_FUNCTIONS)

// The library and the digest, fetched once so each digest skips the lookup;
// null (logged once) when the library cannot be loaded.
struct Digest {
    const CryptoLibrary* crypto;
    // Non-null only together with crypto, so Md5() needs to test this member alone.
    const EVP_MD* md;
};

const Digest* Md5() {
    // A function-local static is initialised once, even when several threads arrive together. A
    // failed load is kept as well: later calls return null without a new attempt.
    static const Digest digest = [] {
        const CryptoLibrary* crypto = CryptoLibrary::Get();
        if (!crypto) {
            Logger().Error("CMD5: cannot load the digest library: %s", CryptoLibrary::Error().c_str());
            return Digest{nullptr, nullptr};
        }
        const EVP_MD* fetched = crypto->EVP_MD_fetch(nullptr, "MD5", nullptr);
        // The older built-in handle stands in when the fetch finds no provider for the algorithm.
        return Digest{crypto, fetched ? fetched : crypto->EVP_md5()};
    }();
    return digest.md ? &digest : nullptr;
}

struct ContextFree {
    // The free function is reached through the loaded library, so the deleter carries the pointer
    // to it.
    const CryptoLibrary* crypto;
    void operator()(EVP_MD_CTX* context) const { crypto->EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

}  // namespace

CMD5::CMD5() = default;

void CMD5::ToHex(char* out, const unsigned char digest[16]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // High half first: 0x3A becomes '3' and then 'a'.
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    out[32] = '\0';
}

void CMD5::DigestBinary(unsigned char* out, const unsigned char* data, unsigned long length) {
    // Stands in for the data when length is 0, so that an empty block may come with a null pointer
    // and still gets the digest of the empty message.
    static const unsigned char kNothing = 0;
    const Digest* md5 = Md5();
    if (!md5 || !md5->crypto->EVP_Digest(length ? data : &kNothing, length, out, nullptr, md5->md, nullptr)) {
        Logger().Error("CMD5::DigestBinary: digest failed");
        std::memset(out, 0, 16);
    }
}

void CMD5::DigestBase16(char* out, const unsigned char* data, unsigned long length) {
    unsigned char digest[16];
    DigestBinary(digest, data, length);
    ToHex(out, digest);
}

int CMD5::DigestFile16(char* out, const char* path) {
    FILE* f = path ? platform::OpenFile(path, "rb") : nullptr;
    if (!f) {
        Logger().Error("CMD5::DigestFile16: Count not open: %s", path ? path : "(null)");
        return 0;
    }
    const Digest* md5 = Md5();
    if (!md5) {
        std::fclose(f);
        Logger().Error("CMD5::DigestFile16: Error reading: %s", path);
        return 0;
    }
    const CryptoLibrary& crypto = *md5->crypto;
    Context context(crypto.EVP_MD_CTX_new(), ContextFree{&crypto});
    bool failed = !context || !crypto.EVP_DigestInit_ex(context.get(), md5->md, nullptr);
    std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[kFilePiece]);
    // From here on each step runs only while failed is false, so a null context or buffer is never
    // used.
    failed = failed || !piece;
    size_t n;
    // Testing failed first stops the reading after an update error. fread returns 0 at the end of
    // the file and on an error alike, which is why ferror is asked after the loop.
    while (!failed && (n = std::fread(piece.get(), 1, kFilePiece, f)) > 0)
        failed = !crypto.EVP_DigestUpdate(context.get(), piece.get(), n);
    failed = failed || std::ferror(f) != 0;
    std::fclose(f);
    unsigned char digest[16];
    // The hexadecimal text is written only after this last step succeeds, so out keeps its content
    // on every failure.
    if (failed || !crypto.EVP_DigestFinal_ex(context.get(), digest, nullptr)) {
        Logger().Error("CMD5::DigestFile16: Error reading: %s", path);
        return 0;
    }
    ToHex(out, digest);
    return 1;
}

char* CMD5::DigestUUEncode(const unsigned char* data, unsigned long length) {
    unsigned char digest[16];
    DigestBinary(digest, data, length);
    char* text = new (std::nothrow) char[32];
    if (!text) return nullptr;
    std::memset(text, 0, 32);
    // 16 bytes give a count character, 24 characters and a line feed.
    unsigned long n = UUEncode(reinterpret_cast<const char*>(digest), text, sizeof digest);
    // Normally n is 26 and the text ends there; the bound of 31 keeps the terminator inside the 32
    // bytes whatever n is.
    text[n < 31 ? n : 31] = '\0';
    return text;
}
