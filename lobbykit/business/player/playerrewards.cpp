// common::Player: the rewards (granted and pending bonus bags) and the
// player's total win and loss, as the QTS back office reports them.
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"

namespace common {
namespace {

// Fetches the bonus bags and the win and loss totals from the info node, keeps them in the player
// and publishes the outcome. Both answers begin with a status, and the values behind it are read
// only when it is "OK". The rewards are emptied when they are requested and filled when the answer
// is read, while the totals keep their old values until a new "OK" answer arrives.
ZR_MODULE_LOG(Logger, "common.player")

// The longest status of a QTS answer.
constexpr long kQTSStatusMax = 40;

bool ReadQTSStatus(CNDRX& reply, const char* item, std::string& status) {
    char text[kQTSStatusMax + 1];
    // A failed read leaves the status untouched, so "unknown" remains for the failure message.
    if (!reply.GetItem(item, KSTRING, kQTSStatusMax, text, KEND)) return false;
    status = text;
    return true;
}

// The number of items in the main chunk of the reply: no reply holds more
// bags than that.
unsigned long CountItems(CNDRX& reply) {
    unsigned long count = 0;
    reply.MainChunk();
    for (long more = reply.FirstItem(); more; more = reply.NextItem(0)) ++count;
    return count;
}

}  // namespace

// ---- rewards ----

bool Player::QTSRequestRewards() {
    // Emptied before sending, so the lists stay empty while the answer is awaited, and also if the
    // request fails.
    m_rewards.bonusBags.clear();
    m_rewards.pendingBonusBags.clear();
    return SendInfoNodeRequest(Waiting::QTSGetRewards, SendTexts::Of("QTSRequestRewards"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "QTSGetRewards") != 0; });
}

void Player::ReadRewards(CNDRX& reply, std::string& status, bool& read) {
    uint32_t granted = 0, pending = 0;
    // Each early return leaves read false, which the caller publishes as a failure.
    if (!ReadQTSStatus(reply, "QTSGetRewards", status) || status != "OK") return;
    if (!ndrx::Get(reply, 1, granted) || !ndrx::Get(reply, 2, pending)) return;
    // A count beyond what the packet can hold is not believed: the bags
    // past the packet's items could only be empty records.
    const unsigned long items = CountItems(reply);
    // Added in 64 bits: in 32 bits, 4294967295 and 1 would wrap to 0 and pass. With 5 items in the
    // reply, 3 and 2 bags are accepted, 3 and 3 are refused.
    if (static_cast<uint64_t>(granted) + pending > items) {
        Logger().Error("WaitingForQTSGetRewards(): %lu and %lu bags announced in a reply of %lu items",
                       static_cast<unsigned long>(granted), static_cast<unsigned long>(pending), items);
        return;
    }
    std::vector<std::string> unreadable;
    read = ReadRewardBags(reply, granted, pending, m_rewards, unreadable);
    // Unreadable items are only logged; whether the rewards count as read is decided by the result
    // of ReadRewardBags.
    for (const std::string& item : unreadable) Logger().Debug("Failed to read Item %s", item.c_str());
}

void Player::WaitingForQTSGetRewards() {
    std::string status = "unknown";
    bool read = false;
    auto publish = [&] {
        if (read) {
            msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.QTSGetRewards.Success"));
            return;
        }
        msgcoord::Message failed("Player.QTSGetRewards.Failed");
        failed.AddArgument(status);
        msgcoord::Coordinator::Instance().SendAsync(failed);
    };
    // A lost answer goes straight to publish, with read still false, and is reported as failed
    // with the status "unknown".
    PollInfoNodeReply(
        Waiting::QTSGetRewards, "QTSGetRewards",
        [&](CNDRX& reply) {
            ReadRewards(reply, status, read);
            publish();
        },
        false, publish);
}

// ---- win and loss ----

void Player::QTSGetPlayerWinLost() {
    SendTexts texts = SendTexts::Of("QTSGetPlayerWinLost");
    texts.sendFailed = "QTSGetPlayerWinLost(): Unable to send NDRX packet on infoNode.";
    SendInfoNodeRequest(Waiting::QTSGetPlayerWinLost, texts,
                        [](CNDRX& items) { return ndrx::NewItem(items, "QTSGetPlayerWinLost") != 0; });
}

void Player::WaitingForQTSGetPlayerWinLost() {
    PollInfoNodeReply(Waiting::QTSGetPlayerWinLost, "QTSGetPlayerWinLost", [this](CNDRX& reply) {
        std::string status = "unknown";
        if (!ReadQTSStatus(reply, "QTSGetPlayerWinLost", status)) return;
        if (status != "OK") {
            Logger().Error("WaitingForQTSGetPlayerWInLost(): Failed to retrieve the player win and lost: %s",
                           status.c_str());
            msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.QTSGetPlayerWinLost.Failed"));
            return;
        }
        xmoney win, lost;
        // An unreadable amount is replaced by a default xmoney and does not fail the answer; the
        // other amount is still used.
        if (!ndrx::Get(reply, 1, win)) win = xmoney();
        if (!ndrx::Get(reply, 2, lost)) lost = xmoney();
        // Stored only after both amounts are settled, and before the success message, so that its
        // subscribers find the new totals.
        m_qtsPlayerWin = win;
        m_qtsPlayerLost = lost;
        Logger().Info("WaitingForQTSGetPlayerWinLost(): Successfully received the player win and lost.");
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.QTSGetPlayerWinLost.Success"));
    });
}

}  // namespace common
