/*
 * Recognises one exact raw packet and returns its bytes to the sender.
 */
#include "wirekit/comm/keepalive.h"

#include <cstring>

#include "wirekit/comm/commbase.h"

bool EchoKeepAlive(SXPacket* packet, SXPacketCNode*, bool& keep, void* comm) {
    unsigned char type = 0;
    unsigned long size = 0;
    void* data = nullptr;
    // The size, header included, is checked before memcmp, so the five bytes compared are known to
    // be there.
    if (!packet->GetPacketType(type) || type != PACKET_TYPE_RAW || !packet->GetPacketSize(size) ||
        size != SXPacket::kHeaderSize + sizeof kKeepAlivePing || !packet->GetDataPtr(data) ||
        std::memcmp(data, kKeepAlivePing, sizeof kKeepAlivePing) != 0)
        return true;
    static_cast<CCommBase*>(comm)->SendRawData(kKeepAlivePing, sizeof kKeepAlivePing, true, false);
    keep = false;
    return true;
}
