/*
 * Turns coordinator messages into the state of the lobby window and its boxes, and button releases
 * back into messages. NameGameButtons fills games_, which maps a button's position to a game id
 * and which OnButton reads when that button is released. lobbyUp_, set by "Lobby.Init", lets the
 * game buttons act and lets a game's end show the lobby again; gameRuns_ keeps the keys from the
 * lobby while a table stands. Paths that give the lobby the keys go through TakeKeys, which raises
 * the window before it checks what stands over it, so some handlers check first.
 */
#include "demo/host/lobbyviews.h"

#include <algorithm>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "common/update/gamedescriptor.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/format/currencyformatxrs.h"
#include "platform/window.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.lobbyviews")

constexpr char kLayout[] = "xrs/gui_casino_lobby.xrs";
constexpr char kExitClosed[] = "ExitCasinoView.Closed";
constexpr char kNoticeClosed[] = "LobbyView.NoticeClosed";

}  // namespace

std::string BalanceText(const xmoney& amount) {
    return common::CurrencyFormatXrs::Instance().FormatAmountString(amount, true, true);
}

msgcoord::Message NewGameMessage(long gameId) {
    msgcoord::Message start("GameExecuter.NewGame");
    // The receiver reads these by position: counted from 0, index 7 is the tournament id and index
    // 9 the free game id, both "0" here. A value inserted or dropped before them would shift both.
    for (const std::string& value : {std::to_string(gameId), std::string("2"), std::string("1"),
                                     std::string("1 1 1 0 0 0 0 1 1 1 1"), std::string("0"), std::string("-1"),
                                     std::string("0"), std::string("0"), std::string("0"), std::string("0")})
        start.AddArgument(value);
    return start;
}

LobbyViews::LobbyViews(BalanceSource balance, LabelSource label)
    : balance_(std::move(balance)),
      label_(std::move(label)),
      subscriptions_(std::make_unique<msgcoord::SubscriptionHookup<LobbyViews>>(this)) {
    subscriptions_->Subscribe("Lobby.Init", &LobbyViews::OnLobbyInit);
    subscriptions_->Subscribe("GameExecuter.GameStarted", &LobbyViews::OnGameStarted);
    subscriptions_->Subscribe("GameExecuter.GameExited", &LobbyViews::OnGameEnded);
    subscriptions_->Subscribe("GameExecuter.GameLoadFailed", &LobbyViews::OnGameEnded);
    subscriptions_->Subscribe("ExitCasinoView.Show", &LobbyViews::OnExitShow);
    subscriptions_->Subscribe(kExitClosed, &LobbyViews::OnExitClosed);
    subscriptions_->Subscribe("Player.Balance.Updated", &LobbyViews::OnBalanceUpdated);
    subscriptions_->Subscribe(kNoticeClosed, &LobbyViews::OnNoticeClosed);
    subscriptions_->Subscribe("Lobby.Practice", &LobbyViews::OnLoginDone);
    subscriptions_->Subscribe("Player.Login.Success", &LobbyViews::OnLoginDone);
}

LobbyViews::~LobbyViews() {
    // The subscriptions go first, so that no message reaches a handler whose window is already
    // destroyed.
    subscriptions_.reset();
    lobby_.Destroy();
}

bool LobbyViews::Init() {
    if (!layout_.Load(kLayout)) return Logger().Error("Init: Failed to load (%s)", kLayout);
    if (!lobby_.Create(&layout_, kWindow, &LobbyViews::Callback, 0, this))
        return Logger().Error("Init: Failed to create the lobby window of (%s)", kLayout);
    lobby_.HideWindow();
    // Kept in a flag instead of failing Init, since the lobby works without the dialog; code that
    // uses login_ checks loginReady_ first.
    loginReady_ = login_.Init();
    return exitQuestion_.Init(kExitClosed, "", "") && notice_.Init(kNoticeClosed, "", "");
}

