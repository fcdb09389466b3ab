// The browser host over the scripted web backend, with BrowserControl on
// the GUI bench: the created event, paints and popups, input records and
// their flags, navigations with post data, loads and their errors, the
// certificate page, storage, cursors, pages' messages, and the runtime's
// start with its fallbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/controls/browser/standinbrowser.h"
#include "basekit/gui/controls/browsercontrol.h"
#include "basekit/gui/windows/window.h"
#include "basekit/render/bitmap.h"
#include "lobbykit/browser/browserhandler.h"
#include "lobbykit/browser/ceflibrary.h"
#include "lobbykit/browser/errorpages.h"
#include "lobbykit/browser/messageallowlist.h"
#include "platform/browser/chromiumbackend.h"
#include "platform/window.h"
#include "tests/support/guibench.h"
#include "tests/support/scriptedweb.h"

namespace {

using namespace platform;
using platform::web::Cursor;
using platform::web::PaintKind;
using platform::web::Rect;
using testenv::ScriptedWeb;
using testenv::WebPage;

// Colours are written as 0xAARRGGBB with full alpha, and the tests compare whole values, so a page
// whose alpha was lost in a copy would not match them.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// A listener of any event that runs a function.
template <typename R, typename A>
class Call : public browser::ListenerBase<R, A> {
public:
    explicit Call(std::function<R(A)> f) : f_(std::move(f)) {}
    R operator()(A argument) override { return f_(argument); }
    // Reports no owner for whatever pointer is asked about, so this listener cannot be found by
    // the object it belongs to.
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::function<R(A)> f_;
};

// Everything the handler raised on the control's events, as text.
struct Journal {
    std::vector<std::string> lines;
    // Kept apart from lines, and not emptied by Take; a test that wants only the newest names
    // clears this itself.
    std::vector<std::string> cursors;
    int paints = 0;
    // Not owned, null until the first paint, and usable only while the handler that raised the
    // paint is alive.
    Bitmap* page = nullptr;  // the handler's bitmap, from its paints
    // Runs inside the beforeBrowse event, after its line is recorded and before the answer is
    // returned, so a test can act in the middle of a navigation.
    std::function<void()> onBeforeBrowse;

    // The listeners capture this journal by address, so it has to outlive any event raised by the
    // manager they are added to.
    void Listen(browser::EventManager& events) {
        events.browserCreated.Add(new Call<void, browser::Nothing>([this](browser::Nothing) { lines.push_back("created"); }));
        events.loadEnd.Add(new Call<void, browser::LoadEventParams&>([this](browser::LoadEventParams& p) {
            lines.push_back("end " + p.frameUrl + " " + std::to_string(p.httpStatus));
        }));
        events.loadError.Add(new Call<void, browser::LoadEventParams&>([this](browser::LoadEventParams& p) {
            // The error text arrives in the field called unused, for example net::ERR_TIMED_OUT.
            lines.push_back("error " + p.frameUrl + " " + p.unused);
        }));
        events.beforeBrowse.Add(new Call<bool, browser::RequestEventParams&>([this](browser::RequestEventParams& p) {
            std::string line = "browse " + p.url + " from " + p.frameUrl;
            for (const std::string& posted : p.postedData) line += " [" + posted + "]";
            lines.push_back(line);
            // The line is already stored when the hook runs, because the hook may release the
            // browser that raised the event. Nothing of p is touched afterwards.
            if (onBeforeBrowse) onBeforeBrowse();
            // False lets the navigation go on; true cancels it, as the tests that add a second
            // listener show.
            return false;
        }));
        events.painted.Add(new Call<void, Bitmap*>([this](Bitmap* bitmap) {
            ++paints;
            page = bitmap;
        }));
        events.cursorChanged.Add(
            new Call<void, const std::string&>([this](const std::string& name) { cursors.push_back(name); }));
    }
    // Swapping leaves the journal empty, so each check sees only the events raised since the last
    // call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

class BrowserHostTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        // The variable and the registration must both be in place before library->init(), which
        // looks up the backend by this name.
        setenv(platform::web::kBackendVariable, "scripted", 1);
        // The entry holds the name, a check and a maker. An empty string from the check means that
        // nothing is missing; a non-empty one names what could not be found and makes init() fail.
        platform::web::RegisterBackend({"scripted", [] { return std::string(); }, [this] {
                                            auto made = std::make_unique<ScriptedWeb>();
                                            // Ownership goes to the caller with the return, and
                                            // this plain pointer is kept so that the tests can
                                            // script the backend. It is set during init(), which
                                            // is why the pages are added after that call.
                                            web = made.get();
                                            ++made_;
                                            return made;
                                        }});
        // The allow list is one instance for the whole process, so names allowed by an earlier
        // test are dropped here and this test's own in TearDown.
        common::MessageAllowList::Instance().Clear();
        library = std::make_unique<browser::CefLibrary>();
        ASSERT_TRUE(library->init());
        WebPage red;
        red.colour = kRed;
        red.text = "<p>red</p>";
        // The first element has ten characters: amount=5, a zero character and x. Only the part
        // before the zero is expected in the event, and the empty second element is expected to be
        // left out, so a click gives [amount=5] [deposit=1].
        red.links = {{{10, 10, 40, 20}, "https://lobby.test/green", {std::string("amount=5\0x", 10), "", "deposit=1"}},
                     {{60, 10, 40, 20}, "https://lobby.test/green", {}, true}};
        red.subFrames = {"https://ads.test/a", "https://ads.test/b"};
        web->AddPage("https://lobby.test/", red);
        WebPage green;
        green.colour = kGreen;
        // A status other than 200 lets the journal tell this page's load from the others.
        green.status = 201;
        web->AddPage("https://lobby.test/green", green);
        WebPage timeout;
        timeout.errorCode = -7;
        timeout.errorText = "net::ERR_TIMED_OUT";
        // The address holds the characters <, >, & and a double quote, so that the error page has
        // something to escape.
        web->AddPage("https://lobby.test/slow?a=<b>&c=\"d\"", timeout);
        WebPage refused;
        refused.certificate = testenv::TestCertificate();
        web->AddPage("https://bad.test/", refused);
        win = std::make_unique<CWindow>();
        win->Create("", 1, 0, 0, 800, 600, 0);
        win->SetResID("WIN1");
        Add(win.get());
    }
    // The control goes first, then the library, then the backend's registration, so each is
    // released while what it rests on still exists. The reset must be explicit: journal is
    // declared after control and would otherwise be destroyed first, leaving the control's
    // listeners with a dangling address.
    void TearDown() override {
        // SetUp stops before making win when init() fails, and TearDown still runs then, hence the
        // check.
        if (win) win->RemoveCntrl(control.get());
        control.reset();
        library.reset();
        platform::web::UnregisterBackend("scripted");
        unsetenv(platform::web::kBackendVariable);
        // Keys held by a test are let go.
        for (WPARAM key : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
            // The first message lets go of the left key and the second of the right one. Right
            // Control and Alt are told by the extended bit, right Shift by its scan code.
            PostMessage(window, WM_KEYUP, key, 0);
            PostMessage(window, WM_KEYUP, key, kKeyExtended | (LPARAM(kRightShiftScanCode) << 16));
        }
        for (WPARAM key : {VK_NUMLOCK, VK_CAPITAL}) {
            // The low bit of GetKeyState is the toggle. One more press without the repeat bit
            // turns the lock off again; a lock that is already off is left alone.
            if (GetKeyState(int(key)) & 1) PostMessage(window, WM_KEYDOWN, key, 0);
        }
        // Drains the key messages posted above while the window still serves this test.
        Pump();
        common::MessageAllowList::Instance().Clear();
        GuiBenchTest::TearDown();
    }

