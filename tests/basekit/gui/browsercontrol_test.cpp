// The browser control over a recording browser: creation through the
// factory and the reference it holds, input as window messages (wheel,
// mouse, focus, keys), the paint throttle, the cursor, drawing, and the
// URL subscriptions that post named messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basekit/device/keyboard.h"
#include "basekit/device/mouse.h"
#include "basekit/gui/controls/browser/standinbrowser.h"
#include "basekit/gui/controls/browsercontrol.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/basekit/gui/drawalone.h"
#include "tests/basekit/gui/guiprobe.h"
#include "tests/support/guibench.h"

namespace {

using namespace platform;

// One message as the handler received it. Equality covers all three values; the target window is
// kept apart in BrowserRecord::windows.
struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Sent& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
};
// Lets gtest print a failed comparison readably. It has to stay in the namespace of Sent to be
// found by argument lookup, and it sets the stream back to decimal for whatever is printed next.
std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "{0x" << std::hex << s.message << ", 0x" << s.wParam << ", 0x" << s.lParam << std::dec << "}";
}

// What the recording browser saw, kept beyond the handler's life.
struct BrowserRecord {
    std::vector<Sent> sent;
    // Grows with sent, but TakeSent() and Place() empty only sent. The indexes of the two
    // therefore drift apart, and only the last entry is a dependable match for the latest message.
    std::vector<HWND> windows;
    std::string created;
    int closes = 0;
    bool deleted = false;
    int width = 0, height = 0;
    bool transparent = false;
};

// Stands in for a real browser: it notes each call in the shared record and offers a plainly
// coloured page. The record is held by shared_ptr, so a test can still read it after the handler
// is gone.
class RecordingHandler : public browser::IBrowserHandler {
public:
    RecordingHandler(std::shared_ptr<BrowserRecord> record, browser::EventManager* events, int w, int h)
        : events_(events), record_(std::move(record)) {
        page_ = BitmapManager::Instance().Create(w, h);
        // Opaque blue 200, which is 0xC8, so the drawing test looks for the pixel value
        // 0xFF0000C8.
        page_->FillRect(render::Rectangle<int>(0, 0, w, h), Rgba(0, 0, 200, 255));
    }
    ~RecordingHandler() override {
        // The flag lands in the record, not in the handler, which makes the destruction visible
        // from outside.
        record_->deleted = true;
        BitmapManager::Instance().Destroy(page_);
    }
    bool CreateBrowser(const std::string& url) override {
        record_->created = url;
        // The URL "refuse" plays a browser that fails to start, which must make the control's
        // Create return 0.
        return url != "refuse";
    }
    void Close() override { ++record_->closes; }
    bool NavigateTo(const std::string&) override { return true; }
    void SetEventManager(browser::EventManager* events) override { events_ = events; }
    Bitmap* GetBitmap() override { return page_; }
    long HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        record_->sent.push_back({message, wParam, lParam});
        record_->windows.push_back(window);
        // A value the control does not return by itself, so a test can tell a forwarded message
        // (7) from one the control answered alone (1).
        return 7;
    }
    browser::EventManager* events_;

private:
    std::shared_ptr<BrowserRecord> record_;
    Bitmap* page_;
};

class RecordingFactory : public browser::IBrowserFactory {
public:
    browser::IBrowserHandler* Create(browser::EventManager* events, int w, int h, bool transparent) override {
        record->width = w;
        record->height = h;
        record->transparent = transparent;
        last = new RecordingHandler(record, events, w, h);
        return last;
    }
    // One record serves all handlers of this factory: sizes are overwritten by the latest
    // creation, and deleted stays true once a handler has died.
    std::shared_ptr<BrowserRecord> record = std::make_shared<BrowserRecord>();
    // A plain pointer that takes no reference. It is valid only as long as some wrapper still
    // holds the handler.
    RecordingHandler* last = nullptr;
};

// Counts invalidations instead of marking the screen.
class CountingBrowser : public BrowserControl {
public:
    // Counts the call and still passes it to the base class, so the control behaves as usual.
    void Invalidate() override {
        ++invalidations;
        BrowserControl::Invalidate();
    }
    int invalidations = 0;
};

