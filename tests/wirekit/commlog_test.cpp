/*
 * Checks the text blocks that a comm object writes to its log file. The tests switch logging on
 * where output is wanted, trigger log calls or a send, and compare the file with a string built
 * from the fixture's helpers. Address and timestamp differ between objects and runs, so the
 * helpers derive them from the live object and the test clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basekit/foundation/logging/logfile.h"
#include "tests/support/testenv.h"
#include "tests/wirekit/testcomm.h"
#include "wirekit/comm/commbase.h"

namespace {

// Named like the client transport.
class NamedComm : public TestComm {
public:
    NamedComm() : TestComm("CCommRemoteClient") {}
};

const std::string kStars(44, '*');
const std::string kNine(9, '*');

class CommLogTest : public FoundationTest {
protected:
    // The hourly file that a comm log named name writes now.
    static std::string HourFile(const char* name) {
        // LogFile works out the hourly name itself, so the tests need not know its format.
        LogFile file;
        file.SetName((std::string("logs/") + name).c_str(), false);
        return file.CurrentFileName();
    }
    std::string Address(const CCommBase& comm) const {
        // The log prints the pointer as a decimal number, not in hex.
        return std::to_string(reinterpret_cast<uintptr_t>(&comm));
    }
    // Cuts the clock to 32 bits as the log does. The text matches only while the clock still shows
    // the millisecond of the write.
    std::string Timestamp() { return std::to_string(static_cast<uint32_t>(clock.MonotonicMs())); }
};

// SetLog is not called here. Even a successful send must not create the file, so the check is on
// its existence.
TEST_F(CommLogTest, NothingIsWrittenWhileLoggingIsOff) {
    NamedComm comm;
    comm.SetPacketTypes(true, false);
    comm.LogData(">Register<", nullptr, 0);
    ASSERT_TRUE(comm.SendRawData("abc", 3, false, true));
    EXPECT_FALSE(std::filesystem::exists(HourFile("comm.log")));
}

TEST_F(CommLogTest, DataBlockWithoutData) {
    NamedComm comm;
    comm.SetObjName("ClientCommToServer");
    comm.SetLog(true);
    clock.SetMonotonic(0x1'0000'0005ull);  // the tick is the low 32 bits
    comm.LogData(">Register<", nullptr, 0);
    EXPECT_EQ(testenv::ReadFile(HourFile("comm.log")),
              kStars + "\n" + kStars + "\n" +
                  ">Register< | Object name: ClientCommToServer | Class name: CCommRemoteClient\n"
                  "Timestamp: 5  |  Address: " +
                  Address(comm) + "\n" + kStars + "\n" + kStars + "\n\n");
}

TEST_F(CommLogTest, PacketBlocksAreMasked) {
    NamedComm comm;
    comm.SetLogFileName("COMM.LOG");
    comm.SetObjName("Client");
    comm.SetLog(true);
    comm.SetPacketTypes(true, false);
    // The second value of a Login line is replaced by ten stars whatever its length: the six
    // letters here and the single b in the route test both become ten.
    const std::string login = "Login = user, secret, 1\n";
    ASSERT_TRUE(comm.SendRawData(login.data(), login.size(), false, true));

    // The explicit length 12 is needed because the header contains zero bytes. Its last byte, 0x24
    // or 36, equals 12 header bytes plus the 24 bytes of login. It stays 36 although the masked
    // text in the log is longer.
    const std::string header("PCKT\x01\x00\x00\x00\x00\x00\x00\x24", 12);
    EXPECT_EQ(testenv::ReadFile(HourFile("COMM.LOG")),
              kStars + "\n" + kStars + "\n" + ">Sending packet< | Object name: Client | Class name: CCommRemoteClient\n" +
                  "Timestamp: " + Timestamp() + "  |  Address: " + Address(comm) + "\n" + kNine + "\n" + header +
                  "Login = user, **********, 1\n" + "\n" + kNine + "\n" + kStars + "\n" + kStars + "\n\n");
}

TEST_F(CommLogTest, RouteBlockNamesBothObjects) {
    NamedComm from;
    from.SetObjName("FromComm");
    NamedComm to;
    to.SetObjName("ToComm");
    to.SetLog(true);
    to.LogRoute(&from, ">Route (to remote)<", "Login = a, b, c", 15);
    // A route block has no timestamp or address, and its fields follow each other without
    // separators or line breaks.
    EXPECT_EQ(testenv::ReadFile(HourFile("comm.log")),
              kStars + "\n" + kStars + "\n" +
                  ">Route (to remote)<From object: FromCommFrom class: CCommRemoteClientTo object(this): ToCommTo "
                  "class(this): CCommRemoteClient" +
                  kNine + "\n" + "Login = a, **********, c" + kNine + "\n" + kStars + "\n" + kStars + "\n");
}

TEST_F(CommLogTest, DefaultFileNameIsCommLog) {
    NamedComm byDefault;
    NamedComm named;
    // A null name must lead to the same file as never setting one. Both blocks are looked up in
    // one file, so the second write must also keep the first.
    named.SetLogFileName(nullptr);
    for (NamedComm* comm : {&byDefault, &named}) {
        comm->SetLog(true);
        comm->LogData(">Startup<", nullptr, 0);
    }
    std::string text = testenv::ReadFile(HourFile("comm.log"));
    EXPECT_NE(text.find(">Startup< | Object name: default comm object | Class name: CCommRemoteClient\nTimestamp: " +
                        Timestamp() + "  |  Address: " + Address(byDefault)),
              std::string::npos);
    EXPECT_NE(text.find("Address: " + Address(named)), std::string::npos);
}

} // namespace