    // A browser control of 200 x 100 at (100, 50) on the page, listened to.
    void Place(const std::string& url = "https://lobby.test/", unsigned long flags = 0) {
        control = std::make_unique<BrowserControl>();
        // Listening starts before Create so that no event of the new browser can be missed.
        journal.Listen(control->Events());
        // A failed assertion returns from this helper only, not from the test that called it; the
        // control is then not added to the window.
        ASSERT_EQ(control->Create(5, url, 100, 50, 200, 100, flags, win.get()), 1);
        win->AddCntrl(control.get(), 0);
    }
    // One frame: the runtime's pump, then the application's frame.
    void Step(int count = 1) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(40);
            library->DoWork();
            Frame();
        }
    }
    // Views are numbered in the order they were created, and a closed one keeps its number and
    // record. A second browser in a test is therefore web->View(1), even after the first was
    // closed.
    testenv::WebViewRecord& View() { return web->View(0); }
    // The named messages published, without the pointer's own.
    std::vector<std::string> Published() {
        std::vector<std::string> out;
        for (const std::string& m : TakePublished()) {
            // Compares the six characters of the prefix. A check through this function cannot show
            // that a Mouse message was held back; the log has to be read for that.
            if (m.compare(0, 6, "Mouse.") != 0) out.push_back(m);
        }
        return out;
    }
    // Empties the view's record as it reads it. Tests also call it just to throw away the pointer
    // move that a frame reports by itself.
    std::vector<std::string> TakeInput() {
        std::vector<std::string> out;
        out.swap(View().input);
        return out;
    }
    // Sends a window message to the page as the control forwards them.
    void Send(UINT message, WPARAM wParam, LPARAM lParam) { control->WinMsgHandler(window, message, wParam, lParam); }
    // Activates the control so that it forwards window messages.
    void Activate() { control->GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 1, nullptr); }

    std::unique_ptr<browser::CefLibrary> library;
    // Not owned: the library holds the backend, so this dangles once library is reset.
    ScriptedWeb* web = nullptr;
    std::unique_ptr<CWindow> win;
    std::unique_ptr<BrowserControl> control;
    Journal journal;
    // Counts how often the backend's maker ran, to show that one backend serves the whole test.
    int made_ = 0;
};

} // namespace

namespace {

// A picture of the page's size in one colour with rectangles of others.
testenv::Picture Expected(int width, int height, uint32_t colour, const std::vector<std::pair<Rect, uint32_t>>& areas) {
    testenv::Picture p;
    p.width = width;
    p.height = height;
    // Four bytes for each pixel. The width is widened to size_t first so that the product is not
    // computed in int.
    p.pixels.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = colour;
            for (const auto& area : areas) {
                const Rect& r = area.first;
                // Right and bottom edges are exclusive, so a rectangle of no size colours nothing.
                // Where areas overlap, the later one wins.
                if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) c = area.second;
            }
            p.Set(x, y, c);
        }
    }
    return p;
}

