// The lobby core as the client program drives it: headless (memory windows,
// the renderer, the manual clock), its sounds through SDL's "disk" audio
// driver, the flow and the brand's files of a small fixture. Each test runs
// in a child process of its own: the lobby's singletons live until exit.
#include "lobbyrun/business/casinobusiness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/device/miles.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/render/render.h"
#include "basekit/resources/languagehandler.h"
#include "lobbykit/browser/messageallowlist.h"
#include "lobbykit/browser/urltomessageconverter.h"
#include "lobbykit/business/chat/playerchat.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/sound/soundplayer.h"
#include "lobbykit/tasks/taskmanager.h"
#include "lobbyrun/tasks/taskfactoryhandler.h"
#include "platform/window.h"
#include "tests/common/inchild.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/languagepeer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/lobbyrun/peers.h"
#include "tests/support/guibench.h"
#include "tests/support/headlesslobby.h"
#include "tests/support/prosodypeer.h"
#include "tests/support/soundfixtures.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"

namespace {

using lobbyrun::CasinoBusiness;
using Messages = std::vector<std::string>;

// The flow: the common half first, then the lobby's half, then the lobby's
// components and the lobby itself.
const char* const kCasinoFlow = R"({ = Conditions
}
{ = States
 InitialState = Starting
 { = State, Starting
  { = Command
   { = OnEnter
    Message = CasinoBusiness.InitCommon
   }
  }
  { = Transition
   TargetState = Loading
   { = Condition
    Message = CasinoBusiness.InitCommon.Done
   }
  }
 }
 { = State, Loading
  { = Command
   { = OnEnter
    Message = CasinoBusiness.Init
   }
  }
  { = Transition
   TargetState = Lobby
   { = Condition
    Message = CasinoBusiness.Init.Done
   }
  }
 }
 { = State, Lobby
  { = Command
   { = OnEnter
    Message = "TaskHandler.Setup Lobby"
   }
  }
 }
}
)";

// A flow that starts nothing.
const char* const kQuietFlow = "{ = States\n InitialState = Idle\n { = State, Idle\n }\n}\n";

// Samples per second of the fixture's sound files. The driver may play at another rate, which the
// sound test asks for separately.
constexpr uint32_t kRate = 22050;

// Every message delivered, in order; "ERROR" lines counted apart.
class Recorder : public msgcoord::Subscriber {
public:
    // Listens from its construction on, so it must be made before the business whose first
    // messages a test wants to compare.
    Recorder() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override {
        // Counted only, so that an error report does not upset the exact message lists the tests
        // compare.
        if (message.Name() == "ERROR") {
            ++errors;
            return;
        }
        seen.push_back(message.ToString());
    }
    // Hands over what was recorded and leaves the record empty, so each call returns just the
    // messages since the one before.
    Messages Take() {
        Messages taken;
        taken.swap(seen);
        return taken;
    }
    Messages seen;
    int errors = 0;
};

