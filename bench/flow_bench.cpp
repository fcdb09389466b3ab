// Messages per second through ProcessQueue with the lobby's flow loaded
// (200 conditions and 50 states sniffing every message), debugging off and
// on, beside the same queue without the engines. A batch is 64 messages
// of a lobby's kind (events of conditions and transitions, a login with an
// argument, mouse moves nobody waits for, one reset of every condition);
// what the engines publish in return is delivered within the batch.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "bench/tempfolder.h"
#include "lobbyrun/flow/conditionhandler.h"
#include "lobbyrun/flow/statehandler.h"
#include "tests/lobbyrun/peers.h"

namespace {

using lobbyrun::condition::ConditionHandler;
using lobbyrun::condition::ConditionHandlerTestPeer;
using lobbyrun::states::StateHandler;
using lobbyrun::states::StateHandlerTestPeer;

// Condition i waits for "Ev<i % 100>" and "Ev<(i + 1) % 100>"; state k
// moves on "Go" after "Ev<k>", back to the first on a catch "Abort", and
// to itself on a login.
std::string Flow() {
    std::string text = "{ = Conditions\n";
    for (int i = 0; i < 200; ++i) {
        text += " { = Condition, C" + std::to_string(i) + "\n  Event = Ev" + std::to_string(i % 100) +
                "\n  Event = Ev" + std::to_string((i + 1) % 100) + "\n  Command = Done" + std::to_string(i) + "\n }\n";
    }
    text += "}\n{ = States\n InitialState = S0\n";
    for (int k = 0; k < 50; ++k) {
        const std::string next = "S" + std::to_string((k + 1) % 50);
        text += " { = State, S" + std::to_string(k) + "\n  { = Command\n   { = OnEnter\n    Message = \"Entered S" +
                std::to_string(k) + "\"\n   }\n  }\n";
        text += "  { = Transition\n   TargetState = " + next +
                "\n   { = Condition\n    Message = Go\n    Message = Ev" + std::to_string(k) + "\n   }\n  }\n";
        text += "  { = Transition\n   TargetState = S0\n   { = Catch\n    Message = Abort\n   }\n  }\n";
        text += "  { = Transition\n   TargetState = S" + std::to_string(k) +
                "\n   { = Condition\n    Message = Player.Login.Success\n   }\n  }\n }\n";
    }
    return text + "}\n";
}

std::vector<msgcoord::Message> Batch() {
    std::vector<msgcoord::Message> batch;
    for (int n = 0; n < 40; ++n) batch.emplace_back("Ev" + std::to_string(n));
    for (int n = 0; n < 8; ++n) batch.emplace_back("Go");
    for (int n = 0; n < 4; ++n) batch.push_back(msgcoord::Message::CommandLineToMessage("Player.Login.Success alice"));
    for (int n = 0; n < 10; ++n) batch.push_back(msgcoord::Message::CommandLineToMessage("Mouse.Move 10 20"));
    batch.emplace_back("Conditions.ResetAll");
    batch.emplace_back("Abort");
    return batch;
}

// state.range(0): 0 without the engines, 1 with them, 2 with them and the
// state engine's debugging on.
void BM_FlowProcessQueue(benchmark::State& state) {
    bench::Folder folder("flow-bench");
    ConditionHandler& conditions = ConditionHandler::Instance();
    StateHandler& states = StateHandler::Instance();
    ConditionHandlerTestPeer::Reset(conditions);
    StateHandlerTestPeer::Reset(states);
    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    if (state.range(0) == 0) {
        ConditionHandlerTestPeer::Unsubscribe(conditions);
        StateHandlerTestPeer::Unsubscribe(states);
    } else {
        std::filesystem::create_directories("xrs");
        std::ofstream("xrs/config_casino_conditions.xrs") << Flow();
        if (!conditions.Load() || !states.Load()) state.SkipWithError("the flow did not load");
        if (state.range(0) == 2) coordinator.SendAsync(msgcoord::Message("State.EnableDebug"));
    }
    coordinator.ProcessQueue();

    const std::vector<msgcoord::Message> batch = Batch();
    for (auto _ : state) {
        for (const msgcoord::Message& message : batch) coordinator.SendAsync(message);
        for (int pass = 0; pass < 8; ++pass) coordinator.ProcessQueue();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(batch.size()));

    // The engines stop sniffing the benchmarks after this one.
    ConditionHandlerTestPeer::Reset(conditions);
    StateHandlerTestPeer::Reset(states);
    ConditionHandlerTestPeer::Unsubscribe(conditions);
    StateHandlerTestPeer::Unsubscribe(states);
    coordinator.ProcessQueue();
}
BENCHMARK(BM_FlowProcessQueue)->ArgName("engines")->Arg(0)->Arg(1)->Arg(2);

} // namespace
