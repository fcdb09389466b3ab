#pragma once
// A TLS connection (OpenSSL) over one of this layer's sockets: its reads
// and writes are RecvSocket and SendSocket, so that a write to a closed
// peer fails instead of raising SIGPIPE, and a failed call leaves its
// Winsock error number (WSAGetLastError) as every other socket call does.
// A would-block, an interrupted call or one in progress asks the TLS
// connection to try again.
//
// Header only, with internal linkage: the library that includes it links
// OpenSSL and gets its own copy; this layer itself never links OpenSSL.
#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <cstdint>

#include "platform/socket.h"

namespace platform {
namespace socketbio {

static inline bool IsTemporary(int code) {
    return code == WSAEWOULDBLOCK || code == WSAEINTR || code == WSAEINPROGRESS;
}

static inline SOCKET Handle(BIO* bio) {
    return BIO_get_init(bio) ? static_cast<SOCKET>(reinterpret_cast<intptr_t>(BIO_get_data(bio))) : INVALID_SOCKET;
}

static inline int Write(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    const int n = SendSocket(Handle(bio), data, static_cast<size_t>(length));
    if (n == SOCKET_ERROR && IsTemporary(WSAGetLastError())) BIO_set_retry_write(bio);
    return n;
}

static inline int Read(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    const int n = RecvSocket(Handle(bio), data, static_cast<size_t>(length));
    if (n == SOCKET_ERROR && IsTemporary(WSAGetLastError())) BIO_set_retry_read(bio);
    return n;
}

static inline long Control(BIO* bio, int command, long, void* pointer) {
    switch (command) {
    case BIO_C_SET_FD:
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(*static_cast<int*>(pointer))));
        BIO_set_init(bio, 1);
        return 1;
    case BIO_C_GET_FD: {
        const SOCKET handle = Handle(bio);
        if (pointer) *static_cast<int*>(pointer) = handle;
        return handle;
    }
    case BIO_CTRL_FLUSH: return 1;
    default: return 0;
    }
}

static inline int Create(BIO* bio) {
    BIO_set_init(bio, 0);
    return 1;
}

// The socket belongs to the caller: the connection never closes it.
static inline int Destroy(BIO*) { return 1; }

static inline BIO_METHOD* Method() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "casino socket");
        if (m) {
            BIO_meth_set_write(m, Write);
            BIO_meth_set_read(m, Read);
            BIO_meth_set_ctrl(m, Control);
            BIO_meth_set_create(m, Create);
            BIO_meth_set_destroy(m, Destroy);
        }
        return m;
    }();
    return method;
}

} // namespace socketbio

// SSL_set_fd with this layer's reads and writes; false when no BIO could
// be made (the OpenSSL error queue tells why).
static inline bool SetSslSocket(SSL* ssl, SOCKET handle) {
    BIO_METHOD* method = socketbio::Method();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) return false;
    int fd = handle;
    BIO_ctrl(bio, BIO_C_SET_FD, 0, &fd);
    SSL_set_bio(ssl, bio, bio);
    return true;
}

} // namespace platform
