#pragma once
// Helpers of the comm node tests: one-item NDRX messages sent and taken.
#include <string>

#include "wirekit/comm/commnode.h"

namespace testnode {

// Sends a message with the item "Msg" holding value.
inline bool Send(CCommNode& node, const char* value) {
    if (!node.SendInit()) return false;
    node.sendNDRX.NewItem("Msg", static_cast<int>(KSTRING), value, static_cast<int>(KEND));
    return node.SendNDRXPacket(false) == 1;
}

// The text of the next message, or "<none>".
inline std::string Take(CCommNode& node) {
    if (!node.IsDataAvailable(false) || !node.RecvNDRXPacket()) return "<none>";
    std::string value = node.recvNDRX.FindItem("Msg") ? node.recvNDRX.GetString(0) : "<no item>";
    node.RecvNDRXFree();
    return value;
}

} // namespace testnode
