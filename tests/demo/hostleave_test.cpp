// The host's lobby in this process on the GUI test bench (headless, the
// manual clock), the demo kit installed with its flow, the scripted back
// office as the casino, and no casino account remembered: the log-in
// dialog asks once the update step is over (the kit's file map cannot be
// had). The log-in dialog's actions, Log in (Return), Play for practice
// (Escape) and Exit (the window's close), fed two at a time in one frame,
// each pair in both orders, end where a person expects: practice, the
// casino's lobby, or the exit question, whose Yes ends the lobby and whose
// No gives the dialog back as it was. And a table over the kit's flow's
// states, each held by the state engine's step mode: in every one the
// window's close (and the lobby's Exit where the lobby shows without the
// dialog) asks and Yes ends the lobby, and wherever the dialog asks "Play
// for practice" leads to the practice lobby. The exit question asked before
// the dialog comes, and the notice of a start-up that fails while it waits,
// stand in front of it. Each run is a child process of its own, as each
// start of the host is.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/resdata.h"
#include "demo/host/casinohost.h"
#include "lobbykit/config/languagefiles.h"
#include "platform/window.h"
#include "tests/common/inchild.h"
#include "tests/demo/hostrun.h"
#include "tests/demo/loginlook.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/lobbyrun/peers.h"
#include "tests/support/guibench.h"
#include "tests/support/headlesslobby.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"
#include "wirekit/sockets/socketticker.h"

namespace {

using Texts = std::vector<std::string>;

// The casino's answer to the typed account: accepted, or refused.
void AcceptAccount(CNDRX&, CNDRX& reply) {
    ndrx::NewItem(reply, "Login");
    ndrx::NewItem(reply, "Success", 4711L, xmoney("250.00"), "Ali", "SE", 1L, 3L, 0L, 0L);
    ndrx::NewItem(reply, "PP", false, false, false, false, false, 7L);
}

void RefuseAccount(CNDRX&, CNDRX& reply) {
    ndrx::NewItem(reply, "Login");
    ndrx::NewItem(reply, "Message", "Wrong user name or password.");
}

// Every message delivered, in order ("ERROR" lines left out).
class Delivered : public msgcoord::Subscriber {
public:
    Delivered() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name() != "ERROR") seen.push_back(message.ToString());
    }
    size_t Count(const std::string& text) const {
        return static_cast<size_t>(std::count(seen.begin(), seen.end(), text));
    }
    Texts seen;
};

// The exit question's background.
constexpr uint32_t kQuestionGround = 0x364268u;

// What a person does in the log-in dialog.
enum class Act { kLogIn, kPractice, kExit };

const char* ActName(Act act) {
    switch (act) {
    case Act::kLogIn: return "LogIn";
    case Act::kPractice: return "Practice";
    case Act::kExit: return "Exit";
    }
    return "";
}

class HostLeaveTest : public OnlineTestOn<GuiBenchTest> {
protected:
    void SetUp() override {
        OnlineTestOn<GuiBenchTest>::SetUp();
        hosttest::InstallKit();
        // The kit names a file-map server that cannot be reached: the update
        // step gives up and the player is asked for his account.
        testenv::WriteFile("xrs/config_filemap.xrs",
                           "{ = Servers\n Server = Casino, 127.0.0.1, 9, TRUE, FALSE, \"\", 0, FALSE\n}\n");
    }

