// Internal messages by priority.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basekit/render/msgsys.h"
#include "tests/support/testenv.h"

namespace {

// Logs each message as "name:message:a:b", then runs the hook. The entry is written first, so it
// stands whatever the hook changes. The log is not owned and must outlive the recorder.
class MsgSysRecorder : public CMsgSys {
public:
    MsgSysRecorder(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    long MsgHandler(unsigned long message, long a, long b) override {
        log_->push_back(name_ + ":" + std::to_string(message) + ":" + std::to_string(a) + ":" + std::to_string(b));
        if (onMessage) onMessage();
        return 0;
    }
    std::function<void()> onMessage;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

class MsgSysTest : public FoundationTest {};

} // namespace

TEST_F(MsgSysTest, NobodyRegisteredCallsNothing) {
    EXPECT_EQ(SendMsg(2, 0, 0), 0);
    std::vector<std::string> log;
    MsgSysRecorder r(&log, "r");
    RegisterMsg(&r, 3, 0);
    EXPECT_EQ(SendMsg(2, 0, 0), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(MsgSysTest, DescendingPriorityThenRegistrationOrderWithoutDuplicates) {
    std::vector<std::string> log;
    MsgSysRecorder first(&log, "first"), low(&log, "low"), second(&log, "second");
    EXPECT_NE(RegisterMsg(&first, 2, 100), 0);
    // Registered between the two of priority 100 but called after both, so priority goes before
    // order of registration.
    EXPECT_NE(RegisterMsg(&low, 2, -102), 0);
    EXPECT_NE(RegisterMsg(&second, 2, 100), 0);
    EXPECT_EQ(RegisterMsg(&second, 2, 100), 1);  // same triple: kept once
    EXPECT_EQ(SendMsg(2, 7, -1), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"first:2:7:-1", "second:2:7:-1", "low:2:7:-1"}));

    log.clear();
    // Priority is part of what makes a registration distinct: low is called first at 200 and last
    // at -102.
    RegisterMsg(&low, 2, 200);  // a second priority: called twice
    SendMsg(2, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"low:2:0:0", "first:2:0:0", "second:2:0:0", "low:2:0:0"}));
}

TEST_F(MsgSysTest, UnregisterAndDestroyRemoveEveryRegistration) {
    std::vector<std::string> log;
    MsgSysRecorder keep(&log, "keep");
    RegisterMsg(&keep, 2, 0);
    {
        MsgSysRecorder gone(&log, "gone");
        RegisterMsg(&gone, 2, 1);
        // Registering once more after this call must leave gone known to its destructor. Otherwise
        // the send after the block would reach a dead object.
        gone.UnregisterAllMsgs();
        RegisterMsg(&gone, 2, 5);  // registering again marks it again
    }
    SendMsg(2, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"keep:2:0:0"}));
}

TEST_F(MsgSysTest, ChangesDuringASendAffectOnlyWhatIsStillRegistered) {
    std::vector<std::string> log;
    MsgSysRecorder a(&log, "a"), b(&log, "b");
    auto* c = new MsgSysRecorder(&log, "c");
    MsgSysRecorder late(&log, "late");
    RegisterMsg(&a, 2, 3);
    RegisterMsg(&b, 2, 2);
    RegisterMsg(c, 2, 1);
    // With priority 3, a is called first, so the hook changes the registrations while b and c are
    // still waiting for their turn.
    a.onMessage = [&] {
        RegisterMsg(&late, 2, 0);  // not called by this send
        b.UnregisterAllMsgs();     // not called any more
        delete c;                  // destroyed: never called
        c = nullptr;
        a.onMessage = nullptr;
    };
    // The result is still 1, since a was called.
    EXPECT_EQ(SendMsg(2, 0, 0), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:2:0:0"}));
    log.clear();
    // The second send starts from the changed registrations: b and c are gone and late has its
    // turn.
    SendMsg(2, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:2:0:0", "late:2:0:0"}));
}
