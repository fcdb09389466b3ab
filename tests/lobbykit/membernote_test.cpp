// The stored form of a player message: the message XML, its scrambled
// file byte for byte, the parts it must have, and the two date readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lobbykit/business/messages/membernote.h"

namespace {

using common::MemberNote;
namespace note = common::membernote;

// 2011-03-07 14:05 UTC.
constexpr int64_t kAfternoon = 1299506700;

// The expiry, the read flag and the free-game id are left at their defaults, which kRecord7Text
// shows as an empty element, "no" and -1.
MemberNote Record7() {
    MemberNote record;
    record.m_id = 7;
    record.m_dateTime = "03/07/2011 02:05:09 PM";
    record.m_timestamp = "1299506709";
    record.m_topic = "Hi & bye";
    record.m_body = "Hello";
    record.m_priority = MemberNote::PRIORITY_HIGH;
    return record;
}

// The body is Base64 of "Hello" and a closing zero byte: six bytes, hence eight characters without
// padding. The ampersand of the topic is escaped, and the line ends are CR LF whatever the
// platform.
const char kRecord7Text[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<message id=\"7\">\r\n"
    "\t<dateTime>03/07/2011 02:05:09 PM</dateTime>\r\n"
    "\t<timestamp>1299506709</timestamp>\r\n"
    "\t<expireTime></expireTime>\r\n"
    "\t<topic>Hi &amp; bye</topic>\r\n"
    "\t<body>SGVsbG8A</body>\r\n"
    "\t<priority>high</priority>\r\n"
    "\t<read>no</read>\r\n"
    "\t<freeGameId>-1</freeGameId>\r\n"
    "</message>\r\n";

TEST(MemberNoteFile, Record7ByteForByteBeforeAndAfterScrambling) {
    const std::string text = note::WriteMessage(Record7());
    EXPECT_EQ(text, kRecord7Text);

    const std::string file = note::ScrambledFile(text);
    // The one extra byte is the text's closing zero, which is scrambled along with it.
    ASSERT_EQ(file.size(), text.size() + 1);
    // The key is the build's: 15 upper-case hexadecimal digits and a zero
    // byte, repeated; every 16th byte (from 1) stays plain.
    const std::string key = CASINO_MEMBER_NOTE_KEY;
    // The loop below indexes the key with 0 to 14 and treats 15 as the zero byte, so another key
    // length would make its expectation wrong.
    ASSERT_EQ(key.size(), 15u);
    const std::string plain = text + '\0';
    for (size_t i = 0; i < file.size(); ++i) {
        // Byte 17, for example, is combined with key[1], and byte 15 with nothing.
        const char expected = static_cast<char>(plain[i] ^ (i % 16 == 15 ? 0 : key[i % 16]));
        ASSERT_EQ(file[i], expected) << "byte " << i;
    }
    EXPECT_EQ(file[15], text[15]);
    EXPECT_EQ(file[31], text[31]);
    // A key digit is never the zero byte, so a scrambled position must differ from its plain one.
    EXPECT_NE(file[0], text[0]);

    std::string back = file;
    // Combining with the same key a second time restores the text, so this one function, working
    // in place, both scrambles and unscrambles.
    note::Scramble(reinterpret_cast<unsigned char*>(&back[0]), back.size());
    EXPECT_EQ(back, plain);

    MemberNote read;
    // Starts as true so that the reader has to clear it itself.
    bool missingFree = true;
    ASSERT_EQ(note::ReadMessage(text, read, missingFree), note::ReadError::kNone);
    EXPECT_FALSE(missingFree);
    EXPECT_EQ(read.m_id, 7);
    EXPECT_EQ(read.m_topic, "Hi & bye");
    EXPECT_EQ(read.m_body, "Hello");  // not "Hello\0"
    EXPECT_EQ(read.m_priority, MemberNote::PRIORITY_HIGH);
    EXPECT_FALSE(read.m_read);
    EXPECT_EQ(read.m_freeGameId, -1);
    // Written again, the body keeps its one zero byte.
    EXPECT_EQ(note::WriteMessage(read), kRecord7Text);
}

// The first table leaves out or spoils one part at a time, and the second varies the optional
// elements of a message that is otherwise whole.
TEST(MemberNoteFile, ReadsAsTheServerWritesAndFindsWhatIsMissing) {
    const std::string head = "<message id=\"12\"><dateTime>d</dateTime>";
    struct Case {
        std::string text;
        note::ReadError error;
    };
    // A wrong root element and text that is not XML at all are reported as a missing id. An empty
    // body is accepted, but one with a character outside the Base64 alphabet is not.
    const std::vector<Case> cases = {
        {"<message><dateTime>d</dateTime><topic>t</topic><body></body></message>", note::ReadError::kId},
        {"<message id=\"x\"><dateTime>d</dateTime><topic>t</topic><body></body></message>", note::ReadError::kId},
        {"<note id=\"1\"><dateTime>d</dateTime><topic>t</topic><body></body></note>", note::ReadError::kId},
        {"not xml at all", note::ReadError::kId},
        {"<message id=\"1\"><topic>t</topic><body></body></message>", note::ReadError::kDateTime},
        {head + "<body></body></message>", note::ReadError::kTopic},
        {head + "<topic>t</topic></message>", note::ReadError::kBody},
        {head + "<topic>t</topic><body>a*b</body></message>", note::ReadError::kBodyBase64},
        {head + "<topic>t</topic><body></body></message>", note::ReadError::kNone},
    };
    for (const Case& c : cases) {
        MemberNote record;
        bool missingFree = false;
        EXPECT_EQ(note::ReadMessage(c.text, record, missingFree), c.error) << c.text;
    }

    // Exact, case-sensitive words; a missing freeGameId is -1.
    struct Field {
        std::string elements;
        int32_t priority;
        bool read;
        int32_t freeGameId;
        bool missingFree;
    };
    // Words that do not match exactly fall back and raise no error: "High" gives priority 0 and
    // "Yes" leaves the message unread. A freeGameId that is not a number counts as missing, while
    // 0 is a real value.
    const std::vector<Field> fields = {
        {"<priority>critical</priority><read>yes</read><freeGameId>44</freeGameId>", 3, true, 44, false},
        {"<priority>high</priority><read>no</read><freeGameId>0</freeGameId>", 2, false, 0, false},
        {"<priority>medium</priority><read>Yes</read>", 1, false, -1, true},
        {"<priority>High</priority><read>YES</read><freeGameId>x</freeGameId>", 0, false, -1, true},
        {"<priority>normal</priority>", 0, false, -1, true},
    };
    for (const Field& f : fields) {
        MemberNote record;
        bool missingFree = false;
        // This body decodes to "Hi" with no closing zero byte, unlike those WriteMessage makes.
        // The reader takes both forms.
        const std::string text = head + "<topic>a &lt;b&gt;</topic><body>SGk=</body>" + f.elements + "</message>";
        ASSERT_EQ(note::ReadMessage(text, record, missingFree), note::ReadError::kNone) << text;
        EXPECT_EQ(record.m_id, 12);
        EXPECT_EQ(record.m_topic, "a <b>");
        EXPECT_EQ(record.m_body, "Hi");
        EXPECT_EQ(record.m_priority, f.priority) << f.elements;
        EXPECT_EQ(record.m_read, f.read) << f.elements;
        EXPECT_EQ(record.m_freeGameId, f.freeGameId) << f.elements;
        EXPECT_EQ(missingFree, f.missingFree) << f.elements;
    }
}

TEST(MemberNoteFile, LongBodiesAndBinaryBytesComeBackWhole) {
    MemberNote record = Record7();
    // The explicit length 4 keeps the zero byte and the "z" after it; a plain literal would end at
    // the zero. Only the closing zero may be removed on reading, never one inside the body.
    record.m_body = std::string(200, 'x') + std::string("\x01\xff\0z", 4);
    record.m_topic = "<&>";
    MemberNote read;
    bool missingFree = false;
    ASSERT_EQ(note::ReadMessage(note::WriteMessage(record), read, missingFree), note::ReadError::kNone);
    EXPECT_EQ(read.m_body, record.m_body);
    EXPECT_EQ(read.m_topic, "<&>");
}

TEST(MemberNoteDates, BothReadersAndTheArrivalStamp) {
    struct Case {
        const char* text;
        bool arrival;  // ConvertDateStringNew, else ConvertDateString
        int64_t seconds;
    };
    // The expiry form is year-month-day and the arrival form month/day/year. Both drop the
    // seconds, so rows with :09 or :59 still give 14:05:00. 12 AM is hour 0, fourteen hours before
    // 14:05, and 12 PM is noon, two hours before. A time without AM or PM is taken on the 24-hour
    // clock. A result of 0 means unreadable, but is also the true value of 1970-1-1 0:0.
    const std::vector<Case> cases = {
        {"2011-3-7 14:05", false, kAfternoon},
        {"2011-03-07 14:05:59", false, kAfternoon},
        {" 2011-3-7   14:5", false, kAfternoon},
        {"2011-3-7 14", false, 0},
        {"2011/3/7 14:05", false, 0},
        {".", false, 0},
        {"", false, 0},
        {"2011-13-1 0:0", false, 1325376000},  // month 13: January 2012
        {"1970-1-1 0:0", false, 0},
        {"99999999999-1-1 0:0", false, 0},  // beyond 32 bits: not read
        {"03/07/2011 02:05:09 PM", true, kAfternoon},
        {"03/07/2011 02:05 PM", true, kAfternoon},
        {"03/07/2011 02:05:09 AM", true, kAfternoon - 12 * 3600},
        {"03/07/2011 12:05:09 AM", true, kAfternoon - 14 * 3600},
        {"03/07/2011 12:05:09 PM", true, kAfternoon - 2 * 3600},
        {"03/07/2011 14:05", true, kAfternoon},
        {"3/7/2011 2:5:9 pm", true, kAfternoon},
        {"03/07/2011", true, 0},
        {"2011-3-7 14:05", true, 0},
    };
    for (const Case& c : cases) {
        const int64_t got = c.arrival ? note::ConvertDateStringNew(c.text) : note::ConvertDateString(c.text);
        EXPECT_EQ(got, c.seconds) << (c.arrival ? "arrival " : "expiry ") << c.text;
    }
    EXPECT_EQ(note::ConvertDateString(nullptr), 0);
    EXPECT_EQ(note::ConvertDateStringNew(nullptr), 0);

    // Writing keeps the seconds that reading drops, and hour 0 is written as 12 AM.
    EXPECT_EQ(note::FormatArrivalTime(kAfternoon + 9), "03/07/2011 02:05:09 PM");
    EXPECT_EQ(note::FormatArrivalTime(kAfternoon - 14 * 3600), "03/07/2011 12:05:00 AM");
    EXPECT_EQ(note::FormatArrivalTime(kAfternoon - 2 * 3600), "03/07/2011 12:05:00 PM");
    // Whole minutes only, since reading drops the seconds and another value would not come back
    // equal. The second falls after midnight, on 8 March.
    for (int64_t t : {kAfternoon, kAfternoon + 11 * 3600, INT64_C(951782400) /* 2000-02-29 */}) {
        EXPECT_EQ(note::ConvertDateStringNew(note::FormatArrivalTime(t).c_str()), t);
    }
}

TEST(MemberNoteDates, TimestampsOrderAsNumbers) {
    // Values are compared as numbers because as text "10" would sort before "9". Leading digits
    // count and the rest is ignored, no digits give 0, and a value too large stops at the greatest
    // 64-bit number.
    EXPECT_EQ(note::TimestampValue("1299506709"), 1299506709);
    EXPECT_EQ(note::TimestampValue("12abc"), 12);
    EXPECT_EQ(note::TimestampValue("abc"), 0);
    EXPECT_EQ(note::TimestampValue(""), 0);
    EXPECT_EQ(note::TimestampValue("-5"), -5);
    EXPECT_EQ(note::TimestampValue("99999999999999999999999"), INT64_MAX);
}

}  // namespace
