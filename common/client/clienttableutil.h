#pragma once
// Small helpers of the client table's parts: the texts that the server
// sends (names, reasons, notices), kept up to a length in bytes as the
// table's fixed buffers kept them, and the notices the table publishes.
#include <cstddef>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "common/export.h"

namespace clienttable {

// text cut to at most max bytes. Texts are UTF-8: a cut never splits a
// character.
COMMON_API inline std::string CapText(std::string text, size_t max) {
    if (text.size() <= max) return text;
    size_t end = max;
    // Back over the continuation bytes (10xxxxxx) of a character that does
    // not fit whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// Publishes the message with its values as argument texts: numbers in
// decimal, money in its stream form, texts as they are.
template <typename... Values>
COMMON_API void Publish(const char* name, const Values&... values) {
    msgcoord::Message message(name);
    (message.AddArgument(values), ...);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

}  // namespace clienttable
