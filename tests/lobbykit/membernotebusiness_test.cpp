// The player-message business: arrival of messages (forced ones with and
// without a reality check, expired ones, normal ones), the stored files and
// their loading (old, expired, damaged and afternoon messages), the lobby's
// requests, the account and status requests against the scripted back
// office, the worker's attempts over a fake messaging interface, and end
// to end through the messaging library against prosody. Time is the test
// clock's except in the prosody test, where the network's own runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/messages/membernote.h"
#include "lobbykit/business/messages/membernotebusiness.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/connection/connection.h"
#include "platform/fs.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/membernotepeer.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/prosodypeer.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"
#include "wirekit/sockets/socketticker.h"

namespace {

using common::MemberNote;
using common::MemberNoteBusiness;
using BusinessPeer = common::MemberNoteBusinessTestPeer;
using Names = std::vector<std::string>;
namespace note = common::membernote;

MemberNoteBusiness& Business() { return MemberNoteBusiness::Instance(); }
common::Player& CurrentPlayer() { return common::Player::Instance(); }

// 2011-03-07 14:05:09 UTC.
constexpr int64_t kArrival = 1299506709;
constexpr int64_t kDay = 86400;

// A message as the server sends it.
std::string Message(int id, const std::string& priority, const std::string& extra = "",
                    const std::string& timestamp = "") {
    // The body decodes to "Body". The extra elements are placed before the topic and are used here
    // for an expiry. There is no freeGameId, so the message counts as one without a free game.
    return "<message id=\"" + std::to_string(id) + "\"><dateTime>server</dateTime><timestamp>" + timestamp +
           "</timestamp>" + extra + "<topic>Topic " + std::to_string(id) + "</topic><body>Qm9keQ==</body><priority>" +
           priority + "</priority></message>";
}

// A file of the message folder.
void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
    // The folder must end in a slash, because the name is appended directly.
    std::filesystem::create_directories(folder);
    testenv::WriteFile(folder + name, bytes);
}
// A stored file as the business writes it.
void Store(const std::string& folder, const MemberNote& record) {
    // The name has to match the id inside the message: loading treats a file whose name and id
    // differ as damaged.
    Write(folder, std::to_string(record.m_id) + ".dat", note::ScrambledFile(note::WriteMessage(record)));
}
// The timestamp equals the id, so the list, which puts the greatest timestamp first, shows the
// highest id first. The default expiry "." reads as 0, which means none, and leaves the message's
// date to decide its age.
MemberNote Stored(int id, const std::string& date, const std::string& expiry = ".") {
    MemberNote record;
    record.m_id = id;
    record.m_dateTime = date;
    record.m_expireTime = expiry;
    record.m_timestamp = std::to_string(id);
    record.m_topic = "T" + std::to_string(id);
    record.m_body = "B";
    return record;
}

// Records every call; Connect answers as told.
class FakeInterface : public IMemberNoteDLL {
public:
    explicit FakeInterface(bool connects = false) : connects_(connects) {}
    // The tests never delete the fake themselves; the business does so when it lets go of its
    // interface. The check here catches a business that goes without first stopping its worker.
    ~FakeInterface() override { EXPECT_FALSE(inConnect_) << "deleted while the worker was inside Connect"; }
    void Prepare(const std::string& server, int port, const std::string& resource, bool useSsl) override {
        Record("Prepare " + server + " " + std::to_string(port) + " " + resource + (useSsl ? " ssl" : " plain"));
    }
    bool Connect(const std::string& user, const std::string& password) override {
        inConnect_ = true;
        Record("Connect " + user + " " + password);
        // The count rises while Connect is still running, so a test that sees it grow cannot
        // assume that the call has returned.
        connectCalls++;
        connected_ = connects_;
        inConnect_ = false;
        return connects_;
    }
    int Disconnect() override { return 0; }
    bool IsConnected() override { return connected_; }
    void Tick() override { ticks++; }
    bool SendMessage(const std::string&, const std::string&, const std::string&) override { return false; }
    // A fixed text that the worker test looks for in the log after a failed attempt.
    const char* GetLastError() override { return "no such account"; }
    void SetListener(IMemberNoteEventListener* listener) override {
        // Business() is the only listener expected, so the record tells just whether it was that
        // one.
        Record(listener == &Business() ? "SetListener business" : "SetListener other");
    }
    int SetOption(int value) override {
        Record("SetOption " + std::to_string(value));
        return 0;
    }
    bool Register(const std::string&, const std::string&, const std::string&) override { return false; }
    void SetLogging(bool, const std::string&) override {}
    const char* SetDomain(const std::string& domain) override {
        Record("SetDomain " + domain);
        return "";
    }
    Names Calls() {
        // The copy is made under the lock because the worker thread may be adding a call at the
        // same moment.
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }
    // Atomic because the tests read them in waiting loops while the worker thread counts.
    std::atomic<int> connectCalls{0};
    std::atomic<int> ticks{0};

private:
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(lock_);
        calls_.push_back(call);
    }
    bool connects_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> inConnect_{false};
    std::mutex lock_;
    Names calls_;
};

