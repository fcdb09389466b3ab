#pragma once
// Taking an answer off the connection's information node, which every
// business object shares: a reader looks at the packet at the node's head
// in place and takes it only when it holds the reader's answer item, so
// that other readers' packets stay where they are.
#include "lobbykit/export.h"

class CCommNode;

namespace common {

// The information node when the user process is reached and the packet at
// the node's head holds the item and can be taken; else null. The head is
// looked at first: once anything on the node looks at packets in place, the
// node offers a packet for taking only after it was looked at.
LOBBYKIT_API CCommNode* InfoNodeWithReply(const char* item);

// Releases the packet taken on the node, on every way out.
class LOBBYKIT_API TakenPacket {
public:
    explicit TakenPacket(CCommNode& node) : node_(node) {}
    TakenPacket(const TakenPacket&) = delete;
    TakenPacket& operator=(const TakenPacket&) = delete;
    ~TakenPacket();

private:
    CCommNode& node_;
};

}  // namespace common
