// The chat's comm node and its private-data chunks.
#include "common/chat/tablechatcon.h"

#include <new>

#include "basekit/foundation/logging/log.h"
#include "common/table/tableprotocol.h"

namespace {
ZR_MODULE_LOG(Logger, "game.chat.tablechatcon")
} // namespace

int CTableChatCon::Init(unsigned long nodeId) {
    // Destroys an earlier node before the new one is built, so two nodes never exist side by side
    // here.
    Exit();
    node.reset(new (std::nothrow) CCommNode(false, "CN"));
    if (!node) return Logger().Error("CTableChatCon::Init: No memory for chatNode");
    node->SetId(nodeId);
    node->SetObjName("CN", "x");
    // A node that does not start is dropped again, so node is either null or initialised, and the
    // null test in the other methods is enough.
    if (!node->InitCommNode(CNODE_ANY)) {
        node.reset();
        return Logger().Error("CTableChatCon::Init: chatNode init failed");
    }
    node->recvNDRX.RestartMode(0);
    return 1;
}

int CTableChatCon::SendEnterPrivatePlayerData(long playerId, const char* name) {
    if (!node) return 1;
    // A null name is refused here because NewChunk would take it as one of its KSTRING values.
    if (!name) return 0;
    return node->sendNDRX.NewChunk(KSTRING, protocol::kPrivatePlayerData, KSTRING, name, KLONG, playerId, KEND) ? 1
                                                                                                                : 0;
}

int CTableChatCon::SendExitPrivatePlayerData() {
    if (!node) return 1;
    return node->sendNDRX.ExitChunk() ? 1 : 0;
}

// Without a node this gives 0, unlike the three sibling methods, which give 1: a caller looping
// while it succeeds must stop then.
int CTableChatCon::RecvEnterPrivatePlayerData(long& playerId, const char* name) {
    if (!node || !name) return 0;
    CNDRX& in = node->recvNDRX;
    if (!in.FindSubChunk(protocol::kPrivatePlayerData, name)) return 0;
    // The id is value 2, after the chunk's type (0) and name (1). It is read before EnterChunk,
    // while the cursor still stands on the chunk itself.
    if (!in.GetLong(2, &playerId)) {
        playerId = -1;
        return Logger().Error("CTableChatCon::RecvEnterPrivatePlayerData: NDRX data was corrupt");
    }
    return in.EnterChunk() ? 1 : 0;
}

int CTableChatCon::RecvExitPrivatePlayerData() {
    if (!node) return 1;
    return node->recvNDRX.ExitChunk() ? 1 : 0;
}
