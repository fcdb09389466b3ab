// The Chromium backend against a real chromium-headless-shell and nginx
// on loopback (with a test certificate authority that Chromium trusts
// through an NSS database in the test's own HOME), and its pipe reader,
// base64 and certificate chain reader on fixed bytes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/browser/certprobe.h"
#include "platform/browser/chromiumbackend.h"
#include "platform/browser/devtoolspipe.h"
#include "platform/browser/screencastframe.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/support/leftovers.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"
#include "tests/support/tlspeers.h"
#include "tests/wirekit/testhttp.h"

namespace {

using namespace platform::web;

// Feeds the reader pieces that do not line up with messages. A message comes out once its NUL
// arrives, an unfinished tail is kept for the next Feed, and a message over the limit is counted
// in Dropped() instead of being handed out.
TEST(DevToolsPipeTest, MessagesAreCutAtNulAndOverlongOnesDropped) {
    PipeReader reader;
    std::vector<std::string> messages;
    // The first NUL is inside the literal, so the size must come from sizeof. Taking one off
    // removes only the terminator the compiler adds, which leaves 13 bytes: a whole message, its
    // NUL and the first four characters of the next. strlen would stop after 8.
    const char bytes[] = "{\"id\":1}\0{\"a\"";
    reader.Feed(bytes, sizeof bytes - 1, messages);
    ASSERT_EQ(messages, std::vector<std::string>{"{\"id\":1}"});
    // Completes the tail to {"a":2}. The second NUL follows directly, so an empty message is
    // handed out as well and is not swallowed.
    reader.Feed(":2}\0\0", 5, messages);
    EXPECT_EQ(messages, (std::vector<std::string>{"{\"id\":1}", "{\"a\":2}", ""}));
    // One byte over the limit, fed in two halves, so the length has to be counted across calls and
    // not per Feed.
    const std::string big(kMaxPipeMessage + 1, 'x');
    reader.Feed(big.data(), big.size() / 2, messages);
    reader.Feed(big.data(), big.size() - big.size() / 2, messages);
    // The leading NUL ends the overlong message. The {} after it must come through whole, which
    // shows that dropping stops at that NUL. The total is then the three earlier messages plus
    // this one.
    reader.Feed("\0{}\0", 4, messages);
    EXPECT_EQ(reader.Dropped(), 1u);
    EXPECT_EQ(messages.back(), "{}");
    EXPECT_EQ(messages.size(), 4u);
}

// Padding may be left out, but a single left-over character, a line break inside the text or too
// many equals signs make the decoder refuse. For example TQ gives 6 + 6 bits: eight make 'M' and
// the other four are discarded, while T alone has too few bits for a byte.
TEST(DevToolsPipeTest, Base64DecodesStrictly) {
    std::vector<uint8_t> bytes;
    struct Case {
        const char* text;
        bool ok;
        std::vector<uint8_t> bytes;
    };
    for (const Case& k : {Case{"", true, {}}, Case{"TWFu", true, {'M', 'a', 'n'}}, Case{"TWE=", true, {'M', 'a'}},
                          Case{"TQ==", true, {'M'}}, Case{"TQ", true, {'M'}}, Case{"+/8=", true, {0xFB, 0xFF}},
                          Case{"T", false, {}}, Case{"TW\nFu", false, {}}, Case{"T===", false, {}}}) {
        EXPECT_EQ(DecodeBase64(k.text, bytes), k.ok) << k.text;
        // The bytes are compared only on success; what the output holds after a refusal is not
        // part of the contract checked here.
        if (k.ok) {
            EXPECT_EQ(bytes, k.bytes) << k.text;
        }
    }
}

// The backend over a socket pair of the test's, which plays Chromium.
class PipeClient : public ViewClient {
public:
    void OnCreated() override { log += "created\n"; }
    void OnPaint(PaintKind, const uint8_t*, int width, int height) override {
        log += "paint " + std::to_string(width) + "x" + std::to_string(height) + "\n";
    }
    void OnPopupShow(bool) override {}
    void OnPopupSize(const Rect&) override {}
    void OnCursor(Cursor cursor) override { log += "cursor " + std::to_string(int(cursor)) + "\n"; }
    // Cancels exactly the requests that carry post data, by returning true. Each post element is
    // logged in its own angle brackets, so that an empty element still shows, as <>.
    bool OnBeforeBrowse(const NavigationRequest& request) override {
        log += "ask " + request.url + " [" + request.frame + "]";
        for (const std::string& e : request.postData) log += " <" + e + ">";
        log += "\n";
        return !request.postData.empty();
    }
    void OnLoadEnd(const std::string& frame, const std::string& url, int status) override {
        log += "end [" + frame + "] " + url + " " + std::to_string(status) + "\n";
    }
    void OnLoadError(const std::string& frame, int code, const std::string& text, const std::string& url) override {
        log += "error [" + frame + "] " + std::to_string(code) + " " + text + " " + url + "\n";
    }
    void OnCertificateError(int, const std::string&, const CertificateRecord&) override {}
    bool OnQuotaRequest(const std::string&, int64_t) override { return false; }
    // One transcript for the callbacks that log, so that comparing it checks their order as well
    // as their contents. Tests clear it when the set-up's entries are not of interest.
    std::string log;
};

// Plays the whole conversation by hand: create a target, attach to it, set the session up,
// navigate, answer a paused request, and finally lose the pipe. The command ids are part of the
// expected text, so an extra command anywhere in the set-up shifts the later ones and fails the
// test.
TEST(ChromiumPipeTest, MessagesReachTheirViewAndPausedRequestsAreAnsweredInTheSamePump) {
    using namespace std::string_literals;
    // In both pairs end 0 goes to the backend and end 1 stays with the test, which reads commands
    // from commands[1], writes answers and events to events[1], and closes only those two.
    int commands[2], events[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, commands), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, events), 0);
    ChromiumBackend backend;
    backend.StartOnPipe(platform::File(commands[0]), platform::File(events[0]));
    PipeClient client;
    std::unique_ptr<View> view = backend.CreateView(client, ViewOptions{64, 48, false, 30}, "http://a/");
    // What Chromium says, each message ended by its NUL.
    auto chromium = [&](const std::vector<std::string>& messages) {
        // The messages go out in one write before a single Pump, so the backend finds them
        // together and has to work through them in order within that pump.
        std::string bytes;
        for (const std::string& m : messages) bytes += m + '\0';
        ASSERT_EQ(write(events[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        backend.Pump();
    };
    // Takes what the backend has written so far without waiting. Nothing to read gives an empty
    // string, so a test can also check that no command was sent.
    auto sent = [&] {
        std::string text(1 << 16, '\0');
        const ssize_t n = recv(commands[1], &text[0], text.size(), MSG_DONTWAIT);
        text.resize(n > 0 ? size_t(n) : 0);
        return text;
    };
    backend.Pump();
    // The new target opens about:blank and not the view's address, which is navigated to only when
    // the session is set up. The s suffix keeps the final NUL in the expected text, so the
    // comparison covers the message's end and proves nothing follows it.
    EXPECT_EQ(sent(),
              "{\"id\":1,\"method\":\"Target.createTarget\",\"params\":"
              "{\"height\":48,\"url\":\"about:blank\",\"width\":64}}\0"s);
    // Both answers are written at once. The attach command, id 2, is sent while the answer to id 1
    // is handled, so its own answer can be matched later in the same pump.
    chromium({"{\"id\":1,\"result\":{\"targetId\":\"T\"}}", "{\"id\":2,\"result\":{\"sessionId\":\"S\"}}"});
    sent();
    // A part of the set-up refused leaves the view running.
    std::vector<std::string> answers = {
        "{\"id\":3,\"error\":{\"code\":-32000,\"message\":\"no\"},\"sessionId\":\"S\"}"};
    // With the refused id 3 this makes ten answers, ids 3 to 12, one for each set-up command. The
    // client hears OnCreated and the page is navigated to after them.
    for (int id = 4; id <= 12; ++id)
        answers.push_back("{\"id\":" + std::to_string(id) + ",\"result\":{},\"sessionId\":\"S\"}");
    chromium(answers);
    EXPECT_EQ(client.log, "created\n");
    EXPECT_NE(sent().find("\"method\":\"Page.navigate\",\"params\":{\"url\":\"http://a/\"},\"sessionId\":\"S\"}"),
              std::string::npos);
    // The first two messages must be passed over without harming the rest: one does not parse, the
    // other names a session that no view has. The paused request and the cursor message after them
    // still have to arrive.
    chromium({"not json",
              "{\"method\":\"Page.frameStoppedLoading\",\"params\":{\"frameId\":\"T\"},\"sessionId\":\"closed\"}",
              "{\"method\":\"Fetch.requestPaused\",\"params\":{\"requestId\":\"r1\",\"frameId\":\"F\",\"request\":"
              "{\"url\":\"http://a/pay\",\"postDataEntries\":[{\"bytes\":\"ZGVwb3NpdAB4\"},{\"bytes\":\"\"}]}},"
              "\"sessionId\":\"S\"}",
              "{\"method\":\"Runtime.bindingCalled\",\"params\":{\"name\":\"casinoCursor\",\"payload\":\"pointer\"},"
              "\"sessionId\":\"S\"}"});
    // The post entries are decoded from base64 one by one, so the NUL inside the first survives
    // and the empty second one is still passed on. The frame is given as F because it is not the
    // view's own target T.
    EXPECT_EQ(client.log, "created\nask http://a/pay [F] <deposit\0x> <>\ncursor 4\n"s);
    // PipeClient refuses requests with post data, so the answer is a failure with reason Aborted.
    // It must leave in the pump that read the event, as a paused request stays stopped until it is
    // answered.
    EXPECT_EQ(sent(),
              "{\"id\":14,\"method\":\"Fetch.failRequest\",\"params\":{\"errorReason\":\"Aborted\","
              "\"requestId\":\"r1\"},\"sessionId\":\"S\"}\0"s);
    // Closing the writing end gives the backend an end of file, which it treats as the loss of
    // Chromium: the view fails with -2 and the address it was showing, in the main frame, whose
    // name is empty.
    close(events[1]);
    backend.Pump();
    EXPECT_NE(client.log.find("error [] -2 net::ERR_FAILED http://a/\n"), std::string::npos) << client.log;
    close(commands[1]);
}

// A Chromium of the test's on a socket pair: what the backend sent, and
// messages to it, each ended by its NUL.
struct FakeChromium {
    // These are EXPECT and not ASSERT because a gtest ASSERT returns from the function, which does
    // not compile in a constructor.
    FakeChromium() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, commands), 0);
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, events), 0);
        backend.StartOnPipe(platform::File(commands[0]), platform::File(events[0]));
    }
    // The backend is shut down while the test's ends are still open, so that it does not meet a
    // closed peer while it says its last words.
    ~FakeChromium() {
        backend.Shutdown();
        close(commands[1]);
        close(events[1]);
    }
    void Say(const std::vector<std::string>& messages) {
        std::string bytes;
        for (const std::string& m : messages) bytes += m + '\0';
        ASSERT_EQ(write(events[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        backend.Pump();
    }
    std::string Sent() {
        std::string text(1 << 16, '\0');
        const ssize_t n = recv(commands[1], &text[0], text.size(), MSG_DONTWAIT);
        text.resize(n > 0 ? size_t(n) : 0);
        return text;
    }
    // A view of that many frames a second, running on session "S".
    std::unique_ptr<View> RunningView(PipeClient& client, int frameRate) {
        // The empty address means no navigation follows the set-up, so the next command a test
        // causes has id 13.
        std::unique_ptr<View> view = backend.CreateView(client, ViewOptions{8, 6, false, frameRate}, "");
        backend.Pump();
        Say({"{\"id\":1,\"result\":{\"targetId\":\"T\"}}", "{\"id\":2,\"result\":{\"sessionId\":\"S\"}}"});
        std::vector<std::string> answers;
        for (int id = 3; id <= 12; ++id)
            answers.push_back("{\"id\":" + std::to_string(id) + ",\"result\":{},\"sessionId\":\"S\"}");
        Say(answers);
        // Throws the set-up commands away, so that the next Sent() returns only what the test
        // itself brought about.
        Sent();
        return view;
    }
    int commands[2] = {-1, -1};
    int events[2] = {-1, -1};
    ChromiumBackend backend;
};

// A screencast frame of 8 × 6 pixels as Chromium sends it.
std::string Frame(int number, const std::string& data) {
    // The two sessionIds differ in meaning: the inner number belongs to the frame and is what the
    // acknowledgement must repeat, the outer one names the page's session. The data is inserted
    // without escaping, so it must hold no quotes or backslashes.
    return "{\"method\":\"Page.screencastFrame\",\"params\":{\"data\":\"" + data +
           "\",\"metadata\":{},\"sessionId\":" + std::to_string(number) + "},\"sessionId\":\"S\"}";
}
// A real JPEG in base64, with the same 8 by 6 pixels that RunningView asks for, so a test can tell
// from "paint 8x6" that it was decoded.
const char kJpeg[] =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQ"
    "CgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ"
    "EBD/wAARCAAGAAgDAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAAB//EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAUAQEAAAAAAAAA"
    "AAAAAAAAAAAI/8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8APzjDp//Z";

TEST(ChromiumPipeTest, FramesAreAcknowledgedAtOnceAndPaintedAtTheViewsFrameRate) {
    // The manual clock is installed before the backend exists and, being declared first, outlives
    // it. Frame times therefore come from Advance alone and the test does not depend on the
    // machine's speed.
    platform::ManualClock clock;
    platform::ScopedClock installed(clock);
    FakeChromium chromium;
    PipeClient client;
    // Declared after the client and the fake Chromium, and so destroyed before them: the view uses
    // both.
    std::unique_ptr<View> view = chromium.RunningView(client, 25);  // 40 ms apart
    client.log.clear();
    // Two frames in one pump: both acknowledged, only the newer decoded.
    chromium.Say({Frame(1, "not a picture"), Frame(2, kJpeg)});
    EXPECT_EQ(client.log, "paint 8x6\n");
    std::string sent = chromium.Sent();
    // Chromium holds back further screencast frames until earlier ones are acknowledged, so a
    // skipped frame needs its acknowledgement just as much as a painted one.
    EXPECT_NE(sent.find("\"method\":\"Page.screencastFrameAck\",\"params\":{\"sessionId\":1}"), std::string::npos);
    EXPECT_NE(sent.find("\"method\":\"Page.screencastFrameAck\",\"params\":{\"sessionId\":2}"), std::string::npos);
    // The next frame waits for its time, and is painted then without
    // anything more from Chromium.
    clock.Advance(39);
    // Only 39 of the 40 ms have passed since the last paint: the frame is acknowledged now but its
    // picture is held.
    chromium.Say({Frame(3, kJpeg)});
    EXPECT_NE(chromium.Sent().find("\"params\":{\"sessionId\":3}"), std::string::npos);
    EXPECT_EQ(client.log, "paint 8x6\n");
    // The fortieth millisecond makes the held frame due, and a Pump that reads nothing from the
    // pipe has to paint it.
    clock.Advance(1);
    chromium.backend.Pump();
    EXPECT_EQ(client.log, "paint 8x6\npaint 8x6\n");
    // A held frame is used up by its paint; pumping again must not paint it a second time.
    chromium.backend.Pump();
    EXPECT_EQ(client.log, "paint 8x6\npaint 8x6\n");
    // A frame that does not decode paints nothing.
    clock.Advance(100);
    // After 100 ms a frame would be due at once, so the unchanged log is owed to the failed
    // decoding and not to the pacing. The text is valid base64, so it is the picture decoder that
    // refuses.
    chromium.Say({Frame(4, "AAAA")});
    EXPECT_EQ(client.log, "paint 8x6\npaint 8x6\n");
}

TEST(ChromiumPipeTest, FocusCaptureAndNewTargets) {
    using namespace std::string_literals;
    FakeChromium chromium;
    PipeClient client;
    std::unique_ptr<View> view = chromium.RunningView(client, 30);
    view->SendFocus(false);
    view->SendFocus(true);
    chromium.backend.Pump();
    std::string sent = chromium.Sent();
    // The call is guarded by a test for the function, so a page that does not define casinoFocus
    // evaluates to undefined instead of throwing.
    EXPECT_NE(sent.find("\"params\":{\"expression\":\"window.casinoFocus && window.casinoFocus(false)\"}"),
              std::string::npos)
        << sent;
    EXPECT_NE(sent.find("window.casinoFocus(true)"), std::string::npos) << sent;
    // Capture lost: only the buttons still down go up, outside the page.
    view->SendCaptureLost();
    // Left goes down, right goes down, left goes up: after these three the view must remember
    // right alone as held. The modifiers carry the buttons down after each event.
    view->SendMouseClick(MouseInput{5, 4, kLeftMouseButton}, MouseButton::Left, false, 1);
    view->SendMouseClick(MouseInput{5, 4, kLeftMouseButton | kRightMouseButton}, MouseButton::Right, false, 1);
    view->SendMouseClick(MouseInput{5, 4, kRightMouseButton}, MouseButton::Left, true, 1);
    chromium.backend.Pump();
    chromium.Sent();
    view->SendCaptureLost();
    // The second call finds no button left to release, as the first one has already cleared them,
    // and so must send nothing.
    view->SendCaptureLost();
    chromium.backend.Pump();
    sent = chromium.Sent();
    // The point -1,-1 lies outside the page, so the release ends the press without making a click
    // on whatever is under the pointer. The buttons value is 0 because right was the last one
    // held.
    EXPECT_NE(sent.find("{\"button\":\"right\",\"buttons\":0,\"clickCount\":1,\"modifiers\":0,"
                        "\"type\":\"mouseReleased\",\"x\":-1,\"y\":-1}"),
              std::string::npos)
        << sent;
    // The first and the last occurrence are the same one, so there is exactly one release. The
    // check before it rules out that both searches found nothing.
    EXPECT_EQ(sent.find("mouseReleased"), sent.rfind("mouseReleased")) << sent;
    // New targets wait for us: a window a page opened is closed, others
    // go on; our own attaching is left alone.
    chromium.Say({"{\"method\":\"Target.attachedToTarget\",\"params\":{\"sessionId\":\"W\",\"targetInfo\":"
                  "{\"targetId\":\"P\",\"openerId\":\"T\",\"type\":\"page\"},\"waitingForDebugger\":true}}",
                  "{\"method\":\"Target.attachedToTarget\",\"params\":{\"sessionId\":\"N\",\"targetInfo\":"
                  "{\"targetId\":\"Q\",\"type\":\"page\"},\"waitingForDebugger\":true}}",
                  "{\"method\":\"Target.attachedToTarget\",\"params\":{\"sessionId\":\"M\",\"targetInfo\":"
                  "{\"targetId\":\"R\",\"type\":\"page\"},\"waitingForDebugger\":false}}"});
    sent = chromium.Sent();
    // openerId is what marks P as a window opened by a page. The command ends without a sessionId,
    // since closing a target is asked of the browser and not of a page session.
    EXPECT_NE(sent.find("\"method\":\"Target.closeTarget\",\"params\":{\"targetId\":\"P\"}}\0"s), std::string::npos);
    // N has no opener, so it is told to run and then let go. Both are needed: a target that waits
    // for the debugger stands still until it is released.
    EXPECT_NE(sent.find("\"method\":\"Runtime.runIfWaitingForDebugger\",\"params\":{},\"sessionId\":\"N\"}"),
              std::string::npos);
    EXPECT_NE(sent.find("\"method\":\"Target.detachFromTarget\",\"params\":{\"sessionId\":\"N\"}}"),
              std::string::npos);
    // Session M was not waiting, so no command may mention it. Q must not appear either, because
    // N's target is addressed by its session and not by its target id.
    EXPECT_EQ(sent.find("\"M\""), std::string::npos) << sent;
    EXPECT_EQ(sent.find("\"Q\""), std::string::npos) << sent;
}

TEST(ChromiumPipeTest, APageWhoseProcessDiedGetsANewOneBeforeTheClientsNextPage) {
    using namespace std::string_literals;
    FakeChromium chromium;
    PipeClient client;
    std::unique_ptr<View> view = chromium.RunningView(client, 30);
    client.log.clear();
    // The view was created with an empty address, so the error ends in an empty one too. The
    // backend navigates to about:blank at once to get a new process.
    chromium.Say({"{\"method\":\"Inspector.targetCrashed\",\"params\":{},\"sessionId\":\"S\"}"});
    EXPECT_EQ(client.log, "error [] -2 net::ERR_FAILED \n");
    EXPECT_EQ(chromium.Sent(),
              "{\"id\":13,\"method\":\"Page.navigate\",\"params\":{\"url\":\"about:blank\"},\"sessionId\":\"S\"}\0"s);
    // The new content is kept until the blank page stands, while the key is thrown away: it was
    // meant for a page that is gone.
    view->LoadString(kMainFrame, "<p>sorry</p>", "http://a/");
    view->SendKey(KeyInput{KeyEventType::Char, 'x', 0, false, 0});
    chromium.backend.Pump();
    EXPECT_EQ(chromium.Sent(), "") << "waits for the new process; input is dropped";
    // The answer to the navigation says only that it was accepted. The content may go in once the
    // frame has stopped loading, or the blank page could still replace it.
    chromium.Say({"{\"id\":13,\"result\":{\"frameId\":\"T\"},\"sessionId\":\"S\"}"});
    EXPECT_EQ(chromium.Sent(), "") << "waits for the blank page";
    chromium.Say({"{\"method\":\"Page.frameStoppedLoading\",\"params\":{\"frameId\":\"T\"},\"sessionId\":\"S\"}"});
    EXPECT_EQ(client.log, "error [] -2 net::ERR_FAILED \n") << "the blank page is not reported";
    // The comparison is exact, so it also shows that the dropped key is not sent late.
    EXPECT_EQ(chromium.Sent(),
              "{\"id\":14,\"method\":\"Page.setDocumentContent\",\"params\":{\"frameId\":\"T\",\"html\":"
              "\"<p>sorry</p>\"},\"sessionId\":\"S\"}\0"s);
}

// Starts the backend with its profile folder made in folder (TMPDIR
// there while it starts).
bool StartWithProfileIn(ChromiumBackend& backend, const std::string& folder, std::string& error) {
    const char* tmp = getenv("TMPDIR");
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    // Afterwards tmp serves only to tell a variable that was unset from one that was empty.
    const std::string oldTmp = tmp ? tmp : "";
    setenv("TMPDIR", folder.c_str(), 1);
    // The result is kept so that TMPDIR is put back after a failed start as well.
    const bool started = backend.Start(error);
    if (tmp) {
        setenv("TMPDIR", oldTmp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    return started;
}

// Chromium and nginx for one test, in the test's own folder and HOME.
class ChromiumBackendTest : public TempDirTest, public ViewClient {
protected:
    // The order matters: a child process inherits the environment it is started with, so HOME, the
    // certificate database in it and SSL_CERT_FILE must be in place before Chromium starts, which
    // is why that comes last.
    void SetUp() override {
        TempDirTest::SetUp();
        oldHome_ = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", Dir().c_str(), 1);
        ASSERT_TRUE(testtls::WriteCertificates());
        const std::string db = "sql:" + Dir() + "/.pki/nssdb";
        ASSERT_EQ(system(("mkdir -p " + Dir() + "/.pki/nssdb").c_str()), 0);
        ASSERT_TRUE(testtls::Run({"certutil", "-d", db, "-N", "--empty-password"}));
        // The flags C,, trust the test authority for issuing TLS server certificates and for
        // nothing else. Without this entry the pages signed by it would be refused.
        ASSERT_TRUE(testtls::Run({"certutil", "-d", db, "-A", "-t", "C,,", "-n", "casino-test", "-i", "ca.pem"}));
        setenv("SSL_CERT_FILE", (Dir() + "/ca.pem").c_str(), 1);  // the probe's trust
        ASSERT_EQ(system(("mkdir -p " + Dir() + "/web").c_str()), 0);
        nginx_ = std::make_unique<testhttp::Nginx>(Dir() + "/web");
        ASSERT_TRUE(nginx_->Running());
        SetWebLog([](bool, const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });
        backend_ = std::make_unique<ChromiumBackend>();
        std::string error;
        ASSERT_TRUE(backend_->Start(error)) << error;
    }
    // Takes things down in the reverse order of use: the view before its backend, and both before
    // HOME and the folder they work in are given back.
    void TearDown() override {
        view_.reset();
        backend_.reset();
        nginx_.reset();
        unsetenv("SSL_CERT_FILE");
        setenv("HOME", oldHome_.c_str(), 1);
        TempDirTest::TearDown();
    }

    void Page(const std::string& name, const std::string& html) {
        testhttp::WriteText(Dir() + "/web/www/" + name, html);
    }
    std::string Url(const std::string& name) const { return nginx_->Url() + "/" + name; }

    // Pumps until done() holds; waits for the engine between pumps, at
    // most polls times.
    bool PumpUntil(const std::function<bool()>& done, int polls = 1500) {
        // Pumps first and then asks, so a condition that already holds returns without waiting.
        // Each wait lasts at most 20 ms, so the default 1500 rounds give up after about 30
        // seconds. Tests pass a condition that is always false and a few rounds to let late events
        // come in.
        for (int i = 0; i < polls; ++i) {
            backend_->Pump();
            if (done()) return true;
            pollfd p{backend_->Descriptor(), POLLIN, 0};
            // With no descriptor to watch, poll gets a count of 0 and simply sleeps for the 20 ms,
            // so the loop keeps its pace.
            poll(&p, p.fd >= 0 ? 1 : 0, 20);
        }
        return false;
    }
    ::testing::AssertionResult Open(const std::string& url, int width = 200, int height = 150,
                                    bool transparent = false) {
        // The new view is created before the assignment destroys the old one, so for a moment the
        // backend has both.
        view_ = backend_->CreateView(*this, ViewOptions{width, height, transparent, 30}, url);
        if (!view_) return ::testing::AssertionFailure() << "no view";
        // A load error also counts as the end of loading, so callers check loads_ or errors_
        // themselves. Both lists and created_ keep their contents between calls: a test opening a
        // second page must clear them first, or this returns at once on the old entries.
        if (!PumpUntil([&] { return created_ && (!loads_.empty() || !errors_.empty()); }))
            return ::testing::AssertionFailure() << "not loaded";
        return ::testing::AssertionSuccess() << Seen();
    }
    std::string Seen() const {
        std::string text;
        for (const std::string& s : loads_) text += "load " + s + "\n";
        for (const std::string& s : errors_) text += "error " + s + "\n";
        return text;
    }
    // The picture's pixel (0xAARRGGBB), 0 when there is none.
    uint32_t Pixel(int x, int y) const { return picture_.width ? picture_.At(x, y) : 0; }
    // Pumps until the picture's pixel is near that colour; saves the picture
    // as name.png when it never is.
    ::testing::AssertionResult PaintsAt(int x, int y, uint32_t colour, const std::string& name) {
        if (PumpUntil([&] { return Near(Pixel(x, y), colour); })) return ::testing::AssertionSuccess();
        if (picture_.width) testenv::WritePng(testenv::TestOutputDir() + "/" + name + ".png", picture_);
        char text[64];
        snprintf(text, sizeof text, "pixel %08x at %d,%d, not %08x", Pixel(x, y), x, y, colour);
        return ::testing::AssertionFailure() << text << " (the picture is in " << testenv::TestOutputDir() << "/"
                                             << name << ".png)";
    }
    // Compares blue, green and red and ignores alpha, allowing 12 steps a channel for lossy
    // frames: 0080FF and 0A7CF5 differ by 10, 4 and 10 and match. Pixel() returns 0 without a
    // picture, which counts as black here, so do not wait for black with it.
    static bool Near(uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 12) return false;
        }
        return true;
    }
    void Click(int x, int y) {
        // The pointer is moved there before the press, as a real mouse would be. The button is
        // listed as held for the press and no longer for the release.
        view_->SendMouseMove(MouseInput{x, y, 0}, false);
        view_->SendMouseClick(MouseInput{x, y, kLeftMouseButton}, MouseButton::Left, false, 1);
        view_->SendMouseClick(MouseInput{x, y, 0}, MouseButton::Left, true, 1);
    }

    // ViewClient
    void OnCreated() override { created_ = true; }
    void OnPaint(PaintKind, const uint8_t* pixels, int width, int height) override {
        // Rows follow one another without padding at four bytes a pixel, so a view 200 wide has a
        // stride of 800.
        picture_ = testenv::PictureOf(pixels, width, height, width * 4);
        ++paints_;
    }
    void OnPopupShow(bool) override {}
    void OnPopupSize(const Rect&) override {}
    void OnCursor(Cursor cursor) override { cursors_.push_back(cursor); }
    bool OnBeforeBrowse(const NavigationRequest& request) override {
        asked_.push_back(request);
        for (const std::string& element : request.postData) {
            if (element.find("deposit") != std::string::npos) return true;
        }
        return request.url.compare(0, 10, "message://") == 0;
    }
    void OnLoadEnd(const std::string& frame, const std::string& url, int status) override {
        loads_.push_back(frame + " " + std::to_string(status) + " " + url);
    }
    void OnLoadError(const std::string& frame, int code, const std::string& text, const std::string& url) override {
        errors_.push_back(frame + " " + std::to_string(code) + " " + text + " " + url);
    }
    void OnCertificateError(int code, const std::string& url, const CertificateRecord& certificate) override {
        certificateCode_ = code;
        certificateUrl_ = url;
        certificate_ = certificate;
        ++certificateErrors_;
    }
    bool OnQuotaRequest(const std::string&, int64_t) override { return false; }

    std::string oldHome_;
    std::unique_ptr<testhttp::Nginx> nginx_;
    std::unique_ptr<ChromiumBackend> backend_;
    std::unique_ptr<View> view_;
    bool created_ = false;
    testenv::Picture picture_;
    int paints_ = 0;
    std::vector<Cursor> cursors_;
    std::vector<NavigationRequest> asked_;
    std::vector<std::string> loads_;
    std::vector<std::string> errors_;
    int certificateErrors_ = 0;
    int certificateCode_ = 0;
    std::string certificateUrl_;
    CertificateRecord certificate_;
};

TEST_F(ChromiumBackendTest, APagePaintsItsColourAtTheCentre) {
    Page("blue.html", "<html><body style='margin:0;background:#0080ff'></body></html>");
    ASSERT_TRUE(Open(Url("blue.html")));
    ASSERT_FALSE(loads_.empty()) << Seen();
    EXPECT_EQ(loads_.front(), " 200 " + Url("blue.html"));
    // The view's first address is asked about like a later navigation, so tests that follow a link
    // or submit a form expect two entries.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].url, Url("blue.html"));
    // The load can end before the first picture comes, so the colour has to be waited for. 100,75
    // is the middle of the 200 by 150 view.
    const bool painted = PumpUntil([&] { return Near(Pixel(100, 75), 0xFF0080FF); });
    if (!painted && picture_.width) testenv::WritePng(testenv::TestOutputDir() + "/centre.png", picture_);
    EXPECT_TRUE(painted) << std::hex << Pixel(100, 75) << " (the picture is in " << testenv::TestOutputDir() << ")";
    EXPECT_EQ(picture_.width, 200);
    EXPECT_EQ(picture_.height, 150);
}

TEST_F(ChromiumBackendTest, TypedTextAndAClickReachThePage) {
    Page("form.html",
         "<html><body style='margin:0'><form action='/typed'><input name=q autofocus></form>"
         "<a href='/clicked.html' style='position:absolute;left:0;top:50px;width:200px;height:100px;"
         "display:block;background:red'>go</a></body></html>");
    Page("clicked.html", "<html><body>done</body></html>");
    ASSERT_TRUE(Open(Url("form.html")));
    // Focus need not have reached the field when the page has loaded (on a
    // busy machine autofocus can come a frame later): once the link shows,
    // the layout stands and a click on the field focuses it.
    ASSERT_TRUE(PaintsAt(100, 100, 0xFFFF0000, "form"));
    Click(10, 10);
    for (char c : std::string("abc")) {
        // Key down and key up take the key's code, which for letters is that of the capital: 'a'
        // gives 65. The character event in between carries the letter itself and is what puts text
        // into the field.
        view_->SendKey(KeyInput{KeyEventType::RawKeyDown, c - 'a' + 'A', 0, false, 0});
        view_->SendKey(KeyInput{KeyEventType::Char, c, 0, false, 0});
        view_->SendKey(KeyInput{KeyEventType::KeyUp, c - 'a' + 'A', 0, false, 0});
    }
    view_->SendKey(KeyInput{KeyEventType::RawKeyDown, 13, 0, false, 0});
    view_->SendKey(KeyInput{KeyEventType::Char, 13, 0, false, 0});
    view_->SendKey(KeyInput{KeyEventType::KeyUp, 13, 0, false, 0});
    // The space after abc ends the address in the access log, so a longer or repeated text would
    // not match.
    ASSERT_TRUE(PumpUntil([&] { return nginx_->AccessLog().find("GET /typed?q=abc ") != std::string::npos; }))
        << nginx_->AccessLog();

    // Without this reset Open would see the first view as created and loaded, and return before
    // the second one is.
    created_ = false;
    loads_.clear();
    paints_ = 0;
    ASSERT_TRUE(Open(Url("form.html")));
    ASSERT_TRUE(PaintsAt(100, 100, 0xFFFF0000, "link"));
    loads_.clear();
    Click(100, 100);
    const std::string clicked = " 200 " + Url("clicked.html");
    ASSERT_TRUE(PumpUntil([&] { return std::find(loads_.begin(), loads_.end(), clicked) != loads_.end(); }))
        << Seen() << nginx_->AccessLog();
    // frameUrl names the page the link stands on, not the page it leads to.
    EXPECT_EQ(asked_.back().frameUrl, Url("form.html"));
    EXPECT_NE(nginx_->AccessLog().find("GET /clicked.html "), std::string::npos);
}

TEST_F(ChromiumBackendTest, APostHoldingDepositIsAskedWithItsDataAndCancelled) {
    Page("pay.html",
         "<html><body><form id=f method=post action='/pay'><input name=what value=deposit>"
         "<input name=n value=5></form><script>document.getElementById('f').submit()</script></body></html>");
    ASSERT_TRUE(Open(Url("pay.html")));
    // Open may return as soon as pay.html itself has loaded; the error of the cancelled submission
    // can come after that.
    ASSERT_TRUE(PumpUntil([&] { return !errors_.empty(); }));
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1].url, Url("pay"));
    EXPECT_EQ(asked_[1].frameUrl, Url("pay.html"));
    // The form's body arrives as one element, already encoded, and the deposit search in
    // OnBeforeBrowse works on this text.
    EXPECT_EQ(asked_[1].postData, std::vector<std::string>{"what=deposit&n=5"});
    EXPECT_EQ(errors_[0], " -3 net::ERR_ABORTED " + Url("pay"));
    // The request was stopped before it left Chromium, so the server must not have seen it. An
    // error reported to the client alone would not prove that.
    EXPECT_EQ(nginx_->AccessLog().find("POST"), std::string::npos) << nginx_->AccessLog();
}

