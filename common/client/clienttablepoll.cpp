// The client table's poll: the peeks at the table node and the seat
// allocation node, the seat states, the client states while the table is
// in play (new round, bets, table information, the game's state) and the
// seat-request state machine.
#include <cstdint>
#include <string>
#include <utility>

#include "basekit/app/appframe.h"
#include "basekit/render/render.h"
#include "common/client/clienttablebase.h"
#include "common/client/clienttablelog.h"
#include "common/client/clienttableutil.h"
#include "common/history/playerhistorydll.h"
#include "common/server/nodesend.h"
#include "common/table/tableprotocol.h"
#include "wirekit/comm/timediff.h"

using namespace protocol;
using servertable::SendTo;

namespace {

constexpr long kForFunMoneyWindow = 200;

// While playMode() is still outside 0 to 6, ClientHandler leaves both money flags as they are and
// asks again on the next pass.
bool IsKnownMode(long mode) { return mode >= 0 && mode <= 6; }

// The snooped message a peek looks at; freed when the peek is done with it.
class Snooped {
public:
    explicit Snooped(CCommNode* node) : node_(node) {}
    ~Snooped() { Free(); }
    Snooped(const Snooped&) = delete;
    Snooped& operator=(const Snooped&) = delete;
    // Clearing node_ makes an early call possible: the destructor then finds null and does not
    // free the message a second time.
    void Free() {
        if (node_) node_->SnoopFreeNDRX();
        node_ = nullptr;
    }

private:
    CCommNode* node_;
};

} // namespace

// Runs one pass of the poll. The steps go in a fixed order, and a step that returns 0 ends the
// pass, so later steps can rely on the earlier ones having succeeded. CheckChangeState comes
// before RunClientState, so a state sent by the server takes effect in the same pass.
long CClientTableBase::ClientHandler() {
    if (xDoUserWantToQuit()) {
        if (joined) ExitGame();
        // The wish is cleared even when the player had not joined, so one request is acted on
        // once.
        xSetUserWantToQuit(0);
    }
    AsyncronGameHandler();
    MaxRoundButtonHandler();
    AutoChat();
    // The peeks below use tableNode without a check of their own, so a missing node has to end the
    // pass here.
    if (!tableNode) {
        playerHistory.reset();
        ExitTable();
        return 0;
    }
    // While an animation runs the table node is not peeked at, so a state change cannot cut into
    // it; the seat checks below still run.
    if (!animationRunning && !CheckChangeState()) return 0;
    if (!CheckAllocationData() || !CheckAllocStatusData() || !CheckPlayerStatusData() || !InitExitHandler()) return 0;

    // The value 3 is what inPlay waits for. Restoring a table, or playing in a known mode other
    // than practice, needs no practice money and goes straight to 3.
    if (practiceMoneyState != 3) {
        if (restoreMode) {
            practiceMoneyState = 3;
        } else if (IsPlayingForPractice()) {
            if (!botMode && !HandlePlayForPracticeMoney()) return 0;
        } else if (IsKnownMode(playMode())) {
            practiceMoneyState = 3;
        }
    }
    if (!tournamentMoneyRequested) {
        if (restoreMode) {
            tournamentMoneyRequested = 1;
        } else if (IsPlayingTournament()) {
            if (!botMode && !HandlePlayTournamentMoney()) return 0;
        } else if (IsKnownMode(playMode())) {
            tournamentMoneyRequested = 1;
        }
    }
    // A history handler that fails on the next line only drops the history, whereas a failed seat
    // request here ends the pass.
    if (playerIdsReceived && !AllocRequestHandler()) return 0;
    if (playerHistory && !playerHistory->Handler()) playerHistory.reset();

    // createMode stands in for joined so that a newly created table can reach CLIENTTABLESTART.
    // That state clears createMode, and from then on only joined keeps the table in play.
    const bool inPlay = !animationRunning && (joined || createMode) && timeSynchronised && practiceMoneyState == 3;
    if (!inPlay) {
        const long result = IdleHandler();
        // CheckAllocationData deletes just the messages it knows, so others can still be waiting
        // here. After a crash deallocation it returns 0, the pass ends earlier and this call is
        // not reached.
        DiscardPendingPacket(slotAllocNode);
        return result;
    }
    bool handled = false;
    const long result = RunClientState(handled);
    if (!handled) return 1;
    if (!result) return 0;
    DiscardPendingPacket(slotAllocNode);
    return result;
}

