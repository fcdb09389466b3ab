/*
 * Keeps per-thread lists of periodic timers and calls their owners' handlers from
 * xUpdateObjTimers. xAddTimer puts a registration in the pending list, and the next update moves
 * it to the active list, where its time starts to count. Removal clears the owner of an active
 * entry, and xRemoveNotActiveTimers frees it once no walk is in progress. This split lets handlers
 * add, remove or even run a nested update while an outer walk still holds entry pointers.
 */
#include "basekit/foundation/threads/timer.h"

#include <cstdint>
#include <new>
#include <vector>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "basekit/foundation/threads/tick.h"

namespace {
ZR_MODULE_LOG(Logger, "timer")

// One entry type serves both lists; a pending registration leaves `last`
// unused until it is moved.
struct STimerEntry {
    // Null marks a removed timer whose entry has yet to be freed.
    CTimer* owner;
    // In milliseconds and never 0, since xUpdateObjTimers divides by it.
    uint32_t period;
    uint8_t fireOnce;
    // Makes `last` a live tick, which reads the clock when asked; other timers go by the latest
    // stored tick.
    uint8_t exactTime;
    // The end of the last period already counted, not the moment the handler last ran.
    Tick last;
};

// Takes a void pointer so that the thread data can free entries without knowing their type.
void DeleteEntry(void* entry) { delete static_cast<STimerEntry*>(entry); }

// Walks of the active list in progress on this thread: while one runs, a
// nested frame (a modal loop inside a handler) must not free entries that
// the outer walk still holds.
thread_local int t_walkDepth = 0;

STimerEntry* Entry(CLList* list) { return static_cast<STimerEntry*>(list->Get()); }

// Creates missing lists and returns null unless both exist, so callers need no further checks.
SThreadGlobals* Lists() {
    SThreadGlobals* thread = xThreadLocalData_Get();
    if (!thread) return nullptr;
    ValidateTimerList();
    return thread->activeTimers && thread->pendingTimers ? thread : nullptr;
}

void RemoveTimers(CTimer* owner, unsigned long period, bool allPeriods) {
    // Fetches the thread data directly instead of through Lists, so destroying a timer object on a
    // thread without timers creates no lists.
    SThreadGlobals* thread = xThreadLocalData_Get();
    if (!thread || !thread->activeTimers) return;
    uint32_t p = static_cast<uint32_t>(period);
    CLList* active = thread->activeTimers;
    for (active->First(); active->Exists(); active->Next()) {
        STimerEntry* e = Entry(active);
        if (e->owner == owner && (allPeriods || e->period == p)) {
            // Only marked, because a walk further up the stack may hold this entry.
            e->owner = nullptr;
            // xAddTimer refuses duplicates, so there is at most one live entry for an owner and
            // period.
            if (!allPeriods) break;
        }
    }
    CLList* pending = thread->pendingTimers;
    if (!pending) return;
    pending->First();
    while (pending->Exists()) {
        STimerEntry* e = Entry(pending);
        if (e->owner == owner && (allPeriods || e->period == p)) {
            // Pending entries can be freed at once, since the walk in xUpdateObjTimers only holds
            // active ones.
            delete e;
            pending->Delete();
        } else {
            pending->Next();
        }
    }
}
} // namespace

void CTimer::TimerHandler(unsigned long, unsigned long, bool) {}

// Clears only the lists of the calling thread, so an object must be destroyed on the thread that
// registered its timers; elsewhere its entries would keep pointing to it.
CTimer::~CTimer() { xRemoveTimerAll(this); }

long CTimer::AddTimer(unsigned long period, bool fireOnce, bool exactTime) {
    return xAddTimer(this, period, fireOnce, exactTime);
}

void CTimer::RemoveTimer(unsigned long period) { xRemoveTimer(this, period); }

void CTimer::RemoveAllTimers() { xRemoveTimerAll(this); }

void ValidateTimerList() {
    SThreadGlobals* thread = xThreadLocalData_Get();
    if (!thread) return;
    xThreadLocalData_SetTimerEntryDeleter(&DeleteEntry);
    if (!thread->activeTimers) thread->activeTimers = new (std::nothrow) CLList;
    if (!thread->pendingTimers) thread->pendingTimers = new (std::nothrow) CLList;
}

