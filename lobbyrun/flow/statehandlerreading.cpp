// StateHandler: reading the states from the flow file, and copies.
#include <utility>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "lobbyrun/flow/flowfile.h"
#include "lobbyrun/flow/statehandler.h"

namespace lobbyrun {
namespace states {
namespace {

// Builds the states from the flow file and copies them. Load opens the file and Setup walks the
// "States" section; ReadState builds each state block, passing transitions to ReadTransition and
// message lists to ReadMessages. The initial state is entered after the whole section has been
// read. Each reader enters the block at the cursor and leaves it again, because the caller's walk
// continues from there. A state owns its transitions and its eventIndex points into them, so a
// copy has to rebuild those pointers.
ZR_MODULE_LOG(Logger, "lobbyrun.statehandler")

const char* Text(const char* value) { return value ? value : ""; }

} // namespace

// ---- StateInfo ----

StateHandler::StateInfo::StateInfo(int index, std::string name) : index(index), name(std::move(name)) {}

StateHandler::StateInfo::StateInfo(const StateInfo& other)
    : index(other.index), name(other.name), onEnter(other.onEnter), onLeave(other.onLeave) {
    // Maps each source transition to its copy, so that the new index does not point into the
    // source. Seen flags and pending are copied as well, so a half-met condition continues in the
    // copy.
    std::map<const TransitionInfo*, TransitionInfo*> copies;
    for (const auto& transition : other.transitions) {
        transitions.push_back(std::make_unique<TransitionInfo>(*transition));
        copies[transition.get()] = transitions.back().get();
    }
    // Walking in order keeps equal texts in file order, which Answer relies on. at() throws if an
    // entry points to a transition the source does not own.
    for (const auto& [text, transition] : other.eventIndex) eventIndex.emplace(text, copies.at(transition));
}

StateHandler::StateInfo::~StateInfo() = default;

// ---- copies ----

void StateHandler::CopyStates(const StateHandler& other) {
    // Both point into states, so they are dropped before the objects go and set again below where
    // the source has a counterpart.
    current = nullptr;
    pendingStep = nullptr;
    states.clear();
    for (const auto& [name, state] : other.states) {
        auto copy = std::make_unique<StateInfo>(*state);
        if (other.current == state.get()) current = copy.get();
        // The copy keeps the order of the transitions, so the same position finds the matching
        // one.
        for (size_t i = 0; i < state->transitions.size(); ++i) {
            if (other.pendingStep == state->transitions[i].get()) pendingStep = copy->transitions[i].get();
        }
        states.emplace(name, std::move(copy));
    }
    stateName = other.stateName;
    nextIndex = other.nextIndex;
    debugging = other.debugging;
    stepMode = other.stepMode;
}

// ---- reading ----

bool StateHandler::Load() {
    CResData data;
    if (!data.Load(flow::kFlowFile)) return Logger().Error("Load(): Failed to load (%s)", flow::kFlowFile);
    Logger().Debug("Load(): Loaded (%s)", flow::kFlowFile);
    return Setup(data);
}

bool StateHandler::Setup(CResData& data) {
    if (!data.FindSubChunk("States") || !data.EnterChunk()) {
        return Logger().Error("Setup: unable to enter chunk (%s)", "States");
    }
    if (!data.FindItem("InitialState")) {
        data.ExitChunk();
        return Logger().Error("Setup(): Unable to find initial state");
    }
    // Copied because the walk moves the cursor. The walk starts again at the first item, so
    // InitialState need not come before the states.
    stateName = Text(data.GetString(0));
    StateInfo* initial = nullptr;
    // InitialState counts as one of the others: a section without states gives visited 0 and
    // others 1. Ahead of two states it gives 2 and 1, and othersAfterLast is false because each
    // state clears it.
    const flow::WalkResult walk = flow::ForEachItem(
        data, [](CNDRX& item) { return flow::IsBlock(item, "State", false); },
        [&] {
            StateInfo* state = ReadState(data);
            if (state && !initial && state->name == stateName) initial = state;
        });
    data.ExitChunk();
    // The states read so far stay; none is entered.
    if (walk.visited == 0 && walk.others > 0) return Logger().Error("Setup(): Unable to find condition section");
    if (walk.othersAfterLast) Logger().Warning("Setup(): Items after the last state ignored");
    // If no state has the configured name, nothing is entered and current stays as it was, but the
    // states are kept and the result is true.
    if (initial) {
        Logger().Error("Setup: Setting '%s' as start state", initial->name.c_str());
        current = initial;
        Enter(*current);
    }
    return true;
}

StateHandler::StateInfo* StateHandler::ReadState(CResData& data) {
    // Value 0 is the block type and value 1 the name, so "{ = State, Start" gives "Start". The
    // index is used up even if the state is dropped below.
    auto state = std::make_unique<StateInfo>(nextIndex++, Text(data.GetString(1)));
    if (data.EnterChunk()) {
        for (long more = data.FirstItem(); more; more = data.NextItem(0)) {
            if (flow::IsBlock(data, "Transition", true)) {
                ReadTransition(data, *state);
            } else if (flow::IsBlock(data, "Command", true) && data.EnterChunk()) {
                for (long inner = data.FirstItem(); inner; inner = data.NextItem(0)) {
                    if (flow::IsBlock(data, "OnEnter", true)) {
                        ReadMessages(data, state->onEnter);
                    } else if (flow::IsBlock(data, "OnLeave", true)) {
                        ReadMessages(data, state->onLeave);
                    }
                }
                data.ExitChunk();
            }
        }
        data.ExitChunk();
    }
    // Names are unique in the file; a second state of a name is dropped.
    auto [where, added] = states.emplace(state->name, std::move(state));
    // The emplace may already have emptied state, so the warning takes the name from the entry
    // that stays.
    if (!added) {
        Logger().Warning("Setup(): State (%s) is defined twice; the first one counts", where->first.c_str());
        return nullptr;
    }
    return where->second.get();
}

void StateHandler::ReadTransition(CResData& data, StateInfo& state) {
    // Added before its block is entered, so an empty block still makes a transition. The pointer
    // stays valid as the vector grows, since the vector moves the unique_ptr and not the object.
    state.transitions.push_back(std::make_unique<TransitionInfo>());
    TransitionInfo* transition = state.transitions.back().get();
    if (!data.EnterChunk()) return;
    for (long more = data.FirstItem(); more; more = data.NextItem(0)) {
        if (data.IsComment()) continue;
        const char* keyword = data.GetKeyword();
        if (!xStrcmp(keyword, "TargetState")) {
            transition->targetState = Text(data.GetString(0));
        } else if (flow::IsBlock(data, "Condition", true)) {
            std::vector<std::string> texts;
            ReadMessages(data, texts);
            for (const std::string& text : texts) {
                // A text listed twice makes one entry here but raises pending to 2 and gets two
                // index entries. Enter later sets pending to events.size(), in this case 1.
                transition->events.emplace(text, false);
                ++transition->pending;
                state.eventIndex.emplace(text, transition);
            }
        } else if (flow::IsBlock(data, "OnTransition", true)) {
            ReadMessages(data, transition->onTransition);
        } else if (flow::IsBlock(data, "Catch", true)) {
            std::vector<std::string> texts;
            ReadMessages(data, texts);
            for (const std::string& text : texts) {
                transition->catches.insert(text);
                state.eventIndex.emplace(text, transition);
            }
        } else if (flow::IsBlock(data, "OnCatch", true)) {
            ReadMessages(data, transition->onCatch);
        }
    }
    data.ExitChunk();
}

void StateHandler::ReadMessages(CResData& data, std::vector<std::string>& out) {
    // Appends to out, so several blocks of one kind add up in file order; a block that cannot be
    // entered adds nothing.
    if (!data.EnterChunk()) return;
    const flow::WalkResult walk = flow::ForEachItem(
        data, [](CNDRX& item) { return !xStricmp(Text(item.GetKeyword()), "Message"); },
        [&] {
            // An item without a value adds no text but still counts as visited.
            if (const char* text = data.GetString(0)) out.emplace_back(text);
        });
    data.ExitChunk();
    if (walk.visited > 0 && walk.othersAfterLast) Logger().Warning("Setup(): Items after the last message ignored");
}

} // namespace states
} // namespace lobbyrun