// Creation is asynchronous: Create makes the view at once, but the created event, the first
// navigation and the paints wait for the runtime's pump. The test checks both sides of that first
// Step.
TEST_F(BrowserHostTest, TheBrowserComesUpInAPumpThenPaintsLoadsAndNavigates) {
    Place();
    EXPECT_EQ(View().options.width, 200);
    EXPECT_EQ(View().options.height, 100);
    EXPECT_FALSE(View().options.transparent);
    EXPECT_EQ(View().options.frameRate, 30);
    // Before the created event the browser does not run yet.
    EXPECT_FALSE(control->NavigateTo("https://lobby.test/green?session=s3cret"));
    EXPECT_NE(LogText().find("BrowserHandler::NavigateTo url 'https://lobby.test/green?**********' fail. Browser is "
                             "not created."),
              std::string::npos);
    EXPECT_EQ(LogText().find("s3cret"), std::string::npos) << "a session never reaches the log";
    EXPECT_TRUE(journal.Take().empty());

    Step();
    // The first browse has an empty origin because no page was there before it. The sub-frames
    // report the end of their loads, after the main frame's, but no browse of their own.
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"created", "browse https://lobby.test/ from ",
                                                        "end https://lobby.test/ 200",
                                                        "end https://ads.test/a 200", "end https://ads.test/b 200"}));
    ASSERT_NE(journal.page, nullptr);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(journal.page), Expected(200, 100, kRed, {}), "red page"));
    // The control draws the page at its place.
    Step();
    // The control covers x from 100 to 299 and y from 50 to 149, so these are its first and last
    // pixels, and (300, 150) is just past the corner.
    EXPECT_EQ(Back().At(100, 50), kRed);
    EXPECT_EQ(Back().At(299, 149), kRed);
    EXPECT_NE(Back().At(300, 150), kRed);

    EXPECT_TRUE(control->NavigateTo("https://lobby.test/green"));
    Step();
    // The origin is the page that was showing when the navigation was asked for, not its target.
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"browse https://lobby.test/green from https://lobby.test/",
                                                        "end https://lobby.test/green 201"}));
    EXPECT_EQ(testenv::PictureOf(journal.page).At(199, 99), kGreen);
    EXPECT_EQ(made_, 1);

    // A second browser in the same runtime becomes view 1. It is local, so it is gone before
    // TearDown releases the library.
    BrowserControl transparent;
    ASSERT_EQ(transparent.Create(6, "https://lobby.test/", 0, 0, 20, 10, CNTRL_BC_TRANSPARENT, win.get()), 1);
    EXPECT_TRUE(web->View(1).options.transparent);
}

TEST_F(BrowserHostTest, PicturesOfAnySizeCopyTheOverlapAndPopupsAreClippedAtEveryEdge) {
    Place();
    Step();
    // Larger and smaller pictures than the view.
    web->Paint(0, PaintKind::View, 300, 150, kBlue);
    Step();
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(journal.page), Expected(200, 100, kBlue, {}), "large"));
    // A picture smaller than the view replaces its own 50 x 20 corner, and the blue of the
    // previous paint stays around it.
    web->Paint(0, PaintKind::View, 50, 20, kGreen);
    Step();
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(journal.page),
                                     Expected(200, 100, kBlue, {{{0, 0, 50, 20}, kGreen}}), "small"));

    struct Case {
        const char* name;
        Rect popup;
        Rect shown;
    };
    // The popup is cut to the 200 x 100 view. At (-15, -5) a 40 x 20 popup loses 15 columns and 5
    // rows and shows 25 x 15 at the origin; at (180, 90) only 20 x 10 are left before the edges.
    // Starting at column 250 it shows nothing.
    for (const Case& k : {Case{"inside", {20, 30, 40, 20}, {20, 30, 40, 20}},
                          Case{"left and top", {-15, -5, 40, 20}, {0, 0, 25, 15}},
                          Case{"right and bottom", {180, 90, 40, 20}, {180, 90, 20, 10}},
                          Case{"outside", {250, 10, 40, 20}, {0, 0, 0, 0}}}) {
        web->Paint(0, PaintKind::View, 200, 100, kBlue);
        web->ShowPopup(0, k.popup, kRed);
        const int paints = journal.paints;
        Step();
        // One event for the view's picture and one for the popup's, even when the popup lies
        // wholly outside.
        EXPECT_EQ(journal.paints, paints + 2) << k.name;
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(journal.page),
                                         Expected(200, 100, kBlue, {{k.shown, kRed}}), k.name));
        web->HidePopup(0);
        const int repaints = View().repaints;
        Step(2);
        // The view has to be painted afresh because the popup was drawn into the same bitmap. Two
        // steps still give exactly one repaint, so the request does not repeat itself.
        EXPECT_EQ(View().repaints, repaints + 1) << "hiding the popup paints the view again";
        // The repaint comes from the page, which is red, and not from the blue picture painted by
        // hand. That holds for pixel (0, 0) of the outside case too.
        EXPECT_EQ(testenv::PictureOf(journal.page).At(k.shown.x, k.shown.y), kRed) << "the page's own colour";
    }
    // Without a popup rectangle a popup picture is dropped.
    web->Paint(0, PaintKind::View, 200, 100, kBlue);
    // No ShowPopup came before this, so there is no place to put the picture. The paint count
    // below rises by one, for the view alone.
    web->Paint(0, PaintKind::Popup, 20, 20, kRed);
    const int paints = journal.paints;
    Step();
    EXPECT_EQ(journal.paints, paints + 1);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(journal.page), Expected(200, 100, kBlue, {}), "dropped"));
}

TEST_F(BrowserHostTest, AWidePopupCopiesTheColumnsThatFitReadingEachRowAtItsFullWidth) {
    control = std::make_unique<BrowserControl>();
    journal.Listen(control->Events());
    // This control is as wide as the window and is created directly rather than through Place,
    // which is fixed at 200 x 100.
    ASSERT_EQ(control->Create(5, "https://lobby.test/", 0, 0, 800, 100, 0, win.get()), 1);
    Step();
    // 100 of the popup's 200 columns fit.
    web->ShowPopup(0, {700, 10, 200, 30}, kGreen);
    Step();
    const testenv::Picture page = testenv::PictureOf(journal.page);
    EXPECT_EQ(page.At(699, 10), kRed);
    EXPECT_EQ(page.At(700, 10), kGreen);
    EXPECT_EQ(page.At(799, 39), kGreen);
    EXPECT_EQ(page.At(799, 40), kRed);
}

