// The installer's registration pages as a new player meets them: on the GUI
// test bench with the demo brand kit, the player session answering from the
// scripted back office. Buttons are clicked through posted mouse messages;
// the error box, control states, the requests the back office received and
// the published messages are checked.
#include "setupwiz/presentation/registrationviews.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/business/downloads/filemapclient.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/config/languagefiles.h"
#include "platform/clock.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/demopeers.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/setupwiz/pagetest.h"
#include "tests/setupwiz/registrationsetup.h"
#include "tests/support/guibench.h"
#include "tests/support/testenv.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

namespace fs = std::filesystem;
using common::Player;
using Names = std::vector<std::string>;

using registrationsetup::kPassword;
using registrationsetup::kUser;

// The text of the first element of that name in a request's document.
std::string Field(const std::string& xml, const std::string& name) {
    if (xml.find("<" + name + "/>") != std::string::npos) return "";
    const size_t start = xml.find("<" + name + ">");
    if (start == std::string::npos) return "<none>";
    // The two characters added are the angle brackets of the opening tag. In
    // "<Login>alice7</Login>" the tag starts at 0 and the name has 5 letters, so the text runs
    // from 7 to the next "<" at 13 and gives "alice7". Entities in the text are returned as they
    // stand.
    const size_t from = start + name.size() + 2;
    return xml.substr(from, xml.find('<', from) - from);
}

// The back office's text for a name that is taken: "<head><name> is taken.
// How about <name><0 to 99>?" after the title.
bool SuggestsAnother(const std::string& text, const std::string& title, const std::string& head,
                     const std::string& name) {
    // Text before the number has to match to the letter, including the second use of the name. For
    // "alice7" an ending "How about alice742?" leaves "42" and passes, while "100", or no digits
    // at all, fails.
    const std::string start = title + " | " + head + name + " is taken. How about " + name;
    // The comparison comes first so that an empty text, as when no box shows, is refused before
    // its last character is read.
    if (text.compare(0, start.size(), start) != 0 || text.back() != '?') return false;
    const std::string number = text.substr(start.size(), text.size() - start.size() - 1);
    return !number.empty() && number.size() <= 2 && number.find_first_not_of("0123456789") == std::string::npos;
}

// The resource text without the controls of these ids (each a block from
// its opening line to the closing brace at the same indent).
std::string Without(const std::string& text, const std::vector<std::string>& ids) {
    // The variable closing is the state of the loop: empty while lines are copied, otherwise the
    // exact line that ends the block being left out. A brace at a deeper indent differs from it
    // and is dropped with the rest of the block.
    std::istringstream lines(text);
    std::string out, line, closing;
    while (std::getline(lines, line)) {
        if (!closing.empty()) {
            if (line == closing) closing.clear();
            continue;
        }
        for (const std::string& id : ids) {
            const std::string name = "IDC_INSTALLER_" + id;
            const size_t at = line.find("{ = ");
            // The identifier has to stand at the very end of an opening line, so a line that
            // merely mentions it inside a block is kept. The size is compared first because the
            // subtraction after it is unsigned.
            if (at != std::string::npos && line.size() >= name.size() &&
                line.compare(line.size() - name.size(), name.size(), name) == 0) {
                // Everything before the brace is the indent: an opening line indented by two
                // spaces is closed by two spaces and "}". Setting this before the copy below also
                // keeps the opening line itself out of the result.
                closing = line.substr(0, at) + "}";
            }
        }
        if (closing.empty()) out += line + "\n";
    }
    return out;
}

// Fixture for the tests that drive a page by hand. Frames run the player session and the GUI but
// not the page, so a test calls the page's Tick itself wherever the page has to act on a click.
// Clicks, box answers and published messages go through the helpers below, which hide the window
// coordinates and the message queue.
class RegistrationTest : public OnlineTestOn<GuiBenchTest> {
protected:
    void SetUp() override {
        // The base comes first because the surroundings write their kit, pictures and country list
        // into the test's folder. TearDown goes the other way round, so the environment variables
        // and singletons are put back while the base still stands.
        OnlineTestOn<GuiBenchTest>::SetUp();
        surroundings_.SetUp();
    }
    void TearDown() override {
        surroundings_.TearDown();
        OnlineTestOn<GuiBenchTest>::TearDown();
    }
    void TickBusiness() override {
        ThePlayer().Tick();
        GuiBenchTest::Frame();
    }

    static ResourceStrings::StringListManager& Strings() { return registrationsetup::Surroundings::Strings(); }
    static Player& ThePlayer() { return Player::Instance(); }

    // The kit's configuration with these keys changed.
    static void Configure(const std::map<std::string, std::string>& values) {
        // The file is edited where it lies, so changes from several calls in one test add up; a
        // test that needs a fresh start writes the kit's text back first. A key that the file does
        // not have is not added, and its value is silently without effect.
        std::istringstream lines(testenv::ReadFile("xrs/config_common_main.xrs"));
        std::string text, line;
        while (std::getline(lines, line)) {
            // Entries are indented by one space, which the key leaves out: in " AVATAR_COUNT = 8"
            // the separator is at 13, and the 12 characters from 1 are the key. A line without a
            // separator is compared whole, from its second character, and normally stays as it is.
            const auto changed = values.find(line.substr(1, line.find(" = ") - 1));
            text += (changed == values.end() ? line : " " + changed->first + " = " + changed->second) + "\n";
        }
        testenv::WriteFile("xrs/config_common_main.xrs", text);
        // The configuration object is reset after the file is written, so that a page initialised
        // afterwards works with the changed values. Pages made earlier are not touched; call
        // Configure before Init.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }

    // A click in the middle of the control; into the box of a check box or
    // radio button.
    void ClickOn(installer::SetupPage& page, long id, bool box = false) {
        // Control positions are relative to the dialog, so the dialog's own position is added. A
        // missing control fails the test but leaves only this helper, and the test goes on behind
        // the call.
        CControlBase* control = page.Dialog().GetCtrl(id);
        ASSERT_NE(control, nullptr) << id;
        const int x = static_cast<int>(page.Dialog().GetX() + control->GetX() + (box ? 8 : control->GetWidth() / 2));
        const int y = static_cast<int>(page.Dialog().GetY() + control->GetY() + (box ? 8 : control->GetHeight() / 2));
        // The pointer stays over the control after the click. That is why tests ask whether a
        // button just clicked is not disabled, instead of expecting the released state.
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
    }
    static void SetText(installer::SetupPage& page, long id, const std::string& text) {
        registrationsetup::SetText(page, id, text);
    }
    static long State(installer::SetupPage& page, long id) {
        // A missing control answers -1 instead of being dereferenced, which lets a comparison
        // report it by its identifier.
        CControlBase* control = page.Dialog().GetCtrl(id);
        return control ? control->GetState() : -1;
    }
    // The open message box with that title and text, as "title | text";
    // empty when none shows.
    CDialog* Box() {
        // The window list holds more than dialogs, so each window is cast before its identifier is
        // compared. The first match is taken, and tests close one box before they expect the next.
        for (CWindowBase* window : Manager().GetWindowList()) {
            auto* dialog = dynamic_cast<CDialog*>(window);
            if (dialog && dialog->GetID() == common::MessageDialog::kWindow) return dialog;
        }
        return nullptr;
    }
    std::string BoxText() {
        CDialog* box = Box();
        return box ? box->GetText(100002) + " | " + box->GetText(100003) : "";
    }
    // Presses the box's button ("Ok", "Yes", "No") and delivers the answer.
    void Answer(const char* button) {
        // The answer is sent as the message that the box's button stands for, without a click. It
        // is only queued here; the frames deliver it, and after them tests expect the box to be
        // gone and the focus to be back in the form.
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(std::string("MessageDialog.Button.") + button));
        Frame();
        Frame();
    }
    // Taking the published messages removes all of them, not just those of the wanted name. A test
    // that needs two kinds has to take them once and sort them itself.
    Names Published(const std::string& name) { return pagetest::Named(TakePublished(), name); }
    bool LoggedLine(const std::string& context, const std::string& level, const std::string& line) const {
        return pagetest::HasLine(LogText(), context, level, line);
    }

private:
    registrationsetup::Surroundings surroundings_;
};

