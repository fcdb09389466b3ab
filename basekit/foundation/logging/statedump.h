#pragma once
// Dumps an object's state at a quiet moment: a request only marks the dump
// as pending, and the main loop writes it later through the process's fork
// facility.
#include <cstdint>

#include "basekit/foundation/process/globals.h"
#include "basekit/export.h"

class BASEKIT_API StateDump {
public:
    class Dumpable {
    public:
        virtual ~Dumpable() = default;
        virtual void Dump() = 0;
    };

    enum DUMP_RESULT : int32_t {
        DUMP_DONE_BY_CHILD = 0,      // this is the forked child and it dumped
        DUMP_DONE = 1,               // dumped here, or a forked child dumps
        DUMP_NOT_PENDING = 2,
        DUMP_NO_DUMPABLE = 3,
        DUMP_FORK_FAILED = 4,
        DUMP_FORK_UNKNOWN = 5,
    };

    explicit StateDump(Forkable& forkable) : m_forkable(forkable) {}
    virtual ~StateDump() = default;
    StateDump(const StateDump&) = delete;
    StateDump& operator=(const StateDump&) = delete;

    void SetDumpable(Dumpable* dumpable) { m_dumpable = dumpable; }
    void SetStateDumpPending() { m_pending = true; }
    bool IsWaitingForStateDump() const { return m_pending; }
    DUMP_RESULT CheckPendingStateDump();
    DUMP_RESULT DumpStateImmediate();

private:
    void SetStateDumpDone() { m_pending = false; }

    Dumpable* m_dumpable = nullptr;
    Forkable& m_forkable;
    bool m_pending = false;
};
