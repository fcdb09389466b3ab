// The reconnect store of a server table: the packet store of the round,
// storing a crashed player's round in raw records of the database, and
// restoring it in a table opened for him in restore mode.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/server/nodesend.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"
#include "wirekit/sockets/socketticker.h"

using namespace protocol;

namespace {

// These identifiers and keys name the records of a stored round. The save, load and DeleteRestore
// methods share them, so a changed value leaves records already stored under the old one
// unreachable.
constexpr char kReconnectLog[] = "reconnectLog";
constexpr char kVarStore[] = "varStore";
constexpr char kPendingCash[] = "pendingCash";
constexpr char kTableIdRecord[] = "tableId";
constexpr char kCashBalance[] = "cashBalanceAtReconnect";
// Packets take consecutive keys from here: three packets lie under 6, 7 and 8. The loader and
// DeleteRestore rebuild the keys from this start and the record count alone, so the run must have
// no gaps.
constexpr unsigned long kFirstLogKey = 6;
constexpr unsigned long kVarStoreKey = 0;
constexpr unsigned long kPendingCashKey = 1;
constexpr unsigned long kTableIdKey = 2;
constexpr unsigned long kCashBalanceKey = 100000;

// The raw record operations take their identifier as a writable text.
char* Id(const char* identifier) { return const_cast<char*>(identifier); }

// An amount as text, zero-padded to the longest text of an amount.
std::vector<char> MoneyRecord(const xmoney& amount) {
    // The buffer starts as zeros and at most its size minus one bytes are copied, so the last byte
    // stays zero and the record always ends as a C string. A longer text would be cut rather than
    // overrun the buffer.
    std::vector<char> text(static_cast<size_t>(xmoney::GetMaxStringSize()), '\0');
    const std::string value = amount.ToString(-1, -1, xmoney::RoundingType(0));
    std::memcpy(text.data(), value.data(), std::min(value.size(), text.size() - 1));
    return text;
}

} // namespace

// ---- the packet store ----

long CServerTableBase::SendPacketCallback(CCommNode*, char*& data, unsigned long& size, long& send) {
    // The send flag is set before anything else, so the packet is marked for sending whether or
    // not it is stored. With the store off or no data, the callback returns 1 and leaves the log
    // as it was.
    send = 1;
    if (!packetStoreOn || !data) return 1;
    try {
        // Adding may allocate. The exception is caught here so that running out of memory becomes
        // a logged error and does not unwind through the code that is sending the packet.
        packetLog.Add(data, size);
    } catch (const std::bad_alloc&) {
        return ServerTableLog().Error("CServerTableBase::SendPacketCallback: Can't allocate memory for packet in log");
    }
    return 1;
}

// Sends the stored packets to the node in the order they were logged and stops at the first
// failure, so a client may have received the first part of the log when an error comes back. The
// log itself is not changed.
long CServerTableBase::ReplayPacketLog(CCommNode& node) {
    ServerTableLog().Info("-- Bursting packet log! -- \n");
    long sent = 0;
    for (const std::string& packet : packetLog.Packets()) {
        // The text is printed as a C string, so a packet with a zero byte inside appears cut in
        // the log. The send below uses the full size and is not affected.
        ServerTableLog().Info("Send on reconnect:\n%s\n", packet.c_str());
        if (!node.SendInit())
            return ServerTableLog().Error(
                "CServerTableBase::CheckForClientRequests: Can't init send for reconnectNode");
        // SendPacket is given a writable pointer, so it works on a copy and the stored packet
        // stays as it was for a later replay.
        std::string copy = packet;
        if (!node.SendPacket(copy.data(), static_cast<unsigned long>(copy.size()), false))
            return ServerTableLog().Error(
                "CServerTableBase::CheckForClientRequests: Can't send packet to reconnectNode");
        // The ticker is called after packets 7, 14, 21 and so on, so a long log does not go out in
        // one uninterrupted run.
        if (++sent % 7 == 0) SocketTicker(0);
    }
    ServerTableLog().Info("-- Done Bursting packet log! -- \n");
    return 1;
}

// ---- raw records ----

