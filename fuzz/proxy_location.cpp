// Arbitrary bytes as the first 48 bytes a proxy or server receives: the
// record check and the endpoint read from it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "wirekit/sockets/proxylocation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProxyLocation record;
    std::memcpy(record.Bytes(), data, size < ProxyLocation::kSize ? size : ProxyLocation::kSize);
    std::string address;
    unsigned short port = 0;
    if (record.GetLocation(address, port)) {
        if (address.size() >= ProxyLocation::kAddressSize) __builtin_trap();
        ProxyLocation again;
        if (!again.SetLocation(address, port)) __builtin_trap();
        std::string back;
        unsigned short backPort = 0;
        if (!again.GetLocation(back, backPort) || back != address || backPort != port) __builtin_trap();
    }
    return 0;
}
