#pragma once
// The state engine of the lobby's flow: a configured state machine with
// one current state, read from the section "States" of
// "xrs/config_casino_conditions.xrs":
//
//   { = States
//    InitialState = Start
//    { = State, Start
//     { = Command
//      { = OnEnter
//       Message = "CasinoBusiness.InitCommon"
//      { = OnLeave
//       Message = "Splash.Close"
//     { = Transition
//      TargetState = Lobby
//      { = Condition
//       Message = "CasinoBusiness.InitCommon.Done"
//      { = OnTransition
//       Message = "Lobby.Open now"
//      { = Catch
//       Message = "CasinoBusiness.InitCommon.Failed"
//      { = OnCatch
//       Message = "Application.ShutDown"
//
// Entering a state publishes its OnEnter messages. Every delivered message
// (the engine sniffs them all) is offered to the current state's
// transitions: a transition fires once all its condition events were seen
// since the state was entered, or at once on one of its catch events; it
// then publishes its OnTransition (or OnCatch) messages, the state's
// OnLeave messages, and enters its target state. A message's text is its
// name and each argument after one blank; a text that no transition of the
// state waits for is tried once more as the bare name (the part before the
// first blank). Transitions waiting for one text are offered it in file
// order until one fires.
//
// A configured message text is published with its first blank-separated
// word as the name and every further word as one argument (SendMessageW).
//
// Messages: "State.Debug" (the current state's status as messages),
// "State.SetState <name>" (enters that state without leaving the current
// one), "State.EnableDebug"/"State.DisableDebug" (progress published as
// messages), "State.EnableStepMode"/"State.DisableStepMode" (with
// debugging on, a firing transition waits for "State.NextStep Transition"
// or "State.NextStep Catch"). A target that names no state leaves the
// engine without a current state, which then ignores every event until
// "State.SetState" names a state. Main thread only; everything is published
// with SendAsync.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/resources/resdata.h"
#include "lobbyrun/export.h"

namespace lobbyrun {
namespace states {

class LOBBYRUN_API StateHandler {
public:
    struct LOBBYRUN_API TransitionInfo {
        int pending = 0;                     // condition events not yet seen
        std::string targetState;             // empty: no "TargetState"
        std::map<std::string, bool> events;  // condition event text -> seen
        std::vector<std::string> onTransition;
        std::set<std::string> catches;
        std::vector<std::string> onCatch;
    };

    class LOBBYRUN_API StateInfo {
    public:
        StateInfo(int index, std::string name);
        StateInfo(const StateInfo& other);
        StateInfo& operator=(const StateInfo& other) = delete;
        virtual ~StateInfo();

        int index;
        std::string name;
        std::vector<std::string> onEnter;
        std::vector<std::string> onLeave;
        std::vector<std::unique_ptr<TransitionInfo>> transitions;
        // One entry per condition and catch event of the transitions, equal
        // texts in file order.
        std::multimap<std::string, TransitionInfo*> eventIndex;
    };

    // The engine, made on first use and destroyed at process exit.
    static StateHandler& Instance();

    // A copy takes the subscriptions over from the source and copies the
    // states, the current one and the transition waiting for a step.
    StateHandler(const StateHandler& other);
    StateHandler& operator=(const StateHandler& other);
    virtual ~StateHandler();

    // Reads "xrs/config_casino_conditions.xrs", builds the states and
    // enters the initial one (its OnEnter messages are queued).
    bool Load();
    bool IsDebugging() const { return debugging; }
    bool IsInStepMode() const { return stepMode; }
    // The transition that waits for "State.NextStep".
    void SetNextStep(TransitionInfo* transition) { pendingStep = transition; }

    // Publishes a configured message text (above).
    static void SendMessageW(const std::string& text);
    // Appends the first value of each "Message" item of the block at the
    // cursor to out.
    static void ReadMessages(CResData& data, std::vector<std::string>& out);
    // With debugging on, publishes the message "a b[ c][ d]" (c and d only
    // when not empty), without arguments.
    static void Debugging(std::string a, std::string b, std::string c, std::string d);

private:
    friend class StateHandlerTestPeer;
    using ArgumentList = msgcoord::Message::ArgumentList;

    StateHandler();
    void Subscribe();
    void TakeSubscriptionsFrom(const StateHandler& other);
    void CopyStates(const StateHandler& other);

    bool Setup(CResData& data);
    // Reads the state block at the cursor; null when it was dropped.
    StateInfo* ReadState(CResData& data);
    static void ReadTransition(CResData& data, StateInfo& state);

    // Makes the named state current and enters it; false, and no current
    // state, when there is no such state.
    bool ChangeTo(const std::string& name);
    void Enter(StateInfo& state);
    // The target the state moves to on the text; empty when none fires.
    std::string Answer(StateInfo& state, const std::string& text);
    // Whether the transition fires on the text (to its target).
    bool Offer(TransitionInfo& transition, const std::string& text);
    static void Report(const TransitionInfo& transition);
    static void SendAll(const std::vector<std::string>& texts);

    void OnEvent(const msgcoord::Message& message);
    void OnDebug(const ArgumentList& arguments);
    void OnSetState(const ArgumentList& arguments);
    void OnEnableDebug(const ArgumentList& arguments);
    void OnDisableDebug(const ArgumentList& arguments);
    void OnEnableStepMode(const ArgumentList& arguments);
    void OnDisableStepMode(const ArgumentList& arguments);
    void OnNextStep(const ArgumentList& arguments);

    // Mutable: a copy takes it over from its source.
    mutable std::unique_ptr<msgcoord::SubscriptionHookup<StateHandler>> subscriptions;
    std::map<std::string, std::unique_ptr<StateInfo>> states;
    // The initial state's name after loading; then the target of the last
    // event (empty when none fired) or the name "State.SetState" gave.
    std::string stateName;
    StateInfo* current = nullptr;
    int nextIndex = 0;
    bool debugging = false;
    bool stepMode = false;
    TransitionInfo* pendingStep = nullptr;
};

} // namespace states
} // namespace lobbyrun