long xAddTimer(CTimer* owner, unsigned long period, bool fireOnce, bool exactTime) {
    // Narrowed before the zero test, so a period that is a multiple of 2^32 is refused too.
    uint32_t p = static_cast<uint32_t>(period);
    if (p == 0) {
        Logger().Info("xAddTimer: Trying to add a 0 timer, ignored");
        return 0;
    }
    SThreadGlobals* thread = Lists();
    if (!thread) return 0;
    CLList* pending = thread->pendingTimers;
    for (pending->First(); pending->Exists(); pending->Next()) {
        // An existing timer counts as success, but its flags stay as first registered, even if
        // this call asks for others.
        if (Entry(pending)->owner == owner && Entry(pending)->period == p) return 1;
    }
    CLList* active = thread->activeTimers;
    for (active->First(); active->Exists(); active->Next()) {
        // Removed entries have no owner and do not match, so a handler can remove its timer and
        // add it again straight away.
        if (Entry(active)->owner == owner && Entry(active)->period == p) return 1;
    }
    STimerEntry* e = new (std::nothrow) STimerEntry{owner, p, fireOnce, exactTime, Tick()};
    if (!e) return 0;
    short inserted = pending->InsertLast(e);
    if (!inserted) delete e;
    return inserted;
}

void xRemoveTimer(CTimer* owner, unsigned long period) { RemoveTimers(owner, period, false); }

void xRemoveTimerAll(CTimer* owner) { RemoveTimers(owner, 0, true); }

void xRemoveNotActiveTimers() {
    SThreadGlobals* thread = xThreadLocalData_Get();
    // Inside a walk nothing is freed; the outermost update cleans up when it is done.
    if (!thread || !thread->activeTimers || t_walkDepth > 0) return;
    CLList* active = thread->activeTimers;
    active->First();
    while (active->Exists()) {
        STimerEntry* e = Entry(active);
        if (!e->owner) {
            delete e;
            active->Delete();
        } else {
            active->Next();
        }
    }
}

void xAddPendingTimers() {
    SThreadGlobals* thread = xThreadLocalData_Get();
    if (!thread || !thread->activeTimers || !thread->pendingTimers) return;
    CLList* pending = thread->pendingTimers;
    while (pending->First()) {
        STimerEntry* registration = Entry(pending);
        // A new entry is built so that its tick starts now: the first period runs from activation,
        // not from the xAddTimer call.
        STimerEntry* timer = new (std::nothrow) STimerEntry{registration->owner, registration->period,
                                                            registration->fireOnce, registration->exactTime,
                                                            Tick(registration->exactTime != 0)};
        if (!timer) return;
        if (!thread->activeTimers->InsertLast(timer)) {
            delete timer;
            return;  // stays pending for a later frame
        }
        pending->First();
        // Freed only after the active list has taken the copy, so a failure above loses no
        // registration.
        delete registration;
        pending->Delete();
    }
}

void xUpdateObjTimers() {
    SThreadGlobals* thread = Lists();
    if (!thread) return;
    xRemoveNotActiveTimers();
    xAddPendingTimers();

    // The entries stay allocated for the whole walk (removal only marks),
    // so the walk keeps them in hand instead of the list's one cursor,
    // which handlers may move.
    std::vector<STimerEntry*> due;
    CLList* active = thread->activeTimers;
    for (active->First(); active->Exists(); active->Next()) due.push_back(Entry(active));
    ++t_walkDepth;
    for (STimerEntry* e : due) {
        // An earlier handler in this walk may have removed this timer.
        if (!e->owner) continue;
        // With a period of 100 and 250 ms elapsed, n is 2: `last` moves on by 200 and 50 ms
        // remain. The handler gets index 0 with last false, then index 1 with last true.
        uint32_t n = e->last.Elapsed() / e->period;
        if (n == 0) continue;
        e->last += n * e->period;  // the remainder counts towards the next firing
        // All periods that passed are folded into one call; `last` has already moved past them.
        if (e->fireOnce) n = 1;
        // The owner is tested before each call, because the handler may remove its timer or
        // destroy the object halfway through.
        for (uint32_t i = 0; i < n && e->owner; ++i) e->owner->TimerHandler(e->period, i, i == n - 1);
    }
    --t_walkDepth;

    // In a nested update the depth is still above 0 here, so this frees nothing until the outer
    // walk ends.
    xRemoveNotActiveTimers();
    xAddPendingTimers();
}