TEST_F(BrowserHostTest, WindowMessagesBecomeInputRecordsWithTheirFlags) {
    Place();
    Activate();
    // The control is active here, so the message is dropped for want of a running browser and not
    // for want of focus. It must not be queued for later either.
    Send(WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(View().input.empty()) << "input before the browser runs is dropped";
    Step();
    TakeInput();  // the pointer the frame reported

    // Bit 24 of lParam, the extended-key bit. It tells the keypad's Enter (set) from the main one
    // (clear), and the arrow block's Left (set) from the keypad's (clear).
    const LPARAM ext = kKeyExtended;
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // The record's native field is lParam unchanged, and mods is the sum of the flags. Shift
        // is 0x2, Control 0x4, the left, middle and right buttons 0x10, 0x20 and 0x40, the keypad
        // 0x200, and the left and right of paired keys 0x400 and 0x800.
        const char* record;
    };
    // Mouse cases take their flags from wParam: Control with the right and middle buttons gives
    // 0x4 + 0x40 + 0x20 = 0x64. Coordinates are signed, hence the move to -5,-7. For characters
    // the code is looked up as if it were a key: f is 102, the number of keypad 6, so it gets
    // 0x200, while x is 120, the number of F9, and gets none.
    const Case cases[] = {
        {WM_KEYDOWN, VK_RETURN, ext | 1, "key rawkeydown code=13 native=0x1000001 sys=0 mods=0x200"},
        {WM_KEYDOWN, VK_RETURN, 1, "key rawkeydown code=13 native=0x1 sys=0 mods=0x0"},
        {WM_KEYUP, VK_LEFT, 1, "key keyup code=37 native=0x1 sys=0 mods=0x200"},
        {WM_KEYUP, VK_LEFT, ext, "key keyup code=37 native=0x1000000 sys=0 mods=0x0"},
        {WM_KEYDOWN, VK_DELETE, 0, "key rawkeydown code=46 native=0x0 sys=0 mods=0x200"},
        {WM_KEYDOWN, 0x65, 0, "key rawkeydown code=101 native=0x0 sys=0 mods=0x200"},  // keypad 5
        {WM_KEYDOWN, VK_SEPARATOR, 0, "key rawkeydown code=108 native=0x0 sys=0 mods=0x0"},
        {WM_KEYDOWN, VK_CLEAR, 0, "key rawkeydown code=12 native=0x0 sys=0 mods=0x200"},
        {WM_KEYDOWN, VK_DIVIDE, ext, "key rawkeydown code=111 native=0x1000000 sys=0 mods=0x200"},
        {WM_KEYDOWN, VK_LWIN, 0, "key rawkeydown code=91 native=0x0 sys=0 mods=0x400"},
        {WM_KEYDOWN, VK_RWIN, 0, "key rawkeydown code=92 native=0x0 sys=0 mods=0x800"},
        {WM_CHAR, 'x', 0, "key char code=120 native=0x0 sys=0 mods=0x0"},
        {WM_SYSKEYDOWN, 'F', 0, "key rawkeydown code=70 native=0x0 sys=1 mods=0x0"},
        {WM_SYSKEYUP, 'F', 0, "key keyup code=70 native=0x0 sys=1 mods=0x0"},
        // Characters get the flags of the key code that has their number.
        {WM_SYSCHAR, 'f', 0, "key char code=102 native=0x0 sys=1 mods=0x200"},
        {WM_IME_CHAR, 0x20AC, 0, "key char code=8364 native=0x0 sys=0 mods=0x0"},
        {WM_SETFOCUS, 0, 0, "focus 1"},
        {WM_KILLFOCUS, 0, 0, "focus 0"},
        {WM_CANCELMODE, 0, 0, "capturelost"},
        {WM_CAPTURECHANGED, 0, 0, "capturelost"},
        {WM_MOUSEMOVE, MK_SHIFT | MK_LBUTTON, MakeLParam(10, 20), "move 10,20 mods=0x12"},
        {WM_MOUSEMOVE, MK_CONTROL | MK_RBUTTON | MK_MBUTTON, MakeLParam(-5, -7), "move -5,-7 mods=0x64"},
        {WM_MOUSELEAVE, 0, MakeLParam(10, 20), "leave 0,0 mods=0x0"},
        {WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 4), "click left down 3,4 mods=0x10 count=1"},
        {WM_LBUTTONUP, 0, MakeLParam(3, 4), "click left up 3,4 mods=0x0 count=1"},
        {WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(5, 6), "click right down 5,6 mods=0x40 count=1"},
        {WM_RBUTTONUP, 0, MakeLParam(5, 6), "click right up 5,6 mods=0x0 count=1"},
    };
    for (const Case& k : cases) {
        Send(k.message, k.wParam, k.lParam);
        // Comparing with a list of one also catches a message that produces two records or none.
        EXPECT_EQ(TakeInput(), std::vector<std::string>{k.record}) << std::hex << k.message << " " << k.wParam;
    }
    // No middle button, no double clicks, nothing else.
    for (UINT message : {UINT(WM_MBUTTONDOWN), UINT(WM_MBUTTONUP), UINT(0x0203), UINT(WM_PAINT), UINT(WM_USER)})
        Send(message, 0, MakeLParam(1, 1));
    EXPECT_TRUE(TakeInput().empty());

    // A press takes the capture and the focus; the release gives the
    // capture back.
    SetFocus(nullptr);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 4));
    EXPECT_EQ(GetCapture(), window);
    EXPECT_EQ(GetFocus(), window);
    Send(WM_LBUTTONUP, 0, MakeLParam(3, 4));
    EXPECT_EQ(GetCapture(), nullptr);
    TakeInput();

    // Held keys: Shift on the right, Control, Alt; the lock toggles.
    PostMessage(window, WM_KEYDOWN, VK_SHIFT, LPARAM(kRightShiftScanCode) << 16);
    PostMessage(window, WM_KEYDOWN, VK_CONTROL, 0);
    PostMessage(window, WM_KEYDOWN, VK_MENU, ext);
    for (WPARAM lock : {VK_CAPITAL, VK_NUMLOCK}) {
        PostMessage(window, WM_KEYDOWN, lock, 0);
        // Bit 30 says the key was already down. If it were ignored, this second message would
        // switch the lock off again and the flags below would lack it.
        PostMessage(window, WM_KEYDOWN, lock, LPARAM(1) << 30);  // a repeat toggles nothing
        PostMessage(window, WM_KEYUP, lock, 0);
    }
    Send(WM_KEYDOWN, VK_SHIFT, LPARAM(kRightShiftScanCode) << 16);
    Send(WM_KEYDOWN, VK_CONTROL, 0);
    Send(WM_KEYDOWN, VK_MENU, ext);
    Send(WM_MOUSEMOVE, 0, MakeLParam(1, 2));
    // 0x90f is both locks (0x100 and 0x1), Shift, Control and Alt (0x2, 0x4, 0x8) and the right
    // side (0x800); left Control has 0x400 instead. The mouse move gives only 0x109: Shift and
    // Control come from its wParam, which is 0 here, while Alt and the locks come from the key
    // state.
    EXPECT_EQ(TakeInput(), (std::vector<std::string>{"key rawkeydown code=16 native=0x360000 sys=0 mods=0x90f",
                                                     "key rawkeydown code=17 native=0x0 sys=0 mods=0x50f",
                                                     "key rawkeydown code=18 native=0x1000000 sys=0 mods=0x90f",
                                                     "move 1,2 mods=0x109"}));
}