// The flag handled separates an unknown state from a result of 1: for an unknown state
// ClientHandler returns 1 without touching slotAllocNode.
long CClientTableBase::RunClientState(bool& handled) {
    handled = true;
    switch (clientState) {
    case CLIENTTABLESTART: {
        // createMode is copied before it is cleared, because the practice money window further
        // down is meant for created tables alone. The state moves on at once, so this start work
        // is done once per entry.
        const bool created = createMode != 0;
        createMode = 0;
        clientState = CLIENTTABLEWAITNEWROUND;
        ShowMainWindow(1);
        if (!botMode && OkToEnableFlipscreen()) Render::Instance().EnableFlipScreen(true);
        // A window that cannot be built is logged and nothing more; the table still goes on to
        // wait for a round.
        if (created && IsPlayingForPractice() && !noDefaultPracticeMoney &&
            !forFunMoneyWindow.Show(messageRes.get(), kForFunMoneyWindow))
            ClientTableLog().Error("Could not create the IDW_FORFUNMONEY window when game window is showing");
        return 1;
    }
    case CLIENTTABLEWAITNEWROUND:
        if (showWindow) ShowMainWindow(1);
        return HandleNewRound();
    case CLIENTTABLECHECKBETS: return HandleBets();
    case CLIENTTABLERECVTABLEINFO:
        if (!RecvTableInfo()) return ClientTableLog().Error("Couldn't recieve table info");
        return 1;
    case CLIENTTABLEGAMESTATE: return GameStateHandler();
    default: handled = false; return 1;
    }
}

// Takes one packet off the table node, works out how much betting time is left and starts the
// timers. Having no packet counts as success, so the state simply waits for the next pass.
long CClientTableBase::HandleNewRound() {
    if (!tableNode->IsDataAvailable(false)) return 1;
    if (!tableNode->RecvNDRXPacket()) return 0;
    CNDRX& in = tableNode->recvNDRX;
    // Frees the received packet on every way out below, including the error returns and the packet
    // that is no announcement.
    struct Release {
        CCommNode* node;
        ~Release() { node->RecvNDRXFree(); }
    } release{tableNode};
    // Anything else that waits here belongs to no round.
    if (!IsRoundAnnouncement(in)) return 1;
    long timeOut = 0;
    unsigned long serverTime = 0, round = 0;
    if (!ReadLong(in, kTimeOut, timeOut)) return ClientTableLog().Error("Couldn't extract timeout time in newround");
    // The server's tick is a 32-bit counter; it is read whether it was
    // written signed or unsigned.
    if (!ReadULong(in, kServerTime, serverTime))
        return ClientTableLog().Error("Couldn't extract servertime time in newround");
    if (!ReadULong(in, kRoundID, round)) return ClientTableLog().Error("Couldn't extract RoundID time in newround");
    // Stored after all three values were read, so an incomplete announcement leaves the former
    // round id in place.
    roundId = static_cast<uint32_t>(round);

    // The product is formed in 64 bits because long has 32 bits on Windows. A timeout of 30 gives
    // 30000, while 3000000 would give 3000000000 and is held at 2147483647.
    int64_t total64 = static_cast<int64_t>(timeOut) * 1000;
    if (total64 > INT32_MAX) total64 = INT32_MAX;
    if (total64 < INT32_MIN) total64 = INT32_MIN;
    const long total = static_cast<long>(total64);
    // The time since the server's tick, in local time; at most half the
    // bet time is taken for the way the announcement came.
    const uint32_t elapsed =
        timeDiffClient ? timeDiffClient->GetLagObj().ElapsedSince(static_cast<uint32_t>(serverTime)) : 0;
    // With a total of 30000 half is 15000. An elapsed time of 400 leaves 29600, and one of 40000
    // counts as 15000 and leaves 15000. Without timeDiffClient elapsed is 0 and the full time
    // remains.
    const uint32_t half = static_cast<uint32_t>(total) / 2;
    const uint32_t spent = elapsed < half ? elapsed : half;
    long remaining = total - static_cast<long>(spent);
    // A positive total keeps at least half of itself, so this floor matters for a negative
    // timeout: -1000 with nothing elapsed becomes 0.
    if (remaining < 0) remaining = 0;
    SetTimeoutTime(remaining, total);
    // This timer takes the part already used, not the part left: 30000 and 400 in the example with
    // 29600 remaining.
    StartRoundTimer(total, total - remaining);
    StartTimer();
    OnNewRound();
    // Clearing betSubmitted arms the timeout branch of HandleBets for the new round.
    betSubmitted = 0;
    betPlaced = 0;
    return 1;
}