// Runs the process-wide business, player, connection and configuration on a test clock and a
// temporary folder. Because these objects outlive a test, they are put back both before and after
// it. Send only queues a message: nothing is handled until Deliver or Frame processes the queue.
class MemberNoteBusinessTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        clock.SetWall(kArrival);
        Configure("MEMBER_NOTE_ENABLED = TRUE\nMEMBER_NOTE_COUNT = 10\nMEMBER_NOTE_RECONNECT_ATTEMPTS = 3\n"
                  "MEMBERNOTE_DBCONNECTION = notes\n");
        use_ = std::make_unique<fakecluster::UseContext>(clientContext_);
        // Messages left in the queue by an earlier test would otherwise reach this one's business
        // and sniffer.
        msgcoord::Coordinator::Instance().ProcessQueue();
        common::ConnectionTestPeer::Reset(common::Connection::Instance());
        common::PlayerTestPeer::Reset(CurrentPlayer());
        // The message folder is named after this id, so it has to agree with kFolder.
        common::PlayerTestPeer::SetId(CurrentPlayer(), 4711);
        BusinessPeer::Reset(Business());
        // Made last, so that it records nothing of the setup above.
        sniffer_ = std::make_unique<testmsg::Sniffer>();
    }
    void TearDown() override {
        // The business goes first: its worker may be running and must end while the player, the
        // connection and the configuration still stand.
        BusinessPeer::Reset(Business());
        common::PlayerTestPeer::Reset(CurrentPlayer());
        common::ConnectionTestPeer::Reset(common::Connection::Instance());
        office.reset();
        // These parameters are shared by the whole process. Online and the account test change
        // them, and a host left here would lead a later test to a back office that is gone.
        common::InitParams& params = common::InitParams::Instance();
        params.mainServerHosts.clear();
        params.appServerHosts.clear();
        params.mainServerPort = 0;
        params.appServerPort = 0;
        params.proxyConfig = common::ProxyConfig();
        params.memberNoteConfig = common::MemberNoteConfig();
        // The queue is emptied while the sniffer still exists, so that nothing is left for the
        // next test.
        msgcoord::Coordinator::Instance().ProcessQueue();
        sniffer_.reset();
        timer::Timer::Instance().Tick(::Tick(true));
        use_.reset();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        FoundationTest::TearDown();
    }

    static void Configure(const std::string& items) {
        Write("xrs/", "config_common_main.xrs", "{ = Config\n" + items + "}\n");
        // The configuration keeps what it has read, so it is reset to make the next access read
        // the new file.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }
    // A business with a fake interface and its message folder set.
    FakeInterface& Started(bool connects = false) {
        // The business holds the raw pointer from here on. The returned reference is good only
        // until BusinessPeer::Reset, which the fixture also calls at teardown.
        auto* fake = new FakeInterface(connects);
        BusinessPeer::SetInterface(Business(), fake);
        Business().Init();
        // Set after Init and without an account answer, which is what otherwise names the folder.
        // Tests that need no back office can then store and load.
        BusinessPeer::SetMessageDirectory(Business(), kFolder);
        return *fake;
    }
    // Delivers what is queued, and what that queues, and gives back what
    // was delivered.
    Names Deliver() {
        sniffer_->seen.clear();
        // A handled message may queue another, so several passes are made. Five are enough for the
        // chains here, where an arrival queues its status update and its announcement.
        for (int i = 0; i < 5; ++i) msgcoord::Coordinator::Instance().ProcessQueue();
        Names seen;
        for (const std::string& line : sniffer_->seen) {
            // Error reports are published as messages too. They are left out so that the tests can
            // compare the exact list of the others.
            if (line.rfind("ERROR", 0) != 0) seen.push_back(line);
        }
        return seen;
    }
    void Send(const std::string& name, const Names& arguments = {}) {
        msgcoord::Message message(name);
        for (const std::string& a : arguments) message.AddArgument(a);
        msgcoord::Coordinator::Instance().SendAsync(message);
    }
    // Keeps the order of the list, so a comparison checks the sorting as well as the contents.
    Names Ids() const {
        Names ids;
        for (const MemberNote* n : Business().GetMessageList()) ids.push_back(std::to_string(n->m_id));
        return ids;
    }

    // One pass of the main loop, as the player's tests run it.
    void Frame(uint32_t ms = 10) {
        // The clock moves before the tick is taken, so all the steps below see the new time. The
        // back office answers before the sockets are read, and the queue comes last, so what
        // arrives in a frame is also handled in it.
        clock.Advance(ms);
        ::Tick now(true);
        now.Update();
        // There is a back office only after Online; the other tests run without one.
        if (office) office->Step();
        SocketTicker(0);
        common::Connection::Instance().Tick();
        timer::Timer::Instance().Tick(now);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    template <class Done>
    bool Run(Done done, int frames = 3000) {
        // The condition is tried before each frame and once more after the last. By default that
        // allows 3000 frames of 10 ms, thirty seconds on the test clock.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    backoffice::BackOffice& Online() {
        office = std::make_unique<backoffice::BackOffice>();
        office->Connect();
        msgcoord::Coordinator::Instance().ProcessQueue();
        // The connection counts as up once it has an info node. A failure is recorded with the
        // log, but the test goes on.
        EXPECT_TRUE(Run([] { return common::Connection::Instance().GetInfoNode() != nullptr; }))
            << testenv::ReadFile("logs/log.txt");
        for (int i = 0; i < 10; ++i) Frame();
        return *office;
    }
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }

    static constexpr char kFolder[] = "messages/4711/";
    std::unique_ptr<backoffice::BackOffice> office;

private:
    // Declared before use_, because members are destroyed in reverse order and the context must
    // outlive the object that refers to it.
    xCommCtx clientContext_;
    std::unique_ptr<fakecluster::UseContext> use_;
    std::unique_ptr<testmsg::Sniffer> sniffer_;
};

constexpr char MemberNoteBusinessTest::kFolder[];

// ---- arrival ----

