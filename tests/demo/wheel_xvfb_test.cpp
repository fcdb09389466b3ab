// The demo wheel in a real SDL window on a virtual X server: a player sits
// down and bets, and the round's pocket reaches the screen on the window's
// history board while the spin animation turns beside the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/resources/stringlist.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/render/render.h"
#include "demo/games/wheel/wheelserver.h"
#include "platform/window.h"
#include "tests/common/gamegui.h"
#include "tests/demo/wheelcasino.h"
#include "tests/support/pixels.h"
#include "tests/support/xvfb.h"

// SDL's video start-up opens the session bus through libdbus, which keeps a
// buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using testenv::Picture;
using wheel::WheelClient;
using wheel::WheelServer;

class WheelXvfbTest : public VirtualDisplayTest {
protected:
    void TearDown() override {
        client.reset();
        server.reset();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        CClientTableBase::ResetSharedClocks();
        VirtualDisplayTest::TearDown();
    }
    // One pass of the main loop on the manual clock: the tables, a frame.
    void Step(uint32_t ms = 20) {
        clock.Advance(ms);
        Tick(true).Update();
        msgcoord::Coordinator::Instance().ProcessQueue();
        ASSERT_EQ(server->ServerHandler(), 1);
        ASSERT_EQ(client->ClientHandler(), 1);
        xHandler();
    }
    bool RunUntil(const std::function<bool()>& done, int steps = 4000) {
        for (int i = 0; i < steps && !done(); ++i) {
            Step();
            if (HasFatalFailure()) return false;
        }
        return done();
    }
    // The part (x, y, w, h) of the dialog as the X server shows it, opaque.
    Picture OnScreen(int x, int y, int w, int h) {
        Render::Instance().InvalidateScreen();
        xHandler();
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(platform::ReadWindowFromScreen(sglb->mainWindow, pixels, width, height));
        Picture screen = testenv::PictureOf(pixels.data(), width, height, width * 4);
        CDialog* dialog = client->GetDialog();
        Picture part =
            gamegui::Part(screen, static_cast<int>(dialog->GetX()) + x, static_cast<int>(dialog->GetY()) + y, w, h);
        for (int py = 0; py < h; ++py) {
            for (int px = 0; px < w; ++px) part.Set(px, py, part.At(px, py) | 0xFF000000u);
        }
        return part;
    }

    wheeltest::Casino casino;
    std::unique_ptr<WheelServer> server;
    std::unique_ptr<WheelClient> client;
};

}  // namespace

TEST_F(WheelXvfbTest, ARoundsPocketShowsOnTheBoardAndTheSpinTurns) {
    StartClientGui("WheelXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    CClientTableBase::ResetSharedClocks();
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    Tick(true).Update();
    casino.Open();
    ASSERT_FALSE(HasFatalFailure());
    server = std::make_unique<WheelServer>();
    server->SetReserveId(casino.ids[0]);
    ASSERT_EQ(server->InitTable(wheel::TableLink(wheeltest::kTable), 0), 1);
    client = wheeltest::StartClient(casino.ids[0], "anna", -1);
    ASSERT_TRUE(RunUntil([&] { return client->seatRequestState == 2; }));
    ASSERT_FALSE(AwaitOwnWindow().empty()) << "the window never showed";

    // An empty board: the window's ground shows through.
    const Picture ground = OnScreen(366, 8, 24, 169);
    client->SitDown();
    ASSERT_TRUE(
        RunUntil([&] { return client->HaveSlot() && client->clientState == CClientTableBase::CLIENTTABLECHECKBETS; }));
    ASSERT_TRUE(client->PlaceBet(wheel::kRed));
    ASSERT_TRUE(RunUntil([&] { return !client->GetResults().empty(); }, 20000));
    const long pocket = client->GetResults().back().pocket;

    // The pocket's picture on top of the board, the ground below it.
    const Picture pockets = gamegui::PictureOfFile("pictures/wheelpockets.tga");
    EXPECT_TRUE(testenv::SamePicture(OnScreen(366, 8, 24, 16),
                                     gamegui::Part(pockets, static_cast<int>(pocket) * 24, 0, 24, 16),
                                     "wheel_xvfb_board"));
    EXPECT_TRUE(testenv::SamePicture(OnScreen(366, 25, 24, 152), gamegui::Part(ground, 0, 17, 24, 152),
                                     "wheel_xvfb_board_below"));
    // The spin turns: its picture changes from frame to frame.
    ASSERT_TRUE(client->GetSpin().IsAnimating());
    const Picture first = OnScreen(280, 56, 48, 48);
    Step(70);
    const Picture second = OnScreen(280, 56, 48, 48);
    EXPECT_NE(first.pixels, second.pixels);
}
