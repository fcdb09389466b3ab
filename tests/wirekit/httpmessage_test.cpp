#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testenv.h"
#include "wirekit/http/httpmessage.h"

namespace {

// ---------------------------------------------------------------------------
// Requests

TEST(HTTPRequestString, URLEncodeKeepsLettersAndDigitsOnly) {
    EXPECT_EQ(CHTTPRequestString::URLEncode("a b&c"), "a+b%26c");
    EXPECT_EQ(CHTTPRequestString::URLEncode("Az09-_.~/\xff"), "Az09%2d%5f%2e%7e%2f%ff");
}

TEST(HTTPRequestString, GetRequest) {
    CHTTPRequestString request;
    EXPECT_STREQ(request.CreateGetRequest("/x"), "GET /x HTTP/1.0\r\n");
    request.AddParameter("a", "1");
    request.AddParameter("b", "2 3");
    EXPECT_EQ(request.GetNumOfParam(), 2u);
    EXPECT_STREQ(request.CreateGetRequest("/x"), "GET /x?a=1&b=2+3 HTTP/1.0\r\n");
    request.SetHttpVersion(1.1f);
    request.AddParameter("%s", "%n");  // never read as a format
    EXPECT_STREQ(request.CreateGetRequest("/%d"), "GET /%d?a=1&b=2+3&%25s=%25n HTTP/1.1\r\n");
}

TEST(HTTPRequestString, PostRequestDefaultsToFormEncodedBody) {
    CHTTPRequestString request;
    request.AddParameter("user", "a b");
    request.AddParameter("", "x&y");
    request.AddPostHeaderParameter("Accept: */*");
    EXPECT_STREQ(request.CreatePostRequest("example.org", "/post", nullptr, nullptr),
                 "POST /post HTTP/1.0\r\n"
                 "Host: example.org\r\n"
                 "Content-type: application/x-www-form-urlencoded\r\n"
                 "Connection: close\r\n"
                 "Content-length: 14\r\n"
                 "Accept: */*\r\n"
                 "\r\n"
                 "user=a+b&x%26y");
}

TEST(HTTPRequestString, PostRequestWithOwnContentTypeAndSOAPAction) {
    CHTTPRequestString request;
    request.AddParameter("", "<a>%s %n</a>");
    EXPECT_STREQ(request.CreatePostRequest("h", "/soap", "text/xml", "urn:Do%s"),
                 "POST /soap HTTP/1.0\r\n"
                 "Host: h\r\n"
                 "Content-type: text/xml\r\n"
                 "Connection: close\r\n"
                 "Content-length: 12\r\n"
                 "SOAPAction: \"urn:Do%s\"\r\n"
                 "\r\n"
                 "<a>%s %n</a>");
}

TEST(HTTPRequestString, ParameterStringEncodesOnlyForFormContent) {
    CHTTPRequestString request;
    request.AddParameter("n m", "v&w");
    request.AddParameter("", "bare");
    std::string out = "start:";
    request.CreateParameterString(out, "text/plain");
    EXPECT_EQ(out, "start:n m=v&w&bare");
    out.clear();
    request.AddParameterString(out, "APPLICATION/X-WWW-FORM-URLENCODED");
    EXPECT_EQ(out, "n+m=v%26w&bare\r\n");

    request.AddPostHeaderParameter("X: 1");
    request.Clear();
    EXPECT_EQ(request.GetNumOfParam(), 0u);
    EXPECT_STREQ(request.CreatePostRequest("h", "/", "text/plain", ""),
                 "POST / HTTP/1.0\r\nHost: h\r\nContent-type: text/plain\r\nConnection: close\r\n"
                 "Content-length: 0\r\n\r\n");
}

// ---------------------------------------------------------------------------
// Responses

TEST(HTTPResponse, StatusLines) {
    struct Case {
        const char* line;
        bool ok;
        unsigned long major = 0, minor = 0;
        int code = 0;
        const char* reason = "";
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK", true, 1, 1, 200, "OK"},
        {"HTTP/1.0 404 ", true, 1, 0, 404, ""},
        {"HTTP/12.34 206 Partial Content", true, 12, 34, 206, "Partial Content"},
        {"HTTP/1.1 200", false},          // 12 characters
        {"HTTP/1.1 20 OK", false},        // two digits
        {"HTTP/1.1 2000 OK", false},      // four digits
        {"HTTP/1.1 200OK  ", false},      // no blank after the code
        {"HTTP/1 200 OK xyz", false},     // no minor version
        {"HTTP/.1 200 OK xy", false},     // no major version
        {"HTTPS/1.1 200 OK", false},
        {"http/1.1 200 OK", false},
        {"HTTP/4294967296.1 200 OK", false},  // beyond 32 bits
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CHTTPResponse response;
        EXPECT_EQ(response.StatusCode(), HTTP_STATUS_NONE);
        int rc = response.ParseLine(c.line);
        if (!c.ok) {
            EXPECT_EQ(rc, HTTP_ERROR_PARSE);
            EXPECT_EQ(response.StatusCode(), HTTP_STATUS_PARSE_FAILED);
            continue;
        }
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(response.MajorVersion(), c.major);
        EXPECT_EQ(response.MinorVersion(), c.minor);
        EXPECT_EQ(response.StatusCode(), c.code);
        EXPECT_STREQ(response.ReasonPhrase(), c.reason);
    }
}

TEST(HTTPResponse, FailedStatusLineFailsEveryFurtherLine) {
    CHTTPResponse response;
    EXPECT_EQ(response.ParseLine("HTTP/1.1 200"), HTTP_ERROR_PARSE);
    EXPECT_EQ(response.ParseLine("HTTP/1.1 200 OK"), HTTP_ERROR_PARSE);
    EXPECT_EQ(response.ParseLine("Content-Length: 5"), HTTP_ERROR_PARSE);
    EXPECT_FALSE(response.HasContentLength());
    EXPECT_EQ(response.StatusCode(), HTTP_STATUS_PARSE_FAILED);
}

// The state of a response after "HTTP/1.1 200 OK" and one header line.
struct HeaderCase {
    const char* line;
    int rc;
    bool hasLength = false;
    unsigned long length = 0;
    bool keepAlive = false;
    bool chunked = false;
    bool acceptRanges = false;
    bool partial = false;
    unsigned long first = 0, last = 0;
    bool hasTotal = false;
    unsigned long total = 0;
};

TEST(HTTPResponse, HeaderLines) {
    const int E = HTTP_ERROR_PARSE;
    const HeaderCase cases[] = {
        {"Content-Length: 1234", 0, true, 1234},
        {"content-length:\t 7 ", 0, true, 7},
        {"Content-Length: 0", 0, true, 0},
        {"Content-Length: 4294967295", 0, true, 4294967295ul},
        {"Content-Length: 4294967296", E},  // beyond 32 bits: an error, not a wrap
        {"Content-Length: 99999999999999999999999", E},
        {"Content-Length: 12ab", E},
        {"Content-Length: -1", E},
        {"Content-Length:   ", E},
        {"Connection: keep-alive", 0, false, 0, true},
        {"connection:\tKEEP-ALIVE", 0, false, 0, true},
        {"Connection: Close", 0},
        {"Connection: Upgrade", E},
        {"Connection: close, Upgrade", E},
        {"Connection:", E},
        {"Keep-Alive: timeout=5, max=100", 0},
        {"Transfer-Encoding: chunked", 0, false, 0, false, true},
        {"Transfer-Encoding: gzip", 0},
        {"Transfer-Encoding:  ", E},
        {"Accept-Ranges: bytes", 0, false, 0, false, false, true},
        {"Accept-Ranges: none", 0},
        {"Accept-Ranges:", E},
        {"Content-Range: bytes 100-199/1000", 0, false, 0, false, false, false, true, 100, 199, true, 1000},
        {"Content-Range: BYTES */1000", 0, false, 0, false, false, false, false, 0, 0, true, 1000},
        {"Content-Range: bytes 0-9/*", 0, false, 0, false, false, false, true, 0, 9, false, 0},
        {"Content-Range: bytes 0-4294967295/4294967295", 0, false, 0, false, false, false, true, 0, 4294967295ul,
         true, 4294967295ul},
        {"Content-Range: bytes 0-4294967296/5", E},
        {"Content-Range: bytes 1-2/3 ", E},
        {"Content-Range: bytes 1-/3", E},
        {"Content-Range: bytes  1-2/3", E},
        {"Content-Range: bytes 1-2", E},
        {"Content-Range: items 1-2/3", E},
        {"Content-Range:", E},
        {"X-Anything: at all", 0},
        {"", 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.line);
        CHTTPResponse response;
        ASSERT_EQ(response.ParseLine("HTTP/1.1 200 OK"), 0);
        EXPECT_EQ(response.ParseLine(c.line), c.rc);
        EXPECT_EQ(response.HasContentLength(), c.hasLength);
        EXPECT_EQ(response.ContentLength(), c.length);
        EXPECT_EQ(response.KeepAlive(), c.keepAlive);
        EXPECT_EQ(response.IsChunked(), c.chunked);
        EXPECT_EQ(response.AcceptRanges(), c.acceptRanges);
        EXPECT_EQ(response.IsPartial(), c.partial);
        EXPECT_EQ(response.RangeFirst(), c.first);
        EXPECT_EQ(response.RangeLast(), c.last);
        EXPECT_EQ(response.HasTotalLength(), c.hasTotal);
        EXPECT_EQ(response.TotalLength(), c.total);
        EXPECT_EQ(response.StatusCode(), HTTP_STATUS_OK);  // a header error does not spoil the response
    }
}

TEST(HTTPResponse, LaterLinesChangeEarlierValuesAndCopiesAreIndependent) {
    CHTTPResponse response;
    ASSERT_EQ(response.ParseLine("HTTP/1.1 206 Partial"), 0);
    ASSERT_EQ(response.ParseLine("Connection: Keep-Alive"), 0);
    ASSERT_EQ(response.ParseLine("Transfer-Encoding: chunked"), 0);
    ASSERT_EQ(response.ParseLine("Content-Range: bytes 5-9/10"), 0);
    CHTTPResponse copy(response);
    ASSERT_EQ(response.ParseLine("Connection: close"), 0);
    ASSERT_EQ(response.ParseLine("Transfer-Encoding: identity"), 0);
    ASSERT_EQ(response.ParseLine("Content-Range: bytes */20"), 0);  // total known before stays known
    EXPECT_FALSE(response.KeepAlive());
    EXPECT_FALSE(response.IsChunked());
    EXPECT_FALSE(response.IsPartial());
    EXPECT_TRUE(response.HasTotalLength());
    EXPECT_EQ(response.TotalLength(), 20u);

    EXPECT_TRUE(copy.KeepAlive());
    EXPECT_TRUE(copy.IsChunked());
    EXPECT_TRUE(copy.IsPartial());
    EXPECT_EQ(copy.TotalLength(), 10u);
    EXPECT_STREQ(copy.ReasonPhrase(), "Partial");
    EXPECT_NE(copy.ReasonPhrase(), response.ReasonPhrase());
}

// ---------------------------------------------------------------------------
// Error texts and the download log

TEST(HTTPErrorResolver, ErrorTexts) {
    const std::pair<int, const char*> table[] = {
        {0, "No error"},
        {-1, "Error during startup"},
        {-4, "Error found while parsing response"},
        {-10, "Time-out occured while connecting to server"},
        {-12, "Unauthorized request"},
        {-13, "Unknown error"},
        {-14, "Unknown error"},
        {1, "Unknown error"},
        {INT32_MIN, "Unknown error"},
    };
    for (const auto& [code, text] : table) EXPECT_STREQ(HTTPErrorResolver::ResolveError(code), text) << code;
}

class DownloadLogTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        clock.SetWall(1700000000);  // 2023-11-14 22:13:20 UTC
    }
    void TearDown() override {
        HTTPErrorResolver::LogDisable();
        FoundationTest::TearDown();
    }
    static std::string Log() { return testenv::ReadFile("logs/download.log"); }
};

