// The stored form of a player message: reading and writing the message XML,
// the scrambling of the files and the two date readers.
#include "lobbykit/business/messages/membernote.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "basekit/foundation/codecs/base64.h"
#include "xml/expatparser.h"
#include "xml/xmldocreader.h"
#include "xml/xmlnode.h"

#ifndef CASINO_MEMBER_NOTE_KEY
#error "CASINO_MEMBER_NOTE_KEY (15 upper-case hexadecimal digits) comes from the build"
#endif

namespace common {
namespace membernote {
namespace {

// 15 digits and the string's zero byte.
constexpr char kKey[] = CASINO_MEMBER_NOTE_KEY;
// Scramble repeats the key with a period of sizeof kKey. A key of another length would shift that
// period, and files already written could no longer be read back.
static_assert(sizeof kKey == 16, "the scrambling key is 15 characters and a zero byte");

constexpr int64_t kSecondsPerDay = 86400;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads a number as "%d" does: blanks, a sign, at least one digit. A value
// beyond 32 bits counts as not read.
bool ScanInt(const char*& at, int32_t& out) {
    // The scan works on a copy of the position. A failed read therefore leaves both at and out as
    // they were, which ReadMessage and ScanNumbers rely on.
    const char* p = at;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Stopping once the value passes 2147483648 keeps the 64-bit sum from overflowing, however
        // many digits follow. That value itself must still pass here, because with a minus sign it
        // is INT32_MIN; the check after the sign rejects it when positive.
        if (value > INT64_C(0x80000000)) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = static_cast<int32_t>(value);
    at = p;
    return true;
}

// Reads the numbers of format ("%d" read by ScanInt; a blank matches any
// run of blanks, other characters themselves), as sscanf would. How many
// numbers were read.
int ScanNumbers(const char*& at, const char* format, int32_t* out) {
    // out needs room for one number per "%d" in format, as nothing here checks its size. The
    // literal characters matter too: in "2011-3-21" the '-' of the format consumes the dash,
    // otherwise ScanInt would take it as a sign and read -3.
    int count = 0;
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 'd') {
            if (!ScanInt(at, out[count])) return count;
            ++count;
            ++f;
        } else if (IsSpace(*f)) {
            while (IsSpace(*at)) ++at;
        } else if (*at == *f) {
            ++at;
        } else {
            return count;
        }
    }
    return count;
}

// Division in C++ rounds toward zero, but the calendar sums need rounding down so that remainders
// stay non-negative for dates before the epoch. For example -1 / 12 gives 0, while FloorDiv(-1,
// 12) gives -1 and leaves remainder 11.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at its end. For 1970-01-01 the year becomes 1969, era 4, yearOfEra 369,
    // dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// UTC seconds of the fields; months, days, hours and minutes outside their
// ranges carry over into the next larger field.
int64_t UtcSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
    // Months are counted from zero across the years, so an odd month moves the year by itself:
    // month 13 of 2011 becomes January 2012, and month 0 becomes December 2010. The result also
    // meets DaysFromCivil's demand for a month from 1 to 12.
    const int64_t months = static_cast<int64_t>(year) * 12 + (static_cast<int64_t>(month) - 1);
    // Only the first of the month goes through the calendar and the day is added as a plain count,
    // so January 32 comes out as February 1.
    const int64_t days = DaysFromCivil(FloorDiv(months, 12), months - FloorDiv(months, 12) * 12 + 1, 1) +
                         (static_cast<int64_t>(day) - 1);
    return days * kSecondsPerDay + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60;
}

// The pointer leads into the parent's tree and is good only as long as that tree lives. Null means
// there is no such child.
const zr::xml::XmlNode* Child(const zr::xml::XmlNode& parent, const char* name) {
    auto found = parent.FindNode(std::string(name));
    return found == parent.EndNode() ? nullptr : &*found;
}

// Each character is looked at once, so an ampersand added by an escape is not escaped again.
// Quotes pass unchanged, which suits element content but would not do for an attribute value.
void AppendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

void AppendElement(std::string& out, const char* name, const std::string& value) {
    out += "\t<";
    out += name;
    out += '>';
    AppendEscaped(out, value);
    out += "</";
    out += name;
    out += ">\r\n";
}

}  // namespace