// ---- the new player's page ----

TEST_F(RegistrationTest, NewPlayerPageChecksInOrderAndTheFirstFailureWins) {
    installer::NewPlayerView page;
    ASSERT_TRUE(page.Init()) << LogText();
    EXPECT_FALSE(page.Dialog().IsShowing());
    page.Show(true);
    auto* user = dynamic_cast<Edit*>(page.Dialog().GetCtrl(5001));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(page.Dialog().GetFocus(), user);
    // Identifiers without a text are shown as themselves.
    const struct {
        const char* user;
        const char* password;
        const char* again;
        const char* error;
        long field;  // the field the focus is on once the box has gone
    } cases[] = {
        {"", "", "", "CONST_NEWPLAYER_NO_USERNAME", 5001},
        {"alice7", "", "x", "CONST_NEWPLAYER_NO_PASSWORD", 5002},
        {"alice7", "Secret12", " \t", "CONST_NEWPLAYER_NO_VERFIED_PASSWORD", 5003},
        {"alice7", "Secret12", "secret12", "CONST_NEWPLAYER_VERFIED_PASSWORD_DOES_NOT_MATCH_PASSWORD", 5003},
        {"Secret12", "Secret12", "Secret12", "CONST_NEWPLAYER_ERROR_SAME_USERNAME_PASSWORD", 5002},
        {"al", "al", "x", "CONST_NEWPLAYER_VERFIED_PASSWORD_DOES_NOT_MATCH_PASSWORD", 5003},
        {"al", "Secret12", "Secret12", "CONST_NEWPLAYER_USERNAME_INVALID_LENGTH", 5001},
        {"alice7", "short", "short", "CONST_NEWPLAYER_PASSWORD_INVALID_LENGTH", 5002},
    };
    // The cases fix the order of the checks: empty name, empty password, empty repetition, then a
    // repetition that differs. "al", "al" and "x" break three rules, as the name is too short,
    // equals the password and the repetition differs, and the difference is what is told.
    // "secret12" against "Secret12" shows that the repetition is compared with its case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SetText(page, 5001, c.user);
        SetText(page, 5002, c.password);
        SetText(page, 5003, c.again);
        ClickOn(page, 5020);
        // The click is only remembered by the page; Tick runs the checks. It answers true for a
        // form that fails them, since false is kept for a page that cannot go on.
        EXPECT_TRUE(page.Tick());
        EXPECT_EQ(BoxText(), std::string("CONST_NEWPLAYER_ERROR_TITLE | ") + c.error);
        EXPECT_NE(State(page, 5020), XGUI_DISABLED);
        Answer("Ok");
        ASSERT_EQ(Box(), nullptr);
        CControlBase* focus = page.Dialog().GetFocus();
        EXPECT_EQ(focus ? focus->GetID() : 0, c.field);
    }
    EXPECT_TRUE(LoggedLine("installer.newplayerview", "INFO", "NEXT"));
    // None of the refused forms may have reached the player session: name and password are handed
    // over after the last check.
    EXPECT_TRUE(ThePlayer().GetUsername().empty());

    // The title's and the message's texts where they have them.
    Strings().SetString("CONST_NEWPLAYER_ERROR_TITLE", "Your new account", "");
    Strings().SetString("CONST_NEWPLAYER_NO_USERNAME", "Please choose a user name.", "");
    SetText(page, 5001, "");
    ClickOn(page, 5020);
    page.Tick();
    EXPECT_EQ(BoxText(), "Your new account | Please choose a user name.");
    Answer("Ok");

    ClickOn(page, 5021);
    // As with Next, the cancel click is noted at once but reported only after the page's next
    // Tick.
    EXPECT_FALSE(page.IsCancelPressed());
    EXPECT_TRUE(page.Tick());
    EXPECT_TRUE(page.TakeCancelPressed());
    EXPECT_TRUE(LoggedLine("installer.newplayerview", "INFO", "CANCEL"));
    page.Destroy();
}

TEST_F(RegistrationTest, NewPlayerNameIsCheckedByTheServer) {
    backoffice::BackOffice& office = Online();
    Strings().SetString("CONST_NEWPLAYER_ERROR_INTERNAL_ERROR", "Try again.", "");
    installer::NewPlayerView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    // A user name that is the password in another case passes this page.
    SetText(page, 5001, " SECRET12\r\n");
    SetText(page, 5002, kPassword);
    SetText(page, 5003, kPassword);

    // Success has to be the last answer, because it ends the page and leaves the loop. The two
    // refusals before it also show that the page can be sent again after an error.
    for (const char* answer : {"<ErrorID>24101</ErrorID>", "<ErrorID>24999</ErrorID>", "<Success>1</Success>"}) {
        SCOPED_TRACE(answer);
        office.Service("APPMODUser.CheckLoginPassword", answer);
        // The back office keeps the requests of earlier rounds, so each round counts from here and
        // expects exactly one more.
        const size_t asked = office.ServiceRequests("APPMODUser.CheckLoginPassword").size();
        ClickOn(page, 5020);
        EXPECT_TRUE(page.Tick());
        EXPECT_EQ(State(page, 5020), XGUI_DISABLED);
        // The blank before the name and the line end behind it are stripped before it is stored
        // and sent, while its capitals stay. The comparison of name and password on this page is
        // therefore exact, and "SECRET12" differs from "Secret12".
        EXPECT_EQ(ThePlayer().GetUsername(), "SECRET12");
        EXPECT_EQ(ThePlayer().GetPassword(), kPassword);
        // Either outcome ends the wait, so a wrong one shows up at once in the checks below
        // instead of as a wait that ran out.
        ASSERT_TRUE(Run([&] { return page.IsNextPressed() || Box() != nullptr; })) << LogText();
        const auto requests = office.ServiceRequests("APPMODUser.CheckLoginPassword");
        ASSERT_EQ(requests.size(), asked + 1);
        EXPECT_EQ(Field(requests.back().xml, "Login"), "SECRET12");
        if (std::string(answer).find("24101") != std::string::npos) {
            EXPECT_TRUE(SuggestsAnother(BoxText(), "CONST_NEWPLAYER_ERROR_TITLE", "The user name ", "SECRET12"))
                << BoxText();
        } else if (std::string(answer).find("24999") != std::string::npos) {
            EXPECT_EQ(BoxText(), "CONST_NEWPLAYER_ERROR_TITLE | Try again.");
        } else {
            EXPECT_EQ(Box(), nullptr);
            EXPECT_TRUE(page.IsNextPressed());
            break;
        }
        EXPECT_FALSE(page.IsNextPressed());
        EXPECT_NE(State(page, 5020), XGUI_DISABLED);  // under the pointer
        // The focus is first moved to another field. Otherwise the check below would pass even if
        // closing the box had left the focus where it was.
        page.Dialog().SetFocus(page.Dialog().GetCtrl(5003));
        Answer("Ok");
        if (std::string(answer).find("24101") != std::string::npos) {
            CControlBase* focus = page.Dialog().GetFocus();
            EXPECT_EQ(focus ? focus->GetID() : 0, 5001) << "the taken name's field has no keys";
        }
    }
    EXPECT_FALSE(Logged(kPassword));
    page.Destroy();
}

