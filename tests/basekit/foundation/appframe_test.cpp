/*
 * Drives the application frame, xHandler, one call at a time and checks what a single frame does:
 * the order of its steps, how many messages it takes, and how long it sleeps. A fixture starts the
 * application with its windows in memory and a clock that moves only by hand or by sleeping, so
 * sleep times can be compared exactly. Small handlers and listeners record what reaches them.
 * Since the frame calls back through plain functions, they share file-level pointers that are
 * valid only while a fixture is set up. Other tests cover handler registration, closing and
 * quitting, start-up failures, teardown, and calls made without the globals.
 */
#include "basekit/app/appframe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "basekit/device/keyboard.h"
#include "basekit/device/mouse.h"
#include "basekit/device/music.h"
#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "basekit/render/screenbase.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/testenv.h"

namespace {

using platform::WM_USER;

// Everything the frame calls appends its step here.
std::vector<std::string>* g_steps = nullptr;
// Does nothing while no fixture is set up, so an object that outlives its test can still call it.
void Step(const std::string& step) {
    if (g_steps) g_steps->push_back(step);
}

// Records the message numbers it receives and answers each with the fixed result given at
// construction. A test changes registrations or notes the order of calls through onCall, which
// runs after the message has been recorded.
class Handler : public CWinMsg {
public:
    explicit Handler(long result = 0) : result_(result) {}
    long WinMsgHandler(HWND, unsigned message, WPARAM wParam, LPARAM) override {
        calls.push_back(message);
        lastWParam = wParam;
        if (onCall) onCall(message);
        return result_;
    }
    std::vector<unsigned> calls;
    WPARAM lastWParam = 0;
    std::function<void(unsigned)> onCall;

private:
    long result_;
};

class QuitListener : public msgcoord::Subscriber {
public:
    QuitListener() { AddSubscription("UserWantToQuit"); }
    void HandleMessage(const msgcoord::Message& m) override {
        ++count;
        arguments = m.ArgumentCount();
    }
    int count = 0;
    // Starts at -1 so that a message with no arguments can be told from no message at all.
    int arguments = -1;
};

// WaitCallback is a plain function without access to the fixture, so the clock, the recorded
// requests and the time to advance are kept here.
platform::ManualClock* g_clock = nullptr;
std::vector<uint32_t> g_waits;
uint32_t g_callbackAdvance = 0;
// Plays the part of a wait: it notes how long it was asked to wait and moves the clock by
// g_callbackAdvance, which may be more or less than that. Leaving the advance at 0 makes it a
// callback that returns at once.
void WaitCallback(uint32_t ms) {
    g_waits.push_back(ms);
    if (g_clock) g_clock->Advance(g_callbackAdvance);
}

// Starts the application before each test and shuts it down afterwards. The first measured frame
// begins with a known sleep state, which the exact numbers in the sleep tests depend on.
class FrameTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // Must come before xInit, which creates the main window. It also undoes the Automatic
        // choice that one of the tests makes.
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        SetApplicationName("FrameTest");
        g_clock = &clock;
        g_waits.clear();
        g_steps = &steps;
        ASSERT_EQ(xInit(0, nullptr, true), 1);
        window = sglb->mainWindow;
        ASSERT_NE(window, nullptr);
        // The sleep expectations below are all reckoned from this 20 ms frame.
        SetMinimumFrameTime(20);
        ResetFrameSleep();
    }
    void TearDown() override {
        // Runs while g_steps and g_clock still point to live members, because objects torn down
        // here may still use them. Some tests have already called xExit themselves, so it has to
        // bear a second call.
        xExit();
        g_steps = nullptr;
        g_clock = nullptr;
        // Delivers what is still queued, so that a quit request left by one test does not reach a
        // listener in the next.
        msgcoord::Coordinator::Instance().ProcessQueue();
        FoundationTest::TearDown();
    }

    // One frame whose sleep step takes longer than 20 ms leaves the
    // short-wait counter at 0 and starts the next frame's time now.
    void ResetFrameSleep() {
        SetWaitTimeOrSocketsCallback(&WaitCallback);
        // In this mode the callback does the waiting, so its 50 ms advance counts as the frame's
        // sleep and exceeds the 20 ms limit.
        xSetXHandlerWaitMode(1);
        g_callbackAdvance = 50;
        xHandler();
        g_callbackAdvance = 0;
        SetWaitTimeOrSocketsCallback(nullptr);
        xSetXHandlerWaitMode(0);
        // The frame above recorded its own wait request, which must not show up in a test's
        // expectations.
        g_waits.clear();
    }

    // Runs one frame after ms of work and returns how long the frame slept.
    uint64_t FrameAfterWork(uint32_t ms) {
        clock.Advance(ms);
        // Read after the work has been added, so the difference holds only what xHandler itself
        // sleeps.
        uint64_t before = clock.TotalSlept();
        EXPECT_EQ(xHandler(), 0);
        return clock.TotalSlept() - before;
    }

    std::vector<std::string> steps;
    HWND window = nullptr;
};

