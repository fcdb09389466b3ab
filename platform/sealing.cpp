/*
 * Encrypts and decrypts short texts with AES-256-GCM and keeps the 32-byte key in a file of its
 * own. Seal draws a nonce and hands over to SealWithNonce, which builds nonce, cipher text and tag
 * in one buffer; Unseal takes that layout apart again. The cipher functions are reached through a
 * library table fetched at run time, so both directions first check that it is there. Results are
 * built in locals and handed to the caller only on success, so a failed call leaves the output
 * argument as it was.
 */
#include "platform/sealing.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/fileidentity.h"
#include "platform/random.h"
#include "platform/systemlib.h"

namespace platform {
namespace {

// Each libcrypto function called through the table is named here; a new call below needs its name
// added to this list.
#define SEAL_CRYPTO_FUNCTIONS(X)                                                                                \
    X(EVP_CIPHER_CTX_new)                                                                                       \
    X(EVP_CIPHER_CTX_free)                                                                                      \
    X(EVP_CIPHER_CTX_ctrl) X(EVP_aes_256_gcm) X(EVP_EncryptInit_ex) X(EVP_EncryptUpdate) X(EVP_EncryptFinal_ex) \
        X(EVP_DecryptInit_ex) X(EVP_DecryptUpdate) X(EVP_DecryptFinal_ex)
PLATFORM_SYSTEM_LIBRARY(SealCryptoLibrary, "libcrypto.so.3", SEAL_CRYPTO_FUNCTIONS)

struct ContextFree {
    // Freeing goes through the library table as well, so the deleter carries the pointer to it.
    const SealCryptoLibrary* crypto;
    void operator()(EVP_CIPHER_CTX* context) const { crypto->EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// May hold null when the allocation fails; callers test the context as the first link of their
// chain of calls.
Context NewContext(const SealCryptoLibrary* crypto) { return Context(crypto->EVP_CIPHER_CTX_new(), {crypto}); }

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

// The EVP calls take lengths as int, hence the INT_MAX limits. A missing library gives ENOSYS, a
// bad argument EINVAL.
bool SealWithNonce(const unsigned char* key, const unsigned char* nonce, const std::string& plain,
                   const std::string& associated, std::string& sealed) {
    const SealCryptoLibrary* crypto = SealCryptoLibrary::Get();
    if (!crypto || !key || !nonce || plain.size() > INT_MAX || associated.size() > INT_MAX) {
        SetLastError(crypto ? EINVAL : ENOSYS);
        return false;
    }
    Context context = NewContext(crypto);
    // Five bytes of plain text make 12 + 5 + 16 = 33 bytes: nonce at 0, cipher text at 12, tag at
    // 17. An empty text still gives 28.
    std::string out(kSealNonceSize + plain.size() + kSealTagSize, '\0');
    unsigned char* cipher = reinterpret_cast<unsigned char*>(&out[kSealNonceSize]);
    int length = 0, final = 0;
    // The order matters: choose the cipher, set the nonce length, then give key and nonce.
    // Associated data goes in before the text, with a null output so that it is only
    // authenticated. The text's update overwrites length, so length + final counts cipher bytes
    // alone. The tag can be fetched only after the final call.
    const bool ok =
        context && crypto->EVP_EncryptInit_ex(context.get(), crypto->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
        crypto->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) &&
        crypto->EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key, nonce) &&
        (associated.empty() || crypto->EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(associated),
                                                         static_cast<int>(associated.size()))) &&
        crypto->EVP_EncryptUpdate(context.get(), cipher, &length, Bytes(plain), static_cast<int>(plain.size())) &&
        crypto->EVP_EncryptFinal_ex(context.get(), cipher + length, &final) &&
        static_cast<size_t>(length + final) == plain.size() &&
        crypto->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kSealTagSize, cipher + plain.size());
    if (!ok) {
        SetLastError(EIO);
        return false;
    }
    out.replace(0, kSealNonceSize, reinterpret_cast<const char*>(nonce), kSealNonceSize);
    sealed.swap(out);
    return true;
}

// When no random bytes come, nothing is sealed, since a repeated nonce under one key breaks GCM.
bool Seal(const unsigned char* key, const std::string& plain, const std::string& associated, std::string& sealed) {
    unsigned char nonce[kSealNonceSize];
    if (!RandomBytes(nonce, sizeof nonce)) return false;
    return SealWithNonce(key, nonce, plain, associated, sealed);
}

bool Unseal(const unsigned char* key, const std::string& sealed, const std::string& associated, std::string& plain) {
    const SealCryptoLibrary* crypto = SealCryptoLibrary::Get();
    if (!crypto) {
        SetLastError(ENOSYS);
        return false;
    }
    // 28 bytes is the least a sealed text can have, and stands for an empty plain text. The check
    // also keeps the subtraction below from wrapping.
    if (!key || sealed.size() < kSealNonceSize + kSealTagSize || sealed.size() > INT_MAX ||
        associated.size() > INT_MAX) {
        SetLastError(EBADMSG);
        return false;
    }
    const size_t cipherSize = sealed.size() - kSealNonceSize - kSealTagSize;
    const unsigned char* nonce = Bytes(sealed);
    const unsigned char* cipher = nonce + kSealNonceSize;
    unsigned char tag[kSealTagSize];
    // Copied out because the control call that sets the tag takes a pointer to non-const, and
    // sealed is const.
    for (size_t i = 0; i < kSealTagSize; ++i) tag[i] = cipher[cipherSize + i];
    Context context = NewContext(crypto);
    std::string out(cipherSize, '\0');
    unsigned char* target = reinterpret_cast<unsigned char*>(&out[0]);
    int length = 0, final = 0;
    // The tag has to be set before the final call, which compares it and fails on a mismatch.
    // Until then the bytes in out are decrypted but unproven, so they reach plain only after the
    // whole chain succeeded.
    const bool ok = context &&
                    crypto->EVP_DecryptInit_ex(context.get(), crypto->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
                    crypto->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) &&
                    crypto->EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key, nonce) &&
                    (associated.empty() || crypto->EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(associated),
                                                                     static_cast<int>(associated.size()))) &&
                    crypto->EVP_DecryptUpdate(context.get(), target, &length, cipher, static_cast<int>(cipherSize)) &&
                    crypto->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kSealTagSize, tag) &&
                    crypto->EVP_DecryptFinal_ex(context.get(), target + length, &final) > 0 &&
                    static_cast<size_t>(length + final) == cipherSize;
    if (!ok) {
        SetLastError(EBADMSG);
        return false;
    }
    plain.swap(out);
    return true;
}

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The caller's
// key needs room for 32 bytes and is written only once the size is right.
bool ReadSealKey(const std::string& path, unsigned char* key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        SaveErrno();
        return false;
    }
    // One byte more than a key, so that a longer file shows: a 40-byte file stops the loop at 33,
    // which is not 32.
    unsigned char bytes[kSealKeySize + 1];
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        // A read cut short by a signal is repeated; a short read just goes round again for the
        // rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got == sizeof bytes) break;
    }
    ::close(fd);
    if (got != kSealKeySize) {
        SetLastError(EINVAL);
        return false;
    }
    std::memcpy(key, bytes, kSealKeySize);
    return true;
}

bool MakeSealKey(const std::string& path, unsigned char* key) {
    unsigned char bytes[kSealKeySize];
    if (!RandomBytes(bytes, sizeof bytes)) return false;
    // Made whole under its name or not at all, so that a kill half way
    // leaves no cut key that every later save would refuse.
    WholeFileOptions once;
    once.exactMode = 0600;
    // With this a file already under the name makes the save fail with EEXIST, which the code
    // below relies on.
    once.keepExisting = true;
    once.followLinks = false;  // as ReadSealKey, which takes no link for a key
    const bool made = SaveFileWhole(
        path, [&](File& file) { return file.WriteAll(bytes, sizeof bytes); }, once);
    if (!made) {
        std::memset(bytes, 0, sizeof bytes);
        // Another process made the key first: its key is read and returned, and the random bytes
        // drawn here are dropped. Any other failure is passed on with its last error.
        return GetLastError() == EEXIST && ReadSealKey(path, key);
    }
    std::memcpy(key, bytes, kSealKeySize);
    std::memset(bytes, 0, sizeof bytes);
    return true;
}

}  // namespace platform
