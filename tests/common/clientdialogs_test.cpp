// The client table's windows on the GUI test bench, from the demo kit's
// "xrs/game_common_message.xrs": the self-closing for-fun money window, the
// practice box of a practice table and the join-request box of the table's
// owner, pressed through posted mouse messages and checked by their pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "common/client/autoclosemessage.h"
#include "common/client/simpledialog.h"
#include "tests/common/testclient.h"
#include "tests/support/guibench.h"

using namespace protocol;

namespace {

constexpr uint32_t kWindowColour = 0xFF202840u;  // the kit's "32 40 64"
constexpr uint32_t kOkColour = 0xFF288C3Cu;      // "40 140 60"
constexpr uint32_t kCancelColour = 0xFF962828u;  // "150 40 40"
constexpr uint32_t kMessageColour = 0xFF403018u;  // "64 48 24", "xrs/message.xrs"
// The kit's windows: the boxes at (240, 220), the for-fun money window at
// (240, 40); every one 320 by 160, its buttons 112 down.
constexpr int kBoxX = 240, kBoxY = 220, kForFunY = 40;

class ClientDialogTest : public ClientTableFixture<GuiBenchTest> {
protected:
    void SetUp() override {
        ClientTableFixture<GuiBenchTest>::SetUp();
        std::filesystem::copy_file(std::string(CASINO_SOURCE_DIR) + "/demo/brand/xrs/game_common_message.xrs",
                                   "xrs/game_common_message.xrs", std::filesystem::copy_options::overwrite_existing);
    }
    bool Logged(const std::string& line) const { return LogText().find(line) != std::string::npos; }
    void Click(int x, int y) {
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
    }
    long Poll(TestClient& client) {
        clock.Advance(10);
        return client.ClientHandler();
    }
    static bool Up(CDialog* dialog) { return dialog && dialog->IsShowing(); }
    // Started and joined, with nothing left to tell.
    void Joined(TestClient& client, ScriptedServer& server) {
        Start(client);
        Join(client, server);
        ASSERT_FALSE(HasFatalFailure());
        ScriptedServer::Drain(*server.alloc);
        client.Take();
    }
};

TEST_F(ClientDialogTest, SimpleDialogClosesItselfAfterAPress) {
    CResData kit;
    ASSERT_EQ(kit.Load("xrs/game_common_message.xrs"), 1);
    SimpleDialog window;
    EXPECT_FALSE(window.Show(nullptr, 200));
    EXPECT_TRUE(Logged("game.general.simpledialog - ERROR SimpleDialog::Show no resdata or windowname given"));
    ASSERT_TRUE(window.Show(&kit, 200));
    CDialog* shown = window.GetDialog();
    ASSERT_TRUE(Up(shown));
    EXPECT_EQ(window.GetWindowId(), 200);
    Redraw();
    EXPECT_EQ(Back().At(kBoxX + 5, kForFunY + 5), kWindowColour);
    EXPECT_EQ(Back().At(kBoxX + 205, kForFunY + 140), kOkColour);
    // A second window is refused and leaves the shown one.
    EXPECT_FALSE(window.Show(&kit, 350));
    EXPECT_TRUE(Logged("SimpleDialog::Show A dialog is already showing"));
    EXPECT_EQ(window.GetDialog(), shown);
    EXPECT_TRUE(Up(shown));

    // A press of OK arms the timer. Its message takes the window down and
    // leaves the object (another object without a window does nothing);
    // the timer's pass 20 ms after the press frees it.
    SimpleDialog idle;
    Click(kBoxX + 160, kForFunY + 128);
    EXPECT_TRUE(Up(shown));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(window.GetDialog(), shown);
    EXPECT_FALSE(Up(shown));
    EXPECT_EQ(idle.GetDialog(), nullptr);
    // Frame timers run on the latest tick, which the main loop refreshes.
    clock.Advance(25);
    Tick(true).Update();
    Frame();
    EXPECT_EQ(window.GetDialog(), nullptr);
    EXPECT_EQ(window.GetWindowId(), -1);
    ASSERT_TRUE(window.Show(&kit, 200));
    clock.Advance(100);
    Tick(true).Update();
    Frame(3);
    EXPECT_TRUE(Up(window.GetDialog()));  // no timer was left over
}

TEST_F(ClientDialogTest, AWindowThatCannotBeBuiltIsNotKept) {
    CResData kit;
    ASSERT_EQ(kit.Load("xrs/game_common_message.xrs"), 1);
    SimpleDialog window;
    EXPECT_FALSE(window.Show(&kit, 999));
    EXPECT_TRUE(Logged("SimpleDialog::Show Unable to create the dialog window"));
    EXPECT_EQ(window.GetDialog(), nullptr);
    EXPECT_EQ(window.GetWindowId(), -1);
    EXPECT_EQ(Manager().GetWindowList().size(), 0u);
    ASSERT_TRUE(window.Show(&kit, 200));
    EXPECT_TRUE(Up(window.GetDialog()));
}

TEST_F(ClientDialogTest, ACreatedPracticeTableShowsItsMoneyWindows) {
    TestClient client;
    ScriptedServer server;
    Start(client, CClientTableBase::kFlagCreateMode);
    EXPECT_EQ(client.noDefaultPracticeMoney, 0);
    Synchronise(client, server, 3);
    ASSERT_FALSE(HasFatalFailure());
    // The practice money set from the kit's default, its box up.
    ASSERT_TRUE(PollUntil(client, [&] { return client.practiceMoneyState == 3; }));
    const std::string set = ScriptedServer::Drain(*server.player);
    EXPECT_NE(set.find("{ = PrivatePlayerData, SetForPracticeMoney, 500, 0\n PracticeMoney = 1000\n"),
              std::string::npos)
        << set;
    ASSERT_TRUE(Up(client.practiceBox.get()));
    // Shown as created: the for-fun money window.
    ASSERT_TRUE(PollUntil(client, [&] { return client.clientState == CClientTableBase::CLIENTTABLEWAITNEWROUND; }));
    ASSERT_TRUE(Up(client.forFunMoneyWindow.GetDialog()));
    Redraw();
    EXPECT_EQ(Back().At(kBoxX + 5, kForFunY + 5), kWindowColour);
    EXPECT_EQ(Back().At(kBoxX + 135, kBoxY + 140), kOkColour);

    // The game may move the practice box.
    client.SetPracticeDlgPos(kBoxX, kBoxY + 100);
    Redraw();
    EXPECT_EQ(Back().At(kBoxX + 135, kBoxY + 240), kOkColour);
    client.SetPracticeDlgPos(kBoxX, kBoxY);

    // OK in the practice box: back to a real-money table, leaving this one.
    Click(kBoxX + 90, kBoxY + 128);
    EXPECT_EQ(client.maxRoundChoice, 1);
    EXPECT_EQ(client.Take(), (std::vector<std::string>{"dialog button"}));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.maxRoundChoice, 0);
    EXPECT_EQ(client.wantRestart, 1);
    EXPECT_FALSE(Up(client.practiceBox.get()));
    EXPECT_NE(ScriptedServer::Drain(*server.alloc).find(kDeAllocateSlot), std::string::npos);
}