TEST_F(MemberNoteBusinessTest, ForcedMessagesAreShownAtOnceWithoutARealityCheck) {
    // No reality check is open, so each forced message goes straight to the view. The only
    // difference between the two is the first argument, 0 for high and 1 for critical.
    Started();
    for (const auto& [priority, urgent] : {std::pair<std::string, std::string>{"high", "0"}, {"critical", "1"}}) {
        SCOPED_TRACE(priority);
        const int id = priority == "high" ? 21 : 22;
        Send("MemberNoteBusiness.NewMessage", {Message(id, priority)});
        const Names seen = Deliver();
        // Entry 0 is the arrival itself, which the sniffer sees too, so the answer starts at entry
        // 1. Its arguments are the urgency, the body, the topic and the id.
        EXPECT_EQ(seen.at(1), "MemberNoteView.ShowForcedMessage|" + urgent + "|Body|Topic " + std::to_string(id) +
                                  "|" + std::to_string(id));
        // Shown means read here; the server is still told "unread".
        EXPECT_EQ(seen.back(), "MemberNote.MessageStatusUpdate|0|1");
        // Arrival, display and status update, and nothing more: a forced message is not also
        // announced with MemberNoteView.NewMessage.
        EXPECT_EQ(Names(seen.begin(), seen.end()).size(), 3u);
        const MemberNote* stored = Business().GetStoredMessage(id);
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(stored->m_read);
        // The server's own date text, "server" here, is replaced by the time of arrival.
        EXPECT_EQ(stored->m_dateTime, "03/07/2011 02:05:09 PM");
        EXPECT_EQ(stored->m_filePath, std::string(kFolder) + std::to_string(id) + ".dat");
        // The id of the last forced message is kept even though none is waiting, so the flag
        // checked next and not the id tells whether one is.
        EXPECT_EQ(CurrentPlayer().GetMessageWithoutForcedOpenId(), id);
        EXPECT_FALSE(CurrentPlayer().GetMessageWithoutForcedOpenExists());
    }
    // Private files in a private folder.
    uint32_t mode = 0;
    ASSERT_TRUE(platform::GetPermissions(std::string(kFolder) + "21.dat", mode));
    // The first message is used, which shows that storing the second changed nothing about its
    // file.
    EXPECT_EQ(mode, 0600u);
    ASSERT_TRUE(platform::GetPermissions(kFolder, mode));
    EXPECT_EQ(mode, 0700u);
}

TEST_F(MemberNoteBusinessTest, ForcedMessagesWaitForAnOpenRealityCheckHighestFirst) {
    struct Case {
        const char* first;
        const char* second;
        int waiting;
        int priority;
    };
    // A higher priority takes the waiting place. An equal one does not, so the earlier message
    // keeps it, and a medium message leaves a waiting critical one alone.
    for (const Case& c : {Case{"high", "critical", 32, 3}, Case{"high", "high", 31, 2}, Case{"critical", "medium", 31, 3}}) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        BusinessPeer::Reset(Business());
        common::PlayerTestPeer::Reset(CurrentPlayer());
        common::PlayerTestPeer::SetId(CurrentPlayer(), 4711);
        // Must come after the player's reset, which would close the reality check again.
        CurrentPlayer().SetOpenNewRealityCheck(true);
        Started();
        // Both are queued before either is handled, so both arrivals come before the first status
        // update.
        Send("MemberNoteBusiness.NewMessage", {Message(31, c.first, "", "1")});
        Send("MemberNoteBusiness.NewMessage", {Message(32, c.second, "", "2")});
        const Names seen = Deliver();
        // The first argument of the status update is a flag and not a count: it stays 1 with two
        // unread messages. The second is 1 because the update follows an arrival. Neither message
        // is shown or announced while the reality check is open.
        EXPECT_EQ(seen, (Names{"MemberNoteBusiness.NewMessage|" + Message(31, c.first, "", "1"),
                               "MemberNoteBusiness.NewMessage|" + Message(32, c.second, "", "2"),
                               "MemberNote.MessageStatusUpdate|1|1", "MemberNote.MessageStatusUpdate|1|1"}));
        EXPECT_TRUE(CurrentPlayer().GetMessageWithoutForcedOpenExists());
        EXPECT_EQ(CurrentPlayer().GetMessageWithoutForcedOpenId(), c.waiting);
        EXPECT_EQ(CurrentPlayer().GetMessageWithoutForcedOpenPriority(), c.priority);
        // Greatest timestamp first.
        EXPECT_EQ(Ids(), (Names{"32", "31"}));
    }
}

TEST_F(MemberNoteBusinessTest, NormalMessagesAreAnnouncedAndExpiredOnesDropped) {
    Started();
    // Expired a minute before the server's time: nothing stored or sent.
    Send("MemberNoteBusiness.NewMessage", {Message(41, "normal", "<expireTime>2011-3-7 14:04</expireTime>")});
    // Only the arrival is seen: a message that has expired causes no status update and no
    // announcement.
    EXPECT_EQ(Deliver().size(), 1u);
    EXPECT_TRUE(Business().GetMessageList().empty());
    EXPECT_FALSE(platform::PathExists(std::string(kFolder) + "41.dat"));

    // Expires at 14:06:00, 51 seconds after the server's time of 14:05:09, so it is still good.
    Send("MemberNoteBusiness.NewMessage", {Message(42, "normal", "<expireTime>2011-3-7 14:06</expireTime>")});
    const Names seen = Deliver();
    EXPECT_EQ(Names(seen.begin() + 1, seen.end()),
              (Names{"MemberNote.MessageStatusUpdate|1|1", "MemberNoteView.NewMessage"}));
    ASSERT_EQ(Ids(), Names{"42"});
    EXPECT_TRUE(platform::PathExists(std::string(kFolder) + "42.dat"));

    // An unreadable arrival is dropped with its reason.
    Send("MemberNoteBusiness.NewMessage", {"<message id=\"43\"><topic>x</topic></message>"});
    // The message also lacks a body, but the date is looked for first, so that is the reason
    // logged.
    EXPECT_EQ(Deliver().size(), 1u);
    EXPECT_TRUE(Logged("ParseMessageData: Could not read date&time in message."));
    EXPECT_EQ(Ids(), Names{"42"});
}

// ---- the folder ----

