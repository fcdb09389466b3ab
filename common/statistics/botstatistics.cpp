// Bot statistics: states, join-table states, bots and bot names under one
// critical section.
#include "common/statistics/botstatistics.h"

namespace {

// Holds the section when it could be entered.
class Guard {
public:
    // held_ remembers whether Enter succeeded, so the destructor leaves the section only when this
    // object entered it. Callers test the guard through operator bool.
    explicit Guard(CCriticalSection& section) : section_(section), held_(section.Enter()) {}
    ~Guard() {
        if (held_) section_.Leave();
    }
    // A copied guard would leave the section a second time for a single Enter.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    explicit operator bool() const { return held_; }

private:
    CCriticalSection& section_;
    bool held_;
};

// The copy of a state pointer of one map in the other map of the same keys.
BotStatistics::State* Counterpart(std::map<long, BotStatistics::State>& states, const BotStatistics::State* state) {
    if (!state) return nullptr;
    // The lookup uses the id stored in the record, which Locate sets equal to the map key.
    auto it = states.find(state->id);
    return it == states.end() ? nullptr : &it->second;
}

} // namespace

// The iteration positions are not copied: they start invalid, so GetNext calls on a fresh copy
// return null until the matching GetFirst call.
BotStatistics::BotStatistics(const BotStatistics& other) { CopyFrom(other); }

BotStatistics& BotStatistics::operator=(const BotStatistics& other) {
    if (this == &other) return *this;
    // The copy is complete, and the lock on other released, before this object's own section is
    // entered. The two sections are thus not held together, and two threads assigning a to b and b
    // to a cannot block each other.
    BotStatistics copy(other);
    Guard guard(section);
    // The records move with their map nodes, so the bots' state pointers stay right.
    numBots = copy.numBots;
    bots.swap(copy.bots);
    botCounts.swap(copy.botCounts);
    states.swap(copy.states);
    joinTableStates.swap(copy.joinTableStates);
    // The old keys belong to the replaced records, so a running iteration ends here and has to
    // start again with GetFirst.
    statePosition = joinTableStatePosition = botPosition = Position<long>();
    botCountPosition = Position<std::string>();
    return *this;
}

void BotStatistics::CopyFrom(const BotStatistics& other) {
    Guard guard(other.section);
    numBots = other.numBots;
    botCounts = other.botCounts;
    states = other.states;
    joinTableStates = other.joinTableStates;
    bots = other.bots;
    // The copied bots still point into the maps of other. Both state maps must be filled before
    // this loop, and the lock on other must still be held, because Counterpart reads the id
    // through the old pointer.
    for (auto& entry : bots) {
        Bot& bot = entry.second;
        bot.state = Counterpart(states, bot.state);
        bot.previousState = Counterpart(states, bot.previousState);
        bot.joinTableState = Counterpart(joinTableStates, bot.joinTableState);
        bot.previousJoinTableState = Counterpart(joinTableStates, bot.previousJoinTableState);
    }
}

// ---- finding and making records (under the lock) ----

BotStatistics::State* BotStatistics::Locate(States& map, long stateId) {
    // try_emplace leaves an existing record untouched. Map nodes do not move on later inserts, so
    // bots can keep the returned address.
    auto inserted = map.try_emplace(stateId);
    if (inserted.second) inserted.first->second.id = stateId;
    return &inserted.first->second;
}

BotStatistics::State* BotStatistics::LocateState(long stateId) { return Locate(states, stateId); }

BotStatistics::State* BotStatistics::LocateJoinTableState(long stateId) { return Locate(joinTableStates, stateId); }

BotStatistics::Bot* BotStatistics::LocateBot(long botId) {
    auto inserted = bots.try_emplace(botId);
    // numBots grows only when the record is new; looking up a known bot leaves it alone.
    if (inserted.second) {
        inserted.first->second.id = botId;
        ++numBots;
    }
    return &inserted.first->second;
}

BotStatistics::BotCount* BotStatistics::LocateBotCount(const std::string& name) {
    auto inserted = botCounts.try_emplace(name);
    if (inserted.second) inserted.first->second.name = name;
    return &inserted.first->second;
}

void BotStatistics::DecreaseBotCount(const std::string& name) {
    auto it = botCounts.find(name);
    if (it == botCounts.end()) return;
    // With a count of 2 the record stays at 1; with a count of 1 it reaches 0 and is erased, its
    // thread counter included. An unknown name has already returned above, before numBots changes.
    if (--it->second.count <= 0) botCounts.erase(it);
    --numBots;
}

// ---- the bots' operations ----

void BotStatistics::Enter(State*& current, State*& previous, Tick& since, State& next) {
    // Each id has one record per map, so equal addresses mean the same state. Entering it again
    // counts nothing and lets the running stay continue.
    if (current == &next) return;
    if (current) {
        --current->current;
        current->changed = 1;
        ++current->exits;
        ++current->exitsSince;
        // A stay is added when it ends, so time lacks the stays still in progress. The elapsed
        // time must be read before since restarts below: a bot that entered 400 ms ago adds 400
        // here.
        current->time += since.Elapsed();
        previous = current;
    }
    current = &next;
    ++next.current;
    ++next.entries;
    ++next.entriesSince;
    next.active = 1;
    next.changed = 1;
    since = Tick(true);
}