TEST_F(BrowserHostTest, TheWheelGoesToThePointOnScreenSidewaysWithShift) {
    Place();
    Activate();
    Step();
    TakeInput();
    // The wheel's distance is the signed high word of wParam and the mouse keys are the low word.
    // The cast to uint16_t keeps the minus sign of -120 from spilling into other bits.
    const WPARAM up = WPARAM(120) << 16, down = WPARAM(uint16_t(-120)) << 16;
    // The main window at (0, 0) of the screen, where the control's own
    // wheel message points (it carries no point).
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    // With the window at the origin, screen and client coordinates are the same, so 30,40 arrives
    // unchanged.
    Send(WM_MOUSEWHEEL, up | MK_LBUTTON, MakeLParam(30, 40));
    Send(WM_MOUSEWHEEL, down, MakeLParam(30, 40));
    PostMessage(window, WM_KEYDOWN, VK_SHIFT, 0);
    // The held Shift, read from the key state, moves the distance from dy to dx. The flags stay 0
    // because wParam does not carry MK_SHIFT.
    Send(WM_MOUSEWHEEL, up, MakeLParam(30, 40));
    PostMessage(window, WM_KEYUP, VK_SHIFT, 0);
    // One notch of the control's own message equals a distance of 120, sent at screen point (0,
    // 0).
    control->GuiMsgHandler(GUIMSG_WHEEL, 1, 0, 0, nullptr);
    EXPECT_EQ(TakeInput(), (std::vector<std::string>{"wheel 30,40 mods=0x10 dx=0 dy=120",
                                                     "wheel 30,40 mods=0x0 dx=0 dy=-120",
                                                     "wheel 30,40 mods=0x0 dx=120 dy=0",
                                                     "wheel 0,0 mods=0x0 dx=0 dy=120"}));
    // Over no window of the program: ignored; the window elsewhere: the
    // point in its client area.
    Send(WM_MOUSEWHEEL, up, MakeLParam(900, 700));
    Send(WM_MOUSEWHEEL, up, MakeLParam(-1, 5));
    EXPECT_TRUE(TakeInput().empty());
    // Moved to (50, 60), the window no longer covers (30, 40) or the (0, 0) used by the control's
    // own message, so both of the next calls are ignored.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    Send(WM_MOUSEWHEEL, up, MakeLParam(30, 40));
    control->GuiMsgHandler(GUIMSG_WHEEL, 1, 0, 0, nullptr);
    EXPECT_TRUE(TakeInput().empty());
    // Wheel points are in screen coordinates: 80 - 50 = 30 and 100 - 60 = 40 in the client area.
    Send(WM_MOUSEWHEEL, up, MakeLParam(80, 100));
    EXPECT_EQ(TakeInput(), std::vector<std::string>{"wheel 30,40 mods=0x0 dx=0 dy=120"});
}

TEST_F(BrowserHostTest, PointsOverThePopupAreMovedByItsOffset) {
    Place();
    Activate();
    Step();
    web->ShowPopup(0, {10, 20, 50, 30}, kRed);
    Step();
    TakeInput();
    // The popup covers x 10 to 59 and y 20 to 49. Its first and last pixels are moved by its
    // origin, so (10, 20) becomes 20,40 and (59, 49) becomes 69,69. One column outside on either
    // side, the point stays as it is.
    for (auto point : {std::make_pair(10, 20), std::make_pair(59, 49), std::make_pair(9, 20), std::make_pair(60, 49)})
        Send(WM_MOUSEMOVE, 0, MakeLParam(point.first, point.second));
    EXPECT_EQ(TakeInput(), (std::vector<std::string>{"move 20,40 mods=0x0", "move 69,69 mods=0x0",
                                                     "move 9,20 mods=0x0", "move 60,49 mods=0x0"}));
}