long CServerTableBase::WriteRecord(unsigned long customer, const char* identifier, unsigned long key, const void* data,
                                   unsigned long size, const char* errorPrefix) {
    // A write counts as done only when the call succeeds and result is set as well. A missing db
    // takes the same path as a failed write: the errors are logged and 0 is returned.
    long result = 0;
    if (db &&
        db->WriteRaw(customer, static_cast<unsigned long>(GetTableId()), Id(identifier), key, const_cast<void*>(data),
                     size, result) &&
        result) {
        // During a crash store each written record is noted, so that DoReconnect can delete
        // exactly these if a later step fails. Records written outside of it are not tracked.
        if (storingCrash) storedRecords.emplace_back(identifier, key);
        return 1;
    }
    LogDbErrors(errorPrefix);
    return 0;
}

// Failure is only logged and not returned, so a caller deleting several records goes on to the
// next one.
void CServerTableBase::DeleteRecord(unsigned long customer, const char* identifier, unsigned long key,
                                    const char* errorPrefix) {
    long result = 0;
    if (!db || !db->DeleteRaw(customer, Id(identifier), key, result) || !result) LogDbErrors(errorPrefix);
}

// Writes each stored packet as a record of its own, with its full size, so zero bytes inside a
// packet survive. A failed write ends the loop with 0; the packets written before it stay in the
// database until DoReconnect takes them back.
long CServerTableBase::SaveReconnectLog(unsigned long customer) {
    ServerTableLog().Info("Save Reconnect Log Entered!\n");
    unsigned long key = kFirstLogKey;
    for (const std::string& packet : packetLog.Packets()) {
        if (!WriteRecord(customer, kReconnectLog, key, packet.data(), static_cast<unsigned long>(packet.size()),
                         "CServerTableBase::SaveReconnectLog: db call returned error:"))
            return 0;
        ++key;
    }
    ServerTableLog().Info("Save Reconnect Log Exited!\n");
    return 1;
}

// Counts the player's packet records and reads them back in key order into packetLog, then filters
// the log. It returns 0 at the first failed read, with the packets read so far still in the log
// and the filter not run.
long CServerTableBase::LoadAndFilterReconnectLog() {
    static const char kError[] = "CServerTableBase::LoadAndFilterReconnectLog: db call returned error:";
    ServerTableLog().Info("CServerTableBase::LoadAndFilterReconnectLog: Loading reconnect log.\n");
    // In restore mode reserveId holds the player whose round is restored. The records are found by
    // this player and not by the table's own id, which differs from the id of the table that
    // stored them.
    const unsigned long customer = static_cast<unsigned long>(reserveId);
    unsigned long count = 0;
    long result = 0;
    if (!db || !db->CountUserRaw(customer, Id(kReconnectLog), count, result) || !result) {
        LogDbErrors(kError);
        return 0;
    }
    ServerTableLog().Info("CServerTableBase::LoadAndFilterReconnectLog: Reconnect log items: %ld.\n",
                          static_cast<long>(count));
    // With a count of 3 the loop reads keys 6, 7 and 8, the same keys SaveReconnectLog gave out.
    for (unsigned long key = kFirstLogKey; key < kFirstLogKey + count; ++key) {
        // Subtracting 5 from the key numbers the packets from 1 in the log: key 6 is packet 1. The
        // 5 is kFirstLogKey minus one and must follow it if that constant changes.
        ServerTableLog().Info("CServerTableBase::LoadAndFilterReconnectLog: Reading packet: %ld.\n",
                              static_cast<long>(key - 5));
        void* data = nullptr;
        unsigned long size = 0;
        if (!db->ReadRaw(customer, Id(kReconnectLog), key, data, size, result) || !result) {
            // The buffer handed out by ReadRaw belongs to this code. It is freed on failure too,
            // in case one was allocated before the call failed; deleting the null pointer does
            // nothing.
            delete[] static_cast<char*>(data);
            LogDbErrors(kError);
            return 0;
        }
        std::unique_ptr<char[]> bytes(static_cast<char*>(data));
        packetLog.Add(bytes.get(), size);
    }
    ServerTableLog().Info("CServerTableBase::LoadAndFilterReconnectLog: Read all packets, starting filtering!\n");
    // The filter runs once the whole log is loaded, as it works on packetLog and not on single
    // packets. Its second argument depends on whether the table is shared.
    ErasePacketsExceptForPlayer(reserveId, !sharedTable, 1);
    return 1;
}

