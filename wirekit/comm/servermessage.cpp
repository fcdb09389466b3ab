/*
 * Turns a ServerMessage into one line of text and back. The text is "Msg", then three strings and
 * six numbers, with the separator byte 0x01 after the header and after each field. Marshall and
 * Unmarshall share the marshaller's buffer, and they must agree on the order of the fields, since
 * nothing in the text names them. The ServerMessage constructor bounds the strings and narrows the
 * numbers to 32 bits before they get there.
 */
#include "wirekit/comm/servermessage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/xstring.h"

namespace {

ZR_MODULE_LOG(Logger, "com.servermessage")

constexpr char kSeparator = '\x01';

// The scan stops at max, so a longer text is cut and needs no NUL within that range; null gives an
// empty string.
std::string Take(const char* text, size_t max) { return text ? std::string(text, strnlen(text, max)) : std::string(); }

uint32_t Narrow(unsigned long value) { return static_cast<uint32_t>(value); }

// A number field as written with "%ul": read up to the first character
// that is no digit (the "l"); no digits give 0, a value beyond 32 bits the
// largest one.
uint32_t ReadNumber(const std::string& field) {
    // strtoul reports overflow through errno but does not clear it on success, so an old ERANGE
    // would otherwise be taken for this field's. Where unsigned long has 64 bits, 4294967296
    // raises no error and the comparison below catches it.
    errno = 0;
    const unsigned long value = std::strtoul(field.c_str(), nullptr, 10);
    if (errno == ERANGE || value > 0xFFFFFFFFul) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

} // namespace

// Only a null action becomes "NONE:"; an empty one stays empty.
ServerMessage::ServerMessage(unsigned long messageId, const char* title, const char* message, const char* action,
                             unsigned long icon, unsigned long filterId, unsigned long filterValue,
                             unsigned long toTableChatFlag, unsigned long productId, unsigned long lifeTime)
    : m_title(Take(title, 256)),
      m_message(Take(message, 512)),
      m_action(action ? Take(action, 256) : std::string("NONE:")),
      m_messageId(Narrow(messageId)),
      m_icon(Narrow(icon)),
      m_filterId(Narrow(filterId)),
      m_filterValue(Narrow(filterValue)),
      m_toTableChatFlag(Narrow(toTableChatFlag)),
      m_productId(Narrow(productId)),
      m_lifeTime(Narrow(lifeTime)) {}

ServerMessageMarshaller::ServerMessageMarshaller(ServerMessage& message) : m_message(message) { m_buffer[0] = '\0'; }

ServerMessageMarshaller& ServerMessageMarshaller::operator=(const ServerMessageMarshaller& other) {
    if (this == &other) return *this;
    m_message = other.m_message;
    std::memcpy(m_buffer, other.m_buffer, kBufferSize);
    return *this;
}

// The result points into this object's buffer, so the next Marshall or Unmarshall on it overwrites
// the text.
const char* ServerMessageMarshaller::Marshall() const {
    const ServerMessage& m = m_message;
    xSnprintf(m_buffer, kBufferSize, "Msg%c%s%c%s%c%s%c%ul%c%ul%c%ul%c%ul%c%ul%c%ul%c", kSeparator,
                  m.m_title.c_str(), kSeparator, m.m_message.c_str(), kSeparator, m.m_action.c_str(), kSeparator,
                  m.m_icon, kSeparator, m.m_filterId, kSeparator, m.m_filterValue, kSeparator, m.m_toTableChatFlag,
                  kSeparator, m.m_productId, kSeparator, m.m_lifeTime, kSeparator);
    return m_buffer;
}

bool ServerMessageMarshaller::Unmarshall(const char* text) {
    if (!text) return Logger().Error("ServerMessage::Unmarshall: Call with NULL pointer.");
    const size_t length = strnlen(text, kBufferSize);
    if (length >= kBufferSize) return Logger().Error("ServerMessage::Unmarshall: String too long.");
    // length is below the buffer size, so the NUL copied with the text fits too.
    std::memcpy(m_buffer, text, length + 1);
    if (length < 3 || std::memcmp(m_buffer, "Msg", 3) != 0) {
        return Logger().Error("ServerMessage::Unmarshall: Wrong header.");
    }

    // Each field runs up to the next separator, which must lie within the
    // text; a text shorter than the header and its separator has no title.
    m_begin = length < 4 ? length : 4;
    // Takes one field and moves m_begin past its separator. For "Msg", 0x01, "Hi", 0x01 the length
    // is 7: the search starts at 4, finds the separator at 6, yields "Hi" and leaves m_begin at 7.
    // Two separators in a row give an empty field.
    auto next = [this, length](std::string& field) {
        const void* sep = std::memchr(m_buffer + m_begin, kSeparator, length - m_begin);
        if (!sep) return false;
        m_end = static_cast<size_t>(static_cast<const char*>(sep) - m_buffer);
        field.assign(m_buffer + m_begin, m_end - m_begin);
        m_begin = m_end + 1;
        return true;
    };

    // Fields are stored as they are read, so after a failure the message keeps the new values of
    // those before the missing one.
    ServerMessage& m = m_message;
    std::string field;
    if (!next(field)) return Logger().Error("ServerMessage::Unmarshall:Unmarshalling failed .");
    m.m_title = field;
    if (!next(field)) return Logger().Error("ServerMessage::Unmarshall: Unmarshalling failed.");
    m.m_message = field;
    if (!next(field)) return Logger().Error("ServerMessage::Unmarshall: Unmarshalling failed.");
    m.m_action = field;
    // Must follow the order in which Marshall writes the numbers. The last one needs its closing
    // separator as well; text after that is ignored.
    uint32_t* numbers[] = {&m.m_icon,          &m.m_filterId,  &m.m_filterValue,
                           &m.m_toTableChatFlag, &m.m_productId, &m.m_lifeTime};
    for (uint32_t* number : numbers) {
        if (!next(field)) return Logger().Error("ServerMessage::Unmarshall: Unmarshalling failed.");
        *number = ReadNumber(field);
    }
    return true;
}
