#pragma once
// common::MemberNote: one player message as the player-message business
// keeps it, and the message's stored form: the message XML (the text the
// server sends is the same), its scrambling and the two date readers.
//
//   <?xml version="1.0" encoding="UTF-8"?>\r\n
//   <message id="7">\r\n
//   \t<dateTime>03/07/2011 02:05:09 PM</dateTime>\r\n
//   \t<timestamp>1299506709</timestamp>\r\n
//   \t<expireTime>2011-3-21 12:00</expireTime>\r\n     (or empty, or ".")
//   \t<topic>Hi &amp; bye</topic>\r\n
//   \t<body>SGVsbG8A</body>\r\n                        (Base64 of the body and a zero byte)
//   \t<priority>high</priority>\r\n                    (normal, medium, high, critical)
//   \t<read>no</read>\r\n
//   \t<freeGameId>-1</freeGameId>\r\n
//   </message>\r\n
//
// A stored file is that text and one zero byte, each byte combined by
// exclusive-or with byte (i mod 16) of the scrambling key: 15 upper-case
// hexadecimal digits (the build setting CASINO_MEMBER_NOTE_KEY) and a zero
// byte, so bytes 16, 32, ... (from 1) stay as they are. The key only keeps
// the files from a casual look; it is no encryption.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API MemberNote {
public:
    enum Priority : int32_t { PRIORITY_NORMAL = 0, PRIORITY_MEDIUM = 1, PRIORITY_HIGH = 2, PRIORITY_CRITICAL = 3 };

    MemberNote() = default;
    MemberNote(const MemberNote&) = default;
    MemberNote& operator=(const MemberNote&) = default;

    int32_t m_id = 0;
    int32_t m_priority = PRIORITY_NORMAL;  // 1 to 3: a forced message
    std::string m_topic;
    std::string m_body;
    std::string m_filePath;    // the message folder and "<id>.dat"
    std::string m_dateTime;    // on arrival "%m/%d/%Y %I:%M:%S %p", UTC
    std::string m_expireTime;  // "%d-%d-%d %d:%d" (year first, UTC), empty or "."
    std::string m_timestamp;   // a decimal number: the order of the list
    bool m_read = false;
    int32_t m_freeGameId = -1;  // -1: the message names no free game
};

namespace membernote {

// Why a message text could not be read (the first part found missing).
enum class ReadError { kNone, kId, kDateTime, kTopic, kBody, kBodyBase64 };

// Fills record from message XML, except the file path. kNone when the id,
// the date, the topic and a body that decodes are there; then missingFree
// tells whether freeGameId was absent (the record holds -1). Trailing zero
// bytes of the decoded body are dropped: the stored body carries one.
LOBBYKIT_API ReadError ReadMessage(const std::string& text, MemberNote& record, bool& missingFree);
// The message XML of a stored file, without its closing zero byte.
LOBBYKIT_API std::string WriteMessage(const MemberNote& record);
// Scrambles in place; the same call unscrambles.
LOBBYKIT_API void Scramble(unsigned char* bytes, size_t length);
// The file's bytes: the text, a zero byte, scrambled.
LOBBYKIT_API std::string ScrambledFile(const std::string& text);

// "%d-%d-%d %d:%d": year, month, day, hour, minute. Seconds since 1970 (UTC,
// out-of-range fields carried over as a calendar does), 0 when fewer than
// five numbers are read.
LOBBYKIT_API int64_t ConvertDateString(const char* text);
// "%d/%d/%d %d:%d": month, day, year, hour, minute, then optionally ":ss"
// and "AM" or "PM" (12 AM is hour 0, 12 PM hour 12); seconds count 0.
LOBBYKIT_API int64_t ConvertDateStringNew(const char* text);
// The server time as an arrival stamps it: "03/07/2011 02:05:09 PM" (UTC).
LOBBYKIT_API std::string FormatArrivalTime(int64_t seconds);

// The priority's word and back (exact, case-sensitive; anything else is 0).
LOBBYKIT_API const char* PriorityText(int32_t priority);
LOBBYKIT_API int32_t PriorityOf(const std::string& text);
// The timestamp as the list orders it: its leading decimal number, 0 when
// it starts with none.
LOBBYKIT_API int64_t TimestampValue(const std::string& text);

}  // namespace membernote
}  // namespace common
