#pragma once
// A message that the servers broadcast to players, and its one-line text
// form. Fields are separated by the byte 0x01; numbers are unsigned
// decimal followed by the letter "l":
//   "Msg" SEP title SEP message SEP action SEP icon "l" SEP filter id "l" SEP
//   filter value "l" SEP to-table-chat flag "l" SEP product id "l" SEP
//   lifetime "l" SEP
// The message id is not part of the text.
#include <cstdint>
#include <string>

#include "wirekit/export.h"

class WIREKIT_API ServerMessage {
public:
    ServerMessage() = default;
    // Title and action are taken up to 256 characters, the message up to
    // 512; a null title or message is empty, a null action is "NONE:".
    ServerMessage(unsigned long messageId, const char* title, const char* message, const char* action,
                  unsigned long icon, unsigned long filterId, unsigned long filterValue,
                  unsigned long toTableChatFlag, unsigned long productId, unsigned long lifeTime);
    ServerMessage(const ServerMessage& other) = default;
    ServerMessage& operator=(const ServerMessage& other) = default;
    virtual ~ServerMessage() = default;

    unsigned long GetMessageId() const { return m_messageId; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetMessageA() const { return m_message; }
    const std::string& GetAction() const { return m_action; }
    unsigned long GetIcon() const { return m_icon; }
    unsigned long GetFilterId() const { return m_filterId; }
    unsigned long GetFilterValue() const { return m_filterValue; }
    unsigned long GetToTableChatFlag() const { return m_toTableChatFlag; }
    unsigned long GetProductId() const { return m_productId; }
    unsigned long GetLifeTime() const { return m_lifeTime; }
    // "NONE:" counts as an action.
    bool HasAction() const { return !m_action.empty(); }
    bool operator==(unsigned long id) const { return m_messageId == id; }

private:
    friend class ServerMessageMarshaller;

    std::string m_title;
    std::string m_message;
    std::string m_action;
    uint32_t m_messageId = 0;
    uint32_t m_icon = 1;
    uint32_t m_filterId = 0;
    uint32_t m_filterValue = 0;
    uint32_t m_toTableChatFlag = 0;
    uint32_t m_productId = 0;
    uint32_t m_lifeTime = 0;
};

class WIREKIT_API ServerMessageMarshaller {
public:
    static constexpr size_t kBufferSize = 1054;  // terminator included

    explicit ServerMessageMarshaller(ServerMessage& message);
    ServerMessageMarshaller(const ServerMessageMarshaller&) = delete;
    // Assigns the other marshaller's message to this one's and copies the
    // text.
    ServerMessageMarshaller& operator=(const ServerMessageMarshaller& other);

    // The text form of the bound message, cut at 1053 characters; valid
    // until the next Marshall or Unmarshall of this marshaller.
    const char* Marshall() const;
    // Fills the bound message (all but its id) from a text form. A failure
    // leaves the fields before the failing one assigned.
    bool Unmarshall(const char* text);

private:
    ServerMessage& m_message;
    mutable char m_buffer[kBufferSize];
    size_t m_begin = 0;  // parse positions while unmarshalling
    size_t m_end = 0;
};