    // Runs the body in a child with the host's lobby made as the program
    // makes it (with a display), the casino the back office.
    void InHost(const std::function<void(host::Lobby&)>& body) {
        InChild(
            [&] {
                testenv::UseHeadlessLobbyEnvironment(Dir());
                office = std::make_unique<backoffice::BackOffice>();
                office->Answer("Login", refuse ? &RefuseAccount : &AcceptAccount);
                office->AnswerText("QTSGetGeoCountryCode", "QTSGetGeoCountryCode\n");
                office->NameServers();
                LanguageHandler::Instance().SetCurrentLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
                CResData colours, fonts;
                ASSERT_TRUE(colours.Load("xrs/config_common_colors.xrs"));
                ASSERT_TRUE(fonts.Load("xrs/config_common_fonts.xrs"));
                host::Lobby lobby(host::Options(), true);
                ASSERT_TRUE(lobby.Init()) << LogText();
                body(lobby);
                lobby.Exit();
            },
            /*exitNormally=*/true);
    }
    // One frame of the program: time passes, the casino runs, the
    // application frame (the window's messages and keys), then the lobby's
    // frame. False once the lobby ended.
    bool Step(host::Lobby& lobby) {
        clock.Advance(10);
        if (office) office->Step();
        SocketTicker(0);
        xHandler();
        if (!ended) ended = !lobby.Frame();
        return !ended;
    }
    // Frames until the message was delivered (at most 2000); false when it
    // was not, or the lobby ended before.
    bool RunUntil(host::Lobby& lobby, const std::string& text, size_t times = 1) {
        for (int i = 0; i < 2000 && delivered.Count(text) < times; ++i) {
            if (!Step(lobby)) break;
        }
        return delivered.Count(text) >= times;
    }
    // Frames until the lobby ended (at most 200).
    bool RunToTheEnd(host::Lobby& lobby) {
        for (int i = 0; i < 200 && Step(lobby); ++i) {}
        return ended;
    }
    void Settle(host::Lobby& lobby, int frames = 20) {
        for (int i = 0; i < frames && Step(lobby); ++i) {}
    }

    // The person's action, queued with the others of this frame.
    void Queue(Act act) {
        switch (act) {
        case Act::kLogIn: QueueKey(platform::VK_RETURN); break;
        case Act::kPractice: QueueKey(platform::VK_ESCAPE); break;
        case Act::kExit: Post(platform::WM_CLOSE); break;
        }
        Pump();
    }
    void QueueKey(unsigned key) {
        Post(platform::WM_KEYDOWN, key, 1);
        Post(platform::WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    }
    void Press(host::Lobby& lobby, unsigned key) {
        QueueKey(key);
        Pump();
        Step(lobby);
    }
    void Type(host::Lobby& lobby, const std::string& text) {
        for (unsigned char c : text) Post(platform::WM_CHAR, c, 1);
        Pump();
        Step(lobby);
    }
    void Click(host::Lobby& lobby, int x, int y) {
        Post(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(x, y));
        Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(x, y));
        Pump();
        Step(lobby);
        Post(platform::WM_LBUTTONUP, 0, platform::MakeLParam(x, y));
        Pump();
        Step(lobby);
    }

