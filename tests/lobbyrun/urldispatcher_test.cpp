// The task that opens web pages: identifiers resolved through the string
// tables (cycles end), the desktop's opener (a recording "xdg-open" first on
// PATH), the companion and portal windows (a fake external web window
// program through CASINO_EXTERNAL_BROWSER that writes down its arguments
// and runs until told to stop), the portal requests of a recording stand-in,
// and the closing of the windows. Time is the test clock's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/browser/messageallowlist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbyrun/tasks/urldispatcher.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"

namespace lobbyrun {

// Reads the dispatcher's private state for the checks. In the tests below a process number of 0
// stands for no window, and the value of static_cast<unsigned long>(-1) for a window whose start
// failed.
class URLDispatcherTestPeer {
public:
    static unsigned long Wicket(const URLDispatcher& d) { return d.wicketProcess; }
    static unsigned long Portal(const URLDispatcher& d) { return d.portalProcess; }
    static const std::string& Pending(const URLDispatcher& d) { return d.pendingPage; }
    static const std::string& Open(const URLDispatcher& d) { return d.openPage; }
    static bool Watching(URLDispatcher& d) { return d.aliveTimer.IsActive(); }
    // The numbers are copied out, so a test can still ask the system about a process after the
    // dispatcher has dropped its entry for it.
    static std::vector<unsigned long> Openers(const URLDispatcher& d) {
        std::vector<unsigned long> processes;
        for (const auto& opener : d.openers) processes.push_back(opener.process);
        return processes;
    }
};

}  // namespace lobbyrun

