// Masking the secrets of the protocol trail.
#include "platform/plugins/xmpps/trail.h"

#include <cstring>

namespace xmpps {
namespace {

constexpr const char* kSecretElements[] = {"auth", "response", "password"};
constexpr const char kMask[] = "***";

// Whether the element at xml[at] ('<' then a name) is one whose content is
// secret; nameEnd receives the position after its name.
bool IsSecretStart(const std::string& xml, size_t at, size_t& nameEnd) {
    for (const char* name : kSecretElements) {
        const size_t length = std::strlen(name);
        if (xml.compare(at + 1, length, name) != 0) continue;
        const size_t after = at + 1 + length;
        if (after < xml.size() && xml[after] != '>' && xml[after] != '/' && xml[after] != ' ' && xml[after] != '\t' &&
            xml[after] != '\r' && xml[after] != '\n') {
            continue;  // a longer name ("<authzid>")
        }
        nameEnd = after;
        return true;
    }
    return false;
}

} // namespace

std::string MaskSecrets(const std::string& xml) {
    std::string out;
    out.reserve(xml.size());
    size_t copied = 0;
    size_t at = xml.find('<');
    while (at != std::string::npos) {
        size_t nameEnd = 0;
        if (!IsSecretStart(xml, at, nameEnd)) {
            at = xml.find('<', at + 1);
            continue;
        }
        const size_t tagEnd = xml.find('>', nameEnd);
        if (tagEnd == std::string::npos) break;                 // the start tag itself is cut off
        if (xml[tagEnd - 1] == '/') {                           // empty element: nothing to mask
            at = xml.find('<', tagEnd);
            continue;
        }
        const std::string name = xml.substr(at + 1, nameEnd - at - 1);
        const size_t close = xml.find("</" + name, tagEnd + 1);
        out.append(xml, copied, tagEnd + 1 - copied);
        out += kMask;
        if (close == std::string::npos) return out;
        copied = close;
        at = xml.find('<', close + 1);
    }
    out.append(xml, copied, std::string::npos);
    return out;
}

} // namespace xmpps