void LobbyViews::OnLobbyInit(const msgcoord::Message::ArgumentList&) {
    lobbyUp_ = true;
    // Named before the lobby shows, because ShowLobby releases just the first games_.size()
    // buttons.
    NameGameButtons();
    ShowLobby();
}

void LobbyViews::NameGameButtons() {
    games_.clear();
    for (const GamestxtCFVModule* game : common::GameList::Instance().GetGames()) {
        // Null entries are skipped and games beyond the sixth are left out, so games_ has no gaps.
        // A list of null, 8, 5 gives button 20010 game 8 and 20011 game 5, and hides 20012 to
        // 20015.
        if (game && static_cast<long>(games_.size()) < kGameButtons) games_.push_back(game->GetGameid());
    }
    for (long i = 0; i < kGameButtons; ++i) {
        CControlBase* button = lobby_.GetCtrl(kFirstGame + i);
        if (!button) continue;
        const size_t index = static_cast<size_t>(i);
        if (index < games_.size()) {
            const GamestxtCFVModule* game = common::GameList::Instance().GetModule(static_cast<int>(games_[index]));
            button->SetText(game ? game->GetShowName() : "");
            button->SetState(XGUI_RELEASED);
        } else {
            button->SetState(XGUI_HIDDEN);
        }
    }
}

bool LobbyViews::AskForAccount(const std::string& name, const std::string& text) {
    if (!loginReady_) return false;
    // Placed before it asks, so that the dialog comes up in its final position.
    login_.PlaceIn(FreeArea());
    login_.Ask(name, text);
    // The exit question that asks already stays in front.
    if (exitQuestion_.IsShowing()) login_.StepAside();
    if (!lobby_.IsShowing()) {
        // Shown with the dialog, in the same frame: the dialog never stands
        // alone on the window.
        NameGameButtons();
        SetButton(kExit, XGUI_RELEASED);
        ShowBalance();
        lobby_.ShowWindow();
        Logger().Info("LobbyViews: the log-in dialog asks over the lobby");
    }
    return true;
}

CRect LobbyViews::FreeArea() {
    // Starts as the whole window in its own coordinates, and each control found pulls in one edge;
    // a missing control leaves its edge at the border. Hidden game buttons count too, so the area
    // does not depend on how many games there are. In a lobby of 1024 by 768, buttons ending at x
    // 220, a balance ending at y 40 and Exit starting at y 700 leave 220, 40, 1024, 700.
    CRect area(0, 0, lobby_.GetWidth(), lobby_.GetHeight());
    const auto edges = [&](long control, auto use) {
        if (CControlBase* found = lobby_.GetCtrl(control)) use(*found);
    };
    for (long i = 0; i < kGameButtons; ++i) {
        edges(kFirstGame + i, [&](CControlBase& button) {
            area.left = std::max<int32_t>(area.left, static_cast<int32_t>(button.GetX() + button.GetWidth()));
        });
    }
    edges(kBalance, [&](CControlBase& balance) {
        area.top = std::max<int32_t>(area.top, static_cast<int32_t>(balance.GetY() + balance.GetHeight()));
    });
    edges(kExit,
          [&](CControlBase& exit) { area.bottom = std::min<int32_t>(area.bottom, static_cast<int32_t>(exit.GetY())); });
    area.Move(lobby_.GetX(), lobby_.GetY());  // on the screen
    return area;
}

void LobbyViews::SetButton(long control, long state) {
    if (CControlBase* button = lobby_.GetCtrl(control)) button->SetState(state);
}

void LobbyViews::ShowLobby() {
    // Releases again what OnGameStarted disabled; buttons beyond the games stay hidden.
    for (long i = 0; i < static_cast<long>(games_.size()); ++i) SetButton(kFirstGame + i, XGUI_RELEASED);
    SetButton(kExit, XGUI_RELEASED);
    ShowBalance();
    lobby_.ShowWindow();
    // In front: the keys (Return, Escape) come to the lobby.
    TakeKeys();
    Logger().Info("LobbyViews: the lobby shows");
    // A notice or the exit question that came meanwhile stands in front of
    // the lobby (the log-in dialog always does, with the keys).
    if (exitQuestion_.IsShowing()) exitQuestion_.ToFront();
    // Raised last, so with both boxes open the notice ends up in front of the question.
    if (notice_.IsShowing()) notice_.ToFront();
}

