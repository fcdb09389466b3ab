// StateHandler: the engine (events, transitions, debug and step mode).
#include "lobbyrun/flow/statehandler.h"

#include <utility>

#include "basekit/foundation/logging/log.h"

namespace lobbyrun {
namespace states {
namespace {

// Runs the state machine. A delivered message reaches OnEvent, Answer looks its text up in the
// current state's index and Offer marks it on the transitions found there in turn; the target of
// the one that fires goes to ChangeTo, which makes it current and has Enter clear its progress.
// Messages are queued in the order OnTransition or OnCatch, then OnLeave, then OnEnter. Between
// messages the position is held in stateName, current and pendingStep, the last two pointing into
// objects that states owns. In step mode with debugging on, Offer parks the transition in
// pendingStep and OnNextStep completes the change.
ZR_MODULE_LOG(Logger, "lobbyrun.statehandler")

void Publish(const std::string& name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

} // namespace

StateHandler& StateHandler::Instance() {
    static StateHandler handler;
    return handler;
}

StateHandler::StateHandler() { Subscribe(); }

StateHandler::StateHandler(const StateHandler& other) {
    CopyStates(other);
    TakeSubscriptionsFrom(other);
}

StateHandler& StateHandler::operator=(const StateHandler& other) {
    // Without this test a self-assignment would clear the very states it is about to copy.
    if (this == &other) return *this;
    CopyStates(other);
    TakeSubscriptionsFrom(other);
    return *this;
}

StateHandler::~StateHandler() = default;

void StateHandler::Subscribe() {
    subscriptions = std::make_unique<msgcoord::SubscriptionHookup<StateHandler>>(this);
    // Subscribed without a name, so OnEvent also sees the "State." messages handled below and the
    // engine's own debug reports.
    subscriptions->Subscribe(&StateHandler::OnEvent);
    subscriptions->Subscribe("State.Debug", &StateHandler::OnDebug);
    subscriptions->Subscribe("State.SetState", &StateHandler::OnSetState);
    subscriptions->Subscribe("State.EnableDebug", &StateHandler::OnEnableDebug);
    subscriptions->Subscribe("State.DisableDebug", &StateHandler::OnDisableDebug);
    subscriptions->Subscribe("State.EnableStepMode", &StateHandler::OnEnableStepMode);
    subscriptions->Subscribe("State.DisableStepMode", &StateHandler::OnDisableStepMode);
    subscriptions->Subscribe("State.NextStep", &StateHandler::OnNextStep);
}

// The hookup is built around this object's address, so it cannot be moved over: the source's is
// destroyed and a new one made. A source that has none leaves this object without one too, so at
// most one of the two listens.
void StateHandler::TakeSubscriptionsFrom(const StateHandler& other) {
    subscriptions.reset();
    if (!other.subscriptions) return;
    other.subscriptions.reset();
    Subscribe();
}

// ---- publishing ----

void StateHandler::SendMessageW(const std::string& text) {
    // Split at blanks while the rest has one past its first character: a
    // doubled blank leaves a leading blank on the last word, and a text
    // that begins with a blank is one name.
    std::vector<std::string> words;
    // For "Lobby.Open now" the loop puts "Lobby.Open" into words and leaves "now" in rest: the
    // last word has no blank after it and is added separately below.
    std::string rest = text;
    for (size_t blank = rest.find(' '); blank != std::string::npos && blank > 0; blank = rest.find(' ')) {
        words.push_back(rest.substr(0, blank));
        rest.erase(0, blank + 1);
    }
    // If nothing was split off, the whole text is the name. Otherwise rest is added even when it
    // is empty, as after a trailing blank.
    msgcoord::Message message(words.empty() ? rest : words.front());
    if (!words.empty()) {
        message.AddArgumentList(msgcoord::Message::ArgumentList(words.begin() + 1, words.end()));
        message.AddArgumentList({rest});
    }
    Logger().Debug("Sending message : %s", text.c_str());
    msgcoord::Coordinator::Instance().SendAsync(message);
}

void StateHandler::SendAll(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) SendMessageW(text);
}

// Static, so it asks the flag of the one engine and not that of a copy.
void StateHandler::Debugging(std::string a, std::string b, std::string c, std::string d) {
    if (!Instance().debugging) return;
    std::string name = a + " " + b;
    if (!c.empty()) name += " " + c;
    if (!d.empty()) name += " " + d;
    Publish(name);
}

// The log gets the progress whether or not debugging is on. A missing target is written as
// "*empty*" because Debugging would drop an empty third part.
void StateHandler::Report(const TransitionInfo& transition) {
    const std::string target = transition.targetState.empty() ? "*empty*" : transition.targetState;
    Debugging("State.Debug", "NextState", target, "");
    Logger().Info("  TransitionWaiting: %s", target.c_str());
    for (const auto& [event, seen] : transition.events) {
        const char* status = seen ? "OK" : "Waiting";
        Debugging("State.Debug Message", target, event, status);
        Logger().Info("    %s = %s", event.c_str(), status);
    }
    if (transition.catches.empty()) return;
    Logger().Info("  CatchList:");
    for (const std::string& event : transition.catches) {
        Debugging("State.Debug", "Catch", target, event);
        Logger().Info("    %s", event.c_str());
    }
}

// ---- states and transitions ----

bool StateHandler::ChangeTo(const std::string& name) {
    auto found = states.find(name);
    current = found == states.end() ? nullptr : found->second.get();
    if (!current) return false;
    Enter(*current);
    return true;
}

void StateHandler::Enter(StateInfo& state) {
    Logger().Info("Setting '%s' as current state.", state.name.c_str());
    for (const auto& transition : state.transitions) {
        // Recounted from the distinct texts, so a condition that lists one message twice waits for
        // 1, not 2. Without condition events this is 0, yet entering fires nothing: Offer must
        // first find a text, so such a transition moves on a catch alone.
        transition->pending = static_cast<int>(transition->events.size());
        for (auto& event : transition->events) event.second = false;
        Report(*transition);
    }
    SendAll(state.onEnter);
}

std::string StateHandler::Answer(StateInfo& state, const std::string& text) {
    // The index holds condition and catch texts alike. The retry below happens when the full text
    // has no entry at all, not when its transitions merely fail to fire. "Lobby.Open now" is
    // retried as "Lobby.Open", which has no blank left, so the recursion ends there.
    auto range = state.eventIndex.equal_range(text);
    if (range.first == range.second) {
        // Not waited for as it is: tried once more as the bare name.
        const size_t blank = text.find(' ');
        return blank == std::string::npos ? std::string() : Answer(state, text.substr(0, blank));
    }
    for (auto it = range.first; it != range.second; ++it) {
        TransitionInfo& transition = *it->second;
        if (!Offer(transition, text)) continue;
        Logger().Info("Change from '%s' to new state '%s'", state.name.c_str(), transition.targetState.c_str());
        SendAll(state.onLeave);
        // Later transitions are not offered the text. An empty target looks to OnEvent as if
        // nothing had fired: the messages are queued, but the state is not entered again and its
        // seen events stay marked.
        return transition.targetState;
    }
    return std::string();
}

bool StateHandler::Offer(TransitionInfo& transition, const std::string& text) {
    auto event = transition.events.find(text);
    if (event != transition.events.end()) {
        // A repeat must not count. With two events pending goes 2, 1, 0; a second delivery of the
        // first would otherwise fire the transition while the other is still unseen.
        if (event->second) return false;
        event->second = true;
        Report(transition);
        if (--transition.pending != 0) return false;
        if (stepMode && debugging) {
            // Returning false lets Answer go on to the next transition, and one that is held there
            // replaces this pointer.
            pendingStep = &transition;
            Debugging("State.Debug", "WaitingForStep", "Transition", "");
            return false;
        }
        Debugging("State.Debug", "NewState", transition.targetState, "");
        SendAll(transition.onTransition);
        return true;
    }
    // Reached just for texts that are not condition events, so a text listed as both acts as a
    // condition. A catch ignores pending.
    if (transition.catches.count(text) == 0) return false;
    if (stepMode && debugging) {
        pendingStep = &transition;
        Debugging("State.Debug", "WaitingForStep", "Catch", "");
        return false;
    }
    Logger().Info("  TransitionWaiting: %s", transition.targetState.c_str());
    Logger().Info("    Catched: %s", text.c_str());
    SendAll(transition.onCatch);
    return true;
}

// ---- messages ----

void StateHandler::OnEvent(const msgcoord::Message& message) {
    if (!current) return;
    stateName = Answer(*current, message.ToString());
    if (!stateName.empty() && !ChangeTo(stateName)) {
        Logger().Info("OnEvent: Changed to undefined state (%s)", stateName.c_str());
    }
}

void StateHandler::OnDebug(const ArgumentList&) {
    if (!current) {
        Publish("    StateHandler:: No current state");
        return;
    }
    Publish("   StateHandler.CurrentState: " + current->name);
    for (const auto& transition : current->transitions) {
        Publish("   StateHandler.TransitionWaiting: " + transition->targetState);
        for (const auto& [event, seen] : transition->events) {
            Publish("      " + event + "  =  " + (seen ? "  OK" : "Waiting"));
        }
    }
}

void StateHandler::OnSetState(const ArgumentList& arguments) {
    if (arguments.empty()) return;
    // The state left gets no OnLeave.
    stateName = arguments[0];
    // Naming the state that is already current enters it afresh: its seen events are cleared and
    // its OnEnter messages queued again.
    if (!ChangeTo(stateName)) Logger().Info("OnSetState: Changed to undefined state (%s)", stateName.c_str());
}

void StateHandler::OnEnableDebug(const ArgumentList&) { debugging = true; }
void StateHandler::OnDisableDebug(const ArgumentList&) { debugging = false; }
void StateHandler::OnEnableStepMode(const ArgumentList&) { stepMode = true; }
void StateHandler::OnDisableStepMode(const ArgumentList&) { stepMode = false; }

void StateHandler::OnNextStep(const ArgumentList& arguments) {
    if (!stepMode || !pendingStep || arguments.empty()) return;
    TransitionInfo& transition = *pendingStep;
    const bool toTarget = arguments[0] == "Transition" || arguments[0] == "Catch";
    if (arguments[0] == "Transition") SendAll(transition.onTransition);
    if (arguments[0] == "Catch") SendAll(transition.onCatch);
    // This has to come before ChangeTo, which replaces current; afterwards the new state's OnLeave
    // messages would go out instead.
    if (current) SendAll(current->onLeave);
    if (toTarget) {
        stateName = transition.targetState;
        Debugging("State.Debug", "NewState", stateName, "");
        // A transition without a target stays, as it would without step mode.
        if (!stateName.empty() && !ChangeTo(stateName)) {
            Logger().Info("OnNextStep: Changed to undefined state (%s)", stateName.c_str());
        }
    }
    // Cleared so that a further "State.NextStep" does nothing until another transition is held.
    pendingStep = nullptr;
}

} // namespace states
} // namespace lobbyrun