const char* PriorityText(int32_t priority) {
    switch (priority) {
    case MemberNote::PRIORITY_MEDIUM: return "medium";
    case MemberNote::PRIORITY_HIGH: return "high";
    case MemberNote::PRIORITY_CRITICAL: return "critical";
    // A value outside the enumeration is written as "normal", so after storing and reading back it
    // has become PRIORITY_NORMAL.
    default: return "normal";
    }
}

int32_t PriorityOf(const std::string& text) {
    if (text == "critical") return MemberNote::PRIORITY_CRITICAL;
    if (text == "high") return MemberNote::PRIORITY_HIGH;
    if (text == "medium") return MemberNote::PRIORITY_MEDIUM;
    return MemberNote::PRIORITY_NORMAL;
}

int64_t TimestampValue(const std::string& text) {
    const char* p = text.c_str();
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // A number too long for 64 bits keeps its largest value.
        if (value > (INT64_MAX - 9) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

// The record is filled step by step, so an error return leaves the fields read before it already
// changed. Callers can rely on the record, and on missingFree, only after kNone.
ReadError ReadMessage(const std::string& text, MemberNote& record, bool& missingFree) {
    missingFree = false;
    // A parser of its own: any thread may read a message.
    zr::xml::ExpatParser parser;
    std::unique_ptr<zr::xml::XmlNode> root(zr::xml::ReadXmlDoc(text.data(), text.size(), &parser));
    if (!root || root->GetName() != "message") return ReadError::kId;
    auto idAttribute = root->FindAttr(std::string("id"));
    if (idAttribute == root->EndAttr()) return ReadError::kId;
    // This points into the attribute's own text, which root keeps alive until the function
    // returns.
    const char* idText = idAttribute->GetValue().c_str();
    int32_t id = 0;
    if (!ScanInt(idText, id)) return ReadError::kId;
    record.m_id = id;

    const zr::xml::XmlNode* dateTime = Child(*root, "dateTime");
    if (!dateTime) return ReadError::kDateTime;
    record.m_dateTime = dateTime->GetValue();
    const zr::xml::XmlNode* timestamp = Child(*root, "timestamp");
    record.m_timestamp = timestamp ? timestamp->GetValue() : std::string();
    const zr::xml::XmlNode* expireTime = Child(*root, "expireTime");
    record.m_expireTime = expireTime ? expireTime->GetValue() : std::string();
    const zr::xml::XmlNode* topic = Child(*root, "topic");
    if (!topic) return ReadError::kTopic;
    record.m_topic = topic->GetValue();

    const zr::xml::XmlNode* body = Child(*root, "body");
    if (!body) return ReadError::kBody;
    const std::string& encoded = body->GetValue();
    // Four Base64 characters give three bytes; the extra three cover an incomplete last group and
    // keep the buffer from being empty. length goes in as the room available and comes back as the
    // bytes decoded: "SGVsbG8A" gets 9 bytes of room, decodes to 6, and loses its zero byte below
    // to leave the 5 of "Hello".
    std::vector<unsigned char> decoded(encoded.size() / 4 * 3 + 3);
    unsigned int length = static_cast<unsigned int>(decoded.size());
    if (Base64::Decode(encoded, decoded.data(), length) != Base64::B64_OK) return ReadError::kBodyBase64;
    // The stored body ends in a zero byte (older files in several).
    while (length > 0 && decoded[length - 1] == 0) --length;
    record.m_body.assign(reinterpret_cast<const char*>(decoded.data()), length);

    const zr::xml::XmlNode* priority = Child(*root, "priority");
    record.m_priority = priority ? PriorityOf(priority->GetValue()) : MemberNote::PRIORITY_NORMAL;
    const zr::xml::XmlNode* read = Child(*root, "read");
    // Only the exact word "yes" counts as read; a missing element or another spelling leaves the
    // message unread.
    record.m_read = read && read->GetValue() == "yes";
    const zr::xml::XmlNode* freeGame = Child(*root, "freeGameId");
    const char* freeText = freeGame ? freeGame->GetValue().c_str() : "";
    int32_t freeGameId = -1;
    // An element whose text starts with no number is treated like an absent one. A stored "-1" is
    // a number, so it reads as present even though it names no game.
    missingFree = !freeGame || !ScanInt(freeText, freeGameId);
    record.m_freeGameId = missingFree ? -1 : freeGameId;
    return ReadError::kNone;
}

std::string WriteMessage(const MemberNote& record) {
    std::string body;
    // The body goes out with one zero byte after it, as the files have it.
    std::vector<unsigned char> bytes(record.m_body.begin(), record.m_body.end());
    bytes.push_back(0);
    Base64::Encode(bytes.data(), static_cast<unsigned int>(bytes.size()), body);

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<message id=\"";
    out += std::to_string(record.m_id);
    out += "\">\r\n";
    AppendElement(out, "dateTime", record.m_dateTime);
    AppendElement(out, "timestamp", record.m_timestamp);
    AppendElement(out, "expireTime", record.m_expireTime);
    AppendElement(out, "topic", record.m_topic);
    AppendElement(out, "body", body);
    AppendElement(out, "priority", PriorityText(record.m_priority));
    AppendElement(out, "read", record.m_read ? "yes" : "no");
    AppendElement(out, "freeGameId", std::to_string(record.m_freeGameId));
    out += "</message>\r\n";
    return out;
}

// The key position restarts at 0 with every call, so a file has to be passed whole or in pieces
// whose lengths are multiples of 16, except for the last.
void Scramble(unsigned char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) bytes[i] ^= static_cast<unsigned char>(kKey[i % sizeof kKey]);
}

std::string ScrambledFile(const std::string& text) {
    std::string file = text;
    file.push_back('\0');
    Scramble(reinterpret_cast<unsigned char*>(&file[0]), file.size());
    return file;
}

int64_t ConvertDateString(const char* text) {
    if (!text) return 0;
    int32_t v[5] = {};
    // An empty text or "." yields no numbers and so returns 0, which callers cannot tell from the
    // epoch itself. "2011-3-21 12:00" gives 1300708800.
    if (ScanNumbers(text, "%d-%d-%d %d:%d", v) < 5) return 0;
    return UtcSeconds(v[0], v[1], v[2], v[3], v[4]);
}

int64_t ConvertDateStringNew(const char* text) {
    if (!text) return 0;
    int32_t v[5] = {};
    // ScanNumbers moves text forward, so for "03/07/2011 02:05:09 PM" it now stands at ":09 PM".
    if (ScanNumbers(text, "%d/%d/%d %d:%d", v) < 5) return 0;
    // The arrival stamp goes on with seconds and the half of the day.
    int32_t seconds = 0;
    if (*text == ':') {
        ++text;
        // The seconds are scanned only to step past them to the AM or PM; the stamp above converts
        // to 1299506700, without its 9 seconds.
        ScanInt(text, seconds);
    }
    while (IsSpace(*text)) ++text;
    const bool am = (text[0] == 'A' || text[0] == 'a') && (text[1] == 'M' || text[1] == 'm');
    const bool pm = (text[0] == 'P' || text[0] == 'p') && (text[1] == 'M' || text[1] == 'm');
    int32_t hour = v[3];
    if (am && hour == 12) hour = 0;
    // An hour of 12 or more stays as it is, so 12 PM is noon and a 24-hour value followed by PM is
    // not shifted twice. Without a marker the hour is taken as a 24-hour one.
    if (pm && hour >= 1 && hour < 12) hour += 12;
    return UtcSeconds(v[2], v[0], v[1], hour, v[4]);
}

std::string FormatArrivalTime(int64_t seconds) {
    // Rounding down keeps inDay between 0 and 86399 even for times before 1970.
    const int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const int64_t inDay = seconds - days * kSecondsPerDay;
    // Civil date of the day count.
    const int64_t z = days + 719468;
    // This is DaysFromCivil run backwards, with years again starting in March. For 1299506709,
    // days is 15040, era 5, dayOfEra 4023, yearOfEra 11, dayOfYear 6 and mp 0, which gives March
    // 7, 2011.
    const int64_t era = FloorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2);

    const int64_t hour = inDay / 3600;
    // Hours 0 and 12 both show as 12, and the AM or PM tells them apart; hour 14 shows as 02 PM.
    const int64_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld/%02lld/%04lld %02lld:%02lld:%02lld %s", static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(year), static_cast<long long>(hour12),
                  static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60), hour < 12 ? "AM" : "PM");
    return text;
}

}  // namespace membernote
}  // namespace common
