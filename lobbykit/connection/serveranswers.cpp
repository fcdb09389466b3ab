// The host lists, the application server's log-in test answer and the main
// server's user-process answer.
#include "lobbykit/connection/serveranswers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "wirekit/appserver/appservercommdata.h"
#include "xml/paramio.h"

namespace common {
namespace connection {
namespace {

constexpr char kProcessPrefix[] = "UserProcess";
constexpr char kRefusal[] = "YouMayNotGetProcess";

bool IsSeparator(char c) { return c == ' ' || c == '+'; }

// Blanks and control characters have no place in a host name.
bool IsHostCharacter(char c) {
    // Plain char may be signed; the cast keeps bytes from 0x80 up above ' ', so UTF-8 names pass.
    const auto u = static_cast<unsigned char>(c);
    return u > ' ' && u != 0x7F;
}

bool StartsWith(const std::string& text, const char* prefix) {
    // compare clamps the length to the text, so a text shorter than the prefix is unequal.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::vector<std::string> SplitHostList(const std::string& text) {
    std::vector<std::string> hosts;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSeparator(text[at])) ++at;
        const size_t start = at;
        while (at < text.size() && !IsSeparator(text[at])) ++at;
        // Separators at the end leave at and start both at the text's size, so no empty name is
        // added: "+a+ b+" gives "a" and "b".
        if (at > start) hosts.push_back(text.substr(start, at - start));
    }
    return hosts;
}

AllowLoginAnswer EvaluateAllowLogin(const AppServerCommData& answer, int32_t& serverType) {
    if (!answer.HasXML()) return AllowLoginAnswer::NoXml;
    char* xml = nullptr;
    unsigned long size = 0;
    answer.GetXML(xml, size);
    zr::xml::ParamIO document(":");
    document.readString(std::string(xml, size));
    int32_t result = 0;
    int32_t type = 0;
    const bool hasResult = document.read("APPMODUser.AllowLogin:Result", result);
    const bool hasType = document.read("APPMODUser.AllowLogin:ServerType", type);
    if (!hasResult || !hasType) return AllowLoginAnswer::Incomplete;
    if (result == 0) return AllowLoginAnswer::Refused;
    // Written only past the checks above; in the other cases the caller's value stays.
    serverType = type;
    return AllowLoginAnswer::Allowed;
}

bool ReceiveProcessInfo(const std::string& text, std::string& host, long& port) {
    if (!StartsWith(text, kProcessPrefix)) return false;
    const size_t equals = text.rfind('=');
    const size_t colon = text.rfind(':');
    if (equals == std::string::npos || colon == std::string::npos) return false;
    // For "UserProcess=alpha:4000" the '=' is at 11, the ':' at 17 and the size is 22, so 10 and 4
    // characters follow them. Both positions are below the size, so the unsigned subtractions
    // cannot wrap.
    if (text.size() - equals - 1 < 3 || text.size() - colon - 1 < 2) return false;
    // The host lies between the two: a ':' before the '=' leaves none.
    if (colon < equals) return false;
    const std::string name = text.substr(equals + 1, colon - equals - 1);
    if (name.empty()) return false;
    for (char c : name) {
        if (!IsHostCharacter(c)) return false;
    }
    const std::string digits = text.substr(colon + 1);
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(digits.c_str(), &end, 10);
    // strtol stops at the first character that is no part of the number, so "4000x" gives 4000;
    // end stays at the start when there is no number, and errno, cleared above, tells overflow.
    if (end == digits.c_str() || errno == ERANGE || number < 1 || number > 65535) return false;
    host = name;
    port = number;
    return true;
}

MainServerAnswer ReadMainServerAnswer(const char* data, unsigned long size, std::string& host, long& port) {
    if (!data) return MainServerAnswer::Nothing;
    // The search ends at size, so a packet without a zero byte is taken whole.
    const std::string text(data, std::find(data, data + size, '\0'));
    if (ReceiveProcessInfo(text, host, port)) return MainServerAnswer::UserProcess;
    // A "UserProcess" text that fails a check ends up here too and counts as Nothing.
    return StartsWith(text, kRefusal) ? MainServerAnswer::Refused : MainServerAnswer::Nothing;
}

}  // namespace connection
}  // namespace common
