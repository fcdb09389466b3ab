// The demo wheel end to end, in one process on the file database and the
// manual clock: its server table and two clients on in-process nodes play
// ten rounds (one of them a player lets pass), a player leaves and another
// sits down, a crashed player's round is restored, and a client on a
// standalone table's direct connection identifies itself with its token.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/fontsystem/font.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/controls/scrolltext.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/render/render.h"
#include "basekit/resources/stringlist.h"
#include "common/gui/playericon.h"
#include "common/server/tabletoken.h"
#include "db/dbconn.h"
#include "demo/games/wheel/wheelclient.h"
#include "demo/games/wheel/wheelserver.h"
#include "platform/clock.h"
#include "tests/common/gamegui.h"
#include "tests/common/standaloneconfig.h"
#include "tests/common/testgame.h"
#include "tests/common/testtable.h"
#include "tests/demo/wheelcasino.h"
#include "tests/support/guibench.h"
#include "tests/wirekit/testremote.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/socketticker.h"

namespace {

namespace fs = std::filesystem;
using testenv::Picture;
using wheel::WheelClient;
using wheel::WheelServer;

using wheeltest::Casino;
using wheeltest::kStartCash;
using wheeltest::kTable;
using wheeltest::StartClient;

// The amount as the demo brand writes money: "$1,234.50".
std::string Dollars(const xmoney& amount) {
    std::string digits = amount.ToString(-1, 2, xmoney::ROUND_NONE);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    for (long at = static_cast<long>(digits.find('.')) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return (negative ? "-$" : "$") + digits;
}

// The server on the database that counts a customer's raw records.
class RestorableServer : public WheelServer {
protected:
    CDBConn* CreateDatabase() override { return new CountingRawDb; }
};

// A server of the casino's practice tables, whose database keeps a
// player's practice money as his cash.
class PracticeServer : public WheelServer {
    class PracticeDb : public CDBConn {
    public:
        long PracticeSetUserCash(unsigned long user, const xmoney& amount, long& result) override {
            return SetUserCash(user, amount, result);
        }
        long GetUserForPracticeCash(unsigned long user, xmoney& cash, long& result) override {
            return GetUserCash(user, cash, result);
        }
    };

protected:
    CDBConn* CreateDatabase() override { return new PracticeDb; }
};

class WheelTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        CClientTableBase::ResetSharedClocks();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        // The 32-bit tick wraps a minute into the game.
        clock.SetMonotonic(0xFFFFFFFFull - 60000);
        Tick(true).Update();
        casino.Open();
    }
    void TearDown() override {
        clients.clear();
        server.reset();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        CClientTableBase::ResetSharedClocks();
        Render::Instance().EnableFlipScreen(true);
        GuiBenchTest::TearDown();
    }
    void OpenTable(std::unique_ptr<WheelServer> table, long restoreFor = 0, long tableId = kTable) {
        server = std::move(table);
        server->SetReserveId(restoreFor ? restoreFor : casino.ids[0]);
        if (restoreFor) server->SetRestoreMode(1);
        ASSERT_EQ(server->InitTable(wheel::TableLink(tableId), 0), 1);
    }
    // One pass of the main loop: messages, the tables, a frame.
    void Step(uint32_t ms = 50) {
        clock.Advance(ms);
        Tick(true).Update();
        msgcoord::Coordinator::Instance().ProcessQueue();
        ASSERT_EQ(server->ServerHandler(), 1);
        for (auto& client : clients) {
            if (client && !client->WantExit()) {
                ASSERT_EQ(client->ClientHandler(), 1);
            }
        }
        Frame();
    }
    bool RunUntil(const std::function<bool()>& done, int steps = 4000) {
        for (int i = 0; i < steps && !done(); ++i) {
            Step();
            if (HasFatalFailure()) return false;
        }
        return done();
    }
    void Click(WheelClient& client, long control) {
        CControlBase* button = client.GetDialog()->GetCtrl(control);
        ASSERT_NE(button, nullptr);
        long x = 0, y = 0, w = 0, h = 0;
        button->GetPos(x, y);
        button->GetSize(w, h);
        // Controls stand in their window.
        CDialog* window = client.GetDialog();
        const int cx = static_cast<int>(window->GetX() + x + w - 8), cy = static_cast<int>(window->GetY() + y + h - 6);
        MoveTo(cx, cy);
        LeftDown(cx, cy);
        LeftUp(cx, cy);
    }
    std::string Text(WheelClient& client, long control) { return client.GetDialog()->GetCtrl(control)->GetText(); }
    // The control's area on the screen.
    static render::Rectangle<int> AreaOf(CControlBase& control, CWindowBase& window) {
        long x = 0, y = 0, w = 0, h = 0;
        control.GetPos(x, y);
        control.GetSize(w, h);
        return {static_cast<int>(window.GetX() + x), static_cast<int>(window.GetY() + y), static_cast<int>(w),
                static_cast<int>(h)};
    }
    render::Rectangle<int> Area(WheelClient& client, long control) {
        return AreaOf(*client.GetDialog()->GetCtrl(control), *client.GetDialog());
    }
    bool Seated(WheelClient& client) { return client.HaveSlot() && client.seatRequestState != 5; }

