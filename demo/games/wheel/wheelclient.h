#pragma once
// The demo wheel's client table: its window from "xrs/wheel.xrs" (the last
// pocket, what happens, the player's cash, a bet on red or black, a seat,
// leaving, the history board of the last pockets, the last pocket's
// picture, a news line of the results, each seat's icon with the player's
// avatar, name and think bubble), the bet sent on the
// table node, and the spin shown for a moment, its animation running,
// before the presentation is acknowledged. A bot table has no window: it
// takes the first free seat and bets every round on the colour of bot
// parameter 3 (0 red, 1 black, anything else both in turn). A table that
// plays by itself does the same with its window open.
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/controls/scrolltext.h"
#include "common/client/clienttablebase.h"
#include "common/gui/animationcontrol.h"
#include "common/gui/controlsprite.h"
#include "common/gui/playericon.h"
#include "common/gui/scrollhandler.h"
#include "common/history/clienthistoryled.h"
#include "demo/games/wheel/wheeloptions.h"
#include "demo/games/wheel/wheelrules.h"

namespace wheel {

class WheelClient : public CClientTableBase {
public:
    // The window and its controls.
    enum : long {
        kWindow = 100,
        kResult = 3,
        kStatus = 4,
        kCash = 5,
        kRedButton = 10,
        kBlackButton = 11,
        kSitButton = 12,
        kLeaveButton = 13,
        kBoard = 14,
        kOptionsButton = 15,
        // Seat s: its icon canvas kSeatIcon + kSeatStep x s, then the name,
        // the marker, the play bar and the think bubble.
        kSeatIcon = 20,
        kSeatStep = 10,
        // The message that there is no money to play with, in the kit's
        // messages of the tables ("xrs/game_common_message.xrs").
        kNoMoneyBox = 21,
    };
    // One round the player bet in: the pocket, his stake and what he won.
    struct Result {
        long pocket;
        xmoney stake;
        xmoney won;
    };

    WheelClient() = default;
    ~WheelClient() override;

    long GetNumSlots() override { return kSeats; }
    const char* GetGameName() override { return kGameName; }
    long CreateGamePlayer(long slot, long player) override;
    void DeleteGamePlayer(long) override {}
    void OnNewRound() override;
    long ClientInit() override;
    long ClientExit() override;
    void StartRoundTimer(long, long) override {}
    void OnPlayerDataChanged() override { ShowSeats(); }
    long GameStateHandler() override;
    long IdleHandler() override { return 1; }
    void OnBetTimeout() override;
    long RecvTableInfo() override;
    long HandleGameSpec() override;
    void OnDeallocateSlot(long seat, long player, long reason) override;
    long GetPlayerMoneyCallback(long seat) override;
    void OnAllocateSlot(long seat, long player, long answer) override;
    long HandleBet() override;
    void UpdateBetTime(long) override {}
    long CheckIncomingBetData() override { return 1; }
    void OnReconnectEnd() override { ShowSeats(); }
    long IsSlotAllocated() override { return HaveSlot(); }
    long EnableSlotAllocButtons() override;
    void DisableSlotAllocButtons() override;
    void ShowMainWindow(long show) override;
    void OnDialogButton() override {}
    // OK in the message that there is no money to play with: the player
    // leaves (as OK does in the practice box).
    void OnMaxRoundOk(bool toCashier) override;
    // "Play for real money?" declined, or the player stays to watch
    // without money: the table stays, without the box.
    void OnMaxRoundCancel(bool) override;
    // The stake of the bet of this round until the spin settled it.
    xmoney GetClientPlayerTotalBet() override { return staked_ ? stake_ : xmoney(0); }

    // The player's bet of one stake on red or black in this round; false
    // when he may not bet now.
    bool PlaceBet(long colour);
    // Asks for the first free seat.
    void SitDown();
    // From now on the table takes the first free seat and bets every round
    // by itself on colour (0 red, 1 black, anything else both in turn);
    // below 0 the player plays through the window again.
    void SetAutoPlay(long colour) { autoPlay_ = colour; }

    CDialog* GetDialog() { return created_ ? &dialog_ : nullptr; }
    // The history board and the spin animation (made with the window).
    const CClientHistoryLed& GetBoard() const { return board_; }
    CAnimationControl& GetSpin() { return spin_; }
    const CPlayerIcon& GetSeatIcon(long seat) const { return icons_[seat]; }
    // The last pocket's picture and the news line of the results.
    const CControlSprite& GetPocketSprite() const { return pocketSprite_; }
    const CScrollHandler& GetNews() const { return news_; }
    CScrollText& GetNewsLine() { return newsLine_; }
    // The options window (null without a window or when it could not be built).
    WheelOptions* GetOptions() { return options_.get(); }
    const std::vector<Result>& GetResults() const { return results_; }
    const xmoney& GetStake() const { return stake_; }
    // Rounds that started while the player sat at the table.
    int GetRounds() const { return rounds_; }

private:
    static void DialogCallback(long event, long windowId, long control, long value, void* table);
    void ShowStatus(const std::string& text);
    void ShowCash();
    // The cash and every seat's icon.
    void ShowSeats();
    void ApplyOptions(const WheelOptions::Choices& choices);
    void ShowPocket(long pocket);
    // Takes the history board's "WinHistoryArray" of the received message.
    void ShowHistory();
    // The colour a bot table or a table that plays by itself bets on.
    long AutoColour();
    // The seat button goes, Red and Black take the keys' walk.
    void Seated();
    // Red and Black enabled (the keys go to Red when they were on none that
    // takes them) or disabled.
    void EnableBets(bool on);
    // Red or Black pressed.
    void ChooseColour(long colour);
    // The seat's money does not cover the stake: the player is told once
    // (the message box; a table that plays by itself leaves instead).
    void NoMoney();

    CResData resources_;
    CDialog dialog_;
    CClientHistoryLed board_;
    CAnimationControl spin_;
    CPlayerIcon icons_[kSeats];
    Bitmap* pockets_ = nullptr;  // the pocket strip of the sprite
    CControlSprite pocketSprite_;
    CScrollText newsLine_;
    CScrollHandler news_;
    std::unique_ptr<WheelOptions> options_;
    bool created_ = false;
    xmoney stake_{kDefaultStake};
    long pendingColour_ = -1;  // clicked, placed by the next poll
    long autoPlay_ = -1;       // below 0: the player bets himself
    long betColour_ = -1;
    bool timeoutShown_ = false;
    bool betsOpen_ = false;  // from the round's start to its time-out or spin
    bool presenting_ = false;
    bool staked_ = false;
    bool moneyKnown_[kSeats] = {};  // the seat's money came
    bool noMoneyTold_ = false;
    Tick presentationStart_{true};
    int rounds_ = 0;
    std::vector<Result> results_;
};

} // namespace wheel