TEST_F(BrowserHostTest, AClickOnALinkAsksBeforeBrowseWithItsPostDataAndTheControlsSubscription) {
    Place();
    control->SubscribeOnBeforeBrowse("https://lobby.test/", "green", "deposit", "Lobby.Deposit");
    control->SubscribeOnResourceRedirect("", "", "Lobby.Redirect");  // never raised
    Step();
    journal.Take();
    TakePublished();
    // Clicks on the bench: pointer over, press, release on the first link.
    MoveTo(120, 65);
    LeftDown(120, 65);
    LeftUp(120, 65);
    Step();
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string>{"browse https://lobby.test/green from https://lobby.test/ [amount=5] [deposit=1]",
                                        "end https://lobby.test/green 201"}));
    EXPECT_EQ(Published(), std::vector<std::string>{"Lobby.Deposit"});
    EXPECT_EQ(View().url, "https://lobby.test/green");

    // Cancelled by the last listener: the page stays, the load is reported
    // as given up and no error page is shown.
    control->Events().beforeBrowse.Add(
        new Call<bool, browser::RequestEventParams&>([](browser::RequestEventParams&) { return true; }));
    control->NavigateTo("https://lobby.test/");
    Step();
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"browse https://lobby.test/ from https://lobby.test/green",
                                                        "error https://lobby.test/ net::ERR_ABORTED"}));
    Step();
    EXPECT_EQ(View().url, "https://lobby.test/green");
    // Pages given as text are recorded as loads beginning with "string ". An aborted load is the
    // one failure here that must not bring up the error page, since it would replace the page the
    // user stayed on.
    for (const std::string& load : View().loads) EXPECT_NE(load.compare(0, 7, "string "), 0) << load;
}

TEST_F(BrowserHostTest, FailedLoadsRaiseTheErrorEventAndShowTheErrorPageInTheirFrame) {
    Place();
    Step();
    journal.Take();
    control->NavigateTo("https://lobby.test/slow?a=<b>&c=\"d\"");
    // The first step delivers the failure and the second the error page, which is itself a load.
    Step(2);
    // The error page is loaded under the address that failed, so the same address first reports an
    // error and then an end with status 200.
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string>{"browse https://lobby.test/slow?a=<b>&c=\"d\" from https://lobby.test/",
                                        "error https://lobby.test/slow?a=<b>&c=\"d\" net::ERR_TIMED_OUT",
                                        "end https://lobby.test/slow?a=<b>&c=\"d\" 200"}));
    EXPECT_EQ(View().documents[""],
              "<html><body bgcolor=\"white\"><h2>Failed to load URL https://lobby.test/slow?a=&lt;b&gt;&amp;c=&quot;d&quot; "
              "with error net::ERR_TIMED_OUT (-7).</h2></body></html>");
    // The record is the kind of load, the frame's name and the address. The main frame's name is
    // empty, hence the two spaces.
    EXPECT_EQ(View().loads.back(), "string  https://lobby.test/slow?a=<b>&c=\"d\"");

    // A sub-frame's failure goes to that frame; the main frame stays.
    web->Navigate(0, "frame1", "https://nowhere.test/");
    Step(2);
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"browse https://nowhere.test/ from https://ads.test/a",
                                                        "error https://nowhere.test/ net::ERR_NAME_NOT_RESOLVED",
                                                        "end https://nowhere.test/ 200"}));
    EXPECT_EQ(View().loads.back(), "string frame1 https://nowhere.test/");
    EXPECT_NE(View().documents["frame1"].find("with error net::ERR_NAME_NOT_RESOLVED (-105)"), std::string::npos);
}

TEST_F(BrowserHostTest, ARefusedCertificateShowsTheCertificatePageByteForByte) {
    Place();
    Step();
    journal.Take();
    control->NavigateTo("https://bad.test/");
    Step(2);
    // Asked, refused without a load error, the page loaded as a data address.
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"browse https://bad.test/ from https://lobby.test/",
                                                        "end " + View().url + " 200"}));
    const std::string prefix = "url  data:text/html;base64,";
    ASSERT_EQ(View().loads.back().compare(0, prefix.size(), prefix), 0);
    // Plus, slash and equals have meanings of their own in addresses, so none of the three may
    // appear bare after the prefix.
    EXPECT_EQ(View().loads.back().find_first_of("+/=", prefix.size()), std::string::npos) << "URI-encoded base64";
    // The whole text is compared, so any change in the markup shows here. The certificate's names
    // are escaped like the addresses, each status flag takes its own line, and a month without a
    // name is printed as Invalid.
    EXPECT_EQ(View().documents[""],
              "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\"><h3>Page failed to "
              "load.</h3>URL: <a href=\"https://bad.test/\">https://bad.test/</a><br/>Error: "
              "ERR_CERT_AUTHORITY_INVALID (-202)<br/>X.509 Certificate Information:<table border=1 width=\"96%\" "
              "style=\"word-wrap: break-word;\"><tr><th>Field</th><th>Value</th></tr><tr><td>Subject</td><td>Test "
              "&lt;Casino&gt; &amp; Co</td></tr><tr><td>Issuer</td><td>Test &lt;Casino&gt; &amp; "
              "Co</td></tr><tr><td>Serial #*</td><td>AQID</td></tr><tr><td>Status</td><td>CERT_STATUS_COMMON_NAME_"
              "INVALID<br/>CERT_STATUS_AUTHORITY_INVALID<br/></td></tr><tr><td>Valid Start</td><td>March 5, 2018 "
              "07:04:09</td></tr><tr><td>Valid Expiry</td><td>Invalid 1, 2019 00:00:00</td></tr><tr><td>DER "
              "Encoded*</td><td style=\"max-width:600px;\">MAMCAQU=</td></tr><tr><td>PEM Encoded*</td><td "
              "style=\"max-width:600px;\">LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1BTUNBUVU9Ci0tLS0tRU5EIENFUlRJRklDQVR"
              "FLS0tLS0K</td></tr></table> * Displayed value is base64 encoded.</body></html>");
}