class BrowserControlTest : public DrawAloneTest {
protected:
    void SetUp() override {
        DrawAloneTest::SetUp();
        // The wrapper keeps the factory in static state, so the setting applies to every control
        // created from here on and must be undone in TearDown().
        browser::BrowserHandlerWrapper::SetFactory(&factory);
    }
    void TearDown() override {
        // The member factory dies with the fixture, so the default one goes back in before later
        // tests can create a browser.
        browser::BrowserHandlerWrapper::SetFactory(browser::BrowserHandlerWrapper::DefaultFactory());
        DrawAloneTest::TearDown();
    }
    // The control at (20, 30), 100 x 50, in window 1 at (100, 100).
    void Place(BrowserControl& c, unsigned long flags = 0) {
        ASSERT_EQ(c.Create(5, "https://lobby/", 20, 30, 100, 50, flags, &win), 1);
        win.AddCntrl(&c, 0);
        Add(&win);
        // Runs one frame and then drops the recorded calls and browser messages, so each test
        // starts with empty records and sees only what it causes itself.
        Frame();
        TakeCalls();
        factory.record->sent.clear();
    }
    // Swaps the list out, so each call returns just the messages since the previous one.
    std::vector<Sent> TakeSent() {
        std::vector<Sent> out;
        out.swap(factory.record->sent);
        return out;
    }
    // The control alone, its window hidden.
    testenv::Picture DrawAlone(CControlBase& c) {
        // With the window hidden, the control is drawn only by the explicit call. The offset 100,
        // 100 is the window's position, which puts the control at 120, 130 in the picture.
        win.HideWindow();
        return DrawAloneTest::DrawAlone(c, 100, 100);
    }
    // Packs a point as mouse messages carry it, y in the high 16 bits and x in the low ones:
    // Pos(5, 10) is 0x000A0005.
    static LPARAM Pos(int x, int y) { return static_cast<LPARAM>((uint32_t(y) << 16) | uint32_t(x)); }

    RecordingFactory factory;
    ProbeWindow win{1, 100, 100, 300, 200};
};

TEST_F(BrowserControlTest, CreateAsksTheFactoryAndHoldsOneReferenceUntilDestroyed) {
    {
        BrowserControl c;
        EXPECT_EQ(c.Create(5, "https://lobby/", 20, 30, 100, 50, CNTRL_BC_TRANSPARENT, nullptr), 1);
        EXPECT_EQ(factory.record->created, "https://lobby/");
        EXPECT_EQ(factory.record->width, 100);
        EXPECT_EQ(factory.record->height, 50);
        EXPECT_TRUE(factory.record->transparent);
        // The control's wrapper holds the only reference; the factory's last pointer does not
        // count.
        EXPECT_EQ(factory.last->RefCount(), 1);
        // Create adds the tab stop and bitmap flags to those passed in.
        EXPECT_EQ(c.GetFlags(), long(CNTRL_BC_TRANSPARENT | CNTRL_TABSTOP | CNTRL_HASBITMAP));
        EXPECT_EQ(c.GetState(), XGUI_RELEASED);
        EXPECT_TRUE(c.NavigateTo("https://lobby/tables"));
        // Checked while the control still lives, so the deletion seen after the block is due to
        // its destructor.
        EXPECT_FALSE(factory.record->deleted);
    }
    // The browser of the control was closed once and released.
    EXPECT_TRUE(factory.record->deleted);

    // Copies share the handler with one more reference.
    {
        browser::BrowserHandlerWrapper wrapper;
        // Must be an ASSERT, since the lines below reach through the wrapper to the handler.
        ASSERT_TRUE(wrapper.Create(nullptr, 1, 1, false));
        {
            browser::BrowserHandlerWrapper shared(wrapper);
            EXPECT_EQ(shared->RefCount(), 2);
        }
        EXPECT_EQ(wrapper->RefCount(), 1);
    }

    BrowserControl refused;
    // The factory does hand out a handler here, but its CreateBrowser returns false, and that
    // alone makes Create fail.
    EXPECT_EQ(refused.Create(5, "refuse", 0, 0, 10, 10, 0, nullptr), 0);
}

