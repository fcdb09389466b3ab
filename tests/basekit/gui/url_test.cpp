// The URL control: which opener a link goes to, the clicks and keys that
// open it, the transparent pixels that do not, and a real opening through a
// recording "xdg-open" first on PATH.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/gui/controls/url.h"
#include "basekit/gui/controls/urllink.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "tests/basekit/gui/guiprobe.h"
#include "tests/support/fakeopener.h"
#include "tests/support/guibench.h"

namespace {

TEST(LinkTargets, MailOnlyForAddressesWithoutAScheme) {
    struct Case {
        std::string link;
        bool wicket;
        LinkOpener opener;
        std::string target;
    };
    const Case cases[] = {
        {"someone@example.com", false, LinkOpener::Mail, "mailto:someone@example.com"},
        {"someone@example.com", true, LinkOpener::Mail, "mailto:someone@example.com"},
        {"mailto:a@b", false, LinkOpener::Mail, "mailto:a@b"},
        {"MAILTO:a@b", true, LinkOpener::Mail, "MAILTO:a@b"},
        {"https://host/@user", false, LinkOpener::Browser, "https://host/@user"},
        {"https://host/@user", true, LinkOpener::Wicket, "https://host/@user"},
        {"https://host/", false, LinkOpener::Browser, "https://host/"},
        {"https://host/", true, LinkOpener::Wicket, "https://host/"},
        {"", false, LinkOpener::Browser, ""},
    };
    for (const Case& k : cases) {
        const LinkTarget t = ChooseLinkTarget(k.link, k.wicket);
        EXPECT_EQ(t.opener, k.opener) << k.link;
        EXPECT_EQ(t.target, k.target) << k.link;
    }
}

// Records the openings instead of starting programs.
class RecordingURL : public CURL {
public:
    // Counting in place of opening lets the tests tell exactly how often a click got through.
    void OpenLink() override { ++opened; }
    int opened = 0;
};

class UrlControlTest : public GuiBenchTest {
protected:
    // The windows here sit at 0,0, so these coordinates serve for the window as well as for the
    // screen.
    void ClickAt(int x, int y) {
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
    }
};

TEST_F(UrlControlTest, AReleaseOverTheButtonOrItsHotKeyOpensTheLink) {
    ProbeWindow w(1, 0, 0, 300, 200);
    RecordingURL u;
    // The control covers x 10 to 90 and y 10 to 30, so (20, 20) is inside it.
    ASSERT_EQ(u.Create(4, "Mail us", "help@example.com", 10, 10, 80, 20, XKEY_F2, 0), 1);
    EXPECT_EQ(u.GetURL(), "help@example.com");
    w.AddCntrl(&u, 0);
    Add(&w);
    Frame();
    ClickAt(20, 20);
    EXPECT_EQ(u.opened, 1);

    // Pressed, then released outside.
    LeftDown(20, 20);
    // This point is still inside the 300x200 window but off the control, so the press alone must
    // not count as a click.
    MoveTo(200, 150);
    LeftUp(200, 150);
    EXPECT_EQ(u.opened, 1);

    // A null URL is refused with 0 and the earlier one stays in place.
    EXPECT_EQ(u.SetURL(nullptr), 0);
    EXPECT_EQ(u.GetURL(), "help@example.com");
}

TEST_F(UrlControlTest, ATransparentPixelOfTheBitmapDoesNotOpen) {
    ProbeWindow w(1, 0, 0, 300, 200);
    RecordingURL u;
    ASSERT_EQ(u.Create(4, "", "https://example.com/", 10, 10, 40, 20, XKEY_NONE, CNTRL_HASBITMAP), 1);
    // Left half opaque, right half transparent.
    Bitmap* look = MakeBitmap(40, 20, 0x00000000);
    look->FillRect(render::Rectangle<int>(0, 0, 20, 20), Rgba(200, 0, 0, 255));
    // The same bitmap fills all four slots, so the result does not depend on which look the
    // control is showing.
    u.SetBitmap(look, look, look, look);
    w.AddCntrl(&u, 0);
    Add(&w);
    Frame();
    // Control and bitmap are both 40x20, and the control starts at (10, 10). Screen (40, 15) is
    // therefore bitmap pixel (30, 5), in the transparent half, while (15, 15) below is pixel (5,
    // 5), in the opaque half.
    ClickAt(40, 15);
    EXPECT_EQ(u.opened, 0);
    ClickAt(15, 15);
    EXPECT_EQ(u.opened, 1);
}

TEST_F(UrlControlTest, CreateWithoutAUrlFails) {
    CURL u;
    EXPECT_EQ(u.Create(4, "x", nullptr, 0, 0, 10, 10, XKEY_NONE, 0), 0);
    // The width of 10 passed in is not taken over when Create fails.
    EXPECT_EQ(u.GetWidth(), 0);
    EXPECT_NE(LogText().find("CURL::Create: Missing URL."), std::string::npos);
}

class UrlOpenerTest : public UrlControlTest {
protected:
    // The fake opener is built from Dir(), so the base set-up has to come first; tear-down runs in
    // the reverse order.
    void SetUp() override {
        UrlControlTest::SetUp();
        opener_ = std::make_unique<testenv::FakeOpener>(Dir());
    }
    void TearDown() override {
        opener_.reset();
        UrlControlTest::TearDown();
    }
    // What the opener received, once it has ended.
    std::string Opened() {
        namespace fs = std::filesystem;
        siginfo_t info{};
        // Each waitid blocks until some child process exits and reaps it, then the file is looked
        // for again. Once no child is left waitid returns -1, so the loop ends even if nothing was
        // written.
        while (!fs::exists("opened.txt") && waitid(P_ALL, 0, &info, WEXITED) == 0) {
        }
        std::string text = testenv::ReadFile("opened.txt");
        // Without the removal, the next call would find this text at once and not wait for the new
        // opening.
        fs::remove("opened.txt");
        return text;
    }
    // Leaves the pointer off the control, so the next click has to enter it again.
    void Click() {
        ClickAt(20, 20);
        MoveTo(200, 150);
    }
    std::unique_ptr<testenv::FakeOpener> opener_;
};

TEST_F(UrlOpenerTest, LinksReachTheDesktopOpenerAndTheCompanionIsLoggedMissing) {
    ProbeWindow w(1, 0, 0, 300, 200);
    CURL u;
    ASSERT_EQ(u.Create(4, "Link", "https://host/@user", 10, 10, 80, 20, XKEY_NONE, 0), 1);
    w.AddCntrl(&u, 0);
    Add(&w);
    Frame();
    Click();
    EXPECT_EQ(Opened(), "xdg-open\nhttps://host/@user\n");

    // The wicket flag is on as well, yet the address still reaches xdg-open as mail.
    u.SetURL("someone@example.com");
    u.SetWicket(true);
    Click();
    EXPECT_EQ(Opened(), "xdg-open\nmailto:someone@example.com\n");

    // The wicket flag is still set from the step above, so this link takes the Wicket path.
    u.SetURL("https://cashier/");
    u.SetHeader("Cashier");
    setenv("CASINO_EXTERNAL_BROWSER", (Dir() + "/no-web-window {url}").c_str(), 1);  // nor the external window
    Click();
    // The environment belongs to the whole process, so a leftover value would reach later tests.
    unsetenv("CASINO_EXTERNAL_BROWSER");
    EXPECT_NE(LogText().find("xStartWicket: "), std::string::npos);
}

} // namespace
