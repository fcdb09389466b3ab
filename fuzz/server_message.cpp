// Arbitrary text as a server message: reading it, and writing the fields
// read back out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wirekit/comm/servermessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // up to the first zero byte
    ServerMessage message;
    ServerMessageMarshaller reader(message);
    if (reader.Unmarshall(text.c_str())) {
        const std::string written = reader.Marshall();
        if (written.size() >= ServerMessageMarshaller::kBufferSize) __builtin_trap();
    }
    return 0;
}
