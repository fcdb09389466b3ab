/*
 * Keeps a list of messages for each numeric id and queues the whole list when the id is
 * dispatched. ReadConfig rebuilds the table from a resource chunk, resolving define names to ids
 * through CResData, and AddMessage appends single entries. Several blocks for one define therefore
 * add up in reading order.
 */
#include "basekit/resources/messagedispatcher.h"

#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"

namespace msgcoord {

namespace {

ZR_MODULE_LOG(Logger, "messagesystem.messagedispatcher")

} // namespace

void MessageDispatcher::AddMessage(long id, const Message& message) { table_[id].push_back(message); }

bool MessageDispatcher::Dispatch(long id) const {
    auto found = table_.find(id);
    if (found == table_.end()) {
        Logger().Info("MessageDispatcher::Dispatch: No messages associated with ID %d.", static_cast<int>(id));
        return false;
    }
    Coordinator& coordinator = Coordinator::Instance();
    for (const Message& message : found->second) coordinator.SendAsync(message);
    return true;
}

bool MessageDispatcher::ReadConfig(CResData& resources, const char* name) {
    // Cleared before any check, so a null name or a missing chunk leaves an empty table and not
    // the old one.
    table_.clear();
    if (!name || !resources.EnterDataChunk()) return true;
    if (!resources.FindItem("{", name) || !resources.EnterChunk()) {
        resources.ExitDataChunk();
        return true;
    }
    // The walk needs its own restart mode; the caller's is put back before the chunks are left.
    const long restartMode = resources.GetRestartMode();
    resources.RestartMode(0);
    resources.FirstItem();
    while (resources.ItemExists()) {
        if (resources.IsComment()) {
            resources.NextItem(0);
            continue;
        }
        if (!resources.FindItem("{")) break;
        long id = 0;
        const char* define = resources.GetString(0);
        // A block whose define is unknown to GetResId is passed over without a log entry.
        if (define && resources.GetResId(define, &id) && resources.EnterChunk()) {
            for (long more = resources.ItemExists(); more; more = resources.NextItem(0)) {
                if (resources.IsComment() || xStricmp(resources.GetKeyword(), "Message") != 0) continue;
                const char* messageName = resources.GetString(0);
                if (!messageName) continue;
                Message message(messageName);
                // String 0 is the message name, so "Some.Message, A, B" has three strings and
                // yields the arguments A and B.
                for (long i = 1; i < resources.GetNumStrings(); ++i) message.AddArgument(std::string(resources.GetString(i)));
                AddMessage(id, message);
            }
            resources.ExitChunk();
        }
        resources.NextItem(0);
    }
    resources.RestartMode(restartMode);
    resources.ExitChunk();
    resources.ExitDataChunk();
    return true;
}

} // namespace msgcoord
