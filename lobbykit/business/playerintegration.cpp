// common::Player: the integration cashier of a licensee that keeps the
// player's money itself, and the configuration of the cashier chat.
#include <cstdint>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.player")

}  // namespace

// ---- the cashier chat's configuration ----

void Player::GetCashierChatConfiguration(const msgcoord::Message::ArgumentList&) {
    SendIdentifierRequest(Waiting::GetCashierChatConfiguration, "GetCashierChatConfiguration");
}

// The chat cannot connect without the server or the game system UID: an
// answer that lacks one keeps what it has but announces nothing.
void Player::WaitingForGetCashierChatConfiguration() {
    PollInfoNodeReply(Waiting::GetCashierChatConfiguration, "GetCashierChatConfiguration", [this](CNDRX& reply) {
        const bool hasServer = ndrx::Get(reply, 0, m_gpMessageServer);
        if (!ndrx::Get(reply, 1, m_gpMessageServerPort)) m_gpMessageServerPort = -1;
        const bool hasUid = ndrx::Get(reply, 2, m_qtsGameSystemUid);
        if (!hasServer || !hasUid) {
            Logger().Error("WaitingForGetCashierChatConfiguration(): no %s in response",
                           hasServer ? "QTS game system UID" : "message server");
            return;
        }
        Logger().Info("WaitingForGetCashierChatConfiguration(): Successfully received cashier chat configuration.");
        Publish(msgcoord::Message("Player.GetCashierChatConfiguration.Success"));
    });
}

}  // namespace common