// Incoming bets are checked before the player's own bet is handled, and the clock is looked at
// last, so a bet made in this pass is dealt with before the timeout is considered.
long CClientTableBase::HandleBets() {
    if (!CheckIncomingBetData()) return ClientTableLog().Error("Couldn't check incoming bet data");
    if (IsAllowedToBet() && !HandleBet()) return ClientTableLog().Error("Couldn't handle bet");
    const long left = TimeLeft();
    // At exactly 0 the display is still updated before the timeout branch runs; a negative value
    // is not shown at all.
    if (left >= 0) UpdateBetTime(left);
    if (left > 0) return 1;
    if (!betSubmitted) OnBetTimeout();
    return 1;
}

// ---- the peek at the table node ----

long CClientTableBase::CheckChangeState() {
    // Snooping reads the message without taking it off the node. It is deleted only when it
    // carries one of the items looked for here; otherwise it stays for a later receiver such as
    // HandleNewRound.
    if (!tableNode->SnoopIsDataAvailable()) return 1;
    if (!tableNode->SnoopRecvNDRXPacket())
        return ClientTableLog().Error("CClientTableBase::CheckChangeState couldn't recv packet");
    Snooped snooped(tableNode);
    CNDRX& in = tableNode->recvNDRX;
    const bool hello = HasItem(in, kHello);
    long gameState = 0, newClientState = 0;
    const bool changeGameState = ReadLong(in, kChangeGameState, gameState);
    const bool changeClientState = ReadLong(in, kChangeClientState, newClientState);
    // Once reconnectEndReceived is set, this item alone no longer makes the peek claim the
    // message.
    const bool reconnectEnd = !reconnectEndReceived && HasItem(in, kReconnectEnd);
    const bool playerSeats = HasItem(in, kPlayerSeats);
    std::vector<SeatState> seatList;
    bool seatsRead = true;
    // Outside restoreMode the seats are not parsed, though the message is still claimed and
    // deleted. The size test protects the loop below, which indexes the list up to numConnections
    // - 1.
    if (playerSeats && restoreMode) {
        seatsRead = ReadPlayerSeats(in, seatList) && static_cast<long>(seatList.size()) >= numConnections;
    }
    const bool quit = HasItem(in, kQuit);
    // All values are in locals by now, so the buffer can be released before the handlers below use
    // the node.
    snooped.Free();
    if (!(hello || changeGameState || changeClientState || reconnectEnd || playerSeats || quit)) return 1;
    tableNode->SnoopDeletePacket();

    // If one message carries both changes, the client state applied second wins, while
    // gameStateValue is kept.
    if (changeGameState) {
        clientState = CLIENTTABLEGAMESTATE;
        gameStateValue = gameState;
    }
    if (changeClientState) {
        // This has to look at the old clientState, so it stands before the assignment: on leaving
        // the betting state betPlaced records whether the player's total bet is above 0.
        if (clientState == CLIENTTABLECHECKBETS) betPlaced = GetClientPlayerTotalBet() > 0L ? 1 : 0;
        clientState = newClientState;
    }
    if (reconnectEnd) HandleReconnectEnd();
    if (playerSeats && restoreMode) {
        if (!seatsRead) return ClientTableLog().Error("CClientTableBase::CheckChangeState couldn't get player seats");
        bool own = false;
        for (long slot = 0; slot < numConnections; ++slot) {
            const SeatState& s = seatList[static_cast<size_t>(slot)];
            // Only the player's own seats are restored from the list; the entries of others are
            // passed over.
            if (s.playerId != playerId) continue;
            CPlayerConnection* seat = playerConnections[slot];
            seat->AllocateConnection(playerId);
            seat->inGame = s.inGame;
            seat->betFlag = s.betFlag;
            seat->additionalSeat = s.additionalSeat;
            own = true;
        }
        if (own) DisableSlotAllocButtons();
    }
    // Quitting comes last, after the other changes in the same message have been applied.
    if (quit) ExitGame();
    return 1;
}

