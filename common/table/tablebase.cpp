/*
 * Runs the life of a table: its seats, its six communication nodes, its timer and its settings.
 * InitTable takes the game link, builds the seats, then the nodes, and finally calls Init;
 * ExitTable takes these down again and ends with Exit. Seats are filled and freed through
 * AllocateSlot and DeallocateSlot, which pair the seat's own record with CreatePlayer and
 * DeletePlayer. The destructor frees whatever is still there.
 */
#include "common/table/tablebase.h"

#include <cstring>
#include <new>

#include "common/table/tablelog.h"

ZR_MODULE_LOG(TableLog, "game.general.tablebase")

CTableBase* CTableBase::pTableBase = nullptr;

CTableBase::CTableBase(EAppMode appMode, bool serializeNodes)
    : appMode(appMode), serializeNodes(serializeNodes), timerStart(false) {
    gameLink = CGameLink();
    owner = 0;
    settings[0] = 0;
    // Starts at 2 because settings[0] is set above and settings[1] gets its own value below.
    for (int i = 2; i < 10; ++i) settings[i] = 0;
    std::memset(moreSettings, 0, sizeof moreSettings);
    amountA = xmoney(0);
    amountB = xmoney(0);
    setting144 = 0;
    flag148 = 0;
    setting152 = 0;
    tournamentId = 0;
    settings[1] = 7;
    timerStart = Tick(true);
    // The pointer refers to the table constructed last; an earlier one is replaced without notice.
    pTableBase = this;
}

CTableBase::~CTableBase() {
    // Whatever ExitTable did not free; no virtual call from here.
    if (playerConnections) {
        // Entries may be null after an incomplete InitTable, and deleting null does nothing.
        for (long i = 0; i < numConnections; ++i) delete playerConnections[i];
        delete[] playerConnections;
    }
    for (CCommNode* node : {playerNode, tableNode, slotStatusNode, slotAllocNode, playerhistoryRequestNode,
                            jackpotUpdateNode}) {
        delete node;
    }
    // Cleared only if it still points here, so destroying an older table does not unregister a
    // newer one.
    if (pTableBase == this) pTableBase = nullptr;
}

// Returns a fully initialised node or null, with the failure logged. A null second selects the
// constructor without a second name, as InitTable does for tableNode.
CCommNode* CTableBase::MakeNode(const char* second, const char* what, const char* initFailed) {
    const unsigned long id = static_cast<unsigned long>(gameLink.tableId());
    CCommNode* node = second ? new (std::nothrow) CCommNode(serializeNodes, GetGameName(), second, id, 0, 0)
                             : new (std::nothrow) CCommNode(serializeNodes, GetGameName(), id, 0, 0);
    if (!node) {
        TableLog().Error("%s", what);
        return nullptr;
    }
    node->SetId(0);
    node->SetObjName(GetGameName(), GetTableSubType());
    if (!node->InitCommNode(GetNodeType())) {
        TableLog().Error("%s", initFailed);
        delete node;
        return nullptr;
    }
    // Every search runs forward from the cursor and never wraps.
    node->recvNDRX.RestartMode(0);
    return node;
}

long CTableBase::InitTable(CGameLink link, long arg, long) {
    // Must come before the nodes are made, because MakeNode takes the table id from gameLink.
    gameLink = link;
    const long seats = GetNumSlots();
    numConnections = seats > 0 ? seats : 0;
    // The trailing parentheses set all entries to null, so a partly filled array can be torn down.
    // At least one element is allocated, even for a table without seats.
    playerConnections = new (std::nothrow) CPlayerConnection*[numConnections > 0 ? numConnections : 1]();
    if (!playerConnections) return TableLog().Error("CTableBase::InitTable: No memory for playerConnections");
    for (long i = 0; i < numConnections; ++i) {
        playerConnections[i] = new (std::nothrow) CPlayerConnection(i);
        if (!playerConnections[i]) {
            DestroyPlayers();
            Exit();
            return TableLog().Error("CTableBase::InitTable: No memory for playerConnection");
        }
    }
    struct Spec {
        CCommNode** member;
        const char* second;
        const char* noMemory;
        const char* initFailed;
    } const nodes[] = {
        {&playerNode, ":playerNode", "CTableBase::InitTable: No memory for playerNode",
         "CTableBase::InitTable: playerNode init failed"},
        {&tableNode, nullptr, "CTableBase::InitTable: No memory for tableNode",
         "CTableBase::InitTable: tableNode init failed"},
        {&slotStatusNode, ":slotStatusNode", "CTableBase::InitTable: No memory for slotStatusNode",
         "CTableBase::InitTable: slotStatusNode init failed"},
        {&slotAllocNode, ":slotAllocNode", "CTableBase::InitTable: No memory for slotAllocNode",
         "CTableBase::InitTable: slotAllocNode init failed"},
        {&jackpotUpdateNode, ":jackpotUpdateNode", "CTableBase::InitTable: No memory for jackpotUpdateNode",
         "CTableBase::InitTable: jackpotUpdateNode init failed"},
        {&playerhistoryRequestNode, ":playerhistoryRequestNode", "CTableBase::InitTable: Unable to allocate memory for",
         "CTableBase::InitTable: m_pPlayerHistoryRequestNode->InitCommNode failed."},
    };
    // The first failure stops the loop. Nodes made so far stay in their members, where ExitTable
    // or the destructor deletes them.
    for (const Spec& s : nodes) {
        *s.member = MakeNode(s.second, s.noMemory, s.initFailed);
        if (!*s.member) return 0;
    }
    // Called last, so that Init finds the seats and all nodes in place.
    if (!Init(arg)) return TableLog().Error("CTableBase::InitTable: Init failed");
    return 1;
}

