/*
 * Checks how the proxy settings of three servers are read from the bracketed part of a command
 * line and from a message's argument list, and how they are written into a message. A test first
 * gives the settings known old values, then reads new ones and compares one-line texts of the
 * result, so that a value that was kept can be told from one that was taken. The fixture supplies
 * the compress default through a configuration file, and the log shows which warnings and errors
 * came with it. The member note server's entry and the start-up parameters are checked in the same
 * way.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/membernoteconfig.h"
#include "lobbykit/config/proxyconfig.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/support/testenv.h"

namespace {

using common::ProxyConfig;

// One line for a whole record, flags as digits: a proxy in use, not secure, host "h", port 81 and
// compress give "10 h 81 1". An empty host leaves two blanks in a row, as in "00  0 0".
std::string Show(const ProxyConfig::Settings& s) {
    return std::to_string(s.useProxy) + std::to_string(s.secure) + " " + s.host + " " + std::to_string(s.port) + " " +
           std::to_string(s.compress);
}

// The process-wide configuration says DEFAULT_PROXY_COMPRESS = FALSE; it is
// put back as it was afterwards.
class ProxyConfigTest : public FoundationTest {
protected:
    // The configuration is one instance for the whole process, so it is reset once the file is in
    // place; values left by an earlier test would otherwise decide the compress default.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_common_main.xrs", "{ = Config\nDEFAULT_PROXY_COMPRESS = FALSE\n}\n");
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }
    void TearDown() override {
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        FoundationTest::TearDown();
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    // Searches everything logged so far. A text that ends in a line break also pins the end of the
    // line; one without it matches any line that contains it.
    static bool Logged(const std::string& line) { return Log().find(line) != std::string::npos; }

    ProxyConfig config;
};

// The 0 at the end is the fixture's FALSE; another default in the configuration file would change
// this text.
const char kMissingCompress[] =
    "WARN ProxyConfig::GetConfig: ServerProxyCompressFlag missing, using default value:0\n";

TEST_F(ProxyConfigTest, ParseReadsTheThreeEntries) {
    // The command line has no entry for the user process, so these values must come through the
    // parse untouched.
    config.SetUserProcessProxy(true, true, "old", 1, true);
    ASSERT_TRUE(config.Parse("casino.exe ([ServerProxy=1,1,a+b,8080,1;ASProxy=1,0,as.example,443]) -debug"));
    EXPECT_EQ(Show(config.GetMainServerConfig()), "11 a+b 8080 1");
    EXPECT_EQ(Show(config.GetUserProcessConfig()), "11 old 1 1");  // no entry
    // Four values: compress from the configuration, with a warning.
    EXPECT_EQ(Show(config.GetAppServerConfig()), "10 as.example 443 0");
    EXPECT_TRUE(Logged(kMissingCompress)) << Log();
    EXPECT_TRUE(Logged("INFO ProxyConfig::GetConfig: ASProxy: use proxy 1, secure 0, host \"as.example\", port 443, "
                       "compress 0\n"));
}

// Values are stored one by one as they are read, with no return to the old record on a short
// entry. "1,1" changes both flags and keeps host, port and compress. In the second entry "x" is no
// number, so reading ends there and the 0 behind it is not taken: compress stays 1.
TEST_F(ProxyConfigTest, ReadingStopsAtTheFirstMissingValue) {
    config.SetMainServerProxy(false, false, "kept", 81, true);
    ASSERT_TRUE(config.Parse("([ServerProxy=1,1])"));
    EXPECT_EQ(Show(config.GetMainServerConfig()), "11 kept 81 1");
    ASSERT_TRUE(config.Parse("([ServerProxy=0,0,h,x,0])"));
    EXPECT_EQ(Show(config.GetMainServerConfig()), "00 h 81 1");
    // Reading ended before compress, so its default is not used and no warning is due; the summary
    // line is left out as well.
    EXPECT_FALSE(Logged("ServerProxyCompressFlag")) << Log();
    EXPECT_FALSE(Logged("INFO ProxyConfig::GetConfig"));
}

// A number out of range is treated differently from text that is no number: the old port stays,
// but reading goes on. With 70000 the port remains 81 while compress still changes from 0 to 1.
TEST_F(ProxyConfigTest, APortBeyondSixteenBitsKeepsTheOldPort) {
    config.SetMainServerProxy(false, false, "", 81, false);
    ASSERT_TRUE(config.Parse("([ServerProxy=1,0,h,70000,1])"));
    EXPECT_EQ(Show(config.GetMainServerConfig()), "10 h 81 1");
    EXPECT_TRUE(Logged("ERROR ProxyConfig::GetConfig: ServerProxy: port 70000 is not between 1 and 65535, keeping 81\n"));
    ASSERT_TRUE(config.Parse("([ServerProxy=1,0,h,0,0])"));
    EXPECT_EQ(Show(config.GetMainServerConfig()), "10 h 81 0");
    ASSERT_TRUE(config.Parse("([ServerProxy=1,0,h,65535,0])"));
    EXPECT_EQ(config.GetMainServerConfig().port, 65535);
}

// Port 0 is the port of a record that uses no proxy: taken from the
// command line and from a message, where a proxy would refuse it.
TEST_F(ProxyConfigTest, ARecordWithoutProxyTakesPortZero) {
    config.SetAppServerProxy(true, false, "as.example", 443, true);
    // The empty host between the commas counts as a value, so it replaces "as.example" and reading
    // continues to the port.
    ASSERT_TRUE(config.Parse("([ASProxy=0,0,,0,0])"));
    EXPECT_EQ(Show(config.GetAppServerConfig()), "00  0 0");

    // The unused records of a message read back as they were written.
    const ProxyConfig unused;
    msgcoord::Message message;
    unused.WriteArguments(message);
    // Filled with other values first, so that the zeros below can only come from the message.
    config.SetMainServerProxy(true, true, "m", 1, true);
    config.SetUserProcessProxy(true, true, "u", 2, true);
    int index = 0;
    config.ReadArguments(message.Arguments(), index);
    EXPECT_EQ(index, 15);
    EXPECT_EQ(Show(config.GetMainServerConfig()), "00  0 0");
    EXPECT_EQ(Show(config.GetUserProcessConfig()), "00  0 0");
    EXPECT_EQ(Show(config.GetAppServerConfig()), "00  0 0");
    EXPECT_FALSE(Logged("ERROR")) << Log();
}

TEST_F(ProxyConfigTest, ParseOfNullChangesNothing) {
    config.SetAppServerProxy(true, false, "x", 5, true);
    EXPECT_FALSE(config.Parse(nullptr));
    EXPECT_EQ(Show(config.GetAppServerConfig()), "10 x 5 1");
}

// Each record takes five arguments: use, secure, host, port, compress. The order is main server,
// user process, application server, and reading has to follow it. A host with a blank in it stays
// one argument.
TEST_F(ProxyConfigTest, ArgumentsRoundTrip) {
    config.SetMainServerProxy(true, false, "main.example main2", 8080, true);
    config.SetUserProcessProxy(false, true, "", 1, false);
    config.SetAppServerProxy(true, true, "as.example", 65535, true);
    msgcoord::Message message("Connection.ConnectRemote");
    message.AddArgument("before");
    config.WriteArguments(message);
    const std::vector<std::string> expected = {
        "before", "1", "0", "main.example main2", "8080", "1", "0", "1", "", "1", "0",
        "1",      "1", "as.example", "65535", "1",
    };
    EXPECT_EQ(message.Arguments(), expected);

    ProxyConfig read;
    // Starts behind "before"; three records of five move the index from 1 to 16, where a caller
    // would go on reading.
    int index = 1;
    read.ReadArguments(message.Arguments(), index);
    EXPECT_EQ(index, 16);
    EXPECT_EQ(Show(read.GetMainServerConfig()), Show(config.GetMainServerConfig()));
    EXPECT_EQ(Show(read.GetUserProcessConfig()), Show(config.GetUserProcessConfig()));
    EXPECT_EQ(Show(read.GetAppServerConfig()), Show(config.GetAppServerConfig()));

    // From index 0 of the fifteen alone.
    msgcoord::Message alone;
    config.WriteArguments(alone);
    ProxyConfig again;
    index = 0;
    again.ReadArguments(alone.Arguments(), index);
    EXPECT_EQ(index, 15);
    EXPECT_EQ(Show(again.GetAppServerConfig()), "11 as.example 65535 1");
}

TEST_F(ProxyConfigTest, ShortArgumentListsKeepWhatIsMissing) {
    config.SetMainServerProxy(false, false, "m", 1, true);
    config.SetUserProcessProxy(true, true, "u", 2, true);
    config.SetAppServerProxy(true, true, "a", 3, true);
    // Main server whole but compress, a port that is no port, then the end.
    int index = 0;
    // The main server takes the first five arguments and the user process the last four, so the
    // index ends at 9. Nothing is left for the application server: its flags, host and port stay,
    // but its compress falls from 1 to the default 0, unlike in a short command-line entry.
    config.ReadArguments({"1", "2", "h", "8080", "0", "1", "0", "u2", "99999"}, index);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(Show(config.GetMainServerConfig()), "10 h 8080 0");  // "2" is not 1
    EXPECT_EQ(Show(config.GetUserProcessConfig()), "10 u2 2 0");  // compress: the configuration's default
    EXPECT_EQ(Show(config.GetAppServerConfig()), "11 a 3 0");
    EXPECT_TRUE(Logged("ERROR ProxyConfig::ReadArguments: port \"99999\" is not between 1 and 65535, keeping 2\n"));
    // A start beyond the end of the list is allowed and leaves the index alone.
    index = 20;
    config.ReadArguments({"1"}, index);
    EXPECT_EQ(index, 20);
}

// The result is true only when all four values could be read. A port out of range does not count
// as a failure: 65536 keeps 5223, the domain behind it is still taken and the result is true. With
// "x" as the port, reading ends after the host and the old domain stays.
TEST_F(ProxyConfigTest, MemberNoteServer) {
    common::MemberNoteConfig pm;
    EXPECT_FALSE(pm.Parse(nullptr));
    EXPECT_EQ(pm.GetPort(), 0);
    // Three values: the domain is missing, what was read before stays.
    pm.SetSettings("old", 1, false, "old.example");
    EXPECT_FALSE(pm.Parse("([PmServer=pm.example,5222,1])"));
    EXPECT_EQ(pm.GetIP(), "pm.example");
    EXPECT_EQ(pm.GetPort(), 5222);
    EXPECT_TRUE(pm.GetCrypt());
    EXPECT_EQ(pm.GetDomain(), "old.example");
    EXPECT_TRUE(pm.Parse("([ServerProxy=0;PmServer=pm2,5223,0,example])"));
    EXPECT_EQ(pm.GetIP() + " " + std::to_string(pm.GetPort()) + " " + std::to_string(pm.GetCrypt()) + " " +
                  pm.GetDomain(),
              "pm2 5223 0 example");
    EXPECT_FALSE(pm.Parse("([PmServer=pm3,x,1,d])"));
    EXPECT_EQ(pm.GetIP(), "pm3");
    EXPECT_EQ(pm.GetDomain(), "example");
    EXPECT_TRUE(pm.Parse("([PmServer=pm4,65536,1,d4])"));
    EXPECT_EQ(pm.GetPort(), 5223);
    EXPECT_EQ(pm.GetDomain(), "d4");
    EXPECT_TRUE(Logged("ERROR MemberNoteConfig::Parse: PmServer: port 65536 is not between 1 and 65535, keeping 5223\n"));
}

// The instance is shared by the process and not reset here, so these values hold only while
// nothing that ran before has filled it.
TEST_F(ProxyConfigTest, StartUpParametersStartEmpty) {
    common::InitParams& params = common::InitParams::Instance();
    EXPECT_EQ(&params, &common::InitParams::Instance());
    EXPECT_EQ(params.reservedNumber, 2);
    EXPECT_FALSE(params.presetServers);
    EXPECT_FALSE(params.testServers);
    EXPECT_EQ(params.mainServerHosts, "");
    EXPECT_EQ(params.appServerPort, 0);
    EXPECT_EQ(Show(params.proxyConfig.GetMainServerConfig()), "00  0 0");
    EXPECT_EQ(params.memberNoteConfig.GetIP(), "");
}

} // namespace
