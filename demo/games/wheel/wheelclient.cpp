/*
 * Plays the player's side of a wheel round, from taking a seat to acknowledging the spin.
 * ClientInit builds the window, and the handlers inherited from the client table base then drive
 * the play. OnNewRound clears the round's flags and opens the bets, a press merely notes a colour,
 * and HandleBet later hands it to PlaceBet, which sends it on the table node. GameStateHandler
 * reads the spin, records and shows the result, and acknowledges it after a set time. A bot takes
 * the same path with created_ false, which turns the window updates into no-ops.
 */
#include "demo/games/wheel/wheelclient.h"

#include <cstring>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/color.h"
#include "common/table/tableprotocol.h"
#include "lobbykit/format/currencyformatxrs.h"

namespace wheel {
namespace {

ZR_MODULE_LOG(Logger, "game.wheel.client")

constexpr char kResources[] = "xrs/wheel.xrs";
// The pictures of the pockets (as the board's "IDB_POCKETS"), each 24 x 16.
constexpr char kPocketStrip[] = "pictures/wheelpockets.tga";
constexpr long kPocketW = 24, kPocketH = 16;

// An amount as the brand writes money ("$1,234.50").
std::string Amount(const xmoney& amount) {
    return common::CurrencyFormatXrs::Instance().FormatAmountString(amount, true, true);
}

// Whatever is neither red nor black reads as green, even a -1, so callers pass a pocket's colour
// or a bet colour already checked.
const char* ColourName(long colour) {
    switch (colour) {
    case kRed: return "red";
    case kBlack: return "black";
    default: return "green";
    }
}

} // namespace

// Leaving has to happen here, while the object is still a WheelClient: from the base destructor,
// virtual calls would no longer reach this class's overrides. Without a table node there is
// nothing to leave.
WheelClient::~WheelClient() {
    if (tableNode) ExitTable();
}

// A bot returns before anything is loaded, so created_ stays false and options_ null. Otherwise a
// missing window, board, spin or pocket picture fails the table, while missing avatars or options
// are merely logged.
long WheelClient::ClientInit() {
    if (botMode) return 1;
    if (!resources_.Load(kResources)) return Logger().Error("Couldn't load %s", kResources);
    if (!dialog_.Create(&resources_, kWindow, &WheelClient::DialogCallback, 1, this))
        return Logger().Error("Couldn't create the wheel's window");
    // Set as soon as the dialog exists, so that ClientExit destroys it even when a later step
    // fails.
    created_ = true;
    // The board lies on the window's plain ground: no background picture.
    if (!board_.Create(&dialog_, &resources_, nullptr)) return Logger().Error("Couldn't create the history board");
    if (!spin_.Create(&resources_, "Spin", &dialog_, 0, nullptr, nullptr, 1))
        return Logger().Error("Couldn't create the spin animation");
    // The last pocket's picture beside its number, cut from the board's
    // strip; the news line under the cash.
    pockets_ = BitmapManager::Instance().LoadShared(kPocketStrip);
    if (!pockets_ || !pocketSprite_.Create(pockets_, nullptr, kPocketW, kPocketH, 256, 48, 0, 0, 0))
        return Logger().Error("Couldn't show the pockets of %s", kPocketStrip);
    // There is no last pocket yet; the first spin shows the sprite.
    pocketSprite_.Hide();
    dialog_.AddCntrl(&pocketSprite_, 0);
    newsLine_.Create("", 20, 184, 360, 14, 2, 0);
    TRGBA white(255, 255, 255, 255);
    newsLine_.SetFont(resources_.GetFont("FONT_SEAT"), &white);
    dialog_.AddCntrl(&newsLine_, 0);
    news_.Init(&newsLine_);
    // Without the brand's avatars the seats show names only.
    for (long seat = 0; seat < kSeats; ++seat) {
        // Parts count from the seat's icon canvas: 0 canvas, 1 name, 2 marker, 3 play bar, 4 think
        // bubble. The bubble of seat 2 is control 20 + 10 x 2 + 4 = 44.
        auto control = [&](long part) { return dialog_.GetCtrl(kSeatIcon + kSeatStep * seat + part); };
        if (!icons_[seat].Init(control(4), control(0), control(3), control(1), control(2), nullptr, 0))
            Logger().Error("The icon of seat %ld has no avatars", seat);
        icons_[seat].SetPlayMode(0);
    }
    // Without its options the table plays on with every option on.
    options_ = std::make_unique<WheelOptions>();
    if (!options_->Create(resources_, [this](const WheelOptions::Choices& choices) { ApplyOptions(choices); })) {
        Logger().Error("The table has no options");
        options_.reset();
    }
    // Red and Black can do nothing before the player sits: they wait out of
    // the walk of the keys.
    EnableBets(false);
    ShowStatus("Take a seat");
    return 1;
}

void WheelClient::ApplyOptions(const WheelOptions::Choices& choices) {
    // The bubble setting is static, shared by the player icons of the whole process, so this
    // table's icons must then be told to take it over.
    CPlayerIcon::SetGlobalBubbleVisible(choices.bubbles ? 1 : 0);
    for (CPlayerIcon& icon : icons_) icon.UpdateBubbleFromGlobal();
    newsLine_.SetState(choices.news ? XGUI_RELEASED : XGUI_HIDDEN);
    newsLine_.Invalidate();
}

// The parts go before what they rest on: spin and board before the dialog they were created on,
// the news handler before its line. The line and the sprite are members of this class, so they are
// taken out of the dialog before it is destroyed. The resources go last.
long WheelClient::ClientExit() {
    options_.reset();
    spin_.Destroy();
    board_.Destroy();
    news_.Exit();
    if (created_) {
        dialog_.RemoveCntrl(&newsLine_);
        dialog_.RemoveCntrl(&pocketSprite_);
        dialog_.Destroy();
    }
    if (pockets_) BitmapManager::Instance().Destroy(pockets_);
    created_ = false;
    resources_.Free();
    return 1;
}

void WheelClient::ShowMainWindow(long show) {
    // Nothing is done when the window is already in the wanted state, so a repeated call does not
    // pull it to the front or move the focus.
    if (!created_ || dialog_.IsShowing() == (show != 0)) return;
    if (show) {
        // Opened by the keys, the table shows its mark as the window they
        // came from did.
        CWindowBase* from = glb && glb->winCtrl ? glb->winCtrl->GetActiveWindow() : nullptr;
        // Asked before this window is shown and raised, as afterwards the active window may be
        // this one.
        const bool marked = from && from->ShowsFocusCues();
        dialog_.ShowWindow();
        // In front: the keys (Return, Escape) come to the table, on its
        // first choice: the seat button (its mark shows once it takes a
        // press), or Red once the player sits.
        dialog_.ToFront();
        if (!dialog_.GetFocus()) dialog_.SetFocus(dialog_.GetCtrl(kSitButton));
        if (marked) dialog_.ShowFocusCues();
    } else {
        dialog_.HideWindow();
    }
}

// The last argument is the client that ClientInit passed as this when creating the dialog. Clicks
// alone are handled. The options button toggles its window and does nothing when the options could
// not be built.
void WheelClient::DialogCallback(long event, long, long control, long, void* table) {
    auto* self = static_cast<WheelClient*>(table);
    if (!self || event != GUIMSG_CLICKED) return;
    switch (control) {
    case kRedButton: self->ChooseColour(kRed); break;
    case kBlackButton: self->ChooseColour(kBlack); break;
    case kSitButton: self->SitDown(); break;
    case kLeaveButton: self->ExitButtonPressed(); break;
    case kOptionsButton:
        if (self->options_) self->options_->Show(!self->options_->IsShowing());
        break;
    default: break;
    }
}

void WheelClient::ShowStatus(const std::string& text) {
    if (created_) SetTextBuffer(&dialog_, kStatus, text.c_str());
}

void WheelClient::ShowCash() {
    if (!created_) return;
    // The temporary string lives until the end of the full expression, so its c_str() stays valid
    // during the call. Without a seat the field is emptied.
    SetTextBuffer(&dialog_, kCash, HaveSlot() ? ("Cash: " + Amount(GetCash())).c_str() : "");
}

void WheelClient::ShowPocket(long pocket) {
    CControlBase* result = created_ ? dialog_.GetCtrl(kResult) : nullptr;
    if (!result) return;
    result->SetText(pocket < 0 ? std::string() : std::to_string(pocket));
    // A negative pocket means no result: empty text on grey. The cast to unsigned is made for a
    // real pocket alone, as -1 would turn into a huge number.
    const long colour = pocket < 0 ? -1 : static_cast<long>(PocketColour(static_cast<unsigned long>(pocket)));
    switch (colour) {
    case kRed: result->SetBackgroundColor(Rgba(200, 30, 30, 255)); break;
    case kBlack: result->SetBackgroundColor(Rgba(15, 15, 15, 255)); break;
    case kGreen: result->SetBackgroundColor(Rgba(30, 150, 60, 255)); break;
    default: result->SetBackgroundColor(Rgba(90, 90, 90, 255)); break;
    }
    result->Invalidate();
}

// The board reads the message held by the table node, so this must be called after RecvNDRXPacket
// and before RecvNDRXFree.
void WheelClient::ShowHistory() {
    if (!board_.IsCreated()) return;
    if (!board_.ProcessIncomingData(tableNode)) return;
    board_.ShowHistory();
}

// ---- seats ----

void WheelClient::ShowSeats() {
    ShowCash();
    if (!created_ || !seats) return;
    const long own = GetIndex(nullptr);
    // Both bounds are needed: kSeats limits icons_, seatCount limits seats. A player without a
    // seat has a negative own index, which matches no seat, so no icon is highlighted.
    for (long seat = 0; seat < kSeats && seat < seatCount; ++seat) {
        CPlayerIcon& icon = icons_[seat];
        const SeatData& data = seats[seat];
        // A seat whose player is known: his avatar (his own highlighted),
        // name and think bubble.
        if (data.status <= 0 || !data.name) {
            icon.SetPlayMode(0);
            icon.SetBubble(0);
            continue;
        }
        icon.SetIcon(static_cast<unsigned long>(data.iconFlags), static_cast<unsigned long>(data.avatar), seat == own);
        icon.SetName(data.name.get());
        icon.SetPlayMode(1);
        icon.SetBubble(data.thinkBubble != 0);
    }
}

// HandleBet waits for this flag before it judges the cash; otherwise a player whose money has not
// come yet could be told he has none. OnDeallocateSlot clears it for the seat's next player.
long WheelClient::GetPlayerMoneyCallback(long seat) {
    if (seat >= 0 && seat < kSeats) moneyKnown_[seat] = true;
    return 1;
}

void WheelClient::OnDeallocateSlot(long seat, long player, long) {
    if (seat >= 0 && seat < kSeats) moneyKnown_[seat] = false;
    if (player == playerId) EnableBets(false);
    ShowSeats();
}

// Called for other players' seats too; the bets are enabled just when this player's own request
// was answered with 1.
void WheelClient::OnAllocateSlot(long seat, long player, long answer) {
    if (player == playerId && answer == 1) {
        Logger().Info("The player %ld sits at seat %ld", player, seat);
        Seated();
    }
    ShowSeats();
}

// Seated, the player has no seat to take: the button goes, and Red and
// Black take their places in the walk of the keys.
void WheelClient::Seated() {
    if (!created_) return;
    HideBtn(&dialog_, kSitButton);
    EnableBets(true);
}

// A button already in the wanted state is skipped, and the focus moves only if this call enabled
// something. Seated can therefore run twice, from OnAllocateSlot and DisableSlotAllocButtons,
// without taking the keys away from Black.
void WheelClient::EnableBets(bool on) {
    if (!created_) return;
    bool enabled = false;
    for (const long id : {kRedButton, kBlackButton}) {
        CControlBase* button = dialog_.GetCtrl(id);
        if (!button || (button->GetState() != XGUI_DISABLED) == on) continue;
        button->SetState(on ? XGUI_RELEASED : XGUI_DISABLED);
        enabled = on;
    }
    // The keys that were on the seat button (or nowhere) go to the first
    // bet, with the mark where the window shows it.
    CControlBase* focus = dialog_.GetFocus();
    if (enabled && (!focus || !focus->AcceptsFocus())) dialog_.SetFocus(dialog_.GetCtrl(kRedButton));
}

// A bet is taken while the round's bets are open (placed by the next poll
// that may bet); at any other time the status says why the press does
// nothing.
void WheelClient::ChooseColour(long colour) {
    if (betsOpen_) {
        // A later press replaces an earlier one until HandleBet takes it. After the bet is sent a
        // press is still noted, but PlaceBet refuses it.
        pendingColour_ = colour;
        return;
    }
    ShowStatus("The bets open with the next round");
}

long WheelClient::CreateGamePlayer(long slot, long) {
    playerConnections[slot]->inGame = 1;
    return 1;
}

// The preferred seat startSlotPos is taken if free, otherwise the first free one. With
// startSlotPos 3 occupied and seat 1 the first free, the request is for 2, since
// SetWantToAllocSlot gets the seat counted from 1. This is a request; the answer comes through
// OnAllocateSlot.
void WheelClient::SitDown() {
    if (!seats || HaveSlot()) return;
    long seat = -1;
    if (startSlotPos >= 0 && startSlotPos < seatCount && seats[startSlotPos].status == 0) seat = startSlotPos;
    for (long s = 0; s < seatCount && seat < 0; ++s) {
        if (seats[s].status == 0) seat = s;
    }
    if (seat >= 0) SetWantToAllocSlot(seat + 1);
}

long WheelClient::EnableSlotAllocButtons() {
    // A bot, a table that plays by itself and a player with a preferred seat ask for one at once;
    // the others get the button.
    if (botMode || autoPlay_ >= 0 || startSlotPos >= 0) {
        SitDown();
        return 1;
    }
    EnableBtn(&dialog_, kSitButton);
    ShowStatus("Take a seat");
    return 1;
}

void WheelClient::DisableSlotAllocButtons() {
    if (!created_) return;
    if (HaveSlot())
        Seated();
    else
        DisableBtn(&dialog_, kSitButton);
}

// ---- the round ----

long WheelClient::HandleGameSpec() {
    xmoney stake;
    // A missing, unreadable or non-positive stake leaves the present one, at first kDefaultStake.
    if (protocol::ReadMoneyHere(playerNode->recvNDRX, kStake, stake) && stake > 0L) stake_ = stake;
    return 1;
}

// The flags are cleared even for a watcher, but the bets open and the round counts only with a
// seat. A press left from the last round is dropped, so it cannot become a bet in this one.
void WheelClient::OnNewRound() {
    betColour_ = -1;
    pendingColour_ = -1;
    timeoutShown_ = false;
    presenting_ = false;
    staked_ = false;
    betsOpen_ = HaveSlot();
    if (!HaveSlot()) return;
    ++rounds_;
    ShowStatus("Place your bet: " + Amount(stake_) + " on red or black");
    ShowCash();
}

long WheelClient::AutoColour() {
    const long colour = botMode ? botParams[2] : autoPlay_;
    if (colour == kRed || colour == kBlack) return colour;
    // OnNewRound has already counted the round, so round 1 bets red, round 2 black, and so on.
    return rounds_ % 2 ? kRed : kBlack;
}

// The cash is checked before any colour is looked at, but not once the bet is in, when the stake
// may already be missing from it. The pending colour is cleared before the attempt, so a refused
// press is not tried again. The result is 1 even then: a refused bet does not end the table.
long WheelClient::HandleBet() {
    const long seat = GetIndex(nullptr);
    if (seat >= 0 && moneyKnown_[seat] && !betSubmitted && !CheckCash(stake_)) {
        NoMoney();
        return 1;
    }
    long colour = pendingColour_;
    pendingColour_ = -1;
    if ((botMode || autoPlay_ >= 0) && !betSubmitted) colour = AutoColour();
    if (colour >= 0) PlaceBet(colour);
    return 1;
}

bool WheelClient::PlaceBet(long colour) {
    const long seat = GetIndex(nullptr);
    // Colour, seat, table state and cash must all allow the bet, and betSubmitted stops a second
    // one.
    if (!IsBetColour(colour) || betSubmitted || seat < 0 || clientState != CLIENTTABLECHECKBETS || !IsAllowedToBet() ||
        !CheckCash(stake_))
        return false;
    if (!tableNode->SendInit() || !ndrx::NewItem(tableNode->sendNDRX, kBet, playerId, seat, colour, stake_) ||
        tableNode->SendNDRXPacket(false) != 1)
        return Logger().Error("Couldn't send the bet of player %ld", playerId);
    // The bet is recorded only after the packet went out, so a failed send leaves no stake behind.
    // staked_ is set before ShowCash so that GetClientPlayerTotalBet already reports the stake
    // when the cash is read.
    betSubmitted = 1;
    staked_ = true;
    betColour_ = colour;
    ShowStatus("Your bet: " + Amount(stake_) + " on " + ColourName(colour));
    ShowCash();
    return true;
}

void WheelClient::NoMoney() {
    pendingColour_ = -1;
    ShowStatus("No money to play with: the stake is " + Amount(stake_));
    // HandleBet comes here on each call while the cash is short. The status is refreshed every
    // time; the log entry, the leaving and the box happen once.
    if (noMoneyTold_) return;
    noMoneyTold_ = true;
    Logger().Error("The player %ld has no money to play with: cash %s, stake %s", playerId, Amount(GetCash()).c_str(),
                   Amount(stake_).c_str());
    // A table that plays by itself cannot play on: it leaves. The player
    // is told, and leaves (OK) or stays to watch (Cancel).
    if (botMode || autoPlay_ >= 0) {
        ExitGame();
        return;
    }
    if (!messageRes || depositBox) return;
    depositBox = std::make_unique<CDialog>();
    // The box's buttons come back through MaxRoundCallback to OnMaxRoundOk and OnMaxRoundCancel,
    // which both remove it.
    if (!depositBox->Create(messageRes.get(), kNoMoneyBox, &CClientTableBase::MaxRoundCallback, 0, this)) {
        depositBox.reset();
        Logger().Error("Couldn't show the message that there is no money to play with");
        return;
    }
    depositBox->ToFront();
    depositBox->ShowWindow();
}

void WheelClient::OnMaxRoundOk(bool toCashier) {
    DestroyDepositMsg();
    CClientTableBase::OnMaxRoundOk(toCashier);
}

void WheelClient::OnMaxRoundCancel(bool) {
    DestroyDepositMsg();
    if (practiceBox) practiceBox->Destroy();
    if (created_) dialog_.ToFront();
}

// Repeated calls keep the bets closed but write the status once, so that later text is not
// overwritten.
void WheelClient::OnBetTimeout() {
    betsOpen_ = false;
    if (timeoutShown_) return;
    timeoutShown_ = true;
    ShowStatus("No more bets");
}

// Returns 0 when receiving fails, otherwise 1, also when nothing is waiting. Bets are counted by
// walking the items, giving "1 bet" or "3 bets"; once the player has bet, his own bet stays in the
// status instead.
long WheelClient::RecvTableInfo() {
    if (!tableNode->IsDataAvailable(false)) return 1;
    if (!tableNode->RecvNDRXPacket()) return 0;
    CNDRX& in = tableNode->recvNDRX;
    long bets = 0;
    if (protocol::HasItem(in, kBets)) {
        for (long more = in.FirstItem(); more; more = in.NextItem(0)) {
            const char* keyword = in.GetKeyword();
            if (keyword && std::strcmp(keyword, kBetOfSeat) == 0) ++bets;
        }
        if (!betSubmitted) ShowStatus(std::to_string(bets) + (bets == 1 ? " bet" : " bets") + " on the wheel");
        ShowHistory();
    }
    tableNode->RecvNDRXFree();
    return 1;
}

long WheelClient::GameStateHandler() {
    // While a spin is being shown, further messages wait unread in the node, so the next one
    // cannot replace the picture early.
    if (!presenting_ && tableNode->IsDataAvailable(false)) {
        if (!tableNode->RecvNDRXPacket()) return 0;
        CNDRX& in = tableNode->recvNDRX;
        long pocket = -1;
        // The range check comes before the pocket is used for a colour or a sprite frame; a
        // message without a valid pocket is just freed.
        if (protocol::ReadLong(in, kSpin, pocket) && pocket >= 0 && static_cast<unsigned long>(pocket) < kPockets) {
            const long own = GetIndex(nullptr);
            bool mine = false;
            xmoney won(0);
            for (long more = in.FirstItem(); more; more = in.NextItem(0)) {
                const char* keyword = in.GetKeyword();
                long seat = -1;
                xmoney amount;
                if (!keyword || std::strcmp(keyword, kWin) != 0 || !in.GetLong(0, &seat) || !in.GetMoney(1, &amount))
                    continue;
                // An item for the player's own seat marks a round he took part in, even with an
                // amount of 0, which reads "you lose". Without one he sees the pocket alone and no
                // result is recorded.
                if (seat == own && own >= 0) {
                    mine = true;
                    won = amount;
                }
            }
            const std::string name =
                std::to_string(pocket) + " " + ColourName(PocketColour(static_cast<unsigned long>(pocket)));
            if (mine) {
                results_.push_back(Result{pocket, stake_, won});
                ShowStatus(name + (won > 0L ? ": you win " + Amount(won) : ": you lose"));
            } else {
                ShowStatus(name);
            }
            ShowPocket(pocket);
            ShowHistory();
            if (created_) {
                // The frame number is the pocket number, so the strip must hold its pictures in
                // pocket order from 0.
                pocketSprite_.SetCurrentFrame(pocket);
                pocketSprite_.Show();
                news_.AddMessage(("Pocket " + name).c_str());
            }
            betsOpen_ = false;
            spin_.Start(CAnimationControl::ANIMSTYLE_LOOP, 1, -1);
            // The stake is settled: the seat's money (which may have come
            // first) is the cash.
            staked_ = false;
            ShowCash();
            presenting_ = true;
            presentationStart_ = Tick(true);
        }
        tableNode->RecvNDRXFree();
    }
    // The wait is measured across polls and never blocks. presenting_ is cleared first, so the
    // acknowledgement goes out once per spin. A bot, though it has no window, waits the same
    // kPresentationMs.
    if (presenting_ && Tick::Diff(presentationStart_, Tick(true)) >= kPresentationMs) {
        presenting_ = false;
        spin_.StopAndHide();
        SendPresentationDone();
    }
    return 1;
}

} // namespace wheel
