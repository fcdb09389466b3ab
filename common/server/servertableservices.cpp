// What a server table serves on the player node: the requests of the
// players (nick name, icon, limits, practice and tournament money) and the
// player data it sends to one player or to all.
#include <cstring>
#include <string>

#include "common/server/nodesend.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"

using namespace protocol;
using servertable::SendTo;

namespace {
// Longest nickname taken, in bytes. HandlePlayerRequest cuts a longer one to this length and
// copies what is left into c2dbUser::nickName, so this constant bounds the copy and has to be kept
// in step with that field's size.
constexpr size_t kMaxNickName = 80;
} // namespace

// ---- player data ----

xmoney CServerTableBase::ShownCash(long player, bool allSeats) {
    // Two results must agree before the amount is used: called says that the database call worked,
    // done that it found the user. If either is zero the user goes to CrashUser and 0 comes back,
    // so callers cannot tell a failed lookup from an empty account.
    xmoney cash;
    long done = 0;
    const long called = db_GetUserCash(static_cast<unsigned long>(player), cash, done);
    if (called && done) return cash;
    LogDbErrors("CServerTableBase::AddPlayerMoneyData: db call returned error:");
    const long table = GetTableId();
    if (allSeats && called)
        ServerTableLog().Info("CServerTableBase::AddPlayerMoneyData - User doesnt exists (all)  for User=%ld Table=%ld",
                              player, table);
    else if (allSeats)
        ServerTableLog().Info(
            "CServerTableBase::AddPlayerMoneyData - GetUserCash failed (all)   for User=%ld Table=%ld", player, table);
    else if (called)
        ServerTableLog().Info("CServerTableBase::AddPlayerMoneyData - User doesnt exists User=%ld Table=%ld", player,
                              table);
    else
        ServerTableLog().Info("CServerTableBase::AddPlayerMoneyData - GetUserCash failed  User=%ld Table=%ld", player,
                              table);
    CrashUser(static_cast<unsigned long>(player));
    return xmoney(0);
}

// Writes into playerNode->sendNDRX and sends nothing itself; the packet around it is the caller's
// work, as in SendMoneyData. Slot -1 asks for all seats, any other value for one, and 0 is
// returned as soon as an item or a callback fails.
long CServerTableBase::AddPlayerMoneyData(long slot) {
    CNDRX& out = playerNode->sendNDRX;
    if (slot == -1) {
        if (!ndrx::NewItem(out, kMoneyAll)) return 0;
        // Empty seats are written too, with 0, because a kData item is given no slot number and
        // only its place tells the seat. With four connections and players in slots 0 and 2 the
        // list reads cash, 0, cash, 0.
        for (long s = 0; s < numConnections; ++s) {
            const CPlayerConnection* seat = playerConnections[s];
            xmoney cash(0);
            if (seat->SlotStatus() != 0 && seat->playerId) cash = ShownCash(seat->playerId, true);
            if (!ndrx::NewItem(out, kData, cash)) return 0;
            if (!AddPlayerMoneyCallback(s))
                return ServerTableLog().Error("CServerTableBase::AddPlayerMoneyData: callback failed");
        }
        return 1;
    }
    if (slot < 0 || slot >= numConnections)
        return ServerTableLog().Error("CServerTableBase::AddPlayerMoneyData: Slot is invalid: %ld", slot);
    const long player = playerConnections[slot]->playerId;
    const xmoney cash = ShownCash(player, false);
    if (!AddMoneyOne(out, slot, cash)) return 0;
    if (!AddPlayerMoneyCallback(slot))
        return ServerTableLog().Error("CServerTableBase::AddPlayerMoneyData: callback failed on moneyjoin");
    return 1;
}

long CServerTableBase::SendMoneyData(long slot, long player) {
    // The lambda ignores its argument because AddPlayerMoneyData writes to playerNode->sendNDRX
    // directly, so SendTo must be given that same node. The slot picks the data, the player picks
    // the receiver.
    return SendTo(playerNode, player, [&](CNDRX&) { return AddPlayerMoneyData(slot); });
}

