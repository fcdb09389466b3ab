#pragma once
// The keep-alive that the casino's processes send on their comm
// connections (a table server to its players, a user process to the
// client): one raw packet holding exactly "Ping" and its zero byte, which
// the other end sends back as it came.
#include "wirekit/comm/packet.h"
#include "wirekit/export.h"

constexpr char kKeepAlivePing[] = "Ping";  // sent and echoed with its zero byte

// A receive callback (AddPacketCallbackRecv) whose context is the comm
// object it was added to: the keep-alive goes back on that comm object and
// is not kept; every other packet passes.
WIREKIT_API bool EchoKeepAlive(SXPacket* packet, SXPacketCNode* nodePacket, bool& keep, void* comm);
