// The message exchange with an outside process: the inbound block turned
// into internal messages, the outbound block's layout, its queue and the
// keep-alive, driven by the frame timers on the manual clock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/timer.h"
#include "lobbykit/browser/messageallowlist.h"
#include "lobbykit/external/externalmessages.h"
#include "platform/namedobjects.h"
#include "platform/shm.h"
#include "tests/platform/peers.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/support/testenv.h"

namespace {

using common::ExternalMessages;

// The outside process's end: both blocks and both events, opened by name.
struct OutsidePeer {
    // Declared before the views, so that the views, destroyed in reverse order, go before the
    // blocks they map.
    std::unique_ptr<platform::SharedMemory> inBlock, outBlock;
    std::unique_ptr<platform::SharedView> in, out;
    std::unique_ptr<platform::NamedEvent> inEvent, outEvent;

    // Opens what exists and creates nothing, so ExternalMessages must be initialised first; false
    // when an object is missing or a block cannot be mapped.
    bool Open() {
        inBlock = platform::SharedMemory::Open(ExternalMessages::kInboundBlockName);
        outBlock = platform::SharedMemory::Open(ExternalMessages::kOutboundBlockName);
        inEvent = platform::NamedEvent::Open(ExternalMessages::kInboundEventName);
        outEvent = platform::NamedEvent::Open(ExternalMessages::kOutboundEventName);
        if (!inBlock || !outBlock || !inEvent || !outEvent) return false;
        in = inBlock->Map(0, ExternalMessages::kBlockSize);
        out = outBlock->Map(0, ExternalMessages::kBlockSize);
        return in && out;
    }
    // The text must be in place before the event is set, because the reader looks at the block
    // once it sees the event. Longer text is cut at the block's size, and text that fills the
    // block gets no ending zero.
    void Write(const std::string& text) {
        std::memcpy(in->Data(), text.data(), std::min(text.size(), ExternalMessages::kBlockSize));
        if (text.size() < ExternalMessages::kBlockSize) in->Data()[text.size()] = 0;
        inEvent->Set();
    }
    // Reads up to the first zero; an empty result means that the entry is free.
    std::string Text(int k) const {
        return reinterpret_cast<const char*>(out->Data() + ExternalMessages::TextOffset(k));
    }
    // Returns the whole field with its zero bytes, so that comparisons cover the padding too.
    std::string Time(int k) const {
        return std::string(reinterpret_cast<const char*>(out->Data() + ExternalMessages::TimeOffset(k)),
                           ExternalMessages::kTimeSize);
    }
    // Zeroing the first byte of the text is how the outside process marks an entry as taken; the
    // time is left as it was.
    void Take(int k) { out->Data()[ExternalMessages::TextOffset(k)] = 0; }
    void TakeAll() {
        for (int k = 0; k < ExternalMessages::kEntries; ++k) Take(k);
    }
};

using testmsg::Sniffer;

// The length is given because a plain literal would end at its first zero. 1700000000 seconds are
// 19675 whole days and 80000 seconds, which is 22:13:20.
const std::string kTimeOfWall = std::string("22:13:20\0\0\0", 11);  // 1700000000 in UTC

class ExternalMessagesTest : public FoundationTest {
protected:
    // The order matters: the runtime folder and the marker file must be there before Init, and the
    // peer can open the objects only after it.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The objects live in a folder of this test only.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = runtime ? runtime : "";
        hadRuntime_ = runtime != nullptr;
        ASSERT_EQ(mkdir("run", 0700), 0);
        setenv("XDG_RUNTIME_DIR", (Dir() + "/run").c_str(), 1);
        const char* tz = std::getenv("TZ");
        oldTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        // The time text in the block follows the local zone, so the zone is fixed to make
        // kTimeOfWall hold on every machine.
        setenv("TZ", "UTC", 1);
        tzset();

