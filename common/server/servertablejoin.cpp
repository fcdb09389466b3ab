// How clients join a server table: the time-difference and reconnect
// handshake on the slot allocation node, the player data a joining client
// receives, and players who leave while the table is opened or crash.
#include <memory>

#include "basekit/app/appframe.h"
#include "common/server/nodesend.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"
#include "wirekit/comm/timediff.h"
#include "wirekit/sockets/socketticker.h"

using namespace protocol;
using servertable::SendTo;

// Runs each pending time-difference server once per call. An entry leaves the list when its
// handler fails, its client is done or its time is up. erase hands back the next entry, so the
// iterator is advanced by hand only for servers that stay. A failed server is logged but does not
// fail the table: the result is 1 in every case.
long CServerTableBase::HandleTimeDiff() {
    for (auto it = timeDiffServers.begin(); it != timeDiffServers.end();) {
        CTimeDiffServer& server = **it;
        if (!server.Handler()) {
            const char* error = server.GetErrorMsg();
            // The text is logged before the erase, because erasing destroys the server it was
            // asked from. It goes in as an argument, so percent signs in it are not read as a
            // format.
            ServerTableLog().Error("%s", error ? error : "CTimeDiffServer::Handler failed");
            it = timeDiffServers.erase(it);
        } else if (server.IsClientDone() || server.ReachedTimeout()) {
            it = timeDiffServers.erase(it);
        } else {
            ++it;
        }
    }
    return 1;
}

long CServerTableBase::SendTimeDiffAnswer(long player, long) {
    return SendTo(slotAllocNode, 0,
                  [&](CNDRX& out) { return AddTimeDiffAnswer(out, player, static_cast<unsigned long>(playMode())); });
}

long CServerTableBase::SendReconnectAnswer(long player, long) {
    return SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddReconnectAnswer(out, player); });
}

// Looks at no more than one packet per call, and first without taking it from the queue. The
// packet is taken away only if it is a time-difference, reconnect or leave request. An empty queue
// counts as success.
long CServerTableBase::CheckForClientRequests() {
    if (!slotAllocNode->SnoopIsDataAvailable()) return 1;
    if (!slotAllocNode->SnoopRecvNDRXPacket())
        return ServerTableLog().Error(
            "CServerTableBase::CheckForClientRequests: slotAllocNode SnoopRecvNDRXPacket failed");
    CNDRX& in = slotAllocNode->recvNDRX;
    enum { kOther, kTimeDiff, kReconnect, kLeave } request = kOther;
    long player = 0;
    bool idFound = true;
    if (HasItem(in, kRequestTimeDiff)) {
        request = kTimeDiff;
        idFound = ReadLong(in, kId, player);
    } else if (HasItem(in, kRequestReconnect)) {
        request = kReconnect;
        idFound = ReadLong(in, kId, player);
    } else if (reserveId) {
        // Leave requests are looked for only while reserveId is set. A result of 0 means the
        // player is known but the slot is not, and 1 with slot -1 is a complete leave request. A
        // result of 1 with slot 3, say, names a real seat and stays kOther, so it remains queued.
        long slot = 0;
        const long found = TakeSeatRequest(kDeAllocateSlot, player, slot);
        if (found == 0 || (found == 1 && slot == -1)) {
            request = kLeave;
            idFound = found == 1;
        }
    }
    // What is not handled here stays queued for CheckWantAlloc.
    slotAllocNode->SnoopFreeNDRX();
    // From here on only player, idFound and request are used, since the packet they were read from
    // has been freed.
    if (request == kOther) return 1;
    // The packet is removed before it is handled, so a request that fails below is not met again
    // on the next call.
    slotAllocNode->SnoopDeletePacket();

    switch (request) {
    case kTimeDiff:
        if (!idFound)
            return ServerTableLog().Error(
                "CServerTableBase::CheckForClientRequests: slotAllocNode GetItem id failed for RequestTimeDiff");
        return StartTimeDiff(player);
    case kReconnect:
        if (!idFound)
            return ServerTableLog().Error(
                "CServerTableBase::CheckForClientRequests: slotAllocNode GetItem id failed for RequestReconnect");
        return Join(player);
    default: return LeaveWhileOpening(player, idFound);
    }
}

