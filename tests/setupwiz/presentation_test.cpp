// The wizard as a player walks it, on the GUI test bench with the demo
// brand kit: the real pages clicked through posted mouse messages, the
// registration pages and the campaign decoder stood in for, the pages, the
// published messages and the files checked.
#include "setupwiz/presentation/installerpresentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/config/languagefiles.h"
#include "platform/window.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/languagepeer.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/guibench.h"
#include "tests/support/testenv.h"

namespace installer {

// Reaches the wizard's pages and state for the tests, which otherwise see just what a player or
// the message queue sees. It changes nothing itself; a test that sets text through KeyCodePage()
// works on the live dialog.
class InstallerPresentationTestPeer {
public:
    static std::string State(InstallerPresentation& wizard) {
        const InstallerPresentation::State state = wizard.GetCurrentState();
        // A state is held as the address of one of the wizard's functions, which prints as nothing
        // readable, so it is compared with this table. A state added to the wizard needs its row
        // here, or State() answers "none" for it.
        const struct {
            InstallerPresentation::State state;
            const char* name;
        } names[] = {
            {&InstallerPresentation::SelectLanguage, "SelectLanguage"},
            {&InstallerPresentation::EnterKeyCode, "EnterKeyCode"},
            {&InstallerPresentation::SelectGamePackages, "SelectGamePackages"},
            {&InstallerPresentation::ChooseExistingPlayer, "ChooseExistingPlayer"},
            {&InstallerPresentation::CreateNewPlayer, "CreateNewPlayer"},
            {&InstallerPresentation::RegisterNewPlayer, "RegisterNewPlayer"},
            {&InstallerPresentation::ShowRegistrationComplete, "ShowRegistrationComplete"},
            {&InstallerPresentation::WaitInstallationFinished, "WaitInstallationFinished"},
            {&InstallerPresentation::Idle, "Idle"},
        };
        for (const auto& entry : names) {
            if (entry.state == state) return entry.name;
        }
        return "none";
    }
    static KeyCodeView& KeyCodePage(InstallerPresentation& wizard) { return wizard.keyCodePage_; }
    // 8001 is the control of the final page that carries its closing text.
    static std::string FinishText(InstallerPresentation& wizard) { return wizard.finishPage_.Dialog().GetText(8001); }
    // A name without a line here answers false, which an EXPECT_FALSE accepts as well as a hidden
    // page. Give a new page its line before a test asks for it.
    static bool Showing(InstallerPresentation& wizard, const std::string& page) {
        if (page == "language") return wizard.languagePage_.Dialog().IsShowing();
        if (page == "keycode") return wizard.keyCodePage_.Dialog().IsShowing();
        if (page == "packages") return wizard.packagePage_.Dialog().IsShowing();
        if (page == "account") return wizard.accountPage_.Dialog().IsShowing();
        if (page == "finish") return wizard.finishPage_.Dialog().IsShowing();
        if (page == "download") return wizard.downloadPage_.Dialog().IsShowing();
        if (page == "background") return wizard.background_.IsShowing();
        return false;
    }
};

}  // namespace installer

namespace {

using installer::InstallerPresentation;
using PresentationPeer = installer::InstallerPresentationTestPeer;
using Names = std::vector<std::string>;

// A downloader that accepts each order and is never busy. With it the final page finds the games
// installed at its first tick, so no test has to wait for a download.
class IdleDownload : public installer::PackageDownload {
public:
    bool InstallAndUpdateModules(const std::vector<std::string>& modules) override {
        started.push_back(modules);
        return true;
    }
    bool IsActive() override { return false; }
    std::vector<Names> started;
};

// A registration page of the test: it records what the wizard asked of it.
class FakePage : public installer::RegistrationPage {
public:
    // The comma counts the call first and then yields the configured result, so a call that is
    // told to fail is counted too. Tick() works the same way.
    bool Init() override { return ++inits, initResult; }
    void Destroy() override { ++destroys; }
    // The assignment binds tighter than the comma: the wish is kept in shown, and the answer is
    // true for hiding as well as for showing.
    bool Show(bool show) override { return shown = show, true; }
    bool Tick() override { return ++ticks, tickResult; }
    // The flag stays set once a test has set it. The wizard leaves the page on it, and the page
    // that follows is another FakePage with a flag of its own.
    bool IsNextPressed() override { return next; }
    bool TakeCancelPressed() override { return installer::TakeFlag(cancel); }