TEST_F(ChromiumBackendTest, NotFoundEndsTheLoadAndARefusedPortFailsIt) {
    ASSERT_TRUE(Open(Url("missing.html")));
    ASSERT_FALSE(loads_.empty()) << Seen();
    // A 404 is an answer like others: the load ends with its status and counts as no load error.
    // Only a connection that fails, as below, gives one.
    EXPECT_EQ(loads_.front(), " 404 " + Url("missing.html"));
    const std::string refused = "http://127.0.0.1:" + std::to_string(testhttp::FreePort()) + "/";
    loads_.clear();
    ASSERT_TRUE(Open(refused));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], " -102 net::ERR_CONNECTION_REFUSED " + refused);
    EXPECT_TRUE(loads_.empty());
}

TEST_F(ChromiumBackendTest, RefusedCertificatesShowWhatTheServerHolds) {
    struct Case {
        const char* certificate;
        int code;
        uint32_t status;
        const char* subject;
        const char* issuer;
    };
    // The first certificate is its own issuer and so has no trusted authority. The second is
    // signed by the trusted test authority but made out to another name, so only the name is at
    // fault.
    for (const Case& k : {Case{"self.pem", -202, kCertAuthorityInvalid, "127.0.0.1", "127.0.0.1"},
                          Case{"wrong.pem", -200, kCertCommonNameInvalid, "Casino Server", "Casino Test CA"}}) {
        ASSERT_EQ(system(("mkdir -p " + Dir() + "/tls").c_str()), 0);
        testhttp::Nginx tls(Dir() + "/tls", "", {Dir() + "/" + k.certificate, Dir() + "/server.key"});
        ASSERT_TRUE(tls.Running());
        certificateErrors_ = 0;
        errors_.clear();
        // Open is not used here: a refused certificate is reported through OnCertificateError only
        // and adds to neither loads_ nor errors_, so Open would wait until its limit and fail.
        view_ = backend_->CreateView(*this, ViewOptions{200, 150, false, 30}, tls.Url() + "/");
        ASSERT_TRUE(PumpUntil([&] { return certificateErrors_ > 0; })) << k.certificate;
        // Up to five more rounds give a second report, or a load error for the same failure, the
        // chance to show before both are ruled out.
        PumpUntil([] { return false; }, 5);
        EXPECT_EQ(certificateErrors_, 1) << k.certificate;
        EXPECT_TRUE(errors_.empty()) << k.certificate;
        EXPECT_EQ(certificateCode_, k.code) << k.certificate;
        EXPECT_EQ(certificateUrl_, tls.Url() + "/") << k.certificate;
        EXPECT_EQ(certificate_.status, k.status) << k.certificate;
        EXPECT_EQ(certificate_.subject, k.subject) << k.certificate;
        EXPECT_EQ(certificate_.issuer, k.issuer) << k.certificate;
        // The server sends its own certificate alone, so the chain has one entry even for the one
        // signed by the authority.
        ASSERT_EQ(certificate_.derChain.size(), 1u) << k.certificate;
        const std::string pem = testenv::ReadFile(Dir() + "/" + k.certificate);
        // The PEM text must equal the file byte for byte, line breaks included.
        EXPECT_EQ(std::string(certificate_.pemChain[0].begin(), certificate_.pemChain[0].end()), pem);
    }
}

