/*
 * Checks the 48-byte record that carries a proxy target as text. SetLocation writes address and
 * port into it, Bytes gives access to the raw image, and Valid and GetLocation judge and decode
 * that image, so the tests can change single bytes and watch the result. Refusals are confirmed
 * through the log file, which SetUp switches on before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/testenv.h"
#include "wirekit/sockets/proxylocation.h"

namespace {

class ProxyLocationTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // Finds the text anywhere in the log written so far; nothing is required after it, so a
    // leading part of a message matches too.
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find("com.proxy - ERROR " + text) != std::string::npos;
    }
};

// The length is given explicitly because the record holds zero bytes: built from the pointer
// alone, the string would end after the four magic characters.
std::string RecordBytes(const ProxyLocation& record) { return std::string(record.Bytes(), ProxyLocation::kSize); }

TEST_F(ProxyLocationTest, RecordBytesOfAnEndpoint) {
    ProxyLocation record;
    ASSERT_TRUE(record.SetLocation("10.0.0.1", 443));
    // The address field covers bytes 12 to 41 and the port field 42 to 47, both as zero-padded
    // text.
    const unsigned char expected[48] = {'P', 'L', 'O', 'C', 0, 0, 0, 0, 0, 0, 0, 0,    // magic, reserved
                                        '1', '0', '.', '0', '.', '0', '.', '1', 0, 0, 0, 0,  // address ...
                                        0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0,  //
                                        0,   0,   0,   0,   0,   0,   '4', '4', '3', 0, 0, 0};
    EXPECT_EQ(RecordBytes(record), std::string(reinterpret_cast<const char*>(expected), 48));

    std::string address;
    unsigned short port = 0;
    ASSERT_TRUE(record.GetLocation(address, port));
    EXPECT_EQ(address, "10.0.0.1");
    EXPECT_EQ(port, 443);

    ProxyLocation copy;
    copy = record;
    EXPECT_EQ(RecordBytes(copy), RecordBytes(record));
}

TEST_F(ProxyLocationTest, FreshRecordIsValidAndEmpty) {
    const ProxyLocation record;
    EXPECT_EQ(RecordBytes(record), std::string("PLOC") + std::string(44, '\0'));
    EXPECT_TRUE(record.Valid());
    // Start values that differ from the expected ones show that an empty record still overwrites
    // both outputs.
    std::string address = "x";
    unsigned short port = 7;
    ASSERT_TRUE(record.GetLocation(address, port));
    EXPECT_EQ(address, "");
    EXPECT_EQ(port, 0);
}

TEST_F(ProxyLocationTest, AddressLengthLimit) {
    ProxyLocation record;
    // 29 characters and the closing zero fill the 30-byte address field exactly.
    const std::string longest(29, '7');
    ASSERT_TRUE(record.SetLocation(longest, 65535));
    std::string address;
    unsigned short port = 0;
    ASSERT_TRUE(record.GetLocation(address, port));
    EXPECT_EQ(address, longest);
    EXPECT_EQ(port, 65535);

    const std::string before = RecordBytes(record);
    const std::string tooLong(30, '8');
    EXPECT_FALSE(record.SetLocation(tooLong, 80));
    EXPECT_EQ(RecordBytes(record), before);
    EXPECT_TRUE(Logged("ProxyLocation::SetLocation: IP address is too long (" + tooLong + ")."));
}

TEST_F(ProxyLocationTest, ReceivedRecordsAreChecked) {
    ProxyLocation good;
    ASSERT_TRUE(good.SetLocation("192.168.1.20", 8080));
    // Offsets 41 and 47 are the last bytes of the two text fields. The address ends at byte 23
    // with a zero at 24, yet a non-zero byte 41 refuses the record: the last byte must be zero,
    // whatever stands before it.
    struct Case {
        size_t offset;
        char value;
        bool valid;
    } cases[] = {
        {0, 'X', false},  // magic
        {3, 'K', false},
        {41, '1', false},  // address not terminated
        {47, '9', false},  // port not terminated
        {4, 'r', true},    // reserved bytes are not examined
        {11, 'r', true},
    };
    for (const Case& c : cases) {
        ProxyLocation received;
        std::memcpy(received.Bytes(), good.Bytes(), ProxyLocation::kSize);
        received.Bytes()[c.offset] = c.value;
        EXPECT_EQ(received.Valid(), c.valid) << c.offset;
        std::string address = "untouched";
        unsigned short port = 1;
        EXPECT_EQ(received.GetLocation(address, port), c.valid) << c.offset;
        if (!c.valid) {
            EXPECT_EQ(address, "untouched");
            EXPECT_EQ(port, 1);
        } else {
            EXPECT_EQ(address, "192.168.1.20");
            EXPECT_EQ(port, 8080);
        }
    }
    EXPECT_TRUE(Logged("ProxyLocation::GetLocation: Object not valid."));
}

TEST_F(ProxyLocationTest, PortTextIsTruncatedToSixteenBits) {
    ProxyLocation received;
    // The six bytes include the closing zero and fill the port field. The port read back is 70000
    // - 65536 = 4464.
    std::memcpy(received.Bytes() + ProxyLocation::kPortOffset, "70000", 6);
    std::string address;
    unsigned short port = 0;
    ASSERT_TRUE(received.GetLocation(address, port));
    EXPECT_EQ(port, 70000 & 0xFFFF);
}

} // namespace
