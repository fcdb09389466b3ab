// The demo kit's practice start-up as a client program runs it: in a fresh
// folder with the kit installed, the lobby core is driven frame by frame
// (headless, the manual clock, sounds through SDL's "disk" audio driver)
// through the kit's flow, the component "practicelogin.dll" and the practice
// servers until the lobby is up. Each run is a child process of its own, as
// each start of the client is a process of its own; the folder, its user
// file and the remembered log-in carry over from run to run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/controls/validinput.h"
#include "basekit/resources/languagehandler.h"
#include "db/records/c2dbuser.h"
#include "demo/practice/practicelogin.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "lobbyrun/business/casinobusiness.h"
#include "platform/window.h"
#include "tests/common/inchild.h"
#include "tests/support/guibench.h"
#include "tests/support/headlesslobby.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"

namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

// Every message delivered, in order, "ERROR" lines apart; and the client
// program's answer to the flow's question how the player plays.
class LoginRecorder : public msgcoord::Subscriber {
public:
    explicit LoginRecorder(bool online) : online_(online) { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name() == "ERROR") return;
        seen.push_back(message.ToString());
        if (message.Name() == "Lobby.ChoosePlay")
            msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(online_ ? "Lobby.Online" : "Lobby.Practice"));
    }
    bool Saw(const std::string& text) const { return std::find(seen.begin(), seen.end(), text) != seen.end(); }
    Messages seen;

private:
    bool online_;
};

// The practice account's remembered log-in, and the player's own.
common::RememberedLogin PracticeAccount() { return common::RememberedLogin(practice::PracticeLogin::RegistryPath()); }
common::RememberedLogin PlayersAccount() {
    return common::RememberedLogin(common::ConfigMainXrs::Instance().GetRegistryPath());
}

// A user of the user file.
struct User {
    std::string name;
    std::string cash;
};

class PracticeLoginTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        // The kit as an installation has it: its data files and its media.
        const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
        const fs::path kit = fs::path(CASINO_SOURCE_DIR) / "demo" / "brand";
        fs::copy(kit / "xrs", "xrs", options);
        fs::copy(kit / "language", "language", options);
        for (const char* file : {"games.xrs", "logging.cfg"}) fs::copy_file(kit / file, file);
        fs::copy(CASINO_BRAND_MEDIA_DIR, ".", options);
    }

    // One start of the client in practice play, up to the lobby or to the
    // end of the loop; then the body's checks, a shut-down and the exit.
    void Run(const std::function<void(lobbyrun::CasinoBusiness&, LoginRecorder&)>& body, bool online = false) {
        InChild(
            [&] {
                testenv::UseHeadlessLobbyEnvironment(Dir());
                LoginRecorder recorder(online);
                // What the client program does before it makes the lobby.
                common::Connection::Instance().SetOnline(online);
                common::InitParams::Instance().presetServers = !online;
                LanguageHandler::Instance().SetCurrentLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
                lobbyrun::CasinoBusiness business;
                ASSERT_TRUE(business.Init()) << LogText();
                for (int i = 0; i < 1000 && !recorder.Saw("Lobby.Init"); ++i) {
                    if (!Frame(business)) break;
                }
                body(business, recorder);
                msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Application.ShutDown"));
                for (int i = 0; i < 10 && Frame(business); ++i) {}
                business.Exit();
            },
            /*exitNormally=*/true);  // the component is unloaded at the exit
    }

    // One frame of the client program: time passes, the application frame,
    // the messages delivered and the alarms fired, then the lobby core.
    bool Frame(lobbyrun::CasinoBusiness& business) {
        clock.Advance(10);
        ::Tick now(true);
        now.Update();
        xHandler();
        msgcoord::Coordinator::Instance().ProcessQueue();
        timer::Timer::Instance().Tick(now);
        msgcoord::Coordinator::Instance().ProcessQueue();
        return business.Tick();
    }

    // The users of "c2user.db".
    static std::vector<User> Users() {
        const std::string bytes = testenv::ReadFile("c2user.db");
        std::vector<User> users;
        for (size_t at = 0; at + c2dbUser::kSize <= bytes.size(); at += c2dbUser::kSize) {
            const auto* record = reinterpret_cast<const unsigned char*>(bytes.data() + at);
            if (!userrecord::Plausible(record, userrecord::Layout::kCurrent)) continue;
            c2dbUser user;
            userrecord::Decode(record, userrecord::Layout::kCurrent, user);
            users.push_back({user.userName, user.cash.ToString(-1, 2, xmoney::ROUND_NONE)});
        }
        return users;
    }

    // Checks a practice start that reached the lobby as the only user of the
    // user file, with the practice money; whether it created its account.
    void ExpectLoggedIn(const LoginRecorder& recorder, bool created) {
        for (const char* text : {"PracticeLogin.Offline", "Connection.Done", "Player.Login.Success", "Lobby.Init"})
            EXPECT_TRUE(recorder.Saw(text)) << text << "\n" << LogText();
        EXPECT_EQ(recorder.Saw("Player.CreateFun.Success"), created);
        EXPECT_FALSE(recorder.Saw("PracticeLogin.Failed"));
        common::Player& player = common::Player::Instance();
        EXPECT_TRUE(player.IsLoggedIn());
        EXPECT_EQ(player.GetTotalBalance().ToString(-1, 2, xmoney::ROUND_NONE), "1000.00");
        // The account is remembered apart from the player's own log-in, and
        // its password is nowhere in the log.
        EXPECT_EQ(PracticeAccount().GetUsername(), player.GetUsername());
        EXPECT_EQ(PracticeAccount().GetPassword(), player.GetPassword());
        EXPECT_NE(player.GetStoredUsername(), player.GetUsername());
        EXPECT_EQ(player.GetPassword().size(), practice::PracticeLogin::kPasswordLength);
        EXPECT_EQ(LogText().find(player.GetPassword()), std::string::npos);
        const std::vector<User> users = Users();
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users[0].name, player.GetUsername());
        EXPECT_EQ(users[0].cash, "1000.00");
    }
};