// The probe on its own: a name looked up, a trusted chain, a refused port.
TEST_F(ChromiumBackendTest, TheProbeReadsATrustedServerByNameAndFailsOnARefusedPort) {
    ASSERT_EQ(system(("mkdir -p " + Dir() + "/tls").c_str()), 0);
    testhttp::Nginx tls(Dir() + "/tls", "", {Dir() + "/good.pem", Dir() + "/server.key"});
    ASSERT_TRUE(tls.Running());
    auto run = [](CertificateProbe& probe) {
        CertificateProbe::State state = CertificateProbe::State::Running;
        // The probe does its work in steps and does not block, so it is stepped every 10 ms, for
        // about five seconds at most. One that does not finish comes back as Running and fails the
        // comparison.
        for (int i = 0; i < 500 && state == CertificateProbe::State::Running; ++i) {
            state = probe.Step();
            if (state == CertificateProbe::State::Running) poll(nullptr, 0, 10);
        }
        return state;
    };
    CertificateProbe probe;
    // Going by name makes the probe look the address up first. Status 0 below means that both the
    // authority and the name localhost were accepted.
    probe.Start("localhost", tls.Port(), 10000);
    ASSERT_EQ(run(probe), CertificateProbe::State::Done) << probe.Error();
    EXPECT_EQ(probe.Record().status, 0u);
    EXPECT_EQ(probe.Record().subject, "Casino Server");
    EXPECT_EQ(probe.Record().issuer, "Casino Test CA");
    EXPECT_GE(probe.Record().validStart.year, 2026);

    CertificateProbe refused;
    refused.Start("127.0.0.1", testhttp::FreePort(), 10000);
    EXPECT_EQ(run(refused), CertificateProbe::State::Failed);
    EXPECT_NE(refused.Error().find("can't connect"), std::string::npos) << refused.Error();
}