void BotStatistics::EnterState(long botId, long stateId) {
    Guard guard(section);
    if (!guard) return;
    Bot* bot = LocateBot(botId);
    // Bot and state records are both made on demand, so neither id needs registering first.
    Enter(bot->state, bot->previousState, bot->stateTick, *LocateState(stateId));
}

void BotStatistics::EnterJoinTableState(long botId, long stateId) {
    Guard guard(section);
    if (!guard) return;
    Bot* bot = LocateBot(botId);
    Enter(bot->joinTableState, bot->previousJoinTableState, bot->joinTableStateTick, *LocateJoinTableState(stateId));
}

void BotStatistics::BindName(States& map, long stateId, const char* name, long value) {
    Guard guard(section);
    if (!guard) return;
    // The name may be bound before or after bots enter the state: a missing record is made, and an
    // existing one keeps its counters.
    State* state = Locate(map, stateId);
    // Assigning a null pointer to a std::string is undefined, hence the replacement.
    state->name = name ? name : "";
    state->value = value;
}

void BotStatistics::BindStateName(long stateId, const char* name, long value) {
    BindName(states, stateId, name, value);
}

void BotStatistics::BindJoinTableStateName(long stateId, const char* name, long value) {
    BindName(joinTableStates, stateId, name, value);
}

void BotStatistics::BindBotName(long botId, const char* name) {
    Guard guard(section);
    if (!guard) return;
    Bot* bot = LocateBot(botId);
    bot->name = name ? name : "";
    ++LocateBotCount(bot->name)->count;
}

void BotStatistics::RemoveBot(long botId) {
    Guard guard(section);
    if (!guard) return;
    auto it = bots.find(botId);
    if (it == bots.end()) return;
    Bot& bot = it->second;
    // This reads the name inside the bot's record, so it has to come before the erase.
    DecreaseBotCount(bot.name);
    // Leaving by removal adds no time and no exit-since.
    for (State* state : {bot.joinTableState, bot.state}) {
        // A bot that has not entered a state of this kind has a null pointer here.
        if (!state) continue;
        --state->current;
        state->changed = 1;
        ++state->exits;
    }
    // Erasing comes last because bot refers into the map node that disappears here.
    bots.erase(it);
}

// The threads change under the lock as well: bots that start insert names meanwhile.
void BotStatistics::ChangeThreadCount(const char* name, long change) {
    Guard guard(section);
    if (!guard || !name) return;
    // find is used rather than LocateBotCount so that an unknown name is ignored instead of
    // gaining a record.
    auto it = botCounts.find(name);
    if (it != botCounts.end()) it->second.threads += change;
}

void BotStatistics::IncreaseThreadCount(const char* name) { ChangeThreadCount(name, 1); }

void BotStatistics::DecreaseThreadCount(const char* name) { ChangeThreadCount(name, -1); }

// ---- readers ----

BotStatistics::State* BotStatistics::GetState(long stateId) {
    // The search runs under the lock: bots insert states meanwhile.
    Guard guard(section);
    if (!guard) return nullptr;
    auto it = states.find(stateId);
    return it == states.end() ? nullptr : &it->second;
}

long BotStatistics::GetNumBots() {
    Guard guard(section);
    return numBots;
}

// Shared by all GetFirst and GetNext methods. The position keeps a key instead of an iterator, and
// upper_bound takes the next greater one. With keys 3, 5 and 9, if 5 was returned and then
// removed, the next step still finds 9.
template <class Map>
typename Map::mapped_type* BotStatistics::Step(Map& map, Position<typename Map::key_type>& position, bool first) {
    // This guard covers a single step and ends on return. A reader therefore holds Lock around the
    // whole loop, and this entry nests inside it.
    Guard guard(section);
    if (!guard) return nullptr;
    if (!first && !position.valid) return nullptr;
    auto it = first ? map.begin() : map.upper_bound(position.key);
    // Reaching the end invalidates the position, so further GetNext calls keep returning null
    // until a GetFirst call.
    position.valid = it != map.end();
    if (!position.valid) return nullptr;
    position.key = it->first;
    return &it->second;
}

BotStatistics::State* BotStatistics::GetFirstState() { return Step(states, statePosition, true); }
BotStatistics::State* BotStatistics::GetNextState() { return Step(states, statePosition, false); }
BotStatistics::State* BotStatistics::GetFirstJoinTableState() {
    return Step(joinTableStates, joinTableStatePosition, true);
}
BotStatistics::State* BotStatistics::GetNextJoinTableState() {
    return Step(joinTableStates, joinTableStatePosition, false);
}
BotStatistics::Bot* BotStatistics::GetFirstBot() { return Step(bots, botPosition, true); }
BotStatistics::Bot* BotStatistics::GetNextBot() { return Step(bots, botPosition, false); }
BotStatistics::BotCount* BotStatistics::GetFirstBotCount() { return Step(botCounts, botCountPosition, true); }
BotStatistics::BotCount* BotStatistics::GetNextBotCount() { return Step(botCounts, botCountPosition, false); }