TEST_F(PracticeLoginTest, TheFirstStartCreatesThePracticeAccountAndTheNextLogsIntoIt) {
    std::string name;
    Run([&](lobbyrun::CasinoBusiness&, LoginRecorder& recorder) {
        ExpectLoggedIn(recorder, true);
        const std::string& username = common::Player::Instance().GetUsername();
        EXPECT_EQ(username.rfind("Practice", 0), 0u) << username;
        EXPECT_EQ(username.size(), 16u);
        EXPECT_TRUE(std::all_of(username.begin() + 8, username.end(), [](char c) { return c >= '0' && c <= '9'; }));
        const std::string& password = common::Player::Instance().GetPassword();
        EXPECT_TRUE(std::all_of(password.begin(), password.end(), [](char c) { return std::isalnum(c) != 0; }));
        testenv::WriteFile("name.txt", username);
        // The kit's files of the lobby, in the language's copies where there
        // are some: every one read.
        EXPECT_EQ(platform::GetWindowText(sglb->mainWindow), "Tarv Demo Casino");
        EXPECT_NE(ValidInput::Instance().GetFilter("Username"), nullptr);
        for (const char* failure : {"Init: Failed to load", "ValidInput::LoadConfig", "CharacterConvert::Load",
                                    "sound-def", "could not load lobby music", "Setup: unable", "LoadComponent()"})
            EXPECT_EQ(LogText().find(failure), std::string::npos) << failure;
        // The flow: the lobby's two halves, the component, the practice
        // servers, the texts before and after the log-in (refused by the
        // practice server), the lobby.
        const Messages order = {"CasinoBusiness.InitCommon.Done",
                                "CasinoBusiness.Init.Done",
                                "Lobby.ChoosePlay",
                                "Lobby.Practice",
                                "TaskHandler.Setup Practice",
                                "PracticeLogin.Offline",
                                "Connection.ConnectLocal",
                                "Connection.Done",
                                "DynamicResourceStrings.Request.PreLogin",
                                "Player.CreateFun.Success",
                                "Player.Login.Success",
                                "DynamicResourceStrings.Request.PostLogin",
                                "Lobby.Init"};
        auto at = recorder.seen.begin();
        for (const std::string& text : order) {
            at = std::find(at, recorder.seen.end(), text);
            ASSERT_NE(at, recorder.seen.end()) << text << " (in order)";
        }
    });
    name = testenv::ReadFile("name.txt");
    ASSERT_FALSE(name.empty());

    Run([&](lobbyrun::CasinoBusiness&, LoginRecorder& recorder) {
        ExpectLoggedIn(recorder, false);
        EXPECT_EQ(common::Player::Instance().GetUsername(), name);
    });
}

