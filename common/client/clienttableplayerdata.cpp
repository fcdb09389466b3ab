// The client table's player node: the game description, the practice
// money and join requests meant for the own player, and the player data
// (seats' money, think bubbles, player ids, icons, tournament standings and
// the player-protection notices, which are published), with the icon and
// nick-name changes; and the own player's icon and nick-name requests.
#include <memory>
#include <new>
#include <string>

#include "common/client/clienttablebase.h"
#include "common/client/clienttablelog.h"
#include "common/client/clienttableutil.h"
#include "common/server/nodesend.h"
#include "common/table/tableprotocol.h"

using namespace protocol;
using clienttable::CapText;
using clienttable::Publish;
using servertable::SendTo;

namespace {

constexpr size_t kMaxServerMessage = 1000;
constexpr size_t kMaxSeatName = 30;
constexpr size_t kMaxLockText = 32;
constexpr size_t kMaxOwnNickname = 31;
constexpr char kExitChunkFailed[] = "CClientTableBase::CheckPlayerStatusData: Failed to exit private chunk.";
constexpr char kExitBlockFailed[] = "Failed to exit private chunk.";

// Enters the message's private chunk of that label when it is meant for a
// player (second value 0, player above 0); player is set from it.
bool EnterPlayerBlock(CCommNode* node, const char* label, long& player) {
    CNDRX& in = node->recvNDRX;
    in.MainChunk();
    in.FirstItem();
    long extra = -1;
    if (!CTableBase::RecvEnterPrivatePlayerData(node, extra, player, label) || extra == -1) return false;
    if (extra == 0 && player > 0) return true;
    CTableBase::RecvExitPrivatePlayerData(node);
    return false;
}

// A copy of the name for a seat's name; null when there is no memory.
std::unique_ptr<char[]> CopyName(const std::string& name) {
    std::unique_ptr<char[]> copy(new (std::nothrow) char[name.size() + 1]);
    if (!copy) return copy;
    name.copy(copy.get(), name.size());
    copy[name.size()] = '\0';
    return copy;
}

// Value n of the current item as text, cut to max bytes; false when absent.
bool TextValue(CNDRX& in, long n, size_t max, std::string& text) {
    const char* value = n < in.GetNumStrings() ? in.GetString(n) : nullptr;
    if (!value) return false;
    text = CapText(value, max);
    return true;
}

}  // namespace

// ---- the player node ----

long CClientTableBase::CheckPlayerStatusData() {
    if (!playerNode) return 1;
    long notifyAny = 0;
    while (playerNode->IsDataAvailable(false)) {
        if (!playerNode->RecvNDRXPacket())
            return ClientTableLog().Error("CClientTableBase::CheckPlayerStatusData couldn't recv packet");
        struct Release {
            CCommNode* node;
            ~Release() { node->RecvNDRXFree(); }
        } release{playerNode};
        HandlePacketRecv();
        CNDRX& in = playerNode->recvNDRX;
        long player = 0;
        if (EnterPlayerBlock(playerNode, kPracticeMoney, player)) {
            xmoney money;
            if (player == playerId && !ReadMoneyHere(in, kPracticeMoney, money))
                return ClientTableLog().Error("Couldn't get practice money ");
            if (!RecvExitPrivatePlayerData(playerNode)) return ClientTableLog().Error(kExitChunkFailed);
            continue;
        }
        if (EnterPlayerBlock(playerNode, kJoinRequest, player)) {
            long requestId = 0;
            std::string name, reason;
            const bool complete = ReadLongHere(in, kRequestId, requestId) && ReadTextHere(in, kName, name) &&
                                  ReadTextHere(in, kReason, reason);
            // Only the table's owner answers: on in-process nodes every
            // table of the process receives the request.
            if (complete && !botMode && player == playerId)
                ShowRequestBox(requestId, CapText(name, kMaxJoinName).c_str(), CapText(reason, kMaxJoinReason).c_str());
            if (!RecvExitPrivatePlayerData(playerNode)) return ClientTableLog().Error(kExitChunkFailed);
            continue;
        }
        if (EnterPlayerBlock(playerNode, kGameSpec, player)) {
            long idle = 0;
            if (!ReadLongHere(in, kMaxIdle, idle))
                return ClientTableLog().Error("Couldn't get max idle time in game spec packet");
            maxIdle = idle;
            if (player == playerId && !ReadMoneyHere(in, kMoney, ownMoney))
                return ClientTableLog().Error("Couldn't get money in game spec packet");
            if (!HandleGameSpec()) return ClientTableLog().Error("Couldn't parse game spec data");
            if (!RecvExitPrivatePlayerData(playerNode)) return ClientTableLog().Error(kExitChunkFailed);
            continue;
        }
        // Player data, for one player in a "PlNode" chunk or for everyone.
        in.MainChunk();
        in.FirstItem();
        long extra = -1;
        if (!RecvEnterPrivatePlayerData(playerNode, extra, player, kPlNode)) return 0;
        const bool chunk = extra != -1;
        // Another player's private data is not this table's: his limits and
        // notices are his (on in-process nodes every table of the process
        // receives them).
        if (!chunk || player == playerId) {
            long notify = 0;
            GetPlayerStatusData(notify);
            if (notify) notifyAny = 1;
        }
        if (chunk && !RecvExitPrivatePlayerData(playerNode)) return ClientTableLog().Error(kExitChunkFailed);
    }
    if (notifyAny) OnPlayerDataChanged();
    return 1;
}

