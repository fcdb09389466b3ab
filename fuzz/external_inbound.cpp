// Arbitrary inbound blocks of an outside process: the bytes given, the rest
// of the 5236 filled without a zero, read as a message line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/external/externalmessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using common::ExternalMessages;
    // A block of exactly the mapping's size, so that reading past it is
    // caught.
    std::unique_ptr<unsigned char[]> block(new unsigned char[ExternalMessages::kBlockSize]);
    std::memset(block.get(), 'x', ExternalMessages::kBlockSize);
    std::memcpy(block.get(), data, size < ExternalMessages::kBlockSize ? size : ExternalMessages::kBlockSize);
    msgcoord::Message message;
    if (ExternalMessages::ParseInbound(block.get(), ExternalMessages::kBlockSize, message)) {
        size_t total = message.Name().size();
        for (const auto& argument : message.Arguments()) total += argument.size() + 1;
        if (message.Name().empty() || total >= ExternalMessages::kBlockSize) __builtin_trap();
    }
    return 0;
}
