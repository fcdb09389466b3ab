// Taking an answer off the connection's information node.
#include "lobbykit/connection/infonodereply.h"

#include "lobbykit/connection/connection.h"
#include "wirekit/comm/commnode.h"

namespace common {

CCommNode* InfoNodeWithReply(const char* item) {
    Connection& connection = Connection::Instance();
    CCommNode* node = connection.GetInfoNode();
    // Tested left to right, so without the user process or a node no packet is looked at and no
    // null node reaches the call below.
    if (!connection.IsConnectedToUserprocess() || !node || !connection.PeekInfoNodeItem(item)) return nullptr;
    return node->IsDataAvailable(false) ? node : nullptr;
}

// The node must outlive this object.
TakenPacket::~TakenPacket() { node_.RecvNDRXFree(); }

}  // namespace common