// SetUp lays out a small brand in the test's folder, and InLobby then runs the test's body in a
// child process with fresh singletons and a Recorder. Inside the body, Send queues a message,
// Frame moves the manual clock and delivers what is queued, and Take gives the messages to
// compare. A body has to run frames to get an answer, since nothing is delivered between them.
class CasinoBusinessTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        namespace fs = std::filesystem;
        const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
        // The brand's files come first, because the small ones written below replace some of them
        // under the same names.
        fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand" / "xrs", "xrs", options);
        fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand" / "language", "language", options);
        testenv::WriteFile("xrs/config_casino_conditions.xrs", kCasinoFlow);
        // Names the one component to load; a test finds its task later as "TaskA".
        testenv::WriteFile("xrs/config_lobby.xrs", "{ = Lobby\n TaskA = lobbycomponenta.dll\n}\n");
        testenv::WriteFile("xrs/string_gui.xrs",
                           "{ = GlobalStrings\n CONST_CONFIG_CASINO_APPNAME = \"Casino Dem\xC3\xB6\"\n}\n");
        testenv::WriteFile("xrs/string_games.xrs", "{ = GlobalStrings\n STR_GAMES = Games\n}\n");
        testenv::WriteFile("xrs/string_customer.xrs", "{ = GlobalStrings\n STR_CUSTOMER = Customer\n}\n");
        testenv::WriteFile("xrs/string_language.xrs", "{ = GlobalStrings\n STR_LANGUAGE = English\n}\n");
        testenv::WriteFile("xrs/gui_casino_sounddef.xrs", "{ = SoundDefines\n GUI_LOBBY_CLICK = sounds/click.wav\n}\n");
        testenv::WriteFile("games.xrs", "{ = Game\n  name = Wheel\n  module = wheel.so\n  id = 7\n}\n");
        testenv::WriteFile("modstatus.lst", "modstatus = Wheel, 1\n");
        std::filesystem::create_directories("sounds");
        // The three sounds differ in pitch and length, so a recording tells which of them was
        // played: the end sounds are 0.1 s of 1000 Hz and 0.3 s of 500 Hz.
        Tone("sounds/click.wav", 300, 0.05);
        Tone("sounds/end.wav", 1000, 0.1);
        Tone("sounds/end2.wav", 500, 0.3);
    }

    // Runs the body in a child with the lobby's singletons made afresh,
    // the configuration changed by the replacements ("KEY = value" lines).
    // With exitNormally the child ends through exit(), as the program does.
    void InLobby(const std::function<void()>& body, const std::vector<std::string>& settings = {},
                 bool exitNormally = false) {
        // The change is made in the test's own folder and stays there, so a second InLobby call in
        // the same test starts from the settings of the first.
        std::string config = testenv::ReadFile("xrs/config_common_main.xrs");
        for (const std::string& line : settings) {
            const std::string key = line.substr(0, line.find(' '));
            // The space before the key and the " =" after it make the match exact: "LOBBY_END"
            // does not hit the line of "LOBBY_END2".
            const size_t at = config.find(" " + key + " =");
            // A key that the brand's file lacks fails the test here, before any child is started;
            // a setting can be replaced but not added.
            ASSERT_NE(at, std::string::npos) << key;
            // Replaces from the key up to the line break, which stays. The indentation before the
            // key is kept too.
            config.replace(at + 1, config.find('\n', at) - at - 1, line);
        }
        testenv::WriteFile("xrs/config_common_main.xrs", config);
        // The file is written by now, so the child reads the new settings. What the body changes
        // in memory ends with the child; only files remain for the test to look at afterwards.
        InChild([&] {
            testenv::UseHeadlessLobbyEnvironment(Dir());
            // The child begins with whatever state the singletons already had in the test program,
            // so each one is put back to its beginning before the body uses it.
            common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
            LanguageHandlerTestPeer::Reset(LanguageHandler::Instance());
            lobbyrun::taskfactory::TaskFactoryHandlerTestPeer::Clear(
                lobbyrun::taskfactory::TaskFactoryHandler::Instance());
            lobbyrun::taskfactory::TaskHandlerTestPeer::Reset(lobbyrun::taskfactory::TaskHandler::Instance());
            lobbyrun::condition::ConditionHandlerTestPeer::Reset(lobbyrun::condition::ConditionHandler::Instance());
            lobbyrun::states::StateHandlerTestPeer::Reset(lobbyrun::states::StateHandler::Instance());
            common::ConnectionTestPeer::Reset(common::Connection::Instance());
            common::PlayerTestPeer::Reset(common::Player::Instance());
            // Made after the resets and before the body, so it hears the business from its very
            // first message. In the parent process this pointer stays null.
            recorder = std::make_unique<Recorder>();
            body();
        }, exitNormally);
    }

    static void Tone(const std::string& name, double hz, double seconds) {
        // The length is given in samples: 0.1 s at 22,050 per second makes 2,205 of them.
        testenv::WriteFile(name, testenv::MonoWave(testenv::Sine(hz, kRate, static_cast<uint32_t>(kRate * seconds),
                                                                 12000),
                                                   kRate));
    }

    // One frame of the client program: time passes, the application frame,
    // the messages delivered and the alarms fired, then the lobby core.
    bool Frame(CasinoBusiness& business, uint32_t ms = 10) {
        // The clock moves first, so that the tick made next carries the new time. Messages are
        // delivered twice, the second time for those the alarms have just sent, so the lobby
        // core's Tick comes after both. The result is that Tick's own: true when the loop is to
        // end.
        clock.Advance(ms);
        ::Tick now(true);
        now.Update();
        xHandler();
        Deliver();
        timer::Timer::Instance().Tick(now);
        Deliver();
        return business.Tick();
    }
    static void Deliver() {
        // A handler may send further messages. The repeated passes let a chain of such answers run
        // through within one frame instead of one link per frame.
        for (int pass = 0; pass < 20; ++pass) msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // Takes the text as a command line, the name first and the arguments after it, and only queues
    // the message; the next Frame or Deliver hands it out.
    static void Send(const std::string& text) {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message::CommandLineToMessage(text));
    }
    // Runs frames until the message was delivered (at most 100).
    bool RunUntil(CasinoBusiness& business, const std::string& text) {
        // At most 100 frames of 10 ms, one second on the manual clock. The text must equal the
        // whole message with its arguments. The record is not cleared here, so a message that came
        // earlier counts at once; call Take first to wait for a new one.
        for (int i = 0; i < 100; ++i) {
            if (std::find(recorder->seen.begin(), recorder->seen.end(), text) != recorder->seen.end()) return true;
            Frame(business);
        }
        return false;
    }
    // Started up to the lobby, with nothing recorded.
    void StartUp(CasinoBusiness& business) {
        // A failed ASSERT leaves this helper only, and the calling test goes on after it.
        ASSERT_TRUE(business.Init());
        ASSERT_TRUE(RunUntil(business, "TaskHandler.Setup.Done")) << LogText();
        recorder->Take();
    }
    bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }

    std::unique_ptr<Recorder> recorder;
};

