#pragma once
// The log-in of a player who plays online. Once the casino's servers are
// reached ("Connection.ConnectedToUserProcess") the player logs in with the
// account remembered under the brand's registry path (as the installer or
// an earlier log-in left it); the practice log-in has no part in it and
// never touches that account. The player is told, through the notice
// function, why no log-in can be had or why it ended: no remembered
// account, a log-in the casino refuses ("Player.Login.Failed": the text of
// the casino's error code where the kit maps it, else the casino's
// message), a log-in the casino does not answer within kAnswerMs, a casino
// that cannot be reached or is full, and a connection that went down (each
// once until the casino is back). Without a log-in it publishes
// "OnlineLogin.Failed" (the kit's flow then shows the lobby without one).
//
// A player whose account this computer does not remember types it in the
// lobby's log-in dialog (LogIn): it is used in place of the remembered
// one, at once when the casino's servers are reached already. A link that
// fails is no refusal: while the casino cannot be reached (also when it
// was not reached within kAnswerMs of LogIn, or the link broke before the
// casino answered) the account is kept and goes out once the casino is
// back, and the dialog's line says so through the say function. The
// casino's refusal and a log-in it took and did not answer within
// kAnswerMs go to the refusal function (the dialog asks again with the
// words). Once the casino accepts the account, it is remembered as the
// installer remembers the player's log-in (the user name and the sealed
// password, each where the kit's configuration keeps it).
//
// Until then the dialog is the one place that tells the player about the
// connection: what would be a notice (the casino cannot be reached, the
// link was lost, the casino is back) is said in the dialog's line instead,
// so that no notice stands behind it and the dialog's words follow the
// connection.
//
// A refused password is not kept (neither here nor in the player session),
// and nothing goes out again for a typed account whose log-in was refused
// or not answered until the player types it again, nor for a refused
// remembered one in this run. A log-in that is not answered is given up
// with the link it went out on, so that an answer that still comes logs
// nobody in.
//
// When the casino cannot be reached (also at the first attempt), is full,
// the link to it breaks or it did not answer the log-in, the lobby keeps
// trying: the connection is made again ("Connection.ConnectRemote"; first
// the casino's file map, "FilemapClient.Request", when the start-up
// parameters name no casino yet: the first time at once, so that the
// first log-in of a start without the file map does not fail for want of
// it) after the waits of a RetrySchedule; each attempt that fails is only
// logged. Once it is reached, the machine's address and product id go to
// the new user process and the remembered account, or a typed one that
// was kept, logs in (a typed one that was refused or not answered only
// once the player logs in in the dialog again, which tries at once). Once
// he is logged in again (or the link is up and no log-in is to be sent)
// the notice of the lost casino is withdrawn and the player is told that
// the casino is back; the waits start from the first again. The password
// is never logged. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/threads/tick.h"
#include "demo/host/retryschedule.h"
#include "timer/repeatabletimer.h"

namespace host {

class OnlineLogin {
public:
    using Notice = std::function<void(const std::string& text)>;

    // The texts the player is told.
    static constexpr char kNoAccount[] =
        "No casino account is remembered on this computer. Register or log in with the installer, or play for "
        "practice.";
    static constexpr char kRefused[] = "The casino refused the log-in.";
    static constexpr char kUnreachable[] = "The casino cannot be reached. Please try again later.";
    static constexpr char kCannotReach[] = "The casino cannot be reached.";
    static constexpr char kFull[] = "The casino has reached its maximum number of players.";
    static constexpr char kLost[] = "The connection to the casino was lost.";
    static constexpr char kNoAnswer[] = "The casino did not answer the log-in.";
    // Told after kLost when the link broke.
    static constexpr char kConnectsAgain[] = "The lobby connects again as soon as the casino is back.";
    // Told after kCannotReach, kFull or kNoAnswer.
    static constexpr char kKeepsTrying[] = "The lobby keeps trying to connect.";
    // Told after kNoAnswer in the log-in dialog.
    static constexpr char kTryAgain[] = "Please try again.";
    // Said in the log-in dialog after kCannotReach, kFull or kLost while the
    // account typed there is kept for the casino's return.
    static constexpr char kLogsInOnceBack[] =
        "The lobby keeps trying to connect and logs you in as soon as the casino is back.";
    static constexpr char kBack[] = "The connection to the casino is back.";
    // Said in the log-in dialog when the kept account goes out.
    static constexpr char kBackLoggingIn[] = "The connection to the casino is back. Logging in ...";
    // How long a log-in may wait for the casino's answer (a typed one from
    // LogIn on, while the casino is being reached too).
    static constexpr uint32_t kAnswerMs = 30000;

    using Refusal = std::function<void(const std::string& text)>;

    // refusal and say: the log-in dialog asks again with the text, or only
    // its line says the text (without say the notices tell it).
    explicit OnlineLogin(Notice notice, Refusal refusal = nullptr, Notice say = nullptr);
    ~OnlineLogin();
    OnlineLogin(const OnlineLogin&) = delete;
    OnlineLogin& operator=(const OnlineLogin&) = delete;

