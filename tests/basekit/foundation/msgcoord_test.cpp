/*
 * Tests messages, their queued delivery to subscribers and sniffers, hookups that call member
 * functions, and the broadcast of logged errors. SendAsync only queues; recorders see a message
 * when ProcessQueue runs on the coordinator that holds it. Outside multi-thread mode the tests
 * share one coordinator, so the fixture enables and empties it before each coordinator test. Tests
 * that switch to multi-thread mode clear the coordinator of each thread they used and switch the
 * mode off again, because the setting outlasts the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "tests/support/testenv.h"

using msgcoord::Coordinator;
using msgcoord::Message;

namespace {

// Records what it receives; optional actions run inside HandleMessage.
class Recorder : public msgcoord::Subscriber {
public:
    // The log is borrowed and must outlive the last message handled. Several recorders writing to
    // one log make their relative order visible; with null only received is filled.
    explicit Recorder(std::vector<std::string>* log = nullptr, std::string tag = "") : log_(log), tag_(tag) {}
    void HandleMessage(const Message& message) override {
        received.push_back(message.ToString());
        if (log_) log_->push_back(tag_ + ":" + message.Name());
        // This must stay the last step: an action may delete this recorder, after which no member
        // can be read.
        if (onMessage) onMessage(message);
    }
    std::vector<std::string> received;
    std::function<void(const Message&)> onMessage;

private:
    std::vector<std::string>* log_;
    std::string tag_;
};

Message Make(const std::string& name, std::vector<std::string> arguments = {}) {
    Message m(name);
    m.AddArgumentList(arguments);
    return m;
}

class CoordinatorTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // The enabled state outlives a test just as the queue does, so both are reset. Leftovers
        // are processed before the test body creates its recorders and so cannot reach them.
        Coordinator::Instance().Enable(true);
        Coordinator::Instance().ProcessQueue();  // nothing left from earlier tests
    }
    // Bound when the fixture is built, before a test can change the mode. The multi-thread tests
    // therefore ask Instance() again instead of using this reference.
    Coordinator& coordinator = Coordinator::Instance();
};

} // namespace

TEST(MessageTest, CommandLineToMessageSplitsAtBlanks) {
    // A run of blanks counts as one separator, and blanks at either end add no empty arguments. A
    // line without a word still yields a message, named with the text NULL.
    struct Case {
        const char* line;
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"Open file.txt now", "Open", {"file.txt", "now"}},
        {"  Open   file.txt    now  ", "Open", {"file.txt", "now"}},
        {"Quit", "Quit", {}},
        {"", "NULL", {}},
        {"     ", "NULL", {}},
    };
    for (const Case& c : cases) {
        Message m = Message::CommandLineToMessage(c.line);
        EXPECT_EQ(m.Name(), c.name) << c.line;
        EXPECT_EQ(m.Arguments(), c.arguments) << c.line;
    }
}

TEST(MessageTest, ArgumentsAndText) {
    Message m("Open");
    m.AddArgument("a");
    m.AddArgument(std::string("b"));
    // Numbers and flags are kept as text, 42 as "42" and true as "1", and converted back by the
    // GetArgument overload for the wanted type.
    m.AddArgument(42);
    m.AddArgument(true);
    EXPECT_EQ(m.ToString(), "Open a b 42 1");
    EXPECT_EQ(m.ArgumentCount(), 4);

    std::string text = "unchanged";
    // Indexes start at 0, so with four arguments 4 is the first one past the end. A failed read
    // returns false and leaves the output as it was.
    EXPECT_FALSE(m.GetArgument(text, 4));
    EXPECT_FALSE(m.GetArgument(text, -1));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(m.GetArgument(text, 1));
    EXPECT_EQ(text, "b");

    int number = 0;
    bool flag = false;
    EXPECT_TRUE(m.GetArgument(number, 2));
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(m.GetArgument(flag, 3));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(m.GetArgument(number, 9));
    EXPECT_EQ(Message("Solo").ToString(), "Solo");
}

TEST_F(CoordinatorTest, DeliversQueuedMessagesInOrderOnProcessQueue) {
    Recorder r;
    r.AddSubscription("A");
    r.AddSubscription("B");
    coordinator.SendAsync(Make("A", {"1"}));
    coordinator.SendAsync(Make("B", {"2"}));
    EXPECT_TRUE(r.received.empty());
    coordinator.ProcessQueue();
    EXPECT_EQ(r.received, (std::vector<std::string>{"A 1", "B 2"}));
}

TEST_F(CoordinatorTest, MessageSentFromHandlerWaitsForNextProcessQueue) {
    Recorder r;
    r.AddSubscription("A");
    r.AddSubscription("B");
    // B is queued while A is being handled and stays there for the second call. A handler that
    // answers each message with another one therefore cannot keep a single ProcessQueue from
    // returning.
    r.onMessage = [&](const Message& m) {
        if (m.Name() == "A") coordinator.SendAsync(Make("B"));
    };
    coordinator.SendAsync(Make("A"));
    coordinator.ProcessQueue();
    EXPECT_EQ(r.received, (std::vector<std::string>{"A"}));
    coordinator.ProcessQueue();
    EXPECT_EQ(r.received, (std::vector<std::string>{"A", "B"}));
}

TEST_F(CoordinatorTest, NamesAreExactAndSubscribersUnique) {
    Recorder r;
    r.AddSubscription("A");
    // Subscribing twice to one name must not lead to two deliveries. The lower-case "a" sent below
    // shows that case counts.
    r.AddSubscription("A");
    coordinator.SendAsync(Make("A"));
    coordinator.SendAsync(Make("a"));
    coordinator.ProcessQueue();
    EXPECT_EQ(r.received, (std::vector<std::string>{"A"}));
}

TEST_F(CoordinatorTest, SniffersFollowSubscribersAndSeeEverything) {
    std::vector<std::string> order;
    Recorder sniffer(&order, "sniffer");
    Recorder subscriber(&order, "subscriber");
    // The sniffer registers before the subscriber and is still called after it, so the kind of
    // registration decides the order here, not its time. The repeated AddSniffer adds no second
    // call.
    sniffer.AddSniffer();
    sniffer.AddSniffer();
    subscriber.AddSubscription("A");
    coordinator.SendAsync(Make("A"));
    coordinator.SendAsync(Make("Other"));
    coordinator.ProcessQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"subscriber:A", "sniffer:A", "sniffer:Other"}));
}

TEST_F(CoordinatorTest, RemovingANameAlsoStopsSniffing) {
    Recorder r;
    r.AddSubscription("A");
    r.AddSniffer();
    // Naming only "A" ends the sniffing too, which is why "B" does not arrive either.
    r.RemoveSubscription("A");
    coordinator.SendAsync(Make("A"));
    coordinator.SendAsync(Make("B"));
    coordinator.ProcessQueue();
    EXPECT_TRUE(r.received.empty());
    r.RemoveSubscription("NeverSubscribed");  // only an information line
}

TEST_F(CoordinatorTest, DestroyedSubscribersGetNothing) {
    Recorder survivor;
    survivor.AddSubscription("A");
    {
        // Registered in both ways and never removed by hand: destruction alone has to take it off
        // both lists, or the delivery below would call a dead object.
        Recorder gone;
        gone.AddSubscription("A");
        gone.AddSniffer();
    }
    coordinator.SendAsync(Make("A"));
    coordinator.ProcessQueue();
    EXPECT_EQ(survivor.received.size(), 1u);
}

TEST_F(CoordinatorTest, DisabledCoordinatorQueuesAndDeliversNothing) {
    Recorder r;
    r.AddSubscription("A");
    coordinator.Enable(false);
    // Enabled again before ProcessQueue, so the message can only have been lost at sending. The
    // second half covers the other case: queued while enabled, then processed while disabled.
    coordinator.SendAsync(Make("A"));
    coordinator.Enable(true);
    coordinator.ProcessQueue();
    EXPECT_TRUE(r.received.empty());

    coordinator.SendAsync(Make("A"));
    coordinator.Enable(false);
    coordinator.ProcessQueue();  // what was queued is dropped, not kept
    coordinator.Enable(true);
    coordinator.ProcessQueue();
    EXPECT_TRUE(r.received.empty());
}

// Subscriber lists change while a message is being delivered.
TEST_F(CoordinatorTest, ChangesDuringDelivery) {
    std::vector<std::string> order;
    Recorder first(&order, "first");
    Recorder second(&order, "second");
    Recorder late(&order, "late");
    // Created with new because its own handler deletes it during delivery.
    Recorder* doomed = new Recorder(&order, "doomed");

    first.AddSubscription("A");
    doomed->AddSubscription("A");
    second.AddSubscription("A");
    doomed->onMessage = [&](const Message&) {
        // The pointer is copied to a local first, because the delete also destroys the onMessage
        // function that holds this lambda.
        Recorder* self = doomed;
        doomed = nullptr;
        late.AddSubscription("A");  // joins this very delivery
        delete self;                // the one being called goes (nothing touched after)
    };
    first.onMessage = [&](const Message&) {
        // The recorder logs before it runs its action. In the first round the size is 1 here, so
        // nothing is removed; in the second it is 5 placeholders plus "first:A", 6, and second is
        // removed.
        if (order.size() > 4) second.RemoveSubscription("A");  // second round: removed before its turn
    };
    coordinator.SendAsync(Make("A"));
    coordinator.ProcessQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"first:A", "doomed:A", "second:A", "late:A"}));

    order.clear();
    // Five empty entries lift the size over the threshold in first's handler. The comparison below
    // skips them by starting at begin() + 5.
    order.resize(5);
    coordinator.SendAsync(Make("A"));
    coordinator.ProcessQueue();
    EXPECT_EQ(std::vector<std::string>(order.begin() + 5, order.end()),
              (std::vector<std::string>{"first:A", "late:A"}));
}

TEST_F(CoordinatorTest, MultiThreadModeGivesEachThreadItsOwnCoordinator) {
    Coordinator::EnableMultiThread(true);
    Coordinator* main = &Coordinator::Instance();
    Recorder r;
    r.AddSubscription("A");
    Coordinator* other = nullptr;
    std::thread worker([&] {
        other = &Coordinator::Instance();
        // Goes into the worker's own queue, while the recorder is registered with the main
        // thread's coordinator.
        other->SendAsync(Make("A"));
        other->ProcessQueue();  // nobody listens on this thread
        Coordinator::Clear();
    });
    worker.join();
    // The worker has already cleared its coordinator, so only the address is compared and nothing
    // is read through it.
    EXPECT_NE(other, main);
    main->ProcessQueue();
    EXPECT_TRUE(r.received.empty());

    // Clearing on the worker must leave the main thread's coordinator and its subscriptions
    // working.
    main->SendAsync(Make("A"));
    main->ProcessQueue();
    EXPECT_EQ(r.received.size(), 1u);

    Coordinator::Clear();
    EXPECT_NE(&Coordinator::Instance(), nullptr);
    Coordinator::Clear();
    Coordinator::EnableMultiThread(false);
}

namespace {

class Owner {
public:
    explicit Owner(std::vector<std::string>& log) : log_(log), hookup(this) {}
    void OnArguments(const Message::ArgumentList& arguments) {
        std::string text = "args";
        for (const auto& a : arguments) text += " " + a;
        log_.push_back(text);
    }
    void OnMessage(const Message& m) { log_.push_back("message " + m.ToString()); }
    void OnAny(const Message& m) { log_.push_back("any " + m.Name()); }
    // Only for owners created with new. The delete has to come last, and it takes the hookup along
    // while that is still calling handlers.
    void OnQuit(const Message&) {
        log_.push_back("quit");
        delete this;
    }

    std::vector<std::string>& log_;
    msgcoord::SubscriptionHookup<Owner> hookup;
};

} // namespace

TEST_F(CoordinatorTest, HookupCallsTheOwnersMembers) {
    std::vector<std::string> log;
    Owner owner(log);
    // Handlers of one name run in the order they were subscribed. The signature decides what they
    // get: the arguments alone or the whole message.
    owner.hookup.Subscribe("Login", &Owner::OnArguments);
    owner.hookup.Subscribe("Login", &Owner::OnMessage);
    owner.hookup.Subscribe("Login", &Owner::OnMessage);  // same handler once
    Owner watcher(log);
    watcher.hookup.Subscribe(&Owner::OnAny);
    coordinator.SendAsync(Make("Login", {"alice", "7"}));
    coordinator.SendAsync(Make("Other"));
    coordinator.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"args alice 7", "message Login alice 7", "any Login", "any Other"}));
}

TEST_F(CoordinatorTest, HookupThatSubscribesAndSniffsGetsEachMessageOncePerHandler) {
    std::vector<std::string> log;
    Owner owner(log);
    // Subscribed without a name, OnAny sees all messages, yet it runs after the handler for
    // "Login" although it was added first. The hookup is both subscriber and sniffer for "Login",
    // but each handler still runs once.
    owner.hookup.Subscribe(&Owner::OnAny);
    owner.hookup.Subscribe("Login", &Owner::OnMessage);
    coordinator.SendAsync(Make("Login", {"alice"}));
    coordinator.SendAsync(Make("Other"));
    coordinator.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"message Login alice", "any Login", "any Other"}));
}

TEST_F(CoordinatorTest, HookupOwnerMayDestroyItselfInAHandler) {
    std::vector<std::string> log;
    Owner* owner = new Owner(log);
    // OnQuit comes first, so the two handlers after it must be skipped once the owner is gone. The
    // second "Quit" finds no owner, while the separate recorder still gets both messages.
    owner->hookup.Subscribe("Quit", &Owner::OnQuit);
    owner->hookup.Subscribe("Quit", &Owner::OnMessage);
    owner->hookup.Subscribe(&Owner::OnAny);
    Recorder after;
    after.AddSubscription("Quit");
    coordinator.SendAsync(Make("Quit"));
    coordinator.SendAsync(Make("Quit"));
    coordinator.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"quit"}));
    EXPECT_EQ(after.received.size(), 2u);
}

// ---- The ERROR broadcast of the log ----

class ErrorBroadcastTest : public CoordinatorTest {};

TEST_F(ErrorBroadcastTest, ErrorAndFatalLinesAreBroadcastWithTheWholeLine) {
    testenv::EnableLogging();
    zr::log::Log log("test.broadcast");
    Recorder r;
    // Fatal lines arrive under the name "ERROR" as well; only the text of the line tells the
    // levels apart.
    r.AddSubscription("ERROR");
    std::vector<std::string> lines;
    r.onMessage = [&](const Message& m) {
        // The line is passed as one argument, blanks included, and is not split into words.
        ASSERT_EQ(m.ArgumentCount(), 1);
        lines.push_back(m.Arguments()[0]);
    };
    log.Warning("only a warning");
    log.Info("only information");
    log.Error("disk %s failed", "C");
    log.Fatal("out of %d", 3);
    coordinator.ProcessQueue();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         zr::log::Log::FormatLine("test.broadcast", "ERROR", "disk C failed"),
                         zr::log::Log::FormatLine("test.broadcast", "FATAL", "out of 3"),
                     }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].back(), '\n');
}

TEST_F(ErrorBroadcastTest, NothingIsBroadcastWithoutLogging) {
    zr::log::Log log("test.broadcast");
    Recorder r;
    r.AddSubscription("ERROR");
    log.Error("not written");
    coordinator.ProcessQueue();
    EXPECT_TRUE(r.received.empty());
}

TEST_F(ErrorBroadcastTest, LineThatCouldNotBeWrittenIsStillBroadcast) {
    testenv::EnableLogging();
    // A plain file takes the place of the log folder, so no log file can be created inside it. The
    // broadcast must not depend on the write succeeding.
    testenv::WriteFile("logs", "a file where the log folder should be");
    zr::log::Log log("test.broadcast");
    Recorder r;
    r.AddSubscription("ERROR");
    log.Error("no log file");
    coordinator.ProcessQueue();
    EXPECT_EQ(r.received.size(), 1u);
}

// Worker threads log errors while the main thread delivers: every message
// arrives exactly once (the ThreadSanitizer build checks the locking).
TEST_F(ErrorBroadcastTest, ErrorsFromWorkerThreadsAllArrive) {
    testenv::EnableLogging();
    const zr::log::Log log("test.threads");
    Recorder r;
    r.AddSubscription("ERROR");
    // A multiset keeps duplicates, so a line delivered twice shows up as a count of 2 instead of
    // vanishing.
    std::multiset<std::string> seen;
    // Runs inside ProcessQueue, which only the main thread calls here, so seen needs no lock.
    r.onMessage = [&](const Message& m) { seen.insert(m.Arguments().at(0)); };

    constexpr int kThreads = 4;
    constexpr int kLines = 150;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the workers run.
        workers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) log.Error("worker %d line %d", t, i);
            --running;
        });
    }
    while (running.load() > 0) {
        coordinator.ProcessQueue();
        std::this_thread::yield();
    }
    for (auto& w : workers) w.join();
    // A worker may queue its last lines after the loop's final ProcessQueue and before running
    // reaches 0. This call, made after the joins, collects them; 4 threads with 150 lines give
    // 600.
    coordinator.ProcessQueue();

    ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            std::string text = "worker " + std::to_string(t) + " line " + std::to_string(i);
            EXPECT_EQ(seen.count(zr::log::Log::FormatLine("test.threads", "ERROR", text.c_str())), 1u) << text;
        }
    }
}

TEST_F(ErrorBroadcastTest, MultiThreadModeBroadcastsToTheLoggingThread) {
    testenv::EnableLogging();
    const zr::log::Log log("test.threads");
    Coordinator::EnableMultiThread(true);
    Recorder mainRecorder;
    mainRecorder.AddSubscription("ERROR");
    size_t workerReceived = 0;
    size_t workerBeforeProcessing = 0;
    std::thread worker([&] {
        Recorder own;
        own.AddSubscription("ERROR");
        log.Error("on the worker");
        // Taken before processing to show that logging only queues the broadcast, even on the
        // thread that logs.
        workerBeforeProcessing = own.received.size();
        Coordinator::Instance().ProcessQueue();
        workerReceived = own.received.size();
        // The recorder lives until the lambda ends, past the Clear below, so it unsubscribes while
        // its coordinator is still there.
        own.RemoveSubscription("ERROR");
        Coordinator::Clear();
    });
    worker.join();
    // Gives a broadcast that had wrongly reached the main thread's queue the chance to show up in
    // mainRecorder.
    Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(workerBeforeProcessing, 0u);
    EXPECT_EQ(workerReceived, 1u);
    EXPECT_TRUE(mainRecorder.received.empty());
    mainRecorder.RemoveSubscription("ERROR");
    Coordinator::Clear();
    Coordinator::EnableMultiThread(false);
}
