// Join requests at a standalone table: the queue of requests that the
// owner accepts or declines, the answers on the players' direct
// connections, and the protection against players who ask too often.
#include "basekit/foundation/formats/ndrx.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/table/tableprotocol.h"

namespace {

constexpr char kInviteResponse[] = "InviteResponse";
constexpr long kInviteResponseBytes = 1024;

} // namespace

// Only queues the request; PollRequestQueue later passes it to the owner. The result is 1 for a
// repeated request too.
long CServerTableBase::SendRequestToClient(unsigned long user, const std::string& name, const std::string& reason) {
    // A second request of the same user does not replace the first.
    joinRequests.emplace(user, JoinRequestEntry{user, name, reason});
    return 1;
}

// Puts one request at a time before the owner. requestId holds the user being asked about and
// blocks the queue until SendRequestAnswer sets it back to 0. It is set, and the entry erased,
// only after the packet went out, so a failed send leaves the request queued for the next call.
long CServerTableBase::PollRequestQueue() {
    if (requestId != 0 || joinRequests.empty()) return 1;
    const auto first = joinRequests.begin();
    const JoinRequestEntry& request = first->second;
    const long user = static_cast<long>(request.userId);
    // With no seated owner there is nobody to ask, so the user gets answer 1 at once. The id was
    // copied to user above because the erase destroys the entry that request refers to.
    if (tableOwner == 0 || !IsPlayerSeated(tableOwner)) {
        joinRequests.erase(first);
        SendRequestAnswer(user, 1);
        return 1;
    }
    if (!playerNode->SendInit()) return 0;
    CNDRX& out = playerNode->sendNDRX;
    // The request travels in a private chunk for the owner, which FilterPacket cuts out of the
    // packets of other users.
    if (!SendEnterPrivatePlayerData(playerNode, 0, tableOwner, protocol::kJoinRequest) ||
        !ndrx::NewItem(out, protocol::kJoinRequest)) {
        return ServerTableLog().Error("CServerTableBase::PollRequestQueue: slotAllocNode NewItem 'JOINREQUEST' failed");
    }
    if (!ndrx::NewItem(out, protocol::kRequestId, user) || !ndrx::NewItem(out, protocol::kName, request.name) ||
        !ndrx::NewItem(out, protocol::kReason, request.reason) || !SendExitPrivatePlayerData(playerNode)) {
        return ServerTableLog().Error(
            "CServerTableBase::PollRequestQueue: playerNode SendExitPrivatePlayerData failed");
    }
    if (playerNode->SendNDRXPacket(false) != 1) return 0;
    requestId = user;
    joinRequests.erase(first);
    return 1;
}

long CServerTableBase::SendRequestAnswer(long user, long answer) {
    // Cleared before the connection is looked up, so the queue moves on even if the user has gone.
    requestId = 0;
    if (answer == 1) RemoveFromFloodList(static_cast<unsigned long>(user));
    TableClientConnection* target = nullptr;
    for (const auto& client : clients) {
        if (client->userId == static_cast<unsigned long>(user) && client->connection.IsConnected()) {
            target = client.get();
            break;
        }
    }
    if (!target) return 1;
    CNDRX message;
    char text[kInviteResponseBytes];
    long written = 0;
    if (!ndrx::NewItem(message, kInviteResponse, static_cast<unsigned long>(user), static_cast<unsigned long>(answer)) ||
        !message.Export(text, sizeof text, &written, false) || written < 0)
        return ServerTableLog().Error("SendRequestAnswer: could not export NDRX InviteResponse message");
    SendRaw(*target, text, static_cast<unsigned long>(written) + 1);
    return 1;
}

// Returns 1 while a user is banned. The ring starts out filled with the first request's time, and
// slots still holding it do not count. With floodRequests 3, requests two and three find that
// stamp as the oldest; the fourth compares itself with the second and bans if both lie within
// floodWindow seconds.
int CServerTableBase::CheckForRequestFlooding(unsigned long user) {
    const Tick now(true);
    auto found = floodList.find(user);
    if (found == floodList.end()) {
        FloodEntry entry;
        // At least one slot is kept, since the ring's size is used as a divisor below.
        entry.ring.assign(floodRequests ? floodRequests : 1, now);
        entry.startStamp = now;
        floodList.emplace(user, std::move(entry));
        return 0;
    }
    FloodEntry& entry = found->second;
    if (entry.banLength != 0) {
        // Whole seconds, cut off: with a ban of 30000 ms and 29500 ms passed, 500 / 1000 gives 0
        // and the ban ends. Signed 64-bit values let an overdue ban come out negative instead of
        // wrapping round.
        const int64_t left =
            (static_cast<int64_t>(entry.banLength) - static_cast<int64_t>(Tick::Diff(entry.banStart, now))) / 1000;
        if (left >= 1) return 1;
        entry.banLength = 0;
        return 0;
    }
    entry.ring[entry.next] = now;
    entry.next = (entry.next + 1) % entry.ring.size();
    const Tick& oldest = entry.ring[entry.next];
    if (Tick::Diff(oldest, now) <= floodWindow * 1000 && oldest != entry.startStamp) {
        entry.banStart = now;
        entry.banLength = static_cast<uint32_t>(floodBan * 1000);
        return 1;
    }
    return 0;
}

void CServerTableBase::RemoveFromFloodList(unsigned long user) { floodList.erase(user); }

void CServerTableBase::ClearFloodList() { floodList.clear(); }
