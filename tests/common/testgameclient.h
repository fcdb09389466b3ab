/*
 * Fills in the game's side of CClientTableBase with overrides that do next to nothing but leave a
 * trace, so a test can check what the base called. Events go as text into two lists, one for the
 * table's course and one for the player's data, while other calls only raise a counter or keep
 * their last value. Several overrides return a public field, which a test sets beforehand to play
 * a failing game. A test begins with Start, then either goes through the join with a server or
 * takes the short cut of JoinedAndSeated, and empties the lists with Take and TakeData.
 */
#pragma once
// A small game module's client table for tests, fuzz targets and
// benchmarks: it records what the base asked of it, in order.
#include <string>
#include <vector>

#include "common/client/clienttablebase.h"

// An entry is a word followed by the arguments in the order of the call: OnDeallocateSlot(1, 500,
// 2) leaves "freed 1 500 2". Tests compare these texts, so a changed wording or order breaks them.
// Calls that are only counted do not show where they fell between the entries.
class TestClient : public CClientTableBase {
public:
    explicit TestClient(long seats = 2) : seats_(seats) {}
    // Exits here and not in the base's destructor, because by then virtual calls would no longer
    // reach the overrides of this class. Without a table node there is nothing to exit.
    ~TestClient() override {
        if (tableNode) ExitTable();
    }

    long GetNumSlots() override { return seats_; }
    const char* GetGameName() override { return "G"; }
    long CreateGamePlayer(long slot, long player) override {
        calls.push_back("create " + std::to_string(slot) + " " + std::to_string(player));
        // Marks the player as in the game; the base must have filled playerConnections[slot]
        // before it calls this, as the pointer is used unchecked.
        playerConnections[slot]->inGame = 1;
        return 1;
    }
    void DeleteGamePlayer(long slot) override { calls.push_back("delete " + std::to_string(slot)); }
    void OnNewRound() override { calls.push_back("new round"); }
    long ClientInit() override { return clientInit; }
    long ClientExit() override {
        calls.push_back("exit");
        return 1;
    }
    void StartRoundTimer(long total, long elapsed) override {
        calls.push_back("timer " + std::to_string(total) + " " + std::to_string(elapsed));
    }
    void OnPlayerDataChanged() override { ++dataChanged; }
    long GameStateHandler() override {
        ++gameStates;
        return gameStateResult;
    }
    long IdleHandler() override {
        ++idles;
        return 1;
    }
    void OnBetTimeout() override { ++betTimeouts; }
    long RecvTableInfo() override {
        ++tableInfos;
        return tableInfoResult;
    }
    // From here to ChangeNickName the calls go to dataCalls, so that player data does not mix with
    // the seat and round events in calls.
    long HandleGameSpec() override {
        dataCalls.push_back("game spec");
        return gameSpecResult;
    }
    long GetPlayerMoneyCallback(long slot) override {
        dataCalls.push_back("money " + std::to_string(slot));
        return moneyCallbackResult;
    }
    int GetCustomDataCallback() override {
        dataCalls.push_back("custom");
        return customDataResult;
    }
    void ChangePlayerIcon(long player, long avatar) override {
        dataCalls.push_back("icon " + std::to_string(player) + " " + std::to_string(avatar));
    }
    void ChangeNickName(long player, std::string nick) override {
        dataCalls.push_back("nick " + std::to_string(player) + " " + nick);
    }
    void OnDeallocateSlot(long slot, long player, long reason) override {
        calls.push_back("freed " + std::to_string(slot) + " " + std::to_string(player) + " " + std::to_string(reason));
    }
    void OnAllocateSlot(long slot, long player, long answer) override {
        calls.push_back("seated " + std::to_string(slot) + " " + std::to_string(player) + " " + std::to_string(answer));
    }
    long HandleReserve(long slot, long player, long answer) override {
        calls.push_back("reserved " + std::to_string(slot) + " " + std::to_string(player) + " " +
                        std::to_string(answer));
        return 1;
    }
    long HandleBet() override {
        ++bets;
        return 1;
    }
    // Keeps only the latest value; earlier ones are overwritten.
    void UpdateBetTime(long ms) override { betTimeLeft = ms; }
    long CheckIncomingBetData() override { return 1; }
    void OnReconnectEnd() override { calls.push_back("reconnect end"); }
    long IsSlotAllocated() override { return HaveSlot(); }
    long EnableSlotAllocButtons() override {
        calls.push_back("enable seats");
        return 1;
    }
    void DisableSlotAllocButtons() override { ++disables; }
    void ShowMainWindow(long show) override { shown = show; }
    void OnDialogButton() override { calls.push_back("dialog button"); }
    xmoney GetClientPlayerTotalBet() override { return stake; }

    // Starts the table of player at table (flags of InitializeCasinoClient).
    bool Start(long player, long table, long flags = 0) {
        // True only when the base reports exactly 1. Fields such as clientInit have to be set
        // before this call if they are to affect the start.
        TGameParameters parameters;
        parameters.playerId = player;
        parameters.tableLink = CGameLink(table, 3, TABLETYPE_PRIVATE, 0);
        parameters.userName = "anna";
        return InitializeCasinoClient(parameters, flags) == 1;
    }
    // As after the join: in play on a table of play mode 0, every seat's
    // status and player known, the own player on seat (the others free).
    void JoinedAndSeated(long seat) {
        // Sets the state directly instead of exchanging messages, so no server is needed. Call
        // Start first, since the player seated below is the base's own playerId.
        timeSynchronised = 1;
        joined = 1;
        holdingTablePackets = 0;
        reconnectEndReceived = 1;
        playMode() = 0;
        playerIdsReceived = 1;
        AllocateSlot(seat, playerId);
        // Runs after AllocateSlot and writes every seat, so these values stand whatever the
        // allocation left: with two seats and seat 1 taken, the statuses are 0 and 1.
        for (long s = 0; s < seatCount; ++s) seats[s].status = s == seat ? 1 : 0;
    }

    // The calls since the last Take.
    std::vector<std::string> Take() {
        // The swap leaves calls empty, so a second Take with nothing in between returns an empty
        // list.
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    using CClientTableBase::CheckAllocationData;
    using CClientTableBase::CheckChangeState;
    using CClientTableBase::InitExitHandler;
    using CClientTableBase::SendPresentationDone;
    using CClientTableBase::UseDelayedExit;

    // What the player node's data asked of the game, since the last
    // TakeData.
    std::vector<std::string> TakeData() {
        // Empties dataCalls alone; entries waiting in calls stay for Take.
        std::vector<std::string> taken;
        taken.swap(dataCalls);
        return taken;
    }

    // The result fields start at 1, so a test changes only the one whose failure it wants to see.
    long clientInit = 1;
    long gameSpecResult = 1;
    long moneyCallbackResult = 1;
    int customDataResult = 1;
    long gameStateResult = 1;
    long tableInfoResult = 1;
    xmoney stake{0};
    // Starts at -1 to tell a window that was never shown or hidden from one hidden by
    // ShowMainWindow(0).
    long shown = -1;
    long betTimeLeft = -2;
    // Neither Take nor TakeData resets these counters, so they run over the object's whole life.
    int dataChanged = 0, gameStates = 0, idles = 0, betTimeouts = 0, tableInfos = 0, bets = 0, disables = 0;
    std::vector<std::string> calls;
    std::vector<std::string> dataCalls;

private:
    long seats_;
};