// ---- the registration form ----

class PlayerInfoTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        // The form is the second step: it takes the name and password from the player session,
        // where the first page put them. Without them there would be no login to register and
        // nothing for the nickname to be compared with.
        ThePlayer().SetPassword(kPassword);
        ThePlayer().SetUsername(kUser);
    }
    static void FillForm(installer::PlayerInfoView& page) { registrationsetup::FillForm(page); }
    static CComboboxEx* Combo(installer::SetupPage& page, long id) { return registrationsetup::Combo(page, id); }
    // Next (the terms accepted first), then the page's tick.
    bool Send(installer::PlayerInfoView& page) {
        // Only an unticked box is clicked, as a second click would take the consent back and
        // switch the send button off. When the terms are hidden by the configuration nothing is
        // clicked here. The answer is that of Tick: true also when a check failed, false when the
        // page itself cannot go on.
        if (State(page, 6040) == XGUI_UNCHECKED) ClickOn(page, 6040, true);
        ClickOn(page, 6100);
        return page.Tick();
    }
};

TEST_F(PlayerInfoTest, FormChecksInOrderAndTheFirstFailureWins) {
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    EXPECT_EQ(page.Dialog().GetFocus(), page.Dialog().GetCtrl(6002));
    // Each case changes the valid form; its error is the first that fails.
    const struct {
        const char* name;
        // Runs on a form that has just been filled validly. List positions count from 0, so day 30
        // with month 1 is 31 February. The year 67426 is 65536 + 1890: cut down to 16 bits it
        // would read as 1890, so this case needs the whole number to be checked.
        std::function<void()> change;
        const char* error;
        long field;  // the control the focus is on once the box has gone
    } cases[] = {
        {"everything empty", [&] { for (long id : {6002, 6004, 6014, 6017, 6018, 6022, 6023, 6025}) SetText(page, id, ""); },
         "CONST_PLAYERINFO_NO_FIRSTNAME", 6002},
        {"last name", [&] { SetText(page, 6004, "  "); }, "CONST_PLAYERINFO_NO_LASTNAME", 6004},
        {"address", [&] { SetText(page, 6014, ""); SetText(page, 6015, "Second line"); },
         "CONST_PLAYERINFO_NO_ADDRESS", 6014},
        {"town", [&] { SetText(page, 6017, ""); }, "CONST_PLAYERINFO_NO_TOWN", 6017},
        {"zip", [&] { SetText(page, 6018, ""); SetText(page, 6022, ""); }, "CONST_PLAYERINFO_NO_ZIP", 6018},
        {"no country", [&] { Combo(page, 6020)->SetSelected(-1); SetText(page, 6002, ""); },
         "CONST_PLAYERINFO_NO_COUNTRY", 6020},
        {"US without a state", [&] { Combo(page, 6020)->SetSelected("United States"); },
         "CONST_PLAYERINFO_NO_STATE", 6019},
        {"no day", [&] { Combo(page, 6005)->SetSelected(-1); }, "CONST_PLAYERINFO_INVALID_BIRTHDATE", 6005},
        {"no month", [&] { Combo(page, 6007)->SetSelected(-1); }, "CONST_PLAYERINFO_INVALID_BIRTHDATE", 6007},
        {"year 1889", [&] { SetText(page, 6010, "1889"); }, "CONST_PLAYERINFO_INVALID_BIRTHDATE", 6010},
        {"year no number", [&] { SetText(page, 6010, "nineteen"); }, "CONST_PLAYERINFO_INVALID_BIRTHDATE", 6010},
        {"year out of range", [&] { SetText(page, 6010, "67426"); }, "CONST_PLAYERINFO_INVALID_BIRTHDATE", 6010},
        {"31 February", [&] { Combo(page, 6005)->SetSelected(30); }, "CONST_PLAYERINFO_INVALID_BIRTHDATE", 6005},
        {"phone", [&] { SetText(page, 6022, ""); SetText(page, 6023, ""); }, "CONST_PLAYERINFO_NO_PHONE", 6022},
        {"e-mail", [&] { SetText(page, 6023, "\t"); }, "CONST_PLAYERINFO_NO_EMAIL", 6023},
        {"e-mail form", [&] { SetText(page, 6023, "alice.example.com"); },
         "CONST_PLAYERINFO_INVALID_FORMAT_EMAIL", 6023},
        {"nickname", [&] { SetText(page, 6025, ""); }, "CONST_PLAYERINFO_NO_NICKNAME", 6025},
        {"one letter", [&] { SetText(page, 6025, "A"); }, "CONST_PLAYERINFO_NOT_LONG_ENOUGH_NICKNAME", 6025},
        {"one letter of two bytes", [&] { SetText(page, 6025, "\xC3\x85"); },
         "CONST_PLAYERINFO_NOT_LONG_ENOUGH_NICKNAME", 6025},
        {"the password in other letters", [&] { SetText(page, 6025, "sECRET12"); },
         "CONST_PLAYERINFO_ERROR_SAME_NICKNAME_PASSWORD", 6025},
    };
    // Several cases break two fields to fix the order. Without a country and a first name the
    // country is told, although an otherwise empty form with a country starts at the first name.
    // An empty postcode wins over an empty phone number, and an empty phone number over an empty
    // e-mail address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filling the form again undoes the change of the case before, so the cases do not depend
        // on each other. The terms stay ticked after the first round.
        FillForm(page);
        c.change();
        EXPECT_TRUE(Send(page));
        EXPECT_EQ(BoxText(), std::string("CONST_PLAYERINFO_ERROR_TITLE | ") + c.error);
        Answer("Ok");
        ASSERT_EQ(Box(), nullptr);
        CControlBase* focus = page.Dialog().GetFocus();
        EXPECT_EQ(focus ? focus->GetID() : 0, c.field);
    }
    // The form's values go to the player session only when every check has passed, so a refused
    // form leaves no half of itself behind.
    EXPECT_TRUE(ThePlayer().GetFirstName().empty());  // nothing stored
    page.Destroy();
}

TEST_F(PlayerInfoTest, StateOnlyForTheUsAndNoBirthDateOnceLoggedIn) {
    backoffice::BackOffice& office = Online();
    // With no answer coming, the request stays open and the send button can be seen disabled for
    // as long as the test looks.
    office.Silent("APPMODUser.Create");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    // Germany without a state, and a logged-in player without a birth date.
    FillForm(page);
    Combo(page, 6020)->SetSelected("Germany");
    Combo(page, 6005)->SetSelected(-1);
    SetText(page, 6010, "");
    // Being logged in is what makes the missing birth date acceptable; the same empty date is
    // refused for a player who is not logged in.
    common::PlayerTestPeer::SetLoggedIn(ThePlayer(), true);
    EXPECT_TRUE(Send(page));
    EXPECT_EQ(Box(), nullptr) << BoxText() << LogText();
    EXPECT_EQ(State(page, 6100), XGUI_DISABLED);
    ASSERT_TRUE(Run([&] { return office.ServiceRequests("APPMODUser.Create").size() == 1; }));
    const std::string xml = office.ServiceRequests("APPMODUser.Create")[0].xml;
    EXPECT_EQ(Field(xml, "Country"), "DE");
    EXPECT_EQ(Field(xml, "State"), "");
    EXPECT_EQ(Field(xml, "NickName"), "Ali");
    page.Destroy();
}