// Writes the whole variable store as one record and releases it only after the write succeeded. On
// failure it is still held, and DoReconnect releases it.
long CServerTableBase::SaveVarStore(unsigned long customer) {
    ServerTableLog().Info("Save Var Store Entered with size=%ld!\n", static_cast<long>(varStore.Size()));
    if (!WriteRecord(customer, kVarStore, kVarStoreKey, varStore.Data(), varStore.Size(),
                     "CServerTableBase::SaveVarStore: db call returned error:"))
        return 0;
    varStore.Release();
    ServerTableLog().Info("Save Var Store Exited!\n");
    return 1;
}

// Reads the record written by SaveVarStore into varStore. The restore methods then take the values
// out one by one, in the order in which StoreServer put them in.
long CServerTableBase::LoadVarStore() {
    void* data = nullptr;
    unsigned long size = 0;
    long result = 0;
    if (!db || !db->ReadRaw(static_cast<unsigned long>(reserveId), Id(kVarStore), kVarStoreKey, data, size, result) ||
        !result) {
        delete[] static_cast<char*>(data);
        LogDbErrors("CServerTableBase::LoadVarStore: db call returned error:");
        return 0;
    }
    std::unique_ptr<char[]> bytes(static_cast<char*>(data));
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.get());
    // Load gets a vector of its own, so the buffer from ReadRaw can be freed at the end of this
    // method.
    varStore.Load(std::vector<unsigned char>(begin, begin + size));
    ServerTableLog().Info("CServerTableBase::LoadVarStore() with size =%ld", static_cast<long>(size));
    return 1;
}