TEST_F(CasinoBusinessTest, StartsUpThroughBothHalvesToTheLobby) {
    InLobby([&] {
        // Set before the business exists, since the start-up carries the switch over into
        // glb->presetServers, which is checked below.
        common::InitParams::Instance().presetServers = true;
        CasinoBusiness business;
        ASSERT_TRUE(business.Init());
        // A validation that ends before the lobby's half starts the web
        // runtime first; the lobby's half starts it again, harmlessly.
        Send("Downloader.ValidatingEnded 0");
        ASSERT_TRUE(RunUntil(business, "TaskHandler.Setup.Done")) << LogText();
        // The full list in its order, so an extra message fails as well as a missing one. Each
        // "Done" is the condition on which the flow enters its next state: InitCommon.Done leads
        // to Loading, whose command is CasinoBusiness.Init, and Init.Done leads to Lobby, which
        // sets up the tasks.
        EXPECT_EQ(recorder->Take(), (Messages{"CasinoBusiness.InitCommon", "Downloader.ValidatingEnded 0",
                                              "CasinoBusiness.InitCommon.Done", "CasinoBusiness.Init",
                                              // the tournament business, made now
                                              "ExtMessages.AddIgnore TournamentInfo.Ctrl.SetText "
                                              "TournamentInfo.Ctrl.SetTextColor TournamentInfo.Ctrl.Hide "
                                              "TournamentInfo.Ctrl.Show TournamentInfo.Ctrl.Size "
                                              "TournamentInfo.Ctrl.Move TournamentInfo.SetSize",
                                              "ServerClock.Request", "CasinoBusiness.Init.Done",
                                              "TaskHandler.Setup Lobby",
                                              "TestComponent.RegisterTasks lobbycomponenta",
                                              "TaskHandler.Setup.Done"}));
        // The stand-in browser: logged, and the start-up went on.
        EXPECT_TRUE(Logged("OnInit: Failed to init LibCef."));
        // The title is the fixture's CONST_CONFIG_CASINO_APPNAME; its last letter is two bytes of
        // UTF-8 and must arrive unchanged.
        EXPECT_EQ(platform::GetWindowText(sglb->mainWindow), "Casino Dem\xC3\xB6");
        EXPECT_EQ(glb->presetServers, 1);
        // The built-in factories, and the component's task.
        auto& factories = lobbyrun::taskfactory::TaskFactoryHandler::Instance();
        // A created task belongs to the caller, who deletes it.
        for (const char* name : {"DynamicResourceStrings", "FilemapClient", "URLDispatcher"}) {
            common::Task* task = factories.Create(name);
            EXPECT_NE(task, nullptr) << name;
            delete task;
        }
        EXPECT_TRUE(common::TaskManager::Instance().TaskExist("TaskA"));
    });
}