// ---- the peek at the seat allocation node ----

long CClientTableBase::CheckAllocationData() {
    // The value -1 means that no answer is waiting. An answer whose sending fails is kept and
    // tried again on the next poll.
    if (pendingRequestAnswer != -1 && SendRequestAnswer(pendingRequestAnswer)) pendingRequestAnswer = -1;
    if (!slotAllocNode->SnoopIsDataAvailable()) return 1;
    if (!slotAllocNode->SnoopRecvNDRXPacket())
        return ClientTableLog().Error("CClientTableBase::CheckChangeState couldn't recv packet");
    Snooped snooped(slotAllocNode);
    CNDRX& in = slotAllocNode->recvNDRX;

    // Everything is read first: what is done with it may send.
    struct JoinRequest {
        // An incomplete join request is dropped without showing a box, whereas a seat message that
        // lacks a value makes the whole check fail.
        bool found = false, complete = false;
        long requestId = 0, owner = 0;
        std::string name, reason;
    } join;
    join.found = HasItem(in, kJoinRequest);
    if (join.found) {
        join.complete = ReadLong(in, kRequestId, join.requestId) && ReadText(in, kName, join.name) &&
                        ReadText(in, kReason, join.reason) && ReadLong(in, kTableOwner, join.owner);
        // The limit counts bytes. With a limit of 4, three ASCII letters followed by a two-byte
        // character are cut to the three letters.
        join.name = clienttable::CapText(std::move(join.name), kMaxJoinName);
        join.reason = clienttable::CapText(std::move(join.reason), kMaxJoinReason);
    }
    // The three seat messages share this shape: value holds the reason of a deallocation or the
    // answer to a request, and tableType is filled for an allocation only.
    struct SeatMessage {
        bool found = false;
        long slot = 0, id = 0, value = 0;
        unsigned long tableType = 0;
    } dealloc, alloc, reserve;
    // An absent head counts as success, so the three reads can be chained; a head that is present
    // must bring its slot, id and value.
    const auto readSeat = [&](SeatMessage& m, const char* head, const char* valueItem, const char* noValue) {
        m.found = HasItem(in, head);
        if (!m.found) return true;
        if (!ReadLong(in, kSlot, m.slot))
            return ClientTableLog().Error("CClientTableBase::CheckChangeState couldn't get slot");
        if (!ReadLong(in, kId, m.id))
            return ClientTableLog().Error("CClientTableBase::CheckChangeState couldn't get id");
        if (!ReadLong(in, valueItem, m.value)) return ClientTableLog().Error("%s", noValue);
        return true;
    };
    if (!readSeat(dealloc, kDeallocateSlot, kReason,
                  "CClientTableBase::CheckChangeState couldn't get deallocate reason") ||
        !readSeat(alloc, kAllocateSlotAnswer, kAnswer, "Can't get answer") ||
        !readSeat(reserve, kReserveSlotAnswer, kAnswer, "Can't get answer"))
        return 0;
    if (alloc.found && !ReadULong(in, kTableType, alloc.tableType))
        return ClientTableLog().Error("Can't get tabletype");
    snooped.Free();
    if (!(join.found || dealloc.found || alloc.found || reserve.found)) return 1;
    // Losing the own seat as a crash ends the table; the message stays.
    const bool crashed = dealloc.found && dealloc.id == playerId && dealloc.value == 1;
    if (!crashed) slotAllocNode->SnoopDeletePacket();

    const auto outOfRange = [&](const char* what, long slot) {
        ClientTableLog().Error("CClientTableBase::CheckAllocationData: %s for seat %ld of %ld seats", what, slot,
                               numConnections);
    };
    if (join.found && join.complete && !botMode && join.owner == playerId)
        ShowRequestBox(join.requestId, join.name.c_str(), join.reason.c_str());
    if (dealloc.found) {
        lastDeallocateReason = dealloc.value;
        if (IsValidSeat(dealloc.slot)) {
            // The hook runs before DeallocateSlot, while the seat is not yet released. Once
            // exitState is set the hook is skipped, but the seat is released all the same.
            if (exitState == 0) OnDeallocateSlot(dealloc.slot, dealloc.id, dealloc.value);
            DeallocateSlot(dealloc.slot);
        } else {
            outOfRange("DeallocateSlot", dealloc.slot);
        }
        if (crashed) return 0;
    }
    if (alloc.found) {
        // The mode is taken over even when the seat is out of range; the money checks later in
        // ClientHandler read it in the same pass.
        playMode() = static_cast<int32_t>(alloc.tableType);
        // What passed becomes: 1 for the own accepted request, -1 for the own refused one, and 0
        // for another player's accepted request or a seat out of range. Answer 1 for another
        // player therefore fills the seat but reports 0.
        long passed = alloc.value;
        if (!IsValidSeat(alloc.slot)) {
            outOfRange("AllocateSlotAnswer", alloc.slot);
            passed = 0;
        } else if (alloc.value == 1) {
            if (alloc.id != playerId) passed = 0;
            // The player ids of a join may have told of this seat already.
            const CPlayerConnection* seat = playerConnections[alloc.slot];
            const bool held = seat->playerId == alloc.id && seat->reservedFor == 0;
            if (!held && !AllocateSlot(alloc.slot, alloc.id)) return 0;
        } else if (alloc.id == playerId) {
            passed = -1;
        }
        // State 5 of AllocRequestHandler waits for this value, so answers to other players must
        // not touch it.
        if (alloc.id == playerId) ownAllocationAnswer = passed;
        OnAllocateSlot(alloc.slot, alloc.id, passed);
    }
    if (reserve.found) {
        long passed = reserve.value;
        if (!IsValidSeat(reserve.slot)) {
            outOfRange("ReserveSlotAnswer", reserve.slot);
            passed = 0;
        } else if (reserve.value == 1) {
            // A granted reservation leaves no player id in the seat, whoever asked for it, before
            // HandleReserve deals with it.
            playerConnections[reserve.slot]->playerId = 0;
            if (reserve.id != playerId) passed = 0;
        } else if (reserve.id == playerId) {
            passed = -1;
        }
        // Reservations share this field with allocations because both kinds of request end up
        // waiting in state 5.
        if (reserve.id == playerId) ownAllocationAnswer = passed;
        HandleReserve(reserve.slot, reserve.id, passed);
    }
    return 1;
}

