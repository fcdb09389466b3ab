// The choice of opener for arbitrary link texts of URL controls, and the
// desktop opener's test of what it may open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/gui/controls/urllink.h"
#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool wicket = data[0] & 1;
    const std::string link(reinterpret_cast<const char*>(data + 1), size - 1);
    const LinkTarget t = ChooseLinkTarget(link, wicket);
    // A link with a scheme is never sent to the mail program.
    if (link.find("://") != std::string::npos && t.opener == LinkOpener::Mail) __builtin_trap();
    if (t.opener == LinkOpener::Mail && t.target.compare(0, 7, "mailto:") != 0 &&
        t.target.compare(0, 7, link, 0, 7) != 0)
        __builtin_trap();
    // A mail address the opener accepts carries no blank or control character.
    if (t.opener == LinkOpener::Mail && platform::IsMailAddress(t.target)) {
        for (unsigned char c : t.target)
            if (c <= 0x20 || c == 0x7F) __builtin_trap();
    }
    return 0;
}
