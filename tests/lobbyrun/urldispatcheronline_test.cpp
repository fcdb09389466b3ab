// The URL dispatcher with the player's own portal requests, as the lobby
// core wires them, against the scripted back office of backoffice.h: a
// portal page is asked for through the player, and its address opens in
// the desktop's browser (a recording "xdg-open" first on PATH). Time is the
// test clock's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/player/player.h"
#include "lobbyrun/tasks/urldispatcher.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"

namespace {

using lobbyrun::URLDispatcher;

class URLDispatcherOnlineTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        std::filesystem::create_directories("fakebin");
        testenv::WriteFile("fakebin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + Dir() + "/opened.txt\n");
        ASSERT_EQ(chmod("fakebin/xdg-open", 0755), 0);
        oldPath_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (Dir() + "/fakebin:" + oldPath_).c_str(), 1);
        URLDispatcher::SetPortalRequests(common::Player::Instance());
        dispatcher_ = std::make_unique<URLDispatcher>();
        dispatcher_->Init();
    }
    void TearDown() override {
        dispatcher_.reset();
        URLDispatcher::SetPortalRequests(nullptr);
        setenv("PATH", oldPath_.c_str(), 1);
        OnlineTest::TearDown();
    }
    static void Send(const std::string& name, const std::string& argument) {
        msgcoord::Message message(name);
        message.AddArgument(argument);
        msgcoord::Coordinator::Instance().SendAsync(message);
    }
    // What the desktop's opener was given, after every opener started ended.
    std::string Opened() {
        siginfo_t info{};
        while (waitid(P_ALL, 0, &info, WEXITED) == 0) {}
        return testenv::ReadFile("opened.txt");
    }

private:
    std::string oldPath_;
    std::unique_ptr<URLDispatcher> dispatcher_;
};

TEST_F(URLDispatcherOnlineTest, PortalPagesAreAskedForThroughThePlayer) {
    backoffice::BackOffice& back = Online();
    common::PlayerTestPeer::SetLoggedIn(common::Player::Instance(), true);
    back.AnswerText("QTSGetURL", "QTSGetURL = OK, deposit, https://portal.test/deposit\n");
    back.AnswerText("QTSGetSessionURL", "QTSGetSessionURL = OK, mybonuses, https://portal.test/mybonuses\n");

    Send("QTS.OpenPortalPage", "deposit");
    ASSERT_TRUE(Run([&] { return testenv::ReadFile("opened.txt") != ""; })) << testenv::ReadFile("logs/log.txt");
    EXPECT_EQ(Opened(), "https://portal.test/deposit\n");

    Send("QTS.OpenPortalSessionPage", "mybonuses");
    ASSERT_TRUE(Run([&] { return testenv::ReadFile("opened.txt").find("mybonuses") != std::string::npos; }));
    EXPECT_EQ(Opened(), "https://portal.test/deposit\nhttps://portal.test/mybonuses\n");
    EXPECT_EQ(back.RequestItems().size(), 2u);
}

}  // namespace