TEST_F(PracticeLoginTest, ARememberedAccountThatIsGoneIsReplacedByANewOne) {
    Run([&](lobbyrun::CasinoBusiness&, LoginRecorder& recorder) { ExpectLoggedIn(recorder, true); });
    const std::string first = Users().at(0).name;
    fs::remove("c2user.db");
    Run([&](lobbyrun::CasinoBusiness&, LoginRecorder& recorder) {
        // Refused once, then a new account.
        EXPECT_TRUE(recorder.Saw("Player.Login.Failed 0 Wrong username or password.\n")) << LogText();
        ExpectLoggedIn(recorder, true);
        EXPECT_NE(common::Player::Instance().GetUsername(), first);
    });
}

// A casino account that the installer remembered stays as it is when the
// player plays for practice: the practice account is remembered apart.
TEST_F(PracticeLoginTest, PracticePlayLeavesTheRememberedCasinoAccountAsItIs) {
    // The casino account remembered, the practice account forgotten.
    Run([&](lobbyrun::CasinoBusiness&, LoginRecorder&) {
        ASSERT_TRUE(PlayersAccount().SetUsername("roadrunner"));
        ASSERT_TRUE(PlayersAccount().SetPassword("Wheel2Spin"));
        ASSERT_TRUE(PracticeAccount().SetUsername(""));
        ASSERT_TRUE(PracticeAccount().SetPassword(""));
    });
    fs::remove("c2user.db");
    Run([&](lobbyrun::CasinoBusiness&, LoginRecorder& recorder) {
        ExpectLoggedIn(recorder, true);
        EXPECT_EQ(PlayersAccount().GetUsername(), "roadrunner");
        EXPECT_EQ(PlayersAccount().GetPassword(), "Wheel2Spin");
    });
}

TEST_F(PracticeLoginTest, AnOnlineStartThatCannotConnectShowsTheLobbyWithoutTheComponent) {
    // Online without any server: the flow connects remotely, fails and
    // shows the lobby without a log-in; the practice log-in never runs, and
    // set up anyway it refuses to serve an online player.
    Run(
        [&](lobbyrun::CasinoBusiness& business, LoginRecorder& recorder) {
            EXPECT_TRUE(recorder.Saw("Lobby.Online")) << LogText();
            EXPECT_TRUE(recorder.Saw("TaskHandler.Setup Online"));
            EXPECT_TRUE(recorder.Saw("Connection.ConnectRemote"));
            EXPECT_TRUE(recorder.Saw("UnableToConnect"));
            EXPECT_TRUE(recorder.Saw("Lobby.Init"));
            EXPECT_FALSE(recorder.Saw("Application.ShutDown"));
            EXPECT_FALSE(recorder.Saw("TaskHandler.Setup Practice"));
            EXPECT_FALSE(common::Player::Instance().IsLoggedIn());
            msgcoord::Coordinator::Instance().SendAsync(
                msgcoord::Message::CommandLineToMessage("TaskHandler.Setup Practice"));
            for (int i = 0; i < 50 && !recorder.Saw("PracticeLogin.Failed"); ++i) Frame(business);
            EXPECT_TRUE(recorder.Saw("PracticeLogin.Failed")) << LogText();
            EXPECT_FALSE(recorder.Saw("PracticeLogin.Offline"));
            EXPECT_FALSE(fs::exists("c2user.db"));
        },
        true);
}

}  // namespace