    // Up to the log-in dialog, the account typed in it (the keys are in the
    // user name, Tab takes them to the password).
    void TypeAccount(host::Lobby& lobby) {
        ASSERT_TRUE(RunUntil(lobby, "Lobby.ChoosePlay")) << LogText();
        Step(lobby);
        ASSERT_EQ(testenv::Count(LogText(), "LoginDialog: the log-in dialog shows"), 1u) << LogText();
        Type(lobby, "alice");
        Press(lobby, platform::VK_TAB);
        Type(lobby, "secret1");
    }
    // The exit question shows: Yes (a click: it has no key of its own) ends
    // the lobby.
    // asked: the requests to leave of this run so far, this one included;
    // shown: the questions shown so far, this one included.
    void LeaveByYes(host::Lobby& lobby, size_t asked = 1, size_t shown = 1) {
        ASSERT_TRUE(RunUntil(lobby, "ExitCasinoView.Show", asked)) << LogText();
        Step(lobby);
        EXPECT_EQ(testenv::Count(LogText(), "LobbyViews: the exit question shows"), shown) << LogText();
        // The question stands in front, also where the log-in dialog stood.
        EXPECT_EQ(Keep("question").At(570, 380) & 0xFFFFFFu, kQuestionGround) << "question.png";
        Click(lobby, 340, 361);
        EXPECT_TRUE(RunToTheEnd(lobby)) << "the lobby did not end after Yes\n" << LogText();
        EXPECT_EQ(testenv::Count(LogText(), "LobbyViews: the player leaves the casino"), 1u) << LogText();
    }
    // The lobby shows the practice money (lobbies: the times it was up in
    // this run, this one included).
    void ExpectPracticeLobby(host::Lobby& lobby, size_t lobbies = 1) {
        ASSERT_TRUE(RunUntil(lobby, "Lobby.Init", lobbies)) << LogText();
        Settle(lobby);
        const std::string log = LogText();
        EXPECT_NE(log.find("LobbyViews: the balance shows (Practice money: $1,000.00)"), std::string::npos) << log;
        EXPECT_EQ(log.find("LobbyViews: the balance shows (Balance of"), std::string::npos) << log;
    }
    // The lobby shows the casino's balance of the typed account, logged in
    // once.
    void ExpectCasinoLobby(host::Lobby& lobby) {
        ASSERT_TRUE(RunUntil(lobby, "Lobby.Init")) << LogText();
        Settle(lobby);
        const std::string log = LogText();
        EXPECT_NE(log.find("LobbyViews: the balance shows (Balance of Ali: $250.00)"), std::string::npos) << log;
        const Texts logIns = office->Requests("Login");
        ASSERT_EQ(logIns.size(), 1u);
        EXPECT_NE(logIns[0].find("secret1"), std::string::npos) << logIns[0];
        EXPECT_EQ(logIns[0].find("secret1secret1"), std::string::npos) << logIns[0];
    }

    // The picture on the screen, kept as name.png in the test's output
    // folder.
    testenv::Picture Keep(const std::string& name) {
        Redraw();
        const testenv::Picture picture = Back();
        EXPECT_TRUE(testenv::WritePng(testenv::TestOutputDir() + "/" + name + ".png", picture));
        return picture;
    }

    Delivered delivered;
    bool ended = false;
    // The casino refuses the typed account.
    bool refuse = false;
};

// What a pair of actions in one frame comes to.
enum class End { kPractice, kCasino, kAsked, kAskedThenStayed };

struct PairRow {
    Act first, second;
    End end;
};

const PairRow kPairRows[] = {
    // Log in first: the second Return finds the dialog waiting.
    {Act::kLogIn, Act::kLogIn, End::kCasino},
    {Act::kLogIn, Act::kPractice, End::kPractice},
    {Act::kLogIn, Act::kExit, End::kAsked},
    // Play for practice first: the dialog has gone, and the keys reach
    // nothing until the lobby is up.
    {Act::kPractice, Act::kLogIn, End::kPractice},
    {Act::kPractice, Act::kPractice, End::kPractice},
    {Act::kPractice, Act::kExit, End::kAsked},
    // The close first: the keys still reach the dialog, the question comes
    // once the messages are delivered.
    {Act::kExit, Act::kLogIn, End::kAsked},
    {Act::kExit, Act::kPractice, End::kAsked},
    {Act::kExit, Act::kExit, End::kAskedThenStayed},
};

class LogInDialogPairTest : public HostLeaveTest, public ::testing::WithParamInterface<PairRow> {};