TEST_F(PlayerInfoTest, BirthDateControlsAllOrNone) {
    // The full text is read once, before anything is written, so that each variant is cut from the
    // kit and not from the previous variant.
    const std::string kit = testenv::ReadFile("xrs/gui_installer_playerinfo_create.xrs");
    auto without = [&](const std::vector<std::string>& ids) {
        testenv::WriteFile("xrs/gui_installer_playerinfo_create.xrs", Without(kit, ids));
    };
    // The month missing: the page fails and the installer ends.
    without({"6007"});
    {
        installer::PlayerInfoView page;
        ASSERT_TRUE(page.Init()) << LogText();
        ASSERT_EQ(page.Dialog().GetCtrl(6007), nullptr);
        page.Show(true);
        FillForm(page);
        // FillForm passes over a missing list, so the form is complete but for the month. One
        // missing control out of three is a broken page and not a mistake of the player, hence
        // false and a log line instead of a box.
        EXPECT_FALSE(Send(page));
        EXPECT_TRUE(LoggedLine("installer.playerinfoview", "ERROR", "Tick: Failed to find control (6007)."));
        page.Destroy();
    }
    // None of them: no date, which a player not logged in cannot send.
    without({"6005", "6007", "6010"});
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    // FillForm would fail here because the year field is missing too, so the fields checked before
    // the birth date are filled by hand. Phone, e-mail and nickname can stay empty: the date is
    // refused first.
    SetText(page, 6002, "Alice");
    for (long id : {6004, 6014, 6017, 6018}) SetText(page, id, "x");
    Combo(page, 6020)->SetSelected("Sweden");
    EXPECT_TRUE(Send(page));
    EXPECT_EQ(BoxText(), "CONST_PLAYERINFO_ERROR_TITLE | CONST_PLAYERINFO_INVALID_BIRTHDATE");
    page.Destroy();
}

TEST_F(PlayerInfoTest, CountriesFilledAtTheFirstShowingWithoutTheHiddenOnes) {
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    CComboboxEx* countries = Combo(page, 6020);
    ASSERT_NE(countries, nullptr);
    // The list is still empty after Init. The country file has four entries, one of them marked
    // hidden, which makes three after the first showing.
    EXPECT_EQ(countries->GetItemCount(), 0);
    page.Show(true);
    ASSERT_EQ(countries->GetItemCount(), 3);
    Names names;
    // Selecting by name succeeds only for entries in the list, so Atlantis adds nothing to the
    // names. The positions also show that the order of the file is kept: Germany stays behind
    // United States.
    for (const char* name : {"Sweden", "United States", "Germany", "Atlantis"}) {
        if (countries->SetSelected(name)) names.push_back(name + std::string(":") +
                                                          std::to_string(countries->GetSelectedIndex()));
    }
    EXPECT_EQ(names, (Names{"Sweden:0", "United States:1", "Germany:2"}));
    // The second entry is chosen because a list filled again could lose the selection or grow to
    // six entries; after the second showing both the count and the choice are checked.
    countries->SetSelected(1);
    page.Show(false);
    page.Show(true);  // filled once
    EXPECT_EQ(countries->GetItemCount(), 3);
    EXPECT_EQ(countries->GetSelectedIndex(), 1);
    page.Destroy();
}

TEST_F(PlayerInfoTest, TermsEnableTheSendButtonAndTheSwitchesHideWhatTheyName) {
    {
        installer::PlayerInfoView page;
        ASSERT_TRUE(page.Init()) << LogText();
        page.Show(true);
        EXPECT_EQ(State(page, 6100), XGUI_DISABLED);
        ClickOn(page, 6040, true);
        EXPECT_EQ(State(page, 6040), XGUI_CHECKED);
        // Here the exact state can be expected, as the pointer is over the terms box and not over
        // the button.
        EXPECT_EQ(State(page, 6100), XGUI_RELEASED);
        ClickOn(page, 6040, true);
        EXPECT_EQ(State(page, 6100), XGUI_DISABLED);
        // The kit: no news box, no e-mail note, no gender, no promotional code.
        for (long id : {6024L, 6027L, 6011L, 6028L, 6033L}) EXPECT_EQ(State(page, id), XGUI_HIDDEN) << id;
        for (long id : {6030L, 6031L, 6032L, 6040L, 6041L}) EXPECT_NE(State(page, id), XGUI_HIDDEN) << id;
        page.Destroy();
    }
    const struct {
        std::map<std::string, std::string> config;
        std::vector<long> hidden;
        std::vector<long> shown;
        // The state of the send button right after Init. Where the terms are hidden nobody can
        // tick them, so the button has to be on from the start; where they are shown it waits for
        // the tick.
        long send;
    } cases[] = {
        {{{"QTS_CLIENT", "TRUE"}}, {6040, 6041}, {}, XGUI_RELEASED},
        {{{"INTEGRATION_CUSTOMER", "TRUE"}}, {6040, 6041}, {}, XGUI_RELEASED},
        {{{"ENABLE_LICENSE_CHECK", "FALSE"}, {"SHOW_AVATAR_IN_REGISTRATION", "FALSE"}},
         {6040, 6041, 6030, 6031, 6032, 6043, 6044}, {}, XGUI_RELEASED},
        {{{"REGISTRATIONFORM_SHOW_SENDPROMO_CHECKBOX", "TRUE"},
          {"REGISTRATIONFORM_SHOW_EMAIL3RDPARTY_TEXT", "TRUE"},
          {"SHOW_GENDER_IN_PERSONAL_DETAILS", "TRUE"},
          {"CREATE_PLAYER_SHOW_PROMOTIONAL_CODE", "TRUE"}},
         {},
         {6024, 6027, 6011, 6028, 6033, 6034},
         XGUI_DISABLED},
    };
    const std::string kit = testenv::ReadFile("xrs/config_common_main.xrs");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config.begin()->first);
        // Configure edits the file in place, so the kit's text is written back before each case.
        // Without this the switches of one case would still be set in the next.
        testenv::WriteFile("xrs/config_common_main.xrs", kit);
        Configure(c.config);
        installer::PlayerInfoView page;
        ASSERT_TRUE(page.Init()) << LogText();
        // The page is never shown in this loop: hiding what the switches name is part of Init.
        for (long id : c.hidden) EXPECT_EQ(State(page, id), XGUI_HIDDEN) << id;
        for (long id : c.shown) EXPECT_NE(State(page, id), XGUI_HIDDEN) << id;
        EXPECT_EQ(State(page, 6100), c.send);
        page.Destroy();
    }
}