TEST_F(ClientDialogTest, TheOwnerAnswersAJoinRequestAndCannotLeaveMeanwhile) {
    ResourceStrings::StringListManager::GetSharedInstance().SetString("TXT_WANTS_IN",
                                                                      "{PLAYER} would like to sit "
                                                                      "with {PLAYER}'s friends",
                                                                      "");
    TestClient client;
    ScriptedServer server;
    Joined(client, server);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ScriptedServer::Send(*server.alloc, [](CNDRX& out) {
        return ndrx::NewItem(out, kJoinRequest) && ndrx::NewItem(out, kRequestId, 42L) &&
               ndrx::NewItem(out, kName, "Bo %s%n") && ndrx::NewItem(out, kReason, "TXT_WANTS_IN") &&
               ndrx::NewItem(out, kTableOwner, kPlayer);
    }));
    ASSERT_EQ(Poll(client), 1);
    ASSERT_TRUE(Up(client.requestBox.get()));
    EXPECT_EQ(client.pendingRequestId, 42);
    EXPECT_EQ(client.requestBox->GetCtrl(355)->GetText(), "Bo %s%n would like to sit with Bo %s%n's friends");
    Redraw();
    EXPECT_EQ(Back().At(kBoxX + 135, kBoxY + 140), kOkColour);

    // No leaving while the box asks.
    client.ExitGame();
    EXPECT_EQ(client.exitState, 0);
    EXPECT_EQ(ScriptedServer::Drain(*server.alloc), "");

    Click(kBoxX + 90, kBoxY + 128);
    EXPECT_EQ(client.pendingRequestAnswer, 1);
    EXPECT_FALSE(Up(client.requestBox.get()));
    EXPECT_EQ(client.Take(), (std::vector<std::string>{"dialog button"}));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.pendingRequestAnswer, -1);
    EXPECT_EQ(client.pendingRequestId, 0);
    EXPECT_EQ(ScriptedServer::Drain(*server.alloc), "RequestAnswer = 42, 1\n");

    // A request for another owner shows nothing.
    ASSERT_TRUE(ScriptedServer::Send(*server.alloc, [](CNDRX& out) {
        return ndrx::NewItem(out, kJoinRequest) && ndrx::NewItem(out, kRequestId, 43L) &&
               ndrx::NewItem(out, kName, "Cy") && ndrx::NewItem(out, kReason, "TXT_WANTS_IN") &&
               ndrx::NewItem(out, kTableOwner, 600L);
    }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_FALSE(Up(client.requestBox.get()));
    client.ExitGame();
    EXPECT_EQ(client.exitState, 1);
}

TEST_F(ClientDialogTest, StartingHidesTheGameWindowAndTheButtonHelpersFindTheirControls) {
    CResData kit;
    ASSERT_EQ(kit.Load("xrs/game_common_message.xrs"), 1);
    CDialog other, hidden;
    ASSERT_EQ(other.Create(&kit, 350, nullptr, 0, nullptr), 1);
    ASSERT_EQ(hidden.Create(&kit, 351, nullptr, 0, nullptr), 1);
    hidden.SetID(3000);
    TestClient client;
    Start(client);
    EXPECT_TRUE(other.IsShowing());
    EXPECT_FALSE(hidden.IsShowing());

    EXPECT_EQ(CClientTableBase::DisableBtn(&other, 101), 1);
    EXPECT_EQ(other.GetCtrl(101)->GetState(), XGUI_DISABLED);
    EXPECT_EQ(CClientTableBase::EnableBtn(&other, 101), 1);
    EXPECT_EQ(other.GetCtrl(101)->GetState(), XGUI_RELEASED);
    Redraw();
    EXPECT_EQ(Back().At(kBoxX + 135, kBoxY + 140), kOkColour);
    EXPECT_EQ(CClientTableBase::HideBtn(&other, 101), 1);
    EXPECT_EQ(other.GetCtrl(101)->GetState(), XGUI_HIDDEN);
    Frame();
    EXPECT_EQ(Back().At(kBoxX + 135, kBoxY + 140), kWindowColour);  // drawn again without it
    EXPECT_EQ(CClientTableBase::SetTextBuffer(&other, 100, "Again?"), 1);
    EXPECT_EQ(other.GetCtrl(100)->GetText(), "Again?");
    for (const auto helper : {&CClientTableBase::DisableBtn, &CClientTableBase::EnableBtn, &CClientTableBase::HideBtn})
        EXPECT_EQ(helper(&other, 999), 0);
    EXPECT_EQ(CClientTableBase::SetTextBuffer(&other, 999, "x"), 0);
    EXPECT_TRUE(Logged("Couldn't find control to display text"));
}

TEST_F(ClientDialogTest, TheMaxRoundBoxIsAnsweredByTheNextPoll) {
    TestClient client;
    ScriptedServer server;
    Start(client);
    client.JoinedAndSeated(1);
    client.Take();
    ASSERT_EQ(client.IsAllowedToBet(), 1);
    ASSERT_EQ(client.ShowMaxRoundMsg(), 1);
    ASSERT_EQ(client.ShowMaxRoundMsg(), 1);  // one box
    ASSERT_TRUE(Up(client.maxRoundBox.get()));
    EXPECT_EQ(client.IsAllowedToBet(), 0);
    Redraw();
    EXPECT_EQ(Back().At(kBoxX + 135, kBoxY + 140), kOkColour);
    EXPECT_EQ(Back().At(kBoxX + 275, kBoxY + 140), kCancelColour);

    // Cancel: the box goes with the next poll, the player stays.
    Click(kBoxX + 230, kBoxY + 128);
    EXPECT_EQ(client.maxRoundChoice, 2);
    EXPECT_EQ(client.Take(), (std::vector<std::string>{"dialog button"}));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.maxRoundChoice, 0);
    EXPECT_EQ(client.maxRoundBox, nullptr);
    EXPECT_EQ(client.exitState, 0);
    EXPECT_EQ(client.IsAllowedToBet(), 1);

    // OK: a restart, leaving this table.
    ASSERT_EQ(client.ShowMaxRoundMsg(), 1);
    Click(kBoxX + 90, kBoxY + 128);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.maxRoundBox, nullptr);
    EXPECT_EQ(client.wantRestart, 1);
    EXPECT_EQ(client.wantCashier, 0);
    EXPECT_EQ(client.exitState, 1);

    // With the deposit box (money-box mode 1) OK goes to the cashier, and
    // the own money is unknown until the server tells it again.
    TestClient deposit;
    ScriptedServer depositServer(78);
    Start(deposit, CClientTableBase::kFlagInitArgument, kPlayer, 78);
    deposit.JoinedAndSeated(1);
    deposit.depositBox = std::make_unique<CDialog>();
    ASSERT_EQ(deposit.depositBox->Create(deposit.messageRes.get(), 20, nullptr, 0, nullptr), 1);
    EXPECT_EQ(deposit.IsAllowedToBet(), 0);
    deposit.ownMoney = xmoney(250);
    deposit.maxRoundChoice = 1;
    ASSERT_EQ(Poll(deposit), 1);
    EXPECT_EQ(deposit.depositBox, nullptr);
    EXPECT_EQ(deposit.ownMoney, xmoney(-1));
    EXPECT_EQ(deposit.wantCashier, 1);
    EXPECT_EQ(deposit.exitState, 1);
}