// Writes up to three records: the pending cash, the cash balance and the table id. The first and
// the last decide the result, so failing to write either makes DoReconnect drop the store.
long CServerTableBase::SavePendingCashAndTableId(unsigned long customer) {
    static const char kError[] = "CServerTableBase::SavePendingCashAndTableId: db call returned error:";
    const std::vector<char> pending = MoneyRecord(GetPendingCash(customer));
    if (!WriteRecord(customer, kPendingCash, kPendingCashKey, pending.data(),
                     static_cast<unsigned long>(pending.size()), kError))
        return 0;
    xmoney cash;
    long done = 0;
    // The balance is optional. If it cannot be read or written, the error is logged and the store
    // still counts as complete.
    if (db_GetUserCash(customer, cash, done) && done) {
        const std::vector<char> balance = MoneyRecord(cash);
        WriteRecord(customer, kCashBalance, kCashBalanceKey, balance.data(), static_cast<unsigned long>(balance.size()),
                    kError);
    } else {
        LogDbErrors(kError);
    }
    const uint32_t id = static_cast<uint32_t>(GetTableId());
    // The id is laid out lowest byte first by shifting, so the record does not depend on the byte
    // order of the machine. Table 1000 becomes the bytes 232, 3, 0, 0, since 3 * 256 + 232 = 1000.
    const unsigned char table[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    return WriteRecord(customer, kTableIdRecord, kTableIdKey, table, 4, kError);
}

// Removes what DoReconnect stored for the player in reserveId, so it must run while reserveId is
// still set. Each failure is logged, and the remaining kinds of record are still tried.
void CServerTableBase::DeleteRestore() {
    static const char kError[] = "CServerTableBase::DeleteRestore: db call returned error:";
    const unsigned long customer = static_cast<unsigned long>(reserveId);
    unsigned long count = 0;
    long result = 0;
    if (db && db->CountUserRaw(customer, Id(kReconnectLog), count, result) && result) {
        // The count was taken before the first deletion, so the end of the key range does not move
        // while the records disappear. A failure ends only this loop; the single records below are
        // deleted regardless.
        for (unsigned long key = kFirstLogKey; key < kFirstLogKey + count; ++key) {
            if (!db->DeleteRaw(customer, Id(kReconnectLog), key, result) || !result) {
                LogDbErrors(kError);
                break;
            }
        }
    } else {
        LogDbErrors(kError);
    }
    DeleteRecord(customer, kVarStore, kVarStoreKey, kError);
    DeleteRecord(customer, kPendingCash, kPendingCashKey, kError);
    DeleteRecord(customer, kCashBalance, kCashBalanceKey, kError);
    DeleteRecord(customer, kTableIdRecord, kTableIdKey, kError);
    // The session keeps reconnect data of its own, written by StoreReconnect, and has to drop it
    // along with the table's records.
    if (GameSessionBase* session = SessionOf(customer))
        session->DeleteReconnect();
    else
        ServerTableLog().Error("DeleteRestore: found no game session for cust %lu", customer);
}

// ---- storing a crash ----

void CServerTableBase::StoreServer() {
    // The store holds bare values without names, so position alone tells them apart. Every value
    // added here must be read at the same place in RestoreServerPlayerConnections,
    // RestoreGameServer or RestoreServer. Adding, dropping or moving one on one side shifts all
    // values after it.
    ServerTableLog().Info("\n---> Starting variable store for reconnect <---\n");
    ServerTableLog().Info("PreBurstInfo:\n");
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        // Each seat takes eight entries: these five numbers, the user name and two zeros. Empty
        // seats are written too, so the reader can walk numConnections seats without a count in
        // the store.
        for (long value : {seat->inGame, seat->betFlag, seat->timeOuts, seat->additionalSeat, seat->playerId})
            SSAddLong(static_cast<unsigned long>(value));
        SSAddString(seat->userName);
        // The zeros hold places in the layout. The reader takes them out with SSGetLong and drops
        // them, so they cannot be left out on one side only.
        SSAddLong(0);
        SSAddLong(0);
    }
    SSAddLong(0);
    ServerTableLog().Info("PlayerNode:\n");
    for (size_t slot = 0; slot < static_cast<size_t>(numConnections); ++slot) {
        for (long value : {thinking[slot], picIndexes[slot], slotsex[slot]})
            SSAddLong(static_cast<unsigned long>(value));
    }
    ServerTableLog().Info("Misc:\n");
    // The order is that of the reads under "Read misc" in RestoreServerPlayerConnections. The 0
    // between mode and tableOwner is read there and dropped.
    for (long value :
         {betTimeOut, halfTimeLimit, halfTimeDone, sleeping, mode, 0L, tableOwner, packetStoreOn, maxTimeOuts})
        SSAddLong(static_cast<unsigned long>(value));
    ServerTableLog().Info("GameServer:\n");
    // The game's own values stand between the misc values and the timeouts. RestoreGameServer must
    // use up exactly what is added here, or the timeout and the states are read from the wrong
    // place.
    StoreGameServer();
    ServerTableLog().Info("ServerTableBase:\n");
    ServerTableLog().Info("Timeouts:\n");
    SSAddLong(static_cast<unsigned long>(timeOut));
    SSAddLong(0);
    ServerTableLog().Info("States:\n");
    // These states are read back by RestoreServer, which runs only in restore phase 2, later than
    // the rest of the store.
    SSAddLong(static_cast<unsigned long>(serverState));
    SSAddLong(static_cast<unsigned long>(gameState));
    ServerTableLog().Info("---> Ending variable store for reconnect <---\n\n");
    DoSaveTournamentPlayerResults(-1);
}