TEST_F(PlayerInfoTest, AvatarsStepAndWrapAndFollowTheGender) {
    Configure({{"SHOW_GENDER_IN_PERSONAL_DETAILS", "TRUE"}});
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    ASSERT_EQ(page.GetAvatarCount(), 8u);  // two rows of four
    CControlBase* image = page.Dialog().GetCtrl(6030);
    ASSERT_NE(image, nullptr);
    // The middle of the avatar's head: the colour of its column, darker
    // in the second row (the kit's strip).
    const uint32_t kColours[4] = {0xE0B080u, 0x80C0E0u, 0xA0E080u, 0xE080C0u};
    // Checks the index and the picture together, since the page could count rightly and still draw
    // the wrong avatar. The redraw comes first so that the pixel read belongs to the current
    // state. For the second row each colour is halved: 0xE0B080 becomes 0x705840, and the mask
    // removes the bit that a shift would carry from one channel into the next.
    auto shows = [&](int index) {
        Redraw();
        const uint32_t colour = index < 4 ? kColours[index] : (kColours[index - 4] >> 1) & 0x7F7F7Fu;
        const int x = static_cast<int>(page.Dialog().GetX() + image->GetX() + 16);
        const int y = static_cast<int>(page.Dialog().GetY() + image->GetY() + 13);
        return page.GetAvatarIndex() == index && Back().At(x, y) == (0xFF000000u | colour);
    };
    EXPECT_TRUE(shows(0));
    ClickOn(page, 6031);  // previous wraps to the last
    EXPECT_TRUE(shows(7));
    ClickOn(page, 6032);  // next wraps to the first
    EXPECT_TRUE(shows(0));
    ClickOn(page, 6032);
    EXPECT_TRUE(shows(1));
    // Indices 0 to 3 are his row and 4 to 7 are hers. Choosing a gender moves the avatar only when
    // it lies in the other row, and then to the first of the new row; the column is not kept.
    ClickOn(page, 6012, true);  // male: index 1 lies in his row
    EXPECT_TRUE(shows(1));
    ClickOn(page, 6013, true);  // female: her row's first
    EXPECT_TRUE(shows(4));
    // From 4 the step goes to 5, male gives 0 and not 1, and female then gives 4 again. The arrows
    // themselves take no notice of the gender and walk through all eight.
    ClickOn(page, 6032);
    ClickOn(page, 6012, true);
    ClickOn(page, 6013, true);
    EXPECT_TRUE(shows(4));
    ClickOn(page, 6032);
    ClickOn(page, 6032);
    EXPECT_TRUE(shows(6));
    ClickOn(page, 6013, true);  // already hers: stays
    EXPECT_TRUE(shows(6));
    ClickOn(page, 6012, true);
    EXPECT_TRUE(shows(0));
    if (HasFailure()) testenv::WritePng(testenv::TestOutputDir() + "/installer-avatars.png", Back());
    page.Destroy();
}

TEST_F(PlayerInfoTest, AvatarStripThatCannotBeCutFailsInit) {
    // Both counts are refused before a page could draw from the strip: zero leaves nothing to
    // show, and a million is wider than the picture. Each failure logs its cause first and then
    // the line of Init that gave up.
    for (const auto& [count, error] : std::vector<std::pair<const char*, const char*>>{
             {"0", "LoadAvatars: Avatar count set to less than 1."},
             {"1000000", "LoadAvatars: pictures/avatars.tga has no room for two rows of 1000000 avatars."}}) {
        Configure({{"AVATAR_COUNT", count}});
        installer::PlayerInfoView page;
        EXPECT_FALSE(page.Init());
        EXPECT_TRUE(LoggedLine("installer.playerinfoview", "ERROR", error)) << LogText();
        EXPECT_TRUE(LoggedLine("installer.playerinfoview", "ERROR", "Init: Failed to load avatars."));
        page.Destroy();
    }
    // The count is still 1000000 from the loop, since Configure changes only the keys it is given.
    // The missing file is reported all the same, so the picture is loaded before it is measured
    // against the count. The value carries its own quotes because it is written into the file as
    // it stands.
    Configure({{"AVATAR_FILENAME", "\"pictures/none.tga\""}});
    installer::PlayerInfoView page;
    EXPECT_FALSE(page.Init());
    EXPECT_TRUE(LoggedLine("installer.playerinfoview", "ERROR", "LoadAvatars: Failed to load pictures/none.tga"));
}

TEST_F(PlayerInfoTest, FullCodeFieldsMoveTheFocusOn) {
    Configure({{"CREATE_PLAYER_SHOW_PROMOTIONAL_CODE", "TRUE"}});
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    auto* second = dynamic_cast<Edit*>(page.Dialog().GetCtrl(6035));
    auto* third = dynamic_cast<Edit*>(page.Dialog().GetCtrl(6036));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // The next two fields are filled beforehand so that the caret has a place to be wrong in: it
    // has to land behind the text, at 2 and at 1, and not at the start.
    second->SetText("XY");
    third->SetText("9");
    ClickOn(page, 6034);
    // A field holds four characters. "AB" leaves the first half full and the focus stays; "CD"
    // completes it and moves on. In the second field "XY" is there already, so "ZW" is enough, and
    // in the third "9" and "123" make four with nowhere left to go.
    TypeText("AB");
    EXPECT_EQ(page.Dialog().GetFocus(), page.Dialog().GetCtrl(6034));
    TypeText("CD");
    EXPECT_EQ(page.Dialog().GetFocus(), second);
    EXPECT_EQ(second->GetCaretPos(), 2);  // at the end
    TypeText("ZW");
    EXPECT_EQ(page.Dialog().GetFocus(), third);
    EXPECT_EQ(third->GetCaretPos(), 1);
    EXPECT_EQ(page.Dialog().GetText(6034), "ABCD");
    EXPECT_EQ(page.Dialog().GetText(6035), "XYZW");
    TypeText("123");
    EXPECT_EQ(page.Dialog().GetFocus(), third);  // the last field keeps it
    page.Destroy();
}

TEST_F(PlayerInfoTest, InvalidPromotionalCodeAsksAndYesSendsTheStoredKeyCode) {
    Configure({{"CREATE_PLAYER_SHOW_PROMOTIONAL_CODE", "TRUE"}});
    backoffice::BackOffice& office = Online();
    office.Silent("APPMODUser.Create");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    EXPECT_TRUE(page.PromoCodeNeeded());  // no campaign code stored
    page.Show(true);
    FillForm(page);
    // Two letters in each of two fields do not make a complete code. The page then asks instead of
    // refusing, because the player may want to register without the code.
    SetText(page, 6034, "AB");
    SetText(page, 6035, "CD");
    EXPECT_TRUE(Send(page));
    EXPECT_EQ(BoxText(), "CONST_PLAYERINFO_ERROR_INVALID_PROMOCODE_TITLE | "
                         "CONST_PLAYERINFO_ERROR_INVALID_PROMOCODE_MESSAGE");
    CDialog* box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->GetCtrl(100006)->GetState(), XGUI_HIDDEN);  // yes and no
    EXPECT_NE(box->GetCtrl(100007)->GetState(), XGUI_HIDDEN);
    Answer("No");
    EXPECT_TRUE(page.Tick());  // nothing to send
    // The frames give a request that was sent by mistake the time to arrive, so the empty list
    // below means something.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(office.ServiceRequests("APPMODUser.Create").empty());
    EXPECT_EQ(page.Dialog().GetText(6034), "AB");
    EXPECT_EQ(page.Dialog().GetText(6035), "CD");
    EXPECT_NE(State(page, 6100), XGUI_DISABLED);

    EXPECT_TRUE(Send(page));
    ASSERT_NE(Box(), nullptr);
    Answer("Yes");
    // Yes only records the consent; the next Tick sends the form. The stored key code takes the
    // place of the letters typed, which is why the campaign is compared with it and not with
    // "ABCD".
    EXPECT_TRUE(page.Tick());
    ASSERT_TRUE(Run([&] { return office.ServiceRequests("APPMODUser.Create").size() == 1; }));
    std::string stored;
    common::KeyCode::Instance().GetKeyCode(stored);
    EXPECT_EQ(ThePlayer().GetCampaign(), stored);
    EXPECT_EQ(State(page, 6100), XGUI_DISABLED);
    page.Destroy();
}