TEST_F(ChromiumBackendTest, AMessageLinkIsAskedOnce) {
    ASSERT_TRUE(
        Open("data:text/html,<body style='margin:0'><a href='message://open?game=7' "
             "style='display:block;width:200px;height:150px'>x</a></body>"));
    // The link can be hit only when the page is laid out, and the first paint shows that it is.
    ASSERT_TRUE(PumpUntil([&] { return paints_ > 0; }));
    EXPECT_TRUE(asked_.empty()) << "data: addresses are not asked";
    Click(100, 75);
    ASSERT_TRUE(PumpUntil([&] { return !asked_.empty(); }));
    // Waits a little longer for a second question about the same click, which would break the
    // count of one.
    PumpUntil([] { return false; }, 10);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].url, "message://open?game=7");
    EXPECT_EQ(asked_[0].frame, kMainFrame);
}

TEST_F(ChromiumBackendTest, ANewWindowIsAskedAndLoadsInTheMainFrame) {
    Page("opener.html",
         "<html><body style='margin:0'><a href='/opened.html' target=_blank "
         "style='display:block;width:200px;height:150px'>x</a></body></html>");
    Page("opened.html", "<html><body>opened</body></html>");
    ASSERT_TRUE(Open(Url("opener.html")));
    ASSERT_TRUE(PumpUntil([&] { return paints_ > 0; }));
    // Drops the opener's own load, so that the next entry must be the page the link leads to.
    loads_.clear();
    Click(100, 75);
    ASSERT_TRUE(PumpUntil([&] { return !loads_.empty(); })) << Seen();
    PumpUntil([] { return false; }, 10);
    EXPECT_EQ(loads_[0], " 200 " + Url("opened.html"));
    // One question for the opener and one for the new window. Loading the address in the main
    // frame afterwards must not ask the client again.
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(asked_[1].newWindow);
    EXPECT_EQ(asked_[1].url, Url("opened.html"));
    EXPECT_EQ(asked_[1].frameUrl, Url("opener.html"));
    // The window itself was closed before it fetched anything.
    const std::string log = nginx_->AccessLog();
    const size_t first = log.find("GET /opened.html ");
    ASSERT_NE(first, std::string::npos) << log;
    // The page is fetched once, by the main frame. A second line in the log would mean the new
    // window had got as far as loading it too.
    EXPECT_EQ(log.find("GET /opened.html ", first + 1), std::string::npos) << log;
}

