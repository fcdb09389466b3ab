#pragma once
// What the automated players (bots) of a program are doing, across the
// threads they run in: which state each bot is in, how often and how long
// bots stay in each state (and, separately, in each state of joining a
// table), how many bots run under each bot name and how many threads each
// name uses. One critical section guards everything; a monitoring view
// reads the records by iterating them between Lock and Unlock.
//
// The iteration positions are the object's own, one per kind of record:
// one reader iterates at a time. A position survives the removal of the
// record it stands on.
#include <map>
#include <string>

#include "basekit/foundation/threads/critsec.h"
#include "basekit/foundation/threads/tick.h"
#include "common/export.h"

class COMMON_API BotStatistics {
public:
    struct COMMON_API State {
        std::string name;
        long id = 0;
        long current = 0;       // bots in the state now
        long entries = 0;       // times a bot entered it
        long changed = 0;       // 1 once a bot entered or left it
        long entriesSince = 0;  // a second entry counter
        long exits = 0;         // times a bot left it (removed bots too)
        long active = 0;        // 1 once a bot entered it
        unsigned long time = 0;  // ms bots spent in it before moving on
        long exitsSince = 0;    // a second exit counter (removed bots not)
        long value = 0;         // given with the name
    };

    struct COMMON_API Bot {
        std::string name;
        long id = 0;
        State* state = nullptr;
        State* previousState = nullptr;
        State* joinTableState = nullptr;
        State* previousJoinTableState = nullptr;
        Tick stateTick{true};           // when it entered its state
        Tick joinTableStateTick{true};  // when it entered its join-table state
    };

    struct COMMON_API BotCount {
        std::string name;
        long count = 0;  // bots with that name
        long threads = 0;
    };

    BotStatistics() = default;
    // Copies have records of their own, taken under the source's lock.
    BotStatistics(const BotStatistics& other);
    BotStatistics& operator=(const BotStatistics& other);
    ~BotStatistics() = default;

    int Lock() { return section.Enter() ? 1 : 0; }
    int Unlock() { return section.Leave() ? 1 : 0; }

    void EnterState(long botId, long stateId);
    void EnterJoinTableState(long botId, long stateId);
    void BindStateName(long stateId, const char* name, long value);
    void BindJoinTableStateName(long stateId, const char* name, long value);
    // Names the bot and counts it under that name.
    void BindBotName(long botId, const char* name);
    // The bot leaves its states and its name's count.
    void RemoveBot(long botId);
    // The threads of a known bot name.
    void IncreaseThreadCount(const char* name);
    void DecreaseThreadCount(const char* name);

    // The state, or null. Records live as long as the object.
    State* GetState(long stateId);
    // Bots made and not removed under a name.
    long GetNumBots();

    // In key order (bot counts by name); null at the end.
    State* GetFirstState();
    State* GetNextState();
    State* GetFirstJoinTableState();
    State* GetNextJoinTableState();
    Bot* GetFirstBot();
    Bot* GetNextBot();
    BotCount* GetFirstBotCount();
    BotCount* GetNextBotCount();

protected:
    // Find a record, making it (zeroed, with its key) when missing; making
    // a bot counts it. Called under the lock.
    State* LocateState(long stateId);
    State* LocateJoinTableState(long stateId);
    Bot* LocateBot(long botId);
    BotCount* LocateBotCount(const std::string& name);
    // One bot less under the name (the record goes at 0); the number of
    // bots goes down when the name has a record. Makes no record.
    void DecreaseBotCount(const std::string& name);

private:
    // A position in one of the maps: the key of the record last returned.
    template <class Key>
    struct Position {
        Key key{};
        bool valid = false;
    };
    using States = std::map<long, State>;

    static State* Locate(States& states, long stateId);
    void BindName(States& map, long stateId, const char* name, long value);
    void ChangeThreadCount(const char* name, long change);
    static void Enter(State*& current, State*& previous, Tick& since, State& next);
    template <class Map>
    typename Map::mapped_type* Step(Map& map, Position<typename Map::key_type>& position, bool first);
    // Copies the records of other (under its lock) and points the copies'
    // bots at the copied states.
    void CopyFrom(const BotStatistics& other);

    long numBots = 0;
    std::map<long, Bot> bots;
    std::map<std::string, BotCount> botCounts;
    States states;
    States joinTableStates;
    Position<long> statePosition, joinTableStatePosition, botPosition;
    Position<std::string> botCountPosition;
    mutable CCriticalSection section;
};