TEST_F(MemberNoteBusinessTest, StoredMessagesLoadAndReadBackWithoutGrowing) {
    Started();
    MemberNote seven = Stored(7, "03/07/2011 02:05:09 PM");
    seven.m_body = "Hello";
    seven.m_topic = "Hi & bye";
    seven.m_priority = MemberNote::PRIORITY_HIGH;
    // With a free-game id the read state is changed here at once. Without one the request would go
    // to the application server, which this test does not have.
    seven.m_freeGameId = 3;
    Store(kFolder, seven);
    EXPECT_TRUE(Business().LoadStoredMessages());
    const MemberNote* loaded = Business().GetStoredMessage(7);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_body, "Hello");
    EXPECT_FALSE(loaded->m_read);
    // The flag is 1 for the unread message, and the second argument is 0 because a load is not an
    // arrival.
    EXPECT_EQ(Deliver(), Names{"MemberNote.MessageStatusUpdate|1|0"});

    // A free-game message's read state stays here, and its file keeps its
    // size however often it is written.
    std::vector<std::string> files;
    for (const char* change : {"MemberNote.MessageRead", "MemberNote.MessageUnRead", "MemberNote.MessageRead"}) {
        // The second argument is the forced flag; 0 means a message that was not forced.
        Send(change, {"7", "0"});
        EXPECT_EQ(Deliver().back(), std::string("MemberNote.MessageStatusUpdate|") +
                                        (std::string(change) == "MemberNote.MessageRead" ? "0" : "1") + "|0");
        files.push_back(testenv::ReadFile(std::string(kFolder) + "7.dat"));
    }
    EXPECT_TRUE(Business().GetStoredMessage(7)->m_read);
    // The first and the third file both say read, with two rewrites between them. If the zero byte
    // that ends the body were kept on reading, each rewrite would add another and the files would
    // differ.
    EXPECT_EQ(files[2], files[0]);
    // Loading again takes the message from its file, so the read state seen below was saved and
    // not just held in memory.
    EXPECT_TRUE(Business().LoadStoredMessages());
    EXPECT_EQ(Business().GetStoredMessage(7)->m_body, "Hello");
    EXPECT_TRUE(Business().GetStoredMessage(7)->m_read);
}

// A stored message written again (a free-game message marked read or
// unread) by a save that fails (a full disk, a failing disk) or is killed
// at its write keeps its file whole and private: the next connect loads
// the message as it was. The next change is saved, and nothing stays
// beside it.
TEST_F(MemberNoteBusinessTest, ARewriteThatFailsOrIsKilledAtItsWriteKeepsTheStoredMessage) {
    Started();
    // Dated now, so that the age rule does not remove it at any of the loads below.
    MemberNote seven = Stored(7, note::FormatArrivalTime(kArrival));
    seven.m_body = "Hello";
    seven.m_freeGameId = 3;
    Store(kFolder, seven);
    ASSERT_TRUE(Business().LoadStoredMessages());
    const std::string path = std::string(kFolder) + "7.dat";
    // This first change makes the business write the file itself. The contents and the permissions
    // compared below are then those of its own save and not of the test's helper.
    Send("MemberNote.MessageRead", {"7", "0"});
    Deliver();
    const std::string before = testenv::ReadFile(path);
    ASSERT_FALSE(before.empty());
    for (const int error : {ENOSPC, EIO, syscallfault::kKill}) {
        SCOPED_TRACE(error == syscallfault::kKill ? "killed at the write"
                                                  : "the write fails: " + std::to_string(error));
        // The change runs in a child process with the fault in place. The parent's memory stays as
        // it was, and only what the child did to the folder can be seen afterwards.
        const syscallfault::Ended ended = syscallfault::InChild(syscallfault::Writing(), error, [&] {
            Send("MemberNote.MessageUnRead", {"7", "0"});
            Deliver();
            // In memory the change is made even though the save failed. A child killed at the
            // write never gets here.
            EXPECT_FALSE(Business().GetStoredMessage(7)->m_read);
        });
        // A kill must end the child by the signal. After a plain write error it must carry on and
        // exit with 0.
        EXPECT_EQ(error == syscallfault::kKill ? ended.killed : ended.exitCode == 0, true);
        EXPECT_EQ(testenv::ReadFile(path), before);
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
        // Loading here stands for the next connect: the message must come back as read, the state
        // before the failed change.
        ASSERT_TRUE(Business().LoadStoredMessages());
        ASSERT_NE(Business().GetStoredMessage(7), nullptr);
        EXPECT_EQ(Business().GetStoredMessage(7)->m_body, "Hello");
        EXPECT_TRUE(Business().GetStoredMessage(7)->m_read);
    }
    Send("MemberNote.MessageUnRead", {"7", "0"});
    Deliver();
    ASSERT_TRUE(Business().LoadStoredMessages());
    EXPECT_FALSE(Business().GetStoredMessage(7)->m_read);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) names.push_back(entry.path().filename());
    // No temporary file of a failed or killed save may remain once a save has succeeded.
    EXPECT_EQ(names, Names{"7.dat"});
}

TEST_F(MemberNoteBusinessTest, OldAndExpiredMessagesGoAtLoadUnlessTheCountIsNegative) {
    Started();
    // The limit is fifteen days, so the three dates lie below it, above it and on it.
    const std::string fourteen = note::FormatArrivalTime(kArrival - 14 * kDay);
    const std::string sixteen = note::FormatArrivalTime(kArrival - 16 * kDay);
    // Reading drops the seconds of a date, so this one counts as 14:05:00 and is fifteen days and
    // nine seconds old at 14:05:09. It goes with the older ones.
    const std::string exactly15 = note::FormatArrivalTime(kArrival - 15 * kDay);
    for (bool negative : {true, false}) {
        SCOPED_TRACE(negative ? "MEMBER_NOTE_COUNT -1" : "MEMBER_NOTE_COUNT 10");
        // Read again in each pass: with a negative count neither age nor expiry removes a message,
        // while with 10 both do. The files are stored anew each time, so the passes do not depend
        // on each other.
        Configure(negative ? "MEMBER_NOTE_COUNT = -1\n" : "MEMBER_NOTE_COUNT = 10\n");
        Store(kFolder, Stored(1, fourteen));
        Store(kFolder, Stored(2, sixteen));
        Store(kFolder, Stored(3, exactly15));
        Store(kFolder, Stored(4, sixteen, ""));                  // an empty expiry: the date decides
        Store(kFolder, Stored(5, fourteen, "2011-3-7 14:05"));   // expired now
        Store(kFolder, Stored(6, sixteen, "2011-3-8 0:0"));      // the expiry decides alone
        EXPECT_TRUE(Business().LoadStoredMessages());
        if (negative) {
            // The expired message 5 is kept as well, and the order is by timestamp, which equals
            // the id.
            EXPECT_EQ(Ids(), (Names{"6", "5", "4", "3", "2", "1"}));
        } else {
            EXPECT_EQ(Ids(), (Names{"6", "1"}));
            for (const char* gone : {"2.dat", "3.dat", "4.dat", "5.dat"}) {
                // Removal takes the file as well as the entry in the list, so the message cannot
                // return at the next load.
                EXPECT_FALSE(platform::PathExists(std::string(kFolder) + gone)) << gone;
            }
        }
    }
}

