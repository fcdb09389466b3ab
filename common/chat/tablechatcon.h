#pragma once
// The comm node of a table's chat and the private-data chunks on it: a
// command for one player travels inside a chunk whose values are
// "PrivatePlayerData", the chunk's name and the player id.
#include <memory>

#include "common/export.h"
#include "wirekit/comm/commnode.h"

class COMMON_API CTableChatCon {
public:
    CTableChatCon() = default;
    CTableChatCon(const CTableChatCon&) = delete;
    CTableChatCon& operator=(const CTableChatCon&) = delete;
    virtual ~CTableChatCon() { Exit(); }

    // Makes the node "CN" with that id (object name "CNx", type 1, not
    // serialized; its searches never wrap). A node made before goes first.
    int Init(unsigned long nodeId);
    void Exit() { node.reset(); }

    // Opens (closes) the private chunk of that name for the player in the
    // message being built; 1 without a node.
    int SendEnterPrivatePlayerData(long playerId, const char* name);
    int SendExitPrivatePlayerData();
    // Enters the next private chunk of that name of the received message
    // from the cursor on, with its player id; 0 when there is none, or
    // when its player id does not read (playerId then -1).
    int RecvEnterPrivatePlayerData(long& playerId, const char* name);
    int RecvExitPrivatePlayerData();

protected:
    std::unique_ptr<CCommNode> node;
};