    Casino casino;
    std::unique_ptr<WheelServer> server;
    std::vector<std::unique_ptr<WheelClient>> clients;
};

} // namespace

TEST_F(WheelTest, TwoPlayersPlayTenRoundsThenOneLeavesAndAnotherSitsDown) {
    OpenTable(std::make_unique<WheelServer>());
    ASSERT_FALSE(HasFatalFailure());
    clients.push_back(StartClient(casino.ids[0], "anna", -1));
    clients.push_back(StartClient(casino.ids[1], "bert", wheel::kBlack));
    WheelClient& anna = *clients[0];
    WheelClient& bert = *clients[1];
    // Anna's window opens from its resources; she sits down by its button.
    ASSERT_TRUE(RunUntil([&] { return anna.seatRequestState == 2 && Seated(bert); }));
    ASSERT_NE(anna.GetDialog(), nullptr);
    EXPECT_TRUE(anna.GetDialog()->IsShowing());
    Click(anna, WheelClient::kSitButton);
    ASSERT_TRUE(RunUntil([&] { return Seated(anna); }));
    EXPECT_EQ(anna.GetStake(), xmoney(wheel::kDefaultStake));

    // Ten rounds: she bets red and black in turn by her buttons, but lets
    // the third pass; the bot bets black every time.
    bool sawNoMoreBets = false;
    int clicked = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            const int round = anna.GetRounds();
            if (round == 3 && Text(anna, WheelClient::kStatus) == "No more bets") sawNoMoreBets = true;
            if (anna.clientState == CClientTableBase::CLIENTTABLECHECKBETS && !anna.betSubmitted && round != 3 &&
                clicked < round) {
                clicked = round;
                Click(anna, round % 2 ? WheelClient::kRedButton : WheelClient::kBlackButton);
            }
            return anna.GetRounds() > 10;
        },
        20000));
    EXPECT_TRUE(sawNoMoreBets);
    EXPECT_EQ(anna.GetResults().size(), 9u);
    EXPECT_GE(bert.GetResults().size(), 10u);
    // Every result is booked in "c2user.db", and the seats show it.
    EXPECT_EQ(casino.Cash(casino.ids[0]), Casino::Booked(anna));
    EXPECT_EQ(casino.Cash(casino.ids[1]), Casino::Booked(bert));
    EXPECT_EQ(anna.GetCash(), casino.Cash(casino.ids[0]));
    EXPECT_EQ(Text(anna, WheelClient::kCash), "Cash: " + Dollars(casino.Cash(casino.ids[0])));
    // The window shows the last pocket in its colour.
    const WheelClient::Result& last = anna.GetResults().back();
    EXPECT_EQ(Text(anna, WheelClient::kResult), std::to_string(last.pocket));
    Redraw();
    const uint32_t colours[] = {0xFFC81E1Eu, 0xFF0F0F0Fu, 0xFF1E963Cu};
    EXPECT_EQ(Back().At(200 + 150 + 96, 150 + 48 + 60),
              colours[wheel::PocketColour(static_cast<unsigned long>(last.pocket))]);

    // Anna leaves by her button; Cyd sits down in her seat.
    const long annasSeat = anna.GetIndex(nullptr);
    Click(anna, WheelClient::kLeaveButton);
    ASSERT_TRUE(RunUntil([&] { return anna.WantExit() != 0; }));
    EXPECT_EQ(anna.ExitTable(), 1);
    EXPECT_EQ(server->playerConnections[annasSeat]->playerId, 0);
    const xmoney annasCash = casino.Cash(casino.ids[0]);
    clients.push_back(StartClient(casino.ids[2], "cyd", wheel::kRed));
    WheelClient& cyd = *clients[2];
    ASSERT_TRUE(RunUntil([&] { return cyd.GetResults().size() >= 2; }, 20000));
    EXPECT_EQ(cyd.GetIndex(nullptr), annasSeat);
    EXPECT_EQ(casino.Cash(casino.ids[2]), Casino::Booked(cyd));
    EXPECT_EQ(casino.Cash(casino.ids[0]), annasCash);
}