TEST_F(ClientDialogTest, AJoinRequestOnThePlayerNodeIsDeclined) {
    ResourceStrings::StringListManager::GetSharedInstance().SetString("TXT_WANTS_IN", "{PLAYER} asks to join", "");
    TestClient client;
    ScriptedServer server;
    Joined(client, server);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ScriptedServer::Send(
        *server.player, [](CNDRX& out) { return AddJoinRequest(out, kPlayer, 41, "Al", "TXT_WANTS_IN"); }));
    ASSERT_EQ(Poll(client), 1);
    ASSERT_TRUE(Up(client.requestBox.get()));
    EXPECT_EQ(client.requestBox->GetCtrl(355)->GetText(), "Al asks to join");
    // A second request takes the box over: the answer is for the one shown.
    ASSERT_TRUE(ScriptedServer::Send(
        *server.player, [](CNDRX& out) { return AddJoinRequest(out, kPlayer, 42, "Bo", "TXT_WANTS_IN"); }));
    ASSERT_EQ(Poll(client), 1);
    ASSERT_TRUE(Up(client.requestBox.get()));
    EXPECT_EQ(client.requestBox->GetCtrl(355)->GetText(), "Bo asks to join");
    EXPECT_EQ(client.pendingRequestId, 42);
    // A reason the string tables do not know is shown as the lookup gives it.
    ASSERT_TRUE(ScriptedServer::Send(*server.player,
                                     [](CNDRX& out) { return AddJoinRequest(out, kPlayer, 43, "Cy", "TXT_MISSING"); }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.requestBox->GetCtrl(355)->GetText(),
              ResourceStrings::StringListManager::GetSharedInstance().GetString("TXT_MISSING", ""));
    EXPECT_EQ(client.pendingRequestId, 43);
    Redraw();
    EXPECT_EQ(Back().At(kBoxX + 275, kBoxY + 140), kCancelColour);
    Click(kBoxX + 230, kBoxY + 128);
    EXPECT_EQ(client.pendingRequestAnswer, 0);
    EXPECT_FALSE(Up(client.requestBox.get()));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(ScriptedServer::Drain(*server.alloc), "RequestAnswer = 43, 0\n");
    EXPECT_EQ(client.pendingRequestId, 0);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(ScriptedServer::Drain(*server.alloc), "");
}