TEST_F(BrowserHostTest, StorageUpTo32MiBIsGrantedAndCursorsAreNamed) {
    Place();
    Step();
    // The limit is 32 x 1024 x 1024 = 33554432 bytes and is itself granted; one byte more is
    // refused. The last size, 2 to the 40th, has only zeros in its low 32 bits, so cutting it to
    // 32 bits would turn it into 0 and grant it.
    for (int64_t bytes : {int64_t(0), int64_t(33554432), int64_t(33554433), int64_t(1) << 40})
        web->RequestQuota(0, bytes);
    for (Cursor c : {Cursor::IBeam, Cursor::Wait, Cursor::SizeAll, Cursor::Hand, Cursor::Arrow})
        web->SetCursor(0, c);
    Step();
    EXPECT_EQ(View().quotaAnswers, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(journal.cursors, (std::vector<std::string>{"ibeam", "wait", "sizeall", "hand", "arrow"}));
    // The pointer over a link asks for the hand.
    Activate();
    journal.cursors.clear();
    // A point inside the first link. The control must be active for the move to reach the page.
    Send(WM_MOUSEMOVE, 0, MakeLParam(20, 15));
    Step();
    EXPECT_EQ(journal.cursors, std::vector<std::string>{"hand"});
}

TEST_F(BrowserHostTest, EventsStopWithCloseAndAListenerMayCloseTheBrowserInsideAnEvent) {
    // Closed before the browser came up: it never comes up.
    Place();
    // The created event is still pending here. Closing has to cancel it, or the pump would call a
    // handler that no longer exists.
    win->RemoveCntrl(control.get());
    control.reset();
    Step();
    EXPECT_TRUE(View().closed);
    EXPECT_FALSE(View().created);
    EXPECT_TRUE(journal.Take().empty());

    // A handler of the factory, as the control holds one.
    browser::EventManager events;
    journal.Listen(events);
    browser::BrowserHandlerWrapper wrapper;
    ASSERT_TRUE(wrapper.Create(&events, 40, 30, false));
    ASSERT_TRUE(wrapper->CreateBrowser("https://lobby.test/"));
    EXPECT_FALSE(wrapper->CreateBrowser("https://lobby.test/")) << "one browser per handler";
    Step();
    EXPECT_EQ(journal.Take().front(), "created");
    // Without an event manager nothing is raised; a failed load still
    // shows its page.
    wrapper->SetEventManager(nullptr);
    ASSERT_TRUE(wrapper->NavigateTo("https://nowhere.test/"));
    Step(2);
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_NE(web->View(1).documents[""].find("ERR_NAME_NOT_RESOLVED (-105)"), std::string::npos);

    // A listener that closes and releases the browser inside its event.
    wrapper->SetEventManager(&events);
    // Releases the handler while its own beforeBrowse event is still being raised. After the
    // listeners return, nothing more may be raised or loaded, so the journal holds the browse line
    // alone.
    journal.onBeforeBrowse = [&wrapper] { wrapper.Reset(); };
    web->Navigate(1, "", "https://lobby.test/green");
    Step(2);
    EXPECT_EQ(journal.Take(), std::vector<std::string>{"browse https://lobby.test/green from https://nowhere.test/"});
    EXPECT_TRUE(web->View(1).closed);
    EXPECT_EQ(web->View(1).url, "https://nowhere.test/") << "the navigation never happened";
    // The hook refers to a local of this test, while the journal lives until the fixture is
    // destroyed.
    journal.onBeforeBrowse = nullptr;
}

TEST_F(BrowserHostTest, PagesMessagesGoThroughTheAllowListAndLoadNothing) {
    Place();
    Step();
    journal.Take();
    TakePublished();
    common::MessageAllowList::Instance().Allow("URL");
    web->Navigate(0, "", "message://URL?https%3A%2F%2Fhelp.test%2F&x");
    web->Navigate(0, "", "message://Duruvi.SaveScreen?/etc/passwd");
    web->Navigate(0, "", "message://Mouse.Click?1&2");
    Step(2);
    // Only the allowed name comes through. Published() leaves out Mouse messages, so the refusal
    // of Mouse.Click is proved by the log below.
    EXPECT_EQ(Published(), std::vector<std::string>{"URL https://help.test/ x"});
    EXPECT_EQ(View().url, "https://lobby.test/");
    const std::string log = LogText();
    EXPECT_NE(log.find("MessageAllowList: message 'Duruvi.SaveScreen' from a page refused"), std::string::npos);
    EXPECT_NE(log.find("MessageAllowList: message 'Mouse.Click' from a page refused"), std::string::npos);
    // The control's listeners still see the navigation.
    EXPECT_EQ(journal.Take().front(), "browse message://URL?https%3A%2F%2Fhelp.test%2F&x from https://lobby.test/");
}

TEST_F(BrowserHostTest, NewWindowsNavigateTheSameViewOnceAllowed) {
    Place();
    Step();
    journal.Take();
    // A page that asks for a new window gets no second view: the address is navigated in the same
    // one, after the same beforeBrowse question. The view count stays at 1 whether the answer
    // allows or cancels it.
    web->OpenWindow(0, "https://lobby.test/green");
    Step();
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"browse https://lobby.test/green from https://lobby.test/",
                                                        "end https://lobby.test/green 201"}));
    EXPECT_EQ(web->ViewCount(), 1u);
    EXPECT_EQ(View().url, "https://lobby.test/green");

    control->Events().beforeBrowse.Add(
        new Call<bool, browser::RequestEventParams&>([](browser::RequestEventParams&) { return true; }));
    web->OpenWindow(0, "https://lobby.test/");
    Step();
    EXPECT_EQ(View().url, "https://lobby.test/green");
    EXPECT_EQ(web->ViewCount(), 1u);
}