TEST_F(ChromiumBackendTest, AKilledChromiumFailsItsViewsAndANewViewStartsAnother) {
    Page("blue.html", "<html><body style='margin:0;background:#0080ff'></body></html>");
    ASSERT_TRUE(Open(Url("blue.html")));
    const unsigned long first = backend_->Process();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(platform::KillProcess(first));
    ASSERT_TRUE(PumpUntil([&] { return !errors_.empty(); }));
    EXPECT_EQ(errors_[0], " -2 net::ERR_FAILED " + Url("blue.html"));
    // What the killed one had started went with it.
    EXPECT_EQ(leftovers::LiveProcesses("", static_cast<pid_t>(first)), std::vector<pid_t>{});
    view_->LoadUrl(kMainFrame, Url("blue.html"));  // does nothing now
    // Cleared so that Open waits for the new view and the checks below do not see the failed one's
    // entries.
    created_ = false;
    loads_.clear();
    errors_.clear();
    paints_ = 0;
    ASSERT_TRUE(Open(Url("blue.html")));
    EXPECT_NE(backend_->Process(), first);
    ASSERT_FALSE(loads_.empty()) << Seen();
    EXPECT_EQ(loads_.front(), " 200 " + Url("blue.html"));
    EXPECT_TRUE(PumpUntil([&] { return Near(Pixel(100, 75), 0xFF0080FF); }));
}

