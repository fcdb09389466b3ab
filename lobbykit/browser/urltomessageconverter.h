#pragma once
// Web pages ask the client to do something by navigating to an address of
// the scheme "message://": message://Name?arg1&arg2 becomes the internal
// message Name with the arguments arg1 and arg2, sent asynchronously so
// that its subscribers react on the main loop. Only names on the message
// allow-list (messageallowlist.h) are sent.
#include <string>

#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API URLToMessageConverter {
public:
    // Longer addresses are refused.
    static constexpr size_t kMaxUrlLength = 8192;

    // True when a message was sent. The whole address is unescaped first
    // ("%26" splits arguments as "&" does; "+" stays), then split: the name
    // up to the first "?" (one trailing "/" dropped), the arguments at each
    // "&" after it (empty ones between two "&" kept, none after a final
    // "&"). False, sending nothing, for a bad escape, another scheme
    // (case counts), an empty name, a name not allowed, or an address
    // over kMaxUrlLength characters.
    static bool ConvertAndDispatch(const std::string& url);

private:
    // Replaces each "%" and the two characters after it by one byte, read
    // as strtoul reads a hexadecimal number from those two ("%4z" is 4,
    // "%-1" is 0xFF); false, text unchanged, when fewer than two characters
    // follow a "%" or no digit can be read.
    static bool UnescapeURL(std::string& text);
};

} // namespace common