namespace {

using lobbyrun::URLDispatcher;
using Peer = lobbyrun::URLDispatcherTestPeer;
using Names = std::vector<std::string>;

// The player's portal requests, written down.
class RecordingPortal : public URLDispatcher::PortalRequests {
public:
    bool GetURL(const std::string& page) override { return Note("url " + page); }
    bool GetSessionURL(const std::string& page) override { return Note("session " + page); }
    // Both arguments go into the written line, so a call with reason 0 and quiet false reads
    // "balance 0 loud".
    bool GetBalanceInfo(long reason, bool quiet) override {
        return Note("balance " + std::to_string(reason) + (quiet ? " quiet" : " loud"));
    }
    Names calls;
    bool accept = true;

private:
    // The call is written down before the answer is given, so a request that is refused because
    // accept is false still appears in calls.
    bool Note(const std::string& call) {
        calls.push_back(call);
        return accept;
    }
};

// Only queues the message. It reaches the dispatcher when Deliver or Frame processes the queue, so
// several posts in a row arrive together and in order.
void Post(const std::string& name, const Names& arguments = {}) {
    msgcoord::Message message(name);
    for (const std::string& a : arguments) message.AddArgument(a);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

class URLDispatcherTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The string tables, the settings and the allowed names belong to shared instances that
        // outlive a test, so they are emptied here before the dispatcher starts and again in
        // TearDown.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::MessageAllowList::Instance().Clear();
        std::filesystem::create_directories("fakebin");
        // The script appends one argument per line, so the addresses of several openers collect in
        // the same file until Opened removes it.
        testenv::WriteFile("fakebin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + Dir() + "/opened.txt\n");
        ASSERT_EQ(chmod("fakebin/xdg-open", 0755), 0);
        // A missing PATH is turned into an empty text, because a std::string must not be made from
        // a null pointer.
        oldPath_ = getenv("PATH") ? getenv("PATH") : "";
        // The fake directory goes in front so that its xdg-open is found first. The old entries
        // stay behind it because the window script needs the system's sleep.
        setenv("PATH", (Dir() + "/fakebin:" + oldPath_).c_str(), 1);
        // The window writes down its address and runs until "stop-<name>"
        // exists, its name being the last part of the address.
        testenv::WriteFile("fakeweb",
                           "#!/bin/sh\nname=${1##*/}\nprintf '%s\\n' \"$@\" > " + Dir() +
                               "/window-$name.txt\nwhile [ ! -e " + Dir() +
                               "/stop-$name ]; do sleep 0.02; done\n");
        ASSERT_EQ(chmod("fakeweb", 0755), 0);
        setenv("CASINO_EXTERNAL_BROWSER", (Dir() + "/fakeweb {url}").c_str(), 1);
        // The dispatcher is given the address of a fixture member. TearDown therefore destroys the
        // dispatcher first and takes the pointer back afterwards.
        URLDispatcher::SetPortalRequests(&portal);
        dispatcher = std::make_unique<URLDispatcher>();
        dispatcher->Init();
        sniffer_ = std::make_unique<testmsg::Sniffer>();
    }
    void TearDown() override {
        sniffer_.reset();
        // Windows still running are told to stop.
        for (const char* name : {"cashier", "responsiblegaming", "help", "mybonuses", "deposit", "companion"}) {
            testenv::WriteFile(std::string("stop-") + name, "");
        }
        dispatcher.reset();
        URLDispatcher::SetPortalRequests(nullptr);
        // Messages still queued are delivered now, with the dispatcher gone, so that they do not
        // turn up in the next test.
        msgcoord::Coordinator::Instance().ProcessQueue();
        unsetenv("CASINO_EXTERNAL_BROWSER");
        setenv("PATH", oldPath_.c_str(), 1);
        common::MessageAllowList::Instance().Clear();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        FoundationTest::TearDown();
    }
    // Each setting in lines has to end with a line break, since the closing brace of the chunk is
    // put directly behind the text.
    static void Configure(const std::string& lines) {
        CResData data;
        data.Import(("{ = Config\n" + lines + "}\n").c_str());
        data.EnterChunk("Config", false);
        common::ConfigMainXrsTestPeer::HandleSettings(common::ConfigMainXrs::Instance(), data, false);
    }
    static void Define(const std::string& key, const std::string& text) {
        ResourceStrings::StringListManager::GetSharedInstance().SetString(key, text, "");
    }
    // One pass of the main loop: the alarms fire, the messages are delivered.
    void Frame(uint32_t ms = URLDispatcher::kAliveMs) {
        // The order matters: the clock moves before the tick is taken, so the alarms see the new
        // time, and the queue is processed last, so messages sent by an alarm go out in the same
        // pass. The default step is the dispatcher's own watching interval.
        clock.Advance(ms);
        ::Tick now(true);
        now.Update();
        timer::Timer::Instance().Tick(now);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    void Deliver() {
        // A handler may send further messages while it runs; the repeated rounds leave room for
        // those to be delivered too.
        for (int i = 0; i < 3; ++i) msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // What the desktop's opener was given, after every opener started ended.
    std::string Opened() {
        siginfo_t info{};
        // Waits for any child process and collects it, until waitid fails because none is left. It
        // must not be called while a window script is running, as it would block until that window
        // ended, and it also takes the exit results away from the dispatcher.
        while (waitid(P_ALL, 0, &info, WEXITED) == 0) {
        }
        std::string text = testenv::ReadFile("opened.txt");
        // Removing the file makes the next call return only the pages opened since this one. With
        // nothing opened the result is an empty text.
        std::filesystem::remove("opened.txt");
        return text;
    }
    // Tells the window of that name to stop and waits until it has ended
    // (without collecting it: that is the process handle's).
    static void Stop(const std::string& name, unsigned long process) {
        testenv::WriteFile("stop-" + name, "");
        siginfo_t info{};
        // WNOWAIT leaves the ended process in place, so the dispatcher can still find out that its
        // window has closed.
        const int waited = waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOWAIT);
        // ECHILD means there is no such child to wait for any more, which is accepted because a
        // process already collected has ended as well.
        ASSERT_TRUE(waited == 0 || errno == ECHILD) << errno;
    }
    // What the window of that name was given (read after it ended).
    static std::string WindowArguments(const std::string& name) {
        return testenv::ReadFile("window-" + name + ".txt");
    }
    // Two passes: an alarm started in a pass fires from the next one on.
    void Frames() {
        Frame();
        Frame();
    }
    Names Seen(const std::vector<std::string>& names) const {
        Names found;
        for (const std::string& line : sniffer_->seen) {
            for (const std::string& name : names) {
                // A line is the bare message name, or the name followed by "|" and its arguments.
                // Comparing with the separator included keeps "QTS.URL" from also matching
                // "QTS.URLFailed". Lines are returned in the order they were seen, so tests can
                // check the sequence.
                if (line == name || line.rfind(name + "|", 0) == 0) found.push_back(line);
            }
        }
        return found;
    }
    static bool Logged(const std::string& text) {
        // Searches the whole log written so far, so a check that something was not logged has to
        // stand before any step that logs it.
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }

    RecordingPortal portal;
    std::unique_ptr<URLDispatcher> dispatcher;

private:
    std::string oldPath_;
    std::unique_ptr<testmsg::Sniffer> sniffer_;
};

TEST_F(URLDispatcherTest, IdentifiersAreFollowedAndCyclesEnd) {
    Define("HELP_LINK", "HELP_LINK_EN");
    Define("HELP_LINK_EN", "https://help.test/en");
    Define("SELF", "SELF");
    Define("PING", "PONG");
    Define("PONG", "PING");
    // Thirty links lead from CHAIN0 to CHAIN30, well beyond the limit of 16 steps.
    for (int i = 0; i < 30; ++i) Define("CHAIN" + std::to_string(i), "CHAIN" + std::to_string(i + 1));
    EXPECT_EQ(URLDispatcher::GetDynamicString("https://plain.test/"), "https://plain.test/");
    EXPECT_EQ(URLDispatcher::GetDynamicString("HELP_LINK"), "https://help.test/en");
    // An identifier whose text is its own name simply ends the search. It is not reported as a
    // cycle, which the next check confirms before PING puts the first such line in the log.
    EXPECT_EQ(URLDispatcher::GetDynamicString("SELF"), "SELF");
    EXPECT_FALSE(Logged("GetDynamicString"));
    EXPECT_EQ(URLDispatcher::GetDynamicString("PING"), "PING");
    EXPECT_TRUE(Logged("GetDynamicString: The identifiers starting at 'PING' form a cycle; 'PING' is used."));
    // Sixteen steps from CHAIN0 arrive at CHAIN16, and that name is returned although it has a
    // further entry.
    EXPECT_EQ(URLDispatcher::GetDynamicString("CHAIN0"), "CHAIN16");
    EXPECT_TRUE(Logged("go on for more than 16 steps; 'CHAIN16' is used."));
}

TEST_F(URLDispatcherTest, PlainPagesOpenInTheDesktopBrowserAndForeignTargetsAreRefused) {
    Define("HELP_LINK", "HELP_LINK_EN");
    Define("HELP_LINK_EN", "https://help.test/en");
    Post("URL", {"HELP_LINK"});
    Deliver();
    EXPECT_EQ(Opened(), "https://help.test/en\n");

    // The refusal applies to the address an identifier leads to: EVIL is resolved first, and the
    // file address behind it is then turned down.
    Define("EVIL", "file:///etc/passwd");
    Post("URL", {"EVIL"});
    Post("URL", {"https://other.test/?session=secret"});
    Post("URL");
    Deliver();
    // Of the three messages only the second opens a page. Its address reaches the opener whole,
    // query included.
    EXPECT_EQ(Opened(), "https://other.test/?session=secret\n");
    EXPECT_TRUE(Logged("InvokeBrowser: Refused to open 'file:///etc/passwd'"));
    EXPECT_TRUE(Logged("InvokeBrowser : Invalid number of message arguments."));
}

// The desktop's opener is collected once it has ended; one that could not
// show the page (no browser: xdg-open ends with 3) is reported with what
// was asked for, and so is one that could not start at all.
TEST_F(URLDispatcherTest, TheBrowserOpenerIsCollectedWhenItEndsAndItsFailureIsReported) {
    // This opener ends with 3 for an address containing "nobrowser" and with 0 for others, so one
    // of the two pages below fails and one succeeds.
    testenv::WriteFile("fakebin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + Dir() +
                                               "/opened.txt\ncase $1 in *nobrowser*) exit 3;; esac\n");
    Define("TERMS", "https://terms.test/nobrowser?session=secret");
    Post("URL", {"TERMS"});
    Post("URL", {"https://shown.test/page"});
    Deliver();
    // Both openers are still listed here even if they have already ended, because no pass of the
    // main loop has run since they were started.
    const std::vector<unsigned long> openers = Peer::Openers(*dispatcher);
    ASSERT_EQ(openers.size(), 2u);
    EXPECT_TRUE(Peer::Watching(*dispatcher));
    for (const unsigned long process : openers) {
        // Ended, not yet collected.
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOWAIT), 0) << errno;
    }
    Frames();
    Deliver();
    for (const unsigned long process : openers) {
        // Cleared so that the value checked below comes from this waitpid and not from an earlier
        // call.
        errno = 0;
        // A result of -1 with ECHILD shows that the process was collected. An uncollected one
        // would give its own number, and one still running would give 0.
        EXPECT_EQ(waitpid(static_cast<pid_t>(process), nullptr, WNOHANG), -1) << "an opener was left a zombie";
        EXPECT_EQ(errno, ECHILD);
    }
    // The message carries the identifier that was posted, TERMS, while the log line below names
    // the resolved address without its query. That is why "secret" must not occur in the log.
    EXPECT_EQ(Seen({"URLDispatcher.BrowserFailed"}), Names{"URLDispatcher.BrowserFailed|TERMS"});
    EXPECT_TRUE(Logged("InvokeBrowser: No browser showed 'https://terms.test/nobrowser': the desktop's opener "
                       "ended with 3."));
    EXPECT_FALSE(Logged("secret"));
    EXPECT_TRUE(Peer::Openers(*dispatcher).empty());
    EXPECT_FALSE(Peer::Watching(*dispatcher));