        // The list is a singleton and may hold names from earlier tests; here "Name" is the one
        // name put back.
        common::MessageAllowList::Instance().Clear();
        common::MessageAllowList::Instance().Allow("Name");
        testenv::WriteFile("extmess.cas", "");
        ASSERT_TRUE(ExternalMessages::Instance().Init());
        ASSERT_TRUE(peer.Open());
        Drain();
        Frame(0);  // the timers start now
    }
    void TearDown() override {
        // Drained while the object is still initialised and the peer still mapped; the environment
        // is restored after Exit.
        Drain();
        ExternalMessages::Instance().Exit();
        common::MessageAllowList::Instance().Clear();
        if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1); else unsetenv("TZ");
        tzset();
        FoundationTest::TearDown();
    }
    // What is queued from earlier tests (the singleton sniffs every
    // message) goes out and is taken.
    void Drain() {
        // TearDown also runs when an assertion stopped SetUp before the peer was open.
        if (!peer.out) return;
        // Messages still waiting in the coordinator go out first, since delivering them can add to
        // the outbound queue.
        msgcoord::Coordinator::Instance().ProcessQueue();
        // The handler is called directly, without moving the clock. Each pass frees every entry,
        // so the next can write up to ten more: a full queue of 500 needs about 50 passes.
        while (ExternalMessages::Instance().QueuedCount() > 0) {
            ExternalMessages::Instance().TimerHandler(ExternalMessages::kReadPeriod, 0, false);
            peer.TakeAll();
        }
        // A signal left over from here would satisfy a later check of the event.
        peer.outEvent->TestAndReset();
    }
    // One frame ms milliseconds after the last, then the messages it sent.
    void Frame(uint64_t ms) {
        // The clock moves first, then the tick is taken afresh, so that the timers see the new
        // time. The queue comes last: it delivers what the timers have just sent, within the same
        // frame.
        clock.Advance(ms);
        Tick refresh(true);
        xUpdateObjTimers();
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // Delivers the message at once, which puts it in the outbound queue; the block itself is not
    // written until a frame runs the timer.
    static void Send(const std::string& name, const std::vector<std::string>& arguments = {}) {
        msgcoord::Message m(name);
        for (const std::string& a : arguments) m.AddArgument(a);
        msgcoord::Coordinator::Instance().SendAsync(m);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }

    OutsidePeer peer;

private:
    std::string oldRuntime_, oldTz_;
    // The flags tell a variable that was unset from one that was set but empty.
    bool hadRuntime_ = false, hadTz_ = false;
};