long CServerTableBase::AddIconData(long slot) {
    if (slot < 0 || slot >= numConnections) return 0;
    const CPlayerConnection* seat = playerConnections[slot];
    // slotsex gives the base value and the seat flag is put on top by addition, not by a bitwise
    // or. A stored value must therefore not hold kIconFlagAdditionalSeat already, or the sum would
    // mean something else.
    long flags = slotsex[static_cast<size_t>(slot)];
    if (seat->additionalSeat) flags += kIconFlagAdditionalSeat;
    return AddIcon(playerNode->sendNDRX, slot, picIndexes[static_cast<size_t>(slot)], flags, seat->userName);
}

long CServerTableBase::SendIconData(long slot, long player) {
    return SendTo(playerNode, player, [&](CNDRX&) { return AddIconData(slot); });
}

long CServerTableBase::AddThinkBubbleData() {
    std::vector<long> values;
    // Each slot gets a value, so that the index in the list is the slot number. A slot with status
    // 0 is sent as 0, whatever thinking still holds for it.
    for (long slot = 0; slot < numConnections; ++slot)
        values.push_back(playerConnections[slot]->SlotStatus() ? thinking[static_cast<size_t>(slot)] : 0);
    return AddThinkBubbles(playerNode->sendNDRX, values);
}

long CServerTableBase::SendThinkBubbles(long player) {
    if (millionSpin) return 1;
    return SendTo(playerNode, player, [&](CNDRX&) { return AddThinkBubbleData(); });
}

long CServerTableBase::AddPlayerIdData() {
    std::vector<long> ids;
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        // A reserved seat is sent as 0 even when its playerId is set, so this list does not tell
        // it from a seat without a player. It keeps its place, which keeps index and slot number
        // equal.
        ids.push_back(seat->reservedFor ? 0 : seat->playerId);
    }
    return AddPlayerIds(playerNode->sendNDRX, ids);
}

long CServerTableBase::SendPlayerIds(long player) {
    // On a millionSpin table no ids are sent: the call starts the spin for this player and reports
    // 1 whatever comes of it.
    if (millionSpin) {
        StartServerMillionSpin(player);
        return 1;
    }
    return SendTo(playerNode, player, [&](CNDRX&) { return AddPlayerIdData(); });
}

long CServerTableBase::SendTableId(long flag) {
    // The flag decides not whether something is sent but what: nonzero sends the table's id, zero
    // sends the number 0 in its place. This goes out on slotAllocNode, not on playerNode.
    return SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddTableId(out, flag ? GetTableId() : 0); });
}

long CServerTableBase::TrigSendGameSpecData(unsigned long player) {
    if (player == 0) return ServerTableLog().Error("CServerTableBase::TrigSendGameSpecData: Missing player id.");
    xmoney cash;
    long done = 0;
    const long called = db_GetUserCash(player, cash, done);
    if (!called || !done) {
        LogDbErrors("CServerTableBase::TrigSendGameSpecData: db call returned error:");
        ServerTableLog().Info(called ? "CServerTableBase::TrigSendGameSpecData - User doesnt exists (all) for User=%ld "
                                       "Table=%ld"
                                     : "CServerTableBase::TrigSendGameSpecData - GetUserCash failed (all) for User=%ld "
                                       "Table=%ld",
                              static_cast<long>(player), GetTableId());
        // A failed lookup does not end the method: the packet still goes out, with a balance of 0
        // in place of whatever the call left in cash.
        CrashUser(player);
        cash = xmoney(0);
    }
    // This packet is built step by step and not through SendTo: SendInit, OpenGameSpec,
    // AddGameSpecData, CloseChunk, then SendNDRXPacket. The order is fixed, since the data must
    // stand inside the chunk and the chunk must be closed before sending.
    if (!playerNode->SendInit())
        return ServerTableLog().Error("CServerTableBase::TrigSendGameSpecData: Unable to init gamespec send");
    CNDRX& out = playerNode->sendNDRX;
    if (!OpenGameSpec(out, static_cast<long>(player), maxTimeOuts, cash))
        return ServerTableLog().Error("CServerTableBase::TrigSendGameSpecData: Can't add money");
    // Set only around AddGameSpecData, which takes no argument and can learn from this field whom
    // the data is for. It returns to 0 before CloseChunk is tested, so that an error return there
    // leaves no old player behind.
    gameSpecPlayer = static_cast<long>(player);
    AddGameSpecData();
    gameSpecPlayer = 0;
    if (!CloseChunk(out))
        return ServerTableLog().Error("CServerTableBase::TrigSendGameSpecData: Failed to exit private data chunk.");
    if (playerNode->SendNDRXPacket(false) != 1)
        return ServerTableLog().Error("CServerTableBase::TrigSendGameSpecData: Can't send packet on gamespec send");
    return 1;
}