// Handles a crashed player: stores his round if there is an active one, finishes his session,
// frees his seats and sends the exit signal. The round is stored first because StoreServer reads
// the seats that are emptied afterwards.
long CServerTableBase::DoReconnect(unsigned long customer) {
    bool seated = false;
    for (long slot = 0; slot < numConnections; ++slot)
        seated = seated || playerConnections[slot]->playerId == static_cast<long>(customer);
    // A player without a seat has no round to store here, so the exit signal is all that is sent.
    if (!seated) {
        if (static_cast<long>(customer) == reserveId)
            ServerTableLog().Info("Table going down since creator are gone...\n");
        SendExitSignal(static_cast<long>(customer));
        return 1;
    }
    // The session is taken out of the map and is owned here until the method ends.
    // SendDeallocateSlot then finds no session for the player and cannot finish or delete it a
    // second time; the warning it logs in that case is expected.
    std::unique_ptr<GameSessionBase> session;
    auto it = sessions.find(customer);
    if (it != sessions.end()) {
        session.reset(it->second);
        sessions.erase(it);
    } else {
        ServerTableLog().Error("DoReconnect: found no game session for cust %lu", customer);
    }

    bool stored = false;
    if (GetSaveReconnect() && IsActiveGameRound(customer)) {
        ServerTableLog().Info("Reconnect store initiated!\n");
        stored = true;
        storingCrash = true;
        // The list must start empty, so that taking back a failed store deletes only the records
        // of this crash.
        storedRecords.clear();
        bool complete = false;
        if (InitVarStore()) {
            StoreServer();
            ServerTableLog().Info("Server stored!\n");
            // The failure flag is read before SaveVarStore, which releases the store once it is
            // written.
            complete = !varStore.Failed();
            // The call stands on the left of the && so that it runs even when an earlier step
            // failed. One failure is enough to leave complete false to the end.
            complete = SaveVarStore(customer) && complete;
            ServerTableLog().Info("Server variables stored in db!\n");
            complete = SaveReconnectLog(customer) && complete;
            ServerTableLog().Info("Server reconnect log stored in db!\n");
            complete = SavePendingCashAndTableId(customer) && complete;
            ServerTableLog().Info("Reconnect store completed!\n");
            if (session) complete = session->StoreReconnect() && complete;
        }
        storingCrash = false;
        varStore.Release();
        if (!complete) {
            // A partial store would be restored with missing values read as
            // 0: take back what was written and finish the game unstored.
            for (const auto& [identifier, key] : storedRecords)
                DeleteRecord(customer, identifier.c_str(), key, "DoReconnect: db call returned error:");
            ServerTableLog().Error("DoReconnect: the game of cust %lu could not be stored, nothing kept", customer);
            stored = false;
        }
        storedRecords.clear();
    }
    if (session) {
        ServerTableLog().Debug("DoReconnect: finishing game session for cust %lu", customer);
        // The session is told whether the round was stored. After a store that was taken back
        // stored is false again, so it finishes like a round that was never stored.
        if (!session->Finish(stored))
            ServerTableLog().Error("DoReconnect: game session could not be finished for cust %lu", customer);
    }
    // The flag is set only around the release of the seats, so code running inside
    // SendDeallocateSlot can tell a crash from a normal leave.
    crashRelease = 1;
    for (long slot = 0; slot < numConnections; ++slot) {
        // The loop does not stop at the first match, because one player can hold several seats and
        // all of them must be freed.
        if (playerConnections[slot]->playerId != static_cast<long>(customer)) continue;
        SendDeallocateSlot(slot, static_cast<long>(customer), 1);
        ServerTableLog().Info("Deallocate user %ld on crash at slot: %ld\n", static_cast<long>(customer), slot);
    }
    crashRelease = 0;
    SendExitSignal(static_cast<long>(customer));
    ServerTableLog().Info("Remove Crashed User Completed!\n");
    return 1;
}

// ---- restoring ----

void CServerTableBase::RestoreServerPlayerConnections() {
    // Loads the variable store and reads its first part: the seats, the player data, the misc
    // values and the game's values. RestoreServer reads the rest later from the position reached
    // here, so the two must run in this order, with no other reads between them.
    ServerTableLog().Info("\n---> Loading variable restore on reconnect <---\n");
    LoadVarStore();
    ServerTableLog().Info("\n---> Starting playerconnections variable restore on reconnect <---\n");
    for (long slot = 0; slot < numConnections; ++slot) {
        CPlayerConnection* seat = playerConnections[slot];
        seat->inGame = SSGetSignedLong();
        seat->betFlag = SSGetSignedLong();
        seat->timeOuts = SSGetSignedLong();
        seat->additionalSeat = SSGetSignedLong();
        seat->playerId = SSGetSignedLong();
        const char* name = SSGetString();
        // A missing name becomes an empty text, so SetUserName never gets a null pointer.
        seat->SetUserName(name ? name : "");
        SSGetLong();
        SSGetLong();
    }
    SSGetLong();
    ServerTableLog().Info("PlayerNode:\n");
    for (size_t slot = 0; slot < static_cast<size_t>(numConnections); ++slot) {
        thinking[slot] = SSGetSignedLong();
        picIndexes[slot] = SSGetSignedLong();
        slotsex[slot] = SSGetSignedLong();
    }
    // The others are cleared only after the player data has been read; done earlier, the loop
    // above would fill the cleared slots again. At a shared table RestorePlayer does this later,
    // once the seats have been sent.
    if (!sharedTable) DeallocateOtherPlayers(static_cast<unsigned long>(reserveId));
    ServerTableLog().Info("\n---> Ending playerconnections variable restore on reconnect <---\n");
    ServerTableLog().Info("\n---> Read misc <---\n");
    betTimeOut = SSGetSignedLong();
    halfTimeLimit = SSGetSignedLong();
    halfTimeDone = SSGetSignedLong();
    sleeping = SSGetSignedLong();
    mode = SSGetSignedLong();
    SSGetLong();
    tableOwner = SSGetSignedLong();
    packetStoreOn = SSGetSignedLong();
    maxTimeOuts = SSGetSignedLong();
    ServerTableLog().Info("\n---> Read gameserver <---\n");
    RestoreGameServer();
}

