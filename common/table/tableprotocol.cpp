/*
 * Turns table events, requests and answers into keyword items appended to a CNDRX message, and
 * reads such items back out of a received one. Builders chain their additions so that the first
 * failure skips the rest and gives 0; items already added stay in the message, so a 0 means it is
 * incomplete. The readers ending in Here search from the cursor, while the plain ones rewind to
 * the first item and then call them. List messages are a head item followed directly by one item
 * per entry, and the series readers rely on that adjacency.
 */
#include "common/table/tableprotocol.h"

#include <cstring>

namespace protocol {
namespace {

using ndrx::NewItem;

// Opens a chunk and leaves it open, so the caller must reach ExitChunk before adding anything
// meant for the top level. The values are tag and value pairs ended by KEND: kind, label, player,
// and an extra that is 0 for chunks built here.
long OpenPrivate(CNDRX& out, long player, const char* label) {
    return out.NewChunk(KSTRING, kPrivatePlayerData, KSTRING, label, KLONG, player, KLONG, 0L, KEND);
}
// Same layout as OpenPrivate, with only the kind changed; the nickname and icon changes use it.
long OpenPublic(CNDRX& out, long player, const char* label) {
    return out.NewChunk(KSTRING, kPlayerData, KSTRING, label, KLONG, player, KLONG, 0L, KEND);
}

bool FindHere(CNDRX& in, const char* keyword) { return in.FindItem(keyword) != 0; }
// Rewinding first lets callers look items up in any order. When there is no first item the search
// is skipped and the result is false.
bool FindFromStart(CNDRX& in, const char* keyword) { return in.FirstItem() && in.FindItem(keyword); }

} // namespace

long AddJoinStep(CNDRX& out, const char* keyword, long player) {
    return (NewItem(out, keyword) &&
            NewItem(out, kId, player) ? 1 : 0);
}

// The answer is fixed at 1 here, unlike the slot answers, whose result the caller passes in.
long AddTimeDiffAnswer(CNDRX& out, long player, unsigned long playMode) {
    return (NewItem(out, kRequestTimeDiffAnswer) &&
            NewItem(out, kId, player) &&
            NewItem(out, kAnswer, 1L) &&
            NewItem(out, kTableType, playMode) ? 1 : 0);
}

long AddReconnectAnswer(CNDRX& out, long player) {
    return (NewItem(out, kRequestReconnectAnswer) &&
            NewItem(out, kId, player) &&
            NewItem(out, kAnswer, 1L) ? 1 : 0);
}

// Exiting the chunk is the last link of the chain: if the seat item fails, the chunk stays open
// and later items would land inside it.
long AddSeatRequest(CNDRX& out, const char* label, long player, long seat) {
    return (OpenPrivate(out, player, label) &&
            NewItem(out, kSlot, seat) &&
            out.ExitChunk() ? 1 : 0);
}

long AddAllocateSlotAnswer(CNDRX& out, long slot, long player, long answer, unsigned long playMode) {
    return (NewItem(out, kAllocateSlotAnswer) &&
            NewItem(out, kSlot, slot) &&
            NewItem(out, kId, player) &&
            NewItem(out, kAnswer, answer) &&
            NewItem(out, kTableType, playMode) ? 1 : 0);
}

long AddReserveSlotAnswer(CNDRX& out, long slot, long player, long answer) {
    return (NewItem(out, kReserveSlotAnswer) &&
            NewItem(out, kSlot, slot) &&
            NewItem(out, kId, player) &&
            NewItem(out, kAnswer, answer) ? 1 : 0);
}

// This keyword differs from the client's leave request, kDeAllocateSlot, only by the capital A.
// Swapping the two constants still compiles, but the messages would no longer be told apart.
long AddDeallocateSlot(CNDRX& out, long slot, long player, long reason) {
    return (NewItem(out, kDeallocateSlot) &&
            NewItem(out, kSlot, slot) &&
            NewItem(out, kId, player) &&
            NewItem(out, kReason, reason) ? 1 : 0);
}

long AddExit(CNDRX& out, long player) { return (NewItem(out, kExit) &&
            NewItem(out, kId, player) ? 1 : 0); }
long AddTableId(CNDRX& out, long tableId) { return NewItem(out, kTableId, tableId); }
// One item carries both values, player at index 0 and answer at index 1, so a reader has to ask
// for the answer with n = 1.
long AddRequestAnswer(CNDRX& out, long player, long answer) { return NewItem(out, kRequestAnswer, player, answer); }

// The statuses carry no seat number; their position in the list is the only index. For {0, 2, 1}
// the message gets the head and then three SlotStatus items 0, 2, 1. An empty list leaves just the
// head, which ReadSeries accepts as an empty result.
long AddSlotStatus(CNDRX& out, const std::vector<long>& statuses) {
    if (!NewItem(out, kSlotAllocStatus)) return 0;
    for (long s : statuses) {
        if (!NewItem(out, kSlotStatus, s)) return 0;
    }
    return 1;
}

// The Command item has to be the first item of the whole message, because IsRoundAnnouncement
// looks nowhere else. Nothing may be added before this call.
long AddNewRound(CNDRX& out, long betSeconds, long serverTick, unsigned long roundId) {
    return (NewItem(out, kCommand, kNewRound) &&
            NewItem(out, kTimeOut, betSeconds) &&
            NewItem(out, kServerTime, serverTick) &&
            NewItem(out, kRoundID, roundId) ? 1 : 0);
}

long AddClientState(CNDRX& out, long state) { return NewItem(out, kChangeClientState, state); }
long AddGameState(CNDRX& out, long state) { return NewItem(out, kChangeGameState, state); }
long AddHello(CNDRX& out, long player) { return NewItem(out, kHello, player); }
long AddQuit(CNDRX& out) { return NewItem(out, kQuit); }

long AddPlayerSeats(CNDRX& out, const std::vector<SeatState>& seats) {
    if (!NewItem(out, kPlayerSeats)) return 0;
    for (const SeatState& s : seats) {
        // ReadPlayerSeats fetches these four values by index, so their order must change in both
        // places together.
        if (!NewItem(out, kSeat, s.inGame, s.betFlag, s.additionalSeat, s.playerId)) return 0;
    }
    return 1;
}

long AddReconnectEnd(CNDRX& out) { return NewItem(out, kReconnectEnd); }

long AddPresentationDone(CNDRX& out, long player) {
    return (NewItem(out, kPresentationDone) &&
            NewItem(out, kUserID, player) ? 1 : 0);
}

long AddPlayerRequest(CNDRX& out, long player, const char* label) {
    return (OpenPrivate(out, player, label) &&
            out.ExitChunk() ? 1 : 0);
}
long AddPlayerRequest(CNDRX& out, long player, const char* label, const char* item, const std::string& text) {
    return (OpenPrivate(out, player, label) &&
            NewItem(out, item, text) &&
            out.ExitChunk() ? 1 : 0);
}
// The overloads differ only in the type of the value. A plain int fits long and unsigned long
// equally well and makes the call ambiguous, so pass 5L or 5UL rather than 5.
long AddPlayerRequest(CNDRX& out, long player, const char* label, const char* item, long value) {
    return (OpenPrivate(out, player, label) &&
            NewItem(out, item, value) &&
            out.ExitChunk() ? 1 : 0);
}
long AddPlayerRequest(CNDRX& out, long player, const char* label, const char* item, unsigned long value) {
    return (OpenPrivate(out, player, label) &&
            NewItem(out, item, value) &&
            out.ExitChunk() ? 1 : 0);
}
long AddPlayerRequest(CNDRX& out, long player, const char* label, const char* item, const xmoney& value) {
    return (OpenPrivate(out, player, label) &&
            NewItem(out, item, value) &&
            out.ExitChunk() ? 1 : 0);
}

long OpenPlNode(CNDRX& out, long player) { return OpenPrivate(out, player, kPlNode); }
long ClosePlNode(CNDRX& out) { return out.ExitChunk(); }
long CloseChunk(CNDRX& out) { return out.ExitChunk(); }

// Each data item holds only the money, and its position gives the seat. Leaving out a seat would
// shift all later ones.
long AddMoneyAll(CNDRX& out, const std::vector<xmoney>& perSeat) {
    if (!NewItem(out, kMoneyAll)) return 0;
    for (const xmoney& m : perSeat) {
        if (!NewItem(out, kData, m)) return 0;
    }
    return 1;
}

// Here the data item names its seat at index 0 and has the money at index 1. ReadMoneySeries takes
// index 0, so it suits the all-seats message and not this one.
long AddMoneyOne(CNDRX& out, long seat, const xmoney& money) {
    return (NewItem(out, kMoneyOne) &&
            NewItem(out, kData, seat, money) ? 1 : 0);
}

namespace {
// Several messages use the same data keyword for their entries, so the head alone says what the
// numbers mean.
long AddLongSeries(CNDRX& out, const char* head, const std::vector<long>& values) {
    if (!NewItem(out, head)) return 0;
    for (long v : values) {
        if (!NewItem(out, kData, v)) return 0;
    }
    return 1;
}
} // namespace

long AddThinkBubbles(CNDRX& out, const std::vector<long>& perSeat) { return AddLongSeries(out, kThinkBubbles, perSeat); }
long AddPlayerIds(CNDRX& out, const std::vector<long>& perSeat) { return AddLongSeries(out, kPlayerIds, perSeat); }

// The data item holds seat, icon, flags and nick at indexes 0 to 3. Seat 2 with icon 7 as an
// additional seat is sent as 2, 7, 4 and the nick, the 4 being kIconFlagAdditionalSeat.
long AddIcon(CNDRX& out, long seat, long icon, long flags, const std::string& nick) {
    return (NewItem(out, kIcon) &&
            NewItem(out, kData, seat, icon, flags, nick) ? 1 : 0);
}

long AddTournamentInfo(CNDRX& out, const std::vector<Standing>& standings) {
    if (!NewItem(out, kTournamentInfo)) return 0;
    for (const Standing& s : standings) {
        if (!NewItem(out, kPlayerInfo, s.player, s.roundsPlayed, s.roundsLeft, s.money)) return 0;
    }
    return 1;
}

long AddBetLimits(CNDRX& out, const xmoney& balance, const xmoney& loss, const xmoney& wager, const Lock* lock) {
    if (!(NewItem(out, kBetLimitUpdate) &&
            NewItem(out, kBalance, balance) &&
            NewItem(out, kRemainingLossLimit, loss) &&
            NewItem(out, kRemainingWagerLimit, wager) ? 1 : 0)) {
        return 0;
    }
    // The presence of this item is itself the locked state: ReadBetLimits reports unlocked when it
    // is missing. A null lock therefore adds nothing and still counts as success.
    return lock ? NewItem(out, kLocked, lock->until, lock->by, lock->reason) : 1;
}

long AddGameTimer(CNDRX& out, bool on, unsigned long minutes) { return NewItem(out, kGameTimer, on, minutes); }

long AddRealityCheck(CNDRX& out, unsigned long minutes, const xmoney& wagered, const xmoney& won) {
    return NewItem(out, kRealityCheck, minutes, wagered, won);
}

long AddSessionLimitExceeded(CNDRX& out, unsigned long minutes) {
    return NewItem(out, kSessionLimitExceeded, minutes);
}

long AddGameDisabled(CNDRX& out, unsigned long gameId) { return NewItem(out, kGameDisabled, gameId); }

// The chunk is still open on return, and CloseChunk must follow once the game's items are in.
long OpenGameSpec(CNDRX& out, long player, long maxIdle, const xmoney& money) {
    return (OpenPrivate(out, player, kGameSpec) &&
            NewItem(out, kMaxIdle, maxIdle) &&
            NewItem(out, kMoney, money) ? 1 : 0);
}

// The label serves twice, as the chunk's label and as the keyword of the money item inside it.
long AddMoneyAnswer(CNDRX& out, const char* label, long player, const xmoney& money) {
    return (OpenPrivate(out, player, label) &&
            NewItem(out, label, money) &&
            out.ExitChunk() ? 1 : 0);
}

// The chunk is addressed to the owner, while the player who wants to join travels inside as
// RequestId. Mixing up the two ids sends the question to the wrong player.
long AddJoinRequest(CNDRX& out, long owner, long asker, const std::string& name, const std::string& reason) {
    return (OpenPrivate(out, owner, kJoinRequest) &&
            NewItem(out, kJoinRequest) &&
            NewItem(out, kRequestId, asker) &&
            NewItem(out, kName, name) &&
            NewItem(out, kReason, reason) &&
            out.ExitChunk() ? 1 : 0);
}

// The item keyword is kNick, not the kNickName of the client's set request, so the two directions
// need different lookups.
long AddNickChange(CNDRX& out, long player, const std::string& nick) {
    return (OpenPublic(out, player, kGetNickname) &&
            NewItem(out, kNick, nick) &&
            out.ExitChunk() ? 1 : 0);
}

long AddIconChange(CNDRX& out, long player, long icon) {
    return (OpenPublic(out, player, kGetPlayerIcon) &&
            NewItem(out, kAvatar, icon) &&
            out.ExitChunk() ? 1 : 0);
}

// ---- readers -----------------------------------------------------------

bool ReadLongHere(CNDRX& in, const char* keyword, long& value, long n) {
    // Reading into a local keeps the caller's value unchanged on failure, so a default set
    // beforehand survives a missing item. The other typed readers follow the same pattern.
    long v = 0;
    if (!FindHere(in, keyword) || !in.GetLong(n, &v)) return false;
    value = v;
    return true;
}
bool ReadULongHere(CNDRX& in, const char* keyword, unsigned long& value, long n) {
    unsigned long v = 0;
    if (!FindHere(in, keyword) || !in.GetULong(n, &v)) return false;
    value = v;
    return true;
}
bool ReadMoneyHere(CNDRX& in, const char* keyword, xmoney& value, long n) {
    xmoney v;
    if (!FindHere(in, keyword) || !in.GetMoney(n, &v)) return false;
    value = v;
    return true;
}
bool ReadTextHere(CNDRX& in, const char* keyword, std::string& value, long n) {
    // Indexes start at 0: with three strings, n = 2 is the last one and n = 3 gives false before
    // GetString is called.
    if (!FindHere(in, keyword) || n >= in.GetNumStrings()) return false;
    const char* text = in.GetString(n);
    if (!text) return false;
    value = text;
    return true;
}

bool ReadLong(CNDRX& in, const char* keyword, long& value, long n) {
    return in.FirstItem() && ReadLongHere(in, keyword, value, n);
}
bool ReadULong(CNDRX& in, const char* keyword, unsigned long& value, long n) {
    return in.FirstItem() && ReadULongHere(in, keyword, value, n);
}
bool ReadMoney(CNDRX& in, const char* keyword, xmoney& value, long n) {
    return in.FirstItem() && ReadMoneyHere(in, keyword, value, n);
}
bool ReadText(CNDRX& in, const char* keyword, std::string& value, long n) {
    return in.FirstItem() && ReadTextHere(in, keyword, value, n);
}
bool HasItem(CNDRX& in, const char* keyword) { return FindFromStart(in, keyword); }

// Only the first string of the first item counts; its keyword is not checked, and a NewRound
// further along is ignored.
bool IsRoundAnnouncement(CNDRX& in) {
    if (!in.FirstItem() || in.GetNumStrings() < 1) return false;
    const char* first = in.GetString(0);
    return first && std::strcmp(first, kNewRound) == 0;
}

// The outputs are filled one by one. If RoundID is missing, the result is false but betSeconds and
// serverTick have already been overwritten, so use them only after true.
bool ReadNewRound(CNDRX& in, long& betSeconds, long& serverTick, unsigned long& roundId) {
    return IsRoundAnnouncement(in) && ReadLong(in, kTimeOut, betSeconds) && ReadLong(in, kServerTime, serverTick) &&
           ReadULong(in, kRoundID, roundId);
}

namespace {
// Walks the items after the head item while they carry the keyword.
template <typename Read>
bool ReadAfterHead(CNDRX& in, const char* head, const char* keyword, Read read) {
    if (!FindFromStart(in, head)) return false;
    // The walk ends at the first item with another keyword, and that is a normal end. With M, D 5,
    // D 7, T, D 1 and head M it yields 5 and 7, and the D after T is left alone. A head with no
    // entries gives true.
    while (in.NextItem() && in.ItemExists()) {
        const char* k = in.GetKeyword();
        if (!k || std::strcmp(k, keyword) != 0) break;
        // An entry that does not read fails the whole series, though the entries before it are
        // already in the caller's vector.
        if (!read()) return false;
    }
    return true;
}
} // namespace

bool ReadSeries(CNDRX& in, const char* head, const char* keyword, std::vector<long>& values) {
    // Clearing comes before the search, so a missing head leaves an empty vector and not the
    // values of an earlier message.
    values.clear();
    return ReadAfterHead(in, head, keyword, [&] {
        long v = 0;
        if (!in.GetLong(0, &v)) return false;
        values.push_back(v);
        return true;
    });
}

bool ReadMoneySeries(CNDRX& in, const char* head, std::vector<xmoney>& values) {
    values.clear();
    return ReadAfterHead(in, head, kData, [&] {
        xmoney v;
        if (!in.GetMoney(0, &v)) return false;
        values.push_back(v);
        return true;
    });
}

bool ReadPlayerSeats(CNDRX& in, std::vector<SeatState>& seats) {
    seats.clear();
    return ReadAfterHead(in, kPlayerSeats, kSeat, [&] {
        SeatState s;
        // A seat is stored only when all four values read, so the vector never holds a half-filled
        // one.
        if (!in.GetLong(0, &s.inGame) || !in.GetLong(1, &s.betFlag) || !in.GetLong(2, &s.additionalSeat) ||
            !in.GetLong(3, &s.playerId)) {
            return false;
        }
        seats.push_back(s);
        return true;
    });
}

bool ReadBetLimits(CNDRX& in, xmoney& balance, xmoney& loss, xmoney& wager, Lock& lock, bool& locked) {
    if (!HasItem(in, kBetLimitUpdate) || !ReadMoney(in, kBalance, balance) || !ReadMoney(in, kRemainingLossLimit, loss) ||
        !ReadMoney(in, kRemainingWagerLimit, wager)) {
        return false;
    }
    // A missing lock is no error. The until text alone decides the flag; by and reason are
    // optional, and one that does not read leaves that field of the lock as the caller passed it.
    // When the limits themselves fail above, the flag is not touched.
    locked = ReadText(in, kLocked, lock.until, 0);
    if (locked) {
        ReadText(in, kLocked, lock.by, 1);
        ReadText(in, kLocked, lock.reason, 2);
    }
    return true;
}

} // namespace protocol