TEST_F(CasinoBusinessTest, InitFailsOnlyOnARequiredStringFile) {
    struct Case {
        const char* missing;
        bool result;
    };
    // All four files are reported in the log when they are missing, but the language file alone
    // does not make Init fail.
    for (const Case& c : {Case{"xrs/string_gui.xrs", false}, Case{"xrs/string_games.xrs", false},
                          Case{"xrs/string_customer.xrs", false}, Case{"xrs/string_language.xrs", true}}) {
        SCOPED_TRACE(c.missing);
        // The text is kept and written back after the child has ended, so that exactly one file is
        // missing in each round.
        const std::string kept = testenv::ReadFile(c.missing);
        std::filesystem::remove(c.missing);
        InLobby([&] {
            CasinoBusiness business;
            EXPECT_EQ(business.Init(), c.result);
            EXPECT_TRUE(Logged(std::string("Init: Failed to load (") + c.missing + ")")) << LogText();
        });
        testenv::WriteFile(c.missing, kept);
    }
}

TEST_F(CasinoBusinessTest, AFailingSoundPlayerEndsTheLobbysHalf) {
    InLobby([&] {
        CasinoBusiness business;
        ASSERT_TRUE(business.Init());
        // Comes after the business's Init and before any frame: the lobby's half starts the sound
        // player only when its message is delivered, and then finds it already started.
        ASSERT_TRUE(common::SoundPlayer::Instance().Init());  // a second Init fails
        ASSERT_TRUE(RunUntil(business, "CasinoBusiness.Init.Failed")) << LogText();
        // Further frames give a start-up that wrongly went on the time to show itself.
        for (int i = 0; i < 5; ++i) Frame(business);
        const Messages seen = recorder->Take();
        // Compares from "CasinoBusiness.Init" to the end of the record, so nothing may follow the
        // failure. If that message never came, the part is empty and the comparison fails.
        EXPECT_EQ(std::vector<std::string>(std::find(seen.begin(), seen.end(), "CasinoBusiness.Init"), seen.end()),
                  (Messages{"CasinoBusiness.Init", "CasinoBusiness.Init.Failed"}));
        EXPECT_TRUE(Logged("OnInit: Failed to init SoundPlayer."));
    });
}

TEST_F(CasinoBusinessTest, ACloseRequestClosesTheInnermostViewOrOpensTheExitDialogue) {
    struct Case {
        const char* name;
        Messages before;  // delivered before the close request
        bool playing;
        Messages published;
    };
    // The rows fix which view answers when several are open. A tournament view over the table
    // selection is closed itself, but a return view over the table selection leaves the game lobby
    // instead. Before "Lobby.Init" or during a game nothing is published.
    const Case cases[] = {
        {"before the lobby", {}, false, {}},
        {"in a game", {"Lobby.Init"}, true, {}},
        {"plain lobby", {"Lobby.Init"}, false, {"ExitCasinoView.Show"}},
        {"both lobbies", {"Lobby.Init", "TableSelectionView.Open", "TournamentView.Show"}, false,
         {"TournamentView.Close"}},
        {"game lobby", {"Lobby.Init", "TableSelectionView.Open", "ReturnFromGameView.Show"}, false,
         {"CasinoMenu.ExitLobby"}},
        {"return from game", {"Lobby.Init", "ReturnFromGameView.Show"}, false, {"ReturnFromGameView.Close"}},
        {"views closed again",
         {"Lobby.Init", "TableSelectionView.Open", "TournamentView.Show", "TableSelectionView.Close",
          "TournamentView.Close", "ReturnFromGameView.Show", "ReturnFromGameView.Close"},
         false,
         {"ExitCasinoView.Show"}},
    };
    // The idle flow sends no messages of its own, so what is recorded after the close request is
    // the answer to it.
    testenv::WriteFile("xrs/config_casino_conditions.xrs", kQuietFlow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InLobby([&] {
            CasinoBusiness business;
            for (const std::string& text : c.before) Send(text);
            common::Player::Instance().SetPlaying(c.playing);
            // Delivers the messages that open and close the views; the Take after it drops them
            // from the record.
            Frame(business);
            recorder->Take();
            // The user closes the window.
            ASSERT_TRUE(platform::PostMessage(sglb->mainWindow, platform::WM_CLOSE, 0, 0));
            // Two frames give the window message time to become "UserWantToQuit" and the answer to
            // that time to be delivered.
            Frame(business);
            Frame(business);
            Messages published = recorder->Take();
            // Stops here on an empty record, because front() and erase() below need an element.
            ASSERT_FALSE(published.empty());
            EXPECT_EQ(published.front(), "UserWantToQuit");
            published.erase(published.begin());
            EXPECT_EQ(published, c.published);
            // Answered: the next request is reported again; ignored: it stays.
            EXPECT_EQ(xDoUserWantToQuit(), c.published.empty() ? 1 : 0);
        });
    }
}