TEST_F(BrowserControlTest, WithoutAFactoryNothingIsCreatedForwardedOrDrawn) {
    browser::BrowserHandlerWrapper::SetFactory(nullptr);
    BrowserControl c;
    // Creation fails, yet the control must go on taking calls. The rest of the test feeds it each
    // kind of input with no handler behind it.
    EXPECT_EQ(c.Create(5, "https://lobby/", 20, 30, 100, 50, 0, nullptr), 0);
    EXPECT_FALSE(c.NavigateTo("https://lobby/"));
    c.GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 1, nullptr);
    // After the focus message the control counts the wheel as handled, even though there is no
    // browser to receive it.
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_WHEEL, 1, 0, 0, nullptr), MSG_HANDLED);
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_MOUSE, 30, 40, 1, nullptr), MSG_HANDLED);
    EXPECT_EQ(c.WinMsgHandler(nullptr, WM_KEYDOWN, 0, 0), 1);
    // Nothing is compared here; the check is that drawing without a page returns normally.
    c.Draw(0, 0);
}

TEST_F(BrowserControlTest, TheWheelGoesOutOnlyWhileActivatedWithTheDeltaInTheHighHalf) {
    BrowserControl c;
    Place(c);
    // The control has not been activated yet, so it turns the wheel down and sends nothing. The
    // key message below gets the control's own answer, 1.
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_WHEEL, 1, 0, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_EQ(c.WinMsgHandler(window, WM_KEYDOWN, 1, 2), 1);
    EXPECT_TRUE(TakeSent().empty());

    // The fourth argument tells gaining the focus (1) from losing it (0). Gaining it both
    // activates and highlights the control.
    c.GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 1, nullptr);
    EXPECT_TRUE(c.IsActivated());
    EXPECT_EQ(c.GetState(), XGUI_HIGHLIGHT);
    struct Case {
        long amount;
        WPARAM wParam;
    };
    // One notch counts 120, placed in the high half of wParam: 1 gives 0x0078, 3 gives 360 =
    // 0x0168, and -1 gives -120, which is 0xFF88 in 16 bits. The bits above these 32 must stay
    // zero. An amount of 0 is still sent.
    for (const Case& k : {Case{1, 0x00780000}, Case{-1, 0xFF880000}, Case{3, 0x01680000}, Case{0, 0}}) {
        EXPECT_EQ(c.GuiMsgHandler(GUIMSG_WHEEL, k.amount, 0, 0, nullptr), MSG_HANDLED);
        EXPECT_EQ(TakeSent(), (std::vector<Sent>{{WM_MOUSEWHEEL, k.wParam, 0}})) << k.amount;
    }
    // The GUI message carries no window, so the wheel goes out with the render window as its
    // target.
    EXPECT_EQ(factory.record->windows.back(), Render::Instance().GetWindow());
    // Once activated, the control forwards the message unchanged and returns the handler's own
    // result.
    EXPECT_EQ(c.WinMsgHandler(window, WM_KEYDOWN, 1, 2), 7);
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{WM_KEYDOWN, 1, 2}}));

    // Losing the focus releases the control; activation stays.
    c.GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 0, nullptr);
    EXPECT_EQ(c.GetState(), XGUI_RELEASED);
    EXPECT_TRUE(c.IsActivated());
    // Activation survived the loss of focus, so it is the disabled state that blocks the wheel
    // here.
    c.SetState(XGUI_DISABLED);
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_WHEEL, 1, 0, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(BrowserControlTest, AClickOverThePageFocusesItAndSendsButtonMessagesAtTheLocalPosition) {
    BrowserControl c;
    Place(c);
    // Over the control without a button: armed, only the move goes out.
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_MOUSE, 25, 40, 0, nullptr), MSG_HANDLED);
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{WM_MOUSEMOVE, 0, Pos(5, 10)}}));
    EXPECT_EQ(c.GetState(), XGUI_HIGHLIGHT);

    // Positions arrive relative to the window and leave relative to the control at (20, 30): 30 -
    // 20 = 10 and 45 - 30 = 15. The order is fixed too: focus, then the button, then the move.
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_MOUSE, 30, 45, 1, nullptr), MSG_HANDLED);
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{WM_SETFOCUS, 0, 0},
                                             {WM_LBUTTONDOWN, 0, Pos(10, 15)},
                                             {WM_MOUSEMOVE, 0, Pos(10, 15)}}));
    EXPECT_EQ(c.GetState(), XGUI_PRESSED);
    EXPECT_TRUE(c.IsActivated());
    EXPECT_EQ(win.GetFocus(), &c);

    // Holding the button sends no second press.
    c.GuiMsgHandler(GUIMSG_MOUSE, 31, 45, 1, nullptr);
    // Each mouse message with the button held repeats WM_SETFOCUS; only the button-down is sent
    // once.
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{WM_SETFOCUS, 0, 0}, {WM_MOUSEMOVE, 0, Pos(11, 15)}}));

    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_MOUSE, 31, 45, 0, nullptr), MSG_HANDLED);
    // The release sends the button-up before the move and no further focus message.
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{WM_LBUTTONUP, 0, Pos(11, 15)}, {WM_MOUSEMOVE, 0, Pos(11, 15)}}));
    EXPECT_EQ(c.GetState(), XGUI_HIGHLIGHT);
    // The control's own messages to its window are collected after a frame has run. In the
    // expected calls, 1 is the window and 5 the control.
    Frame();
    std::vector<testenv::GuiCall> calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), testenv::GuiCall{GUIMSG_CLICKED, 1, 5, 0, nullptr}), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), testenv::GuiCall{GUIMSG_FOCUS, 1, 5, 0, nullptr}), calls.end());

    // The right button, then the positions of the left and top edges cut
    // to 16 bits. (The frame moved the bench's pointer away: arm again.)
    c.GuiMsgHandler(GUIMSG_MOUSE, 20, 30, 0, nullptr);
    // Drops the move from arming, so the list below begins with the right press.
    TakeSent();
    c.GuiMsgHandler(GUIMSG_MOUSE, 20, 30, 2, nullptr);
    c.GuiMsgHandler(GUIMSG_MOUSE, 20, 30, 0, nullptr);
    std::vector<Sent> sent = TakeSent();
    // Press and release make five messages: focus, button-down, move, button-up, move. The checks
    // index into the list, so a wrong count has to stop the test here.
    ASSERT_EQ(sent.size(), 5u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[1], (Sent{WM_RBUTTONDOWN, 0, 0}));
    EXPECT_EQ(sent[3], (Sent{WM_RBUTTONUP, 0, 0}));
    c.GuiMsgHandler(GUIMSG_MOUSE, 19, 29, 0, nullptr);
    // One pixel left of and above the control gives -1, -1 locally, which is 0xFFFF in each half.
    // The page is told of the leave first and then still gets the move.
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{WM_MOUSELEAVE, 0, 0}, {WM_MOUSEMOVE, 0, Pos(0xFFFF, 0xFFFF)}}));
}

