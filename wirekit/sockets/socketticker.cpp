#include "wirekit/sockets/socketticker.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/threadchecker.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/socketbase.h"

namespace {

ZR_MODULE_LOG(Logger, "com.winsocket")

uint32_t ToMs(unsigned long ms) { return ms > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(ms); }

void WaitCallback(uint32_t ms) { SocketTicker(ms); }

// What a record's handle waits for at nowMs; false when it waits for
// nothing.
bool Interest(const SocketMultiplexBase& record, platform::SocketWait& wait, uint64_t nowMs) {
    wait = platform::SocketWait{};
    wait.handle = record.m_socket;
    wait.read = record.m_readWait && nowMs >= record.m_readPausedUntil;
    wait.write = record.m_writeWait;
    wait.connect = record.IsConnecting();
    return wait.read || wait.write || wait.connect;
}

// Records what the wait reported for the record; returns in how many sets
// its handle was found.
int MarkReady(SocketMultiplexBase& record, const platform::SocketWait& wait) {
    int found = 0;
    if (wait.readReady) {
        record.m_readEvent = true;
        ++found;
    }
    if (wait.writeReady) {
        record.SetWriteWait(false);
        record.m_writeEvent = true;
        if (record.m_connectWait) {
            record.m_connectWait = false;
            record.m_connectEvent = true;
        }
        ++found;
    }
    if (wait.failed) {
        record.SetErrorEvent();
        Logger().Error("SocketTicker: Error in socket %u.", static_cast<uint32_t>(wait.handle));
        ++found;
    }
    return found;
}

int Poll(platform::SocketWait* waits, size_t count, uint32_t waitMs) {
    const int result = platform::PollSockets(waits, count, waitMs);
    if (result == SOCKET_ERROR) {
        const int code = platform::WSAGetLastError();
        if (!SocketErrorIsTemporary(SocketOperation::Select, code)) {
            Logger().Error("SocketTicker: select failed (%d, '%s').", code, WinSockGetError(code).c_str());
        }
    } else if (result < 0) {
        Logger().Error("SocketTicker: Unknown select result (%d).", result);
    }
    return result;
}

// The lists of one context pass. Their storage is the thread's, taken
// for the pass and given back after it, so passes do not allocate; a pass
// started meanwhile (from a log line's listener, say) finds none to take
// and makes its own.
struct PassBuffers {
    struct Spare {
        std::vector<SocketMultiplexBase*> records;
        std::vector<platform::SocketWait> waits;
    };
    static Spare& ThreadSpare() {
        // Initial-exec: the library is loaded with the program, and every
        // pass comes here.
        __attribute__((tls_model("initial-exec"))) thread_local Spare spare;
        return spare;
    }
    PassBuffers() : spare(ThreadSpare()), records(std::move(spare.records)), waits(std::move(spare.waits)) {
        records.clear();
        waits.clear();
    }
    ~PassBuffers() {
        spare.records = std::move(records);
        spare.waits = std::move(waits);
    }
    PassBuffers(const PassBuffers&) = delete;
    PassBuffers& operator=(const PassBuffers&) = delete;

