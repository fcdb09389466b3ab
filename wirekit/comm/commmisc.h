#pragma once
// The networking library's per-thread state, the comm context, and its
// remaining free functions: the globals hand-over, the dial-up check and
// the Blowfish decryption.
#include <algorithm>
#include <list>
#include <map>
#include <queue>
#include <set>
#include <string>

#include "basekit/foundation/containers/smartbuffer.h"
#include "platform/socket.h"
#include "platform/threadchecker.h"
#include "wirekit/export.h"

struct SGlobals;
struct SSysGlobals;
class CCommNode;
class CCommRemoteClientBase;
class SocketMultiplexBase;

// The three descriptor sets (read, write, exception) of a ticker pass,
// each a count and room for 64 handles.
struct WIREKIT_API SCommFdSets {
    static constexpr unsigned kSetSize = platform::FdSet::kSetSize;
    using Set = platform::FdSet;
    Set read;
    Set write;
    Set except;
};

// Everything the networking library keeps for one thread. Created by the
// first xGetContext of the thread, deleted by xCommClosedown; it owns
// neither the nodes, the comm objects nor the socket records it lists.
class WIREKIT_API xCommCtx {
public:
    xCommCtx();
    ~xCommCtx();
    xCommCtx(const xCommCtx&) = delete;
    xCommCtx& operator=(const xCommCtx&) = delete;

    unsigned long m_threadId;
    std::list<CCommNode*> m_localNodes;
    std::set<CCommRemoteClientBase*> m_remoteClients;
    std::map<unsigned long, SocketMultiplexBase*> m_sockets;
    std::queue<SocketMultiplexBase*> m_freeRecords;
    SCommFdSets* m_fdSets = nullptr;
    // The thread the context belongs to; only it services the sockets.
    platform::ThreadChecker m_owner;
};

// A copy of a context's remote clients, for walks during which handlers may
// add or remove clients (and start walks of their own): inside the object
// for the usual few.
class WIREKIT_API RemoteClientSnapshot {
public:
    explicit RemoteClientSnapshot(const xCommCtx& context)
        : m_count(context.m_remoteClients.size()), m_items(m_copy.GetBuffer(static_cast<long>(m_count))) {
        std::copy(context.m_remoteClients.begin(), context.m_remoteClients.end(), m_items);
    }
    RemoteClientSnapshot(const RemoteClientSnapshot&) = delete;
    RemoteClientSnapshot& operator=(const RemoteClientSnapshot&) = delete;

    CCommRemoteClientBase* const* begin() const { return m_items; }
    CCommRemoteClientBase* const* end() const { return m_items + m_count; }
    size_t size() const { return m_count; }

private:
    SmartBuffer<CCommRemoteClientBase*, 16> m_copy;
    size_t m_count;
    CCommRemoteClientBase** m_items;
};

// The calling thread's context, created on the first call. A thread
// without its thread-local record is a programming error that stops the
// program.
WIREKIT_API xCommCtx* xGetContext();
// Deletes the calling thread's context, if any; always 1. Socket records
// are not released: sockets that still exist keep using theirs.
WIREKIT_API long xCommClosedown();
// Sets the foundation's process pointers glb and sglb.
WIREKIT_API void xCommDllSetGlobals(SGlobals* globals, SSysGlobals* sysGlobals);
// Checks the internet connection through "wininet.dll" and dials when a
// modem connection is configured; reports through log lines only.
WIREKIT_API void xEstablishDialUpConnection();
// Decrypts Blowfish-CBC data (PKCS #5 padding, zero vector) with the key
// set at build time; out receives the plain text up to its first zero
// byte and is unchanged on failure. Without a key nothing decrypts.
WIREKIT_API bool xDecryptBlowFishOpenSSL(unsigned char* data, int length, std::string& out);

namespace commmisc_detail {
// xDecryptBlowFishOpenSSL with the given key bytes (the first 16 are used;
// a shorter key fails the cipher set-up).
WIREKIT_API bool DecryptBlowFish(const std::string& key, const unsigned char* data, int length, std::string& out);
} // namespace commmisc_detail