void LobbyViews::TakeKeys() {
    lobby_.ToFront();
    // The lobby has been raised by now in any case; what stands over it just keeps the focus from
    // moving here.
    if (gameRuns_ || (loginReady_ && login_.IsShowing()) || exitQuestion_.IsShowing() || notice_.IsShowing()) return;
    // A control that has the focus, or is due to get it back, keeps it. Otherwise the first game
    // button that accepts focus gets it, and Exit is tried when none of the six does.
    if (!lobby_.GetFocus() && !lobby_.GetFocusToRestore()) {
        CControlBase* first = nullptr;
        for (long i = 0; i < kGameButtons && !first; ++i) {
            CControlBase* button = lobby_.GetCtrl(kFirstGame + i);
            if (button && button->AcceptsFocus()) first = button;
        }
        if (!first) first = lobby_.GetCtrl(kExit);
        if (first && first->AcceptsFocus()) lobby_.SetFocus(first);
    }
    lobby_.ShowFocusCues();
}

void LobbyViews::ShowBalance() {
    // Without a balance source the amount is 0, which still shows as money; only a negative one
    // hides it. With the default label, 1234.50 reads "Practice money: $1,234.50".
    const xmoney balance = balance_ ? balance_() : xmoney(0);
    const std::string label = label_ ? label_() : std::string("Practice money");
    // A balance below 0 is none: the label stands alone.
    const std::string text = balance < xmoney(0L) ? label : label + ": " + BalanceText(balance);
    // An unchanged text is neither set nor logged again, as this runs on every showing of the
    // lobby and every balance message.
    if (text == lobby_.GetText(kBalance)) return;
    lobby_.SetText(kBalance, text);
    Logger().Info("LobbyViews: the balance shows (%s)", text.c_str());
}

void LobbyViews::OnBalanceUpdated(const msgcoord::Message::ArgumentList&) {
    // Also while a table stands over the lobby.
    if (lobbyUp_) ShowBalance();
}

void LobbyViews::ShowNotice(const std::string& text, NoticeIcon icon) {
    if (notice_.IsShowing()) {
        waitingNotices_.push_back({text, icon});
        return;
    }
    if (!notice_.Show("Casino", text, icon, common::MessageDialog::DIALOG_TYPE_OK, false, true)) return;
    // Remembered so that WithdrawNotice can tell whether the open box is the one to take away.
    shownNotice_ = text;
    Logger().Info("LobbyViews: the notice shows (%s)", text.c_str());
}

void LobbyViews::WithdrawNotice(const std::string& text) {
    // The queue is cleared first, because closing the open box shows the next one waiting. With
    // "A" open and "A", "B" waiting, withdrawing "A" removes both and brings up "B".
    waitingNotices_.erase(std::remove_if(waitingNotices_.begin(), waitingNotices_.end(),
                                         [&](const WaitingNotice& waiting) { return waiting.text == text; }),
                          waitingNotices_.end());
    if (!notice_.IsShowing() || shownNotice_ != text) return;
    Logger().Info("LobbyViews: the notice is withdrawn (%s)", text.c_str());
    notice_.Destroy();
    // Runs the same steps as a close by the player, so the next notice shows or the lobby takes
    // the keys.
    OnNoticeClosed({});
}