    // No opener to start: reported at once.
    std::filesystem::remove("fakebin/xdg-open");
    const std::string path = getenv("PATH");
    // With only the emptied fake directory on PATH, an xdg-open installed on the machine cannot be
    // found either. The full PATH is put back right after the delivery.
    setenv("PATH", (Dir() + "/fakebin").c_str(), 1);
    Post("URL", {"https://shown.test/again"});
    Deliver();
    setenv("PATH", path.c_str(), 1);
    // The sniffer keeps everything since SetUp, so the earlier failure is listed again in front of
    // the new one.
    EXPECT_EQ(Seen({"URLDispatcher.BrowserFailed"}),
              (Names{"URLDispatcher.BrowserFailed|TERMS", "URLDispatcher.BrowserFailed|https://shown.test/again"}));
    EXPECT_TRUE(Peer::Openers(*dispatcher).empty());
}

TEST_F(URLDispatcherTest, PagesMaySendOnlyTheOpeningNames) {
    const common::MessageAllowList& allowed = common::MessageAllowList::Instance();
    // SetUp empties the list before Init, so these names were entered by the dispatcher itself.
    for (const char* name : {"URL", "WICKET", "HELPURL", "QTS.OpenPortalPage", "QTS.OpenPortalSessionPage"}) {
        EXPECT_TRUE(allowed.IsAllowed(name)) << name;
    }
    // The answers to portal requests and the closing command stay off the list.
    for (const char* name : {"QTS.URL", "QTS.SessionURL", "QTS.URLFailed", "URLDispatcher.CloseBrowsers"}) {
        EXPECT_FALSE(allowed.IsAllowed(name)) << name;
    }
}