    int inits = 0, destroys = 0, ticks = 0;
    bool initResult = true, tickResult = true, shown = false, next = false, cancel = false;
};

// The campaign decoder of the test: "K1" is campaign "N" (or what the test
// set), anything else does not decode.
std::string g_campaignName = "N";
// Answers 0 without touching the buffers when the code is not "K1", and 1 once all three are
// filled. strncpy ends the name with a zero only when it is shorter than 20 characters, so
// g_campaignName has to stay below that. The space in "V 7" is there to be encoded in an address.
int DecodeK1(const char* code, const char*, char* name, char* campaignCode, char* visitor) {
    if (std::strcmp(code, "K1") != 0) return 0;
    std::strncpy(name, g_campaignName.c_str(), 20);
    std::strcpy(campaignCode, "C-1");
    std::strcpy(visitor, "V 7");
    return 1;
}

// A message that makes the wizard show its error box, and the box's title
// and text.
struct ErrorCase {
    const char* message;
    // Added to the message in this order, so for the disk-space error the free bytes come before
    // the required ones.
    Names arguments;
    // Title first, then text, the order in which MessageBox() returns them.
    Names texts;
};

// Window coordinates, each the origin of a page or box plus a spot within it. The pages begin at
// 160, 150, so next lies at 565, 421; the boxes begin at 220, 210, so their buttons lie at height
// 361. If a layout moves, the clicks miss without any error of their own and the state checks
// after them fail.
constexpr int kNextX = 160 + 405, kCancelX = 160 + 285, kFootY = 150 + 271;
constexpr int kRadioX = 160 + 20 + 10 + 8;
constexpr int kNewY = 150 + 60 + 10 + 11, kExistingY = 150 + 60 + 40 + 11;
constexpr int kLeaveX = 220 + 95, kStayX = 220 + 265, kDialogButtonY = 210 + 151, kBoxOkX = 220 + 180;

// Each test sets the configuration, calls Start(), then alternates clicks with Step() and checks
// the state, the published messages and the files. The configuration, the language and the key
// code are shared instances that outlive a test, so SetUp() and TearDown() have to bring back
// whatever a test changes.
class SetupPresentationTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        soundtest::CopyBrandKit();
        std::filesystem::create_directories("pictures");  // the registration form's avatars
        std::filesystem::copy_file(std::filesystem::path(CASINO_DEMO_PICTURES) / "avatars.tga",
                                   "pictures/avatars.tga");
        common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
        LanguageHandler::Instance().SetCurrentLanguage("en");
        glb->validate = 0;
        g_campaignName = "N";
        // Writes the kit's settings unchanged. A test that does not call Configure() itself
        // therefore starts with a stored key code and goes from the game packages to the account
        // page.
        Configure({});
    }
    void TearDown() override {
        // The wizard goes before the shared instances are reset and the bench is taken down, so
        // that its destructor still finds what it was built on.
        wizard.reset();
        // A test that let the handler read a file map leaves none behind.
        LanguageHandlerTestPeer::Reset(LanguageHandler::Instance());
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::KeyCode::Instance() = common::KeyCode();
        // The wish to quit is global. Left set, it would make the next test's wizard open its exit
        // dialog.
        xSetUserWantToQuit(0);
        GuiBenchTest::TearDown();
    }

    // The kit's configuration with these settings changed ("KEY = VALUE"),
    // read afresh, and the key code taken from it.
    static void Configure(const std::vector<std::pair<std::string, std::string>>& settings) {
        // Read from the source folder and not from the copy written by an earlier call, so changes
        // do not add up: each call has to name all the settings it wants.
        std::string text = testenv::ReadFile(std::string(CASINO_SOURCE_DIR) + "/demo/brand/xrs/config_common_main.xrs");
        for (const auto& setting : settings) {
            // The blank before the key keeps it from matching the tail of a longer key. A key the
            // kit lacks fails the assertion, which leaves this function alone: the test runs on
            // with the configuration it had.
            const size_t at = text.find(" " + setting.first + " = ");
            ASSERT_NE(at, std::string::npos) << setting.first;
            const size_t end = text.find('\n', at);
            text.replace(at, end - at, " " + setting.first + " = " + setting.second);
        }
        testenv::WriteFile("xrs/config_common_main.xrs", text);
        // The order matters: the file is written, the configuration read earlier is dropped, and
        // then a fresh key code is initialised. Initialised any sooner, it would take its values
        // from the old settings.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::KeyCode::Instance() = common::KeyCode();
        common::KeyCode::Instance().Init();
    }

    // The wizard with stand-in registration pages (or the installer's own),
    // initialised.
    void Start(bool registrationPages = true) {
        // Registration parts left empty make the wizard build its own pages, which is what
        // Start(false) is for.
        InstallerPresentation::Parts parts;
        if (registrationPages) {
            parts.registration.newPlayer = std::make_unique<FakePage>();
            parts.registration.playerInfo = std::make_unique<FakePage>();
            parts.registration.registrationComplete = std::make_unique<FakePage>();
        }
        newPlayer = registrationPages ? static_cast<FakePage*>(parts.registration.newPlayer.get()) : nullptr;
        playerInfo = registrationPages ? static_cast<FakePage*>(parts.registration.playerInfo.get()) : nullptr;
        complete = registrationPages ? static_cast<FakePage*>(parts.registration.registrationComplete.get()) : nullptr;
        parts.download = &download;
        parts.decodeCampaign = &DecodeK1;
        // No test here creates this file, so the wizard meets a missing updater. The client's path
        // below is a file that the exit-dialog test does create.
        parts.updater = Dir() + "/patchrun";
        parts.client = Dir() + "/casino";
        // On a second Start() the new wizard is constructed while the old one still exists; the
        // assignment then destroys the old one, so Init() runs with a single wizard left.
        wizard = std::make_unique<InstallerPresentation>(std::move(parts));
        ASSERT_TRUE(wizard->Init()) << LogText();
        // Drops what Init() published, so a test sees just the messages that its own steps cause.
        TakePublished();
    }
    // One frame of the program: the window's messages, the wizard's tick,
    // the queued messages. The wizard's answer.
    bool Step() {
        // The frame comes first so that posted clicks reach the controls before the wizard asks
        // about them in its tick. Messages queued during the tick are delivered last, which means
        // that their effect cannot show in this step's answer.
        Frame();
        const bool going = wizard->Tick();
        msgcoord::Coordinator::Instance().ProcessQueue();
        return going;
    }
    // The move comes first because a button takes a press only once the pointer is over it. The
    // three messages are just posted: nothing happens before the next frame, and several clicks
    // may be posted for the same one.
    void Click(int x, int y) {
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
    }
    std::string State() { return PresentationPeer::State(*wizard); }
    // Next on the language and the game-package page (a key code is
    // stored): the wizard asks for the account.
    void NextTwice() {
        for (int i = 0; i < 2; ++i) {
            Click(kNextX, kFootY);
            EXPECT_TRUE(Step());
        }
    }
    // Chooses the new account and presses next, without a frame of the wizard.
    void ChooseNewAccount() {
        // The frame is left to the caller, who may want to empty the published messages first and
        // so see exactly what this choice sends.
        Click(kRadioX, kNewY);
        Click(kNextX, kFootY);
    }
    // The published messages of that name.
    Names Published(const std::string& name) {
        Names out;
        // This empties the whole list: lines of other names are lost, and a second call for
        // another name finds just what was published since. For a message without arguments find()
        // gives npos and the whole line is compared.
        for (const std::string& line : TakePublished()) {
            if (line.substr(0, line.find(' ')) == name) out.push_back(line);
        }
        return out;
    }
    // The error's message with its arguments, delivered.
    static void Announce(const ErrorCase& error) {
        msgcoord::Message message(error.message);
        for (const std::string& argument : error.arguments) message.AddArgument(argument);
        // Queued and delivered at once, without a tick of the wizard. A state that has changed
        // after this call was changed by the message's handler.
        msgcoord::Coordinator::Instance().SendAsync(message);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // The texts of the open message box (title, message); empty when none.
    Names MessageBox() {
        for (CWindowBase* window : Manager().GetWindowList()) {
            auto* dialog = dynamic_cast<CDialog*>(window);
            if (dialog && dialog->GetID() == common::MessageDialog::kWindow && dialog->IsShowing()) {
                // Control 100002 holds the box's title and 100003 its text.
                return {dialog->GetCtrl(100002)->GetText(), dialog->GetCtrl(100003)->GetText()};
            }
        }
        return {};
    }
    bool DialogShows(long id) {
        for (CWindowBase* window : Manager().GetWindowList()) {
            auto* dialog = dynamic_cast<CDialog*>(window);
            if (dialog && dialog->GetID() == id && dialog->IsShowing()) return true;
        }
        return false;
    }
    // Unlike DialogShows() this does not ask whether the dialog is visible: a false answer means
    // that it has left the window list, not that it is merely hidden.
    bool ExitDialogShows() {
        for (CWindowBase* window : Manager().GetWindowList()) {
            auto* dialog = dynamic_cast<CDialog*>(window);
            if (dialog && dialog->GetID() == 13000) return true;
        }
        return false;
    }

    // The wizard keeps a pointer to this. Members are destroyed in reverse order, so it has to
    // stay declared before the wizard.
    IdleDownload download;
    std::unique_ptr<InstallerPresentation> wizard;
    FakePage* newPlayer = nullptr;
    FakePage* playerInfo = nullptr;
    FakePage* complete = nullptr;
};

