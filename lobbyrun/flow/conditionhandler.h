#pragma once
// The condition engine of the lobby's flow. A condition waits until each of
// its events has been seen, then publishes its commands; it may run a
// time-out that publishes a message of its own. The conditions come from
// the section "Conditions" of "xrs/config_casino_conditions.xrs":
//
//   { = Conditions
//    { = Condition, LoginDone
//     Event = "Player.Login.Success"     ; the whole text of a message
//     Event = "Lobby.Ready"
//     Command = "Lobby.Show"             ; published when all were seen
//     Timeout = 30000, "Login.TooSlow"   ; default time-out of a start
//
// An event text is a message's name followed by each argument, each after
// one blank (msgcoord::Message::ToString); it matches exactly. The engine
// sniffs every delivered message. Conditions are live from loading; a
// fulfilled condition ignores its events until it is started or reset
// again, and keeps a running time-out, which still fires and resets it.
//
// Messages: "Condition.Start <name> [<ms> <...>]" (a time-out in ms only
// with three arguments or more, else the configured one), "Condition.Reset
// <name>", "Conditions.ResetAll", and "Condition.Debug <name>", which
// publishes "   Condition.Debug: <event> = OK" (or "Waiting") per event in
// text order. Everything is published with SendAsync, the configured text
// as the message name. Main thread only; time-outs fire from the alarm
// scheduler's tick.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/resources/resdata.h"
#include "lobbyrun/export.h"
#include "timer/singlealarm.h"

namespace lobbyrun {
namespace condition {

class LOBBYRUN_API ConditionHandler {
public:
    class LOBBYRUN_API ConditionInfo {
    public:
        ConditionInfo(int index, std::string name);
        // A copy is not running: its alarm starts stopped.
        ConditionInfo(const ConditionInfo& other);
        ConditionInfo& operator=(const ConditionInfo& other) = delete;
        virtual ~ConditionInfo();

        // Back to waiting: every event unseen, the alarm stopped.
        void Reset();
        // The alarm fired: publishes the time-out message, then resets.
        void ConditionTimeout();

        int index;
        std::string name;
        std::vector<std::string> commands;
        int pending = 0;                     // events not yet seen
        std::map<std::string, bool> events;  // event text -> seen
        long timeout = -1;                   // ms; -1: none configured
        std::string timeoutMessage;
        timer::SingleAlarm alarm;
    };

    // The engine, made on first use and destroyed at process exit.
    static ConditionHandler& Instance();

    // A copy takes the subscriptions over from the source and copies the
    // conditions (their alarms stopped).
    ConditionHandler(const ConditionHandler& other);
    ConditionHandler& operator=(const ConditionHandler& other);
    virtual ~ConditionHandler();

    // Reads "xrs/config_casino_conditions.xrs" and builds its conditions.
    bool Load();
    // Builds the conditions of the section "Conditions" of a loaded file,
    // searched from the container's current chunk.
    bool Setup(CResData& data);
    // (Re)starts a condition: a reset, then its alarm for timeout ms (-1:
    // the configured time-out; none configured, no alarm). Unknown names
    // are ignored.
    void Start(const std::string& name, long timeout);
    void Reset(const std::string& name);

private:
    friend class ConditionHandlerTestPeer;
    using ArgumentList = msgcoord::Message::ArgumentList;

    ConditionHandler();
    void Subscribe();
    void TakeSubscriptionsFrom(const ConditionHandler& other);
    void CopyConditions(const ConditionHandler& other);
    // Reads the condition block at the cursor.
    void ReadCondition(CResData& data);

    void OnStart(const ArgumentList& arguments);
    void OnReset(const ArgumentList& arguments);
    void OnResetAll(const ArgumentList& arguments);
    void OnDebug(const ArgumentList& arguments);
    void OnEvent(const msgcoord::Message& message);

    // Mutable: a copy takes it over from its source.
    mutable std::unique_ptr<msgcoord::SubscriptionHookup<ConditionHandler>> subscriptions;
    std::map<std::string, std::unique_ptr<ConditionInfo>> conditions;
    // One entry per "Event" item, in file order among equal texts.
    std::multimap<std::string, ConditionInfo*> eventIndex;
    int nextIndex = 0;
};

} // namespace condition
} // namespace lobbyrun