// Debian's command is a script that starts the real Chromium without exec:
// a shut-down ends the script, Chromium and every helper it started before
// the profile folder goes, and leaves neither behind.
TEST_F(ChromiumBackendTest, AShutDownEndsEveryChromiumProcessAndRemovesTheProfile) {
    // Ends the backend that SetUp started, so that the one measured here makes its profile in a
    // folder of its own that can be listed.
    backend_->Shutdown();
    const std::string folder = Dir() + "/tmp";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    backend_ = std::make_unique<ChromiumBackend>();
    std::string error;
    ASSERT_TRUE(StartWithProfileIn(*backend_, folder, error)) << error;
    const std::vector<std::string> profiles = leftovers::Entries(folder, "casino-chromium-");
    ASSERT_EQ(profiles.size(), 1u);
    const std::string profile = folder + "/" + profiles[0];
    Page("blue.html", "<html><body style='margin:0;background:#0080ff'></body></html>");
    ASSERT_TRUE(Open(Url("blue.html")));
    // Kept before the shut-down, since the group must still be searched when its leader is gone.
    const auto group = static_cast<pid_t>(backend_->Process());
    // The script, Chromium and its helpers (a renderer at least).
    EXPECT_GE(leftovers::LiveProcesses(profile).size(), 2u);
    EXPECT_GE(leftovers::LiveProcesses("", group).size(), 3u);

    backend_->Shutdown();
    // Looked for both by profile folder and by process group, so that a helper which can be found
    // in only one of the two ways is noticed as well.
    EXPECT_EQ(leftovers::LiveProcesses(profile), std::vector<pid_t>{});
    EXPECT_EQ(leftovers::LiveProcesses("", group), std::vector<pid_t>{});
    EXPECT_EQ(leftovers::Entries(folder, "casino-chromium-"), std::vector<std::string>{});
}

