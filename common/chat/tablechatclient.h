#pragma once
// The table chat of one player: sends his lines unless he ignores the chat
// or is banned, and hands the server's lines and restrictions to the game
// module's chat view. The chat server moderates (bans, flood and silence
// limits) and strips "<C>n</C>" markers from the players' lines; this
// client only enforces a ban locally so that a banned player's lines are
// not sent. Main thread only.
//
// Lines may carry the marker "<C>" with a decimal number and "</C>"; the
// chat view interprets the number (the built-in texts carry 1), and a line
// whose marker number is not 0 passes the ignore filter.
#include <cstdint>
#include <string>

#include "basekit/foundation/threads/tick.h"
#include "common/chat/tablechatclientcon.h"
#include "common/export.h"

// The game module's chat view.
class COMMON_API ITableChatClient {
public:
    virtual void ChatLine(const char* text) = 0;
    // kind 0: flood, 1: silence; value as the server sent it.
    virtual void ChatRestriction(long kind, long value) = 0;
    virtual void ChatNotSeated() = 0;

protected:
    ~ITableChatClient() = default;
};

class COMMON_API CTableChatClient : public ITableChatClientCon {
public:
    // A ban of all bits is permanent; others count milliseconds (0: none).
    static constexpr uint32_t kPermanentBan = 0xFFFFFFFFu;

    CTableChatClient() = default;
    CTableChatClient(const CTableChatClient&) = delete;
    CTableChatClient& operator=(const CTableChatClient&) = delete;
    virtual ~CTableChatClient() = default;

    int Init(unsigned long nodeId, long playerId, ITableChatClient* listener);
    // Handles the next message from the server; 1, or 0 when it did not read.
    int Ticker() { return connection.Ticker() ? 1 : 0; }
    void Exit() { connection.Exit(); }
    // Sends the player's line, or shows why it is not sent (1 then).
    int SendText(const char* text);
    void SetIgnore(int on) { ignore = on; }

    void ReceivedChatLine(const char* text) override;
    void ReceivedBanTime(long seconds) override;
    void ReceivedFlood(long value) override;
    void ReceivedSilence(long value) override;
    void ReceivedNotSeated() override;

private:
    std::string ignoreText = "<Server> Ignore is active<C>1</C>";
    std::string permanentBanText = "<Server> You have been permanently banned from the chat<C>1</C>";
    std::string temporaryBanText = "<Server> You have been temporarily banned from the chat<C>1</C>";
    long playerId = -1;
    uint32_t ban = 0;
    Tick banStart{true};
    ITableChatClient* listener = nullptr;  // not owned
    CTableChatClientCon connection;
    int ignore = 0;
};