void LobbyViews::OnNoticeClosed(const msgcoord::Message::ArgumentList&) {
    Logger().Info("LobbyViews: the notice is closed");
    if (waitingNotices_.empty()) {
        // The keys (Return, Escape) come to the lobby again, unless a
        // table stands over it.
        if (lobby_.IsShowing() && !gameRuns_) TakeKeys();
        return;
    }
    // Copied, since erasing the front element invalidates a reference to it while ShowNotice still
    // needs the text.
    const WaitingNotice next = waitingNotices_.front();
    waitingNotices_.erase(waitingNotices_.begin());
    ShowNotice(next.text, next.icon);
}

void LobbyViews::OnLoginDone(const msgcoord::Message::ArgumentList&) {
    // These checks come before TakeKeys so that the lobby is not even raised. If it is still
    // hidden, ShowLobby takes the keys later.
    if (!lobby_.IsShowing() || gameRuns_ || (loginReady_ && login_.IsShowing())) return;
    if (exitQuestion_.IsShowing() || notice_.IsShowing()) return;
    TakeKeys();
}

void LobbyViews::OnGameStarted(const msgcoord::Message::ArgumentList&) {
    // The table's window stands over the lobby, whose buttons wait.
    for (long i = 0; i < static_cast<long>(games_.size()); ++i) SetButton(kFirstGame + i, XGUI_DISABLED);
    SetButton(kExit, XGUI_DISABLED);
    gameRuns_ = true;
    Logger().Info("LobbyViews: a game runs");
}

void LobbyViews::OnGameEnded(const msgcoord::Message::ArgumentList&) {
    // Also reached when a start fails, where the flag was not set yet; clearing it twice does no
    // harm.
    gameRuns_ = false;
    if (lobbyUp_) ShowLobby();
}

void LobbyViews::OnExitShow(const msgcoord::Message::ArgumentList&) {
    // A second request while the question is open changes nothing.
    if (exitQuestion_.IsShowing()) return;
    // The log-in dialog stands in front of every box: it steps aside while
    // the question asks.
    if (loginReady_) login_.StepAside();
    if (exitQuestion_.Show("Leave the casino?", "Do you really want to leave the casino?", 3,
                           common::MessageDialog::DIALOG_TYPE_YES_NO, false, true)) {
        Logger().Info("LobbyViews: the exit question shows");
    } else if (loginReady_) {
        // The question did not open, so no closing message will come to bring the dialog back.
        login_.StepBack();
    }
}

void LobbyViews::OnExitClosed(const msgcoord::Message::ArgumentList& arguments) {
    // Anything but an exact "YES" counts as staying, also a message without arguments.
    if (arguments.empty() || arguments[0] != "YES") {
        Logger().Info("LobbyViews: the player stays");
        // The log-in dialog that stood aside asks again as it was.
        if (loginReady_ && login_.StepBack()) return;
        if (lobby_.IsShowing()) TakeKeys();
        return;
    }
    Logger().Info("LobbyViews: the player leaves the casino");
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Application.ShutDown"));
}

void LobbyViews::OnButton(long control) {
    if (control == kExit) {
        // As the window's close button, also before the lobby is up: the
        // lobby core (before it, the host) decides what closes.
        platform::PostMessage(sglb->mainWindow, platform::WM_CLOSE, 0, 0);
        return;
    }
    // Shown behind the log-in dialog before the lobby is up, the games'
    // buttons wait for it.
    if (!lobbyUp_) return;
    // Control 20012 gives index 2, which starts the third game, or nothing when games_ holds two.
    // Controls below the first game button give a negative index: the title, 20002, gives -8.
    const long index = control - kFirstGame;
    if (index < 0 || index >= static_cast<long>(games_.size())) return;
    msgcoord::Coordinator::Instance().SendAsync(NewGameMessage(games_[static_cast<size_t>(index)]));
}

void LobbyViews::Callback(long message, long windowId, long control, long, void* user) {
    auto* views = static_cast<LobbyViews*>(user);
    // The user pointer is the object that Init passed to Create; only a release in the lobby's own
    // window counts as a click.
    if (!views || windowId != kWindow || message != XGUI_RELEASED) return;
    views->OnButton(control);
}

}  // namespace host
