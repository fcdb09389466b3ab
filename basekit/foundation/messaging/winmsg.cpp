/*
 * Keeps the window-message registrations in one list in the system globals and dispatches messages
 * to them. DispatchWinMsg first collects the matching entries and then calls their handlers,
 * because a handler that registers or unregisters moves the list's single cursor. Unregistering
 * clears an entry's handler, and the sweep frees such entries once no dispatch is running.
 */
#include "basekit/foundation/messaging/winmsg.h"

#include <cstdint>
#include <new>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/containers/llist.h"

namespace {

// A handler's registration for one message number. Removal during a walk
// of the list only clears the handler; the entry is unlinked when the
// outermost walk ends.
struct SWinMsgEntry {
    CWinMsg* handler;
    uint32_t message;
};

// Number of dispatches on the stack; above 1 when a handler dispatches another message.
int g_walkDepth = 0;
bool g_needsSweep = false;

SWinMsgEntry* EntryAt(CLList* list) { return static_cast<SWinMsgEntry*>(list->Get()); }

void SweepRegistrations() {
    // A running dispatch holds plain pointers to entries, so nothing may be freed before the depth
    // is back to 0.
    if (!sglb || !sglb->winMsgList || g_walkDepth > 0 || !g_needsSweep) return;
    g_needsSweep = false;
    CLList* list = sglb->winMsgList;
    list->First();
    while (list->Exists()) {
        SWinMsgEntry* e = EntryAt(list);
        if (!e->handler) {
            delete e;
            // No Next() follows: the loop counts on Delete() leaving the cursor at the entry after
            // the removed one.
            list->Delete();
        } else {
            list->Next();
        }
    }
}

void Unregister(CWinMsg* handler, uint32_t message, bool allMessages) {
    if (!sglb || !sglb->winMsgList || !handler) return;
    CLList* list = sglb->winMsgList;
    for (list->First(); list->Exists(); list->Next()) {
        SWinMsgEntry* e = EntryAt(list);
        if (e->handler == handler && (allMessages || e->message == message)) {
            e->handler = nullptr;
            g_needsSweep = true;
            // One match is enough, as RegisterWinMsg keeps a handler and message pair only once.
            if (!allMessages) break;
        }
    }
    SweepRegistrations();
}

} // namespace

long CWinMsg::WinMsgHandler(HWND, unsigned, WPARAM, LPARAM) { return 0; }

CWinMsg::~CWinMsg() { UnRegisterWinMsgAll(this); }

long RegisterWinMsg(CWinMsg* handler, unsigned long message) {
    if (!sglb) return 0;
    if (!sglb->winMsgList) sglb->winMsgList = new (std::nothrow) CLList;
    if (!sglb->winMsgList) return 0;
    CLList* list = sglb->winMsgList;
    // Registration and removal narrow the number to 32 bits in the same way, so the two still
    // match.
    uint32_t number = static_cast<uint32_t>(message);
    for (list->First(); list->Exists(); list->Next()) {
        if (EntryAt(list)->handler == handler && EntryAt(list)->message == number) return 1;
    }
    SWinMsgEntry* e = new (std::nothrow) SWinMsgEntry{handler, number};
    if (!e) return 0;
    short inserted = list->InsertLast(e);
    if (!inserted) delete e;
    return inserted;
}

void UnRegisterWinMsg(CWinMsg* handler, unsigned long message) {
    Unregister(handler, static_cast<uint32_t>(message), false);
}

void UnRegisterWinMsgAll(CWinMsg* handler) { Unregister(handler, 0, true); }

bool DispatchWinMsg(HWND window, unsigned message, WPARAM wParam, LPARAM lParam, long& result) {
    if (sglb && !sglb->winMsgList) sglb->winMsgList = new (std::nothrow) CLList;
    bool handled = false;
    if (sglb && sglb->winMsgList) {
        // The handlers may register and unregister (themselves and others)
        // while they run: the walk holds the matching entries, which stay
        // allocated until it ends.
        std::vector<SWinMsgEntry*> matching;
        CLList* list = sglb->winMsgList;
        for (list->First(); list->Exists(); list->Next()) {
            SWinMsgEntry* e = EntryAt(list);
            if (e->handler && e->message == message) matching.push_back(e);
        }
        ++g_walkDepth;
        for (SWinMsgEntry* e : matching) {
            // An earlier handler in this round may have unregistered or destroyed this one; both
            // clear the entry.
            if (!e->handler) continue;
            handled = true;
            long r = e->handler->WinMsgHandler(window, message, wParam, lParam);
            // The caller must pass result as 0. Answers of 0, 5 and 7 then leave 5, and the later
            // handlers still run.
            if (result == 0) result = r;
        }
        --g_walkDepth;
        SweepRegistrations();
    }
    return handled;
}

// Must not be called from within a handler, since the dispatch would go on to use the entries
// freed here.
void ClearWinMsgRegistrations() {
    if (sglb && sglb->winMsgList) {
        CLList* list = sglb->winMsgList;
        for (list->First(); list->Exists(); list->Next()) delete EntryAt(list);
        delete list;
        sglb->winMsgList = nullptr;
        g_needsSweep = false;
    }
}