TEST_P(LogInDialogPairTest, TwoActionsInOneFrameEndWhereThePersonExpectsAndTheLobbyCanBeLeft) {
    const PairRow row = GetParam();
    InHost([&](host::Lobby& lobby) {
        ASSERT_NO_FATAL_FAILURE(TypeAccount(lobby));
        Queue(row.first);
        Queue(row.second);
        Step(lobby);
        switch (row.end) {
        case End::kPractice: ExpectPracticeLobby(lobby); break;
        case End::kCasino: ExpectCasinoLobby(lobby); break;
        case End::kAsked: break;
        case End::kAskedThenStayed:
            // One question for both; No gives the dialog back as it was,
            // the account typed and the keys in the password: Return logs
            // in.
            ASSERT_TRUE(RunUntil(lobby, "ExitCasinoView.Show")) << LogText();
            Settle(lobby);
            EXPECT_EQ(testenv::Count(LogText(), "LobbyViews: the exit question shows"), 1u) << LogText();
            Press(lobby, platform::VK_RETURN);
            ASSERT_TRUE(RunUntil(lobby, "ExitCasinoView.Closed NO")) << LogText();
            Step(lobby);
            EXPECT_TRUE(hosttest::LoginOverLobby(Keep("stayed"))) << "stayed.png";
            Press(lobby, platform::VK_RETURN);
            ExpectCasinoLobby(lobby);
            break;
        }
        size_t asked = 1, shown = 1;
        if (row.end != End::kAsked) {
            asked += delivered.Count("ExitCasinoView.Show");
            shown += testenv::Count(LogText(), "LobbyViews: the exit question shows");
            Queue(Act::kExit);
        }
        LeaveByYes(lobby, asked, shown);
        const std::string log = LogText();
        EXPECT_EQ(log.find("secret1"), std::string::npos) << "the password is never logged";
    });
}

INSTANTIATE_TEST_SUITE_P(Pairs, LogInDialogPairTest, ::testing::ValuesIn(kPairRows),
                         [](const ::testing::TestParamInfo<PairRow>& info) {
                             return std::string(ActName(info.param.first)) + "Then" + ActName(info.param.second);
                         });

// The window closed while the lobby starts: the exit question asks, and
// stays in front when the log-in dialog comes; No gives the dialog, with the
// keys in the user name.
TEST_F(HostLeaveTest, TheExitQuestionAskedBeforeTheLogInDialogStaysInFrontOfIt) {
    InHost([&](host::Lobby& lobby) {
        Queue(Act::kExit);
        ASSERT_TRUE(RunUntil(lobby, "ExitCasinoView.Show")) << LogText();
        ASSERT_TRUE(RunUntil(lobby, "Lobby.ChoosePlay")) << LogText();
        Settle(lobby, 5);
        EXPECT_EQ(Keep("question").At(570, 380) & 0xFFFFFFu, kQuestionGround) << "question.png";
        Press(lobby, platform::VK_RETURN);
        ASSERT_TRUE(RunUntil(lobby, "ExitCasinoView.Closed NO")) << LogText();
        Step(lobby);
        EXPECT_TRUE(hosttest::LoginOverLobby(Keep("asked"))) << "asked.png";
        Type(lobby, "alice");
        Press(lobby, platform::VK_TAB);
        Type(lobby, "secret1");
        Press(lobby, platform::VK_RETURN);
        ExpectCasinoLobby(lobby);
        Queue(Act::kExit);
        LeaveByYes(lobby, 2, 2);
    });
}

// The start-up fails while the log-in dialog waits for the casino (the
// kit's section "Online" names a component that is not there): the notice
// that tells why stands in front, in place of the waiting dialog, and its
// OK ends the host.
TEST_F(HostLeaveTest, AStartUpThatFailsWhileTheDialogWaitsTellsWhyInFrontOfIt) {
    std::string components = testenv::ReadFile("xrs/config_lobby.xrs");
    const std::string online = "{ = Online\n";
    ASSERT_NE(components.find(online), std::string::npos);
    components.insert(components.find(online) + online.size(), " Missing = missing.dll\n");
    testenv::WriteFile("xrs/config_lobby.xrs", components);
    InHost([&](host::Lobby& lobby) {
        ASSERT_NO_FATAL_FAILURE(TypeAccount(lobby));
        Press(lobby, platform::VK_RETURN);
        ASSERT_TRUE(RunUntil(lobby, "Lobby.StartFailed")) << LogText();
        ASSERT_TRUE(RunToTheEnd(lobby)) << LogText();
        ASSERT_TRUE(lobby.StartFailed());
        ASSERT_TRUE(lobby.TellingWhy());
        EXPECT_EQ(Keep("told").At(570, 380) & 0xFFFFFFu, kQuestionGround) << "told.png: the notice in front";
        // OK is the notice's Return.
        QueueKey(platform::VK_RETURN);
        Pump();
        bool telling = true;
        for (int i = 0; i < 20 && telling; ++i) {
            xHandler();
            telling = lobby.TellingWhy();
        }
        EXPECT_FALSE(telling) << "the notice's OK ends the host\n" << LogText();
    });
}

