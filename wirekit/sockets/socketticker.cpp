#include "wirekit/sockets/socketticker.h"

#include <algorithm>
#include <cstdint>

#include "basekit/foundation/app/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/socketbase.h"

namespace {

const zr::log::Log& Logger() {
    static const zr::log::Log log("com.winsocket");
    return log;
}

uint32_t ToMs(unsigned long ms) { return ms > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(ms); }

void WaitCallback(uint32_t ms) { SocketTicker(ms); }

// Puts a record's handle into the sets it waits on.
void AddInterest(const SocketMultiplexBase& record, SCommFdSets& sets) {
    if (record.m_readWait) platform::FdAdd(sets.read, record.m_socket);
    if (record.m_writeWait) platform::FdAdd(sets.write, record.m_socket);
    if (record.IsConnecting()) platform::FdAdd(sets.except, record.m_socket);
}

bool Empty(const SCommFdSets& sets) { return sets.read.count == 0 && sets.write.count == 0 && sets.except.count == 0; }

void Clear(SCommFdSets& sets) {
    platform::FdZero(sets.read);
    platform::FdZero(sets.write);
    platform::FdZero(sets.except);
}

// Records what the select reported for the record; returns in how many
// sets its handle was found.
int MarkReady(SocketMultiplexBase& record, const SCommFdSets& sets) {
    const SOCKET handle = record.m_socket;
    int found = 0;
    if (platform::FdIsSet(sets.read, handle)) {
        record.m_readEvent = true;
        ++found;
    }
    if (platform::FdIsSet(sets.write, handle)) {
        record.SetWriteWait(false);
        record.m_writeEvent = true;
        if (record.m_connectWait) {
            record.m_connectWait = false;
            record.m_connectEvent = true;
        }
        ++found;
    }
    if (platform::FdIsSet(sets.except, handle)) {
        record.SetErrorEvent();
        Logger().Error("SocketTicker: Error in socket %u.", static_cast<uint32_t>(handle));
        ++found;
    }
    return found;
}

int SelectSets(SCommFdSets& sets, uint32_t waitMs) {
    const int result = platform::Select(&sets.read, &sets.write, &sets.except, waitMs);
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

// One pass over the registry of a context, batch after batch; only the
// first select waits.
void ContextPass(xCommCtx& context, uint32_t waitMs) {
    if (!context.m_fdSets) context.m_fdSets = new SCommFdSets;
    SCommFdSets& sets = *context.m_fdSets;
    std::vector<SocketMultiplexCallback*> callbacks;
    SocketMultiplexBase* batch[SCommFdSets::kSetSize];

    auto it = context.m_sockets.begin();
    while (it != context.m_sockets.end()) {
        Clear(sets);
        unsigned count = 0;
        for (; it != context.m_sockets.end() && count < SCommFdSets::kSetSize; ++it) {
            SocketMultiplexBase* record = it->second;
            if (record->m_socket == INVALID_SOCKET || record->m_errorEvent) continue;
            batch[count++] = record;
            AddInterest(*record, sets);
        }
        if (count == 0 || Empty(sets)) continue;
        if (waitMs != 0 && count == SCommFdSets::kSetSize) {
            // A full batch: the next batches may be ready while this one
            // waits, so sleep a sixteenth of the wait and only poll.
            platform::Sleep(waitMs / 16);
            waitMs = 0;
        }
        int remaining = SelectSets(sets, waitMs);
        waitMs = 0;
        for (unsigned i = 0; i < count && remaining > 0; ++i) {
            const int found = MarkReady(*batch[i], sets);
            remaining -= found;
            SocketMultiplexCallback* callback = batch[i]->m_callback;
            if (found > 0 && callback && std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end()) {
                callbacks.push_back(callback);
            }
        }
    }
    for (SocketMultiplexCallback* callback : callbacks) callback->OnSocketEvent();
    if (waitMs != 0) platform::Sleep(waitMs);
}

// Lets each remote client whose socket is readable, or that has work
// pending, run one transfer pass; one that moved something sets the wait to
// 0. Handlers may end connections and so change the context's set: the walk
// goes over a copy and skips clients that left the set (context given).
void RemoteClientPass(const xCommCtx* context, const std::vector<CCommRemoteClientBase*>& clients,
                      uint32_t& waitMs) {
    if (!SocketBase::GetTickRemoteClients()) return;
    for (CCommRemoteClientBase* entry : clients) {
        if (context && context->m_remoteClients.count(entry) == 0) continue;
        auto* client = dynamic_cast<CCommRemoteClient*>(entry);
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
    const std::vector<CCommRemoteClientBase*> clients(context.m_remoteClients.begin(), context.m_remoteClients.end());
    RemoteClientPass(&context, clients, waitMs);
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
    const std::vector<CCommRemoteClientBase*> one{&client};
    RemoteClientPass(nullptr, one, wait);
    if (SocketBase* socket = client.GetSocket()) {
        SocketTicker(wait, *socket);
        RemoteClientPass(nullptr, one, wait);
    }
}

void SocketTicker(unsigned long waitMs, SocketBase& socket) {
    SocketMultiplexBase* record = socket.Multiplex();
    if (!record || record->m_socket == INVALID_SOCKET || record->m_errorEvent) return;
    SCommFdSets sets;
    AddInterest(*record, sets);
    if (Empty(sets)) return;
    if (SelectSets(sets, ToMs(waitMs)) > 0 && MarkReady(*record, sets) > 0 && record->m_callback) {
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