TEST_F(URLDispatcherTest, TheCompanionWindowIsWatchedUntilItCloses) {
    // The address alone is not enough: without a title the message is logged and no window starts.
    Post("WICKET", {"https://companion.test/companion"});
    Deliver();
    EXPECT_TRUE(Logged("InvokeWicket : Invalid number of message arguments."));
    EXPECT_EQ(Peer::Wicket(*dispatcher), 0u);

    Define("TITLE", "Companion");
    Post("WICKET", {"https://companion.test/companion", "TITLE"});
    Deliver();
    const unsigned long process = Peer::Wicket(*dispatcher);
    ASSERT_NE(process, 0u);
    ASSERT_NE(process, static_cast<unsigned long>(-1));
    // The window is still running, so the passes must not report it as closed.
    Frames();
    EXPECT_TRUE(Seen({"Wicket.Closed"}).empty());

    // Waiting for the end comes before the file is read, because a script just started may not
    // have written its arguments yet.
    Stop("companion", process);
    // The command holds only {url}, so the title does not show up among the window's arguments.
    EXPECT_EQ(WindowArguments("companion"), "https://companion.test/companion\n");
    Frames();
    Deliver();
    EXPECT_EQ(Seen({"Wicket.Closed"}), Names{"Wicket.Closed"});
    EXPECT_EQ(Peer::Wicket(*dispatcher), 0u);
    EXPECT_FALSE(Peer::Watching(*dispatcher));
}

TEST_F(URLDispatcherTest, AFailedCompanionStartKeepsWatchingAndReportsNothing) {
    // Changed after Init and still effective, since the command is read when a window is started.
    setenv("CASINO_EXTERNAL_BROWSER", (Dir() + "/missing {url}").c_str(), 1);
    Post("WICKET", {"https://companion.test/companion", "Title", ""});
    Deliver();
    EXPECT_EQ(Peer::Wicket(*dispatcher), static_cast<unsigned long>(-1));
    EXPECT_TRUE(Peer::Watching(*dispatcher));
    // There is no running window behind the failed start, so neither this command nor the passes
    // that follow produce a Wicket.Closed.
    Post("URLDispatcher.CloseBrowsers");
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(Seen({"Wicket.Closed"}).empty());
    EXPECT_TRUE(Peer::Watching(*dispatcher));
}