TEST_F(MemberNoteBusinessTest, AnAfternoonMessageIsAgedByItsPM) {
    Started();
    // 15 days less an hour old: it stays, though read as a morning message
    // it would count 11 hours too old.
    Store(kFolder, Stored(1, note::FormatArrivalTime(kArrival - 15 * kDay + 3600)));
    // 15 days and an hour, written in the morning half: it goes.
    Store(kFolder, Stored(2, note::FormatArrivalTime(kArrival - 12 * 3600 - 15 * kDay - 3600)));
    // Confirms that the first message really is written with PM. It says 03:05:09 PM, and taken as
    // 03:05 in the morning it would be 15 days and 11 hours old and would be removed.
    EXPECT_NE(Stored(1, note::FormatArrivalTime(kArrival - 15 * kDay + 3600)).m_dateTime.find("PM"), std::string::npos);
    EXPECT_TRUE(Business().LoadStoredMessages());
    EXPECT_EQ(Ids(), Names{"1"});
}

TEST_F(MemberNoteBusinessTest, ADamagedFileStaysAndTheOthersLoad) {
    Started();
    const std::string now = note::FormatArrivalTime(kArrival);
    Store(kFolder, Stored(1, now));
    // The text is cut short but scrambled correctly, so the damage lies in the message itself.
    Write(kFolder, "2.dat", note::ScrambledFile("<message id=\"2\">cut"));
    Store(kFolder, Stored(3, now));
    Store(kFolder, Stored(4, note::FormatArrivalTime(kArrival - 20 * kDay)));
    // A file that holds another message than its name gives is left where it
    // is: it would stand in for that message.
    MemberNote misnamed = Stored(1, now);
    misnamed.m_topic = "stand-in";
    Write(kFolder, "5.dat", note::ScrambledFile(note::WriteMessage(misnamed)));
    Write(kFolder, "notes.txt", "not a message");

    // False reports that some file was damaged; the good ones are loaded all the same.
    EXPECT_FALSE(Business().LoadStoredMessages());
    EXPECT_EQ(Ids(), (Names{"3", "1"}));
    ASSERT_NE(Business().GetStoredMessage(1), nullptr);
    EXPECT_NE(Business().GetStoredMessage(1)->m_topic, "stand-in");
    EXPECT_EQ(Business().GetStoredMessage(1)->m_filePath, std::string(kFolder) + "1.dat");
    EXPECT_TRUE(platform::PathExists(std::string(kFolder) + "2.dat"));
    EXPECT_TRUE(platform::PathExists(std::string(kFolder) + "5.dat"));
    EXPECT_TRUE(Logged("LoadStoredMessages: messages/4711/5.dat is damaged; it is left where it is."));
    EXPECT_FALSE(platform::PathExists(std::string(kFolder) + "4.dat"));  // the removal ran
    // One update for the whole load, however many messages it brought.
    EXPECT_EQ(Deliver(), Names{"MemberNote.MessageStatusUpdate|1|0"});
    EXPECT_TRUE(Logged("LoadStoredMessages: messages/4711/2.dat is damaged; it is left where it is."));

    // Without a folder nothing loads.
    BusinessPeer::SetMessageDirectory(Business(), "");
    EXPECT_FALSE(Business().LoadStoredMessages());
    EXPECT_TRUE(Logged("MemberNoteBusiness::LoadStoresMessages: Message path has not yet been set."));
}

// ---- the lobby's requests ----

TEST_F(MemberNoteBusinessTest, ListsSingleMessagesCountsAndDeletes) {
    Started();
    // Starting at -1 shows that the call writes both numbers even when there is no message.
    int unread = -1, total = -1;
    Business().GetMessageCount(unread, total);
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(total, 0);
    const std::string now = note::FormatArrivalTime(kArrival);
    MemberNote read = Stored(8, now);
    read.m_read = true;
    Store(kFolder, read);
    Store(kFolder, Stored(9, now));
    ASSERT_TRUE(Business().LoadStoredMessages());
    Deliver();

    Send("MemberNote.RequestMessage", {"77"});       // not stored: nothing
    Send("MemberNote.RequestMessage", {"8", "9"});   // one argument only
    Send("MemberNote.MessageRead", {"9"});           // two arguments only
    Send("MemberNote.MessageRead", {"9", "0", "1"});
    Send("MemberNote.MessageRead", {"9", "x"});
    // Exactly the five requests. A wrong number of arguments or a forced flag that is no number
    // leaves the request unanswered, and message 9 stays unread, as the list below shows.
    EXPECT_EQ(Deliver().size(), 5u);  // no answer to any of them
    Send("MemberNote.RequestMessageList");
    Send("MemberNote.RequestMessage", {"8"});
    const Names seen = Deliver();
    // The two requests come first and are skipped. The list gives the total and the number unread,
    // then the id, read flag, date and topic of each message, greatest timestamp first.
    EXPECT_EQ(Names(seen.begin() + 2, seen.end()),
              (Names{"MemberNote.MessageList|2|1|9|0|" + now + "|T9|8|1|" + now + "|T8", "MemberNote.Message|T8|B"}));

    Business().DeleteMessage(9);
    // Message 9 was the only unread one, so the flag falls to 0.
    EXPECT_EQ(Deliver(), Names{"MemberNote.MessageStatusUpdate|0|0"});
    EXPECT_EQ(Ids(), Names{"8"});
    EXPECT_FALSE(platform::PathExists(std::string(kFolder) + "9.dat"));

    const std::string url = Business().SaveTemporaryFile("<html>hi</html>");
    // The folder is relative, but the address holds the full path, so it does not depend on the
    // reader's working directory.
    EXPECT_EQ(url, "file://" + Dir() + "/" + kFolder + "message.html");
    EXPECT_EQ(testenv::ReadFile(std::string(kFolder) + "message.html"), "<html>hi</html>");
    // The page goes with the business.
    BusinessPeer::Reset(Business());
    EXPECT_FALSE(platform::PathExists(std::string(kFolder) + "message.html"));
}