// Sets up the time-difference server for one player and then tells the client. The order matters:
// the server is initialised and in timeDiffServers, where HandleTimeDiff runs it, before the
// answer invites the client to use it. If the answer cannot be sent, the server stays listed until
// HandleTimeDiff drops it.
long CServerTableBase::StartTimeDiff(long player) {
    // With reserveId 0 nobody counts as the creator, not even a request that carries id 0.
    if (reserveId && player == reserveId) creatorConnected = 1;
    auto server = std::make_unique<CTimeDiffServer>(GetGameName(), ":timeDiff", GetTableId(), 0, 0, serializeNodes);
    server->SetId(static_cast<unsigned long>(player));
    server->SetObjName(GetGameName(), "Server");
    if (!server->Init())
        return ServerTableLog().Error("CServerTableBase::CheckForClientRequests: timediffserver Init failed");
    timeDiffServers.push_back(std::move(server));
    if (!SendTimeDiffAnswer(player, 1))
        return ServerTableLog().Error("CServerTableBase::CheckForClientRequests: SendTimeDiffAnswer failed");
    if (mode) LoadUser(player, "CServerTableBase::CheckForClientRequests: db call returned error:");
    return 1;
}

// Brings one player up to date over a node of his own, which has the table node's name but the
// player's id. The steps are the answer, the restored or current game data, the packet log, the
// seat data, a Hello on the shared table node and last ReconnectEnd on his own node. Most failures
// end the join at that step, and what was already sent is not taken back.
long CServerTableBase::Join(long player) {
    if (!SendReconnectAnswer(player, 1)) return 0;
    SocketTicker(0);
    auto node = std::make_unique<CCommNode>(serializeNodes, tableNode->GetName());
    node->SetId(static_cast<unsigned long>(player));
    node->SetObjName(GetGameName(), "Server");
    if (!node->InitCommNode(CNODE_SERVER))
        return ServerTableLog().Error("CServerTableBase::CheckForClientRequests: Couldn't init reconnectNode");
    node->sendNDRX.RestartMode(0);
    // The member only borrows the local node, so that methods called during the join can reach it.
    // The guard is declared after the node and so is destroyed first: on every return the pointer
    // is null before the node goes away.
    reconnectNode = node.get();
    struct Forget {
        CCommNode*& node;
        ~Forget() { node = nullptr; }
    } forget{reconnectNode};

    // A restored table gets its player through RestorePlayer, and a failure there ends the join.
    // The seat data and the extra xHandler call further down are also left out in this mode.
    if (restoreMode) {
        if (!RestorePlayer(player)) return 0;
    } else if (!TrigSendGameSpecData(static_cast<unsigned long>(player))) {
        ServerTableLog().Error(
            "CServerTableBase::CheckForClientRequests: Couldn't trig game spec data for User=%ld "
            "Table=%ld",
            player, GetTableId());
        CrashUser(static_cast<unsigned long>(player));
    }
    AddUserToClientPresentationList(player);
    if (!ReplayPacketLog(*node)) return 0;
    if (!restoreMode) {
        SendPlayerNodeReconnectData(player);
        xHandler();
    }
    if (!tableNode->SendInit())
        return ServerTableLog().Error("CServerTableBase::CheckForClientRequests: tableNode SendInit failed");
    if (!AddHello(tableNode->sendNDRX, player))
        return ServerTableLog().Error("CServerTableBase::CheckForClientRequests: tableNode NewItem 'Hello' failed");
    if (tableNode->SendNDRXPacket(false) != 1)
        return ServerTableLog().Error("CServerTableBase::CheckForClientRequests: tableNode SendNDRXPacket failed");
    if (!node->SendInit())
        return ServerTableLog().Error("CServerTableBase::CheckForClientRequests: reconnectNode SendInit failed");
    if (!AddReconnectEnd(node->sendNDRX))
        return ServerTableLog().Error(
            "CServerTableBase::CheckForClientRequests: reconnectNode NewItem 'ReconnectEnd' failed");
    if (node->SendNDRXPacket(false) != 1)
        return ServerTableLog().Error("CServerTableBase::CheckForClientRequests: reconnectNode SendNDRXPacket failed");
    PlayerRestored(player);
    xHandler();
    xHandler();
    // Set last, so the phase moves on only after a join that went through completely.
    if (restoreMode) restorePhase = 1;
    return 1;
}

