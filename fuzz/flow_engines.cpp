// Arbitrary text as the lobby's flow file, up to the first "\n@@\n": read
// by the condition and the state engine. Each further line (at most 64) is
// then delivered as a message, its words the name and the arguments, with
// a few passes of the queue for what the engines publish and a frame of
// 250 ms of alarms. What is still queued at the end is dropped. After
// 10,000 deliveries the queue is turned off for the rest of the input: a
// flow may publish more than it receives (a state that sets itself twice on
// entering doubles the queue with every pass), which never ends on its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/resources/resdata.h"
#include "fuzz/tempfolder.h"
#include "lobbyrun/flow/conditionhandler.h"
#include "lobbyrun/flow/statehandler.h"
#include "platform/clock.h"
#include "tests/lobbyrun/peers.h"
#include "timer/timer.h"

namespace {

using lobbyrun::condition::ConditionHandler;
using lobbyrun::condition::ConditionHandlerTestPeer;
using lobbyrun::states::StateHandler;
using lobbyrun::states::StateHandlerTestPeer;

platform::ManualClock& Clock() {
    static platform::ManualClock clock;
    static const bool installed = [] {
        platform::SetClock(&clock);
        return true;
    }();
    (void)installed;
    return clock;
}

// Counts the messages delivered for an input; at the budget, turns the
// queue off (sending and delivering) until the input ends.
class DeliveryBudget : public msgcoord::Subscriber {
public:
    static constexpr size_t kMessages = 10000;
    DeliveryBudget() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message&) override {
        if (++delivered_ == kMessages) msgcoord::Coordinator::Instance().Enable(false);
    }
    void Renew() { delivered_ = 0; }
    bool Spent() const { return delivered_ >= kMessages; }

private:
    size_t delivered_ = 0;
};

DeliveryBudget& Budget() {
    static DeliveryBudget budget;
    return budget;
}

void Frame(uint32_t ms) {
    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    for (int pass = 0; pass < 4; ++pass) coordinator.ProcessQueue();
    Clock().Advance(ms);
    Tick now(true);
    now.Update();
    timer::Timer::Instance().Tick(now);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("flow-engines-fuzz");  // includes resolve here
    Clock();
    Budget().Renew();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n@@\n");
    const std::string flow = input.substr(0, split);
    const std::string events = split == std::string::npos ? std::string() : input.substr(split + 4);

    ConditionHandler& conditions = ConditionHandler::Instance();
    StateHandler& states = StateHandler::Instance();
    ConditionHandlerTestPeer::Reset(conditions);
    StateHandlerTestPeer::Reset(states);
    CResData resources;
    resources.Import(flow.c_str());
    conditions.Setup(resources);
    resources.MainChunk();
    StateHandlerTestPeer::Setup(states, resources);
    Frame(0);

    size_t start = 0;
    for (int line = 0; line < 64 && start < events.size() && !Budget().Spent(); ++line) {
        size_t end = events.find('\n', start);
        if (end == std::string::npos) end = events.size();
        msgcoord::Coordinator::Instance().SendAsync(
            msgcoord::Message::CommandLineToMessage(events.substr(start, end - start)));
        Frame(250);
        start = end + 1;
    }

    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    coordinator.Enable(false);
    coordinator.ProcessQueue();
    coordinator.Enable(true);
    return 0;
}
