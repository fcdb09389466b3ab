// The table chat's commands: the own player's lines out, the server's
// private commands and public lines in.
#include "common/chat/tablechatclientcon.h"

#include "basekit/foundation/logging/log.h"
#include "common/table/decimaltext.h"

namespace {
ZR_MODULE_LOG(Logger, "game.chat.tablechatclientcon")

constexpr char kChatCmd[] = "ChatCmd";
} // namespace

int CTableChatClientCon::Init(unsigned long nodeId, long playerId, ITableChatClientCon* commandListener) {
    ownPlayerId = playerId;
    listener = commandListener;
    return CTableChatCon::Init(nodeId);
}

int CTableChatClientCon::SendChatLineToServer(long playerId, const char* text) {
    if (!node) return 1;
    // Checked before the message starts: a message once started must be sent.
    if (!text) return Logger().Error("CTableChatClientCon::SendChatLineToServer: New Item chatcmd failed");
    if (!node->SendInit()) return Logger().Error("CTableChatClientCon::SendChatLineToServer: SendInit() failed");
    if (!SendEnterPrivatePlayerData(playerId, kChatCmd)) {
        return Logger().Error("CTableChatClientCon::SendChatLineToServer: Unable to send chatline");
    }
    if (!node->sendNDRX.NewItem(kChatCmd, KLONG, static_cast<long>(CSCC_CHATLINE), KSTRING, text, KEND)) {
        return Logger().Error("CTableChatClientCon::SendChatLineToServer: New Item chatcmd failed");
    }
    SendExitPrivatePlayerData();
    if (node->SendNDRXPacket(false) != 1) {
        return Logger().Error("CTableChatClientCon::SendChatLineToServer: SendNDRXPacket() failed");
    }
    return 1;
}

int CTableChatClientCon::Ticker() {
    if (!node || !node->IsDataAvailable(false)) return 1;
    if (!node->RecvNDRXPacket()) return Logger().Error("Unable to receive packet");
    CNDRX& in = node->recvNDRX;

    // The private commands, in order. One that does not read ends the tick;
    // the packet is released all the same, or the node would take no other.
    const auto fail = [&](const char* text) {
        node->RecvNDRXFree();
        return Logger().Error("%s", text);
    };
    long playerId = -1;
    while (RecvEnterPrivatePlayerData(playerId, kChatCmd)) {
        long id = 0;
        if (!in.FindItem(kChatCmd)) return fail("Couldn't get chatcmd");
        if (!in.GetLong(0, &id)) return fail("Couldn't get cmd id");
        const char* text = in.GetString(1);
        if (!text) return fail("Couldn't get cmd data");
        HandleCommand(playerId, id, text);
        RecvExitPrivatePlayerData();
        in.NextItem();
    }

    // The public line; the own ones come back and are not shown.
    int result = 1;
    in.MainChunk();
    in.FirstItem();
    if (in.FindItem(kChatCmd)) {
        long id = 0, sender = -1;
        const char* text = nullptr;
        if (!in.GetLong(0, &id)) {
            result = Logger().Error("Couldn't get public cmd id");
        } else if (!(text = in.GetString(1))) {
            result = Logger().Error("Couldn't get public cmd data");
        } else {
            if (!in.GetLong(2, &sender)) sender = -1;
            if (sender != ownPlayerId) HandleCommand(sender, id, text);
        }
    }
    node->RecvNDRXFree();
    return result;
}

void CTableChatClientCon::HandleCommand(long, long id, const char* text) {
    if (id < SCCC_CHATLINE || id > SCCC_NOTSEATED) {
        Logger().Error("CTableChatClientCon::HandleCommand: Invalid command id");
        return;
    }
    if (!listener) return;
    switch (id) {
    case SCCC_CHATLINE: listener->ReceivedChatLine(text); break;
    case SCCC_BANTIME: listener->ReceivedBanTime(protocol::ReadDecimal(text)); break;
    case SCCC_FLOOD: listener->ReceivedFlood(protocol::ReadDecimal(text)); break;
    case SCCC_SILENCE: listener->ReceivedSilence(protocol::ReadDecimal(text)); break;
    default: listener->ReceivedNotSeated(); break;
    }
}
