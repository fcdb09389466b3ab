// Feeds arbitrary bytes to the application-server channel's answer
// recogniser and frame expander, in reads of a size the first byte picks:
// bare and HTTP answers, compressed frames and whatever follows them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wirekit/appserver/appservercomm.h"
#include "wirekit/appserver/appservercommdata.h"

namespace {

const char kTemplate[] =
    "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: "
    "%lu\r\nConnection: %s\r\nSOAPAction: \"%s\"\r\nAccept: */*\r\n\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t chunk = (data[0] & 0x3F) + 1;
    const bool keepAlive = data[0] & 0x40;
    ++data;
    --size;

    // The input reaches the channel as if its loop-back peer had sent it.
    AppServerComm channel, peer;
    if (!channel.Init(kTemplate, "HTTP", "\r\n\r\n", false) || !channel.RegisterLoopBack(&peer)) return 0;
    AppServerCommTransportLoopBack feed(&channel);
    channel.SetMaxReceiveSize(1 << 16);
    channel.SetMaxExpandedSize(1 << 19);

    for (size_t offset = 0; offset < size; offset += chunk) {
        std::vector<unsigned char> piece(data + offset, data + std::min(size, offset + chunk));
        unsigned long pos = 0;
        if (!feed.Send(piece.data(), pos, piece.size(), false)) break;
        bool complete = false;
        if (!channel.ReceiveData(0, complete, false)) break;
        while (complete) {
            AppServerCommData answer;
            // A complete answer may still fail validation (a stop tag
            // beyond the announced length): the exchange then fails.
            if (!channel.GetReceiveData(answer)) return 0;
            char* xml = nullptr;
            unsigned long xmlSize = 0;
            answer.GetXML(xml, xmlSize);
            // The answer lies inside what arrived and is terminated.
            if (xml && xml[xmlSize] != '\0') __builtin_trap();
            if (keepAlive) channel.IsReceiveDataKeepAlive();
            if (!channel.PrepareReceiveBuffer()) return 0;
            if (!channel.ReceiveData(0, complete, false)) break;
        }
    }
    return 0;
}
