// The portal error box as a player meets it: a portal page that the back
// office cannot give opens the message box of the demo brand kit, whose
// title and text come from the shared string tables, by the kind of fault.
// Headless, on the GUI test bench, with the kit's layout of the box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/dialogs/messagedialog.h"
#include "lobbyrun/tasks/urldispatcher.h"
#include "tests/support/guibench.h"
#include "tests/support/pixels.h"

namespace {

using lobbyrun::URLDispatcher;

// Every portal request goes out.
class AcceptingPortal : public URLDispatcher::PortalRequests {
public:
    bool GetURL(const std::string&) override { return true; }
    bool GetSessionURL(const std::string&) override { return true; }
    bool GetBalanceInfo(long, bool) override { return true; }
};

class URLDispatcherBoxTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        std::filesystem::create_directories("xrs");
        std::filesystem::copy_file(
            std::filesystem::path(CASINO_SOURCE_DIR) / "demo/brand/xrs/gui_common_messagedialog.xrs",
            "xrs/gui_common_messagedialog.xrs", std::filesystem::copy_options::overwrite_existing);
        // The box's picture sheet (icons and checkbox), in one colour.
        std::filesystem::create_directories("gfx");
        testenv::Picture sheet;
        sheet.width = 288;
        sheet.height = 64;
        sheet.pixels.assign(288 * 64 * 4, 0xFF);
        ASSERT_TRUE(testenv::WritePng("gfx/messagedialog.png", sheet));
        ResourceStrings::StringListManager& strings = ResourceStrings::StringListManager::GetSharedInstance();
        strings.Clear();
        strings.SetString("CONST_QTS_PORTAL_ERROR_TITLE", "Cashier", "");
        strings.SetString("CONST_QTS_PORTAL_UNAVAILABLE", "The cashier is closed for maintenance.", "");
        strings.SetString("CONST_QTS_PORTAL_URL_ERROR", "The page could not be found.", "");
        URLDispatcher::SetPortalRequests(&portal_);
    }
    void TearDown() override {
        URLDispatcher::SetPortalRequests(nullptr);
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        GuiBenchTest::TearDown();
    }
    static void Send(const std::string& name, const std::vector<std::string>& arguments = {}) {
        msgcoord::Message message(name);
        for (const std::string& a : arguments) message.AddArgument(a);
        msgcoord::Coordinator::Instance().SendAsync(message);
    }
    static void Deliver() {
        for (int i = 0; i < 3; ++i) msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // The open message box; null when none.
    CDialog* Box() {
        for (CWindowBase* window : Manager().GetWindowList()) {
            if (auto* dialog = dynamic_cast<CDialog*>(window)) return dialog;
        }
        return nullptr;
    }

private:
    AcceptingPortal portal_;
};

TEST_F(URLDispatcherBoxTest, ThePortalErrorBoxSaysWhyThePageDidNotOpen) {
    URLDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.Init());
    const struct {
        const char* open;
        const char* failed;
        const char* fault;
        const char* text;
    } cases[] = {
        {"QTS.OpenPortalPage", "QTS.URLFailed", "QTSUnavailableFault", "The cashier is closed for maintenance."},
        {"QTS.OpenPortalSessionPage", "QTS.SessionURLFailed", "QTSUnavailableFault",
         "The cashier is closed for maintenance."},
        {"QTS.OpenPortalPage", "QTS.URLFailed", "unknown", "The page could not be found."},
        {"QTS.OpenPortalSessionPage", "QTS.SessionURLFailed", "QTSSessionFault", "The page could not be found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failed) + " " + c.fault);
        Send(c.open, {"cashier"});
        Send(c.failed, {c.fault});
        Deliver();
        CDialog* box = Box();
        ASSERT_NE(box, nullptr) << LogText();
        EXPECT_EQ(box->GetID(), common::MessageDialog::kWindow);
        EXPECT_EQ(box->GetText(100002), "Cashier");
        EXPECT_EQ(box->GetText(100003), c.text);
        Send("MessageDialog.Button.Ok");
        Deliver();
        Frame();
        EXPECT_EQ(Box(), nullptr);
    }
    // A failure nobody waits for opens no box.
    Send("QTS.URLFailed", {"QTSUnavailableFault"});
    Deliver();
    EXPECT_EQ(Box(), nullptr);
}

}  // namespace