TEST_F(DownloadLogTest, NothingIsWrittenWhileLoggingIsOff) {
    HTTPErrorResolver::LogString("text %d", 1);
    EXPECT_EQ(HTTPErrorResolver::DoHTTPError(-2, nullptr, "Where", "f.cpp", 1), -2);
    CHTTPResponse response;
    EXPECT_EQ(response.ParseLine("bad"), HTTP_ERROR_PARSE);
    EXPECT_FALSE(std::filesystem::exists("logs"));
}

TEST_F(DownloadLogTest, LinesCarryTheUTCTime) {
    HTTPErrorResolver::LogEnable();
    HTTPErrorResolver::LogString("Connecting to: %s:%d", "host", 80);
    clock.Advance(61000);
    HTTPErrorResolver::LogStringDo("100% done");
    EXPECT_EQ(Log(),
              "20231114 221320 Connecting to: host:80\n"
              "20231114 221421 100% done\n");
}

// The log names hosts, logins and files: it is the user's alone.
TEST_F(DownloadLogTest, FileAndFolderArePrivate) {
    HTTPErrorResolver::LogEnable();
    HTTPErrorResolver::LogString("Login: %s", "alice");
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status("logs").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status("logs/download.log").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DownloadLogTest, ErrorLines) {
    HTTPErrorResolver::SetLoggingEnabled(true);
    EXPECT_EQ(HTTPErrorResolver::DoHTTPError(-5, nullptr, "CHTTPClient::StateGetData", "client.cpp", 42), -5);
    EXPECT_EQ(HTTPErrorResolver::DoHTTPError(-13, "Unknown %s response", nullptr, "client.cpp", 7), -13);
    EXPECT_EQ(Log(),
              "20231114 221320 [CHTTPClient::StateGetData] --- Socket disconnected while reading or writing    : "
              "client.cpp(42)\n"
              "20231114 221320 Unknown %s response    : client.cpp(7)\n");
}