// How the person answers the log-in dialog on the way to a state.
enum class Route {
    kPractice,         // Play for practice
    kAccount,          // Log in; the casino accepts the account
    kRefused,          // Log in; the casino refuses it, and the dialog asks again
    kPracticeInstead,  // Log in, and Play for practice while it waits
};

// What the person does in the state: the window's close, "Play for
// practice" in the log-in dialog, the lobby's Exit button, or Escape in the
// lobby (its Exit's key).
enum class Try { kClose, kPractice, kExitButton, kEscape };

struct StateRow {
    const char* name;  // the test's name
    const char* state;
    Route route;
    Try attempt;
};

void PrintTo(const StateRow& row, std::ostream* out) { *out << row.name; }

// Every state of the kit's flow that the person meets when the log-in
// dialog asks, at least once: the window's close, "Play for practice"
// wherever the dialog asks (before the choice, while the casino is asked
// for, after a refusal), the Exit button where the lobby shows before it is
// up and the dialog has gone (practice chosen, or the casino's
// acceptance).
const StateRow kStateRows[] = {
    {"StartingClose", "Starting", Route::kPractice, Try::kClose},
    {"LoadingClose", "Loading", Route::kPractice, Try::kClose},
    {"UpdatingClose", "Updating", Route::kPractice, Try::kClose},
    {"ChoosingClose", "Choosing", Route::kPractice, Try::kClose},
    {"ChoosingPractice", "Choosing", Route::kPractice, Try::kPractice},
    {"ComponentsExit", "Components", Route::kPractice, Try::kExitButton},
    {"ComponentsEscape", "Components", Route::kPractice, Try::kEscape},
    {"ConnectLocalClose", "ConnectLocal", Route::kPractice, Try::kClose},
    {"LoggingInExit", "LoggingIn", Route::kPractice, Try::kExitButton},
    {"PracticeLoggedInClose", "LoggedIn", Route::kPractice, Try::kClose},
    {"PracticeLobbyClose", "Lobby", Route::kPractice, Try::kClose},
    {"OnlineClose", "Online", Route::kAccount, Try::kClose},
    {"OnlinePractice", "Online", Route::kAccount, Try::kPractice},
    {"ConnectRemoteClose", "ConnectRemote", Route::kAccount, Try::kClose},
    {"ConnectRemotePractice", "ConnectRemote", Route::kAccount, Try::kPractice},
    {"LoggingInOnlineClose", "LoggingInOnline", Route::kAccount, Try::kClose},
    {"LoggingInOnlinePractice", "LoggingInOnline", Route::kAccount, Try::kPractice},
    {"OnlineLoggedInExit", "LoggedIn", Route::kAccount, Try::kExitButton},
    {"OnlineLoggedInEscape", "LoggedIn", Route::kAccount, Try::kEscape},
    {"CasinoLobbyClose", "Lobby", Route::kAccount, Try::kClose},
    {"RefusedLobbyPractice", "Lobby", Route::kRefused, Try::kPractice},
    {"PracticeInsteadExit", "PracticeInstead", Route::kPracticeInstead, Try::kExitButton},
};