// One business goes through a restart request and then a shut-down request. For both, the frame
// that delivers the request still answers false and the next one answers true.
TEST_F(CasinoBusinessTest, RestartAndShutDownEndTheLoopOnce) {
    InLobby(
        [&] {
            CasinoBusiness business;
            StartUp(business);
            common::SoundPlayer::Instance().Enable(true);
            // Without an open driver the silence checked after the restart would prove nothing.
            ASSERT_TRUE(CMiles::IsDriverOpen());

            Send("Application.Restart");
            EXPECT_FALSE(Frame(business));
            EXPECT_TRUE(Frame(business));
            EXPECT_TRUE(business.MustRestart());
            // Gives an end sound that was started by mistake some frames to reach the output file.
            for (int i = 0; i < 20; ++i) Frame(business);
            EXPECT_FALSE(testenv::FindSound(testenv::ReadSoundOutput("out.raw")).any) << "a restart plays no end sound";

            Send("Application.ShutDown");
            EXPECT_FALSE(Frame(business));
            EXPECT_TRUE(Frame(business));
            // The end sounds (0.1 s of 1000 Hz, 0.3 s of 500 Hz), the longer
            // one heard whole: waited for until both are written and a tenth
            // of a second after them (on a busy machine the mixer may write
            // a pause between them). The deadline is a guard only.
            const uint32_t rate = static_cast<uint32_t>(CMiles::GetRate() ? CMiles::GetRate() : 44100);
            // Measured on the real clock, because the audio driver writes in real time while the
            // test's own clock stands still.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (;;) {
                const testenv::Heard h = testenv::FindSound(testenv::ReadSoundOutput("out.raw"));
                // The longer sound lasts 0.3 s; asking for 0.29 s leaves room for quiet samples at
                // its edges. At a rate of 44,100 that is 12,789 of 13,230 samples.
                const bool whole = h.any && h.last - h.first + 1 >= 0.29 * rate && h.total > h.last + kRate / 10;
                if (whole || std::chrono::steady_clock::now() > deadline) break;
                std::this_thread::yield();
                // A frame of 0 ms keeps the lobby running without moving the manual clock, however
                // often the loop goes round.
                Frame(business, 0);
            }
            business.Exit();  // the last sound object closes the driver, which flushes the file
            const std::string raw = testenv::ReadSoundOutput("out.raw");
            const testenv::Heard h = testenv::FindSound(raw);
            ASSERT_TRUE(h.any);
            // The output holds two 16-bit channels side by side, so sample number first begins at
            // value 2 * first.
            const auto* pcm = reinterpret_cast<const int16_t*>(raw.data()) + 2 * h.first;
            EXPECT_GE(h.last - h.first + 1, 0.29 * rate);
            // Starts at the second channel and steps by 2 to stay in it. A quarter of a second
            // covers most of the 0.3 s sound, and the range of 250 to 750 Hz takes in the 500 Hz
            // tone but not the 1000 Hz one.
            EXPECT_NEAR(testenv::Frequency(pcm + 1, rate / 4, 2, rate), 500, 250);
        },
        {"LOBBY_END = \"sounds/end.wav\"", "LOBBY_END2 = \"sounds/end2.wav\""});
}