long CClientTableBase::GetPlayerStatusData(long& notify) {
    notify = 1;
    if (!playerNode) return 0;
    CNDRX& in = playerNode->recvNDRX;
    // The items of a block are found wherever they stand in it.
    in.RestartMode(1);
    if (!ReadPlayerDataItem(in, notify)) return 0;
    return ReadPlayerChanges();
}

long CClientTableBase::ReadPlayerDataItem(CNDRX& in, long& notify) {
    const auto found = [&](const char* keyword) { return in.FindItem(keyword) != 0; };
    if (found(kServerMsg)) {
        std::string text;  // read, never shown
        return TextValue(in, 0, kMaxServerMessage, text) ? 1 : 0;
    }
    if (found(kMoneyAll)) {
        for (long slot = 0; slot < seatCount; ++slot) {
            if (!ReadMoneyHere(in, kData, seats[slot].money))
                return ClientTableLog().Error("Can't get money on playernode");
            in.NextItem(0);
            if (!GetPlayerMoneyCallback(slot))
                return ClientTableLog().Error("Callback failed: Can't get money on playernode");
        }
        return 1;
    }
    if (found(kMoneyOne)) return ReadSeatMoney(in);
    if (found(kThinkBubbles)) {
        for (long slot = 0; slot < seatCount; ++slot) {
            if (!ReadLongHere(in, kData, seats[slot].thinkBubble))
                return ClientTableLog().Error("Can't get thinkbubble on playernode");
            in.NextItem(0);
        }
        return 1;
    }
    if (found(kPlayerIds)) {
        ClientTableLog().Info("Got playerids. They look like this:\n");
        for (long slot = 0; slot < seatCount && slot < numConnections; ++slot) {
            long id = 0;
            if (!ReadLongHere(in, kData, id)) return ClientTableLog().Error("Can't get player ids on playernode");
            in.NextItem(0);
            // A seat keeps the player it knows (from a seat answer).
            if (playerConnections[slot]->playerId == 0) playerConnections[slot]->playerId = id;
            ClientTableLog().Info("no: %ld id: %ld\n", slot, id);
        }
        playerIdsReceived = 1;
        return 1;
    }
    if (found(kIcon)) return ReadSeatIcon(in);
    if (found(kTournamentInfo)) {
        ReadTournamentStanding(in);
        return 1;
    }
    if (found(kBetLimitUpdate)) {
        notify = 0;
        return ReadBetLimits(in);
    }
    if (found(kGameTimer)) {
        int on = 0;
        unsigned long minutes = 0;
        if (!in.GetBool(0, &on) || !in.GetULong(1, &minutes)) return ClientTableLog().Error("Bad GameTimer message");
        Publish("CasinoMenu.GameTimer", on == 1 ? "1" : "0", minutes);
        return 1;
    }
    if (found(kRealityCheck)) {
        notify = 0;
        unsigned long minutes = 0;
        xmoney wagered, won;
        if (!in.GetULong(0, &minutes) || !in.GetMoney(1, &wagered) || !in.GetMoney(2, &won))
            return ClientTableLog().Error("Bad RealityCheck message");
        Publish("Player.RealityCheck", minutes, wagered, won);
        return 1;
    }
    if (found(kSessionLimitExceeded)) {
        notify = 0;
        unsigned long minutes = 0;
        if (!in.GetULong(0, &minutes)) return ClientTableLog().Error("Bad SessionLimitExceeded message");
        Publish("Player.SessionLimitExceeded", minutes);
        return 1;
    }
    if (found(kGameDisabled)) {
        notify = 0;
        unsigned long game = 0;
        if (!in.GetULong(0, &game)) return ClientTableLog().Error("Bad GameDisabled message");
        Publish("Player.GameDisabled", game);
        return 1;
    }
    if (!GetCustomDataCallback()) return ClientTableLog().Error("Callback failed: Can't get custom data on playernode");
    return 1;
}