// The programs started from the frame learn where its main window stands;
// its own environment stays as it was.
TEST_F(FrameTest, StartedProgramsLearnWhereTheMainWindowStands) {
    ASSERT_TRUE(platform::SetWindowPos(window, platform::HWND_TOP, 40, 30, 640, 480, 0));
    xPassWindowPlaceToStartedPrograms();
    std::string own;
    EXPECT_FALSE(platform::GetEnvironmentVariable(platform::kStarterWindowVariable, own));
    unsigned long child = 0;
    ASSERT_TRUE(
        platform::StartProcess("/bin/sh", {"/bin/sh", "-c", "printf %s \"$CASINO_STARTER_WINDOW\" > place"}, child));
    bool alive = true;
    // Waits in real time, up to 1000 times 10 ms, because the child process knows nothing of the
    // manual clock.
    for (int i = 0; i < 1000 && platform::IsProcessAlive(child, alive) && alive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The place is given as edges, not as a size: 40 + 640 = 680 and 30 + 480 = 510.
    EXPECT_EQ(testenv::ReadFile("place"), "40,30,680,510");
    platform::SetStartedProcessVariable(platform::kStarterWindowVariable, "");
}

TEST_F(FrameTest, OneFrameRunsItsStepsInOrder) {
    struct Gui : CWinCtrl {
        long GuiMsgHandler() override {
            Step("gui");
            return 0;
        }
    };
    struct Mouse : CMouse {
        void Invalidate() override { Step("mouse"); }
    };
    struct Keyboard : CKeyboard {
        void Tick() override { Step("keyboard"); }
    };
    struct Music : CMilesMusic {
        void Ticker() override { Step("music"); }
    };
    struct Timer : CTimer {
        void TimerHandler(unsigned long, unsigned long, bool) override {
            Step("timer");
        }
    };
    // Each device object is deleted before its replacement is made, and the replacements override
    // just the call that the frame makes, so each step leaves one entry.
    delete glb->winCtrl;
    glb->winCtrl = new Gui;
    delete glb->mouse;
    glb->mouse = new Mouse;
    delete glb->keyboard;
    glb->keyboard = new Keyboard;
    Music music;
    // The music object lives on the stack, so the pointer has to be cleared again before the test
    // ends and xExit runs.
    sglb->music = &music;
    ASSERT_TRUE(Render::Instance().Init(window, 8, 8));  // the first flip shows the screen
    struct Draw : CMsgSys {
        long MsgHandler(unsigned long, long, long) override {
            Step("draw");
            return 0;
        }
    } draw;
    RegisterMsg(&draw, MSG_DRAW, 100);
    Timer timer;
    // The first frame only activates the timer. The 5 ms advance before the measured frame then
    // makes it due.
    timer.AddTimer(5, true);
    xHandler();  // the timer becomes active
    CObjPool pool;
    ASSERT_EQ(pool.Init(2, 1000, 8, [] { Step("pool"); return static_cast<void*>(new int); },
                        [](void* p) { delete static_cast<int*>(p); }, nullptr, nullptr),
              1);
    void* taken = pool.Alloc();  // the frame's service refills the pool
    Handler message;
    RegisterWinMsg(&message, WM_USER);
    message.onCall = [](unsigned) { Step("message"); };
    platform::PostMessage(window, WM_USER, 0, 0);
    Render::Instance().InvalidateScreen();  // the draw message goes out only while something is dirty
    // Drops the entries made during preparation, including those of the frame that activated the
    // timer.
    steps.clear();

    clock.Advance(5);
    xHandler();
    EXPECT_EQ(steps, (std::vector<std::string>{"gui", "mouse", "draw", "timer", "message", "keyboard", "music",
                                               "pool"}));
    sglb->music = nullptr;
    pool.Free(taken);
    delete glb->winCtrl;
    glb->winCtrl = nullptr;
}

TEST_F(FrameTest, AtMostTwentyMessagesPerFrame) {
    Handler h;
    RegisterWinMsg(&h, WM_USER);
    for (int i = 0; i < 30; ++i) platform::PostMessage(window, WM_USER, i, 0);
    xHandler();
    // The calls add up over both frames: 20 in the first, the remaining 10 in the second.
    EXPECT_EQ(h.calls.size(), 20u);
    xHandler();
    EXPECT_EQ(h.calls.size(), 30u);
}

TEST_F(FrameTest, QuitMessageEndsTheFrameAtOnce) {
    struct Keyboard : CKeyboard {
        void Tick() override { Step("keyboard"); }
    };
    delete glb->keyboard;
    glb->keyboard = new Keyboard;
    Handler h;
    RegisterWinMsg(&h, WM_USER);
    // The quit message sits between two ordinary ones. The first is handled, then the frame
    // returns the quit code 7 without reaching the keyboard step or sleeping. The second message
    // stays queued for the next frame, which returns 0 again.
    platform::PostMessage(window, WM_USER, 1, 0);
    platform::PostQuitMessage(7);
    platform::PostMessage(window, WM_USER, 2, 0);
    uint64_t slept = clock.TotalSlept();
    EXPECT_EQ(xHandler(), 7);
    EXPECT_EQ(h.calls.size(), 1u);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(clock.TotalSlept(), slept);
    EXPECT_EQ(xHandler(), 0);
    EXPECT_EQ(h.lastWParam, 2u);
}

TEST_F(FrameTest, CloseRestoresTheWindowAndAsksToQuitOnce) {
    QuitListener listener;
    platform::ShowWindow(window, platform::SW_MINIMIZE);
    ASSERT_TRUE(platform::IsIconic(window));
    platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
    xHandler();
    EXPECT_TRUE(platform::IsWindow(window));
    EXPECT_FALSE(platform::IsIconic(window));
    EXPECT_EQ(xDoUserWantToQuit(), 1);
    // The quit request is only queued by the close message; listeners hear of it when the queue is
    // processed.
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(listener.arguments, 0);

    xSetUserWantToQuit(0);  // publishes nothing
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(xDoUserWantToQuit(), 0);
}

TEST_F(FrameTest, CloseWithQuitRequestsDisabledOnlyKeepsTheWindow) {
    QuitListener listener;
    xEnableUserWantToQuit(0);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0);
    // Sent, not posted, so the window procedure answers at once and no frame is needed.
    EXPECT_EQ(platform::SendMessage(window, platform::WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(platform::IsWindow(window));
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(listener.count, 0);
    xEnableUserWantToQuit(1);
}

TEST_F(FrameTest, HandlersRunInOrderAndTheFirstNonZeroResultWins) {
    struct Case {
        long first, second, expected;
    };
    // A zero is passed over, so 0 and 5 give 5. With 3 and 5 the first wins, yet the second
    // handler is still called, as the recorded order shows in every case.
    const Case cases[] = {{0, 5, 5}, {3, 5, 3}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Both handlers are destroyed at the end of each round, which removes their registrations,
        // so the next case starts with its own pair only.
        Handler a(c.first), b(c.second);
        RegisterWinMsg(&a, WM_USER);
        RegisterWinMsg(&b, WM_USER);
        std::vector<std::string> order;
        a.onCall = [&order](unsigned) { order.push_back("a"); };
        b.onCall = [&order](unsigned) { order.push_back("b"); };
        EXPECT_EQ(platform::SendMessage(window, WM_USER, 0, 0), c.expected);
        EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    }
}

TEST_F(FrameTest, EraseBackgroundAlsoReachesTheDefaultProcedure) {
    // A result of 5 would normally be the answer. For this message the default procedure's answer
    // is returned instead, 0 or 1 depending on the window's background.
    Handler h(5);
    RegisterWinMsg(&h, platform::WM_ERASEBKGND);
    EXPECT_EQ(platform::SendMessage(window, platform::WM_ERASEBKGND, 0, 0), 0);  // no background
    xExit();
    ASSERT_TRUE(InitClientGUI(64, 48));  // a black background
    // xExit discarded the handler list, so the handler has to be registered again for the new
    // window.
    RegisterWinMsg(&h, platform::WM_ERASEBKGND);
    EXPECT_EQ(platform::SendMessage(sglb->mainWindow, platform::WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(h.calls.size(), 2u);
    EXPECT_EQ(Render::Instance().GetWindow(), sglb->mainWindow);
}

TEST_F(FrameTest, RegistrationsAreUniqueAndRemovableAnywhere) {
    // The list is not empty at the start, since the device objects register themselves; counts are
    // therefore taken relative to this one.
    long before = sglb->winMsgList->GetNumNodes();
    auto* h = new Handler(1);
    Handler other;
    RegisterWinMsg(h, WM_USER + 1);
    // A repeated registration reports success but adds no node, so the four calls here yield three
    // nodes.
    EXPECT_EQ(RegisterWinMsg(h, WM_USER + 1), 1);
    RegisterWinMsg(&other, WM_USER + 1);
    RegisterWinMsg(h, WM_USER + 2);
    EXPECT_EQ(sglb->winMsgList->GetNumNodes(), before + 3);
    platform::SendMessage(window, WM_USER + 1, 0, 0);
    EXPECT_EQ(h->calls.size(), 1u);
    UnRegisterWinMsg(h, WM_USER + 2);
    EXPECT_EQ(sglb->winMsgList->GetNumNodes(), before + 2);
    RegisterWinMsg(h, WM_USER + 2);
    delete h;  // removes every registration of h
    EXPECT_EQ(sglb->winMsgList->GetNumNodes(), before + 1);
    platform::SendMessage(window, WM_USER + 1, 0, 0);
    platform::SendMessage(window, WM_USER + 2, 0, 0);
    // One call came while h was registered before it and returned 1, the other after h was
    // deleted. The last message sent has no handler left.
    EXPECT_EQ(other.calls.size(), 2u);

    // Handlers registered first of all.
    xExit();
    ASSERT_EQ(xInit(0, nullptr, false), 1);
    Handler first;
    delete glb->mouse;  // the device objects' registrations go
    glb->mouse = nullptr;
    delete glb->keyboard;
    glb->keyboard = nullptr;
    // Places the handler to be removed at the head, right behind itself, and at the tail, so the
    // removal has to cope with neighbouring nodes and both ends. Only the registration for message
    // 3 survives.
    RegisterWinMsg(&first, 1);
    RegisterWinMsg(&first, 2);
    RegisterWinMsg(&other, 3);
    RegisterWinMsg(&first, 4);
    UnRegisterWinMsgAll(&first);
    ASSERT_EQ(sglb->winMsgList->GetNumNodes(), 1);
}

TEST_F(FrameTest, HandlersMayChangeTheRegistrationsWhileTheyRun) {
    // Does its work and then deletes itself, while the walk is running.
    struct SelfDeleting : CWinMsg {
        std::function<void()> work;
        long WinMsgHandler(HWND, unsigned, WPARAM, LPARAM) override {
            // The copy keeps the function alive on the stack, independent of the object, which
            // nothing may touch after it deletes itself.
            std::function<void()> w = work;
            w();
            delete this;
            return 0;
        }
    };
    auto* self = new SelfDeleting;
    auto* victim = new Handler(9);
    Handler late(4), stays(6);
    RegisterWinMsg(self, WM_USER);
    RegisterWinMsg(victim, WM_USER);
    RegisterWinMsg(&stays, WM_USER);
    self->work = [&]() {
        delete victim;  // another handler goes
        victim = nullptr;
        RegisterWinMsg(&late, WM_USER);
        platform::SendMessage(window, WM_USER + 1, 0, 0);  // a nested dispatch
    };
    // The victim would have answered 9 and stood before stays, so a result of 6 shows that it was
    // skipped after its deletion and that the nested dispatch did not upset the outer walk.
    EXPECT_EQ(platform::SendMessage(window, WM_USER, 0, 0), 6);
    EXPECT_TRUE(late.calls.empty());  // joins from the next message on
    // Still 6, because late was registered after stays and its 4 comes second.
    EXPECT_EQ(platform::SendMessage(window, WM_USER, 0, 0), 6);
    EXPECT_EQ(late.calls.size(), 1u);
    EXPECT_EQ(stays.calls.size(), 2u);
}

TEST_F(FrameTest, FrameSleepsTheRestOfTheMinimumFrameTime) {
    // The sleep fills the frame up to 20 ms: 5 ms of work leaves 15, none leaves 20, and 25 ms has
    // already used it up.
    EXPECT_EQ(FrameAfterWork(5), 15u);
    EXPECT_EQ(FrameAfterWork(0), 20u);
    EXPECT_EQ(FrameAfterWork(25), 0u);
}

TEST_F(FrameTest, MaximumWaitAppliesOnlyBelowTheRemainingTime) {
    // 30 is not below the 15 ms that remain, so the limit is not applied and stays pending.
    xSetXHandlerMaxWaitTime(30);
    EXPECT_EQ(FrameAfterWork(5), 15u);
    EXPECT_EQ(glb->maxWaitPending, 1);  // still pending
    // Being lower, 3 replaces the pending 30. It shortens one frame's sleep from 15 to 3 ms and is
    // then used up, so the next frame sleeps 15 again.
    xSetXHandlerMaxWaitTime(3);
    EXPECT_EQ(glb->maxWait, 3);
    EXPECT_EQ(FrameAfterWork(5), 3u);
    EXPECT_EQ(glb->maxWaitPending, 0);
    EXPECT_EQ(FrameAfterWork(5), 15u);

    xSetXHandlerMaxWaitTime(-5);
    EXPECT_EQ(glb->maxWait, 20);
    xSetXHandlerMaxWaitTime(25);  // not below the pending 20
    EXPECT_EQ(glb->maxWait, 20);
    EXPECT_EQ(glb->maxWaitPending, 1);
}

TEST_F(FrameTest, WaitCallbackWaitsOrPollsByWaitMode) {
    SetWaitTimeOrSocketsCallback(&WaitCallback);
    xSetXHandlerWaitMode(1);
    g_callbackAdvance = 15;  // waits as long as it is asked
    EXPECT_EQ(FrameAfterWork(5), 0u);
    xSetXHandlerWaitMode(0);
    g_callbackAdvance = 0;
    EXPECT_EQ(FrameAfterWork(5), 15u);
    // In wait mode 1 the callback is asked for the whole remaining 15 ms and the frame adds no
    // sleep. In mode 0 it is asked for 0, a mere poll, and the frame sleeps the 15 ms itself.
    EXPECT_EQ(g_waits, (std::vector<uint32_t>{15, 0}));
    SetWaitTimeOrSocketsCallback(nullptr);
    EXPECT_EQ(glb->waitCallback, nullptr);
}

TEST_F(FrameTest, SixShortFramesMakeTheNextUnsleptFrameSleepTwenty) {
    // Each of these sleeps is 15 ms, not above 20, so each counts as short. The fixture left the
    // counter at 0, so exactly six are counted.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(FrameAfterWork(5), 15u);
    SetWaitTimeOrSocketsCallback(&WaitCallback);
    xSetXHandlerWaitMode(1);  // the callback returns at once
    EXPECT_EQ(FrameAfterWork(5), 20u);
    EXPECT_EQ(g_waits, std::vector<uint32_t>{15});
    // The 20 ms sleep itself counts as a short frame; the counter began anew.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(FrameAfterWork(5), 0u);
    EXPECT_EQ(FrameAfterWork(5), 20u);
    SetWaitTimeOrSocketsCallback(nullptr);
}

TEST_F(FrameTest, ExitTearsEverythingDown) {
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The font may not be installed, so the checks that depend on it are made only if it loads.
    bool haveFont = !FontManager::Instance().LoadFont(font.c_str(), 9).IsNull();
    SmartPointer<CFont> shared = xLoadSharedFont("FONT_EXIT", font, 11);
    // Kept because xExit clears the stored atom. Unregistering it afterwards must fail, which
    // shows that the class is already gone.
    ATOM atom = sglb->classAtom;
    xExit();
    EXPECT_TRUE(xFindSharedFont("FONT_EXIT").IsNull());
    if (haveFont) {
        EXPECT_EQ(FontManager::Instance().GetFontCount(), 0u);
        EXPECT_EQ(shared->_GetCounter(), 1);  // only this test holds it
    }
    shared = nullptr;
    EXPECT_FALSE(platform::IsWindow(window));
    EXPECT_EQ(sglb->mainWindow, nullptr);
    EXPECT_FALSE(platform::UnregisterWindowClass(atom, ThisInstance));
    EXPECT_EQ(sglb->classAtom, 0);
    EXPECT_EQ(glb->screen, nullptr);
    EXPECT_EQ(glb->mouse, nullptr);
    EXPECT_EQ(glb->keyboard, nullptr);
    EXPECT_EQ(sglb->winMsgList, nullptr);
    EXPECT_EQ(Render::Instance().GetWindow(), nullptr);
}

TEST_F(FrameTest, ClassThatCannotBeRegisteredIsLogged) {
    testenv::EnableLogging();
    xExit();
    platform::WindowClass taken;
    // Takes the application's own class name for the same instance, so that the registration in
    // xInit and InitClientGUI fails. This works only after xExit has given the name up.
    taken.name = GetApplicationName();
    taken.instance = ThisInstance;
    taken.proc = &platform::DefWindowProc;
    ATOM atom = platform::RegisterWindowClass(taken);
    ASSERT_NE(atom, 0);
    EXPECT_EQ(xInit(0, nullptr, true), 0);
    EXPECT_FALSE(InitClientGUI(10, 10));
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("RegisterClass failed. Reason: "), std::string::npos);
    // Gives the name back, or the next test's xInit could not register its class.
    platform::UnregisterWindowClass(atom, ThisInstance);
}

// A display that is set but cannot be opened: the program goes on with its
// windows in memory, and the log says why nothing shows.
TEST_F(FrameTest, AMainWindowThatCannotShowOnTheSetDisplayIsLogged) {
    testenv::EnableLogging();
    xExit();
    const char* kept[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : kept) {
        // Only variables that were set are saved, and as copies, since the pointer from getenv
        // need not stay valid once the environment changes.
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    setenv("DISPLAY", ":9971", 1);  // no server there
    platform::SetWindowBackend(platform::WindowBackend::Automatic);
    EXPECT_EQ(xInit(0, nullptr, true), 1);
    EXPECT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Memory);
    EXPECT_NE(platform::WindowBackendProblem(), "");
    const std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("CreateMainWindow: the window cannot show on the display (" +
                       platform::WindowBackendProblem() + "); it is drawn in memory only"),
              std::string::npos)
        << log;
    // Removed first, because DISPLAY may not have been set before the test and then has no saved
    // value to overwrite this one.
    unsetenv("DISPLAY");
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

TEST_F(FrameTest, MainWindowComesToTheFrontAndCanBeReplaced) {
    platform::ShowWindow(window, platform::SW_MINIMIZE);
    xShowSystemWindow();
    EXPECT_FALSE(platform::IsIconic(window));
    EXPECT_EQ(platform::GetForegroundWindow(), window);

    ShowScreenWindow();
    // From here on the fixture's window handle is stale; the current window is found through sglb
    // only.
    EXPECT_FALSE(platform::IsWindow(window));
    ASSERT_NE(sglb->mainWindow, nullptr);
    EXPECT_NE(sglb->mainWindow, window);
    platform::WindowPlacement placement;
    ASSERT_TRUE(platform::GetWindowPlacement(sglb->mainWindow, &placement));
    EXPECT_EQ(placement.showCmd, platform::SW_SHOWNORMAL);
}

TEST_F(FrameTest, DeviceObjectsFollowTheirMessages) {
    // The function keys are numbered consecutively, so F1 + 4 is F5.
    platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_F1 + 4, 0);
    platform::PostMessage(window, platform::WM_MOUSEMOVE, 0, platform::MakeLParam(12, 34));
    platform::PostMessage(window, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(12, 34));
    xHandler();
    EXPECT_TRUE(glb->keyboard->IsSpecialKeyPressed(static_cast<SpecialKey>(20)));  // XKEY_F5
    EXPECT_FALSE(glb->keyboard->IsSpecialKeyPressed(XKEY_ESC));
    long x = 0, y = 0;
    signed char buttons = 0;
    glb->mouse->GetState(&x, &y, &buttons, nullptr);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    // The press waits for the next frame: the GUI reads the pointer's move
    // and the key before it first.
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(platform::PendingMessageCount(), 1u);
    xHandler();
    glb->mouse->GetState(&x, &y, &buttons, nullptr);
    EXPECT_EQ(buttons, 1);
    platform::PostMessage(window, platform::WM_KEYUP, platform::VK_F1 + 4, 0);
    xHandler();
    EXPECT_FALSE(glb->keyboard->IsSpecialKeyPressed(static_cast<SpecialKey>(20)));
}

// Uses no fixture, since that would create the globals. The queries must answer 0, and the setters
// must return without touching what is not there.
TEST(FrameWithoutGlobals, AnswersZeroAndDoesNothing) {
    testenv::NoGlobalsScope noGlobals;
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0);
    xSetUserWantToQuit(1);
    xEnableUserWantToQuit(1);
    SetWaitTimeOrSocketsCallback(&WaitCallback);
    EXPECT_EQ(xInit(0, nullptr, false), 0);
}

} // namespace