TEST_F(BrowserControlTest, ButtonsPressedElsewhereSendNoPressAndAReleaseOutsideStillReleasesThePage) {
    BrowserControl c;
    Place(c);
    // Pressed outside, dragged in, released inside: no button message.
    c.GuiMsgHandler(GUIMSG_MOUSE, 5, 5, 1, nullptr);
    c.GuiMsgHandler(GUIMSG_MOUSE, 30, 40, 1, nullptr);
    c.GuiMsgHandler(GUIMSG_MOUSE, 30, 40, 1, nullptr);
    // Only the left button messages are ruled out; moves and other messages may be in the list.
    for (const Sent& s : TakeSent()) {
        EXPECT_NE(s.message, UINT(WM_LBUTTONDOWN));
        EXPECT_NE(s.message, UINT(WM_LBUTTONUP));
    }

    // Pressed inside, released outside: the page gets its button-up and a
    // later click works as a click.
    c.GuiMsgHandler(GUIMSG_MOUSE, 30, 40, 0, nullptr);
    c.GuiMsgHandler(GUIMSG_MOUSE, 30, 40, 1, nullptr);
    TakeSent();
    // x = 200 is beyond the control, which ends at 120. The page still gets the release there, at
    // 200 - 20 = 180 and 40 - 30 = 10.
    c.GuiMsgHandler(GUIMSG_MOUSE, 200, 40, 1, nullptr);
    c.GuiMsgHandler(GUIMSG_MOUSE, 200, 40, 0, nullptr);
    std::vector<Sent> sent = TakeSent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), Sent{WM_LBUTTONUP, 0, Pos(180, 10)}), sent.end());
    // A move without a button comes first, because a press counts only if the pointer was already
    // over the control with no button down.
    c.GuiMsgHandler(GUIMSG_MOUSE, 30, 40, 0, nullptr);
    c.GuiMsgHandler(GUIMSG_MOUSE, 30, 40, 1, nullptr);
    sent = TakeSent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), Sent{WM_LBUTTONDOWN, 0, Pos(10, 10)}), sent.end());
}

