#include "basekit/foundation/logging/statedump.h"

StateDump::DUMP_RESULT StateDump::DumpStateImmediate() {
    if (!m_dumpable) return DUMP_NO_DUMPABLE;
    switch (static_cast<int>(m_forkable.Fork())) {
    case 0:
        return DUMP_FORK_FAILED;
    case 1:  // no new process: dump here
        m_dumpable->Dump();
        return DUMP_DONE;
    case 2:  // parent of a new process that dumps
        return DUMP_DONE;
    case 3:  // the new process
        m_dumpable->Dump();
        return DUMP_DONE_BY_CHILD;
    default:
        return DUMP_FORK_UNKNOWN;
    }
}

StateDump::DUMP_RESULT StateDump::CheckPendingStateDump() {
    if (!m_pending) return DUMP_NOT_PENDING;
    DUMP_RESULT result = DumpStateImmediate();
    SetStateDumpDone();
    return result;
}
