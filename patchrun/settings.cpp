#include "patchrun/settings.h"

#include <cctype>
#include <climits>
#include <cstdint>

namespace patchrun {
namespace {

constexpr char kUpdateConf[] = "updateconf";
// The longest wait for the restarted client that a setting may ask for.
constexpr long kMaxConfirmSeconds = 3600;

// The value of the first position of list that begins with key and has an
// '=' after it that is not the list's last character, up to the next ','.
// Positions whose value would be empty are passed over. False when no
// position gives a value.
bool FindValue(const std::string& list, const std::string& key, std::string& value) {
    size_t equals = 0;  // the first '=' at or after the position in hand, once looked for
    bool looked = false;
    for (size_t at = list.find(key); at != std::string::npos; at = list.find(key, at + 1)) {
        if (!looked || equals < at) equals = list.find('=', at);
        looked = true;
        // No '=' here means none at any later position either.
        if (equals == std::string::npos || equals + 1 >= list.size()) return false;
        const size_t end = list.find(',', equals + 1);
        value = list.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
        if (!value.empty()) return true;
    }
    return false;
}

// The number at the start of text as "%ld" reads it on the system's 32-bit
// long; 0 when there is none. Values beyond that range stay beyond it.
int64_t ReadLong(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value <= INT64_C(0x100000000)) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

bool ReadFlag(const std::string& list, const char* key, bool absent) {
    std::string value;
    return FindValue(list, key, value) ? ReadLong(value) == 1 : absent;
}

} // namespace

Settings ReadSettings(const std::string& commandLine) {
    Settings settings;
    const size_t conf = commandLine.find(kUpdateConf);
    if (conf == std::string::npos) return settings;
    const size_t equals = commandLine.find('=', conf + sizeof kUpdateConf - 1);
    if (equals == std::string::npos || equals + 1 >= commandLine.size()) return settings;
    const std::string list = commandLine.substr(equals + 1);

    settings.sleep = ReadFlag(list, "sleep", true);
    settings.restart = ReadFlag(list, "restart", false);
    settings.silent = ReadFlag(list, "silent", true);
    std::string value;
    if (FindValue(list, "restart_app", value)) settings.restartApplication = value;
    if (FindValue(list, "message", value)) {
        settings.hasMessage = true;
        settings.message = value;
    }
    if (FindValue(list, "confirm_wait", value)) {
        const int64_t seconds = ReadLong(value);
        settings.confirmSeconds = static_cast<long>(seconds < 0                    ? 0
                                                    : seconds > kMaxConfirmSeconds ? kMaxConfirmSeconds
                                                                                   : seconds);
    }
    return settings;
}

std::string CutAtUpdateConf(const std::string& commandLine) {
    return commandLine.substr(0, commandLine.find(kUpdateConf));
}

} // namespace patchrun