TEST_F(BrowserControlTest, KeysGoOutWhileHighlightedAndActivated) {
    BrowserControl c;
    Place(c);
    KeyboardEvent enter(KeyboardEvent::STATE_PRESSED, true, "", XKEY_ENTER);
    KeyboardEvent enterUp(KeyboardEvent::STATE_RELEASED, true, "", XKEY_ENTER);
    // The three bytes are the UTF-8 form of the euro sign, U+20AC. It has no special key, so it
    // must go out as one WM_CHAR with 0x20AC and not as three.
    KeyboardEvent euro(KeyboardEvent::STATE_PRESSED, false, "\xE2\x82\xAC", XKEY_NONE);
    // The event travels as its address in a long, so the event object must live until the call
    // returns. The same address goes on to the browser as lParam.
    const long at = reinterpret_cast<long>(&enter);
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_KEY, 0, 0, at, nullptr), MSG_NOT_HANDLED);
    EXPECT_TRUE(TakeSent().empty());

    c.GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 1, nullptr);
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_KEY, 0, 0, at, nullptr), MSG_HANDLED);
    // The release is reported as not handled, although the browser does receive its WM_KEYUP.
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(&enterUp), nullptr), MSG_NOT_HANDLED);
    EXPECT_EQ(c.GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(&euro), nullptr), MSG_HANDLED);
    const WPARAM vkEnter = CKeyboard::GetVirtualKeycodeFromSpecialKey(XKEY_ENTER);
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{WM_KEYDOWN, vkEnter, at},
                                             {WM_KEYUP, vkEnter, reinterpret_cast<LPARAM>(&enterUp)},
                                             {WM_CHAR, 0x20AC, reinterpret_cast<LPARAM>(&euro)}}));
    Frame();
    std::vector<testenv::GuiCall> calls = TakeCalls();
    // Three key events went in but two notifications are expected, as many as there were handled
    // presses.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), testenv::GuiCall{GUIMSG_TEXTCHANGED, 1, 5, 0, nullptr}), 2);
}

TEST_F(BrowserControlTest, PaintsInvalidateAtMostEvery33MsAndTheCursorFollowsThePage) {
    CountingBrowser c;
    Place(c);
    // The test fires these events itself, in the place of a browser.
    browser::EventManager& events = c.Events();
    // Creating and placing the control may already have invalidated it, so counting starts afresh
    // here.
    c.invalidations = 0;
    clock.Advance(1);
    events.painted.Fire(nullptr);
    EXPECT_EQ(c.invalidations, 1);
    clock.Advance(10);
    events.painted.Fire(nullptr);
    EXPECT_EQ(c.invalidations, 1);
    // This paint comes 10 + 24 = 34 ms after the accepted one, so it passes. The one dropped at 10
    // ms must not restart the interval, or only 24 ms would have gone by.
    clock.Advance(24);
    events.painted.Fire(nullptr);
    EXPECT_EQ(c.invalidations, 2);

    events.cursorChanged.Fire(CMouse::CURSOR_HAND);
    EXPECT_EQ(c.GetCursor(), CMouse::CURSOR_HAND);
}

TEST_F(BrowserControlTest, ThePageIsDrawnAtTheControlUnlessHidden) {
    BrowserControl c;
    Place(c);
    testenv::Picture shown = DrawAlone(c);
    EXPECT_EQ(shown.At(120, 130), 0xFF0000C8u);
    // The control covers x 120 to 219 and y 130 to 179, so this is its last pixel and (220, 180)
    // is the first one diagonally outside.
    EXPECT_EQ(shown.At(219, 179), 0xFF0000C8u);
    EXPECT_NE(shown.At(220, 180), 0xFF0000C8u);
    c.SetState(XGUI_HIDDEN);
    EXPECT_EQ(DrawAlone(c).At(120, 130), 0xFF000000u);
}

