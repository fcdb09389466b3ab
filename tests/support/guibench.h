#pragma once
// The GUI test bench: the frame started headless (memory window backend,
// an 800 x 600 renderer, the manual clock, mouse, keyboard and the window
// manager with drawing connected). Tests post mouse and key messages into
// the main window's queue and run frames through the real xHandler; the
// bench records the owners' callback calls, the published named messages
// and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/gui/windows/guidefs.h"
#include "basekit/render/color.h"
#include "basekit/render/rectangle.h"
#include "platform/wintypes.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

class CWinCtrl;
class CWindowBase;
class Bitmap;

namespace testenv {

// One call of an owner callback.
struct GuiCall {
    long message;
    long window;
    long a;
    long b;
    void* data;
    bool operator==(const GuiCall& o) const {
        return message == o.message && window == o.window && a == o.a && b == o.b;
    }
};
std::ostream& operator<<(std::ostream& out, const GuiCall& call);

} // namespace testenv

class GuiBenchTest : public FoundationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CWinCtrl& Manager();
    // Adds the window with the recording callback; the user data is handed
    // through.
    void Add(CWindowBase* window, void* userData = nullptr);

    // One frame of the application (input, flip, timers, window messages).
    void Frame(int count = 1);
    // Posts into the main window's queue; Pump delivers it now, as the end
    // of a frame does.
    void Post(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
    void Pump();

    // Each moves or presses, delivers the messages and runs one frame, so
    // that the window manager sees the new state once.
    void MoveTo(int x, int y);
    void LeftDown(int x, int y);
    void LeftUp(int x, int y);
    void RightDown(int x, int y);
    void RightUp(int x, int y);
    void Wheel(int notches);
    // Key messages (virtual-key codes and characters), delivered, then one
    // frame.
    void KeyPress(unsigned virtualKey);  // down and up
    void KeyDown(unsigned virtualKey);
    void KeyUp(unsigned virtualKey);
    void TypeText(const std::string& ascii);  // one character message each
    // Queues events without a frame, to feed several in one frame.
    void QueueKeyDown(unsigned virtualKey);
    void QueueChar(unsigned codePoint);

    // What the owners' callbacks received since the last TakeCalls.
    std::vector<testenv::GuiCall> TakeCalls();
    // The named messages published since the last call (name and
    // arguments, separated by blanks).
    std::vector<std::string> TakePublished();
    std::string LogText() const;

    // The back buffer.
    testenv::Picture Back() const;
    // The bounding box of the pixels inside the area that differ from the
    // colour; empty when none.
    static render::Rectangle<int> InkBox(const testenv::Picture& picture, const render::Rectangle<int>& area,
                                         uint32_t background);
    // A bitmap of one colour (0xAARRGGBB), freed with the test.
    Bitmap* MakeBitmap(int width, int height, uint32_t argb);
    // Paints the whole screen dirty and runs a frame, so that everything is
    // drawn again.
    void Redraw();

    HWND window = nullptr;

private:
    static void Record(long message, long windowId, long a, long b, void* data);
    class Sniffer;

    std::vector<testenv::GuiCall> calls_;
    std::vector<Bitmap*> bitmaps_;
    Sniffer* sniffer_ = nullptr;
    static GuiBenchTest* current_;
};