class ChromiumProfileTest : public TempDirTest {};

// When Chromium's processes could not be ended (here: its leader was
// collected elsewhere while a helper of its runs on, which is then never
// signalled) the profile folder stays where the helper may still write,
// and the log says so.
TEST_F(ChromiumProfileTest, AProfileStaysWhileAProcessOfChromiumsMayRun) {
    const std::string folder = Dir() + "/tmp";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // Stands in for Chromium: it leaves a sleep behind, writes that process's id to a file and
    // exits, so that the leader ends while a helper lives on.
    testenv::WriteFile("chromium", "#!/bin/sh\nsleep 60 &\necho $! > pid\nexit 0\n");
    ASSERT_EQ(chmod("chromium", 0755), 0);
    ChromiumOptions options;
    options.program = Dir() + "/chromium";
    ChromiumBackend backend(options);
    std::string error;
    ASSERT_TRUE(StartWithProfileIn(backend, folder, error)) << error;
    const auto helper = static_cast<pid_t>(testenv::AwaitPidFile("pid"));
    ASSERT_GT(helper, 0);
    const auto leader = static_cast<pid_t>(backend.Process());
    // Collecting the leader here takes its exit status from the backend. From then on its number
    // no longer surely names Chromium's processes.
    ASSERT_EQ(waitpid(leader, nullptr, 0), leader);
    const std::vector<std::string> profiles = leftovers::Entries(folder, "casino-chromium-");
    ASSERT_EQ(profiles.size(), 1u);

    std::string log;
    SetWebLog([&](bool, const std::string& line) { log += line + "\n"; });
    backend.Shutdown();
    // The log function refers to the local string, which is destroyed before the backend. It is
    // taken out first, so that nothing the backend does at its end writes to a string that is
    // gone.
    SetWebLog(nullptr);
    EXPECT_EQ(leftovers::Entries(folder, "casino-chromium-"), profiles);
    EXPECT_NE(log.find("ChromiumBackend: left the profile folder " + folder + "/" + profiles[0] +
                       ": Chromium's processes may still write there\n"),
              std::string::npos)
        << log;
    // The backend has left the helper alone on purpose, so the test ends it; otherwise it would
    // sleep on for the rest of its minute.
    kill(helper, SIGKILL);
}

