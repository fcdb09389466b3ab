/*
 * Turns an address a page navigates to into an internal message. The address is checked for
 * length, unescaped, matched against the scheme and split; the name must then pass the allow-list
 * before a message is built. Sending is the last step, so a refusal at any point leaves nothing
 * sent.
 */
#include "lobbykit/browser/urltomessageconverter.h"

#include <cstdlib>
#include <sstream>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/browser/messageallowlist.h"

namespace common {
namespace {

constexpr char kScheme[] = "message://";
// sizeof counts the closing zero: 11 - 1 = 10.
constexpr size_t kSchemeLength = sizeof kScheme - 1;

} // namespace

bool URLToMessageConverter::UnescapeURL(std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            result += text[i++];
            continue;
        }
        if (text.size() - i < 3) return false;
        const char digits[3] = {text[i + 1], text[i + 2], '\0'};
        char* end = nullptr;
        const unsigned long value = std::strtoul(digits, &end, 16);
        if (end == digits) return false;
        result += static_cast<char>(value & 0xFF);
        i += 3;
    }
    text.swap(result);
    return true;
}

bool URLToMessageConverter::ConvertAndDispatch(const std::string& url) {
    if (url.size() > kMaxUrlLength) return false;
    std::string text = url;
    if (!UnescapeURL(text)) return false;
    if (text.compare(0, kSchemeLength, kScheme) != 0) return false;

    const size_t query = text.find('?');
    std::string name = text.substr(kSchemeLength, query == std::string::npos ? std::string::npos : query - kSchemeLength);
    if (name.empty()) return false;
    // A name of just "/" becomes empty here, and the allow-list refuses it.
    if (name.back() == '/') name.pop_back();
    if (!MessageAllowList::Instance().Admit(name, "a page")) return false;

    msgcoord::Message message(name);
    if (query != std::string::npos) {
        std::istringstream arguments(text.substr(query + 1));
        // Nothing after the "?" gives no arguments.
        for (std::string piece; std::getline(arguments, piece, '&');) message.AddArgument(piece);
    }
    msgcoord::Coordinator::Instance().SendAsync(message);
    return true;
}

} // namespace common
