// Whatever a server sends, through the whole messaging connection: the XMPP
// component's gloox client reads the bytes from an in-memory connection (a
// NUL byte ends a read; "$ID" stands for the id of the client's last
// request), its events are translated into the connection's log lines and
// listener calls, and the session ends when the bytes do. The first byte
// picks the link: odd through the TLS bridge (an HTTP tunnel first), even
// directly (where a <proceed/> starts TLS over the bytes that follow).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "membernote/membernotecom.h"
#include "platform/plugins/xmpps/component.h"
#include "platform/xmpps.h"
#include "tests/support/xmppmemory.h"

extern "C" void* XMPPS_Create(platform::XmppsEventFunc callback, void* context);
extern "C" int XMPPS_Destroy(void* component);
extern "C" int XMPPS_Set(void* component, int property, int index, const void* value, int length);
extern "C" void* XMPPS_Get(void* component, int property, int index, int* length);
extern "C" int XMPPS_Do(void* component, int method, int argc, const char* const* argv, const char** answer);
extern "C" const char* XMPPS_GetLastError(void* component);

namespace {

std::vector<std::string> gChunks;
void* gComponent = nullptr;

void* Create(platform::XmppsEventFunc callback, void* context) {
    gComponent = XMPPS_Create(callback, context);
    static_cast<xmpps::Component*>(gComponent)->SetTransport(
        [](gloox::ConnectionDataHandler*, const std::string&, int, uint32_t, xmpps::Waker&) {
            return new testxmpp::MemoryConnection(gChunks);
        });
    return gComponent;
}

class Listener : public IMemberNoteEventListener {
public:
    void PM_MessageReceived(const std::string& text) override {
        if (text.empty()) std::abort();
        ++messages;
    }
    void PM_Disconnected(const int&, const std::string&) override { ++disconnections; }
    int messages = 0;
    int disconnections = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool bridged = data[0] & 1;
    gChunks.clear();
    std::string chunk;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            gChunks.push_back(chunk);
            chunk.clear();
        } else {
            chunk += static_cast<char>(data[i]);
        }
    }
    gChunks.push_back(chunk);

    static membernote::XmppsEntryPoints entryPoints;
    entryPoints = {Create, XMPPS_Destroy, XMPPS_Set, XMPPS_Get, XMPPS_Do, XMPPS_GetLastError};
    Listener listener;
    {
        membernote::MemberNoteCom com(&entryPoints);
        com.SetDomain("test.local");
        com.Prepare("127.0.0.1", 5222, "casino", false);
        if (bridged) {
            XMPPS_Set(gComponent, platform::xmpps::kFirewallHost, 0, "127.0.0.1", -1);
            XMPPS_Set(gComponent, platform::xmpps::kFirewallPort, 0, reinterpret_cast<void*>(intptr_t{4000}), 0);
            XMPPS_Set(gComponent, platform::xmpps::kFirewallType, 0, reinterpret_cast<void*>(intptr_t{1}), 0);
        }
        com.SetListener(&listener);
        if (com.Connect("alice", "secret")) {
            com.SendMessage("bob@test.local", "hello", "");
            com.Tick();
        }
    }
    // A session ends once.
    if (listener.disconnections > 1) std::abort();
    return 0;
}