// The page's own process killed: the view reports the load error, and the
// page the client then shows comes up in a new process.
TEST_F(ChromiumBackendTest, APageWhoseProcessDiedShowsTheNextPage) {
    Page("blue.html", "<html><body style='margin:0;background:#0080ff'></body></html>");
    ASSERT_TRUE(Open(Url("blue.html")));
    ASSERT_TRUE(PaintsAt(100, 75, 0xFF0080FF, "before"));
    // Chromium's renderers: processes below it with --type=renderer.
    auto parentOf = [](pid_t pid) {
        const std::string stat = testenv::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The name in parentheses may itself contain spaces and brackets, so the last closing
        // bracket is searched for.
        const size_t close = stat.rfind(')');
        // Four characters on, past the bracket, a space, the state letter and a space, stands the
        // parent's id: "42 (chrome) S 17" gives 17. A process that has ended meanwhile has no text
        // and gives 0, which ends the climb below.
        return close == std::string::npos ? 0 : atoi(stat.c_str() + close + 4);
    };
    int killed = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Entries of /proc that are not processes have names that are not numbers; atoi gives 0
        // for them and they are skipped.
        const pid_t pid = atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        std::string command = testenv::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (command.find("--type=renderer") == std::string::npos) continue;
        // Renderers need not be direct children of the process the backend started, so the parents
        // are followed upwards. Reaching 1 or 0 means the renderer belongs to some other Chromium
        // on the machine and must be left alone.
        pid_t up = parentOf(pid);
        while (up > 1 && up != pid_t(backend_->Process())) up = parentOf(up);
        if (up > 1 && kill(pid, SIGKILL) == 0) ++killed;
    }
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(PumpUntil([&] { return !errors_.empty(); }));
    EXPECT_EQ(errors_[0], " -2 net::ERR_FAILED " + Url("blue.html"));
    loads_.clear();
    view_->LoadString(kMainFrame, "<html><body style='margin:0;background:#00ff00'></body></html>", Url("blue.html"));
    EXPECT_TRUE(PaintsAt(100, 75, 0xFF00FF00, "after"));
    // Exactly one load is reported: the blank page used to get the new process must not appear.
    EXPECT_EQ(loads_, std::vector<std::string>{" 200 " + Url("blue.html")});
}

// Drop-down lists open inside the page: the list is in the view's picture
// and a click on an option chooses it.
TEST_F(ChromiumBackendTest, ADropDownListOpensInThePictureAndTakesAChoice) {
    Page("list.html",
         "<html><body style='margin:0'><select id=s style='position:absolute;left:10px;top:10px;width:120px'>"
         "<option style='background:#0080ff'>one<option style='background:#804000'>two"
         "<option style='background:#0080ff'>three</select>"
         "<script>s.onchange = () => { document.body.style.background = s.value == 'two' ? '#00ff00' : 'red' }"
         "</script></body></html>");
    ASSERT_TRUE(Open(Url("list.html")));
    ASSERT_TRUE(PumpUntil([&] { return paints_ > 0; }));
    // The point is below the closed field and still white, so the blue found there after the click
    // can only come from the opened list.
    EXPECT_TRUE(Near(Pixel(110, 50), 0xFFFFFFFF));
    Click(40, 20);
    ASSERT_TRUE(PaintsAt(110, 50, 0xFF0080FF, "list-open"));
    int second = 0;  // the second option's row, by its colour
    // Looks down one column for the first row in the second option's colour, as the rows' height
    // depends on the fonts. Four pixels are added to click inside the row and not on its edge: a
    // row found at 60 is clicked at 64.
    for (int y = 30; y < 150 && !second; ++y) {
        if (Near(Pixel(110, y), 0xFF804000)) second = y + 4;
    }
    ASSERT_GT(second, 0);
    Click(110, second);
    // The corner lies away from the list. Green means that the page got the value two; another
    // choice would have turned it red.
    EXPECT_TRUE(PaintsAt(180, 140, 0xFF00FF00, "list-chosen"));
}

// A transparent view: what the page leaves without background stays
// transparent in the picture, what it paints is opaque.
TEST_F(ChromiumBackendTest, ATransparentViewKeepsThePagesAlpha) {
    Page("clear.html",
         "<html><body style='margin:0;background:transparent'>"
         "<div style='width:100px;height:150px;background:#ff0000'></div></body></html>");
    ASSERT_TRUE(Open(Url("clear.html"), 200, 150, true));
    // Both pixels are compared exactly and in the same picture. The red one is needed for the
    // other to mean something, since Pixel() gives 0, and so alpha 0, while there is no picture.
    const bool painted = PumpUntil([&] { return Pixel(50, 75) == 0xFFFF0000 && (Pixel(150, 75) >> 24) == 0; });
    if (!painted && picture_.width) testenv::WritePng(testenv::TestOutputDir() + "/transparent.png", picture_);
    EXPECT_TRUE(painted) << std::hex << Pixel(50, 75) << " " << Pixel(150, 75) << " (the picture is in "
                         << testenv::TestOutputDir() << ")";
}

// The pointer's cursor over the page's parts, the focus leaving and coming
// back, and a button held when the view loses the mouse.
TEST_F(ChromiumBackendTest, CursorFocusAndLostCaptureReachThePage) {
    Page("parts.html",
         "<html><head><style>input { background: red } input:focus { background: #00ff00 }</style></head>"
         "<body style='margin:0'>"
         "<a href='#' style='position:absolute;left:0;top:0;width:100px;height:50px'></a>"
         "<div style='position:absolute;left:100px;top:0;width:100px;height:50px;cursor:wait'></div>"
         "<input autofocus style='position:absolute;left:0;top:50px;width:100px;height:50px;border:0'>"
         "<div id=b style='position:absolute;left:100px;top:50px;width:100px;height:50px;background:#0080ff'></div>"
         "<script>b.onclick = () => { b.style.background = 'red' };"
         " document.onmouseup = () => { document.body.style.background = '#ffff00' };</script></body></html>");
    ASSERT_TRUE(Open(Url("parts.html")));
    struct Case {
        int x, y;
        Cursor cursor;
    };
    for (const Case& k : {Case{50, 25, Cursor::Hand}, Case{150, 25, Cursor::Wait}, Case{50, 75, Cursor::IBeam},
                          Case{150, 125, Cursor::Arrow}}) {
        view_->SendMouseMove(MouseInput{k.x, k.y, 0}, false);
        // Only the latest cursor counts, because others may be reported on the way to it.
        EXPECT_TRUE(PumpUntil([&] { return !cursors_.empty() && cursors_.back() == k.cursor; }))
            << k.x << "," << k.y << " gave " << (cursors_.empty() ? -1 : int(cursors_.back()));
    }

    // The field is green only while it has the focus, so its colour shows what the page itself
    // believes about it.
    ASSERT_TRUE(PaintsAt(50, 75, 0xFF00FF00, "focused"));
    view_->SendFocus(false);
    EXPECT_TRUE(PaintsAt(50, 75, 0xFFFF0000, "unfocused"));
    view_->SendFocus(true);
    EXPECT_TRUE(PaintsAt(50, 75, 0xFF00FF00, "focused-again"));

    view_->SendMouseMove(MouseInput{150, 75, 0}, false);
    view_->SendMouseClick(MouseInput{150, 75, kLeftMouseButton}, MouseButton::Left, false, 1);
    view_->SendCaptureLost();
    // Yellow comes from the document's mouseup handler, so the page did hear that the button went
    // up after the view lost the mouse.
    EXPECT_TRUE(PaintsAt(150, 125, 0xFFFFFF00, "capture-lost"));
    // A click would follow the release, so a few more rounds pass before the box is checked: it
    // must still be blue, because the button went up outside it.
    PumpUntil([] { return false; }, 10);
    EXPECT_TRUE(Near(Pixel(150, 75), 0xFF0080FF)) << "no click: " << std::hex << Pixel(150, 75);
}

}  // namespace