TEST_F(MemberNoteBusinessTest, TheServerClockRunsOnFromItsLastReport) {
    // With no report from the server yet, the local clock is used.
    EXPECT_EQ(Business().GetServerTime(), kArrival);
    // Only the first of these three counts. A value that is no number and a message without one
    // leave the 1000 in place.
    Send("ServerClock.ServerTime", {"1000"});
    Send("ServerClock.ServerTime", {"not a number"});
    Send("ServerClock.ServerTime");
    Deliver();
    // Five seconds pass, so the reported 1000 becomes 1005.
    clock.Advance(5000);
    EXPECT_EQ(Business().GetServerTime(), 1005);
    Send("ServerClock.ServerTime", {"0"});
    Deliver();
    // 0 means unknown: the local clock again.
    EXPECT_EQ(Business().GetServerTime(), kArrival + 5);
    EXPECT_TRUE(Logged("MemberNoteBusiness::GetServerTime : time value is less or equals zero!"));
}

// ---- the application server ----

TEST_F(MemberNoteBusinessTest, AccountAnswerStartsTheWorkerWithTheNameBeforeTheAt) {
    // The back office has to be connected first, since the account request goes through that
    // connection.
    backoffice::BackOffice& back = Online();
    back.Service("APPMODMessenger.GetMemberNoteAccount",
                 "<username>alice@test.local</username><password>pw-1</password>");
    FakeInterface& fake = Started(true);
    common::InitParams::Instance().memberNoteConfig.SetSettings("pm.example", 5223, true, "test.local");
    Send("MemberNote.Connect");
    // Both conditions are needed: the count rises inside Connect, and the worker ends only after
    // the call has returned.
    ASSERT_TRUE(Run([&] { return fake.connectCalls > 0 && !BusinessPeer::WorkerRunning(Business()); }))
        << testenv::ReadFile("logs/log.txt");
    EXPECT_EQ(fake.Calls(), (Names{"SetOption 20", "SetDomain test.local", "Prepare pm.example 5223 casino ssl",
                                   "SetListener business", "Connect alice pw-1"}));
    // Named after the player's id.
    EXPECT_EQ(BusinessPeer::MessageDirectory(Business()), kFolder);
    EXPECT_FALSE(BusinessPeer::AccountPolling(Business()));
    EXPECT_TRUE(Logged("Member Note: Connection established."));
    const std::vector<fakecluster::AppRequest> asked = back.ServiceRequests("APPMODMessenger.GetMemberNoteAccount");
    // One answer is enough: the request is not repeated once the polling has stopped.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].xml.find("<DBConnection>notes</DBConnection>"), std::string::npos) << asked[0].xml;
    EXPECT_NE(asked[0].xml.find("<custid>4711</custid>"), std::string::npos) << asked[0].xml;
    // The business ticks its interface once it is connected.
    EXPECT_GT(fake.ticks.load(), 0);
    // The password never reaches the log.
    EXPECT_EQ(testenv::ReadFile("logs/log.txt").find("pw-1"), std::string::npos);

    // Answers that start nothing.
    struct Case {
        const char* answer;
        const char* logged;
    };
    // An empty password means that no account could be made. The second answer holds both values,
    // but in the wrong order, and is refused for that.
    for (const Case& c : {Case{"<username>bob</username><password></password>",
                               "OnRequestAccountDetailsResponse: User account could not be registered"},
                          Case{"<password>x</password><username>bob</username>",
                               "OnRequestAccountDetailsResponse: Incoming response had incorrect format."}}) {
        back.Service("APPMODMessenger.GetMemberNoteAccount", c.answer);
        Send("MemberNote.Connect");
        ASSERT_TRUE(Run([&] { return Logged(c.logged); })) << c.answer;
        EXPECT_FALSE(BusinessPeer::AccountPolling(Business()));
        // Still the one attempt of the good answer, so neither of these started the worker.
        EXPECT_EQ(fake.connectCalls.load(), 1);
    }
}

