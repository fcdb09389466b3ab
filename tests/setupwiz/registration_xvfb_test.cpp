// The registration form worked as a person works it, in a real SDL window
// on a virtual X server, while the player session answers from the scripted
// back office on the test clock: one key or click per action, each waited
// for, a picture kept when it does not come and of each box. Pictures are
// kept in "test-output/" beside the test program.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "lobbykit/business/player/player.h"
#include "setupwiz/presentation/registrationviews.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/setupwiz/pageinput.h"
#include "tests/setupwiz/registrationsetup.h"

namespace {

using registrationsetup::kPassword;
using registrationsetup::kUser;

class RegistrationKeysTest : public OnlineTestOn<pageinput::PageInputTest> {
protected:
    void SetUp() override {
        OnlineTestOn<pageinput::PageInputTest>::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        surroundings_.SetUp();
        ASSERT_FALSE(HasFatalFailure());
        common::Player::Instance().SetUsername(kUser);
        common::Player::Instance().SetPassword(kPassword);
    }
    void TearDown() override {
        surroundings_.TearDown();
        OnlineTestOn<pageinput::PageInputTest>::TearDown();
    }
    // The wizard ticks the shown page every frame.
    void TickBusiness() override {
        common::Player::Instance().Tick();
        if (page_) page_->Tick();
        xHandler();
    }

    // The key pressed once; frames until done says so, of 10 ms of the clock
    // while the key is seen, then of waitMs. When done never comes, the
    // picture "<picture>.png" is kept and the answer says where.
    ::testing::AssertionResult Press(const std::string& key, const std::function<bool()>& done,
                                     const std::string& picture, uint32_t waitMs = 10) {
        const std::string failed = Xdotool("key --delay 60 " + key);
        if (!failed.empty()) return ::testing::AssertionFailure() << "xdotool: " << failed;
        if (Run(done, 20) || Run(done, 300, waitMs)) return ::testing::AssertionSuccess();
        Keep(picture, pageinput::Screen());
        return ::testing::AssertionFailure() << key << " did not do it; see " << (kept_ / (picture + ".png")).string();
    }
    // A click in the middle of the page's control; into the box of a check
    // box.
    void ClickOn(long id, bool box = false) {
        CControlBase* control = page_->Dialog().GetCtrl(id);
        ASSERT_NE(control, nullptr) << id;
        Click(static_cast<int>(page_->Dialog().GetX() + control->GetX() + (box ? 8 : control->GetWidth() / 2)),
              static_cast<int>(page_->Dialog().GetY() + control->GetY() + (box ? 8 : control->GetHeight() / 2)));
    }
    long State(long id) {
        CControlBase* control = page_->Dialog().GetCtrl(id);
        return control ? control->GetState() : -1;
    }

    installer::PlayerInfoView* page_ = nullptr;

private:
    registrationsetup::Surroundings surroundings_;
};

// The casino does not answer the registration: at the request's receive
// limit a box says so, Return closes it and sends the form again; the name
// is taken now, and the log-in with the typed password finds the account
// the casino made: a box says so, and Return goes on.
TEST_F(RegistrationKeysTest, AnUnansweredRegistrationIsToldAndSentAgainWithReturn) {
    backoffice::BackOffice& back = Online();
    back.Silent("APPMODUser.Create");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << testenv::ReadFile("logs/log.txt");
    page_ = &page;
    page.Show(true);
    registrationsetup::FillForm(page);
    ClickOn(6040, true);  // the terms
    ASSERT_TRUE(Run([&] { return State(6100) != XGUI_DISABLED; }, 50)) << "Create is off";
    ClickOn(6002);  // the first name's field has the keys

    ASSERT_TRUE(Press(
        "Return", [] { return pageinput::PageInputTest::BoxShows(); }, "no-answer-missing", 250));
    EXPECT_EQ(back.ServiceRequests("APPMODUser.Create").size(), 1u);
    Keep("no-answer", pageinput::Screen());
    ASSERT_TRUE(Press(
        "Return", [] { return !pageinput::PageInputTest::BoxShows(); }, "no-answer-stays"));
    EXPECT_NE(State(6100), XGUI_DISABLED);

    back.Service("APPMODUser.Create", "<ErrorID>24101</ErrorID>");
    back.Answer("Login", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "Login");
        ndrx::NewItem(reply, "Success", 4711L, xmoney("0.00"), "Ali", "SE", 0L, 0L, 0L, 0L);
        ndrx::NewItem(reply, "PP", false, false, false, false, false, 7L);
    });
    back.AnswerText("Logout", "Logout\nSuccess\n");
    ASSERT_TRUE(Press(
        "Return", [] { return pageinput::PageInputTest::BoxShows(); }, "found-missing"));
    EXPECT_EQ(back.ServiceRequests("APPMODUser.Create").size(), 2u);
    EXPECT_EQ(back.Requests("Login").size(), 1u);
    Keep("found", pageinput::Screen());
    EXPECT_FALSE(page.IsNextPressed());
    ASSERT_TRUE(Press(
        "Return", [&] { return page.IsNextPressed(); }, "found-stays"));
    EXPECT_FALSE(pageinput::PageInputTest::BoxShows());
    EXPECT_EQ(common::Player::Instance().GetStoredUsername(), kUser);
    page.Show(false);
    page_ = nullptr;
    page.Destroy();
}

}  // namespace