TEST_F(CasinoBusinessTest, ASavedScreenIsTheRenderersBitmapAndIsAlwaysAnswered) {
    testenv::WriteFile("xrs/config_casino_conditions.xrs", kQuietFlow);
    InLobby([&] {
        CasinoBusiness business;
        Rgb grey(0x40, 0x80, 0xC0);
        // Fills the picture with a colour other than black, so that a file of nothing but zeros
        // would fail the comparison below.
        Render::Instance().ClearScreen(grey);
        // Three requests: one that works, one into a folder that does not exist, and one without a
        // path.
        Send("Duruvi.SaveScreen shot.bmp");
        Send("Duruvi.SaveScreen nofolder/shot.bmp");
        Send("Duruvi.SaveScreen");
        Frame(business);
        Frame(business);
        Messages seen = recorder->Take();
        // The request that could not be saved gets the same answer as the one that was, so whoever
        // asked does not wait in vain. Without a path there is nothing to name in an answer, and
        // only the log tells of it.
        EXPECT_EQ(seen, (Messages{"Duruvi.SaveScreen shot.bmp", "Duruvi.SaveScreen nofolder/shot.bmp",
                                  "Duruvi.SaveScreen", "CasinoBusiness.ScreenSaved shot.bmp",
                                  "CasinoBusiness.ScreenSaved nofolder/shot.bmp"}));
        EXPECT_TRUE(Logged("OnRequestSaveScreen: could not save the screen to (nofolder/shot.bmp)"));
        EXPECT_TRUE(Logged("OnRequestSaveScreen no filepath argument"));

        const std::string bmp = testenv::ReadFile("shot.bmp");
        // A header of 54 bytes (14 for the file and 40 for the picture), then 1,920,000 bytes of
        // pixels. At four bytes a pixel the rows need no padding.
        ASSERT_EQ(bmp.size(), 54u + 800u * 600u * 4u);
        // Bytes not listed are zero and are compared as well. The numbers have their low byte
        // first: 0x0320 is 800, and 0xFFFFFDA8 is -600.
        const uint8_t header[54] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                    0x20, 0x03, 0, 0,                      // 800 wide
                                    0xA8, 0xFD, 0xFF, 0xFF,                // -600 high: top-down
                                    1, 0, 32, 0};
        EXPECT_EQ(std::memcmp(bmp.data(), header, sizeof header), 0);
        // Top-down rows lie in the same order as in the back buffer, so both can be compared as
        // one block.
        EXPECT_EQ(std::memcmp(bmp.data() + 54, Render::Instance().GetBackBuffer(), 800u * 600u * 4u), 0);
    });
}

TEST_F(CasinoBusinessTest, PagesAndOutsideProcessesCannotSaveTheScreen) {
    testenv::WriteFile("xrs/config_casino_conditions.xrs", kQuietFlow);
    InLobby([&] {
        CasinoBusiness business;
        common::MessageAllowList& allowed = common::MessageAllowList::Instance();
        // The name is refused even to the program's own call. The prefix on the next line is
        // accepted, and still does not let this name through.
        EXPECT_FALSE(allowed.Allow("Duruvi.SaveScreen"));
        ASSERT_TRUE(allowed.AllowPrefix("Duruvi."));
        EXPECT_FALSE(common::URLToMessageConverter::ConvertAndDispatch("message://Duruvi.SaveScreen?page.bmp"));
        // Two frames, as in the test above where the file does get written, so the checks that
        // follow do not merely come too early.
        Frame(business);
        Frame(business);
        EXPECT_FALSE(std::filesystem::exists("page.bmp"));
        // Looks for the name anywhere in a message, so neither the request nor its "ScreenSaved"
        // answer may have been delivered.
        for (const std::string& m : recorder->Take()) EXPECT_EQ(m.find("SaveScreen"), std::string::npos) << m;
    });
}

