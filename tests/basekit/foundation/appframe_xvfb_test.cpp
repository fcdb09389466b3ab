// The frame with a real SDL window on a virtual X server.
#include <gtest/gtest.h>

#include "basekit/app/appframe.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/xglobals.h"
#include "platform/window.h"
#include "tests/support/xvfb.h"

// SDL's video start-up opens the session bus through libdbus, which keeps a
// buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

class XvfbQuitListener : public msgcoord::Subscriber {
public:
    XvfbQuitListener() { AddSubscription("UserWantToQuit"); }
    void HandleMessage(const msgcoord::Message&) override { ++count; }
    int count = 0;
};

class XvfbFrameTest : public VirtualDisplayTest {};

TEST_F(XvfbFrameTest, CloseOnARealWindowAsksToQuitAndKeepsTheWindow) {
    SetApplicationName("XvfbFrameTest");

    ASSERT_TRUE(InitClientGUI(320, 240));
    EXPECT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Sdl);
    SetMinimumFrameTime(20);
    XvfbQuitListener listener;
    HWND window = sglb->mainWindow;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(xHandler(), 0);  // the server's first events come in

    ASSERT_TRUE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
    EXPECT_EQ(xHandler(), 0);
    EXPECT_TRUE(platform::IsWindow(window));
    EXPECT_EQ(xDoUserWantToQuit(), 1);
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(listener.count, 1);

    xExit();
    EXPECT_FALSE(platform::IsWindow(window));
}

} // namespace