// Reads the last values of the store: timeOut, one unused place and the two states. It is kept
// apart from the first part so that the states change only when RunRestorePhase reaches phase 2.
void CServerTableBase::RestoreServer() {
    ServerTableLog().Info("Timeouts:\n");
    timeOut = static_cast<int32_t>(SSGetSignedLong());
    SSGetLong();
    ServerTableLog().Info("States:\n");
    serverState = SSGetSignedLong();
    gameState = SSGetSignedLong();
    ServerTableLog().Info("---> Ending variable restore on reconnect <---\n\n");
}

// Empties each seat that does not belong to the player, together with its player data. It does not
// go through SendDeallocateSlot, so no seat answers go to the slot allocation node from here.
void CServerTableBase::DeallocateOtherPlayers(unsigned long player) {
    for (long slot = 0; slot < numConnections; ++slot) {
        CPlayerConnection* seat = playerConnections[slot];
        if (seat->playerId == static_cast<long>(player)) continue;
        seat->DeallocateConnection();
        thinking[static_cast<size_t>(slot)] = 0;
        picIndexes[static_cast<size_t>(slot)] = 0;
        slotsex[static_cast<size_t>(slot)] = 0;
    }
}

long CServerTableBase::SendPlayerSeats() {
    if (!reconnectNode || !reconnectNode->SendInit())
        return ServerTableLog().Error("CServerTableBase::SendPlayerSeats: reconnectNode SendInit failed");
    // There is one entry for each slot, empty ones included, so the position in the list is the
    // slot number.
    std::vector<SeatState> seats;
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        seats.push_back({seat->inGame, seat->betFlag, seat->additionalSeat, seat->playerId});
    }
    if (!AddPlayerSeats(reconnectNode->sendNDRX, seats))
        return ServerTableLog().Error("CServerTableBase::SendPlayerSeats: reconnectNode NewItem 'S' failed");
    // Only a result of exactly 1 counts as sent; any other value is treated as a failure.
    if (reconnectNode->SendNDRXPacket(false) != 1)
        return ServerTableLog().Error("CServerTableBase::SendPlayerSeats: reconnectNode SendNDRXPacket failed");
    return 1;
}

