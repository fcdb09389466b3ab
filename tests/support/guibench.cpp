/*
 * Starts the whole application without a display, drives it with posted window messages and
 * collects what it answers. Input takes one path: Post puts a message in the main window's queue,
 * Pump dispatches it, and Frame runs xHandler so that the window manager acts on the new state.
 * Answers come back by two ways, the owner callbacks through the static Record into calls_ and the
 * named messages through the sniffer, and the Take methods empty these lists. SetUp must have
 * finished before the input methods are used, as they need its window.
 */
#include "tests/support/guibench.h"

#include <algorithm>
#include <ostream>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace testenv {

// The data pointer is not printed, as operator== does not compare it either: two calls that print
// alike are equal.
std::ostream& operator<<(std::ostream& out, const GuiCall& call) {
    return out << "{" << call.message << ", window " << call.window << ", " << call.a << ", " << call.b << "}";
}

} // namespace testenv

// Records every named message.
class GuiBenchTest::Sniffer : public msgcoord::Subscriber {
public:
    Sniffer() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override { published.push_back(message.ToString()); }
    std::vector<std::string> published;
};

// Record is a static callback without an object, so it finds the running bench here. Null outside
// a test's run, and calls that arrive then are dropped.
GuiBenchTest* GuiBenchTest::current_ = nullptr;

void GuiBenchTest::SetUp() {
    FoundationTest::SetUp();
    testenv::EnableLogging();
    // The backend has to be chosen before InitClientGUI, which makes the main window.
    platform::SetWindowBackend(platform::WindowBackend::Memory);
    platform::SetMemoryScreen(platform::MemoryScreen());
    SetApplicationName("GuiBench");
    SetMinimumFrameTime(0);
    glb->winCtrl = new CWinCtrl;
    ASSERT_TRUE(InitClientGUI(800, 600));
    window = sglb->mainWindow;
    ASSERT_TRUE(Render::Instance().SetScreenWindowProperties(false, false, false));
    ASSERT_EQ(glb->winCtrl->Create(), 1);
    sniffer_ = new Sniffer;
    current_ = this;
    Frame();  // the first flip shows the black screen
    // Start-up paints and publishes too; both records are emptied here so that a test sees its own
    // effects only.
    platform::TakePaintedRects(window);
    TakePublished();
}

// Runs even when an assertion ended SetUp early, so sniffer_ may still be null here. Recording
// stops first, so that callbacks made while the windows are removed are not kept. The windows go
// before the bitmaps they may draw, and the sniffer outlives the last ProcessQueue, which may
// still deliver to it.
void GuiBenchTest::TearDown() {
    current_ = nullptr;
    if (glb && glb->winCtrl) glb->winCtrl->RemoveAll();
    for (Bitmap* bitmap : bitmaps_) BitmapManager::Instance().Destroy(bitmap);
    bitmaps_.clear();
    delete glb->winCtrl;
    glb->winCtrl = nullptr;
    xExit();
    platform::SetMemoryScreen(platform::MemoryScreen());
    msgcoord::Coordinator::Instance().ProcessQueue();
    delete sniffer_;
    sniffer_ = nullptr;
    FoundationTest::TearDown();
}

CWinCtrl& GuiBenchTest::Manager() { return *glb->winCtrl; }

void GuiBenchTest::Record(long message, long windowId, long a, long b, void* data) {
    if (current_) current_->calls_.push_back({message, windowId, a, b, data});
}

// A failed assertion returns from this helper only; the test body goes on with the failure noted.
// The same holds for Post.
void GuiBenchTest::Add(CWindowBase* w, void* userData) { ASSERT_EQ(Manager().AddWindow(w, &Record, userData), 1); }

void GuiBenchTest::Frame(int count) {
    for (int i = 0; i < count; ++i) xHandler();
}

void GuiBenchTest::Post(unsigned message, WPARAM wParam, LPARAM lParam) {
    ASSERT_TRUE(platform::PostMessage(window, message, wParam, lParam));
}

void GuiBenchTest::Pump() {
    platform::MSG m;
    // Does not wait: the loop ends when the queue is empty, so messages that a handler posts
    // meanwhile are delivered as well.
    while (platform::PeekMessage(&m, nullptr, 0, 0, platform::PM_REMOVE)) {
        platform::TranslateMessage(&m);
        platform::DispatchMessage(&m);
    }
}

void GuiBenchTest::MoveTo(int x, int y) {
    Post(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(x, y));
    Pump();
    Frame();
}

void GuiBenchTest::LeftDown(int x, int y) {
    Post(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(x, y));
    Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(x, y));
    Pump();
    Frame();
}

