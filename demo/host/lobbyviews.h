#pragma once
// The host's views in a window (with a display): the lobby window of
// "xrs/gui_casino_lobby.xrs" (a button for each game of the game list, the
// player's balance, exit) and the exit question for "ExitCasinoView.Show"
// (the kit's message box: Yes publishes "Application.ShutDown"). The lobby
// window shows once the lobby is up ("Lobby.Init"); a game's button
// publishes "GameExecuter.NewGame" for that game, exit asks the lobby core
// to quit as the window's close button does (also while the lobby shows
// before it is up, once the log-in dialog has gone: the host answers then).
// While a game runs its table's window (the game module's) stands beside
// the lobby's buttons, which are disabled. The balance, in the brand's
// currency format, is shown anew on every "Player.Balance.Updated", at a
// table too, and when the lobby shows.
// Notices (the kit's message box with an OK button) tell the player what
// went wrong; once the last is closed the lobby takes the keys again. The
// log-in dialog (logindialog.h) stands in front of the lobby while it
// shows, with the keys; it stands aside while the exit question asks, and
// asks again as it was after No. Once it has gone the lobby takes the keys
// (Escape asks whether to leave also before the lobby is up).
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/render/rect.h"
#include "basekit/resources/resdata.h"
#include "demo/host/logindialog.h"
#include "lobbykit/dialogs/messagedialog.h"

namespace host {

// An amount as the brand writes money ("$1,234.50").
std::string BalanceText(const xmoney& amount);

// The start of a game from the lobby: the game id, then the fixed values of
// a start without tournament and free game.
msgcoord::Message NewGameMessage(long gameId);

class LobbyViews {
public:
    enum : long {
        kWindow = 20000,
        kTitle = 20002,
        kBalance = 20003,
        kExit = 20004,
        kFirstGame = 20010,
        kGameButtons = 6,
    };
    // The player's balance to show (below 0: none), and the words before it
    // ("Practice money" unless a label source says otherwise).
    using BalanceSource = std::function<xmoney()>;
    using LabelSource = std::function<std::string()>;

    explicit LobbyViews(BalanceSource balance, LabelSource label = nullptr);
    ~LobbyViews();
    LobbyViews(const LobbyViews&) = delete;
    LobbyViews& operator=(const LobbyViews&) = delete;

    // Loads the layout and the message box; false, logged, when either
    // cannot be loaded. A log-in dialog that cannot be loaded is logged and
    // left out.
    bool Init();
    bool IsLobbyShowing() const { return lobby_.IsShowing(); }
    CDialog& Lobby() { return lobby_; }
    common::MessageDialog& ExitQuestion() { return exitQuestion_; }
    // The icons of a notice (the message box's "iconBm<n>").
    enum NoticeIcon : int { kInformation = 0, kWarning = 1 };
    // Shows a notice with the icon; one that comes while another shows
    // waits for it.
    void ShowNotice(const std::string& text, NoticeIcon icon = kWarning);
    // A notice of this text that shows or waits goes (one that no longer
    // holds).
    void WithdrawNotice(const std::string& text);
    common::MessageDialog& Notice() { return notice_; }
    // The log-in dialog; null when its layout did not load.
    LoginDialog* Login() { return loginReady_ ? &login_ : nullptr; }
    // Asks for the player's casino account (LoginDialog::Ask): the lobby
    // shows first, its games' buttons named, and the dialog stands over it
    // in the middle of its free area, the same before the first log-in and
    // after a refusal. False without a log-in dialog.
    bool AskForAccount(const std::string& name, const std::string& text);
    // The lobby's area that no control of its own takes (on the screen):
    // right of the games' buttons, below the balance, above the exit button.
    CRect FreeArea();
    // The games of the buttons, in order.
    const std::vector<long>& Games() const { return games_; }

private:
    void OnLobbyInit(const msgcoord::Message::ArgumentList& arguments);
    void OnGameStarted(const msgcoord::Message::ArgumentList& arguments);
    void OnGameEnded(const msgcoord::Message::ArgumentList& arguments);
    void OnExitShow(const msgcoord::Message::ArgumentList& arguments);
    void OnExitClosed(const msgcoord::Message::ArgumentList& arguments);
    void OnBalanceUpdated(const msgcoord::Message::ArgumentList& arguments);
    void OnNoticeClosed(const msgcoord::Message::ArgumentList& arguments);
    // The log-in dialog has gone (practice, or the casino's acceptance): the
    // lobby that shows takes the keys, unless a box stands over it.
    void OnLoginDone(const msgcoord::Message::ArgumentList& arguments);
    void ShowLobby();
    // The lobby comes to the front. Unless a table or a box stands over it,
    // it takes the keys on the control that had them, else on its first
    // choice (the first game's button, else Exit), with its mark, so that
    // the keys have a place to begin from before the first Tab.
    void TakeKeys();
    // The games' buttons named after the game list's games (up to six, in
    // order); the others hidden.
    void NameGameButtons();
    void ShowBalance();
    void SetButton(long control, long state);
    void OnButton(long control);
    static void Callback(long message, long windowId, long control, long value, void* user);

    BalanceSource balance_;
    LabelSource label_;
    CResData layout_;
    CDialog lobby_;
    common::MessageDialog exitQuestion_;
    common::MessageDialog notice_;
    LoginDialog login_;
    bool loginReady_ = false;
    std::string shownNotice_;
    struct WaitingNotice {
        std::string text;
        NoticeIcon icon;
    };
    std::vector<WaitingNotice> waitingNotices_;
    std::vector<long> games_;
    bool lobbyUp_ = false;
    bool gameRuns_ = false;
    std::unique_ptr<msgcoord::SubscriptionHookup<LobbyViews>> subscriptions_;
};

}  // namespace host
