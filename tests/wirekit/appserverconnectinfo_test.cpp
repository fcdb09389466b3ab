/*
 * Checks the settings object AppServerConnectInfo: a host list and a proxy list kept as text, one
 * current host picked out of each, and a set of plain values. Setting a list and picking from it
 * are separate steps that can fail separately, so the tests compare the list getters with the
 * "current" getters after each failure. The copy, assignment and Exit tests fill the plain values
 * through SetAllOthers and read them back, partly through ExpectAllOthersSet, so a setting added
 * to one helper belongs in the other as well. Error paths are confirmed by searching the log file.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/testenv.h"
#include "wirekit/appserver/appserverconnectinfo.h"

namespace {

class ConnectInfoTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // Searches the whole log file, so a line written earlier in the same test matches too. The
    // level is part of the argument, which lets a caller pass just "ERROR" to ask whether anything
    // was reported as an error here.
    static bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find("com.appservercomconnectinfo - " + line) != std::string::npos;
    }
    // Every setting other than the hosts changed from its default.
    static void SetAllOthers(AppServerConnectInfo& info) {
        // The numbers all differ from each other and from the defaults, so a copy that skips or
        // swaps two of them is noticed. The flags are each the opposite of what the Defaults test
        // expects.
        info.SetPort(8080);
        info.SetProxyPort(3128);
        info.SetDBChunkName("chunk");
        info.SetConnectTimeout(1);
        info.SetSendTimeout(2);
        info.SetReceiveTimeout(3);
        info.SetReceiveQueueMaxAge(4);
        info.SetRetries(5);
        info.SetSendHTTP(true);
        info.SetHTTPKeepAlive(false);
        info.SetSSL(true);
        info.SetPermConn(false);
        info.SetCompress(true);
        info.SetRuntimeInfo(true);
    }
    // The compress flag of the proxy is not covered here, because it is set together with the
    // proxy host; callers check it themselves.
    static void ExpectAllOthersSet(const AppServerConnectInfo& info) {
        EXPECT_EQ(info.GetPort(), 8080u);
        EXPECT_EQ(info.GetProxyPort(), 3128u);
        EXPECT_STREQ(info.GetDBChunkName(), "chunk");
        EXPECT_EQ(info.GetConnectTimeout(), 1u);
        EXPECT_EQ(info.GetSendTimeout(), 2u);
        EXPECT_EQ(info.GetReceiveTimeout(), 3u);
        EXPECT_EQ(info.GetReceiveQueueMaxAge(), 4u);
        EXPECT_EQ(info.GetRetries(), 5u);
        EXPECT_TRUE(info.GetSendHTTP());
        EXPECT_FALSE(info.GetHTTPKeepAlive());
        EXPECT_TRUE(info.GetSSL());
        EXPECT_FALSE(info.GetPermConn());
        EXPECT_TRUE(info.GetCompress());
        EXPECT_TRUE(info.GetRuntimeInfo());
    }
};

TEST_F(ConnectInfoTest, Defaults) {
    AppServerConnectInfo info;
    // A text that was never set reads as a null pointer, not as an empty string, so callers must
    // test for null before using it.
    EXPECT_EQ(info.GetHost(), nullptr);
    EXPECT_EQ(info.GetCurrentHost(), nullptr);
    EXPECT_EQ(info.GetProxyHost(), nullptr);
    EXPECT_EQ(info.GetCurrentProxyHost(), nullptr);
    EXPECT_EQ(info.GetDBChunkName(), nullptr);
    EXPECT_EQ(info.GetPort(), 0u);
    EXPECT_EQ(info.GetProxyPort(), 0u);
    EXPECT_FALSE(info.GetCompressProxy());
    EXPECT_EQ(info.GetConnectTimeout(), 30000u);
    EXPECT_EQ(info.GetSendTimeout(), 30000u);
    EXPECT_EQ(info.GetReceiveTimeout(), 30000u);
    EXPECT_EQ(info.GetReceiveQueueMaxAge(), 5000u);
    EXPECT_EQ(info.GetRetries(), 3u);
    EXPECT_TRUE(info.GetHTTPKeepAlive());
    EXPECT_TRUE(info.GetPermConn());
    EXPECT_FALSE(info.GetSendHTTP());
    EXPECT_FALSE(info.GetSSL());
    EXPECT_FALSE(info.GetCompress());
    EXPECT_FALSE(info.GetRuntimeInfo());
}

TEST_F(ConnectInfoTest, HostsArePickedAtRandomFromTheList) {
    AppServerConnectInfo info;
    ASSERT_TRUE(info.SetHost("a:10.0.0.1..3"));
    std::set<std::string> seen;
    // The loop ends as soon as all four hosts were seen; 400 is only the upper bound. With even
    // picks the chance of missing one given host is 0.75 to the power of 400, so a failure here
    // means a host is never picked.
    for (int i = 0; i < 400 && seen.size() < 4; ++i) {
        ASSERT_TRUE(info.CreateNewHost());
        seen.insert(info.GetCurrentHost());
        // A pick changes the current host only. The list text stays whole, otherwise the next pick
        // would have fewer hosts to choose from.
        EXPECT_STREQ(info.GetHost(), "a:10.0.0.1..3");
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "10.0.0.1", "10.0.0.2", "10.0.0.3"}));

    ASSERT_TRUE(info.SetProxyHost("p1:p2", true));
    EXPECT_TRUE(info.GetCompressProxy());
    seen.clear();
    for (int i = 0; i < 400 && seen.size() < 2; ++i) {
        ASSERT_TRUE(info.CreateNewProxyHost());
        seen.insert(info.GetCurrentProxyHost());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"p1", "p2"}));
}

TEST_F(ConnectInfoTest, SetHostWithoutContentKeepsTheCurrentHost) {
    AppServerConnectInfo info;
    ASSERT_TRUE(info.SetHost("server"));
    // The failed call clears the list but does not touch the earlier pick. The current host is
    // cleared only by CreateNewHost below, which finds no list to pick from.
    EXPECT_FALSE(info.SetHost(""));
    EXPECT_TRUE(Logged("ERROR AppServerConnectInfo::SetHost: No content."));
    EXPECT_EQ(info.GetHost(), nullptr);  // the old list is gone
    EXPECT_STREQ(info.GetCurrentHost(), "server");
    EXPECT_FALSE(info.CreateNewHost());
    EXPECT_EQ(info.GetCurrentHost(), nullptr);

    EXPECT_FALSE(info.Init(nullptr, 80));
    EXPECT_TRUE(Logged("ERROR AppServerConnectInfo::Init: Error assigning host."));
    // A failed Init leaves the object usable: the next one sets host and port as usual.
    ASSERT_TRUE(info.Init("h", 443));
    EXPECT_STREQ(info.GetCurrentHost(), "h");
    EXPECT_EQ(info.GetPort(), 443u);
}

TEST_F(ConnectInfoTest, ARangeOfNothingLeavesNoCurrentHost) {
    AppServerConnectInfo info;
    // The range runs backwards, from 9 to 1, and so holds no address. The text is stored before it
    // is expanded, which is why GetHost returns it although SetHost fails and nothing was picked.
    EXPECT_FALSE(info.SetHost("10.0.0.9..1"));
    EXPECT_STREQ(info.GetHost(), "10.0.0.9..1");
    EXPECT_EQ(info.GetCurrentHost(), nullptr);
}

TEST_F(ConnectInfoTest, ProxyAndChunkNameWithoutContent) {
    AppServerConnectInfo info;
    ASSERT_TRUE(info.SetProxyHost("proxy", false));
    // The flag is taken over even though the host is refused: it was false from the call before
    // and is true afterwards.
    EXPECT_FALSE(info.SetProxyHost("", true));
    EXPECT_EQ(info.GetProxyHost(), nullptr);
    EXPECT_TRUE(info.GetCompressProxy());
    EXPECT_FALSE(Logged("ERROR"));  // the proxy is optional

    ASSERT_TRUE(info.SetDBChunkName("name"));
    EXPECT_FALSE(info.SetDBChunkName(""));
    EXPECT_EQ(info.GetDBChunkName(), nullptr);
}

TEST_F(ConnectInfoTest, CopiesTakeEverythingAndPickAfresh) {
    AppServerConnectInfo info;
    // A list with one entry makes the random pick predictable, so the current host of the copy can
    // be compared with a fixed text.
    ASSERT_TRUE(info.SetHost("only"));
    ASSERT_TRUE(info.SetProxyHost("proxy", true));
    SetAllOthers(info);

    AppServerConnectInfo copy(info);
    EXPECT_STREQ(copy.GetHost(), "only");
    EXPECT_STREQ(copy.GetCurrentHost(), "only");
    EXPECT_STREQ(copy.GetProxyHost(), "proxy");
    EXPECT_STREQ(copy.GetCurrentProxyHost(), "proxy");
    EXPECT_TRUE(copy.GetCompressProxy());
    ExpectAllOthersSet(copy);
    // Compares the pointers, not the texts: each object must own its text, or destroying one would
    // leave the other with freed memory.
    EXPECT_NE(copy.GetHost(), info.GetHost());

    // Going through a reference keeps compilers from warning about a plain self-assignment; both
    // sides are still the same object.
    const auto& self = copy;
    copy = self;  // its own texts are taken before they are freed
    EXPECT_STREQ(copy.GetHost(), "only");
    EXPECT_STREQ(copy.GetDBChunkName(), "chunk");
    // The argument points at the very text that SetHost is about to replace, so it has to be
    // copied before the old one is freed.
    EXPECT_TRUE(copy.SetHost(copy.GetHost()));
    EXPECT_STREQ(copy.GetHost(), "only");
}

TEST_F(ConnectInfoTest, AssigningSettingsWithoutHostCopiesNothing) {
    AppServerConnectInfo target;
    ASSERT_TRUE(target.SetHost("kept"));
    ASSERT_TRUE(target.SetProxyHost("proxy", true));
    SetAllOthers(target);

    AppServerConnectInfo empty;
    // The host is handled first, and its failure ends the assignment. Everything after it keeps
    // the target's values: the port, for instance, stays 8080 and does not become the 0 of the
    // empty object.
    target = empty;
    EXPECT_TRUE(Logged("ERROR operator=: Failed to set host."));
    ExpectAllOthersSet(target);
    EXPECT_EQ(target.GetHost(), nullptr);  // freed before the copy failed
    EXPECT_STREQ(target.GetCurrentHost(), "kept");
    EXPECT_STREQ(target.GetProxyHost(), "proxy");
    EXPECT_TRUE(target.GetCompressProxy());
}

TEST_F(ConnectInfoTest, ExitFreesTheTextsOnly) {
    AppServerConnectInfo info;
    ASSERT_TRUE(info.SetHost("h"));
    ASSERT_TRUE(info.SetProxyHost("p", false));
    SetAllOthers(info);
    EXPECT_TRUE(info.Exit());
    EXPECT_EQ(info.GetHost(), nullptr);
    EXPECT_EQ(info.GetCurrentHost(), nullptr);
    EXPECT_EQ(info.GetProxyHost(), nullptr);
    EXPECT_EQ(info.GetCurrentProxyHost(), nullptr);
    EXPECT_EQ(info.GetDBChunkName(), nullptr);
    // Numbers and flags survive Exit; they do not fall back to defaults such as 3 retries.
    EXPECT_EQ(info.GetRetries(), 5u);
    EXPECT_TRUE(info.GetSSL());
}

TEST_F(ConnectInfoTest, StateDump) {
    AppServerConnectInfo info;
    ASSERT_TRUE(info.SetHost("h1:h2"));
    info.SetPort(1234);
    info.StateDump();
    std::string log = testenv::ReadFile("logs/log.txt");
    // Texts that are null are dumped as N/A and flags as 0 or 1.
    const char* lines[] = {
        "INFO AppServerConnectInfo::m_pszHost: h1:h2\n",
        "INFO AppServerConnectInfo::m_ulPort: 1234\n",
        "INFO AppServerConnectInfo::m_pszProxyHost: N/A\n",
        "INFO AppServerConnectInfo::m_bCompressProxy: 0\n",
        "INFO AppServerConnectInfo::m_pszDBChunkName: N/A\n",
        "INFO AppServerConnectInfo::m_ulReceiveQueueMaxAge: 5000\n",
        "INFO AppServerConnectInfo::m_bHTTPKeepAlive: 1\n",
        "INFO AppServerConnectInfo::m_bRuntimeInfo: 0\n",
    };
    // Each search starts at the previous match, so the lines must appear in this order, while
    // other lines may stand between them.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
}

} // namespace