// Ends the stay of a player who leaves during opening. Without a slot he is crashed at once. If
// LeaveAsCrash gives 0 he gets an exit signal, and is crashed only if that cannot be sent. Any
// other result is logged as not playing and he is crashed. The request counts as handled each
// time, so the result is 1.
long CServerTableBase::LeaveWhileOpening(long player, bool slotFound) {
    if (!slotFound) {
        ServerTableLog().Error("CServerTableBase::CheckForClientRequests: GetItem 'Slot' failed for User=%ld Table=%ld",
                               player, GetTableId());
        CrashUser(static_cast<unsigned long>(player));
        return 1;
    }
    if (LeaveAsCrash(player) == 0) {
        if (!SendExitSignal(player)) {
            ServerTableLog().Error(
                "CServerTableBase::CheckForClientRequests: SendExitSignal failed for User=%ld "
                "Table=%ld",
                player, GetTableId());
            CrashUser(static_cast<unsigned long>(player));
        }
        return 1;
    }
    ServerTableLog().Info("CServerTableBase::CheckForClientRequest - Player isn't playing for User=%ld Table=%ld",
                          player, GetTableId());
    CrashUser(static_cast<unsigned long>(player));
    return 1;
}

// Stops at the first part that fails and leaves the later ones unsent. Icons are sent only for
// slots whose status is not 0.
long CServerTableBase::SendPlayerNodeReconnectData(long player) {
    if (!SendSlotStatusData())
        return ServerTableLog().Error("CServerTableBase::SendPlayerNodeReconnectData: SendSlotStatusData failed");
    if (!SendMoneyData(-1, player))
        return ServerTableLog().Error("CServerTableBase::SendPlayerNodeReconnectData: SendMoneyData failed");
    if (!SendThinkBubbles(player))
        return ServerTableLog().Error("CServerTableBase::SendPlayerNodeReconnectData: SendThinkBubbles failed");
    if (!SendTournamentInfo())
        return ServerTableLog().Error("CServerTableBase::SendPlayerNodeReconnectData: SendTournamentInfo failed");
    if (!SendPlayerIds(player))
        return ServerTableLog().Error("CServerTableBase::SendPlayerNodeReconnectData: SendPlayerIds failed");
    for (long slot = 0; slot < numConnections; ++slot) {
        if (playerConnections[slot]->SlotStatus() != 0 && !SendIconData(slot, player))
            return ServerTableLog().Error(
                "CServerTableBase::SendPlayerNodeReconnectData: SendIcon data failed for player: %ld at slot: %ld",
                player, slot);
    }
    return AddCustomDataCallback(1);
}

long CServerTableBase::CrashUser(unsigned long player) {
    ServerTableLog().Info("Crashing User: %lu in table=%lu\n", player, static_cast<unsigned long>(GetTableId()));
    // Comes first so that a running presentation stops waiting for this player:
    // IsTablePresentationDone waits only for entries in CPSTATE_RUNNING.
    ChangeClientPresentationState(static_cast<long>(player), CPSTATE_NOCLIENT);
    if (historyLogger.IsLogging()) {
        for (long slot = 0; slot < numConnections; ++slot) {
            if (playerConnections[slot]->playerId == static_cast<long>(player)) {
                historyLogger.LogUserCrashed(static_cast<long>(player), slot);
                // One history entry per crash is enough, even if the player holds several slots.
                break;
            }
        }
    }
    // Without mode the crash ends here, with no removal, disconnect or reconnect.
    if (!mode) return 1;
    RemoveUser(static_cast<long>(player));
    DisconnectUser(player);
    return DoReconnect(player);
}

long CServerTableBase::CrashAllUsers() {
    ServerTableLog().Info("CServerTableBase::CrashAllUsers in table=%lu\n", static_cast<unsigned long>(GetTableId()));
    if (numConnections == 0) return 0;
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        // The seat is read afresh on each turn, so one that an earlier CrashUser emptied is passed
        // over. Seats that are merely reserved are left alone.
        if (seat->playerId && !seat->reservedFor) CrashUser(static_cast<unsigned long>(seat->playerId));
    }
    return 1;
}

long CServerTableBase::HandlePlayerHistoryRequests() {
    if (!playerhistoryRequestNode || !playerhistoryRequestNode->IsDataAvailable(false)) return 1;
    if (!playerhistoryRequestNode->RecvNDRXPacket()) return 0;
    CNDRX& in = playerhistoryRequestNode->recvNDRX;
    // The command works on the node's own receive buffer, so the packet is freed only afterwards.
    // A packet without a PlayerHistory item is dropped.
    if (in.FirstItem() && in.FindItem("PlayerHistory")) historyServer.HandleCmd(&in, -1);
    playerhistoryRequestNode->RecvNDRXFree();
    return 1;
}