// Seated, a player sees his money in the brand's format, his whole name
// where the seat has room for it, no seat button any more, and a news line
// whose messages end without a box and leave nothing behind.
TEST_F(WheelTest, ASeatShowsTheBrandsMoneyTheWholeNameAndAClearNewsLine) {
    const char* const name = "Practice11023100";
    const unsigned long dora = AddUser(casino.db, name, name);
    ASSERT_NE(dora, 0u);
    long result = 0;
    ASSERT_EQ(casino.db.SetUserCash(dora, xmoney("1234.5"), result), 1);
    server = std::make_unique<WheelServer>();
    server->SetReserveId(static_cast<long>(dora));
    ASSERT_EQ(server->InitTable(wheel::TableLink(wheeltest::kTable), 0), 1);
    clients.push_back(StartClient(static_cast<long>(dora), name, -1));
    WheelClient& client = *clients[0];
    ASSERT_TRUE(RunUntil([&] { return client.seatRequestState == 2; }));
    EXPECT_EQ(client.GetDialog()->GetCtrl(WheelClient::kSitButton)->GetState(), XGUI_RELEASED);
    Click(client, WheelClient::kSitButton);
    ASSERT_TRUE(RunUntil([&] { return Seated(client); }));
    EXPECT_EQ(client.GetDialog()->GetCtrl(WheelClient::kSitButton)->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(Text(client, WheelClient::kCash), "Cash: $1,234.50");
    ASSERT_TRUE(RunUntil([&] { return client.clientState == CClientTableBase::CLIENTTABLECHECKBETS; }));
    EXPECT_EQ(Text(client, WheelClient::kStatus), "Place your bet: $10.00 on red or black");

    // The name on one line, whole, on its plate.
    const long seat = WheelClient::kSeatIcon + WheelClient::kSeatStep * client.GetIndex(nullptr);
    const long label = seat + 1, plate = seat + 3, bubble = seat + 4;
    ASSERT_TRUE(RunUntil([&] { return Text(client, label) == name; }, 10));
    Redraw();
    CControlBase& nameControl = *client.GetDialog()->GetCtrl(label);
    ASSERT_NE(nameControl.GetFont(), nullptr);
    const uint32_t plateGround = 0xFF0A3218u;
    EXPECT_EQ(render::Intersect(Area(client, plate), Area(client, label)), Area(client, label));
    const render::Rectangle<int> ink = InkBox(Back(), Area(client, label), plateGround);
    EXPECT_NEAR(ink.width, nameControl.GetFont()->GetTextWidth(name, -1, 0, 0), 1) << "cut";
    EXPECT_LE(ink.height, nameControl.GetFont()->GetCharHeight() + 4) << "one line";
    // Beside the avatar, while the player has not bet, his think bubble
    // says so in words: no blank bar stands there.
    ASSERT_TRUE(RunUntil([&] { return client.GetDialog()->GetCtrl(bubble)->GetState() == XGUI_RELEASED; }, 10));
    Redraw();
    const render::Rectangle<int> words = InkBox(Back(), Area(client, bubble), 0xFFFFFFFFu);
    EXPECT_GE(words.width, 30) << "a blank bubble";
    EXPECT_GE(words.height, 6) << "a blank bubble";
    const uint32_t ground = 0xFF145A28u;  // the window's

    // A round's pocket runs through the news line: while all of it is in
    // view its ink is the text's, without a box after it; once through,
    // the line is empty again.
    Click(client, WheelClient::kRedButton);
    ASSERT_TRUE(RunUntil([&] { return !client.GetResults().empty(); }, 20000));
    ASSERT_EQ(client.GetNews().GetMessages().size(), 1u);
    std::string news = client.GetNews().GetMessages().front();
    if (!news.empty() && news.back() == '\a') news.pop_back();
    EXPECT_EQ(news.rfind("Pocket ", 0), 0u);
    CScrollText& line = client.GetNewsLine();
    const render::Rectangle<int> area = AreaOf(line, *client.GetDialog());
    render::Rectangle<int> seen;
    ASSERT_TRUE(RunUntil(
        [&] {
            Redraw();
            seen = InkBox(Back(), area, ground);
            return !seen.IsEmpty() && seen.x > area.x && seen.x + seen.width < area.x + area.width - 20;
        },
        400));
    EXPECT_NEAR(seen.width, line.GetFont()->GetTextWidth(news.c_str(), -1, 0, 0), 1) << news;
    ASSERT_TRUE(RunUntil([&] { return !line.IsScrolling(); }, 4000));
    Redraw();
    EXPECT_TRUE(InkBox(Back(), area, ground).IsEmpty());
}

// A player whose money does not cover the stake is told so by the table's
// message and may stay to watch; a table that plays by itself leaves.
TEST_F(WheelTest, APlayerWithoutMoneyIsToldAndATableThatPlaysByItselfLeaves) {
    long result = 0;
    for (const long player : {casino.ids[0], casino.ids[1]})
        ASSERT_EQ(casino.db.SetUserCash(static_cast<unsigned long>(player), xmoney(0), result), 1);
    OpenTable(std::make_unique<WheelServer>());
    ASSERT_FALSE(HasFatalFailure());
    clients.push_back(StartClient(casino.ids[0], "anna", -1));
    WheelClient& anna = *clients[0];
    ASSERT_TRUE(RunUntil([&] { return anna.seatRequestState == 2; }));
    Click(anna, WheelClient::kSitButton);
    ASSERT_TRUE(RunUntil([&] { return anna.depositBox != nullptr; }));
    EXPECT_TRUE(anna.depositBox->IsShowing());
    EXPECT_EQ(anna.depositBox->GetText(100), "You have no money to play with: your money does not cover the stake.");
    EXPECT_EQ(Text(anna, WheelClient::kStatus), "No money to play with: the stake is $10.00");
    EXPECT_NE(LogText().find("The player " + std::to_string(anna.playerId) +
                             " has no money to play with: cash $0.00, stake $10.00"),
              std::string::npos);
    // She stays to watch (Escape): the box goes, no bet is made, the table
    // goes on without her stake.
    KeyPress(0x1B);
    ASSERT_TRUE(RunUntil([&] { return anna.depositBox == nullptr; }, 20));
    const int rounds = anna.GetRounds();
    ASSERT_TRUE(RunUntil([&] { return anna.GetRounds() > rounds + 1; }, 20000));
    EXPECT_TRUE(anna.GetResults().empty());
    EXPECT_EQ(anna.depositBox, nullptr) << "told once";
    EXPECT_EQ(anna.exitState, 0);

    // A table that plays by itself leaves at its first bet.
    clients.push_back(StartClient(casino.ids[1], "bert", -1));
    WheelClient& bert = *clients[1];
    bert.SetAutoPlay(wheel::kRed);
    ASSERT_TRUE(RunUntil([&] { return bert.WantExit() != 0; }, 20000));
    EXPECT_TRUE(bert.GetResults().empty());
    EXPECT_EQ(bert.depositBox, nullptr);
}

TEST_F(WheelTest, TheBoardShowsTheLastPocketsAndTheSpinRunsWhileTheResultIsShown) {
    OpenTable(std::make_unique<WheelServer>());
    ASSERT_FALSE(HasFatalFailure());
    clients.push_back(StartClient(casino.ids[0], "anna", -1));
    WheelClient& anna = *clients[0];
    ASSERT_TRUE(RunUntil([&] { return anna.seatRequestState == 2; }));
    // A new board: no spin yet anywhere.
    ASSERT_TRUE(anna.GetBoard().IsCreated());
    EXPECT_EQ(std::vector<unsigned long>(anna.GetBoard().GetHistory(), anna.GetBoard().GetHistory() + 10),
              std::vector<unsigned long>(10, wheel::kNoPocket));
    EXPECT_FALSE(anna.GetSpin().IsAnimating());
    Click(anna, WheelClient::kSitButton);
    ASSERT_TRUE(RunUntil([&] { return Seated(anna); }));
    // Her seat shows her avatar (the brand's first), bottom-centred, and
    // her name; the other seats show nothing.
    const long seat = anna.GetIndex(nullptr);
    ASSERT_TRUE(RunUntil([&] { return anna.GetSeatIcon(seat).GetIconBitmap() != nullptr; }));
    const Picture avatars = gamegui::PictureOfFile("pictures/avatars.tga");
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(anna.GetSeatIcon(seat).GetIconBitmap()),
                                     gamegui::Part(avatars, 0, -4, 32, 44), "wheel_seat_icon"));
    const long name = WheelClient::kSeatIcon + WheelClient::kSeatStep * seat + 1;
    EXPECT_EQ(Text(anna, name), "anna");
    EXPECT_EQ(anna.GetDialog()->GetCtrl(name)->GetState(), XGUI_RELEASED);
    const long other = WheelClient::kSeatIcon + WheelClient::kSeatStep * ((seat + 1) % wheel::kSeats);
    EXPECT_EQ(anna.GetDialog()->GetCtrl(other)->GetState(), XGUI_HIDDEN);

    const Picture pockets = gamegui::PictureOfFile("pictures/wheelpockets.tga");
    std::vector<long> spun;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(RunUntil([&] { return anna.clientState == CClientTableBase::CLIENTTABLECHECKBETS; }));
        Click(anna, WheelClient::kRedButton);
        ASSERT_TRUE(RunUntil([&] { return anna.GetResults().size() == spun.size() + 1; }, 20000));
        spun.insert(spun.begin(), anna.GetResults().back().pocket);
        EXPECT_EQ(server->GetLastPocket(), spun.front());
        // The board: the pockets so far, newest on top, as the server has them.
        for (size_t i = 0; i < 10; ++i) {
            const unsigned long expected = i < spun.size() ? static_cast<unsigned long>(spun[i]) : wheel::kNoPocket;
            EXPECT_EQ(anna.GetBoard().GetHistory()[i], expected);
            EXPECT_EQ(server->GetHistory().GetHistory()[i], expected);
        }
        Picture board = testenv::PictureOf(anna.GetBoard().GetCanvasBitmap());
        for (size_t i = 0; i < spun.size(); ++i) {
            EXPECT_TRUE(testenv::SamePicture(gamegui::Part(board, 0, static_cast<int>(i) * 17, 24, 16),
                                             gamegui::Part(pockets, static_cast<int>(spun[i]) * 24, 0, 24, 16),
                                             "wheel_board_" + std::to_string(i)));
        }
        // The newest pocket's number is written 10 pixels high, to be read.
        int inkedRows = 0;
        for (int y = 0; y < 16; ++y) {
            bool white = false;
            for (int x = 0; x < 24; ++x) white = white || board.At(x, y) == 0xFFFFFFFFu;
            inkedRows += white;
        }
        EXPECT_EQ(inkedRows, 10) << "the digits of pocket " << spun.front();
        // Below the last pocket the board is empty.
        EXPECT_TRUE(testenv::SamePicture(gamegui::Part(board, 0, static_cast<int>(spun.size()) * 17 - 1, 24, 1),
                                         gamegui::Solid(24, 1, 0), "wheel_board_empty"));
        // The pocket's picture beside its number; the news line runs it.
        Redraw();
        EXPECT_TRUE(testenv::SamePicture(gamegui::Part(Back(), 200 + 256, 150 + 48, 24, 16),
                                         gamegui::Part(pockets, static_cast<int>(spun.front()) * 24, 0, 24, 16),
                                         "wheel_pocket_sprite"));
        ASSERT_FALSE(anna.GetNews().GetMessages().empty());
        EXPECT_EQ(anna.GetNews().GetMessages().back().rfind("Pocket " + std::to_string(spun.front()) + " ", 0), 0u);
        // The spin runs while the result is shown, frame after frame.
        EXPECT_TRUE(anna.GetSpin().IsAnimating());
        const unsigned long frame = anna.GetSpin().GetCurrentFrameNr();
        for (int i = 0; i < 3; ++i) Step(30);
        EXPECT_NE(anna.GetSpin().GetCurrentFrameNr(), frame);
        EXPECT_EQ(anna.GetSpin().GetControl()->GetState(), XGUI_RELEASED);
        // Once the result was shown, the spin stops and hides.
        ASSERT_TRUE(RunUntil([&] { return !anna.GetSpin().IsAnimating(); }));
        EXPECT_EQ(anna.GetSpin().GetControl()->GetState(), XGUI_HIDDEN);
    }
}