// "MJ": one seat's money, at a join; the seat shares the limits of its
// player's other seats when it has none of its own.
long CClientTableBase::ReadSeatMoney(CNDRX& in) {
    long slot = 0;
    xmoney money;
    if (!ReadLongHere(in, kData, slot) || !in.GetMoney(1, &money) || !IsValidSeat(slot) || slot >= seatCount)
        return ClientTableLog().Error("Can't get money (join) on playernode");
    SeatData& seat = seats[slot];
    seat.money = money;
    if (seat.lossLimit < 0L && seat.wagerLimit < 0L) {
        seat.lossLimit = xmoney(-1);
        seat.wagerLimit = xmoney(-1);
        const long owner = playerConnections[slot]->playerId;
        for (long other = 0; other < seatCount && other < numConnections; ++other) {
            if (other == slot || playerConnections[other]->playerId != owner) continue;
            if (seats[other].lossLimit >= 0L || seats[other].wagerLimit >= 0L) {
                seat.lossLimit = seats[other].lossLimit;
                seat.wagerLimit = seats[other].wagerLimit;
            }
        }
    }
    if (!GetPlayerMoneyCallback(slot))
        return ClientTableLog().Error("Callback failed: Can't get money (join) on playernode");
    return 1;
}

// "IC": a seat's icon, its flags (4: an additional seat) and nick name.
long CClientTableBase::ReadSeatIcon(CNDRX& in) {
    long slot = 0, icon = 0, flags = 0;
    std::string name;
    if (!ReadLongHere(in, kData, slot) || !in.GetLong(1, &icon) || !in.GetLong(2, &flags) ||
        !TextValue(in, 3, kMaxSeatName, name) || !IsValidSeat(slot) || slot >= seatCount)
        return ClientTableLog().Error("Can't get icon on playernode");
    SeatData& seat = seats[slot];
    seat.iconFlags = flags;
    seat.avatar = icon;
    std::unique_ptr<char[]> copy = CopyName(name);
    if (!copy) return ClientTableLog().Error("Couldn't allocate slotallocname");
    seat.name = std::move(copy);
    playerConnections[slot]->additionalSeat = (flags & kIconFlagAdditionalSeat) != 0 ? 1 : 0;
    return 1;
}

// "TournamentInfo": the first standing, for the lobby's tournament view.
void CClientTableBase::ReadTournamentStanding(CNDRX& in) {
    in.RestartMode(0);
    long player = 0, played = 0, left = 0;
    xmoney money;
    const bool found = in.FindItem(kPlayerInfo) && in.GetLong(0, &player) && in.GetLong(1, &played) &&
                       in.GetLong(2, &left) && in.GetMoney(3, &money);
    in.RestartMode(1);
    if (!found) return;
    if (money == xmoney(-1))
        Publish("TournamentBusiness.UpdatePlayer", player, played, left);
    else
        Publish("TournamentBusiness.UpdatePlayer", player, played, left, money.ToString(-1, -1, xmoney::ROUND_NONE));
}