enum class Act { kNext, kKeyCode, kChooseNew, kChooseExisting, kRegistrationNext };

TEST_F(SetupPresentationTest, PagesFollowEachOtherAsConfigured) {
    // The final page's text once the games are installed: an account the
    // installer does not remember is asked for at the casino's first start.
    const std::string installed = "Your casino is installed. Have fun!";
    const std::string asksForTheAccount =
        "Your casino is installed. When it starts for the first time, it asks for the user name and the password of "
        "your casino account. Have fun!";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        // The state is compared once the act's last step is done. The walk starts on the language
        // page, which is checked before the first act.
        std::vector<std::pair<Act, const char*>> walk;  // each act and the state after it
        std::string finalText;                          // empty: the walk ends before the final page
    } flows[] = {
        {"a key code to enter, an existing account",
         {{"KEYCODE_MANDATORY", "TRUE"}},
         {{Act::kNext, "EnterKeyCode"},
          {Act::kKeyCode, "SelectGamePackages"},
          {Act::kNext, "ChooseExistingPlayer"},
          {Act::kChooseExisting, "WaitInstallationFinished"}},
         asksForTheAccount},
        {"a stored key code skips its page",
         {},
         {{Act::kNext, "SelectGamePackages"}, {Act::kNext, "ChooseExistingPlayer"}},
         ""},
        {"registration skipped",
         {{"INSTALLER_SKIP_USER_REGISTRATION", "TRUE"}},
         {{Act::kNext, "SelectGamePackages"}, {Act::kNext, "WaitInstallationFinished"}},
         asksForTheAccount},
        {"a new player registers",
         {},
         {{Act::kNext, "SelectGamePackages"},
          {Act::kNext, "ChooseExistingPlayer"},
          {Act::kChooseNew, "CreateNewPlayer"},
          {Act::kRegistrationNext, "RegisterNewPlayer"},
          {Act::kRegistrationNext, "ShowRegistrationComplete"},
          {Act::kRegistrationNext, "WaitInstallationFinished"}},
         installed},
        {"an integration customer registers on the web",
         {{"INTEGRATION_CUSTOMER", "TRUE"}},
         {{Act::kNext, "SelectGamePackages"},
          {Act::kNext, "ChooseExistingPlayer"},
          {Act::kChooseNew, "WaitInstallationFinished"}},
         asksForTheAccount},
    };
    for (const auto& flow : flows) {
        SCOPED_TRACE(flow.name);
        Configure(flow.settings);
        Start();
        EXPECT_EQ(State(), "SelectLanguage");
        EXPECT_TRUE(PresentationPeer::Showing(*wizard, "language"));
        EXPECT_TRUE(PresentationPeer::Showing(*wizard, "background"));
        EXPECT_TRUE(PresentationPeer::Showing(*wizard, "download"));
        // In the order in which the wizard shows them, so that one index, moved on by each
        // kRegistrationNext, finds the page that is up.
        FakePage* pages[] = {newPlayer, playerInfo, complete};
        int registrationPage = 0;
        for (const auto& step : flow.walk) {
            switch (step.first) {
            case Act::kNext: Click(kNextX, kFootY); break;
            case Act::kKeyCode:
                // The code is put straight into the field. It takes two steps: the page checks the
                // code in the first, and the wizard moves on in the one after the switch.
                PresentationPeer::KeyCodePage(*wizard).Dialog().GetCtrl(9001)->SetText("C3DEZCAMPZQ");
                Click(kNextX, kFootY);
                EXPECT_TRUE(Step());  // the page checks the code
                break;
            case Act::kChooseNew:
            case Act::kChooseExisting:
                Click(kRadioX, step.first == Act::kChooseNew ? kNewY : kExistingY);
                Click(kNextX, kFootY);
                break;
            case Act::kRegistrationNext:
                // The step of the act before has already shown this page.
                EXPECT_TRUE(pages[registrationPage]->shown);
                EXPECT_TRUE(Step());  // ticked, no next yet
                pages[registrationPage++]->next = true;
                break;
            }
            EXPECT_TRUE(Step());
            EXPECT_EQ(State(), step.second);
        }
        // Holds in flows that never reach registration too: the pages are made when the language
        // is settled, not when they are needed.
        EXPECT_EQ(newPlayer->inits, 1);  // every page was made once the language was known
        EXPECT_EQ(PresentationPeer::Showing(*wizard, "finish"), State() == "WaitInstallationFinished");
        if (!flow.finalText.empty()) {
            EXPECT_TRUE(Step());  // the final page sees the games installed
            EXPECT_EQ(PresentationPeer::FinishText(*wizard), flow.finalText);
        }
        EXPECT_FALSE(PresentationPeer::Showing(*wizard, "language"));
        for (FakePage* page : pages) EXPECT_FALSE(page->shown);
        // The next round's Configure() resets the shared instances, so this wizard goes first. The
        // page pointers are stale from here until the next Start().
        wizard.reset();
    }
}