TEST_F(DownloadLogTest, LongLinesAreCutAt1023Characters) {
    HTTPErrorResolver::LogEnable();
    std::string text(2000, 'x');
    HTTPErrorResolver::LogString("%s", text.c_str());
    HTTPErrorResolver::DoHTTPError(-3, text.c_str(), nullptr, "f.cpp", 1);
    std::string line = "20231114 221320 " + std::string(1023, 'x') + "\n";
    EXPECT_EQ(Log(), line + line);
}

TEST_F(DownloadLogTest, StatusLineFailureIsLoggedTwice) {
    HTTPErrorResolver::LogEnable();
    CHTTPResponse response;
    response.ParseLine("HTTP/1.1 200");
    std::string log = Log();
    size_t first = log.find("20231114 221320 Error found while parsing response    : httpmessage.cpp(");
    size_t second = log.find("\n20231114 221320 Error while parsing HTTP Status-Line    : httpmessage.cpp(");
    EXPECT_EQ(first, 0u) << log;
    EXPECT_NE(second, std::string::npos) << log;
}

TEST_F(DownloadLogTest, LogDeleteRemovesTheFileOfTheWorkingFolder) {
    HTTPErrorResolver::LogEnable();
    HTTPErrorResolver::LogStringDo("kept");
    testenv::WriteFile("download.log", "old");
    HTTPErrorResolver::LogDelete();
    EXPECT_FALSE(std::filesystem::exists("download.log"));
    EXPECT_EQ(Log(), "20231114 221320 kept\n");
}

