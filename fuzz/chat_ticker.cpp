// Arbitrary messages from the chat server: each input is sent as the
// payload of one packet on the chat node of a fresh chat client, whose
// ticker reads it (and reads on once more, as the next frame would).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/chat/tablechatclient.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/commnode.h"

namespace {

struct Process {
    Process() { EnsureThreadRecord(); }
};

class View : public ITableChatClient {
public:
    void ChatLine(const char* text) override { lines += text != nullptr; }
    void ChatRestriction(long, long) override { ++lines; }
    void ChatNotSeated() override { ++lines; }
    long lines = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Process process;
    View view;
    CTableChatClient client;
    if (!client.Init(1, 22, &view)) return 0;
    CCommNode server(false, "CN");
    server.SetId(1);
    if (!server.InitCommNode(CNODE_SERVER) || !server.SendInit()) return 0;
    std::unique_ptr<char[]> payload(new char[size + 1]);
    for (size_t i = 0; i < size; ++i) payload[i] = static_cast<char>(data[i]);
    payload[size] = 0;
    server.SendPacket(payload.get(), static_cast<unsigned long>(size), true);
    client.Ticker();
    client.Ticker();
    client.SendText("x");
    return 0;
}