TEST_F(PlayerInfoTest, ValidPromotionalCodeIsTheCampaign) {
    Configure({{"CREATE_PLAYER_SHOW_PROMOTIONAL_CODE", "TRUE"}});
    backoffice::BackOffice& office = Online();
    office.Silent("APPMODUser.Create");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    FillForm(page);
    SetText(page, 6034, "ABCD");
    // The blank in front is dropped, and the three fields are joined in their order without a
    // separator, giving the twelve characters expected below.
    SetText(page, 6035, " EFGH");
    SetText(page, 6036, "1234");
    EXPECT_TRUE(Send(page));
    EXPECT_EQ(Box(), nullptr) << BoxText();
    ASSERT_TRUE(Run([&] { return office.ServiceRequests("APPMODUser.Create").size() == 1; }));
    EXPECT_EQ(Field(office.ServiceRequests("APPMODUser.Create")[0].xml, "Campaign"), "ABCDEFGH1234");
    page.Destroy();
}

TEST_F(PlayerInfoTest, RefusedCreationShowsTheDatabaseErrorAndEnablesSendAgain) {
    backoffice::BackOffice& office = Online();
    Strings().SetString("CONST_PLAYERINFO_UNABLE_TO_CREATE_PLAYER_UNKNOWN_ERROR", "Not now.", "");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    FillForm(page);
    const struct {
        int code;
        const char* head;  // a name taken, or the generic text
        // The name that the box should offer in a changed form. An empty one marks a case with the
        // generic text, where head is the whole message.
        const char* name;
    } cases[] = {
        {24101, "The user name ", kUser},
        {24613, "The nick name ", "Ali"},
        {24113, "Not now.", ""},  // named, but the kit has no text for it
        {24999, "Not now.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // This replaces the answer of the round before, so one page goes through all the refusals,
        // each with a new request.
        office.Service("APPMODUser.Create", "<ErrorID>" + std::to_string(c.code) + "</ErrorID>");
        EXPECT_TRUE(Send(page));
        EXPECT_EQ(State(page, 6100), XGUI_DISABLED);
        ASSERT_TRUE(Run([&] { return Box() != nullptr; })) << LogText();
        if (*c.name) {
            EXPECT_TRUE(SuggestsAnother(BoxText(), "CONST_PLAYERINFO_ERROR_TITLE", c.head, c.name)) << BoxText();
        } else {
            EXPECT_EQ(BoxText(), std::string("CONST_PLAYERINFO_ERROR_TITLE | ") + c.head);
        }
        EXPECT_NE(State(page, 6100), XGUI_DISABLED);  // under the pointer
        EXPECT_FALSE(page.IsNextPressed());
        // The box has to be gone before the next round, whose wait ends as soon as any box shows
        // and would otherwise read this one.
        Answer("Ok");
    }
    page.Destroy();
}

TEST_F(PlayerInfoTest, CreatedAccountIsRememberedAndConfirmed) {
    backoffice::BackOffice& office = Online();
    office.Service("APPMODUser.Create", "<Success>1</Success>");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    FillForm(page);
    // The avatar is sent as its index, which counts from 0, so the second one is expected as
    // Picture 1 below.
    ClickOn(page, 6032);  // the second avatar
    EXPECT_TRUE(Send(page));
    ASSERT_TRUE(Run([&] { return page.IsNextPressed(); })) << LogText();
    const std::string xml = office.ServiceRequests("APPMODUser.Create")[0].xml;
    EXPECT_EQ(Field(xml, "Login"), kUser);
    EXPECT_EQ(Field(xml, "Name"), "Alice");
    EXPECT_EQ(Field(xml, "Country"), "SE");
    EXPECT_EQ(Field(xml, "Picture"), "1");
    // The date comes from the list positions of the filled form: position 2 is the 3rd and
    // position 1 is February, while the year is taken as typed.
    EXPECT_EQ(ThePlayer().GetBirthDate().year, 1990);
    EXPECT_EQ(ThePlayer().GetBirthDate().month, 2);
    EXPECT_EQ(ThePlayer().GetBirthDate().day, 3);
    EXPECT_EQ(ThePlayer().GetStoredUsername(), kUser);
    EXPECT_EQ(ThePlayer().GetStoredPassword(), kPassword);
    page.Destroy();

    // The result page: the name, the password as one star a character.
    ThePlayer().SetPassword("p\xC3\xA4ss\xE2\x82\xAC");
    installer::RegistrationCompleteView done;
    ASSERT_TRUE(done.Init()) << LogText();
    done.Show(true);
    EXPECT_EQ(done.Dialog().GetText(7001), kUser);
    // The stars count characters and not bytes. The password has five characters in eight bytes of
    // UTF-8, as its second takes two and its last takes three, so a count of bytes would show
    // eight stars.
    EXPECT_EQ(done.Dialog().GetText(7002), "*****");
    EXPECT_TRUE(done.Tick());
    ClickOn(done, 7020);
    // Unlike the two form pages, this one reports Next straight after the click, with no Tick in
    // between: it has nothing to check or send.
    EXPECT_TRUE(done.IsNextPressed());
    EXPECT_TRUE(LoggedLine("installer.registrationcompleteview", "INFO", "NEXT"));
    EXPECT_FALSE(Logged(kPassword));
    EXPECT_FALSE(Logged("p\xC3\xA4ss"));
    done.Destroy();
}

TEST_F(PlayerInfoTest, CreationThatCannotBeSentRaisesTheConnectionError) {
    // A key code is needed and none was given.
    Configure({{"KEYCODE_MANDATORY", "TRUE"}});
    // The key code object is replaced and initialised again after the configuration was changed,
    // because the one made in SetUp was initialised under the old setting.
    common::KeyCode::Instance() = common::KeyCode();
    ASSERT_TRUE(common::KeyCode::Instance().Init());
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    FillForm(page);
    // Clears what was published up to here, so that the connection error found below can only come
    // from this attempt.
    TakePublished();
    // Tick answers true although nothing could be sent: the page tells the rest of the program by
    // a message, logs the failure and leaves the button on for another try.
    EXPECT_TRUE(Send(page));
    EXPECT_TRUE(LoggedLine("installer.playerinfoview", "ERROR", "Tick: Unable to create player.")) << BoxText();
    EXPECT_EQ(Published("UnableToConnect"), Names{"UnableToConnect"});
    EXPECT_NE(State(page, 6100), XGUI_DISABLED);
    page.Destroy();
}

TEST_F(PlayerInfoTest, LicenceLinkOpensTheTermsByUrlOrWicket) {
    backoffice::BackOffice& office = Online();
    Strings().SetString("CONST_PLAYERINFO_ERROR_LICENSE_URL_TITLE", "Terms", "");
    for (const bool wicket : {false, true}) {
        SCOPED_TRACE(wicket);
        Configure({{"USE_WICKET_FOR_LICENSE_TEXT", wicket ? "TRUE" : "FALSE"}});
        office.Service("APPMODUser.GetLicenseUrl", "<Result>https://demo.casino.test/terms</Result>");
        installer::PlayerInfoView page;
        ASSERT_TRUE(page.Init()) << LogText();
        page.Show(true);
        TakePublished();
        ClickOn(page, 6041);
        Names opened;
        // Taking the messages empties the list, so the matching lines are gathered in opened while
        // waiting. Read after the wait, they would be gone.
        ASSERT_TRUE(Run([&] {
            for (const std::string& line : TakePublished()) {
                if (line.rfind("URL ", 0) == 0 || line.rfind("WICKET ", 0) == 0) opened.push_back(line);
            }
            return !opened.empty();
        }));
        // Both ways carry the same address. The in-house window gets the identifier of its title
        // as well, which the external browser has no use for.
        EXPECT_EQ(opened, Names{wicket ? "WICKET https://demo.casino.test/terms CONST_STR_WICKET_LICENSE_UC"
                                       : "URL https://demo.casino.test/terms"});
        page.Destroy();
    }
    // No address: the licence box.
    office.Service("APPMODUser.GetLicenseUrl", "<Result></Result>");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    ClickOn(page, 6041);
    ASSERT_TRUE(Run([&] { return Box() != nullptr; }));
    EXPECT_EQ(BoxText(), "Terms | CONST_PLAYERINFO_ERROR_LICENSE_URL_MESSAGE");
    page.Destroy();
}

// No browser could show the terms (none installed, or its opener failed):
// the box says so and where they can be read; another page's failure is
// not the terms'.
TEST_F(PlayerInfoTest, TermsThatNoBrowserCouldShowAreNamedInTheLicenceBox) {
    backoffice::BackOffice& office = Online();
    Strings().SetString("CONST_PLAYERINFO_ERROR_LICENSE_URL_TITLE", "Terms", "");
    Strings().SetString("CONST_PLAYERINFO_LICENSE_NOT_SHOWN_MESSAGE", "No browser. Read them at {URL}", "");
    office.Service("APPMODUser.GetLicenseUrl", "<Result>https://demo.casino.test/terms</Result>");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    ClickOn(page, 6041);
    // The failure messages may be sent only once the page has asked for its address to be opened,
    // because until then it has no address to compare them with.
    ASSERT_TRUE(Run([&] { return !Published("URL").empty(); }));
    for (const char* failed : {"https://other.test/page", "https://demo.casino.test/terms"}) {
        msgcoord::Message message("URLDispatcher.BrowserFailed");
        message.AddArgument(failed);
        msgcoord::Coordinator::Instance().SendAsync(message);
        // The queue is run for each message, so the foreign failure has been dealt with before the
        // one for the terms arrives. The address in the box then has to be that of the terms, put
        // in place of {URL}.
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    ASSERT_TRUE(Run([&] { return Box() != nullptr; }));
    EXPECT_EQ(BoxText(), "Terms | No browser. Read them at https://demo.casino.test/terms");
    page.Destroy();
}

}  // namespace

// A registration that the casino did not answer within the request's receive
// limit may have been made all the same. The person is told so and sends the
// form again; a "taken" for the same name is then followed by a log-in with
// the typed password, on a link of its own: refused, the name is taken; not
// answered either, he is told again; accepted, the casino had made the
// account: he is told so and the page goes on as after a good registration.
TEST_F(PlayerInfoTest, TakenAfterARegistrationWithoutAnswerLogsInToLookForTheAccount) {
    backoffice::BackOffice& office = Online();
    office.Silent("APPMODUser.Create");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    FillForm(page);
    const std::string noAnswer =
        "CONST_PLAYERINFO_ERROR_TITLE | The casino did not answer. Your account may have been created all the "
        "same: please send the form again to find out.";
    const uint64_t sent = platform::GetClock().MonotonicMs();
    EXPECT_TRUE(Send(page));
    // At most 130 frames of 250 ms are run, 32.5 s of the test clock, which is just enough to pass
    // the receive limit of 30 s. The check below makes sure that the box did not come early.
    ASSERT_TRUE(Run([&] { return Box() != nullptr; }, 130, 250)) << LogText();
    EXPECT_GE(platform::GetClock().MonotonicMs() - sent, 30000u);  // the request's receive limit
    EXPECT_EQ(BoxText(), noAnswer);
    EXPECT_NE(State(page, 6100), XGUI_DISABLED);
    EXPECT_TRUE(LoggedLine("common.player", "WARN",
                           "WaitingForCreateRealResponse(): the casino did not answer the registration of (alice7); "
                           "it may have made the account all the same"));
    // A missing answer alone does not start a log-in. That waits until the form is sent again and
    // the name turns out to be taken.
    EXPECT_TRUE(office.Requests("Login").empty());
    Answer("Ok");

    // The name is taken now: the casino got to the registration later.
    office.Service("APPMODUser.Create", "<ErrorID>24101</ErrorID>");
    const auto refused = [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "Login");
        ndrx::NewItem(reply, "Message", "Wrong user name or password.");
        ndrx::NewItem(reply, "ErrorCode", 24001L);
    };
    const auto accepted = [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "Login");
        ndrx::NewItem(reply, "Success", 4711L, xmoney("0.00"), "Ali", "SE", 0L, 0L, 0L, 0L);
        ndrx::NewItem(reply, "PP", false, false, false, false, false, 7L);
    };
    // The accepted log-in has to come last, as it ends the page. The rounds before it leave the
    // question open.
    enum class LogIn { kNotAnswered, kRefused, kAccepted };
    const struct {
        const char* name;
        LogIn login;
    } cases[] = {{"log-in not answered", LogIn::kNotAnswered},
                 {"log-in refused", LogIn::kRefused},
                 {"log-in accepted", LogIn::kAccepted}};
    // The unanswered registration stays on the page's mind through all the rounds: each further
    // "taken" leads to exactly one more log-in, even after an earlier one was refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty reply stands for a back office that says nothing, so this round runs into the
        // receive limit a second time.
        office.Answer("Login", c.login == LogIn::kNotAnswered ? backoffice::Reply()
                               : c.login == LogIn::kRefused   ? backoffice::Reply(refused)
                                                              : backoffice::Reply(accepted));
        office.AnswerText("Logout", "Logout\nSuccess\n");
        const size_t creates = office.ServiceRequests("APPMODUser.Create").size();
        const size_t logins = office.Requests("Login").size();
        EXPECT_TRUE(Send(page));
        // The wizard ticks the shown page every frame.
        ASSERT_TRUE(Run([&] { return !page.Tick() || Box() != nullptr; }, 150, 250)) << LogText();
        EXPECT_EQ(office.ServiceRequests("APPMODUser.Create").size(), creates + 1);
        const std::vector<std::string> sentLogins = office.Requests("Login");
        ASSERT_EQ(sentLogins.size(), logins + 1);
        CNDRX login;
        // The request is parsed and not searched as text, so the name and the password are each
        // checked in their own place.
        login.Import(sentLogins.back().c_str());
        ASSERT_TRUE(login.FindItem("Login"));
        EXPECT_STREQ(login.GetString(0), kUser);
        EXPECT_STREQ(login.GetString(1), kPassword);
        if (c.login == LogIn::kNotAnswered) {
            EXPECT_EQ(BoxText(), noAnswer);
            EXPECT_TRUE(LoggedLine("installer.playerinfoview", "WARN",
                                   "EndLogInUnanswered: the casino did not answer the log-in; whether the casino "
                                   "made the account (alice7) is not known"));
        }
        if (c.login == LogIn::kRefused) {
            EXPECT_TRUE(SuggestsAnother(BoxText(), "CONST_PLAYERINFO_ERROR_TITLE", "The user name ", kUser))
                << BoxText();
        }
        if (c.login != LogIn::kAccepted) {
            EXPECT_NE(State(page, 6100), XGUI_DISABLED);
            EXPECT_FALSE(page.IsNextPressed());
            // As long as the account is not proved to belong to this player, nothing may be
            // remembered for the next start.
            EXPECT_TRUE(ThePlayer().GetStoredUsername().empty());
            Answer("Ok");
            continue;
        }
        EXPECT_EQ(BoxText(),
                  "Your account | The casino has created your account after all. Your registration is done.");
        EXPECT_FALSE(page.IsNextPressed());  // until the person has read it
        EXPECT_EQ(ThePlayer().GetStoredUsername(), kUser);
        EXPECT_EQ(ThePlayer().GetStoredPassword(), kPassword);
        // The log-in served only to find the account, so the session is closed again by itself,
        // while the box is still open.
        ASSERT_TRUE(Run([&] { return !office.Requests("Logout").empty(); })) << LogText();
        Answer("Ok");
        EXPECT_TRUE(page.IsNextPressed());
    }
    EXPECT_FALSE(Logged(kPassword));
    page.Destroy();
}