// ---------------------------------------------------------------------------
// Host lists

TEST(MakeIpList, Expansions) {
    using List = std::vector<std::string>;
    struct Case {
        const char* list;
        List expected;
    };
    const Case cases[] = {
        {"h1:10.0.0.1..2", {"h1", "10.0.0.1", "10.0.0.2"}},
        {"10.0.0.8..10", {"10.0.0.8", "10.0.0.9", "10.0.0.10"}},
        {"", {""}},
        {"a::b", {"a", "", "b"}},
        {":", {"", ""}},
        {"10.0.0.5..3", {}},
        {"10.0.0.7..7:x", {"10.0.0.7", "x"}},
        {"10.0.0.1..2..9", {"10.0.0.1", "10.0.0.2"}},  // the first ".." counts
        {"5..7", {"5", "6", "7"}},
        {"h.x..2", {"h.0", "h.1", "h.2"}},
        {"10.0.0.-1..1", {"10.0.0.-1", "10.0.0.0", "10.0.0.1"}},
        {"10.0.0.2147483646..99999999999", {"10.0.0.2147483646", "10.0.0.2147483647"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        List out{"before"};
        MakeIpList(c.list, out);
        List expected{"before"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected);
    }
}

TEST(MakeIpList, LongRangesAreCapped) {
    std::vector<std::string> out;
    MakeIpList("10.0.0.0..4000000000:last", out);
    ASSERT_EQ(out.size(), kMaxIpRangeEntries + 1);
    EXPECT_EQ(out[0], "10.0.0.0");
    EXPECT_EQ(out[kMaxIpRangeEntries - 1], "10.0.0.255");
    EXPECT_EQ(out.back(), "last");

    out.clear();
    MakeIpList("1.2.3.-2147483648..2147483647", out);
    EXPECT_EQ(out.size(), kMaxIpRangeEntries);
}

} // namespace
