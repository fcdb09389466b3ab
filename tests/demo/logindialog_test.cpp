// The lobby's log-in dialog on the GUI test bench (headless), by the keys
// as a player uses it: Return hands the account over once and waits with
// the fields and "Log in" disabled; while it waits Return sends nothing
// more and Escape plays for practice; asked again, it takes the account
// again.
#include "demo/host/logindialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "platform/window.h"
#include "tests/support/guibench.h"

namespace {

using host::LoginDialog;
namespace fs = std::filesystem;

class LoginDialogTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        fs::create_directories("xrs");
        fs::copy_file(fs::path(CASINO_SOURCE_DIR) / "demo" / "host" / "xrs" / "gui_casino_login.xrs",
                      "xrs/gui_casino_login.xrs");
        ASSERT_TRUE(dialog.Init());
        dialog.SetHandlers(
            [this](const std::string& name, const std::string& password) { logIns.push_back(name + "/" + password); },
            [this] { ++practice; });
    }
    void TearDown() override {
        dialog.Dialog().Destroy();
        GuiBenchTest::TearDown();
    }
    long State(long control) {
        CControlBase* found = dialog.Dialog().GetCtrl(control);
        return found ? found->GetState() : -1;
    }

    LoginDialog dialog;
    std::vector<std::string> logIns;
    int practice = 0;
};

TEST_F(LoginDialogTest, WhileItWaitsReturnSendsNothingMoreAndEscapePlaysForPractice) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "asked again");
        logIns.clear();
        dialog.Ask("alice", "");
        Frame();
        TypeText("secret1");
        KeyPress(platform::VK_RETURN);
        Frame(2);
        ASSERT_EQ(logIns, std::vector<std::string>{"alice/secret1"});
        EXPECT_EQ(dialog.Dialog().GetText(LoginDialog::kStatus), LoginDialog::kWaiting);
        for (long control : {LoginDialog::kName, LoginDialog::kPassword, LoginDialog::kLogIn})
            EXPECT_EQ(State(control), XGUI_DISABLED) << control;
        EXPECT_NE(State(LoginDialog::kPractice), XGUI_DISABLED);
        KeyPress(platform::VK_RETURN);
        Frame(2);
        EXPECT_EQ(logIns.size(), 1u) << "one log-in per wait";
        if (escape) {
            KeyPress(platform::VK_ESCAPE);
            Frame(2);
            EXPECT_EQ(practice, 1);
            EXPECT_FALSE(dialog.IsShowing());
            continue;
        }
        // The wait ends in words: the dialog asks again and takes the keys.
        dialog.Ask("alice", "The casino did not answer the log-in. Please try again.");
        Frame();
        EXPECT_EQ(State(LoginDialog::kLogIn), XGUI_RELEASED);
        TypeText("secret2");
        KeyPress(platform::VK_RETURN);
        Frame(2);
        EXPECT_EQ(logIns, (std::vector<std::string>{"alice/secret1", "alice/secret2"}));
        EXPECT_EQ(practice, 0);
    }
}

}  // namespace