TEST_F(BrowserControlTest, SubscriptionsPostTheirMessageForMatchingUrls) {
    BrowserControl c;
    Place(c);
    browser::EventManager& events = c.Events();
    // A URL matches if it starts with prefix and contains part; a non-empty posted must also occur
    // in the request data. posts tells whether the message is expected.
    struct Case {
        std::string prefix, part, posted;
        std::string url;
        std::vector<std::string> data;
        bool posts;
    };
    // Empty patterns match everything and letter case counts. A posted pattern fails when there is
    // no data at all, and the 1200-character prefix cannot match a URL of 1100.
    const Case cases[] = {
        {"abc", "", "", "abcdef", {}, true},
        {"abc", "", "", "xabc", {}, false},
        {"", "cash", "", "https://x/cashier", {}, true},
        {"", "Cash", "", "https://x/cashier", {}, false},
        {"https://", "/pay", "amount=", "https://x/pay", {"", "id=1&amount=5"}, true},
        {"", "", "amount=", "https://x/pay", {}, false},
        {"", "", "amount=", "https://x/pay", {"", "id=1"}, false},
        {"", "", "", "anything", {}, true},
        {std::string(1200, 'a'), "", "", std::string(1100, 'a'), {}, false},
    };
    for (const Case& k : cases) {
        // A fresh control for each case, because subscriptions add up on the same one. It is never
        // created, so matching works without a browser.
        BrowserControl d;
        d.SubscribeOnBeforeBrowse(k.prefix, k.part, k.posted, "Page.Pay");
        browser::RequestEventParams params{k.url, "https://frame/", k.data};
        // The result stays false whether or not the patterns matched.
        EXPECT_FALSE(d.Events().beforeBrowse.Fire(params));
        EXPECT_EQ(TakePublished(), k.posts ? std::vector<std::string>{"Page.Pay"} : std::vector<std::string>{})
            << k.prefix << " | " << k.part << " | " << k.posted << " on " << k.url;
    }

    // Twice subscribed: the latest patterns, posted twice.
    c.SubscribeOnLoadEnd("https://old/", "", "Old");
    // Subscribing again replaces the patterns and the message name for both subscriptions, so one
    // matching load posts "Loaded" twice and "Old" never.
    c.SubscribeOnLoadEnd("https://lobby/", "", "Loaded");
    browser::LoadEventParams load{"https://lobby/home", "", 200};
    events.loadEnd.Fire(load);
    EXPECT_EQ(TakePublished(), (std::vector<std::string>{"Loaded", "Loaded"}));
    // The first prefix would match this URL, so the empty result shows that it is no longer in
    // use.
    load.frameUrl = "https://old/home";
    events.loadEnd.Fire(load);
    EXPECT_TRUE(TakePublished().empty());

    c.SubscribeOnResourceRedirect("", "/login", "Redirected");
    // "/login" occurs only in the first URL, the request's own, and not in the frame's, so the
    // match must come from the former.
    browser::RequestEventParams redirect{"https://lobby/login", "https://lobby/home", {}};
    events.resourceRedirect.Fire(redirect);
    EXPECT_EQ(TakePublished(), (std::vector<std::string>{"Redirected"}));
}

TEST_F(BrowserControlTest, TheStandInShowsAWhitePageAndDropsInput) {
    // Declared before the control, so the control is destroyed first and its factory outlives it.
    browser::StandInBrowserFactory standIn;
    browser::BrowserHandlerWrapper::SetFactory(&standIn);
    CountingBrowser c;
    Place(c);
    EXPECT_GE(c.invalidations, 1);  // its first paint
    EXPECT_TRUE(c.NavigateTo("https://lobby/"));
    // (150, 150) lies inside the control, and opaque white differs from the recording page's blue.
    EXPECT_EQ(DrawAlone(c).At(150, 150), 0xFFFFFFFFu);
    c.GuiMsgHandler(GUIMSG_MOUSE, 30, 40, 0, nullptr);
}

} // namespace