TEST_F(SetupPresentationTest, ANewPlayerMeetsTheInstallersOwnRegistrationPages) {
    Start(false);
    // The page has been made by now but must stay hidden until a new account is chosen.
    EXPECT_FALSE(DialogShows(5000));
    NextTwice();
    ChooseNewAccount();
    EXPECT_TRUE(Step());
    EXPECT_EQ(State(), "CreateNewPlayer");
    EXPECT_TRUE(DialogShows(5000));  // the new player's name and password
    EXPECT_FALSE(DialogShows(6000));
    EXPECT_FALSE(DialogShows(7000));
    // Without a press on next, a further frame leaves the wizard on the same page.
    EXPECT_TRUE(Step());
    EXPECT_EQ(State(), "CreateNewPlayer");
    EXPECT_EQ(LogText().find("Init: Failed to initialize"), std::string::npos) << LogText();
}

TEST_F(SetupPresentationTest, WithoutLanguageChoiceAndWithAStoredKeyCodeItOpensOnThePackages) {
    Configure({{"INSTALLER_SKIP_LANGUAGE_SELECTION", "TRUE"}});
    Start();
    EXPECT_EQ(State(), "SelectGamePackages");
    EXPECT_TRUE(PresentationPeer::Showing(*wizard, "packages"));
    EXPECT_FALSE(PresentationPeer::Showing(*wizard, "language"));
    // There was no language page to wait for, so the pages were made during Init().
    EXPECT_EQ(newPlayer->inits, 1);
    EXPECT_EQ(playerInfo->inits, 1);
    EXPECT_EQ(complete->inits, 1);
    // The window's title is the installer's name in the current language.
    EXPECT_EQ(platform::GetWindowText(window), "Tarv Demo Casino Setup");

    // The skip has to be named again, since each call starts from the kit's own file.
    Configure({{"INSTALLER_SKIP_LANGUAGE_SELECTION", "TRUE"}, {"KEYCODE_MANDATORY", "TRUE"}});
    Start();
    EXPECT_EQ(State(), "EnterKeyCode");
}

