#pragma once
// Fuzz inputs that stand for a sequence of messages: cut at 0x01 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

// Calls message(bytes, size) for each piece in order (empty ones too) until
// it returns false.
template <class Message>
void ForEachMessage(const uint8_t* bytes, size_t length, Message message) {
    while (length > 0) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(bytes, 0x01, length));
        const size_t size = end ? static_cast<size_t>(end - bytes) : length;
        if (!message(bytes, size)) return;
        bytes += size;
        length -= size;
        if (length > 0) {
            ++bytes;
            --length;
        }
    }
}