TEST_F(URLDispatcherTest, OnePortalRequestAtATime) {
    Post("QTS.OpenPortalPage", {"deposit"});
    // Arrives while "deposit" is still waiting for its address, so it is logged and dropped: it is
    // not passed to the portal and opens no second loading view.
    Post("QTS.OpenPortalSessionPage", {"mybonuses"});
    Deliver();
    EXPECT_EQ(portal.calls, Names{"url deposit"});
    EXPECT_TRUE(Logged("OpenQTSSessionURL: already waiting for an URL"));
    EXPECT_EQ(Seen({"LoadingView.Open", "LoadingView.Close"}), Names{"LoadingView.Open"});

    // An answer for another page leaves the request open.
    Post("QTS.URL", {"mybonuses", "https://portal.test/mybonuses"});
    Deliver();
    // An answer is matched by page name, so one for "mybonuses" neither ends the wait for
    // "deposit" nor opens anything.
    EXPECT_EQ(Peer::Pending(*dispatcher), "deposit");
    EXPECT_EQ(Opened(), "");

    // Not a separate window's page: the desktop's browser.
    Post("QTS.URL", {"deposit", "https://portal.test/deposit"});
    Deliver();
    EXPECT_EQ(Peer::Pending(*dispatcher), "");
    EXPECT_EQ(Opened(), "https://portal.test/deposit\n");
    EXPECT_EQ(Seen({"LoadingView.Open", "LoadingView.Close"}), (Names{"LoadingView.Open", "LoadingView.Close"}));

    // A failure closes the loading view and frees the request.
    Post("QTS.OpenPortalSessionPage", {"mybonuses"});
    // The argument is the kind of fault and no page name; it ends whatever request is waiting.
    Post("QTS.SessionURLFailed", {"QTSUnavailableFault"});
    Deliver();
    EXPECT_EQ(portal.calls, (Names{"url deposit", "session mybonuses"}));
    EXPECT_EQ(Peer::Pending(*dispatcher), "");

    // A request that cannot be sent.
    portal.accept = false;
    Post("QTS.OpenPortalPage", {"deposit"});
    Deliver();
    EXPECT_EQ(Peer::Pending(*dispatcher), "");
    EXPECT_TRUE(Logged("URLDispatcher: OpenQTSURL() failed"));
    // One close each for the answered, the failed and the refused request.
    EXPECT_EQ(Seen({"LoadingView.Close"}).size(), 3u);
}

// The player's own requests, refused: without the information node the
// portal page cannot be asked for, and without a login the session page
// cannot. Each frees the request and closes the loading view.
TEST_F(URLDispatcherTest, ThePlayersRefusedPortalRequests) {
    // A new player has no information node and is not logged in, which makes both of its requests
    // fail without any back office.
    common::Player player;
    URLDispatcher::SetPortalRequests(player);
    Post("QTS.OpenPortalPage", {"deposit"});
    Deliver();
    EXPECT_EQ(Peer::Pending(*dispatcher), "");
    EXPECT_TRUE(Logged("QTSGetURL(): infoNode for connection is not created"));
    EXPECT_TRUE(Logged("URLDispatcher: OpenQTSURL() failed"));

    Post("QTS.OpenPortalSessionPage", {"mybonuses"});
    Deliver();
    EXPECT_EQ(Peer::Pending(*dispatcher), "");
    EXPECT_TRUE(Logged("QTSGetSessionURL(): not logged in"));
    EXPECT_TRUE(Logged("OpenQTSSessionURL: OpenQTSSessionURL() failed"));
    EXPECT_EQ(Seen({"LoadingView.Open", "LoadingView.Close"}),
              (Names{"LoadingView.Open", "LoadingView.Close", "LoadingView.Open", "LoadingView.Close"}));
    // Answers that come all the same open nothing.
    Post("QTS.URL", {"deposit", "https://portal.test/deposit"});
    Deliver();
    // Both requests were freed by their refusal, so no page is waiting and the address is ignored.
    EXPECT_EQ(Opened(), "");
    // The player is a local of this test and ends before TearDown destroys the dispatcher, so the
    // pointer must be moved back to the fixture's portal first.
    URLDispatcher::SetPortalRequests(&portal);
}