// ---- the seat states ----

long CClientTableBase::CheckAllocStatusData() {
    if (!slotStatusNode->IsDataAvailable(false)) return 1;
    if (!slotStatusNode->RecvNDRXPacket())
        return ClientTableLog().Error("CClientTableBase::CheckAllocStatusData couldn't recv packet");
    struct Release {
        CCommNode* node;
        ~Release() { node->RecvNDRXFree(); }
    } release{slotStatusNode};
    CNDRX& in = slotStatusNode->recvNDRX;
    if (!HasItem(in, kSlotAllocStatus)) return 1;
    // Entries are matched to seats by position alone: NextItem steps through the message, and the
    // third status lands in seats[2].
    for (long slot = 0; slot < seatCount; ++slot) {
        long status = 0;
        if (!ReadLongHere(in, kSlotStatus, status))
            return ClientTableLog().Error("CClientTableBase::CheckAllocStatusData couldn't get slotstatus");
        seats[slot].status = status;
        in.NextItem(0);
    }
    OnPlayerDataChanged();
    return 1;
}

// ---- seat requests ----

long CClientTableBase::SetWantToAllocSlot(long seat) {
    // Wishes count seats from 1, since 0 means no wish. A second wish is refused until
    // SendSeatWish has cleared the first.
    if (seatWish) return ClientTableLog().Error("CClientTableBase::SetWantToAllocSlot");
    seatWish = seat;
    return 1;
}