// Red and Black can do nothing before the player sits: disabled, they are
// out of the walk of the keys, which start on the seat button. Seated, the
// keys go to Red; a press while the bets are closed says why it bets
// nothing, and the next round does not take it.
TEST_F(WheelTest, TheBetsTakeTheKeysOnceThePlayerSitsAndSayWhenTheyAreClosed) {
    OpenTable(std::make_unique<WheelServer>());
    ASSERT_FALSE(HasFatalFailure());
    clients.push_back(StartClient(casino.ids[0], "anna", -1));
    WheelClient& anna = *clients[0];
    ASSERT_TRUE(RunUntil([&] { return anna.seatRequestState == 2; }));
    CDialog& window = *anna.GetDialog();
    const auto state = [&](long control) { return window.GetCtrl(control)->GetState(); };
    EXPECT_EQ(state(WheelClient::kRedButton), XGUI_DISABLED);
    EXPECT_EQ(state(WheelClient::kBlackButton), XGUI_DISABLED);
    EXPECT_EQ(window.GetFocus(), window.GetCtrl(WheelClient::kSitButton));
    Click(anna, WheelClient::kSitButton);
    ASSERT_TRUE(RunUntil([&] { return Seated(anna); }));
    EXPECT_EQ(state(WheelClient::kRedButton), XGUI_RELEASED);
    EXPECT_EQ(state(WheelClient::kBlackButton), XGUI_RELEASED);
    EXPECT_EQ(window.GetFocus(), window.GetCtrl(WheelClient::kRedButton));

    ASSERT_TRUE(RunUntil([&] { return anna.clientState == CClientTableBase::CLIENTTABLECHECKBETS; }));
    Click(anna, WheelClient::kRedButton);
    ASSERT_TRUE(RunUntil([&] { return anna.GetResults().size() == 1; }, 20000));
    Click(anna, WheelClient::kBlackButton);
    EXPECT_EQ(Text(anna, WheelClient::kStatus), "The bets open with the next round");
    ASSERT_TRUE(RunUntil([&] { return anna.clientState == CClientTableBase::CLIENTTABLECHECKBETS; }));
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(anna.betSubmitted, 0) << "the press while the bets were closed bet in the next round";
    EXPECT_EQ(Text(anna, WheelClient::kStatus), "Place your bet: $10.00 on red or black");
}