// ---- requests on the player node ----

long CServerTableBase::HandlePlayerRequest(CNDRX& in, const char* label, long player) {
    // Works inside the private chunk that CheckForPlayerNodeMessage has entered and will leave.
    // Returning 0 makes that caller stop, 1 lets it go on. A money request that does not fit the
    // kind of table falls through to the last line and gets 1 without an answer.
    const auto is = [label](const char* name) { return std::strcmp(label, name) == 0; };
    if (is(kSetNickname)) {
        std::string nick;
        if (!ReadTextHere(in, kNickName, nick))
            return ServerTableLog().Error(
                "CServerTableBase::CheckForNickNameMessage: Couldn't get nickname in game spec packet");
        if (nick.size() > kMaxNickName) nick.resize(kMaxNickName);
        // A missing user record is no error; the seats are still renamed and the change is still
        // sent. The field is cleared first so that nothing of a longer old name stays behind a
        // shorter one: "Al" written over "Robert" would otherwise read "Albert".
        if (c2dbUser* user = GetUser(player)) {
            std::memset(user->nickName, 0, sizeof user->nickName);
            std::memcpy(user->nickName, nick.data(), nick.size());
        }
        for (long slot = 0; slot < numConnections; ++slot) {
            if (playerConnections[slot]->playerId == player) playerConnections[slot]->SetUserName(nick.c_str());
        }
        if (SendTo(playerNode, 0, [&](CNDRX& out) { return AddNickChange(out, player, nick); })) return 1;
        return ServerTableLog().Error("CServerTableBase::CheckForPracticeMessage: playerNode SendNDRXPacket failed");
    }
    if (is(kSetPlayerIcon)) {
        long icon = 0;
        if (!ReadLongHere(in, kPlayerIcon, icon))
            return ServerTableLog().Error(
                "CServerTableBase::CheckForPlayerIconMessage: Couldn't get player icon index in game spec packet");
        if (c2dbUser* user = GetUser(player)) user->picture = static_cast<int32_t>(icon);
        for (long slot = 0; slot < numConnections; ++slot) {
            if (playerConnections[slot]->playerId == player) picIndexes[static_cast<size_t>(slot)] = icon;
        }
        if (SendTo(playerNode, 0, [&](CNDRX& out) { return AddIconChange(out, player, icon); })) return 1;
        return ServerTableLog().Error("CServerTableBase::CheckForPlayerIconMessage: playerNode SendNDRXPacket failed");
    }
    // Both requests carry one number under kNewLimit and need the player's session, so they share
    // this path. A missing number or session is logged but returns 1, and the caller goes on with
    // the packet's other requests.
    if (is(kSetSessionLimit) || is(kSetRealityCheck)) {
        const bool limit = is(kSetSessionLimit);
        unsigned long minutes = 0;
        if (!ReadULongHere(in, kNewLimit, minutes)) {
            ServerTableLog().Error(limit ? "CServerTableBase::CheckForSetSessionLimit: Couldn't get new session limit "
                                           "in game spec packet"
                                         : "CServerTableBase::CheckForSetRealityCheck: Couldn't get new reality check "
                                           "interval in game spec packet");
            return 1;
        }
        GameSessionBase* session = SessionOf(static_cast<unsigned long>(player));
        if (!session) {
            ServerTableLog().Error(limit ? "CServerTableBase::CheckForSetSessionLimit: Couldn't find players game "
                                           "session for user %lu"
                                         : "CServerTableBase::CheckForSetRealityCheck: Couldn't find players game "
                                           "session for user %lu",
                                   static_cast<unsigned long>(player));
            return 1;
        }
        if (limit)
            session->SetSessionLimit(minutes);
        else
            session->SetRealityCheckInterval(minutes);
        return 1;
    }
    // The kind of table must fit the request: asking for practice money where nobody plays for
    // practice leaves both flags false. A label equals only one of the two names, so both are
    // never true together and tournamentAsk alone can choose the answer's name below.
    const bool tournamentAsk = is(kGetForTournamentMoney) && IsPlayingTournament();
    const bool practiceAsk = is(kGetForPracticeMoney) && IsPlayingForPractice();
    if (tournamentAsk || practiceAsk) {
        xmoney cash;
        long done = 0;
        if (!db_GetUserCash(static_cast<unsigned long>(player), cash, done) || !done) {
            LogDbErrors("CServerTableBase::CheckForPracticeMessage: db call returned error:");
            ServerTableLog().Info("CServerTableBase::CheckForPracticeMessage - Can't get cash for User=%ld Table=%ld",
                                  player, GetTableId());
            CrashUser(static_cast<unsigned long>(player));
            cash = xmoney(0);
        }
        const char* answer = tournamentAsk ? kTournamentMoney : kPracticeMoney;
        if (SendTo(playerNode, 0, [&](CNDRX& out) { return AddMoneyAnswer(out, answer, player, cash); })) return 1;
        return ServerTableLog().Error(
            "CServerTableBase::CheckForPracticeMessage: playerNode SendEnterPrivatePlayerData "
            "failed for playerId: %ld",
            player);
    }
    if (is(kSetForPracticeMoney) && IsPlayingForPractice()) {
        xmoney amount;
        if (!ReadMoneyHere(in, kPracticeMoney, amount))
            return ServerTableLog().Error(
                "CServerTableBase::CheckForPracticeMessage: Couldn't get money in game spec packet");
        // Zero and negative amounts count as handled without reaching the database, and the player
        // gets no answer.
        if (!(amount > xmoney(0))) return 1;
        long result = 0;
        // A missing db is treated like a failed call, as && stops before the pointer is used.
        // Success sends nothing from here; only a failure is answered, with a practice amount of
        // 0.
        if (db && db->PracticeSetUserCash(static_cast<unsigned long>(player), amount, result) && result) return 1;
        LogDbErrors("CServerTableBase::CheckForPracticeMessage: db call returned error:");
        ServerTableLog().Info(
            "CServerTableBase::CheckForPracticeMessage - Can't set practice cash for User=%ld "
            "Table=%ld",
            player, GetTableId());
        CrashUser(static_cast<unsigned long>(player));
        if (SendTo(playerNode, 0, [&](CNDRX& out) { return AddMoneyAnswer(out, kPracticeMoney, player, xmoney(0)); }))
            return 1;
        return ServerTableLog().Error(
            "CServerTableBase::CheckForPracticeMessage: playerNode SendEnterPrivatePlayerData "
            "failed for playerId: %ld",
            player);
    }
    return 1;
}

