/*
 * Keeps the registrations of message handlers in one list, sorted by falling priority, and calls
 * those that match a sent message. RegisterMsg keeps the order when it inserts, so SendMsg can
 * simply walk the list. Handlers may change the list while they run, so SendMsg works from a
 * snapshot and checks each record again before it uses it.
 */
#include "basekit/render/msgsys.h"

#include <cstdint>
#include <new>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/containers/llist.h"

namespace {

// One registration; the list in the process globals owns it. The serial
// tells a record apart from a later one at the same address.
struct Registration {
    CMsgSys* handler;
    long message;
    long priority;
    uint64_t serial;
};

uint64_t g_nextSerial = 1;

CLList* List() {
    // Without process globals there is no list; otherwise the first use creates it.
    if (!glb) return nullptr;
    if (!glb->msgList) glb->msgList = new (std::nothrow) CLList;
    return glb->msgList;
}

bool StillRegistered(CLList* list, const Registration* record, uint64_t serial) {
    for (short ok = list->First(); ok; ok = list->Next()) {
        // The saved pointer may already be freed, so it is only compared; the serial is read once
        // the list is known to hold that address.
        if (list->Get() == record) return record->serial == serial;
    }
    return false;
}

} // namespace

CMsgSys::CMsgSys() : m_registered(true) {}

CMsgSys::~CMsgSys() { UnregisterAllMsgs(); }

long CMsgSys::MsgHandler(unsigned long, long, long) { return 0; }

void CMsgSys::UnregisterAllMsgs() {
    if (!m_registered) return;
    if (CLList* list = glb ? glb->msgList : nullptr) {
        bool found = true;
        // Each removal ends the walk and starts again at the front, so nothing depends on the
        // list's position after a delete.
        while (found) {
            found = false;
            for (short ok = list->First(); ok; ok = list->Next()) {
                auto* r = static_cast<Registration*>(list->Get());
                if (r && r->handler == this) {
                    list->DeleteData();
                    list->Delete();
                    found = true;
                    break;
                }
            }
        }
    }
    m_registered = false;
}

int RegisterMsg(CMsgSys* handler, long message, long priority) {
    CLList* list = List();
    if (!list || !handler) return 0;
    for (short ok = list->First(); ok; ok = list->Next()) {
        auto* r = static_cast<Registration*>(list->Get());
        // Another priority makes a second record, and the handler is then called once for each.
        if (r && r->handler == handler && r->message == message && r->priority == priority) return 1;
    }
    auto* record = new (std::nothrow) Registration{handler, message, priority, g_nextSerial++};
    if (!record) return 0;
    handler->m_registered = true;
    for (short ok = list->First(); ok; ok = list->Next()) {
        auto* r = static_cast<Registration*>(list->Get());
        // Stopping at the first lower priority puts a new 5 into 5, 5, 3 right before the 3,
        // behind its equals.
        if (r && r->priority < priority) return list->InsertBefore(record);
    }
    return list->InsertLast(record);
}

int SendMsg(long message, long a, long b) {
    CLList* list = List();
    if (!list) return 0;
    struct Entry {
        Registration* record;
        uint64_t serial;
    };
    std::vector<Entry> snapshot;
    for (short ok = list->First(); ok; ok = list->Next()) {
        auto* r = static_cast<Registration*>(list->Get());
        if (r && r->message == message) snapshot.push_back({r, r->serial});
    }
    int called = 0;
    for (const Entry& e : snapshot) {
        // Handlers may register or unregister while this walk runs.
        if (!StillRegistered(list, e.record, e.serial)) continue;
        // The handler may remove its own record, so the record is not touched after this call.
        e.record->handler->MsgHandler(static_cast<unsigned long>(message), a, b);
        called = 1;
    }
    return called;
}
