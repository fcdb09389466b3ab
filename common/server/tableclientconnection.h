#pragma once
// The records of a standalone table server: one per direct connection, one
// per join request waiting for the owner, one per user who asked to join
// (the flood protection).
#include <string>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "wirekit/comm/commremote.h"
#include "common/export.h"

class CServerTableBase;

struct COMMON_API TableClientConnection {
    explicit TableClientConnection(CServerTableBase* owner) : table(owner) {}

    CServerTableBase* table;  // not owned
    CCommRemoteClient connection;
    unsigned long userId = 0;  // 0 until the connection identified itself
    std::string userName;
    // The third and fourth values of the identification, kept unused.
    unsigned long number1 = 0;
    unsigned long number2 = 0;
    unsigned long idleLimit = 0;  // ms
    Tick lastActivity{true};
    Tick acceptedAt{true};  // an unidentified connection is closed 30 s after it
};

struct COMMON_API JoinRequestEntry {
    unsigned long userId = 0;
    std::string name;
    std::string reason;
};

struct COMMON_API FloodEntry {
    std::vector<Tick> ring;  // the times of the user's recent requests
    size_t next = 0;
    uint32_t banLength = 0;  // ms; 0: not banned
    Tick banStart;
    Tick startStamp;  // what every ring slot held when the entry was made
};