long CServerTableBase::CheckForPlayerNodeMessage() {
    static const char* const kRequests[] = {kSetNickname,        kSetPlayerIcon,         kSetSessionLimit,
                                            kSetRealityCheck,    kGetForTournamentMoney, kGetForPracticeMoney,
                                            kSetForPracticeMoney};
    while (playerNode->IsDataAvailable(false)) {
        if (!playerNode->RecvNDRXPacket())
            return ServerTableLog().Error("CServerTableBase::CheckForPracticeMessage couldn't recv packet");
        // Frees the received packet however this pass ends: with the next packet, a failed chunk
        // exit or a request that returned 0. It is created only after a successful receive.
        struct Release {
            CCommNode* node;
            ~Release() { node->RecvNDRXFree(); }
        } release{playerNode};
        CNDRX& in = playerNode->recvNDRX;
        // Each label is searched from the first item again, because the search before it has moved
        // the cursor. Requests are therefore handled in the order of kRequests, not of the packet:
        // with an icon and a nickname in one packet, the nickname comes first.
        for (const char* label : kRequests) {
            long extra = -1, player = 0;
            if (!in.FirstItem() || !RecvEnterPrivatePlayerData(playerNode, extra, player, label) || extra == -1)
                continue;
            // Only a request of a real player for himself counts.
            const long handled = extra == 0 && player >= 1 ? HandlePlayerRequest(in, label, player) : 1;
            // The chunk was entered even if its request was skipped, so it is left in both cases,
            // and before a failed request can end the method.
            if (!RecvExitPrivatePlayerData(playerNode))
                return ServerTableLog().Error(
                    "CServerTableBase::CheckForPracticeMessage: Failed to exit private chunk.");
            if (!handled) return 0;
        }
    }
    return 1;
}