long CClientTableBase::SetWantToReserveSlot(long seat) {
    if (reserveWish) return ClientTableLog().Error("CClientTableBase::SetWantToReserveSlot");
    reserveWish = seat;
    return 1;
}

// Turns the wish into a seat index, so wish 3 asks for seat 2. The wish is cleared only after a
// successful send; on failure it and the request state stay, and the next pass sends again.
long CClientTableBase::SendSeatWish(const char* label, long& wish) {
    const long seat = wish - 1;
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddSeatRequest(out, label, playerId, seat); })) return 0;
    wish = 0;
    return 1;
}

long CClientTableBase::SendWantAlloc() { return SendSeatWish(kAllocateSlot, seatWish); }

long CClientTableBase::SendWantReserve() { return SendSeatWish(kReserveSlot, reserveWish); }

// Advances by at most one state per pass: 0 waits for seat data, 1 offers the buttons, 2 waits for
// a choice, 3 and 4 send the request, 5 waits for the answer and 6 rests with a seat.
long CClientTableBase::AllocRequestHandler() {
    if (createMode || !joined) return 1;
    switch (seatRequestState) {
    case 0:
        if (AllocStatusDataAvailable()) seatRequestState = 1;
        return 1;
    case 1:
        if (!IsSlotAllocated()) {
            if (!EnableSlotAllocButtons()) return ClientTableLog().Error("Error in enable slot alloc buttons");
            seatRequestState = 2;
        }
        // A waiting reservation overrides the move to state 2 made just above and takes the
        // buttons away again.
        if (reserveWish) {
            DisableSlotAllocButtons();
            seatRequestState = 4;
        }
        return 1;
    case 2:
        if (seatWish) {
            DisableSlotAllocButtons();
            // The buttons are disabled before the request goes out, so no further seat is picked
            // while the answer is pending.
            seatRequestState = 3;
        } else if (IsSlotAllocated()) {
            DisableSlotAllocButtons();
            seatRequestState = 6;
        }
        return 1;
    case 3:
        if (!SendWantAlloc()) return ClientTableLog().Error("Error in send want alloc");
        seatRequestState = 5;
        return 1;
    case 4:
        if (!SendWantReserve()) return ClientTableLog().Error("Error in send want alloc");
        seatRequestState = 5;
        return 1;
    case 5:
        if (ownAllocationAnswer == 1 || ownAllocationAnswer == -1) {
            // The next state follows from whether a seat is held, not from the answer itself, so
            // without a seat the offer starts again at 1. The answer is then cleared, or the next
            // request would end on this old one.
            seatRequestState = IsSlotAllocated() ? 6 : 1;
            ownAllocationAnswer = 0;
        }
        return 1;
    case 6:
        // New seat data sends the machine back to the start, where the own seat is judged afresh.
        if (AllocStatusDataAvailable()) seatRequestState = 0;
        return 1;
    default: return 1;
    }
}