// The move still carries MK_LBUTTON because the button is held until the next message; the release
// itself no longer does.
void GuiBenchTest::LeftUp(int x, int y) {
    Post(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, platform::MakeLParam(x, y));
    Post(platform::WM_LBUTTONUP, 0, platform::MakeLParam(x, y));
    Pump();
    Frame();
}

void GuiBenchTest::RightDown(int x, int y) {
    Post(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(x, y));
    Post(platform::WM_RBUTTONDOWN, platform::MK_RBUTTON, platform::MakeLParam(x, y));
    Pump();
    Frame();
}

void GuiBenchTest::RightUp(int x, int y) {
    Post(platform::WM_RBUTTONUP, 0, platform::MakeLParam(x, y));
    Pump();
    Frame();
}

void GuiBenchTest::Wheel(int notches) {
    // The high word holds the signed turn, 120 for a notch: -1 gives -120, which is 0xFF88, and so
    // 0xFF880000. The cast to 16 bits keeps the sign from spilling into higher bits. Beyond 273
    // notches the word would read as the opposite direction.
    Post(platform::WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(notches * 120)) << 16, 0);
    Pump();
    Frame();
}

void GuiBenchTest::QueueKeyDown(unsigned virtualKey) {
    Post(platform::WM_KEYDOWN, virtualKey, 1);
    Pump();
}

void GuiBenchTest::QueueChar(unsigned codePoint) {
    Post(platform::WM_CHAR, codePoint, 1);
    Pump();
}

void GuiBenchTest::KeyDown(unsigned virtualKey) {
    QueueKeyDown(virtualKey);
    Frame();
}

void GuiBenchTest::KeyUp(unsigned virtualKey) {
    // Repeat count 1 with bits 30 and 31 set: the key was down before and is now released.
    Post(platform::WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    Pump();
    Frame();
}

void GuiBenchTest::KeyPress(unsigned virtualKey) {
    KeyDown(virtualKey);
    KeyUp(virtualKey);
}

void GuiBenchTest::TypeText(const std::string& ascii) {
    // Read as unsigned, so that a byte above 127 does not turn into a huge code point. Each byte
    // is one character message, hence plain ASCII only.
    for (unsigned char c : ascii) QueueChar(c);
    Frame();
}

std::vector<testenv::GuiCall> GuiBenchTest::TakeCalls() {
    std::vector<testenv::GuiCall> out;
    out.swap(calls_);
    return out;
}

std::vector<std::string> GuiBenchTest::TakePublished() {
    // Messages still waiting in the coordinator reach the sniffer only when the queue is
    // processed, so this comes before the swap.
    msgcoord::Coordinator::Instance().ProcessQueue();
    std::vector<std::string> out;
    if (sniffer_) out.swap(sniffer_->published);
    return out;
}

std::string GuiBenchTest::LogText() const { return testenv::ReadFile("logs/log.txt"); }

testenv::Picture GuiBenchTest::Back() const {
    const Render& render = Render::Instance();
    return testenv::PictureOf(reinterpret_cast<const uint8_t*>(render.GetBackBuffer()), render.GetWidthOld(),
                              render.GetHeightOld(), render.GetWidthOld() * 4);
}

render::Rectangle<int> GuiBenchTest::InkBox(const testenv::Picture& picture, const render::Rectangle<int>& area,
                                            uint32_t background) {
    // The box starts inside out, so the first differing pixel sets all four edges. For the area
    // (10, 20) of 5 x 4 it starts as left 15, top 24, right 9, bottom 19; a single pixel at (12,
    // 21) makes it (12, 21) of 1 x 1. With no such pixel right stays below left. The area must lie
    // within the picture, as At checks no bounds.
    int left = area.x + area.width, top = area.y + area.height, right = area.x - 1, bottom = area.y - 1;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (picture.At(x, y) == background) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left) return render::Rectangle<int>();
    return render::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}

Bitmap* GuiBenchTest::MakeBitmap(int width, int height, uint32_t argb) {
    Bitmap* bitmap = BitmapManager::Instance().Create(width, height);
    // Rgba takes red, green, blue, alpha: 0x80FF0000 becomes (255, 0, 0, 128).
    Rgba colour(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    bitmap->FillRect(render::Rectangle<int>(0, 0, width, height), colour);
    // The bench owns the bitmap and destroys it in TearDown, so a test must not destroy it itself.
    bitmaps_.push_back(bitmap);
    return bitmap;
}

void GuiBenchTest::Redraw() {
    Render::Instance().InvalidateScreen();
    Frame();
}