    // Takes back a notice it told that no longer holds (the casino is back),
    // before it tells kBack.
    void SetWithdraw(Notice withdraw) { withdraw_ = std::move(withdraw); }
    // The random numbers of the waits between attempts (tests).
    void SetDraw(RetrySchedule::Draw draw) { schedule_ = RetrySchedule(std::move(draw)); }

    // The text for a refused log-in, from "Player.Login.Failed"'s arguments
    // (the error code, the casino's message, ...).
    static std::string RefusalText(const msgcoord::Message::ArgumentList& arguments);

    // Logs in with the account the player typed, once the casino's servers
    // are reached; a lobby that waits to try again tries at once.
    void LogIn(const std::string& name, const std::string& password);
    // The player gave the log-in up (he plays for practice): a log-in that
    // waits is given up with its link, and the lobby stops trying.
    void GiveUp();

private:
    enum class Attempt { kNone, kFileMap, kConnect };

    void OnConnectRemote(const msgcoord::Message::ArgumentList& arguments);
    void OnConnected(const msgcoord::Message::ArgumentList& arguments);
    void OnLoggedIn(const msgcoord::Message::ArgumentList& arguments);
    void SendLogin(const std::string& name, const std::string& password, const char* whose);
    void OnLoginFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnUnableToConnect(const msgcoord::Message::ArgumentList& arguments);
    void OnDisconnected(const msgcoord::Message::ArgumentList& arguments);
    void OnConnectionFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnFileMap(const msgcoord::Message::ArgumentList& arguments);
    void OnFileMapFailed(const msgcoord::Message::ArgumentList& arguments);
    // The log-in's wait for the answer starts; kAnswerMs passed without
    // one.
    void StartAnswerWait();
    void OnNoAnswer();
    void Fail(const std::string& text);
    // The log-in stops waiting for the casino's answer; with forgetLogin the
    // player session gives it up too and forgets its password.
    void EndWait(bool forgetLogin);
    // The log-in that waits ends without an answer: the player session
    // gives it up and forgets its password, and a link it may have gone out
    // on goes; true when it did.
    bool DropLogIn();
    // A typed log-in that waits (for the answer, or for the casino's
    // return) ends without the casino's acceptance: the player is asked
    // again with the text, and nothing goes out for the account until he
    // logs in again. False when no typed log-in waits.
    bool EndTypedWait(const std::string& text);
    // A typed account that waits for the casino could not go out or was not
    // answered for what (the casino cannot be reached, the link broke): it
    // is kept and goes out once the casino is back, and the dialog says so.
    // False when no typed account waits.
    bool KeepTyped(const std::string& what);
    // The refusal function (else a notice) tells the text.
    void AskAgain(const std::string& text);
    // The attempt to reach the casino failed: a typed account that waits
    // is kept, else the failure is told (Tell), and the next attempt
    // follows after the schedule's wait.
    void AttemptFailed(const std::string& what);
    // Tells the player about the connection: in the log-in dialog's line
    // while he is asked there, else in a notice once until the casino is
    // back.
    void Tell(const std::string& text);
    // The log-in dialog's line says the text (unless it says it already).
    void Say(const std::string& text);
    // The player is asked for his account in the log-in dialog.
    bool Asking() const { return refusal_ && asking_; }
    // The casino is back: the waits start from the first again, and a
    // notice of the lost casino is withdrawn (with tellBack, kBack is told;
    // while the player is asked, in the dialog's line when it spoke of the
    // connection).
    void Back(bool tellBack);
    // The next attempt to reach the casino, after the schedule's wait.
    void RetryLater();
    void Retry();
    // Asks for the casino's file map, which names its servers.
    void AskForFileMap();

    Notice notice_;
    Refusal refusal_;
    Notice say_;
    Notice withdraw_;
    // The player is asked in the log-in dialog until the casino accepted
    // his account or he gave it up; and what its line said last.
    bool asking_ = true;
    std::string said_;
    // A log-in waits for the casino's answer (a typed one also while the
    // casino is being reached).
    bool loggingIn_ = false;
    // The account the player typed, until the casino accepted it; the
    // password is empty once it was refused or given up.
    bool typed_ = false;
    std::string typedName_;
    std::string typedPassword_;
    // The casino refused the remembered account.
    bool rememberedRefused_ = false;
    // The connection notice told and not yet withdrawn.
    std::string told_;
    // The link to the user process is up (since it was last reached).
    bool linked_ = false;
    // The casino's file map was asked for by this log-in.
    bool fileMapAsked_ = false;
    // The lobby tries to reach the casino until it is back.
    bool keepTrying_ = false;
    Attempt attempt_ = Attempt::kNone;
    RetrySchedule schedule_;
    // The alarms, and when each wait began and how long it is on the clock.
    timer::RepeatableTimer retry_;
    ::Tick retrySince_{true};
    uint32_t retryWait_ = 0;
    timer::RepeatableTimer answer_;
    ::Tick answerSince_{true};
    std::unique_ptr<msgcoord::SubscriptionHookup<OnlineLogin>> subscriptions_;
};

}  // namespace host
