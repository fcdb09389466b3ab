#include "basekit/foundation/process/globals.h"

#include <cstring>

#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/containers/llist.h"
#include "platform/thread.h"

SGlobals* glb = nullptr;
SSysGlobals* sglb = nullptr;
HINSTANCE ThisInstance = nullptr;

int CGameLink::isTournament() const {
    switch (m_tableType) {
    case 2:
    case 3:
    case 11:
    case 12:
        return 1;
    default:
        return 0;
    }
}

SGlobals::SGlobals() {
    std::memset(applicationName, 0, sizeof applicationName);
    std::strcpy(applicationName, "Noname");
    std::memset(debugHere, 0, sizeof debugHere);
    std::memset(globalFlags, 0, sizeof globalFlags);
    static const char kOwnName[] = "NoName";
    ownFileName = new char[sizeof kOwnName];
    std::memcpy(ownFileName, kOwnName, sizeof kOwnName);
    // Made before any debug option is read: the reader offers it the
    // options it does not know.
    languageTool = new LanguageTool;
}

SGlobals::~SGlobals() {
    delete languageTool;
    delete[] ownFileName;
    // The internal-message list lives until the process globals go; its
    // registrations are plain records it owns.
    if (msgList) {
        for (short ok = msgList->First(); ok; ok = msgList->Next()) msgList->DeleteData();
        delete msgList;
    }
}

FORK_RESULT Forkable::Fork() {
    bool parent = false;
    bool second = false;
    int processId = 0;
    if (!TryCreateNewProcess(parent, second, processId)) return FORK_FAILED;
    if (parent) return FORK_PARENT;
    return second ? FORK_CHILD : FORK_CHILD_FIRST;
}

bool Forkable::TryCreateNewProcess(bool& parent, bool& second, int& processId) {
    parent = true;
    second = false;
    processId = 0;
    return true;
}

unsigned long xGetThreadID() { return platform::CurrentThreadId(); }