// ---- the registration against the demo casino's program ----

// The demo casino (tests/lobbykit/programs/fakecasino) in a process of its
// own, reached as the installer reaches it: its file map, then its
// application server. The page, the player session and the connection run
// on the test clock; each frame gives the casino's process a millisecond.
class CasinoRegistrationTest : public PlayerInfoTest {
protected:
    // The demo authority is made once for all the tests of the fixture, since an outside tool has
    // to be run for it. Whether that worked is checked in SetUp, where a failure can still stop
    // the test.
    static void SetUpTestSuite() { authority = std::make_unique<demopeers::TemporaryAuthority>(); }
    static void TearDownTestSuite() { authority.reset(); }
    void SetUp() override {
        PlayerInfoTest::SetUp();
        ASSERT_TRUE(authority && authority->Made()) << "the openssl tool failed to make the demo authority";
        SSLSocket::SetDefaultCAVerifyFile(authority->Path("ca.pem"));
    }
    void TearDown() override {
        if (casino) {
            // A test that fails between the two signals leaves the process stopped, and a stopped
            // process cannot end itself on request. The signal does nothing to one that is
            // running.
            kill(casino->Pid(), SIGCONT);
            EXPECT_EQ(casino->Stop(), 0);
        }
        // The authority's file is a default for the whole process, so it is taken back before
        // other tests open connections.
        SSLSocket::SetDefaultCAVerifyFile("");
        PlayerInfoTest::TearDown();
    }
    void TickBusiness() override {
        PlayerInfoTest::TickBusiness();
        poll(nullptr, 0, 1);
    }