TEST_F(WheelTest, TheOptionsSwitchTabsAndTurnTheThinkBubblesAndTheNewsLineOff) {
    OpenTable(std::make_unique<WheelServer>());
    ASSERT_FALSE(HasFatalFailure());
    clients.push_back(StartClient(casino.ids[0], "anna", -1));
    WheelClient& anna = *clients[0];
    ASSERT_TRUE(RunUntil([&] { return anna.seatRequestState == 2; }));
    wheel::WheelOptions* options = anna.GetOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(options->IsShowing());
    auto press = [&](int x, int y) {
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
        Step();
    };

    // Each control of the options draws: its picture covers it (at least
    // its box's height), and its caption shows light ink right of where it
    // begins (a check box's caption right of its box).
    const auto draws = [&](const render::Rectangle<int>& area, uint32_t ground, int caption) {
        const testenv::Picture back = Back();
        const render::Rectangle<int> ink = InkBox(back, area, ground);
        int light = 0;
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x + caption; x < area.x + area.width; ++x) {
                const uint32_t p = back.At(x, y);
                light += ((p >> 16) & 0xFF) > 0xB0 && ((p >> 8) & 0xFF) > 0xB0 && (p & 0xFF) > 0xB0;
            }
        }
        if (ink.height < 16 || light < 10) {
            const std::string path = testenv::TestOutputDir() + "/wheel_options_" + std::to_string(area.x) + "_" +
                                     std::to_string(area.y) + ".png";
            testenv::WritePng(path, gamegui::Part(back, area.x, area.y, area.width, area.height));
            return ::testing::AssertionFailure() << "ink " << ink.width << " x " << ink.height << ", " << light
                                                 << " light pixels of its caption; see " << path;
        }
        return ::testing::AssertionSuccess();
    };
    const auto control = [&](long id) { return AreaOf(*options->GetWindow()->GetCtrl(id), *options->GetWindow()); };
    const uint32_t windowGround = 0xFF282828u;
    // The check box of each page, at (10, 10) of its page.
    const auto box = [&](int page) {
        return render::Rectangle<int>(static_cast<int>(options->GetPage(page)->GetX()) + 10,
                                      static_cast<int>(options->GetPage(page)->GetY()) + 10, 150, 20);
    };

    // The Options button opens them on the first tab.
    Click(anna, WheelClient::kOptionsButton);
    ASSERT_TRUE(RunUntil([&] { return options->IsShowing(); }, 10));
    EXPECT_TRUE(options->GetPage(0)->IsShowing());
    EXPECT_FALSE(options->GetPage(1)->IsShowing());
    Redraw();
    for (const long id : {wheel::WheelOptions::kTableTab, wheel::WheelOptions::kSeatsTab, wheel::WheelOptions::kClose})
        EXPECT_TRUE(draws(control(id), windowGround, 0)) << id;
    EXPECT_TRUE(draws(box(0), 0xFF3C3C50u, 16));
    // The chosen tab looks other than the other.
    const render::Rectangle<int> table = control(wheel::WheelOptions::kTableTab);
    EXPECT_NE(Back().At(table.x + 4, table.y + 4), Back().At(table.x + 80 + 4, table.y + 4));
    // The second tab shows its page instead.
    press(610 + 10 + 80 + 10, 150 + 10 + 8);
    ASSERT_TRUE(RunUntil([&] { return options->GetPage(1)->IsShowing(); }, 10));
    EXPECT_FALSE(options->GetPage(0)->IsShowing());
    Redraw();
    EXPECT_TRUE(draws(box(1), 0xFF503C3Cu, 16));
    EXPECT_EQ(options->GetTabs()->Selected().first, wheel::WheelOptions::kSeatsTab);
    // Its check box turns every seat's think bubble off.
    EXPECT_EQ(CPlayerIcon::IsGlobalBubbleVisible(), 1);
    press(610 + 10 + 8, 190 + 10 + 8);
    ASSERT_TRUE(RunUntil([&] { return !options->GetChoices().bubbles; }, 10));
    EXPECT_EQ(CPlayerIcon::IsGlobalBubbleVisible(), 0);
    // Back on the first tab, the news line goes.
    EXPECT_EQ(anna.GetNewsLine().GetState(), XGUI_RELEASED);
    press(610 + 10 + 10, 150 + 10 + 8);
    ASSERT_TRUE(RunUntil([&] { return options->GetPage(0)->IsShowing(); }, 10));
    press(610 + 10 + 8, 190 + 10 + 8);
    ASSERT_TRUE(RunUntil([&] { return !options->GetChoices().news; }, 10));
    EXPECT_EQ(anna.GetNewsLine().GetState(), XGUI_HIDDEN);
    // Close hides the window and its page.
    press(610 + 100 + 10, 150 + 166 + 10);
    ASSERT_TRUE(RunUntil([&] { return !options->IsShowing(); }, 10));
    EXPECT_FALSE(options->GetPage(0)->IsShowing());
    CPlayerIcon::SetGlobalBubbleVisible(1);
}