TEST_F(ClientDialogTest, TheSelfClosingBoxFreesItselfAfterItsPeriod) {
    EXPECT_FALSE(CreateAutoCloseMessageBox("x", 1000, 0));
    EXPECT_TRUE(Logged("game.general.clienttablebase - ERROR Couldn't load message res"));
    std::filesystem::copy_file(std::string(CASINO_SOURCE_DIR) + "/demo/brand/xrs/message.xrs", "xrs/message.xrs");
    // A box that would never close is not shown.
    EXPECT_FALSE(CreateAutoCloseMessageBox("x", 0, 0));
    EXPECT_EQ(Manager().GetWindowList().size(), 0u);

    const auto box = [this]() -> CDialog* {
        for (CWindowBase* window : Manager().GetWindowList()) {
            if (window->GetID() == 22) return static_cast<CDialog*>(window);
        }
        return nullptr;
    };
    ASSERT_TRUE(CreateAutoCloseMessageBox("50% off %s%n", 1000, XWIN_DRAG));
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->IsShowing());
    EXPECT_NE(box()->GetFlags() & XWIN_DRAG, 0);
    EXPECT_EQ(box()->GetText(12), "50% off %s%n");
    Redraw();
    EXPECT_EQ(Back().At(255, 265), kMessageColour);
    const auto frameAfter = [this](uint32_t ms) {
        clock.Advance(ms);
        Tick(true).Update();
        Frame();
    };
    frameAfter(999);
    ASSERT_NE(box(), nullptr);
    frameAfter(1);  // one period: its timer's one call is the last
    EXPECT_EQ(box(), nullptr);

    // Two periods pass before the next frame: the box goes on the second
    // call of the pass, and the rest of the pass does not touch it.
    ASSERT_TRUE(CreateAutoCloseMessageBox("again", 500, 0));
    frameAfter(0);
    frameAfter(400);
    ASSERT_NE(box(), nullptr);
    frameAfter(700);
    EXPECT_EQ(box(), nullptr);
    frameAfter(1000);
}

} // namespace
