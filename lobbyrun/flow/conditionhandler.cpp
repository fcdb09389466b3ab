/*
 * Watches the messages for the sets of events named in the flow file and publishes a condition's
 * commands once all its events were seen. Setup fills two tables: conditions owns the
 * ConditionInfo objects by name, and eventIndex leads from an event's text to them by bare
 * pointer, so the two must change together. OnEvent looks up each message it gets and counts the
 * pending events down, while the "Condition." messages start, reset or list a condition. An alarm
 * in each condition can limit the wait. A loaded condition listens at once, even without a start.
 */
#include "lobbyrun/flow/conditionhandler.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "lobbyrun/flow/flowfile.h"

namespace lobbyrun {
namespace condition {
namespace {

ZR_MODULE_LOG(Logger, "lobbyrun.conditionhandler")

void Publish(const std::string& name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

// The time-out argument of "Condition.Start": a decimal integer of 32 bits
// (leading blanks and a sign allowed, the rest of the text ignored); -1,
// the configured time-out, when the text is none.
long ParseTimeout(const std::string& text) {
    // strtol sets errno only on an error, so a leftover ERANGE would spoil a good number. " 250ms"
    // gives 250; "soon" leaves end at the start and gives -1; "3000000000" fits a 64-bit long but
    // exceeds INT32_MAX, so it gives -1 too.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return -1;
    return value;
}

} // namespace

// ---- ConditionInfo ----

ConditionHandler::ConditionInfo::ConditionInfo(int index, std::string name) : index(index), name(std::move(name)) {
    // Written as this->name because the parameter of the same name has been moved from. The alarm
    // is bound to this object's address, which is why the copy constructor sets up one of its own.
    alarm.SetNotify(this, &ConditionInfo::ConditionTimeout, "ConditionInfo : " + this->name);
}

ConditionHandler::ConditionInfo::ConditionInfo(const ConditionInfo& other)
    : index(other.index),
      name(other.name),
      commands(other.commands),
      pending(other.pending),
      events(other.events),
      timeout(other.timeout),
      timeoutMessage(other.timeoutMessage) {
    // The pending count and the seen events carry over, but a time-out running in the original
    // does not run in the copy.
    alarm.SetNotify(this, &ConditionInfo::ConditionTimeout, "ConditionInfo : " + name);
}

ConditionHandler::ConditionInfo::~ConditionInfo() = default;

void ConditionHandler::ConditionInfo::Reset() {
    // Counted anew from the map, where a repeated text stands once: the events A, A, B give 3
    // while reading but 2 here.
    pending = 0;
    if (alarm.IsActive()) alarm.Stop();
    for (auto& event : events) {
        event.second = false;
        ++pending;
    }
}

void ConditionHandler::ConditionInfo::ConditionTimeout() {
    Logger().Debug("ConditionTimeout: condition timeout (%s)", name.c_str());
    Publish(timeoutMessage);
    // The condition then listens afresh with all its events unseen, and without a time limit until
    // the next start.
    Reset();
}

// ---- ConditionHandler ----

ConditionHandler& ConditionHandler::Instance() {
    static ConditionHandler handler;
    return handler;
}

ConditionHandler::ConditionHandler() { Subscribe(); }

ConditionHandler::ConditionHandler(const ConditionHandler& other) : nextIndex(other.nextIndex) {
    CopyConditions(other);
    TakeSubscriptionsFrom(other);
}

ConditionHandler& ConditionHandler::operator=(const ConditionHandler& other) {
    // CopyConditions clears this object's tables before it reads the other's, so a self-assignment
    // would lose every condition.
    if (this == &other) return *this;
    nextIndex = other.nextIndex;
    CopyConditions(other);
    TakeSubscriptionsFrom(other);
    return *this;
}

ConditionHandler::~ConditionHandler() = default;

void ConditionHandler::Subscribe() {
    subscriptions = std::make_unique<msgcoord::SubscriptionHookup<ConditionHandler>>(this);
    // Subscribed without a message name: OnEvent takes whole messages and picks the relevant ones
    // by their text.
    subscriptions->Subscribe(&ConditionHandler::OnEvent);
    subscriptions->Subscribe("Condition.Start", &ConditionHandler::OnStart);
    subscriptions->Subscribe("Condition.Reset", &ConditionHandler::OnReset);
    subscriptions->Subscribe("Conditions.ResetAll", &ConditionHandler::OnResetAll);
    subscriptions->Subscribe("Condition.Debug", &ConditionHandler::OnDebug);
}

void ConditionHandler::TakeSubscriptionsFrom(const ConditionHandler& other) {
    subscriptions.reset();
    if (!other.subscriptions) return;
    // A hookup is built for one handler, so it is not handed over: the source drops its own before
    // a new one is made here. The two never answer the same message, and the source stays silent
    // after being copied.
    other.subscriptions.reset();
    Subscribe();
}

void ConditionHandler::CopyConditions(const ConditionHandler& other) {
    // The index goes first, since its pointers lead into conditions.
    eventIndex.clear();
    conditions.clear();
    std::map<const ConditionInfo*, ConditionInfo*> copies;
    for (const auto& [name, condition] : other.conditions) {
        auto copy = std::make_unique<ConditionInfo>(*condition);
        copies[condition.get()] = copy.get();
        conditions.emplace(name, std::move(copy));
    }
    // Translates each old pointer to its copy; at() would throw for an unknown one, so the index
    // may hold only conditions that are stored.
    for (const auto& [text, condition] : other.eventIndex) eventIndex.emplace(text, copies.at(condition));
}

bool ConditionHandler::Load() {
    CResData data;
    if (!data.Load(flow::kFlowFile)) return Logger().Error("Load(): Failed to load (%s)", flow::kFlowFile);
    Logger().Debug("Load(): Loaded (%s)", flow::kFlowFile);
    return Setup(data);
}

bool ConditionHandler::Setup(CResData& data) {
    if (!data.FindSubChunk("Conditions") || !data.EnterChunk()) {
        return Logger().Error("Setup: unable to enter chunk (%s)", "Conditions");
    }
    const flow::WalkResult walk = flow::ForEachItem(
        data, [](CNDRX& item) { return flow::IsBlock(item, "Condition", false); }, [&] { ReadCondition(data); });
    data.ExitChunk();
    // A chunk with nothing in it is accepted; one with other items but no condition fails.
    if (walk.visited == 0 && walk.others > 0) return Logger().Error("Setup(): Unable to find condition section");
    if (walk.othersAfterLast) Logger().Warning("Setup(): Items after the last condition ignored");
    return true;
}

void ConditionHandler::ReadCondition(CResData& data) {
    const char* blockName = data.GetString(1);
    auto condition = std::make_unique<ConditionInfo>(nextIndex++, blockName ? blockName : "");
    std::vector<std::string> eventTexts;
    data.EnterChunk();
    for (long more = data.FirstItem(); more; more = data.NextItem(0)) {
        if (data.IsComment()) continue;
        const char* keyword = data.GetKeyword();
        const char* value = data.GetString(0);
        if (!value) continue;
        if (!xStrcmp(keyword, "Event")) {
            condition->events.emplace(value, false);
            ++condition->pending;  // a repeated text too, until the first reset
            eventTexts.emplace_back(value);
        } else if (!xStrcmp(keyword, "Command")) {
            condition->commands.emplace_back(value);
        } else if (!xStrcmp(keyword, "Timeout")) {
            unsigned long ms = 0;
            // A bad number skips the message text as well, so both timeout fields keep what they
            // had.
            if (!data.GetULong(0, &ms)) {
                Logger().Warning("Setup(): Bad timeout (%s) in condition (%s)", value, condition->name.c_str());
                continue;
            }
            // A 32-bit long, as the file was written for.
            condition->timeout = static_cast<int32_t>(static_cast<uint32_t>(ms));
            const char* message = data.GetString(1);
            condition->timeoutMessage = message ? message : "";
        }
    }
    data.ExitChunk();
    // Names are unique in the file; a second condition of a name is dropped.
    auto [where, added] = conditions.emplace(condition->name, std::move(condition));
    // The name comes from the stored entry, because condition may have been moved from even when
    // nothing was added.
    if (!added) {
        Logger().Warning("Setup(): Condition (%s) is defined twice; the first one counts", where->first.c_str());
        return;
    }
    // Done only after storing, so a dropped duplicate leaves no pointer to a destroyed object in
    // the index.
    for (const std::string& text : eventTexts) eventIndex.emplace(text, where->second.get());
}

void ConditionHandler::Start(const std::string& name, long timeout) {
    auto found = conditions.find(name);
    if (found == conditions.end()) return;
    ConditionInfo& condition = *found->second;
    Logger().Debug("Start: condition start (%s)", name.c_str());
    condition.Reset();
    // As an argument, -1 asks for the configured time-out; as the result, it means no alarm. A
    // 4294967295 in the file is stored as -1 and so sets none.
    const long ms = timeout == -1 ? condition.timeout : timeout;
    if (ms != -1) condition.alarm.Start(static_cast<uint32_t>(ms));
}

void ConditionHandler::Reset(const std::string& name) {
    auto found = conditions.find(name);
    if (found == conditions.end()) return;
    Logger().Debug("Reset: condition reset (%s)", name.c_str());
    found->second->Reset();
}

void ConditionHandler::OnStart(const ArgumentList& arguments) {
    if (arguments.empty()) return;
    // The time-out is read only when a third argument follows it; with two arguments the
    // configured one applies.
    Start(arguments[0], arguments.size() >= 3 ? ParseTimeout(arguments[1]) : -1);
}

void ConditionHandler::OnReset(const ArgumentList& arguments) {
    if (!arguments.empty()) Reset(arguments[0]);
}

void ConditionHandler::OnResetAll(const ArgumentList&) {
    // Stops running time-outs too, and fulfilled conditions listen again.
    for (auto& entry : conditions) entry.second->Reset();
}

void ConditionHandler::OnDebug(const ArgumentList& arguments) {
    if (arguments.empty()) return;
    auto found = conditions.find(arguments[0]);
    if (found == conditions.end()) return;
    for (const auto& [text, seen] : found->second->events) {
        Publish("   Condition.Debug: " + text + " = " + (seen ? "OK" : "Waiting"));
    }
}

void ConditionHandler::OnEvent(const msgcoord::Message& message) {
    const std::string text = message.ToString();
    auto range = eventIndex.equal_range(text);
    for (auto it = range.first; it != range.second; ++it) {
        ConditionInfo& condition = *it->second;
        auto event = condition.events.find(text);
        if (event == condition.events.end() || event->second) continue;
        event->second = true;
        // With the events A and B, pending goes from 2 to 1 on A, stays at 1 on a second A, which
        // is skipped above, and reaches 0 on B.
        if (--condition.pending != 0) continue;
        // Fulfilled: it ignores its events until it is started or reset, and
        // a running time-out still fires.
        Logger().Info("EventHandler(): condition fore filled (%s)", condition.name.c_str());
        // Publishing only queues, so a command that is itself an event of some condition comes
        // back through OnEvent later, not in the middle of this loop.
        for (const std::string& command : condition.commands) {
            Logger().Debug("EventHandler(): sending message (%s)", command.c_str());
            Publish(command);
        }
    }
}

} // namespace condition
} // namespace lobbyrun