TEST_F(WheelTest, ACrashedRoundIsRestoredForThePlayer) {
    OpenTable(std::make_unique<RestorableServer>());
    ASSERT_FALSE(HasFatalFailure());
    const long anna = casino.ids[0];
    clients.push_back(StartClient(anna, "anna", wheel::kRed));
    ASSERT_TRUE(RunUntil([&] { return server->IsActiveGameRound(static_cast<unsigned long>(anna)) != 0; }));
    // Her process goes while her bet waits for the spin: the table stores
    // the round (her bet is not booked yet).
    clients.clear();
    ASSERT_EQ(server->DoReconnect(static_cast<unsigned long>(anna)), 1);
    EXPECT_EQ(casino.Cash(anna), kStartCash);
    EXPECT_EQ(server->ExitTable(), 1);
    server.reset();
    CountingRawDb raw;
    raw.Init();
    unsigned long records = 0;
    long result = 0;
    ASSERT_EQ(raw.CountUserRaw(static_cast<unsigned long>(anna), const_cast<char*>("reconnectLog"), records, result),
              1);
    EXPECT_GT(records, 0u);

    // A table opened for her again restores the round; her client takes
    // her seat back from the replay and the round goes on with her bet.
    ASSERT_TRUE(wheel::CreatePracticeTable(casino.db, kTable, static_cast<unsigned long>(anna)));
    OpenTable(std::make_unique<RestorableServer>(), anna);
    ASSERT_FALSE(HasFatalFailure());
    clients.push_back(StartClient(anna, "anna", wheel::kRed, CClientTableBase::kFlagRestoreMode));
    WheelClient& restored = *clients[0];
    ASSERT_TRUE(RunUntil([&] { return !restored.GetResults().empty(); }, 20000));
    EXPECT_GE(restored.GetIndex(nullptr), 0);
    EXPECT_EQ(server->restorePhase, 0);
    EXPECT_EQ(casino.Cash(anna), Casino::Booked(restored));
    ASSERT_EQ(raw.CountUserRaw(static_cast<unsigned long>(anna), const_cast<char*>("reconnectLog"), records, result),
              1);
    EXPECT_EQ(records, 0u);
}