// ---- what the game sessions send ----

long CServerTableBase::SendGameTimer(long player, int on, unsigned long minutes) {
    // Player 0 names no single receiver: HandlePlayerRequest passes it to SendTo for changes that
    // are not meant for one player. Refusing it here keeps one player's session data from going
    // out that way.
    if (player == 0) return ServerTableLog().Error("SendGameTimer: 0 is not a valid playerId");
    return SendTo(playerNode, player, [&](CNDRX& out) { return AddGameTimer(out, on != 0, minutes); });
}

long CServerTableBase::SendRealityCheck(long player, unsigned long minutes, const xmoney& wagered, const xmoney& won) {
    if (player == 0) return ServerTableLog().Error("CServerTableBase::SendRealityCheck: 0 is not a valid playerId");
    return SendTo(playerNode, player, [&](CNDRX& out) { return AddRealityCheck(out, minutes, wagered, won); });
}

long CServerTableBase::SendSessionLimitExceeded(long player, unsigned long minutes) {
    if (player == 0)
        return ServerTableLog().Error("CServerTableBase::SendPlayerLimitExceeded: 0 is not a valid playerId");
    return SendTo(playerNode, player, [&](CNDRX& out) { return AddSessionLimitExceeded(out, minutes); });
}

long CServerTableBase::SendGameDisabled(long player, unsigned long game) {
    if (player == 0) return ServerTableLog().Error("CServerTableBase::SendGameDisabled: 0 is not a valid playerId");
    return SendTo(playerNode, player, [&](CNDRX& out) { return AddGameDisabled(out, game); });
}

long CServerTableBase::SendBetLimitUpdate(long player, const xmoney& remainingLoss, const xmoney& remainingWager,
                                          bool locked, const std::string& until, const std::string& by,
                                          const std::string& reason) {
    if (player == 0) return ServerTableLog().Error("SendBetLimitUpdate: 0 is not a valid playerId");
    xmoney balance;
    long done = 0;
    // Unlike in ShownCash, a failed lookup ends the method: no CrashUser, and no packet that would
    // show a balance of 0 next to real limits.
    if (!db_GetUserCash(static_cast<unsigned long>(player), balance, done) || !done) {
        LogDbErrors("SendBetLimitUpdate: db call returned error: ");
        return ServerTableLog().Error("SendBetLimitUpdate: failed to get balance for user %ld", player);
    }
    // The three texts reach AddBetLimits only when locked is true; otherwise it gets a null
    // pointer and they are dropped.
    const Lock lock{until, by, reason};
    return SendTo(playerNode, player, [&](CNDRX& out) {
        return AddBetLimits(out, balance, remainingLoss, remainingWager, locked ? &lock : nullptr);
    });
}
