#pragma once
// The lobby's log-in dialog (with a display): the dialog of
// "xrs/gui_casino_login.xrs", which asks a player whose casino account this
// computer does not remember for his user name and password. "Log in"
// (Return) hands both to the log-in function once neither is empty (else
// the dialog says what is missing) and waits, its fields and "Log in"
// disabled, for the casino: a log-in the casino accepts
// ("Player.Login.Success") closes it; a refusal or no answer in time asks
// again with its words (Ask), the online log-in sees to that. While the
// casino cannot be reached the account is kept and the dialog waits on,
// its line saying so (Say); the line follows the connection also while the
// dialog asks. "Play for practice"
// (Escape), also while it waits, closes it and calls the practice
// function. The dialog is modal
// and stands in front of the lobby, also when the lobby shows after it: the
// lobby takes no input while it shows, and the keys stay in its field (a
// field that lost them when the dialog came to the front again gets them
// back). The password is never logged.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/render/rect.h"
#include "basekit/resources/resdata.h"

namespace host {

class LoginDialog {
public:
    enum : long {
        kWindow = 21000,
        kStatus = 21006,
        kName = 21010,
        kPassword = 21011,
        kLogIn = 21020,
        kPractice = 21021,
    };
    using LogIn = std::function<void(const std::string& name, const std::string& password)>;
    using Practice = std::function<void()>;

    // The words of the dialog's status line.
    static constexpr char kMissingBoth[] = "Type your user name and your password.";
    static constexpr char kMissingName[] = "Type your user name.";
    static constexpr char kMissingPassword[] = "Type your password.";
    static constexpr char kWaiting[] = "Logging in at the casino ...";

    LoginDialog();
    ~LoginDialog();
    LoginDialog(const LoginDialog&) = delete;
    LoginDialog& operator=(const LoginDialog&) = delete;

    // Loads the layout and builds the dialog, hidden; false, logged, when it
    // cannot.
    bool Init();
    void SetHandlers(LogIn logIn, Practice practice);
    // Shows the dialog (in front, with the keys) with the user name filled
    // in, an empty password and the text in its status line (the casino's
    // refusal; empty: none). The keys go to the password when a name is
    // given, else to the name.
    void Ask(const std::string& name, const std::string& text);
    // The status line says the text; the fields, the keys and whether the
    // dialog waits stay as they are.
    void Say(const std::string& text);
    // Places the dialog in the middle of the area (screen coordinates); an
    // area smaller than the dialog puts it at the area's top-left corner.
    void PlaceIn(const CRect& area);
    // Stands aside (hidden, as it is) while a box asks over the lobby (the
    // exit question, the notice of a start-up that failed); StepBack shows
    // it again in front with the keys, unless it was closed meanwhile (false
    // then). Asked meanwhile, it stays aside with the new words until
    // StepBack. It counts as showing while aside.
    void StepAside();
    bool StepBack();
    bool IsShowing() const { return dialog_.IsShowing() || aside_; }
    CDialog& Dialog() { return dialog_; }

private:
    void OnButton(long control);
    void Close();
    // In front with the keys in the field.
    void Present();
    void Enable(bool enabled);
    void FocusField(long control);
    void OnLoggedIn(const msgcoord::Message::ArgumentList& arguments);
    static void Callback(long message, long windowId, long control, long value, void* user);

    CResData layout_;
    CDialog dialog_;
    LogIn logIn_;
    Practice practice_;
    bool waiting_ = false;
    bool aside_ = false;
    // The field that takes the keys when the dialog shows.
    long field_ = kName;
    std::unique_ptr<msgcoord::SubscriptionHookup<LoginDialog>> subscriptions_;
};

}  // namespace host