TEST_F(ExternalMessagesTest, InboundLinesBecomeAllowedMessages) {
    struct Case {
        std::string text;
        const char* sent;
    };
    // A space ends an argument and three underscores stand for one space, so six give two. "Name "
    // has one empty argument, "Name" has none. After a double space the rest, " b c", arrives as
    // one argument. A leading space leaves no name, and the last two names are not on the allow
    // list.
    for (const Case& k : {
             Case{"Name a___b c", "Name|a b|c"},
             Case{"Name a  b c", "Name|a| b c"},
             Case{"Name ______", "Name|  "},
             Case{"Name", "Name"},
             Case{"Name ", "Name|"},
             Case{"", ""},
             Case{" Name", ""},
             Case{"Other x", ""},
             Case{"Mouse.Click 1 2", ""},
         }) {
        Sniffer sniffer;
        peer.Write(k.text);
        Frame(1);
        std::string seen;
        for (const std::string& s : sniffer.seen) seen += s;
        EXPECT_EQ(seen, k.sent) << k.text;
        EXPECT_EQ(peer.in->Data()[0], 0) << "the block is cleared after reading";
        // The object also picks up the messages it has just sent inside, so they are cleared from
        // its outbound queue before the next case.
        Drain();
    }
    // Without the event nothing is read.
    Sniffer sniffer;
    // Copies the text with its zero but bypasses Write, which would set the event.
    std::memcpy(peer.in->Data(), "Name", 5);
    Frame(1);
    EXPECT_TRUE(sniffer.seen.empty());
    EXPECT_EQ(peer.in->Data()[0], 'N');
    peer.in->Data()[0] = 0;

    // A refused name is logged once.
    peer.Write("Other y");
    Frame(1);
    const std::string log = testenv::ReadFile("logs/log.txt");
    const std::string line = "message 'Other' from an outside process refused";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // "Other x" in the loop above was already refused, so "Other y" is the second refusal of that
    // name and must add no line.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

TEST_F(ExternalMessagesTest, FullInboundBlockWithoutZeroReadsAllButTheLastByte) {
    Sniffer sniffer;
    // "Name " is five bytes, so the text fills the block exactly and Write adds no zero.
    std::string text = "Name " + std::string(ExternalMessages::kBlockSize - 5, 'x');
    ASSERT_EQ(text.size(), ExternalMessages::kBlockSize);
    peer.Write(text);
    Frame(1);
    ASSERT_EQ(sniffer.seen.size(), 1u);
    // The last byte is given up for the ending zero: the block's size less five for "Name " and
    // one for that byte.
    EXPECT_EQ(sniffer.seen[0], "Name|" + std::string(ExternalMessages::kBlockSize - 6, 'x'));
}

TEST_F(ExternalMessagesTest, OutboundBlockLayout) {
    Send("A", {"x", "a b"});
    Send("B");
    Send("C", {std::string(600, 'c')});
    Frame(1);
    const unsigned char* out = peer.out->Data();
    // Entry 0 stands alone at the front: 512 bytes of text, a four-byte number, then 11 bytes of
    // time. The other nine texts start at 512 + 4 + 11 = 527, and their times follow at 527 + 9 *
    // 512 = 5135.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), 8), std::string("A x a b\0", 8));
    // The number of messages written, lowest byte first.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 512), 4), std::string("\3\0\0\0", 4));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 516), 11), kTimeOfWall);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 527), 2), std::string("B\0", 2));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 5135), 11), kTimeOfWall);
    // The 600-character argument is cut so that the text and its zero fit in 512 bytes.
    EXPECT_EQ(peer.Text(2), "C " + std::string(509, 'c')) << "511 characters";
    EXPECT_EQ(out[1039 + 511], 0);
    EXPECT_EQ(peer.Time(2), kTimeOfWall);
    // Entry 1's time takes 11 bytes from 5135, so entry 2's starts at 5146, with the first digit
    // of 22:13:20.
    EXPECT_EQ(out[5146], '2') << "entry 2's time";
    EXPECT_EQ(peer.Text(3), "");
    EXPECT_TRUE(peer.outEvent->TestAndReset());
    EXPECT_EQ(ExternalMessages::Instance().QueuedCount(), 0u);
}

TEST_F(ExternalMessagesTest, EntryZeroTakenFirstThenEntriesMoveUp) {
    // One message more than the ten entries can hold, so M10 has to wait in the queue.
    for (int i = 0; i < 11; ++i) Send("M" + std::to_string(i));
    Frame(1);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(peer.Text(k), "M" + std::to_string(k));
    EXPECT_EQ(ExternalMessages::Instance().QueuedCount(), 1u);
    EXPECT_TRUE(peer.outEvent->TestAndReset());

    // Entry 0 not taken: nothing is written, the event is set again.
    Frame(1);
    EXPECT_EQ(peer.Text(0), "M0");
    EXPECT_EQ(ExternalMessages::Instance().QueuedCount(), 1u);
    EXPECT_TRUE(peer.outEvent->TestAndReset());

    // Entry 0 taken, entry 1 not: every entry moves up one place and the
    // free entry 9 takes the queued message; the number is left alone.
    peer.Take(0);
    // Zeroed here so that the check below would show it if moving the entries wrote the number
    // again.
    std::memset(peer.out->Data() + 512, 0, 4);
    Frame(1);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(peer.Text(k), "M" + std::to_string(k + 1));
    EXPECT_EQ(peer.Text(9), "M10");
    EXPECT_EQ(peer.Time(0), kTimeOfWall);
    EXPECT_EQ(peer.out->Data()[512], 0);
    EXPECT_EQ(ExternalMessages::Instance().QueuedCount(), 0u);
}

TEST_F(ExternalMessagesTest, QueueKeepsTheNewest500) {
    // The 501st message pushes out the oldest, Q0, so the block starts with Q1.
    for (int i = 0; i < 501; ++i) Send("Q" + std::to_string(i));
    EXPECT_EQ(ExternalMessages::Instance().QueuedCount(), 500u);
    Frame(1);
    EXPECT_EQ(peer.Text(0), "Q1");
}

TEST_F(ExternalMessagesTest, KeepAliveWhenNothingIsQueued) {
    // Counted from the zero-length frame in SetUp, 956 ms are still too early and the 957th brings
    // the keep-alive. Steps of 1 ms give the read timer its turn all the way.
    for (int i = 0; i < 956; ++i) Frame(1);
    EXPECT_EQ(peer.Text(0), "") << "the 1 ms timer writes nothing while idle";
    EXPECT_FALSE(peer.outEvent->TestAndReset());
    Frame(1);
    EXPECT_EQ(peer.Text(0), "keepAlive");
    // A keep-alive carries a zero time, not the wall clock's.
    EXPECT_EQ(peer.Time(0), std::string("00:00:00\0\0\0", 11));
    EXPECT_TRUE(peer.outEvent->TestAndReset());
}

TEST_F(ExternalMessagesTest, IgnoredNamesAndCloseDown) {
    Send("ExtMessages.AddIgnore", {"Secret", "Hidden"});
    Send("Secret", {"pw"});
    Send("Hidden");
    Send("Shown");
    Frame(1);
    // Neither the ignored messages nor the request to ignore them reaches the block, so "Shown" is
    // the first entry.
    EXPECT_EQ(peer.Text(0), "Shown");
    EXPECT_EQ(peer.Text(1), "");

    // Obeyed although SetUp put only "Name" on the allow list.
    peer.Write("ExtMessages.CloseDown");
    Frame(1);
    EXPECT_FALSE(ExternalMessages::Instance().IsInitialised());
    EXPECT_TRUE(ExternalMessages::Instance().Init());
}

TEST_F(ExternalMessagesTest, PeerProcessExchangesMessages) {
    // Runs in the child process; the exit code from 1 to 4 tells which step failed.
    peers::Child child([](peers::Child& self) {
        OutsidePeer other;
        if (!other.Open()) return 1;
        other.Write("Name from___child");
        self.Send('w');
        if (self.Receive() != 'r') return 2;
        if (!other.outEvent->TestAndReset()) return 3;
        return other.Text(0) == "Name from child" ? 0 : 4;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'w');
    Sniffer sniffer;
    // The first frame reads the child's text and sends it inside, where it is also queued for the
    // way out; the second writes it to the outbound block. The parent must not test the outbound
    // event, as that would reset it before the child looks.
    Frame(1);
    Frame(1);
    ASSERT_EQ(sniffer.seen.size(), 1u);
    EXPECT_EQ(sniffer.seen[0], "Name|from child");
    child.Send('r');
    EXPECT_EQ(child.Wait(), 0);
}

using ExternalMessagesOffTest = FoundationTest;

TEST_F(ExternalMessagesOffTest, WithoutMarkerNothingExists) {
    ASSERT_EQ(mkdir("run", 0700), 0);
    // The test runs again in a fresh process, where the singleton has never
    // subscribed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child would not reach this process, so the checks are gathered in
    // one flag and passed on as the exit code.
    EXPECT_EXIT(
        {
            setenv("XDG_RUNTIME_DIR", (Dir() + "/run").c_str(), 1);
            bool ok = !ExternalMessages::Instance().Init() &&
                      !platform::SharedMemory::Open(ExternalMessages::kInboundBlockName) &&
                      !platform::SharedMemory::Open(ExternalMessages::kOutboundBlockName) &&
                      !platform::NamedEvent::Open(ExternalMessages::kInboundEventName) &&
                      !platform::NamedEvent::Open(ExternalMessages::kOutboundEventName);
            msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Anything"));
            msgcoord::Coordinator::Instance().ProcessQueue();
            ok = ok && ExternalMessages::Instance().QueuedCount() == 0;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
