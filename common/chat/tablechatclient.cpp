// The player's side of the table chat: the ignore filter and the local ban.
#include "common/chat/tablechatclient.h"

#include <cctype>
#include <cstring>

namespace {

// The longest temporary ban: just below the permanent one.
constexpr int64_t kLongestBan = CTableChatClient::kPermanentBan - 1;

// True when the text has "<C>" followed by a number other than 0.
bool HasVisibleMarker(const char* text) {
    const char* marker = std::strstr(text, "<C>");
    if (!marker) return false;
    const char* digits = marker + 3;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    for (; std::isdigit(static_cast<unsigned char>(*digits)); ++digits) {
        if (*digits != '0') return true;
    }
    return false;
}

} // namespace

int CTableChatClient::Init(unsigned long nodeId, long player, ITableChatClient* chatView) {
    listener = chatView;
    playerId = player;
    return connection.Init(nodeId, player, this);
}

int CTableChatClient::SendText(const char* text) {
    if (ignore) {
        if (listener) listener->ChatLine(ignoreText.c_str());
        return 1;
    }
    if (ban == kPermanentBan) {
        if (listener) listener->ChatLine(permanentBanText.c_str());
        return 1;
    }
    if (ban != 0) {
        if (banStart.Elapsed() <= ban) {
            if (listener) listener->ChatLine(temporaryBanText.c_str());
            return 1;
        }
        ban = 0;
    }
    return connection.SendChatLineToServer(playerId, text);
}

void CTableChatClient::ReceivedChatLine(const char* text) {
    if (!listener || !text) return;
    if (ignore && !HasVisibleMarker(text)) return;
    listener->ChatLine(text);
}

// The product seconds x 1000 overflows 32 bits for bans above 4,294,967 s:
// it is taken in 64 bits and capped below the permanent ban. A negative
// length other than -1 gives the longest temporary ban (as the unsigned
// product would have come out near it).
void CTableChatClient::ReceivedBanTime(long seconds) {
    banStart = Tick(true);
    if (seconds == -1) {
        ban = kPermanentBan;
    } else if (seconds == 0) {
        ban = 0;
    } else {
        const int64_t ms = static_cast<int64_t>(seconds) * 1000;
        ban = static_cast<uint32_t>(ms < 0 || ms > kLongestBan ? kLongestBan : ms);
    }
}

void CTableChatClient::ReceivedFlood(long value) {
    if (listener) listener->ChatRestriction(0, value);
}

void CTableChatClient::ReceivedSilence(long value) {
    if (listener) listener->ChatRestriction(1, value);
}

void CTableChatClient::ReceivedNotSeated() {
    if (listener) listener->ChatNotSeated();
}
