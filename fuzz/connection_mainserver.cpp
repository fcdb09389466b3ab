// Arbitrary raw packets from the main server, as the connection reads them
// while it waits for the address of the user process, and the same bytes
// as one whole process-information text (zero bytes and all): an address
// either takes must be one it can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lobbykit/connection/serveranswers.h"

namespace {

void CheckAddress(const std::string& text, const std::string& host, long port) {
    if (host.empty() || port < 1 || port > 65535) std::abort();
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F) std::abort();
    }
    if (text.compare(0, 11, "UserProcess") != 0 || text.find("=" + host + ":") == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace common::connection;
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text(bytes, size);

    std::string host;
    long port = 0;
    if (ReceiveProcessInfo(text, host, port)) CheckAddress(text, host, port);

    host.clear();
    port = 0;
    const MainServerAnswer answer = ReadMainServerAnswer(bytes, static_cast<unsigned long>(size), host, port);
    if (answer == MainServerAnswer::UserProcess) CheckAddress(text, host, port);
    return 0;
}