// The flow held in each state: the state engine's step mode holds every
// transition until the test lets it go ("State.NextStep").
class FlowStateLeaveTest : public HostLeaveTest, public ::testing::WithParamInterface<StateRow> {
protected:
    static std::string Current() {
        return lobbyrun::states::StateHandlerTestPeer::Current(lobbyrun::states::StateHandler::Instance());
    }
    // Lets a held transition go; false when none is held.
    bool LetGo() {
        if (!lobbyrun::states::StateHandlerTestPeer::WaitsForStep(lobbyrun::states::StateHandler::Instance()))
            return false;
        const auto held = std::find_if(delivered.seen.rbegin(), delivered.seen.rend(), [](const std::string& text) {
            return text.rfind("State.Debug WaitingForStep ", 0) == 0;
        });
        const std::string kind = held == delivered.seen.rend() ? "Transition" : held->substr(held->rfind(' ') + 1);
        msgcoord::Message next("State.NextStep");
        next.AddArgument(kind);
        msgcoord::Coordinator::Instance().SendAsync(next);
        return true;
    }
    // Frames, letting every held transition go and answering the log-in
    // dialog as the route says, until the flow is in the state (at most
    // 2000 frames, stopping early at the end of the lobby).
    bool ReachState(host::Lobby& lobby, const StateRow& row) {
        bool answered = false, stopped = false;
        for (int i = 0; i < 2000 && !ended; ++i) {
            const std::string current = Current();
            if (current == row.state) return true;
            if (current == "Choosing" && delivered.Count("Lobby.ChoosePlay") && !answered) {
                answered = true;
                Step(lobby);
                if (row.route == Route::kPractice) {
                    Press(lobby, platform::VK_ESCAPE);
                } else {
                    Type(lobby, "alice");
                    Press(lobby, platform::VK_TAB);
                    Type(lobby, "secret1");
                    Press(lobby, platform::VK_RETURN);
                }
                continue;
            }
            if (row.route == Route::kPracticeInstead && current == "LoggingInOnline" && !stopped) {
                stopped = true;
                Press(lobby, platform::VK_ESCAPE);
                continue;
            }
            LetGo();
            Step(lobby);
        }
        return Current() == row.state;
    }
    // Lets the flow go on (every held transition let go) until the lobby is
    // up (lobbies: the times in this run, this one included).
    bool LetGoToTheLobby(host::Lobby& lobby, size_t lobbies) {
        for (int i = 0; i < 2000 && !ended && delivered.Count("Lobby.Init") < lobbies; ++i) {
            LetGo();
            Step(lobby);
        }
        return delivered.Count("Lobby.Init") >= lobbies;
    }
};

TEST_P(FlowStateLeaveTest, ThePersonCanLeaveAndPlayForPracticeInEveryState) {
    const StateRow row = GetParam();
    refuse = row.route == Route::kRefused;
    InHost([&](host::Lobby& lobby) {
        for (const char* text : {"State.EnableDebug", "State.EnableStepMode"})
            msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(text));
        ASSERT_TRUE(ReachState(lobby, row)) << "in " << Current() << "\n" << LogText();
        Settle(lobby, 5);
        ASSERT_EQ(Current(), row.state) << "the flow is held there";
        switch (row.attempt) {
        case Try::kClose:
            Queue(Act::kExit);
            LeaveByYes(lobby);
            return;
        case Try::kExitButton:
        case Try::kEscape:
            // The dialog has gone (practice, or the casino's acceptance).
            ASSERT_EQ(testenv::Count(LogText(), "LoginDialog: the player "), 1u) << LogText();
            if (row.attempt == Try::kEscape) {
                Press(lobby, platform::VK_ESCAPE);
            } else {
                Click(lobby, 700, 550);
            }
            LeaveByYes(lobby);
            return;
        case Try::kPractice: {
            const size_t lobbies = delivered.Count("Lobby.Init") + 1;
            Press(lobby, platform::VK_ESCAPE);
            ASSERT_TRUE(LetGoToTheLobby(lobby, lobbies)) << "in " << Current() << "\n" << LogText();
            ExpectPracticeLobby(lobby, lobbies);
            Queue(Act::kExit);
            LeaveByYes(lobby);
            return;
        }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(States, FlowStateLeaveTest, ::testing::ValuesIn(kStateRows),
                         [](const ::testing::TestParamInfo<StateRow>& info) { return info.param.name; });

}  // namespace
