#pragma once
// The command layer of the table chat: sends the own player's lines to the
// chat server and hands the server's commands to a listener.
//
// A command is an item "ChatCmd" whose values are the command id and its
// text. A command for one player stands in that player's private chunk
// "ChatCmd"; a line for everybody stands at the top level of the message
// with the sender's player id as third value.
#include "common/chat/tablechatcon.h"
#include "common/export.h"

// Command ids.
enum : long {
    CSCC_CHATLINE = 1,     // client to server: the line the player typed
    SCCC_CHATLINE = 129,   // a line to show
    SCCC_BANTIME = 130,    // ban in seconds: -1 permanent, 0 lifts it
    SCCC_FLOOD = 131,      // the server's flood value
    SCCC_SILENCE = 132,    // the server's silence value
    SCCC_NOTSEATED = 133,  // the player is not seated and may not talk
};

// Receives the server's commands; the numbers are read from the command
// texts like the C library's atoi, clamped to 32 bits.
class COMMON_API ITableChatClientCon {
public:
    virtual void ReceivedChatLine(const char* text) = 0;
    virtual void ReceivedBanTime(long seconds) = 0;
    virtual void ReceivedFlood(long value) = 0;
    virtual void ReceivedSilence(long value) = 0;
    virtual void ReceivedNotSeated() = 0;

protected:
    ~ITableChatClientCon() = default;
};

class COMMON_API CTableChatClientCon : public CTableChatCon {
public:
    int Init(unsigned long nodeId, long playerId, ITableChatClientCon* listener);
    // Sends one line for the player; 1 without a node.
    int SendChatLineToServer(long playerId, const char* text);
    // Handles the next received message, if any: 1 when there was none or
    // it was handled, 0 when it could not be read. A private command that
    // does not read ends the tick; the message is released all the same, so
    // that the next tick takes the next one.
    int Ticker();

protected:
    void HandleCommand(long playerId, long id, const char* text);

    long ownPlayerId = -1;
    ITableChatClientCon* listener = nullptr;  // not owned
};