TEST_F(MemberNoteBusinessTest, StatusRequestsAndTheirAnswers) {
    backoffice::BackOffice& back = Online();
    Started();
    const std::string now = note::FormatArrivalTime(kArrival);
    // No free-game id, so a change of its read state has to be accepted by the server first.
    Store(kFolder, Stored(5, now));
    MemberNote forced = Stored(6, now);
    // Stored as read, the state a forced message has after it was shown.
    forced.m_read = true;
    Store(kFolder, forced);
    ASSERT_TRUE(Business().LoadStoredMessages());

    back.Service("APPMODMessenger.MessageStatus", "<result>1</result><messageid>5</messageid><read>1</read>");
    Send("MemberNote.MessageRead", {"5", "0"});
    // The message is marked read only when the answer has come, so the test has to run frames
    // until then.
    ASSERT_TRUE(Run([&] { return Business().GetStoredMessage(5)->m_read; })) << testenv::ReadFile("logs/log.txt");
    EXPECT_FALSE(BusinessPeer::StatusPolling(Business()));
    std::vector<fakecluster::AppRequest> asked = back.ServiceRequests("APPMODMessenger.MessageStatus");
    ASSERT_EQ(asked.size(), 1u);
    for (const char* part : {"<DBConnection>notes</DBConnection>", "<custid>4711</custid>", "<messageid>5</messageid>",
                             "<read>1</read>"}) {
        EXPECT_NE(asked[0].xml.find(part), std::string::npos) << part << " in " << asked[0].xml;
    }
    // The load replaces what is in memory with the file, so the check below reads what was saved.
    Business().LoadStoredMessages();
    EXPECT_TRUE(Business().GetStoredMessage(5)->m_read);  // written again

    // A forced "unread" goes to the server without looking here; the
    // answer's values must come in order, else nothing changes.
    back.Service("APPMODMessenger.MessageStatus", "<messageid>6</messageid><result>1</result><read>0</read>");
    Send("MemberNote.MessageUnRead", {"6", "1"});
    ASSERT_TRUE(Run([&] { return Logged("OnSetMessageStatusResponse: Incoming response had incorrect format."); }));
    // The refused answer changes nothing here, although the request itself was sent, as the second
    // entry below shows.
    EXPECT_TRUE(Business().GetStoredMessage(6)->m_read);
    asked = back.ServiceRequests("APPMODMessenger.MessageStatus");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].xml.find("<read>0</read>"), std::string::npos);
}

// ---- the worker ----

TEST_F(MemberNoteBusinessTest, AttemptsCountEverythingSinceInitAndMinusOneNeverEnds) {
    // The worker function is called directly, so the test sees each result: 1 means call again, 0
    // means the worker ends.
    FakeInterface& fake = Started(false);
    BusinessPeer::SetAccount(Business(), "carol", "pw", "pm.example", 5222, false);
    // Three attempts, each followed by the 10 s pause; the fourth ends the
    // worker at once, and so does every later one, after a disconnection too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(BusinessPeer::CallWorker(Business(), true), 1) << i;
    // Three pauses of 10,000 ms, on the test clock, so no real time passes.
    EXPECT_EQ(clock.TotalSlept(), 30000u);
    EXPECT_EQ(BusinessPeer::CallWorker(Business(), true), 0);
    // A disconnection starts the worker again, but the attempts are not counted from zero, so it
    // ends at once. The loop below waits for that before the function is called from here again.
    Send("MemberNoteBusiness.Disconnected");
    Deliver();
    while (BusinessPeer::WorkerRunning(Business())) std::this_thread::yield();
    EXPECT_EQ(BusinessPeer::CallWorker(Business(), true), 0);
    // The refused calls never reached the interface.
    EXPECT_EQ(fake.connectCalls.load(), 3);
    EXPECT_TRUE(Logged("ThreadCallback: no such account"));
    EXPECT_TRUE(Logged("Member Note: Failed to connect."));

    // No limit: it goes on; a stopped worker does not pause.
    BusinessPeer::SetAttemptLimit(Business(), -1);
    const uint64_t slept = clock.TotalSlept();
    // More calls than the old limit of three. The second argument says that the worker has been
    // stopped, in which case no pause follows.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(BusinessPeer::CallWorker(Business(), false), 1);
    EXPECT_EQ(clock.TotalSlept(), slept);
    // Without an account it ends.
    BusinessPeer::SetAccount(Business(), "carol", "", "pm.example", 5222, false);
    EXPECT_EQ(BusinessPeer::CallWorker(Business(), true), 0);
}

TEST_F(MemberNoteBusinessTest, TheWorkerStopsBeforeTheInterfaceGoes) {
    FakeInterface& fake = Started(false);
    // Without a limit the worker cannot end by itself, so it is sure to be running when the
    // business goes.
    BusinessPeer::SetAttemptLimit(Business(), -1);
    BusinessPeer::SetAccount(Business(), "dave@test.local", "pw", "pm.example", 5222, true);
    EXPECT_TRUE(BusinessPeer::ConnectToServer(Business()));
    EXPECT_TRUE(BusinessPeer::ConnectToServer(Business()));  // running: nothing more
    // The worker retries on its own thread (the test clock's pauses pass
    // at once) until the business goes; the fake checks that it is not
    // deleted under a running Connect.
    while (fake.connectCalls < 3) std::this_thread::yield();
    // Must stop and wait for the worker before it deletes the interface; otherwise the fake's
    // destructor reports a Connect still running.
    BusinessPeer::Reset(Business());
    EXPECT_TRUE(Logged("Member Note: Trying to connect."));
}

TEST_F(MemberNoteBusinessTest, ListenerCallsReachTheMainThread) {
    FakeInterface& fake = Started(false);
    (void)fake;
    // The messaging library may call its listener from a thread of its own. Such calls only queue
    // a message, and the list of messages is changed when the main thread delivers it.
    std::thread other([] {
        Business().PM_MessageReceived(Message(51, "normal"));
        Business().PM_Disconnected(7, "gone");
    });
    // Joined before the queue is processed, so both messages are in it and in a fixed order.
    other.join();
    // A disconnection sets off a new log-in. With a limit of 0 the worker makes no attempt.
    BusinessPeer::SetAttemptLimit(Business(), 0);
    const Names seen = Deliver();
    // More messages follow these two, such as the status update for the arrival, so only a lower
    // bound is checked.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "MemberNoteBusiness.NewMessage|" + Message(51, "normal"));
    EXPECT_EQ(seen[1], "MemberNoteBusiness.Disconnected");
    EXPECT_TRUE(Logged("Jabber Disconnect. Reason: gone (7)"));
    EXPECT_TRUE(Logged("Member Note: Disconnected."));
    EXPECT_NE(Business().GetStoredMessage(51), nullptr);
}

// ---- end to end ----