// "BetLimitUpdate": the own seats' remaining limits, and a lock.
long CClientTableBase::ReadBetLimits(CNDRX& in) {
    xmoney balance, loss, wager;
    if (!ReadMoneyHere(in, kBalance, balance) || !ReadMoneyHere(in, kRemainingLossLimit, loss) ||
        !ReadMoneyHere(in, kRemainingWagerLimit, wager))
        return ClientTableLog().Error("Bad BetLimitUpdate message");
    // A one-seat table keeps them in its seat before the player sits.
    const bool oneSeat = seatCount == 1;
    for (long slot = 0; slot < seatCount && slot < numConnections; ++slot) {
        const long holder = playerConnections[slot]->playerId;
        if (holder == playerId || (oneSeat && holder == 0)) {
            seats[slot].lossLimit = loss;
            seats[slot].wagerLimit = wager;
        }
    }
    Publish("UpdateBetLimits", balance, loss, wager);
    std::string until, by, reason;
    if (in.FindItem(kLocked) && TextValue(in, 0, kMaxLockText, until) && TextValue(in, 1, kMaxLockText, by) &&
        TextValue(in, 2, kMaxLockText, reason))
        Publish("Player.PlayerLimitExceeded", until, reason, by);  // until, reason, by: the lobby's order
    return 1;
}

long CClientTableBase::ReadPlayerChanges() {
    CCommNode* node = playerNode;
    CNDRX& in = node->recvNDRX;
    long extra = -1, player = 0;
    if (!RecvEnterPlayerData(node, extra, player, kGetPlayerIcon)) return 0;
    if (extra != -1) {
        long avatar = 0;
        if (!ReadLongHere(in, kAvatar, avatar)) return ClientTableLog().Error("Failed to get avatar in private chunk.");
        if (!RecvExitPlayerData(node)) return ClientTableLog().Error(kExitBlockFailed);
        for (long slot = 0; slot < seatCount && slot < numConnections; ++slot) {
            if (player != 0 && playerConnections[slot]->playerId == player) seats[slot].avatar = avatar;
        }
        ChangePlayerIcon(player, avatar);
    }
    extra = -1;
    if (!RecvEnterPlayerData(node, extra, player, kGetNickname)) return 0;
    if (extra != -1) {
        std::string nick;
        if (!in.FindItem(kNick) || !TextValue(in, 0, kMaxSeatName, nick)) return 0;
        if (!RecvExitPlayerData(node)) return ClientTableLog().Error(kExitBlockFailed);
        for (long slot = 0; slot < seatCount && slot < numConnections; ++slot) {
            if (player == 0 || playerConnections[slot]->playerId != player) continue;
            std::unique_ptr<char[]> copy = CopyName(nick);
            if (!copy) return ClientTableLog().Error("Couldn't allocate slotallocname");
            seats[slot].name = std::move(copy);
        }
        ChangeNickName(player, nick);
    }
    return 1;
}

// ---- the own player's requests ----

int CClientTableBase::SendChangePlayerIcon(long icon) {
    if (!playerNode) return 0;
    return SendTo(playerNode, 0,
                  [&](CNDRX& out) { return AddPlayerRequest(out, playerId, kSetPlayerIcon, kPlayerIcon, icon); })
               ? 1
               : 0;
}

int CClientTableBase::SendChangeNickname(std::string nickname) {
    if (!playerNode) return 0;
    // The name is data: it goes out as it is, cut to the length a name has.
    const std::string nick = CapText(std::move(nickname), kMaxOwnNickname);
    return SendTo(playerNode, 0,
                  [&](CNDRX& out) { return AddPlayerRequest(out, playerId, kSetNickname, kNickName, nick); })
               ? 1
               : 0;
}
