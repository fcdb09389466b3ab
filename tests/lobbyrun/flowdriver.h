#pragma once
// Drives the lobby's flow as the client program's loop does, on the manual
// clock: messages sent into the queue, frames that deliver the queue until
// it is empty, advance the clock and fire the alarms, and a record of what
// was delivered besides the driver's own messages and the "ERROR" lines.
//
// A script is a list of steps: Send("Login alice"), Advance(500),
// Expect({"Lobby.Show"}) (what was delivered since the last Expect, in
// order).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "platform/clock.h"
#include "tests/lobbyrun/peers.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"

namespace flowtest {

class FlowDriver : public msgcoord::Subscriber {
public:
    explicit FlowDriver(platform::ManualClock& clock) : clock_(clock) {
        AddSniffer();
        Frame(0);  // the scheduler measures from here
    }

    // Queues a message; its words are the name and the arguments.
    void Send(const std::string& text) { Send(msgcoord::Message::CommandLineToMessage(text)); }
    void Send(const msgcoord::Message& message) {
        ++own_[message.ToString()];
        msgcoord::Coordinator::Instance().SendAsync(message);
    }
    // The queue delivered until no message is left (at most 100 passes);
    // then ms later, the alarms fired and their messages delivered.
    void Frame(uint32_t ms) {
        Deliver();
        clock_.Advance(ms);
        Tick now(true);
        now.Update();
        timer::Timer::Instance().Tick(now);
        Deliver();
    }
    void Deliver() {
        for (int pass = 0; pass < 100; ++pass) {
            const uint64_t before = seen_;
            msgcoord::Coordinator::Instance().ProcessQueue();
            if (seen_ == before) return;  // the queue was empty
        }
    }
    // What was delivered since the last call.
    std::vector<std::string> Take() {
        Deliver();
        std::vector<std::string> taken;
        taken.swap(delivered_);
        messages_.clear();
        return taken;
    }
    // Every message delivered since the last call, whole.
    std::vector<msgcoord::Message> TakeMessages() {
        Deliver();
        std::vector<msgcoord::Message> taken;
        taken.swap(messages_);
        delivered_.clear();
        return taken;
    }

    void HandleMessage(const msgcoord::Message& message) override {
        ++seen_;
        if (message.Name() == "ERROR") return;
        const std::string text = message.ToString();
        auto own = own_.find(text);
        if (own != own_.end()) {
            if (--own->second == 0) own_.erase(own);
            return;
        }
        delivered_.push_back(text);
        messages_.push_back(message);
    }

private:
    platform::ManualClock& clock_;
    std::map<std::string, int> own_;
    std::vector<std::string> delivered_;
    std::vector<msgcoord::Message> messages_;
    uint64_t seen_ = 0;  // messages delivered to this sniffer
};

// ---- scripts ----

struct Step {
    enum Kind { kSend, kAdvance, kExpect } kind;
    std::string text;
    uint32_t ms = 0;
    std::vector<std::string> expected;
};

inline Step Send(std::string text) { return {Step::kSend, std::move(text), 0, {}}; }
inline Step Advance(uint32_t ms) { return {Step::kAdvance, {}, ms, {}}; }
inline Step Expect(std::vector<std::string> expected) { return {Step::kExpect, {}, 0, std::move(expected)}; }

// A named script, for tables of scripts (the name names the test).
struct Script {
    const char* name;
    std::vector<Step> steps;
};

inline std::string ScriptName(const ::testing::TestParamInfo<Script>& info) { return info.param.name; }

inline void Run(FlowDriver& driver, const std::vector<Step>& script) {
    for (size_t i = 0; i < script.size(); ++i) {
        const Step& step = script[i];
        switch (step.kind) {
        case Step::kSend: driver.Send(step.text); break;
        case Step::kAdvance: driver.Frame(step.ms); break;
        case Step::kExpect: EXPECT_EQ(driver.Take(), step.expected) << "step " << i; break;
        }
    }
}

// A test of the flow engines: its own folder with "xrs/", logging on, both
// engines made afresh, and a driver.
class FlowTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        std::filesystem::create_directories("xrs");
        lobbyrun::condition::ConditionHandlerTestPeer::Reset(conditions);
        lobbyrun::states::StateHandlerTestPeer::Reset(states);
        driver = std::make_unique<FlowDriver>(clock);
    }
    void TearDown() override {
        driver.reset();
        lobbyrun::condition::ConditionHandlerTestPeer::Reset(conditions);
        lobbyrun::states::StateHandlerTestPeer::Reset(states);
        msgcoord::Coordinator::Instance().ProcessQueue();
        FoundationTest::TearDown();
    }
    // Writes the flow file.
    static void WriteFlow(const std::string& text) { testenv::WriteFile("xrs/config_casino_conditions.xrs", text); }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }

    lobbyrun::condition::ConditionHandler& conditions = lobbyrun::condition::ConditionHandler::Instance();
    lobbyrun::states::StateHandler& states = lobbyrun::states::StateHandler::Instance();
    std::unique_ptr<FlowDriver> driver;
};

} // namespace flowtest