TEST_F(CasinoBusinessTest, ShutDownThenExitTwice) {
    InLobby([&] {
        // Held by pointer so that the test can choose the moment of destruction, which runs Exit a
        // second time.
        auto business = std::make_unique<CasinoBusiness>();
        StartUp(*business);
        Send("Application.ShutDown");
        EXPECT_FALSE(Frame(*business));
        EXPECT_FALSE(business->MustRestart());
        // Turned on so that the check after Exit shows that Exit turned it off.
        Render::Instance().EnableFlipScreen(true);
        business->Exit();
        EXPECT_FALSE(Render::Instance().IsFlipEnabled());
        // The component's task, which the start-up made, is gone after Exit.
        EXPECT_FALSE(common::TaskManager::Instance().TaskExist("TaskA"));
        EXPECT_TRUE(std::filesystem::exists("xrs/config_casino_settings.xrs"));
        business.reset();  // Exit again
        EXPECT_FALSE(Render::Instance().IsFlipEnabled());
        EXPECT_TRUE(std::filesystem::exists("xrs/config_casino_settings.xrs"));
    });
}

TEST_F(CasinoBusinessTest, WithoutTheSaveSwitchesTheRememberedLogInIsForgotten) {
    // Both switches change together. The second round finds the same keys in the file the first
    // one wrote and replaces TRUE by FALSE.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "forgotten");
        const char* flag = keep ? "TRUE" : "FALSE";
        InLobby(
            [&] {
                common::Player& player = common::Player::Instance();
                // The player uses the registry path of the configuration, so the name and password
                // stored here lie where the lobby's common half will look for them.
                player.Init("USD", "en", "demo", common::ConfigMainXrs::Instance().GetRegistryPath(), "Demo");
                ASSERT_TRUE(player.SetStoredUsername("alice"));
                ASSERT_TRUE(player.SetStoredPassword("secret"));
                CasinoBusiness business;
                // Init is not called here; the frames alone bring the flow to the end of the
                // common half, and by then the stored log-in must have been kept or cleared.
                ASSERT_TRUE(RunUntil(business, "CasinoBusiness.InitCommon.Done")) << LogText();
                EXPECT_EQ(player.GetStoredUsername(), keep ? "alice" : "");
                EXPECT_EQ(player.GetStoredPassword(), keep ? "secret" : "");
            },
            {std::string("USE_LOGIN_SAVE_PASSWORD_CONTROL = ") + flag,
             std::string("USE_LOGIN_SAVE_USERNAME_CONTROL = ") + flag});
    }
}

// The chat connected to its server ends with the lobby, before the
// process ends: the program's own way out (shut-down, Exit, the lobby core
// gone, exit()) neither crashes nor leaks, with gloox's objects made on the
// chat thread.
TEST_F(CasinoBusinessTest, TheLobbyEndsTheConnectedChatBeforeTheProcessExits) {
    // Runs in the test's process and not in the child, so the server outlives the lobby that is
    // connected to it.
    testxmpp::Prosody prosody;
    const std::string folder = std::filesystem::absolute("prosody").string();
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(prosody.Start(folder, {{"bob", "localhost", "kzq_marker_empty"}})) << prosody.Error();
    // OpenSSL takes its trusted certificates from this variable. It is set before the child
    // starts, so that the child inherits it.
    setenv("SSL_CERT_FILE", prosody.CaFile().c_str(), 1);
    const uint16_t port = prosody.StartTlsPort();
    // Called with exitNormally, so the child leaves through exit(), which also destroys the static
    // objects. A chat thread still running at that point would use objects that are already gone.
    InLobby(
        [&] {
            auto business = std::make_unique<CasinoBusiness>();
            StartUp(*business);
            common::PlayerChat& chat = common::PlayerChat::Instance();
            chat.Connect("localhost", port, "bob", "abc");
            // The network's own time, at most 20 s.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The server answers in real time, so this wait is bounded by the real clock, with a
            // short pause per frame that leaves the other threads time to run.
            while (!chat.IsLoggedIn() && std::chrono::steady_clock::now() < end) {
                Frame(*business);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_TRUE(chat.IsLoggedIn()) << LogText() << prosody.Log();
            Send("Application.ShutDown");
            EXPECT_FALSE(Frame(*business));
            // Exit itself has to end the chat: both checks come after it and before the business
            // is destroyed.
            business->Exit();
            EXPECT_FALSE(chat.IsActive());
            EXPECT_FALSE(chat.IsLoggedIn());
            business.reset();  // Exit again
        },
        {}, true);
    // The variable would otherwise stay set for later tests in this process.
    unsetenv("SSL_CERT_FILE");
}

} // namespace
