/*
 * Checks the text form of a server message: the header Msg, three strings and six numbers, each
 * followed by a separator character. A marshaller is bound to one message; Marshall writes that
 * message out and Unmarshall fills it, so results are read from the message. The tests cover
 * length limits, refused texts with their log lines, lenient number parsing and what a failed read
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/testenv.h"
#include "wirekit/comm/servermessage.h"

namespace {

class ServerMessageTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // The closing newline makes the match reach the end of the line, so a longer message that
    // merely starts with the text does not count.
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find("com.servermessage - ERROR " + text + "\n") != std::string::npos;
    }
};

// A string of its own because a hex escape takes in every hex digit that follows: \x01A in one
// literal would be a single character. It must stand before kExample, whose initialization reads
// it.
const std::string kSep = "\x01";
const std::string kExample = "Msg" + kSep + "A" + kSep + "B" + kSep + "C" + kSep + "2l" + kSep + "3l" + kSep + "4l" +
                             kSep + "0l" + kSep + "5l" + kSep + "60l" + kSep;

// Compares the numbers in the order of the constructor arguments after the action; at most six may
// be passed. The counter has already advanced when a failure prints, so the first one is reported
// as number 1.
void ExpectFields(const ServerMessage& m, const char* title, const char* text, const char* action,
                  std::initializer_list<unsigned long> numbers) {
    EXPECT_EQ(m.GetTitle(), title);
    EXPECT_EQ(m.GetMessageA(), text);
    EXPECT_EQ(m.GetAction(), action);
    const unsigned long got[] = {m.GetIcon(),      m.GetFilterId(),  m.GetFilterValue(),
                                 m.GetToTableChatFlag(), m.GetProductId(), m.GetLifeTime()};
    size_t i = 0;
    for (unsigned long n : numbers) EXPECT_EQ(got[i++], n) << "number " << i;
}

TEST_F(ServerMessageTest, MarshalsToTheTextFormAndBack) {
    ServerMessage message(77, "A", "B", "C", 2, 3, 4, 0, 5, 60);
    ServerMessageMarshaller marshaller(message);
    const std::string text = marshaller.Marshall();
    EXPECT_EQ(text, kExample);
    EXPECT_EQ(text.size(), 29u);

    ServerMessage back;
    ServerMessageMarshaller reader(back);
    ASSERT_TRUE(reader.Unmarshall(text.c_str()));
    ExpectFields(back, "A", "B", "C", {2, 3, 4, 0, 5, 60});
    EXPECT_EQ(back.GetMessageId(), 0u);  // the id is not part of the text
    EXPECT_TRUE(back == 0ul);
    EXPECT_TRUE(message == 77ul);
}

TEST_F(ServerMessageTest, DefaultsAndConstructorLimits) {
    const ServerMessage plain;
    ExpectFields(plain, "", "", "", {1, 0, 0, 0, 0, 0});
    EXPECT_FALSE(plain.HasAction());

    const std::string big(600, 'x');
    const ServerMessage clipped(1, big.c_str(), big.c_str(), big.c_str(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(clipped.GetTitle().size(), 256u);
    EXPECT_EQ(clipped.GetMessageA().size(), 512u);
    EXPECT_EQ(clipped.GetAction().size(), 256u);

    // A null action becomes NONE: and counts as an action, unlike the empty action of a default
    // message.
    const ServerMessage nulls(2, nullptr, nullptr, nullptr, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(nulls.GetTitle(), "");
    EXPECT_EQ(nulls.GetMessageA(), "");
    EXPECT_EQ(nulls.GetAction(), "NONE:");
    EXPECT_TRUE(nulls.HasAction());

    // The text of the longest fields and numbers is cut at 1053 characters.
    ServerMessage longest(3, big.c_str(), big.c_str(), big.c_str(), 4294967295ul, 4294967295ul, 4294967295ul,
                          4294967295ul, 4294967295ul, 4294967295ul);
    ServerMessageMarshaller marshaller(longest);
    // Uncut, the text would have 4 + 257 + 513 + 257 + 6 * 12 = 1103 characters. The limit drops
    // the last 50, so the cut falls in the second number field.
    EXPECT_EQ(std::string(marshaller.Marshall()).size(), 1053u);
}

TEST_F(ServerMessageTest, RefusedTexts) {
    const std::string noFinal = kExample.substr(0, kExample.size() - 1);
    // The length is checked before the header, since the first text would fail both. The header
    // alone passes the header check and fails on the missing separator; the last text lacks only
    // the separator after the final number, which is required too.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {std::string(1054, 'M'), "ServerMessage::Unmarshall: String too long."},
        {"Xsg" + kSep + "A" + kSep, "ServerMessage::Unmarshall: Wrong header."},
        {"Ms", "ServerMessage::Unmarshall: Wrong header."},
        {"Msg", "ServerMessage::Unmarshall:Unmarshalling failed ."},
        {"Msg" + kSep + "title only", "ServerMessage::Unmarshall:Unmarshalling failed ."},
        {noFinal, "ServerMessage::Unmarshall: Unmarshalling failed."},
    };
    for (const Case& c : cases) {
        ServerMessage message;
        ServerMessageMarshaller reader(message);
        EXPECT_FALSE(reader.Unmarshall(c.text.c_str())) << c.error;
        EXPECT_TRUE(Logged(c.error)) << c.error;
    }
    ServerMessage message;
    ServerMessageMarshaller reader(message);
    EXPECT_FALSE(reader.Unmarshall(nullptr));
    EXPECT_TRUE(Logged("ServerMessage::Unmarshall: Call with NULL pointer."));
}

TEST_F(ServerMessageTest, TextOfTheLongestLengthIsParsed) {
    std::string text = "Msg" + kSep + "T" + kSep + "" + kSep + "act" + kSep + "1l" + kSep + "2l" + kSep + "3l" + kSep +
                       "4l" + kSep + "5l" + kSep + "6l" + kSep;
    // The frame has 29 characters, so 1024 are inserted before the separator that closes the empty
    // message. Reading accepts them all, although the constructor cuts the same field at 512.
    text.insert(text.find(kSep + "act"), 1053 - text.size(), 'm');  // the message fills the rest
    ASSERT_EQ(text.size(), 1053u);
    ServerMessage message;
    ServerMessageMarshaller reader(message);
    ASSERT_TRUE(reader.Unmarshall(text.c_str()));
    ExpectFields(message, "T", std::string(1024, 'm').c_str(), "act", {1, 2, 3, 4, 5, 6});
}

TEST_F(ServerMessageTest, NumbersAreReadUnsignedUpToTheLetter) {
    struct Case {
        const char* field;
        unsigned long value;
    } cases[] = {
        {"4294967295l", 4294967295ul},  // the whole unsigned range
        {"3000000000l", 3000000000ul},
        {"99999999999l", 4294967295ul},  // beyond 32 bits: the largest value
        {"12", 12},
        {"7lx", 7},
        {"", 0},
        {"abc", 0},
        {" 8l", 8},
    };
    for (const Case& c : cases) {
        // The field under test is the first number, the icon. Text after the tenth separator does
        // not make the read fail.
        const std::string text = "Msg" + kSep + "t" + kSep + "m" + kSep + "a" + kSep + c.field + kSep + "0l" + kSep +
                                 "0l" + kSep + "0l" + kSep + "0l" + kSep + "0l" + kSep + "ignored tail";
        ServerMessage message;
        ServerMessageMarshaller reader(message);
        ASSERT_TRUE(reader.Unmarshall(text.c_str())) << c.field;
        EXPECT_EQ(message.GetIcon(), c.value) << c.field;
    }
}

// Fields are stored as they are read, with no rollback: the text ends after the icon, so the other
// five numbers stay 1. After a false result the message may mix old and new values.
TEST_F(ServerMessageTest, FailureKeepsTheFieldsAlreadyRead) {
    ServerMessage message(9, "old", "old", "old", 1, 1, 1, 1, 1, 1);
    ServerMessageMarshaller reader(message);
    const std::string text = "Msg" + kSep + "new title" + kSep + "new text" + kSep + "new action" + kSep + "2l" + kSep;
    EXPECT_FALSE(reader.Unmarshall(text.c_str()));
    ExpectFields(message, "new title", "new text", "new action", {2, 1, 1, 1, 1, 1});
    EXPECT_EQ(message.GetMessageId(), 9u);
}

TEST_F(ServerMessageTest, AssignmentCopiesMessageAndText) {
    ServerMessage source(1, "A", "B", "C", 2, 3, 4, 0, 5, 60), target;
    ServerMessageMarshaller from(source), to(target);
    from.Marshall();
    // The assignment goes through to the bound messages, so target changes and takes over the id
    // as well, which the text form does not carry.
    to = from;
    EXPECT_EQ(target.GetMessageId(), 1u);
    ExpectFields(target, "A", "B", "C", {2, 3, 4, 0, 5, 60});
    EXPECT_EQ(std::string(to.Marshall()), kExample);
}

} // namespace