    Spare& spare;
    std::vector<SocketMultiplexBase*> records;
    std::vector<platform::SocketWait> waits;
};

// One pass over the registry of a context: one wait over every handle with
// interest, however many, then the records' flags in registry order and
// each callback once, in the order its sockets come.
void ContextPass(xCommCtx& context, uint32_t waitMs) {
    CASINO_CHECK_OWNER_THREAD(context.m_owner);
    PassBuffers buffers;
    std::vector<SocketMultiplexBase*>& records = buffers.records;
    std::vector<platform::SocketWait>& waits = buffers.waits;
    // The time matters only to paused readers: it is read for the first.
    uint64_t now = 0;
    bool haveNow = false;
    for (const auto& entry : context.m_sockets) {
        SocketMultiplexBase* record = entry.second;
        if (record->m_socket == INVALID_SOCKET || record->m_errorEvent) continue;
        if (record->m_readPausedUntil != 0 && !haveNow) {
            now = platform::GetClock().MonotonicMs();
            haveNow = true;
        }
        // A paused reader is waited on again once its pause ends.
        if (record->m_readWait && record->m_readPausedUntil > now) {
            waitMs = static_cast<uint32_t>(std::min<uint64_t>(waitMs, record->m_readPausedUntil - now));
        }
        platform::SocketWait wait;
        if (!Interest(*record, wait, now)) continue;
        records.push_back(record);
        waits.push_back(wait);
    }
    if (waits.empty()) {
        if (waitMs != 0) platform::Sleep(waitMs);
        return;
    }
    if (Poll(waits.data(), waits.size(), waitMs) <= 0) return;
    std::vector<SocketMultiplexCallback*> callbacks;
    for (size_t i = 0; i < records.size(); ++i) {
        SocketMultiplexCallback* callback = records[i]->m_callback;
        if (MarkReady(*records[i], waits[i]) > 0 && callback &&
            std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end()) {
            callbacks.push_back(callback);
        }
    }
    for (SocketMultiplexCallback* callback : callbacks) callback->OnSocketEvent();
}

// Lets each remote client whose socket is readable, or that has work
// pending, run one transfer pass; one that moved something sets the wait to
// 0. Handlers may end connections and so change the context's set: the walk
// goes over a copy and skips clients that left the set (context given).
void RemoteClientPass(const xCommCtx* context, CCommRemoteClientBase* const* clients, size_t count,
                      uint32_t& waitMs) {
    if (!SocketBase::GetTickRemoteClients()) return;
    for (size_t i = 0; i < count; ++i) {
        CCommRemoteClientBase* entry = clients[i];
        // Before the first handler nothing can have left the set.
        if (context && i > 0 && context->m_remoteClients.count(entry) == 0) continue;
        CCommRemoteClient* client = entry->SocketClient();
        if (!client) continue;
        SocketBase* socket = client->GetSocket();
        if (!SocketBase::Connected(socket) || !(socket->GetReadEvent() || client->NeedProcessing())) continue;
        bool activity = false;
        client->Handler(&activity);
        if (activity) waitMs = 0;
    }
}

void RemoteClientPass(const xCommCtx& context, uint32_t& waitMs) {
    if (context.m_remoteClients.empty()) return;
    // A handler may start a pass of its own (a frame step), so the copy
    // is this call's.
    const RemoteClientSnapshot clients(context);
    RemoteClientPass(&context, clients.begin(), clients.size(), waitMs);
}

} // namespace

void SocketTicker(unsigned long waitMs) {
    // xGetContext stops the program on a thread without its record.
    if (!xThreadLocalData_Get()) return;
    xCommCtx* context = xGetContext();
    if (!context) return;
    uint32_t wait = ToMs(waitMs);
    // Data already waiting is handled without delay.
    RemoteClientPass(*context, wait);
    ContextPass(*context, wait);
    RemoteClientPass(*context, wait);
}

void SocketTicker(unsigned long waitMs, CCommRemoteClient& client) {
    uint32_t wait = ToMs(waitMs);
    CCommRemoteClientBase* const one[] = {&client};
    RemoteClientPass(nullptr, one, 1, wait);
    if (SocketBase* socket = client.GetSocket()) {
        SocketTicker(wait, *socket);
        RemoteClientPass(nullptr, one, 1, wait);
    }
}

void SocketTicker(unsigned long waitMs, SocketBase& socket) {
    SocketMultiplexBase* record = socket.Multiplex();
    if (!record || record->m_socket == INVALID_SOCKET || record->m_errorEvent) return;
    platform::SocketWait wait;
    if (!Interest(*record, wait, platform::GetClock().MonotonicMs())) return;
    if (Poll(&wait, 1, ToMs(waitMs)) > 0 && MarkReady(*record, wait) > 0 && record->m_callback) {
        record->m_callback->OnSocketEvent();
    }
}

void SocketTicker(unsigned long waitMs, xCommCtx& context, std::vector<SocketBase*>& sockets) {
    // A record that no registry or queue holds any more and that no socket
    // uses goes; the records of the given sockets are held here as well.
    for (auto& entry : context.m_sockets) entry.second->Release();
    context.m_sockets.clear();
    for (SocketBase* socket : sockets) {
        SocketMultiplexBase* record = socket ? socket->Multiplex() : nullptr;
        if (!record || !context.m_sockets.emplace(record->m_id, record).second) continue;
        record->Hold();
    }
    ContextPass(context, ToMs(waitMs));
}

bool EfficientSocketMultiplex() { return false; }

void InactivateEfficientSocketMultiplex() {}

void InstallSocketTickerAsWaitCallback(bool install) {
    if (!glb) return;
    if (install) {
        glb->waitCallback = &WaitCallback;
    } else if (glb->waitCallback == &WaitCallback) {
        glb->waitCallback = nullptr;
    }
}
