// Taking seats and giving up reservations at a server table.
#include <cstring>
#include <memory>

#include "basekit/foundation/logging/log.h"
#include "common/server/servertablebase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"

using namespace protocol;

namespace {

const zr::log::Log& Log() {
    static const zr::log::Log log("game.general.servertablebase");
    return log;
}

} // namespace

c2dbUser* CServerTableBase::GetUser(long player) {
    for (c2dbUser& user : users) {
        if (static_cast<long>(user.id) == player) return &user;
    }
    return nullptr;
}

long CServerTableBase::RemoveReservedStatus(long player) {
    unsigned long none = 0;
    long result = 0;
    if (!db || !db->SetReservedTableId(static_cast<unsigned long>(player), none, result) || !result)
        LogDbErrors("CServerTableBase::RemoveReservedStatus: db call returned error:%s");
    return 1;
}

long CServerTableBase::SendAllocateSlot(long slot, long player) {
    if (slot < 0 || slot >= numConnections) return 0;
    long answer = AllocateSlot(slot, player);
    if (answer != 0) {
        c2dbUser* user = GetUser(player);
        if (!user) {
            c2dbUser read;
            long result = 0;
            if (!db || !db->GetUserInfo(static_cast<unsigned long>(player), &read, result, nullptr) || !result) {
                LogDbErrors("CServerTableBase::SendAllocateSlot: db call returned error:%s");
                DeallocateSlot(slot);
                return 1;
            }
            users.push_back(read);
            user = &users.back();
        }
        if (answer == 2) {
            RemoveReservedStatus(player);
            answer = 1;
        }
        CPlayerConnection* seat = playerConnections[slot];
        seat->SetUserName(user->nickName);
        picIndexes[static_cast<size_t>(slot)] = user->picture;
        slotsex[static_cast<size_t>(slot)] = user->sex;
        if (tableOwner && !IsPlayerSeated(tableOwner)) SetTableOwner(player);
        if (db->SetTableUser(static_cast<unsigned long>(GetTableId()), static_cast<unsigned long>(slot),
                             static_cast<unsigned long>(player)) == 0) {
            LogDbErrors("CServerTableBase::SendAllocateSlot: db call returned error:%s");
            DeallocateSlot(slot);
            return 1;
        }
        if (!SessionOf(static_cast<unsigned long>(player)) && !CreateGameSession(static_cast<unsigned long>(player))) {
            Log().Error("SendAllocateSlot: failed to create game session");
            SendQuitAllPlayers();
            return 1;
        }
    }
    if (!slotAllocNode->SendInit() ||
        !AddAllocateSlotAnswer(slotAllocNode->sendNDRX, slot, player, answer,
                               static_cast<unsigned long>(playMode())) ||
        slotAllocNode->SendNDRXPacket(false) != 1)
        return 0;
    if (answer == 1) {
        ResetSlotData(slot);
        SetThinking(slot);
    }
    if (!SendMoneyData(slot, 0)) return Log().Error("CServerTableBase::SendAllocateSlot: SendMoneyData failed");
    if (!SendThinkBubbles(0)) return Log().Error("CServerTableBase::SendAllocateSlot: SendThinkBubbles failed");
    if (!SendIconData(slot, 0)) return Log().Error("CServerTableBase::SendAllocateSlot: SendIconData failed");
    if (!SendSlotStatusData()) return Log().Error("CServerTableBase::SendAllocateSlot: SendSlotStatusData failed");
    return AddCustomDataCallback(slot);
}

long CServerTableBase::TakeSeatRequest(const char* label, long& player, long& slot) {
    CNDRX& in = slotAllocNode->recvNDRX;
    long extra = -1;
    if (!in.FirstItem() || !RecvEnterPrivatePlayerData(slotAllocNode, extra, player, label)) return -1;
    // Only a request of a real player for himself counts.
    if (extra != 0 || player < 1) {
        if (extra != -1) RecvExitPrivatePlayerData(slotAllocNode);
        return -1;
    }
    const long found = ReadLongHere(in, "Slot", slot) ? 1 : 0;
    RecvExitPrivatePlayerData(slotAllocNode);
    return found;
}

long CServerTableBase::LeaveSeat(long slot, long player) {
    if (SendDeallocateSlot(slot, player, 0)) return 1;
    return Log().Error("CServerTableBase::CheckWantAlloc: SendDeallocateSlot failed for player: %ld slot: %ld", player,
                       slot);
}

long CServerTableBase::CheckWantAlloc() {
    if (!slotAllocNode->IsDataAvailable(false)) return 1;
    if (!slotAllocNode->RecvNDRXPacket())
        return Log().Error("CServerTableBase::CheckWantAlloc: slotAllocNode RecvNDRXPacket failed");
    struct Release {
        CCommNode* node;
        ~Release() { node->RecvNDRXFree(); }
    } release{slotAllocNode};

    long player = 0, slot = 0;
    long found = TakeSeatRequest("AllocateSlot", player, slot);
    if (found == 0) return Log().Error("CServerTableBase::CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on ALLOCATESLOT");
    if (found == 1) {
        if (slot == -1) {
            for (long s = 0; s < numConnections; ++s) {
                if (playerConnections[s]->SlotStatus() == 0) {
                    slot = s;
                    break;
                }
            }
            if (slot == -1) return 1;
        }
        if (slot < 0 || slot >= numConnections) {
            Log().Error("CServerTableBase::CheckWantAlloc: SendAllocateSlot skipped for player (slotnumber is out bound): %ld slot: %ld",
                        player, slot);
            return 1;
        }
        if (!SendAllocateSlot(slot, player))
            return Log().Error("CServerTableBase::CheckWantAlloc: SendAllocateSlot failed for player: %ld slot: %ld",
                               player, slot);
        if (numConnections == 1) SendTournamentInfo();
        return 1;
    }
    found = TakeSeatRequest("DeAllocateSlot", player, slot);
    if (found == 0)
        return Log().Error("CServerTableBase::CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on DEALLOCATESLOT");
    if (found == 1) {
        if (slot >= 0 && slot < numConnections && playerConnections[slot]->playerId == player)
            return LeaveSeat(slot, player);
        if (slot != -1) return 1;
        for (long s = 0; s < numConnections; ++s) {
            if (playerConnections[s]->playerId == player && playerConnections[s]->SlotStatus() == 1 &&
                !LeaveSeat(s, player))
                return 0;
        }
        if (!SendExitSignal(player)) return Log().Error("CServerTableBase::CheckWantAlloc: SendExitSignal failed");
    }
    return 1;
}