TEST_F(WheelTest, LimitsAndNoticesOfThePlayerProtection) {
    OpenTable(std::make_unique<WheelServer>());
    ASSERT_FALSE(HasFatalFailure());
    const long annaId = casino.ids[0];
    clients.push_back(StartClient(annaId, "anna", -1));
    clients.push_back(StartClient(casino.ids[1], "bert", wheel::kBlack));
    WheelClient& anna = *clients[0];
    WheelClient& bert = *clients[1];
    ASSERT_TRUE(RunUntil([&] { return anna.seatRequestState == 2 && Seated(bert); }));
    Click(anna, WheelClient::kSitButton);
    ASSERT_TRUE(RunUntil([&] { return Seated(anna); }));
    // The messages published since the last call, those that start with
    // one of the texts.
    const auto published = [&](std::initializer_list<std::string> prefixes) {
        std::vector<std::string> found;
        for (const std::string& message : TakePublished()) {
            for (const std::string& prefix : prefixes) {
                if (message.compare(0, prefix.size(), prefix) == 0) found.push_back(message);
            }
        }
        return found;
    };

    // A new session limit goes through her table to her game session,
    // which tells her game timer at once (and otherwise every 30 s).
    bool told = false;
    ASSERT_TRUE(RunUntil([&] { return told = told || !published({"CasinoMenu.GameTimer 1 "}).empty(); }));
    msgcoord::Message limit("Player.PP.SessionLimitUpdated");
    limit.AddArgument("30");
    msgcoord::Coordinator::Instance().SendAsync(limit);
    Step();
    Step();
    EXPECT_EQ(published({"CasinoMenu.GameTimer"}).size(), 1u);

    // Her limits are reached: her table takes them and tells the lobby.
    const long annasSeat = anna.GetIndex(nullptr);
    const long bertsSeat = bert.GetIndex(nullptr);
    ASSERT_EQ(
        server->SendBetLimitUpdate(annaId, xmoney(0), xmoney(25), true, "2030-01-01", "Support", "DailyLossLimit"), 1);
    Step();
    EXPECT_EQ(published({"UpdateBetLimits", "Player.PlayerLimitExceeded"}),
              (std::vector<std::string>{"UpdateBetLimits " + casino.Cash(annaId).ToString(-1, -1, xmoney::ROUND_NONE) +
                                            " 0.0000000000 25.0000000000",
                                        "Player.PlayerLimitExceeded 2030-01-01 DailyLossLimit Support"}));
    EXPECT_EQ(anna.GetBetLimit(annasSeat), xmoney(0));
    EXPECT_EQ(anna.GetMaxBet(), xmoney(0));
    // They are hers alone: Bert's table, in the same process, keeps his.
    EXPECT_EQ(bert.GetBetLimit(bertsSeat), xmoney(-1));

    // Her new nick name reaches every table.
    ASSERT_EQ(anna.SendChangeNickname("Anna %s"), 1);
    const auto nameOf = [&](WheelClient& table) {
        return std::string(table.seats[annasSeat].name ? table.seats[annasSeat].name.get() : "");
    };
    ASSERT_EQ(nameOf(bert), "anna");
    ASSERT_TRUE(RunUntil([&] { return nameOf(bert) == "Anna %s"; }, 10));
    EXPECT_EQ(nameOf(anna), "Anna %s");
}

TEST_F(WheelTest, APracticeTableSetsThePracticeMoneyAndAsks) {
    constexpr long kPracticeTable = 78;
    const long annaId = casino.ids[0];
    long result = 0;
    ASSERT_EQ(casino.db.SetUserCash(static_cast<unsigned long>(annaId), xmoney(500), result), 1);
    ASSERT_TRUE(wheel::CreatePracticeTable(casino.db, kPracticeTable, static_cast<unsigned long>(annaId), 3));
    OpenTable(std::make_unique<PracticeServer>(), 0, kPracticeTable);
    ASSERT_FALSE(HasFatalFailure());
    clients.push_back(StartClient(annaId, "anna", -1, 0, nullptr, kPracticeTable));
    WheelClient& anna = *clients[0];
    // The kit's practice money (1000) is set, and the box asks whether she
    // would rather play for real money.
    ASSERT_TRUE(RunUntil([&] { return anna.practiceBox != nullptr; }));
    EXPECT_TRUE(anna.IsPlayingForPractice());
    ASSERT_TRUE(anna.practiceBox->IsShowing());
    ASSERT_TRUE(RunUntil([&] { return casino.Cash(annaId) == xmoney(1000); }, 10));
    Redraw();
    const uint32_t ok = 0xFF288C3Cu, cancel = 0xFF962828u;  // the kit's buttons
    EXPECT_EQ(Back().At(240 + 135, 220 + 140), ok);
    EXPECT_EQ(Back().At(240 + 275, 220 + 140), cancel);
    // She stays: the box goes, and she sits down to play.
    MoveTo(240 + 230, 220 + 128);
    LeftDown(240 + 230, 220 + 128);
    LeftUp(240 + 230, 220 + 128);
    Step();
    EXPECT_FALSE(anna.practiceBox->IsShowing());
    EXPECT_EQ(anna.exitState, 0);
    ASSERT_TRUE(RunUntil([&] { return anna.seatRequestState == 2; }));
    Click(anna, WheelClient::kSitButton);
    ASSERT_TRUE(RunUntil([&] { return Seated(anna) && anna.GetCash() == xmoney(1000); }));
}

