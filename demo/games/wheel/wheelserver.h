#pragma once
// The demo wheel's server table: it takes one bet per seat and round, spins
// the wheel with the shared random source once the bets are in (or their
// time is over), books every bet's stake and winnings through the player's
// game session, and waits for the players' presentations of the spin before
// the next round. The last pockets go to the clients' history boards with
// every spin and with the table information.
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "common/history/serverhistoryled.h"
#include "common/server/servertablebase.h"
#include "demo/games/wheel/wheelrules.h"

namespace wheel {

class WheelServer : public CServerTableBase {
public:
    WheelServer();

    long GetNumSlots() override { return kSeats; }
    const char* GetGameName() override { return kGameName; }
    long CreateGamePlayer(long slot, long player) override;
    void DeleteGamePlayer(long slot) override { ResetSlotData(slot); }
    void OnNewRound() override;
    long ServerInit() override;
    long ServerExit() override { return 1; }
    long GameHandler() override;
    long SendTableInfo() override;
    long CheckForBets() override;
    long IsBetInSlot(long slot) override { return HasPlayerBet(slot); }
    void ResetSlotData(long slot) override;
    void AddGameSpecData() override;
    long StoreGameServer() override;
    long RestoreGameServer() override;
    // The stake of the player's bets not booked yet.
    xmoney GetPendingCash(unsigned long customer) override;
    long LeaveAsCrash(long) override { return 0; }
    xmoney GetMinBet() override { return stake_; }
    DefaultGameSettingsReader& GetDefaultGameSettingsReader() override { return defaults_; }
    long IsActiveGameRound(unsigned long customer) override;

    const xmoney& GetStake() const { return stake_; }
    // The pocket of the last spin; -1 before the first.
    long GetLastPocket() const { return pocket_; }
    // The last pockets, newest first (kNoPocket where no spin was yet).
    const CServerHistoryLed& GetHistory() const { return history_; }

private:
    struct SeatBet {
        bool placed = false;
        long colour = kRed;
        xmoney stake;
    };
    // The defaults of "xrs/config_game_values.xrs" ({ = Wheel: "Stake",
    // "BetSeconds").
    class Defaults : public DefaultGameSettingsReader {
    public:
        explicit Defaults(WheelServer& table) : table_(table) {}
        void ReadDefaults(CNDRX* chunk) override;
        void ApplyDefaults(long) override {}

    private:
        WheelServer& table_;
    };

    long Spin();
    long SendResult(const std::vector<xmoney>& wins);

    std::vector<SeatBet> bets_;
    xmoney stake_{kDefaultStake};
    long betSeconds_ = kDefaultBetSeconds;
    bool spun_ = false;
    long pocket_ = -1;
    Defaults defaults_{*this};
    CServerHistoryLed history_;
};

} // namespace wheel