TEST_F(SetupPresentationTest, TheFinishButtonEndsTheWizardAndStartsTheUpdaterOnlyWhenItIsThere) {
    Configure({{"INSTALLER_SKIP_USER_REGISTRATION", "TRUE"}});
    Start();
    NextTwice();
    ASSERT_EQ(State(), "WaitInstallationFinished");
    EXPECT_TRUE(Step());  // the downloader is idle: the finish button is enabled
    Click(kNextX, kFootY);
    EXPECT_FALSE(Step());
    // Exactly one such message, without arguments.
    EXPECT_EQ(Published("Installer.Shutdown"), Names{"Installer.Shutdown"});
    EXPECT_NE(LogText().find("installer.installerpresentation - INFO ShutDown: Shutting down installer"),
              std::string::npos);
    // The missing updater neither stops the wizard from ending nor gets created. The run with an
    // updater in place is in program_xvfb_test.cpp.
    EXPECT_FALSE(std::filesystem::exists("patchrun"));
}

TEST_F(SetupPresentationTest, WebRegistrationFillsTheCampaignIntoTheAddress) {
    const struct {
        const char* name;
        // {CAMPCODE} becomes the stored key code, and the other tags what the decoder gave: with
        // "K1", {CAMPAIGNCODE} is C-1 and {CAMPAIGNID} is "V 7", sent as V%207. The name "A b&c/d"
        // is sent as A%20b%26c%2Fd. CAMPCODE without braces is plain text and stays, as does
        // {CAMPAIGNNAME} when the code does not decode.
        const char* url;
        const char* keyCode;   // "": none stored
        const char* campaign;  // what the decoder gives
        bool wicket;
        Names sent;
    } cases[] = {
        {"decoded",
         "http://r/?n={CAMPAIGNNAME}&k={CAMPCODE}&x=CAMPCODE",
         "K1",
         "N",
         false,
         {"URL http://r/?n=N&k=K1&x=CAMPCODE SIGN UP"}},
        {"every tag, every time, encoded",
         "http://r/{CAMPAIGNNAME}/{CAMPAIGNCODE}/{CAMPAIGNID}?a={CAMPAIGNNAME}",
         "K1",
         "A b&c/d",
         true,
         {"WICKET http://r/A%20b%26c%2Fd/C-1/V%207?a=A%20b%26c%2Fd SIGN UP"}},
        {"not decoded: only the code",
         "http://r/?n={CAMPAIGNNAME}&k={CAMPCODE}",
         "C3DEZCAMPZQ",
         "N",
         false,
         {"URL http://r/?n={CAMPAIGNNAME}&k=C3DEZCAMPZQ SIGN UP"}},
        {"no tags", "http://r/plain", "K1", "N", false, {"URL http://r/plain SIGN UP"}},
        {"no address: nothing sent", "", "K1", "N", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The address is a text of the language, so each case writes the string file anew, before
        // its wizard exists. SIGN UP is the title that ends the message.
        testenv::WriteFile("language/_en/xrs/string_gui.xrs",
                           std::string("{ = GlobalStrings\n CONST_STR_WICKET_INSTALLER_REGISTRATION_UC = \"SIGN UP\"\n"
                                       " CONST_STR_REGISTRATION_URL = \"") +
                               c.url + "\"\n}\n");
        g_campaignName = c.campaign;
        Configure({{"INTEGRATION_CUSTOMER", "TRUE"},
                   {"KEYCODE_BACKDOOR", "K1"},
                   {"USE_WICKET_FOR_INSTALLER", c.wicket ? "TRUE" : "FALSE"}});
        // Has to follow Configure(), which replaces the key code with a fresh one.
        ASSERT_TRUE(common::KeyCode::Instance().SetKeyCode(c.keyCode));
        Start();
        NextTwice();
        ChooseNewAccount();
        // Forgets what the earlier pages published; the address is sent in the step that follows.
        TakePublished();
        EXPECT_TRUE(Step());
        EXPECT_EQ(State(), "WaitInstallationFinished");
        Names sent = Published(c.wicket ? "WICKET" : "URL");
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(SetupPresentationTest, ErrorBoxesParkTheWizardAndEndItWhenClosed) {
    // A megabyte is 1048576 bytes: 3145728 is exactly 3.0, while 14680065 is one byte more than 14
    // and so becomes 14.1. 4300800 is a little over 4.1, which gives 4.2 needed and 4.1 free from
    // the same number.
    const ErrorCase errors[] = {
        {"UnableToConnect",
         {},
         {"CONNECTION ERROR", "The casino cannot be reached. Please check your internet connection."}},
        {"Downloader.DownloadError",
         {},
         {"DOWNLOAD ERROR", "Your games could not be downloaded. Please try again later."}},
        // Free and required bytes, as the downloader sends them.
        {"Downloader.DownloadErrorInsufficientDiskSpace",
         {"3145728", "14680065"},
         {"DOWNLOAD ERROR", "The disk is too full for your games: they need 14.1 MB of free space and 3.0 MB is "
                            "free. Please make room and start the setup again."}},
        // What is free is rounded down, what is needed up.
        {"Downloader.DownloadErrorInsufficientDiskSpace",
         {"4300800", "4300800"},
         {"DOWNLOAD ERROR", "The disk is too full for your games: they need 4.2 MB of free space and 4.1 MB is "
                            "free. Please make room and start the setup again."}},
    };
    for (const auto& error : errors) {
        SCOPED_TRACE(error.message);
        Start();
        Announce(error);
        // No step is needed for this: the message's handler parks the wizard.
        EXPECT_EQ(State(), "Idle");
        Redraw();
        EXPECT_EQ(MessageBox(), error.texts);
        Click(kNextX, kFootY);  // the page under the box takes nothing
        EXPECT_TRUE(Step());
        EXPECT_EQ(State(), "Idle");
        // Emptied here so that the shutdown found below comes from closing the box.
        TakePublished();
        Click(kBoxOkX, kDialogButtonY);
        // Still true: the end shows in the published shutdown message, not in the answer of this
        // step.
        EXPECT_TRUE(Step());
        EXPECT_EQ(MessageBox(), Names{});
        Names names;
        // Two names are looked for, and Published() would throw away the second while fetching the
        // first.
        for (const std::string& line : TakePublished()) names.push_back(line.substr(0, line.find(' ')));
        EXPECT_NE(std::find(names.begin(), names.end(), "Installer.ErrorMessageClosed"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "Installer.Shutdown"), names.end());
    }
}

// A file map cut in half lacks the language's entries, so the kit's texts
// are not found once the language is chosen: the error boxes still say
// what happened, in the installer's own English.
TEST_F(SetupPresentationTest, WithAFileMapCutInHalfTheErrorBoxesStillSayWhatHappened) {
    std::string map = "{ = module, Main\n";
    for (const char* name : {"xrs\\gui_common_main.xrs", "xrs\\config_common_colors.xrs", "xrs\\config_common_fonts.xrs",
                             "xrs\\config_common_main.xrs", "xrs\\gui_installer_background.xrs"}) {
        map += std::string(" File = TRUE, ") + name + ", 1000, 1234\n";
    }
    map += "}\n{ = module, Lang_en\n";
    for (const char* name : {"language\\_en\\xrs\\string_gui.xrs", "language\\_en\\xrs\\string_language.xrs"}) {
        map += std::string(" File = TRUE, ") + name + ", 1000, 1234\n";
    }
    map += "}\n";
    // The whole map has 433 characters and "Lang_en" begins at 302, so the cut at 216 falls among
    // the files of Main. Main has to stay the longer part, or the language's entries would survive
    // the cut.
    ASSERT_EQ(map.find("Lang_en") > map.size() / 2, true);
    testenv::WriteFile("srvmap.lst", map.substr(0, map.size() / 2));
    const ErrorCase errors[] = {
        {"UnableToConnect",
         {},
         {"CONNECTION ERROR", "The casino cannot be reached. Please check your internet connection."}},
        {"Downloader.DownloadError", {}, {"DOWNLOAD ERROR", "The games could not be downloaded. Please try again later."}},
        {"Downloader.DownloadErrorInsufficientDiskSpace",
         {"3145728", "14680065"},
         {"DOWNLOAD ERROR", "The disk is too full for the games: they need 14.1 MB of free space and 3.0 MB is free. "
                            "Please make room and start the setup again."}},
    };
    for (const auto& error : errors) {
        SCOPED_TRACE(error.message);
        // The round before has read the cut map, so the handler is put back and given its language
        // again before the next wizard starts.
        LanguageHandlerTestPeer::Reset(LanguageHandler::Instance());
        LanguageHandler::Instance().SetCurrentLanguage("en");
        Start();
        msgcoord::Message arrived("FilemapClient.Success");
        arrived.AddArgument("TRUE");
        msgcoord::Coordinator::Instance().SendAsync(arrived);
        msgcoord::Coordinator::Instance().ProcessQueue();
        Click(kNextX, kFootY);  // the language page
        EXPECT_TRUE(Step());
        EXPECT_NE(State(), "SelectLanguage");
        // Proves that the fallback is at work. The connection error reads the same in the kit and
        // in the installer's own English, so its text alone could not tell them apart.
        ASSERT_EQ(ResourceStrings::StringListManager::GetSharedInstance().GetString("CONST_MAIN_DOWNLOAD_ERROR", ""),
                  "")
            << "the kit's texts were found";
        Announce(error);
        Redraw();
        EXPECT_EQ(MessageBox(), error.texts);
        wizard.reset();
    }
}

TEST_F(SetupPresentationTest, TheExitDialogAsksEachTimeAndDeletesTheClientOnlyOnceThePackagesWereChosen) {
    // Stands at the path that Start() gives as the client; its presence tells below whether an
    // exit deleted it.
    testenv::WriteFile("casino", "the client");
    Start();
    // Closing the window asks; staying clears the request.
    xSetUserWantToQuit(1);
    EXPECT_TRUE(Step());
    EXPECT_TRUE(ExitDialogShows());
    Click(kStayX, kDialogButtonY);
    EXPECT_TRUE(Step());
    EXPECT_FALSE(ExitDialogShows());
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    EXPECT_EQ(State(), "SelectLanguage");

    // The page's cancel asks again and waits for a new answer.
    Click(kCancelX, kFootY);
    EXPECT_TRUE(Step());
    EXPECT_TRUE(ExitDialogShows());
    // An open question must not be taken for an answer, neither yes nor no, however many frames
    // pass.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Step());
    // Has to be checked before the click on leave, which writes this very line.
    EXPECT_EQ(LogText().find("the player leaves the installation"), std::string::npos);
    Click(kLeaveX, kDialogButtonY);
    EXPECT_FALSE(Step());
    EXPECT_EQ(Published("Installer.Shutdown"), Names{"Installer.Shutdown"});
    // The log says that the player left (scripts/run tells him so).
    EXPECT_NE(LogText().find("INFO Tick: the player leaves the installation"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("casino"));  // no package chosen yet

    // After the packages were chosen a confirmed exit deletes the client.
    Start();
    NextTwice();
    // Reaching the account page means that next was pressed on the game packages, from where on an
    // exit deletes the client.
    ASSERT_EQ(State(), "ChooseExistingPlayer");
    Click(kCancelX, kFootY);
    EXPECT_TRUE(Step());
    Click(kLeaveX, kDialogButtonY);
    EXPECT_FALSE(Step());
    EXPECT_FALSE(std::filesystem::exists("casino"));
}

TEST_F(SetupPresentationTest, AFailingPageEndsTheWizardAndAPageThatCannotBeMadeFailsInit) {
    Start();
    NextTwice();
    ChooseNewAccount();
    EXPECT_TRUE(Step());
    ASSERT_EQ(State(), "CreateNewPlayer");
    // The page is up and has ticked well until now, so the failure comes in the middle of a
    // running wizard.
    newPlayer->tickResult = false;
    EXPECT_FALSE(Step());
    EXPECT_NE(LogText().find("ERROR RegisterNewPlayer: NewPlayerView::Tick() failed."), std::string::npos);

    std::remove("xrs/gui_installer_background.xrs");
    // Made without Start(), which asserts that Init() succeeds. The assignment destroys the wizard
    // before it and its pages, so newPlayer must not be used after this.
    wizard = std::make_unique<InstallerPresentation>();
    EXPECT_FALSE(wizard->Init());
    // Both lines are wanted: the first names the file that could not be loaded, the second the
    // part of the wizard that failed for it.
    EXPECT_NE(LogText().find("ERROR Init: Failed to load xrs/gui_installer_background.xrs"), std::string::npos);
    EXPECT_NE(LogText().find("ERROR Init: Failed to initialize background."), std::string::npos);
}

}  // namespace