long CTableBase::ExitTable() {
    // Players go first, so DeletePlayer runs while the nodes still exist.
    DestroyPlayers();
    for (CCommNode** node : {&playerNode, &tableNode, &slotAllocNode, &slotStatusNode, &playerhistoryRequestNode,
                             &jackpotUpdateNode}) {
        // Each member is set to null after this, otherwise the destructor would delete the node
        // again.
        delete *node;
        *node = nullptr;
    }
    return Exit();
}

void CTableBase::DestroyPlayers() {
    if (!playerConnections) return;
    // Two passes: every seat is deallocated before the first is deleted, so DeletePlayer can still
    // look at the other seats.
    for (long i = 0; i < numConnections; ++i) {
        if (playerConnections[i]) DeallocateSlot(i);
    }
    for (long i = 0; i < numConnections; ++i) delete playerConnections[i];
    delete[] playerConnections;
    playerConnections = nullptr;
    // With the null pointer and a count of 0, a second call returns at once and loops over the
    // seats do nothing.
    numConnections = 0;
}

long CTableBase::AllocateSlot(long slot, long player) {
    if (!playerConnections || slot < 0 || slot >= numConnections || !playerConnections[slot]) return 0;
    long additional = 0;
    // This search has to run before AllocateConnection, which would make the requested seat look
    // like one the player already had. If player 7 sits on seat 2 and asks for seat 4, additional
    // becomes 1; a seat of his that is reserved does not count.
    for (long i = 0; i < numConnections; ++i) {
        const CPlayerConnection* seat = playerConnections[i];
        if (seat && seat->playerId == player && seat->reservedFor == 0) additional = 1;
    }
    CPlayerConnection& seat = *playerConnections[slot];
    const long taken = seat.AllocateConnection(player);
    if (!taken) return TableLog().Error("CTableBase::AllocateSlot: AllocateConnection failed");
    if (!CreatePlayer(slot, player)) {
        // The seat is freed directly and not through DeallocateSlot, because no player was created
        // that DeletePlayer could remove. A reservation used up by the attempt is not restored.
        seat.DeallocateConnection();
        return TableLog().Error("CTableBase::AllocateSlot: CreatePlayer failed");
    }
    // Set only now because AllocateConnection resets the field to 0.
    seat.additionalSeat = additional;
    return taken;
}

void CTableBase::DeallocateSlot(long slot) {
    if (!playerConnections || slot < 0 || slot >= numConnections || !playerConnections[slot]) return;
    // Comes before the seat is cleared, so that the seat's playerId is still available to
    // DeletePlayer.
    DeletePlayer(slot);
    playerConnections[slot]->DeallocateConnection();
}

void CTableBase::ZeroPlayerBetFlags() {
    for (long i = 0; i < numConnections; ++i) {
        if (playerConnections && playerConnections[i]) playerConnections[i]->betFlag = 0;
    }
}

void CTableBase::SetTimeoutTime(long ms, long total) {
    timeOut = static_cast<int32_t>(ms);
    // A total of -1 keeps the previous one.
    if (total != -1) timeTotal = static_cast<int32_t>(total);
}

void CTableBase::StartTimer() { timerStart = Tick(true); }

long CTableBase::TimeLeft() {
    const uint32_t elapsed = Tick::Diff(timerStart, Tick(true));
    // Both operands are converted to signed values so that an expired timer gives a negative
    // result: a timeOut of 30000 after 31000 elapsed returns -1000.
    return static_cast<long>(timeOut) - static_cast<long>(elapsed);
}

long CTableBase::SetRestoreMode(long mode) {
    restoreMode = mode;
    return 1;
}