// Brings a stored round back for the player and sends his client what it needs to show it. The
// seats are restored first because all later steps look the player up by seat. A failure up to
// sending the seats crashes the user again, so he is not left in a half restored table.
long CServerTableBase::RestorePlayer(long player) {
    RestoreServerPlayerConnections();
    bool seatsWritten = true;
    for (long slot = 0; slot < numConnections; ++slot) {
        if (playerConnections[slot]->playerId != player) continue;
        if (!db || !db->SetTableUser(static_cast<unsigned long>(GetTableId()), static_cast<unsigned long>(slot),
                                     static_cast<unsigned long>(player))) {
            LogDbErrors("CheckForClientRequests: db call returned error:");
            // The loop goes on after a failed write, so each failing seat is logged before the
            // restore is given up below.
            seatsWritten = false;
        }
    }
    const auto fail = [&](const char* text) {
        CrashUser(static_cast<unsigned long>(player));
        return ServerTableLog().Error("%s", text);
    };
    if (!seatsWritten) return fail("CheckForClientRequests: SetTableUser failed at restore");
    // An existing session is used again; a second one for the same player is not created.
    // RestoreReconnect then loads what StoreReconnect saved at the crash.
    GameSessionBase* session = SessionOf(static_cast<unsigned long>(player));
    if (!session) session = CreateGameSession(static_cast<unsigned long>(player));
    if (!session) return fail("CheckForClientRequests: failed to create game session at restore");
    if (!session->RestoreReconnect()) return fail("CheckForClientRequests: failed to restore game session");
    ServerTableLog().Info("Sending playernode reconnect data\n");
    SendPlayerNodeReconnectData(player);
    ServerTableLog().Info("Sending gamespec data\n");
    if (!TrigSendGameSpecData(static_cast<unsigned long>(player))) {
        CrashUser(static_cast<unsigned long>(player));
        return ServerTableLog().Error(
            "CServerTableBase::CheckForClientRequests: Couldn't trig game spec data on "
            "restore for User=%ld Table=%ld",
            player, GetTableId());
    }
    ServerTableLog().Info("Game spec trig sent!\n");
    ServerTableLog().Info("Sending player seats\n");
    if (!SendPlayerSeats()) {
        ServerTableLog().Error(
            "CServerTableBase::CheckForClientRequests: Can't send players seats for User=%ld "
            "Table=%ld",
            player, GetTableId());
        return fail("CServerTableBase::CheckForClientRequests: Couldn't send player seats on restore");
    }
    ServerTableLog().Info("Player seats sent!\n");
    // At a shared table the other players' seats are cleared only now, so SendPlayerSeats above
    // could still show the client who sat there when the round was stored.
    if (sharedTable) DeallocateOtherPlayers(static_cast<unsigned long>(player));
    // The history gets one entry for the player, at his lowest seat. With seats 2 and 4 the loop
    // stops at 2. If he has no seat this is only logged, and the restore goes on.
    long first = -1;
    for (long slot = 0; slot < numConnections && first < 0; ++slot) {
        if (playerConnections[slot]->playerId == player) first = slot;
    }
    if (first >= 0)
        historyLogger.LogEnterGame(player, first);
    else
        ServerTableLog().Error(
            "CServerTableBase::CheckForClientRequests: Player not found in playerConnections array.");
    SendUpdatedTournamentInfo();
    return 1;
}

// Looks for the packet that ends the reconnect and returns at once if no data is waiting, so it
// can be called again and again from the table's loop.
long CServerTableBase::WaitForReconnectEnd() {
    if (!tableNode->IsDataAvailable(false)) return 1;
    if (!tableNode->RecvNDRXPacket())
        return ServerTableLog().Error("CServerTableBase::WaitForReconnectEnd: tableNode RecvNDRXPacket failed");
    // Only this item moves the restore on to phase 2. Other packets received while waiting are
    // read and freed without being acted on.
    if (HasItem(tableNode->recvNDRX, kReconnectEnd)) restorePhase = 2;
    tableNode->RecvNDRXFree();
    return 1;
}

// Runs one step of the restore per call. Phase 1 waits for the end packet, phase 2 does the final
// work, and any other phase returns 1 at once. When the packet arrives, the final work is left to
// the next call.
long CServerTableBase::RunRestorePhase() {
    if (restorePhase == 1) {
        WaitForReconnectEnd();
        return 1;
    }
    if (restorePhase != 2) return 1;
    ServerTableLog().Info("Restoring server data start\n");
    RestoreServer();
    ServerTableLog().Info("Calling on eventual restore callback for gamespecific security logic\n");
    // The game's callback runs after the states are restored and before the records are deleted.
    // If it refuses, the method returns here and the stored round is still in the database.
    if (!RestoreGameAlterationCallback())
        return ServerTableLog().Error("CServerTableBase::RestoreGameAlterationCallback returned FALSE.");
    ServerTableLog().Info("Deleting server data start\n");
    // The records are deleted before reserveId is cleared further down, since DeleteRestore uses
    // it to find them. With reserveId already 0 it would look for records of customer 0.
    DeleteRestore();
    varStore.Release();
    restorePhase = 0;
    ServerTableLog().Info("Reconnect data recovery completed!\n");
    reserveId = 0;
    ready = 1;
    if (!IsPlayingTournament()) timerFrozen = 1;
    return 1;
}
