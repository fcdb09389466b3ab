#pragma once
// Maps numeric ids (resource defines) to lists of messages; dispatching an
// id queues all of its messages on the message coordinator.
#include <list>
#include <map>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/export.h"

class CResData;

namespace msgcoord {

class BASEKIT_API MessageDispatcher {
public:
    MessageDispatcher() = default;
    MessageDispatcher(const MessageDispatcher&) = default;
    MessageDispatcher& operator=(const MessageDispatcher&) = default;
    ~MessageDispatcher() = default;

    void AddMessage(long id, const Message& message);
    // Queues the id's messages in order with SendAsync; false (logged) when
    // the id has none.
    bool Dispatch(long id) const;
    // Fills the table from the chunk of that name in the resources' "Data"
    // chunk:
    //   { = name
    //    { = EVENT_DEFINE
    //     Message = Some.Message, Argument1, Argument2
    //    }
    //   }
    // Always true.
    bool ReadConfig(CResData& resources, const char* name);

private:
    std::map<long, std::list<Message>> table_;
};

} // namespace msgcoord