// The runtime's start without this fixture's backend.
class BrowserRuntimeTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    void TearDown() override {
        platform::web::UnregisterBackend("scripted");
        platform::web::UnregisterBackend("engine");
        unsetenv(platform::web::kBackendVariable);
        // The factory is shared by the whole process, so a test that ended early must not leave
        // its own behind for the next one.
        browser::BrowserHandlerWrapper::SetFactory(browser::BrowserHandlerWrapper::DefaultFactory());
        FoundationTest::TearDown();
    }
    static bool StandIn() {
        return dynamic_cast<browser::StandInBrowserFactory*>(browser::BrowserHandlerWrapper::GetFactory()) != nullptr;
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
};

TEST_F(BrowserRuntimeTest, WithoutABackendTheStandInServesAndALaterInitTriesAgain) {
    struct Case {
        const char* wanted;  // CASINO_BROWSER_BACKEND, null: unset
        const char* line;
    };
    platform::web::UnregisterBackend(platform::web::kChromiumKind);  // may run here
    // This check reports a missing program, so init() gives up before it needs the maker, which is
    // null.
    platform::web::RegisterBackend({"engine", [] { return std::string("chromium-headless-shell"); }, nullptr});
    // With the variable unset, the log names what the registered backend lacks; an unknown name is
    // reported as it was given. Asking for standin is no error and is logged as information, yet
    // init() still returns false because no backend runs.
    for (const Case& k : {Case{nullptr, "ERROR CefLibrary: can't find chromium-headless-shell"},
                          Case{"nosuch", "ERROR CefLibrary: can't find nosuch"},
                          Case{"standin", "INFO CefLibrary: pages are shown by the stand-in browser"}}) {
        if (k.wanted)
            setenv(platform::web::kBackendVariable, k.wanted, 1);
        else
            unsetenv(platform::web::kBackendVariable);
        {
            browser::CefLibrary library;
            EXPECT_FALSE(library.init()) << k.line;
            EXPECT_TRUE(StandIn()) << k.line;
            EXPECT_FALSE(library.init()) << "tried again";
            // The pump is called in every frame by the application, so it must do nothing harmful
            // when no backend was found.
            library.DoWork();
        }
        EXPECT_EQ(browser::BrowserHandlerWrapper::GetFactory(), browser::BrowserHandlerWrapper::DefaultFactory()) << "the default again after the library";
        EXPECT_NE(Log().find(k.line), std::string::npos) << k.line;
    }
}

// The backend starts with the first page to be shown, not before: a lobby
// that shows none runs no engine. A start that fails gives that page the
// stand-in and lets the next page try again; a started backend runs once.
TEST_F(BrowserRuntimeTest, TheBackendStartsWithTheFirstPageAndAFailedStartFallsBackForThatPage) {
    ScriptedWeb* web = nullptr;
    int made = 0;
    platform::web::RegisterBackend({"scripted", [] { return std::string(); }, [&] {
                                        auto w = std::make_unique<ScriptedWeb>();
                                        // While this text is not empty, starting the backend fails
                                        // with it as the reason. Making the backend still
                                        // succeeds.
                                        w->failStart = "the engine crashed";
                                        web = w.get();
                                        ++made;
                                        return w;
                                    }});
    setenv(platform::web::kBackendVariable, "scripted", 1);
    {
        browser::CefLibrary library;
        // init() chooses and makes the backend, which sets web, but does not start it. It
        // therefore returns true even though the start is set to fail.
        EXPECT_TRUE(library.init());
        EXPECT_FALSE(StandIn());
        library.DoWork();
        EXPECT_FALSE(web->started) << "no page, no engine";
        EXPECT_EQ(web->pumps, 0);

        // The first page: the start fails, the page is a stand-in one.
        browser::BrowserHandlerWrapper first;
        EXPECT_TRUE(first.Create(nullptr, 20, 10, false));
        EXPECT_TRUE(first.Get()->CreateBrowser("https://lobby.test/"));
        EXPECT_NE(Log().find("ERROR CefLibrary: can't start scripted: the engine crashed"), std::string::npos);
        EXPECT_EQ(web->ViewCount(), 0u);
        library.DoWork();
        EXPECT_EQ(web->pumps, 0);

        // The next page starts it.
        web->failStart.clear();
        browser::BrowserHandlerWrapper second;
        EXPECT_TRUE(second.Create(nullptr, 20, 10, false));
        EXPECT_TRUE(second.Get()->CreateBrowser("https://lobby.test/"));
        EXPECT_TRUE(web->started);
        EXPECT_EQ(web->ViewCount(), 1u);
        EXPECT_NE(Log().find("DEBUG Cef application context was initialized"), std::string::npos);
        browser::BrowserHandlerWrapper third;
        EXPECT_TRUE(third.Create(nullptr, 20, 10, false));
        // The backend already runs, so this page only adds a view.
        EXPECT_TRUE(third.Get()->CreateBrowser("https://lobby.test/"));
        EXPECT_EQ(web->ViewCount(), 2u);
        // A repeated init() on a running library keeps the backend it has: made stays at 1 through
        // the failed start, the later one and this call.
        EXPECT_TRUE(library.init());
        EXPECT_EQ(made, 1);
        library.DoWork();
        library.DoWork();
        // Exactly one pump for each DoWork after the start; the two earlier calls, before it,
        // count for nothing.
        EXPECT_EQ(web->pumps, 2);
        first.Reset();
        second.Reset();
        third.Reset();
    }
    EXPECT_EQ(browser::BrowserHandlerWrapper::GetFactory(), browser::BrowserHandlerWrapper::DefaultFactory());
}

} // namespace
