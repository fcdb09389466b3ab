/*
 * Runs the state engine on small flow files and checks the messages it sends, its current state
 * and its log. Most tests are scripts: the driver queues events and "State." commands, the engine
 * answers with messages of its own, and Expect compares what was delivered since the previous
 * Expect. The driver leaves out the messages it sent itself, so the expected lists hold just the
 * engine's answers. Each fixture writes its flow file before loading it, because loading enters
 * the initial state and queues that state's messages. The last tests feed the engine broken or
 * untidy files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "basekit/resources/resdata.h"
#include "lobbyrun/flow/statehandler.h"
#include "tests/lobbyrun/flowdriver.h"
#include "tests/lobbyrun/peers.h"

namespace {

using flowtest::Advance;
using flowtest::Expect;
using flowtest::Script;
using flowtest::Send;
using lobbyrun::states::StateHandlerTestPeer;

// Start leads to Lobby in two ways, by A and B together or by Fail alone. Lobby's transitions are
// built to compete: First and Second both wait for X, but First also needs Y. Named waits for a
// bare name, Exact for a name with its argument, and Nowhere is a target that no state block
// defines.
const char* const kStates = R"({ = States
 InitialState = Start
 { = State, Start
  { = Command
   { = OnEnter
    Message = "Start.Enter now"
   }
   { = OnLeave
    Message = Start.Leave
   }
  }
  { = Transition
   TargetState = Lobby
   { = Condition
    Message = A
    Message = B
   }
   { = OnTransition
    Message = Start.ToLobby
   }
   { = Catch
    Message = Fail
   }
   { = OnCatch
    Message = Start.Caught
   }
  }
 }
 { = State, Lobby
  { = Command
   { = OnEnter
    Message = Lobby.Enter
   }
  }
  { = Transition
   TargetState = First
   { = Condition
    Message = X
    Message = Y
   }
  }
  { = Transition
   TargetState = Second
   { = Condition
    Message = X
   }
  }
  { = Transition
   TargetState = Named
   { = Condition
    Message = Player.Login.Success
   }
  }
  { = Transition
   TargetState = Exact
   { = Condition
    Message = "Login bob"
   }
  }
  { = Transition
   TargetState = Nowhere
   { = Condition
    Message = Lost
   }
  }
 }
 { = State, First
  { = Command
   { = OnEnter
    Message = First.Enter
   }
  }
 }
 { = State, Second
  { = Command
   { = OnEnter
    Message = Second.Enter
   }
  }
 }
 { = State, Named
  { = Command
   { = OnEnter
    Message = Named.Enter
   }
  }
 }
 { = State, Exact
  { = Command
   { = OnEnter
    Message = Exact.Enter
   }
  }
 }
}
)";

// Taking the entry message here also empties the driver's record, so a test's first Expect sees
// only what the test itself caused.
class StateHandlerTest : public flowtest::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        WriteFlow(kStates);
        ASSERT_TRUE(states.Load());
        // Entering the initial state queued its OnEnter messages.
        EXPECT_EQ(driver->Take(), std::vector<std::string>{"Start.Enter now"});
    }
};

class StateScriptTest : public StateHandlerTest, public ::testing::WithParamInterface<Script> {};

TEST_P(StateScriptTest, Runs) { flowtest::Run(*driver, GetParam().steps); }

// The order of a normal change: the transition's own messages, then OnLeave of the old state, then
// OnEnter of the new one.
const std::vector<std::string> kToLobby = {"Start.ToLobby", "Start.Leave", "Lobby.Enter"};

// In TwoTransitionsForOneText the first X is offered to First, which still lacks Y, and then to
// Second, which fires. Setting Lobby again forgets that X. With Y seen beforehand, the next X
// completes First, and Second is not reached. "Lobby.Enter" stands in the last list because
// nothing had taken it since the SetState. "State.SetState" goes straight to the entry, so a jump
// from Start to Start gives "Start.Enter now" without "Start.Leave".
INSTANTIATE_TEST_SUITE_P(
    Scripts, StateScriptTest,
    ::testing::Values(
        // Both condition events, in either order; one seen twice counts once.
        Script{"AThenB", {Send("A"), Expect({}), Send("B"), Expect(kToLobby)}},
        Script{"BTwiceThenA", {Send("B"), Send("B"), Expect({}), Send("A"), Expect(kToLobby)}},
        // A catch fires at once, with its own messages.
        Script{"Catch", {Send("A"), Send("Fail"), Expect({"Start.Caught", "Start.Leave", "Lobby.Enter"})}},
        // Seen flags are cleared when a state is entered again.
        Script{"FlagsClearedOnEntry",
               {Send("A"), Send("State.SetState Start"), Expect({"Start.Enter now"}), Send("B"), Expect({}), Send("A"),
                Expect(kToLobby)}},
        // Two transitions wait for X: offered in file order until one fires;
        // the first keeps X as seen.
        Script{"TwoTransitionsForOneText",
               {Send("State.SetState Lobby"), Expect({"Lobby.Enter"}), Send("X"), Expect({"Second.Enter"}),
                Send("State.SetState Lobby"), Send("Y"), Send("X"), Expect({"Lobby.Enter", "First.Enter"})}},
        // A text no transition waits for is tried as its bare name; an entry
        // written with arguments matches only that text.
        Script{"BareNameFallBack",
               {Send("State.SetState Lobby"), Send("Player.Login.Success alice"),
                Expect({"Lobby.Enter", "Named.Enter"}), Send("State.SetState Lobby"), Send("Login alice"),
                Send("Login"), Expect({"Lobby.Enter"}), Send("Login bob"), Expect({"Exact.Enter"})}},
        // A target that names no state leaves none current: events are
        // ignored until "State.SetState" names a state, whose entry sends no
        // OnLeave of the old one.
        Script{"UndefinedTarget",
               {Send("State.SetState Lobby"), Send("Lost"), Send("X"), Send("State.Debug"),
                Expect({"Lobby.Enter", "    StateHandler:: No current state"}), Send("State.SetState Start"),
                Expect({"Start.Enter now"})}},
        Script{"SetStateToAnUnknownState",
               {Send("State.SetState Nowhere"), Send("A"), Send("B"), Expect({}), Send("State.SetState"), Expect({}),
                Send("State.SetState Lobby"), Expect({"Lobby.Enter"})}},
        Script{"Status",
               {Send("A"), Send("State.Debug"),
                Expect({"   StateHandler.CurrentState: Start", "   StateHandler.TransitionWaiting: Lobby",
                        "      A  =    OK", "      B  =  Waiting"})}}),
    flowtest::ScriptName);

// The engine keeps two things apart: the name of the last target, which may name no state, and the
// current state, which is then none.
TEST_F(StateHandlerTest, KeepsTheNamesOfTargetsAndStates) {
    // Every delivered message sets it: empty when nothing fired.
    flowtest::Run(*driver, {Send("X"), Expect({})});
    // Start has no transition for X, so nothing fired and the name is empty.
    EXPECT_EQ(StateHandlerTestPeer::StateName(states), "");
    flowtest::Run(*driver, {Send("State.SetState Nowhere"), Expect({})});
    EXPECT_EQ(StateHandlerTestPeer::StateName(states), "Nowhere");
    EXPECT_EQ(StateHandlerTestPeer::Current(states), "-");
    // Here the unknown name is reached by a transition of Lobby, not by "State.SetState" as
    // before; the outcome is the same.
    flowtest::Run(*driver, {Send("State.SetState Lobby"), Send("Lost"), Expect({"Lobby.Enter"})});
    EXPECT_EQ(StateHandlerTestPeer::StateName(states), "Nowhere");
    EXPECT_EQ(StateHandlerTestPeer::Current(states), "-");
    const std::string log = Log();
    EXPECT_NE(log.find("lobbyrun.statehandler - ERROR Setup: Setting 'Start' as start state"), std::string::npos);
    // The prefix tells the two ways apart: OnSetState for the command, OnEvent for the transition
    // on "Lost".
    EXPECT_NE(log.find("OnSetState: Changed to undefined state (Nowhere)"), std::string::npos);
    EXPECT_NE(log.find("OnEvent: Changed to undefined state (Nowhere)"), std::string::npos);
    EXPECT_NE(log.find("Change from 'Lobby' to new state 'Nowhere'"), std::string::npos);
}

// Were both handlers subscribed, A and B would move both and each message would come twice. The
// single kToLobby shows that just the copy listens. It carries on from Start, where the original
// was when copied, and the original stays there.
TEST_F(StateHandlerTest, CopyTakesTheSubscriptionsOver) {
    lobbyrun::states::StateHandler copy(states);
    flowtest::Run(*driver, {Send("A"), Send("B"), Expect(kToLobby)});
    EXPECT_EQ(StateHandlerTestPeer::Current(copy), "Lobby");
    EXPECT_EQ(StateHandlerTestPeer::Current(states), "Start");
}

// The first blank ends the name and each further one ends an argument, until the rest begins with
// a blank and is kept whole. "Foo  bar baz" gives the name "Foo", and the rest " bar baz" becomes
// one argument. In " Foo bar" the blank comes first, so the whole text is the name.
TEST_F(StateHandlerTest, SendMessageSplitsAtBlanks) {
    struct Case {
        const char* text;
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"Foo bar baz", "Foo", {"bar", "baz"}},
        {"Foo  bar baz", "Foo", {" bar baz"}},  // a doubled blank ends the splitting
        {" Foo bar", " Foo bar", {}},           // so does a leading one
        {"Foo ", "Foo", {""}},
        {"Foo", "Foo", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        lobbyrun::states::StateHandler::SendMessageW(c.text);
        // Whole messages are taken instead of their texts, since a joined text would not show
        // where one argument ends and the next begins.
        std::vector<msgcoord::Message> sent = driver->TakeMessages();
        // Even an empty text sends one message. The assertion must stop the test on a wrong count,
        // as the lines below read the first element.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Name(), c.name);
        EXPECT_EQ(sent[0].Arguments(), c.arguments);
    }
}

// ---- debug and step mode ----

const char* const kSteps = R"({ = States
 InitialState = S
 { = State, S
  { = Command
   { = OnLeave
    Message = S.Leave
   }
  }
  { = Transition
   TargetState = T
   { = Condition
    Message = Go
   }
   { = OnTransition
    Message = S.Go
   }
   { = Catch
    Message = Stop
   }
   { = OnCatch
    Message = S.Stop
   }
  }
  { = Transition
   { = Condition
    Message = Hold
   }
  }
 }
 { = State, T
  { = Command
   { = OnEnter
    Message = T.Enter
   }
  }
 }
}
)";

// S has no OnEnter block, so loading this file delivers nothing, and the scripts start with an
// empty record.
class StateDebugTest : public flowtest::FlowTest, public ::testing::WithParamInterface<Script> {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        WriteFlow(kSteps);
        ASSERT_TRUE(states.Load());
        EXPECT_TRUE(driver->Take().empty());
    }
};

TEST_P(StateDebugTest, Runs) { flowtest::Run(*driver, GetParam().steps); }

// The debug report after Go, sent before the change is made: the target, the awaited message now
// seen, and the catch message. Only the transition that received Go is reported, not the one
// waiting for Hold.
const std::vector<std::string> kGoReport = {"State.Debug NextState T", "State.Debug Message T Go OK",
                                            "State.Debug Catch T Stop"};

// The first list is taken by value, so the shared kGoReport stays unchanged when a script appends
// to it.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With debugging and step mode both on, a completed transition is held until "State.NextStep"
// names its kind, Transition or Catch. In StepToTransition neither a NextStep without a word nor a
// second Go has an effect meanwhile, and once the step is taken a further NextStep does nothing.
// The place of "State.Debug NewState T" differs: directly before "S.Go" without step mode, but
// after "S.Leave" when stepping. A catch is held without the report that Go gives.
INSTANTIATE_TEST_SUITE_P(
    Scripts, StateDebugTest,
    ::testing::Values(
        // Without debugging, step mode changes nothing.
        Script{"StepModeWithoutDebugging",
               {Send("State.EnableStepMode"), Send("Go"), Expect({"S.Go", "S.Leave", "T.Enter"})}},
        Script{"DebuggingWithoutStepMode",
               {Send("State.EnableDebug"), Send("Go"),
                Expect(Join(kGoReport, {"State.Debug NewState T", "S.Go", "S.Leave", "T.Enter"}))}},
        // Entering reports every transition; "*empty*" stands for no target.
        Script{"EntryReports",
               {Send("State.EnableDebug"), Send("State.SetState S"),
                Expect({"State.Debug NextState T", "State.Debug Message T Go Waiting", "State.Debug Catch T Stop",
                        "State.Debug NextState *empty*", "State.Debug Message *empty* Hold Waiting"}),
                Send("State.DisableDebug"), Send("State.SetState S"), Expect({})}},
        Script{"StepToTransition",
               {Send("State.EnableDebug"), Send("State.EnableStepMode"), Send("Go"),
                Expect(Join(kGoReport, {"State.Debug WaitingForStep Transition"})), Send("State.NextStep"), Send("Go"),
                Expect({}), Send("State.NextStep Transition"),
                Expect({"S.Go", "S.Leave", "State.Debug NewState T", "T.Enter"}), Send("State.NextStep Transition"),
                Expect({})}},
        Script{"StepToCatch",
               {Send("State.EnableDebug"), Send("State.EnableStepMode"), Send("Stop"),
                Expect({"State.Debug WaitingForStep Catch"}), Send("State.NextStep Catch"),
                Expect({"S.Stop", "S.Leave", "State.Debug NewState T", "T.Enter"})}},
        // Any other word only leaves: the state stays.
        Script{"StepWithAnotherWord",
               {Send("State.EnableDebug"), Send("State.EnableStepMode"), Send("Stop"),
                Expect({"State.Debug WaitingForStep Catch"}), Send("State.NextStep Later"), Expect({"S.Leave"}),
                Send("State.DisableStepMode"), Send("State.DisableDebug"), Send("Stop"),
                Expect({"S.Stop", "S.Leave", "T.Enter"})}},
        // Step mode switched off while a step waits: the step is not taken.
        Script{"StepModeOffDropsNothing",
               {Send("State.EnableDebug"), Send("State.EnableStepMode"), Send("Go"), Send("State.DisableStepMode"),
                Send("State.NextStep Transition"), Send("State.DisableDebug"),
                Expect(Join(kGoReport, {"State.Debug WaitingForStep Transition"}))}},
        // A transition without a target fires, leaves and stays.
        Script{"NoTarget", {Send("Hold"), Expect({"S.Leave"}), Send("Go"), Expect({"S.Go", "S.Leave", "T.Enter"})}}),
    flowtest::ScriptName);

// ---- reading the file ----

class StateSetupTest : public flowtest::FlowTest {};

// An initial state that is not defined does not fail the load: the last case returns true, but no
// state becomes current and its "S.In" is not sent.
TEST_F(StateSetupTest, BrokenFilesAreLoggedAndEnterNothing) {
    struct Case {
        const char* text;  // null: no file
        bool result;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, false, "Load(): Failed to load (xrs/config_casino_conditions.xrs)"},
        {"{ = Conditions\n}\n", false, "Setup: unable to enter chunk (States)"},
        {"{ = States\n { = State, S\n }\n}\n", false, "Setup(): Unable to find initial state"},
        {"{ = States\n InitialState = S\n}\n", false, "Setup(): Unable to find condition section"},
        {"{ = States\n InitialState = Missing\n { = State, S\n  { = Command\n   { = OnEnter\n    Message = S.In\n"
         "   }\n  }\n }\n}\n",
         true, "Load(): Loaded (xrs/config_casino_conditions.xrs)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The handler is renewed for each case so that states and names read in the previous one
        // cannot carry over.
        StateHandlerTestPeer::Reset(states);
        // The file of the previous case must go first, or the case with a null text would still
        // find one.
        std::remove("xrs/config_casino_conditions.xrs");
        if (c.text) WriteFlow(c.text);
        EXPECT_EQ(states.Load(), c.result);
        EXPECT_EQ(StateHandlerTestPeer::Current(states), "-");
        if (c.result) {
            EXPECT_EQ(StateHandlerTestPeer::StateName(states), "Missing");
        }
        // The log is not emptied between cases, so this relies on the table's lines all being
        // different.
        EXPECT_NE(Log().find(c.line), std::string::npos);
        EXPECT_TRUE(driver->Take().empty());
    }
}

// Block types inside a state count with their letter case, "Message" and
// "InitialState" without; stray items and repeated names are ignored.
TEST_F(StateSetupTest, LetterCaseStrayItemsAndRepeatedNames) {
    CResData data;
    // Imported from text and passed directly to Setup, so no file is involved. Each "Never" and
    // "Dropped" marks a value that must not take effect.
    ASSERT_TRUE(data.Import(R"({ = states
 initialstate = S
 { = state, S
  { = Command
   { = OnEnter
    message = S.In
    Stray = 1
   }
   { = onenter
    Message = Never
   }
  }
  { = transition
   TargetState = Never
  }
  { = Transition
   targetstate = Never
   TargetState = T
   { = Condition
    Message = Go
   }
  }
 }
 { = State, S
  { = Command
   { = OnEnter
    Message = Dropped
   }
  }
 }
 Stray = after
}
)"));
    ASSERT_TRUE(StateHandlerTestPeer::Setup(states, data));
    EXPECT_EQ(StateHandlerTestPeer::Count(states), 1u);
    // Go completes the transition, but T is not defined and S has no OnLeave, so nothing is
    // delivered. That the transition fired shows only in the kept target name, which would be
    // empty otherwise.
    flowtest::Run(*driver, {Expect({"S.In"}), Send("Go"), Expect({})});
    EXPECT_EQ(StateHandlerTestPeer::StateName(states), "T");
    const std::string log = Log();
    EXPECT_NE(log.find("Setup(): Items after the last message ignored"), std::string::npos);
    EXPECT_NE(log.find("Setup(): Items after the last state ignored"), std::string::npos);
    EXPECT_NE(log.find("Setup(): State (S) is defined twice; the first one counts"), std::string::npos);
}

} // namespace