TEST_F(URLDispatcherTest, ClosingAPortalWindowReportsItsPage) {
    // Pages in this list are kept out of the desktop's browser. The cashier and responsiblegaming
    // get a window process, while help is handled by a message, as the end of the test shows.
    Configure("QTS_PAGES_OPEN_IN_WICKET = cashier, responsiblegaming, help\nUSE_CHROMIUM_FOR_CASHIER = 1\n");
    // For each page, the messages expected over opening and closing, in order, and the portal
    // requests. Closing the cashier asks for the balance; closing responsiblegaming closes its
    // view instead and asks for none.
    const struct {
        const char* page;
        Names messages;
        Names calls;
    } cases[] = {
        {"cashier", {"URLDispatcher.EnableGuiCustom"}, {"url cashier", "balance 0 loud"}},
        {"responsiblegaming",
         {"URLDispatcher.DisableGuiCustom|responsiblegaming", "ResponsibleGamingView.Close",
          "URLDispatcher.EnableGuiCustom"},
         {"url responsiblegaming"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // The recording portal is a fixture member that TearDown and SetUp leave as it is, so the
        // calls of the previous page would otherwise be counted with this one.
        portal.calls.clear();
        Post("QTS.OpenPortalPage", {c.page});
        // The answer can be queued at once, because the request in front of it is handled first
        // and is already waiting when the answer arrives.
        Post("QTS.URL", {c.page, std::string("https://portal.test/") + c.page});
        Deliver();
        const unsigned long process = Peer::Portal(*dispatcher);
        ASSERT_NE(process, 0u);
        Stop(c.page, process);
        EXPECT_EQ(WindowArguments(c.page), std::string("https://portal.test/") + c.page + "\n");
        Frames();
        Deliver();
        EXPECT_EQ(Seen({"URLDispatcher.DisableGuiCustom", "ResponsibleGamingView.Close",
                        "URLDispatcher.EnableGuiCustom"}),
                  c.messages);
        EXPECT_EQ(portal.calls, c.calls);
        EXPECT_EQ(Peer::Portal(*dispatcher), 0u);
        EXPECT_EQ(Peer::Open(*dispatcher), "");
        EXPECT_FALSE(Peer::Watching(*dispatcher));
        // Running the fixture's steps by hand gives the next page a new dispatcher and an empty
        // sniffer. The settings are reset along the way, so they have to be configured again.
        TearDown();
        SetUp();
        Configure("QTS_PAGES_OPEN_IN_WICKET = cashier, responsiblegaming, help\nUSE_CHROMIUM_FOR_CASHIER = 1\n");
    }

    // The help page goes to the lobby.
    Post("QTS.OpenPortalPage", {"help"});
    Post("QTS.URL", {"help", "https://portal.test/help"});
    Deliver();
    // The address is handed on in a message and no window process is started for it.
    EXPECT_EQ(Seen({"CasinoMenu.GotHelpUrl"}), Names{"CasinoMenu.GotHelpUrl|https://portal.test/help"});
    EXPECT_EQ(Peer::Portal(*dispatcher), 0u);
    EXPECT_TRUE(Peer::Watching(*dispatcher));
}

TEST_F(URLDispatcherTest, CloseBrowsersEndsBothWindows) {
    Configure("QTS_PAGES_OPEN_IN_WICKET = mybonuses\n");
    Post("QTS.OpenPortalPage", {"mybonuses"});
    Post("QTS.URL", {"mybonuses", "https://portal.test/mybonuses"});
    // The companion and the portal page have separate process numbers, so both windows can be open
    // at the same time.
    Post("WICKET", {"https://companion.test/companion", "Title"});
    Deliver();
    const unsigned long portalProcess = Peer::Portal(*dispatcher);
    const unsigned long wicketProcess = Peer::Wicket(*dispatcher);
    ASSERT_NE(portalProcess, 0u);
    ASSERT_NE(wicketProcess, 0u);

    Post("URLDispatcher.CloseBrowsers");
    Deliver();
    // No stop file has been written, so the scripts can only end through CloseBrowsers; the wait
    // blocks until both have. They are left uncollected so that the passes below can notice the
    // closing.
    for (unsigned long process : {portalProcess, wicketProcess}) {
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOWAIT);
    }
    Frames();
    Deliver();
    // The portal window's closing is reported before the companion's.
    EXPECT_EQ(Seen({"URLDispatcher.EnableGuiCustom", "Wicket.Closed"}),
              (Names{"URLDispatcher.EnableGuiCustom", "Wicket.Closed"}));
    // Closing the mybonuses window by command also asks for the balance, just as when the cashier
    // window ends by itself.
    EXPECT_EQ(portal.calls, (Names{"url mybonuses", "balance 0 loud"}));
    EXPECT_FALSE(Peer::Watching(*dispatcher));
}

}  // namespace