    // The casino publishes a release whose server map the installation has,
    // and its application server is reached as the installer's business
    // reaches it.
    void StartAndReachCasino() {
        const std::string map = "{ = Modules\n}\n";
        fs::create_directories("www/filemap/r1");
        testenv::WriteFile("www/filemap/r1/srvmap.lst", map);
        testenv::WriteFile(common::FilemapClient::kServerMapFile, map);
        testenv::WriteFile("control", "r1\n");
        casino = std::make_unique<demopeers::FakeCasino>(
            FAKECASINO_PROGRAM,
            std::vector<std::string>{"--mirror", Dir() + "/www", "--control", Dir() + "/control", "--certificate",
                                     authority->Certificate(), "--key", authority->Key(), "--log",
                                     Dir() + "/requests.log", "--state", Dir() + "/casino-state"});
        // The port is chosen when the casino starts, so the server list below can be written only
        // after this point.
        ASSERT_NE(casino->Port(), 0) << casino->Output();
        testenv::WriteFile(common::FilemapClient::kConfigFile, "{ = Servers\n Server = Casino, 127.0.0.1, " +
                                                                   std::to_string(casino->Port()) +
                                                                   ", TRUE, FALSE, \"\", 0, FALSE\n}\n");
        common::FilemapClient filemap;
        ASSERT_TRUE(filemap.Init()) << LogText();
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Request"));
        // A reference to the shared parameters, not a copy: the file map's answer fills them in
        // while the frames run, and the wait below watches the port change from 0.
        const common::InitParams& params = common::InitParams::Instance();
        ASSERT_TRUE(Run([&] { return params.appServerPort != 0; })) << LogText();
        ASSERT_TRUE(Conn().InitRemote(params.mainServerHosts, static_cast<int>(params.mainServerPort),
                                      params.appServerHosts, static_cast<int>(params.appServerPort),
                                      params.proxyConfig));
        // The connection has to stand before a test stops the casino, or the request would wait
        // for a connection instead of for an answer.
        ASSERT_TRUE(Run([] { return Conn().IsConnectedToAppServer(); })) << LogText();
    }
    static std::string Requests() { return testenv::ReadFile("requests.log"); }

    static std::unique_ptr<demopeers::TemporaryAuthority> authority;
    std::unique_ptr<demopeers::FakeCasino> casino;
};

std::unique_ptr<demopeers::TemporaryAuthority> CasinoRegistrationTest::authority;

// 20 registrations at once, the casino stopped 0.3 s later and going on 35 s
// later, stored every one of them while every installer had told its player
// that the registration failed; sent again, most were refused as taken. The
// installer sends its registration to the stopped casino: at the receive
// limit the person is told that the casino did not answer; the casino goes
// on and stores the account; the form sent again finds it by logging in.
TEST_F(CasinoRegistrationTest, RegistrationThatTheStoppedCasinoStoredLaterIsFoundByALogIn) {
    // A fatal failure in the helper leaves only the helper. This check carries it over, so the
    // test does not go on without a casino.
    ASSERT_NO_FATAL_FAILURE(StartAndReachCasino());
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    FillForm(page);

    // A stopped process keeps its open connection: the system still takes in what is sent, and the
    // request lies there until the process goes on.
    ASSERT_EQ(kill(casino->Pid(), SIGSTOP), 0);
    const uint64_t stopped = platform::GetClock().MonotonicMs();
    EXPECT_TRUE(Send(page));
    ASSERT_TRUE(Run([&] { return !page.Tick() || Box() != nullptr; }, 130, 250)) << LogText();
    EXPECT_GE(platform::GetClock().MonotonicMs() - stopped, 30000u);
    EXPECT_EQ(BoxText(),
              "CONST_PLAYERINFO_ERROR_TITLE | The casino did not answer. Your account may have been created all the "
              "same: please send the form again to find out.");
    EXPECT_NE(State(page, 6100), XGUI_DISABLED);
    // The casino's own log has no trace of the request yet, which proves that the box came from
    // the missing answer and not from a refusal.
    EXPECT_EQ(Requests().find("APPMODUser.Create"), std::string::npos) << Requests();

    // 35 s after it stopped the casino goes on, with the registration that
    // waited for it.
    ASSERT_TRUE(Run([&] { return platform::GetClock().MonotonicMs() - stopped >= 35000; }, 100, 250));
    ASSERT_EQ(kill(casino->Pid(), SIGCONT), 0);
    // The form may be sent again only once the account exists; otherwise the second request could
    // be the one that creates it and no log-in would follow.
    ASSERT_TRUE(Run([&] { return Requests().find("registered the player alice7") != std::string::npos; }))
        << Requests();
    Answer("Ok");

    EXPECT_TRUE(Send(page));
    ASSERT_TRUE(Run([&] { return !page.Tick() || Box() != nullptr; })) << LogText() << Requests();
    EXPECT_EQ(BoxText(), "Your account | The casino has created your account after all. Your registration is done.");
    const std::string requests = Requests();
    // Two requests and one registration mean that the second was refused as taken. With the single
    // log-in, the log shows the whole path from the casino's side.
    EXPECT_EQ(testenv::Count(requests, " APPMODUser.Create "), 2u) << requests;
    EXPECT_EQ(testenv::Count(requests, "registered the player"), 1u) << requests;
    EXPECT_EQ(testenv::Count(requests, "(alice7) logged in"), 1u) << requests;
    EXPECT_EQ(ThePlayer().GetStoredUsername(), kUser);
    EXPECT_EQ(ThePlayer().GetStoredPassword(), kPassword);
    Answer("Ok");
    EXPECT_TRUE(page.IsNextPressed());
    // The log-out travels on its own after the page is done, so the casino's log is watched until
    // it has arrived.
    ASSERT_TRUE(Run([&] { return Requests().find(" Logout = alice7") != std::string::npos; })) << Requests();
    EXPECT_FALSE(Logged(kPassword));
    page.Destroy();
}