// ---- a standalone table on 127.0.0.1 ----

namespace {

using testremote::UseContext;

const std::string kKeyHex(64, 'b');

class StandaloneWheelTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        CClientTableBase::ResetSharedClocks();
        clock.SetWall(1700000000);
        standalone::WriteConfig(kKeyHex);
        casino.Open();
    }
    void TearDown() override {
        {
            UseContext use(clientCtx);
            client.reset();
            connection.reset();
        }
        {
            UseContext use(serverCtx);
            server.reset();
        }
        standalone::ForgetLogQueueConfig();
        CClientTableBase::ResetSharedClocks();
        Render::Instance().EnableFlipScreen(true);
        CommonTest::TearDown();
    }
    // One pass of both processes; the client's table only when asked.
    void Step(bool poll = true, uint32_t ms = 20) {
        clock.Advance(ms);
        Tick(true).Update();
        {
            UseContext use(serverCtx);
            ASSERT_EQ(server->ServerHandler(), 1);
            SocketTicker(1);
        }
        UseContext use(clientCtx);
        if (poll) {
            ASSERT_EQ(client->ClientHandler(), 1);
        }
        SocketTicker(1);
    }
    bool RunUntil(const std::function<bool()>& done, int steps = 6000) {
        for (int i = 0; i < steps && !done(); ++i) {
            Step();
            if (HasFatalFailure()) return false;
        }
        return done();
    }
    const TableClientConnection* Connection() const {
        return server->GetClients().empty() ? nullptr : server->GetClients().front().get();
    }

    Casino casino;
    xCommCtx serverCtx, clientCtx;
    std::unique_ptr<WheelServer> server;
    std::unique_ptr<CCommRemoteClient> connection;
    std::unique_ptr<WheelClient> client;
};

} // namespace

TEST_F(StandaloneWheelTest, TheClientIdentifiesItselfWithItsTokenAndPlays) {
    const long anna = casino.ids[0];
    const std::string token =
        MakeTableToken(kKeyHex, static_cast<unsigned long>(anna), kTable, platform::UnixTime() + 600);
    {
        UseContext use(serverCtx);
        server = std::make_unique<WheelServer>();
        server->SetReserveId(anna);
        ASSERT_EQ(server->InitTable(wheel::TableLink(kTable), standalone::kQueue), 1);
        ASSERT_NE(server->GetListenPort(), 0);
    }
    {
        UseContext use(clientCtx);
        connection = std::make_unique<CCommRemoteClient>();
        connection->SetObjName("ClientCommToTable");
        connection->SetPacketTypes(true, true);
        connection->SetRemoteLocation("127.0.0.1", static_cast<unsigned short>(server->GetListenPort()));
        ASSERT_TRUE(connection->Startup());
        ASSERT_TRUE(connection->Connect());
        client = StartClient(anna, "anna", wheel::kBlack, 0, connection.get());
        client->SetClientToken(token);
    }
    bool connected = false;
    ASSERT_TRUE(RunUntil([&] {
        if (!connected) {
            UseContext use(clientCtx);
            EXPECT_TRUE(connection->ConnectHandler(connected));
        }
        return Connection() && Connection()->userId == static_cast<unsigned long>(anna);
    }));
    EXPECT_TRUE(Logged("RecvPacketCallback: client identified itself as " + std::to_string(anna) + " (anna)"));
    EXPECT_FALSE(Logged("client sending packet before identifying itself"));
    // The token's proof is in no log.
    const std::string proof = token.substr(token.find('.') + 1);
    ASSERT_EQ(proof.size(), 64u);
    EXPECT_EQ(testenv::ReadFile("logs/log.txt").find(proof), std::string::npos);
    ASSERT_TRUE(RunUntil([&] { return client->GetResults().size() >= 1; }));
    EXPECT_EQ(casino.Cash(anna), Casino::Booked(*client));

    // A table that is busy elsewhere still answers the keep-alive: the
    // connection outlives the silence the table allows.
    for (int i = 0; i < 60; ++i) {
        clock.Advance(1000);
        Tick(true).Update();
        {
            UseContext use(serverCtx);
            ASSERT_TRUE(server->TickComms());
        }
        for (int j = 0; j < 5; ++j) {
            {
                UseContext use(clientCtx);
                SocketTicker(1);
            }
            UseContext use(serverCtx);
            SocketTicker(1);
        }
    }
    EXPECT_FALSE(Logged("no comm for"));
    ASSERT_NE(Connection(), nullptr);
    EXPECT_EQ(Connection()->userId, static_cast<unsigned long>(anna));
}