// The business logs in through the messaging library on prosody; a second
// client sends a message, which arrives, is stored, listed and marked read.
class MemberNoteEndToEndTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The process-wide objects are held here and released in TearDown after everything that
        // uses them.
        globals_ = std::make_unique<testenv::GlobalsScope>();
        testenv::EnableLogging();
        folder_ = Dir() + "/prosody";
        std::filesystem::create_directory(folder_);
        ASSERT_TRUE(prosody_.Start(folder_, {{"alice", "test.local", "secret-alice-1"},
                                             {"bob", "test.local", "secret-bob-2"}}))
            << prosody_.Error();
        // The server's certificate is signed by the test's own authority. Unless the TLS library
        // is told of that file before the log-in, it would refuse the connection.
        setenv("SSL_CERT_FILE", prosody_.CaFile().c_str(), 1);
        Write("xrs/", "config_common_main.xrs", "{ = Config\nMEMBER_NOTE_COUNT = 10\nMEMBER_NOTE_RECONNECT_ATTEMPTS = 3\n}\n");
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        msgcoord::Coordinator::Instance().ProcessQueue();
        common::PlayerTestPeer::Reset(CurrentPlayer());
        // Has to agree with the folder "messages/99/" that the test sets.
        common::PlayerTestPeer::SetId(CurrentPlayer(), 99);
        BusinessPeer::Reset(Business());
    }
    void TearDown() override {
        BusinessPeer::Reset(Business());
        common::PlayerTestPeer::Reset(CurrentPlayer());
        msgcoord::Coordinator::Instance().ProcessQueue();
        // A "Disconnected" still queued may have started a new log-in worker:
        // it ends with the business, before the globals go.
        BusinessPeer::Reset(Business());
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        // The server stops only after the business is gone, so no worker is still logged in or
        // trying to log in.
        prosody_.Stop();
        unsetenv("SSL_CERT_FILE");
        globals_.reset();
        TempDirTest::TearDown();
    }
    // Delivers the queue until done (the network's own time, at most 20 s).
    template <class Done>
    bool DeliverUntil(Done done) {
        // Real time is used because a real server answers. The limit turns a lost message into a
        // failure instead of an endless wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            msgcoord::Coordinator::Instance().ProcessQueue();
            std::this_thread::yield();
        }
        return true;
    }

    testxmpp::Prosody prosody_;
    std::string folder_;
    std::unique_ptr<testenv::GlobalsScope> globals_;
};

TEST_F(MemberNoteEndToEndTest, AMessageArrivesIsStoredListedAndMarkedRead) {
    testmsg::Sniffer sniffer;
    MemberNoteBusiness& business = Business();
    // No fake is put in here, so the business works with the real messaging library.
    business.Init();
    BusinessPeer::SetMessageDirectory(business, "messages/99/");
    // Set directly in place of the application server's answer. The last argument asks for TLS,
    // which this port speaks from the first byte.
    BusinessPeer::SetAccount(business, "alice@test.local", "secret-alice-1", "127.0.0.1", prosody_.DirectTlsPort(),
                             true);
    BusinessPeer::SetDomain(business, "test.local");
    ASSERT_TRUE(BusinessPeer::ConnectToServer(business));
    // The worker also ends when its attempts are used up, so its end alone proves nothing; the log
    // line checked next does.
    ASSERT_TRUE(DeliverUntil([&] { return !BusinessPeer::WorkerRunning(business); }));
    ASSERT_TRUE(testenv::ReadFile("logs/log.txt").find("Member Note: Connection established.") != std::string::npos)
        << testenv::ReadFile("logs/log.txt");

    testxmpp::Peer bob({"bob", "test.local", "secret-bob-2"}, prosody_.StartTlsPort());
    ASSERT_TRUE(bob.Connect());
    // The free-game id lets the read state change without an application server, which this test
    // does not have. The body decodes to "Free spins".
    bob.Send("alice@test.local",
             "<message id=\"61\"><dateTime>x</dateTime><timestamp>5</timestamp><topic>Bonus</topic>"
             "<body>RnJlZSBzcGlucw==</body><priority>normal</priority><freeGameId>8</freeGameId></message>");
    ASSERT_TRUE(DeliverUntil([&] { return business.GetStoredMessage(61) != nullptr; }));
    // Used again after the requests below, which is possible because the messages are not loaded
    // again until the last step.
    const MemberNote* arrived = business.GetStoredMessage(61);
    EXPECT_EQ(arrived->m_body, "Free spins");
    EXPECT_TRUE(platform::PathExists("messages/99/61.dat"));

    // Delivers what the arrival left in the queue, so that the cleared record holds only the
    // answers to the requests below.
    msgcoord::Coordinator::Instance().ProcessQueue();
    sniffer.seen.clear();
    // Queued before the read mark, so the list must still show the message as unread.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("MemberNote.RequestMessageList"));
    msgcoord::Message read("MemberNote.MessageRead");
    read.AddArgument(61);
    read.AddArgument(0);
    msgcoord::Coordinator::Instance().SendAsync(read);
    // The first pass handles the two requests and the second delivers the answers they queued.
    msgcoord::Coordinator::Instance().ProcessQueue();
    msgcoord::Coordinator::Instance().ProcessQueue();
    const auto seen = [&](const std::string& line) {
        return std::find(sniffer.seen.begin(), sniffer.seen.end(), line) != sniffer.seen.end();
    };
    // One message in all and one unread, then its id, the flag 0 for unread, the arrival date and
    // the topic.
    EXPECT_TRUE(seen("MemberNote.MessageList|1|1|61|0|" + arrived->m_dateTime + "|Bonus"));
    EXPECT_TRUE(seen("MemberNote.MessageStatusUpdate|0|0"));
    EXPECT_TRUE(business.GetStoredMessage(61)->m_read);
    // The file says so too.
    ASSERT_TRUE(business.LoadStoredMessages());
    EXPECT_TRUE(business.GetStoredMessage(61)->m_read);
    bob.Disconnect();
}

}  // namespace
