#pragma once
// Builds and sends one message on a node of a server table.
#include <functional>

#include "common/table/tableprotocol.h"
#include "wirekit/comm/commnode.h"
#include "common/export.h"

namespace servertable {

// One message on node: for everyone with player 0, else wrapped in the
// "PlNode" chunk for that player.
COMMON_API inline long SendTo(CCommNode* node, long player, const std::function<long(CNDRX&)>& add) {
    if (!node || !node->SendInit()) return 0;
    CNDRX& out = node->sendNDRX;
    if (player != 0 && !protocol::OpenPlNode(out, player)) return 0;
    if (!add(out)) return 0;
    if (player != 0 && !protocol::ClosePlNode(out)) return 0;
    return node->SendNDRXPacket(false) == 1 ? 1 : 0;
}

} // namespace servertable
