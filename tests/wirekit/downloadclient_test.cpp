/*
 * Drives the HTTP and HTTPS download client against local servers: nginx for ordinary transfers,
 * and a scripted server for answers that are malformed, held back or cut short. A test queues
 * files with RetrieveFile, then alternates the client's Update with the socket ticker until a
 * condition holds, an Update fails or the passes run out. Results are checked through the files on
 * disk, the notes of finished downloads, the server's access log and the client's log texts.
 * Time-outs and speed follow a clock that the tests advance by hand. The chunk decoder is also
 * tested alone, without a connection.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/fulldisk.h"
#include "tests/support/tool.h"
#include "tests/wirekit/testdownload.h"
#include "tests/wirekit/testhttp.h"
#include "tests/wirekit/testtls.h"
#include "wirekit/http/downloadclient.h"

namespace {

using testhttp::ScriptServer;

class DownloadClientTest : public testdownload::DownloadTest {
protected:
    // Returns a client that has its target but no connection yet: Connect records the address, and
    // later Update calls do the network work. It therefore succeeds even for a port where nobody
    // listens.
    static std::unique_ptr<CHTTPClient> MakeClient(const std::string& url, long dataTimeout = 5) {
        auto client = std::make_unique<CHTTPClient>(url.rfind("https://", 0) == 0);
        client->Startup();
        client->SetTimeouts(5, dataTimeout);
        EXPECT_EQ(client->Connect(url.c_str()), 1);
        return client;
    }

    // kStuck means the passes ran out with neither success nor failure. Tests that expect a client
    // to keep waiting ask for this outcome with a small pass count.
    enum Outcome { kDone, kFailed, kStuck };
    // Updates the client and runs the socket ticker until done() holds or an
    // Update fails.
    template <class Done>
    static Outcome Drive(CHTTPClient& client, Done done, int passes = 20000) {
        // The condition is tested before Update, so one that already holds costs no further step.
        // The check after the loop catches a condition that the last pass made true.
        for (int i = 0; i < passes; ++i) {
            if (done()) return kDone;
            if (!client.Update()) return kFailed;
            SocketTicker(5);
        }
        return done() ? kDone : kStuck;
    }
    // Idle means that no queued file is left, so kDone after several RetrieveFile calls says all
    // of them were dealt with, including those the server refused. A new client also becomes idle
    // once it is connected.
    static Outcome DriveIdle(CHTTPClient& client) {
        return Drive(client, [&] { return client.IsWaitingForUserCommands(); });
    }

    struct Note {
        unsigned long time = 0, size = 0;
        long flag = 0;
        std::string local, remote;
    };
    // Takes the oldest note away from the client, so repeated calls return finished files in
    // download order. A missing note is recorded as a test failure, but the test goes on.
    static Note TakeNote(CHTTPClient& client) {
        Note n;
        EXPECT_EQ(client.GetDownloadedNote(n.time, n.flag, n.size, n.local, n.remote), 1);
        return n;
    }
};

// ---------------------------------------------------------------------------
// Set-up

TEST_F(DownloadClientTest, NewKnowsHttpAndHttps) {
    struct Case {
        const char* url;
        bool made;
        bool tls;
        unsigned short port;
    } cases[] = {
        {"HTTP://host/", true, false, 80},  {"http://host", true, false, 80}, {"https://host", true, true, 443},
        {"HTTPS://host/", true, true, 443}, {"ftp://host/", false, false, 0}, {"host", false, false, 0},
        {"httpsx://host", false, false, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CDownloadClient> client(CDownloadClient::New(c.url));
        // The cast gives null both for a null pointer and for a client of another type, so one
        // comparison covers the refused addresses as well.
        auto* http = dynamic_cast<CHTTPClient*>(client.get());
        ASSERT_EQ(http != nullptr, c.made) << c.url;
        if (!http) continue;
        EXPECT_EQ(http->IsTLS(), c.tls) << c.url;
        EXPECT_EQ(http->DefaultPort(), c.port) << c.url;
    }
    std::unique_ptr<CDownloadClient> tls(CDownloadClient::New(CDownloadClient::kHTTPS));
    EXPECT_TRUE(dynamic_cast<CHTTPClient&>(*tls).IsTLS());
    // The overload that takes a protocol number follows the same rule as the one for addresses: an
    // unknown protocol gives null.
    EXPECT_EQ(CDownloadClient::New(2), nullptr);
    EXPECT_TRUE(InDownloadLog("Creating new CHTTPClient"));
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::CHTTPClient] --- New HTTP client created"));
    EXPECT_TRUE(InDownloadLog("Unknown protocol encountered"));
}

TEST_F(DownloadClientTest, TimeoutsConnectTargetsAndBadRequests) {
    CHTTPClient client;
    // Time-outs are given in seconds and reported in milliseconds, so 5 becomes 5000. A negative
    // connect time-out results in 20000.
    client.SetTimeouts(-1, 5);
    EXPECT_EQ(client.GetConnectTimeout(), 20000);
    EXPECT_EQ(client.GetDataTimeout(), 5000);
    EXPECT_TRUE(InDownloadLog("Setting Timeouts: connect=20000, data=5000"));

    // Nothing listens on this port, so the attempts end quickly. The cases show that the scheme
    // and the path are optional and that a missing port becomes 80.
    const unsigned short closed = testhttp::FreePort();
    struct Case {
        std::string url;
        std::string target;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed) + "/x", "127.0.0.1:" + std::to_string(closed)},
        {"http://127.0.0.1", "127.0.0.1:80"},
        {"127.0.0.1:" + std::to_string(closed), "127.0.0.1:" + std::to_string(closed)},
    };
    for (const Case& c : cases) {
        CHTTPClient one;
        one.Startup();
        EXPECT_EQ(one.Connect(c.url.c_str()), 1);
        EXPECT_EQ(one.GetState(), CHTTPClient::kConnect);
        // The result is ignored because the attempt may well fail. What counts is the logged
        // target, which is written when the attempt starts.
        one.Update();
        EXPECT_TRUE(InDownloadLog("[CHTTPClient::StateConnect] --- Connecting to: " + c.target)) << c.url;
    }
    EXPECT_EQ(client.Connect(""), 0);

    // An empty local name, a null remote name and a remote name with CR LF are refused at the
    // call. The line break would end the request line early and turn the rest of the name into a
    // header.
    EXPECT_EQ(client.RetrieveFile("", "/x"), HTTP_ERROR_BAD_PARAMETERS);
    EXPECT_EQ(client.RetrieveFile("x", nullptr), HTTP_ERROR_BAD_PARAMETERS);
    EXPECT_EQ(client.RetrieveFile("x", "/a\r\nX-Injected: 1"), HTTP_ERROR_BAD_PARAMETERS);
    // Refused requests must not enter the queue, or the client would count as busy with a file it
    // can't fetch.
    EXPECT_FALSE(client.IsDownloading());

    unsigned long time = 0, size = 0;
    long flag = 0;
    std::string local, remote;
    EXPECT_EQ(client.GetDownloadedNote(time, flag, size, local, remote), 0);
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::GetDownloadedNote] --- No downloaded notes exists"));
}

TEST_F(DownloadClientTest, RefusedConnectionIsTriedOnceThenReported) {
    auto client = MakeClient("http://127.0.0.1:" + std::to_string(testhttp::FreePort()));
    // RetrieveFile returns 0 when it has queued the request, unlike Connect, where 1 means
    // success. No connection is needed at this point.
    ASSERT_EQ(client->RetrieveFile("a", "/a"), 0);
    // The condition never holds, so the drive can end well only through a failing Update. An
    // endless retry would come back as kStuck.
    EXPECT_EQ(Drive(*client, [] { return false; }), kFailed);
    EXPECT_EQ(client->GetState(), CHTTPClient::kReconnect);
    EXPECT_TRUE(InDownloadLog("Could not connect to host"));
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::StateConnect] --- Maximum number of reconnects reached"));
    EXPECT_FALSE(client->Update());  // stays failed
}

// ---------------------------------------------------------------------------
// Against nginx

class NginxDownloadTest : public DownloadClientTest {
protected:
    // A missing nginx fails the test instead of skipping it, so a machine without it can't pass
    // unnoticed.
    void SetUp() override {
        DownloadClientTest::SetUp();
        ASSERT_TRUE(testhttp::HaveNginx()) << "nginx is missing (scripts/install-deps installs nginx-light)";
    }
    // The extra text is added to the server's configuration, for instance a location block that
    // asks for a password. If the server doesn't come up, its own error log becomes the failure
    // message.
    void StartNginx(const std::string& extra = std::string()) {
        nginx_ = std::make_unique<testhttp::Nginx>(Dir(), extra);
        ASSERT_TRUE(nginx_->Running()) << testenv::ReadFile("error.log");
    }
    std::unique_ptr<testhttp::Nginx> nginx_;
};

TEST_F(NginxDownloadTest, FilesOnOneKeptAliveConnectionPast404) {
    StartNginx();
    const std::string a = testhttp::Pattern(100000, 1), b = testhttp::Pattern(5000, 2);
    testenv::WriteFile("www/a.bin", a);
    testenv::WriteFile("www/b.bin", b);

    auto client = MakeClient(nginx_->Url());
    // With nothing queued yet, reaching idle shows that the connection comes up by itself. The
    // three files are then queued together and served in order.
    ASSERT_EQ(DriveIdle(*client), kDone);
    ASSERT_EQ(client->RetrieveFile("out/a.bin", "/a.bin"), 0);
    ASSERT_EQ(client->RetrieveFile("out/missing.bin", "/missing.bin"), 0);
    ASSERT_EQ(client->RetrieveFile("out/b.bin", "/b.bin"), 0);
    EXPECT_TRUE(client->IsDownloading());
    ASSERT_EQ(DriveIdle(*client), kDone);

    EXPECT_EQ(testenv::ReadFile("out/a.bin"), a);
    EXPECT_EQ(testenv::ReadFile("out/b.bin"), b);
    const Note first = TakeNote(*client);
    EXPECT_EQ(first.local, "out/a.bin");
    EXPECT_EQ(first.remote, "/a.bin");
    // The size in the note is that of the complete file. The missing file in the middle leaves no
    // gap: the next note is already that of b.bin.
    EXPECT_EQ(first.size, a.size());
    EXPECT_EQ(first.flag, 1);
    const Note second = TakeNote(*client);
    EXPECT_EQ(second.local, "out/b.bin");
    EXPECT_EQ(client->IsDownloadedNote(), 0);  // no note for the 404

    // One connection served all three: the 404's body was read past.
    nginx_->Stop();
    const std::string log = nginx_->AccessLog();
    // A log line begins with an identifier of its connection, up to the first space. Taking it
    // from the first line and expecting it in all three makes a second connection fail the
    // comparison. The last quoted field is the requested range, with "-" for none.
    const std::string connection = log.substr(0, log.find(' '));
    EXPECT_EQ(log, connection + " 200 \"GET /a.bin HTTP/1.1\" \"-\"\n" + connection +
                       " 404 \"GET /missing.bin HTTP/1.1\" \"-\"\n" + connection +
                       " 200 \"GET /b.bin HTTP/1.1\" \"-\"\n");
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::StateGetHeader] --- Received response: 404 Not Found"));
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::InitGetData] --- Getting data. Length: 100000"));
}

TEST_F(NginxDownloadTest, ResumesWithARange) {
    StartNginx();
    const std::string data = testhttp::Pattern(20000, 3);
    testenv::WriteFile("www/big.bin", data);
    // The first 1000 bytes are on disk already, as after a broken transfer. The server then sends
    // bytes 1000 to 19999, which must be appended and not written over the start.
    testenv::WriteFile("big.bin", data.substr(0, 1000));

    auto client = MakeClient(nginx_->Url());
    ASSERT_EQ(client->SetDownloadStartPosition(1000), 1);
    EXPECT_EQ(client->GetDownloadStartPosition(), 1000u);
    ASSERT_EQ(client->RetrieveFile("big.bin", "/big.bin"), 0);
    EXPECT_EQ(client->GetDownloadStartPosition(), 0u);  // used by that request
    ASSERT_EQ(DriveIdle(*client), kDone);

    EXPECT_TRUE(testenv::ReadFile("big.bin") == data);
    // The note reports the whole file of 20000 bytes, not the 19000 that came over this
    // connection.
    EXPECT_EQ(TakeNote(*client).size, 20000u);
    nginx_->Stop();
    EXPECT_NE(nginx_->AccessLog().find(" 206 \"GET /big.bin HTTP/1.1\" \"bytes=1000-\""), std::string::npos);
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::InitGetData] --- Getting partial data: 1000-19999/20000"));
}

TEST_F(NginxDownloadTest, BasicAuthorizationAndTheParkedClient) {
    // Long enough that the Base64 text runs past one 76-character line.
    const std::string login = "mirror-user-with-a-rather-long-name";
    // The login has 35 characters and the password 33, so with the colon 69 bytes are encoded,
    // which gives 92 Base64 characters. A line break inserted after 76 would split the header and
    // the login would fail.
    const std::string password = "and-a-password-just-as-long-as-it";
    // The server compares against a hash and not the plain password, so the tool makes one in a
    // format nginx reads. The login and this output form the line of the password file.
    const testenv::ToolResult hash = testenv::RunTool({"openssl", "passwd", "-apr1", password});
    ASSERT_TRUE(hash.started && hash.exitCode == 0) << "openssl is missing (scripts/install-deps installs it)";
    testenv::WriteFile("htpasswd", login + ":" + hash.out);
    StartNginx("    location /secret/ { auth_basic \"mirror\"; auth_basic_user_file " + Dir() + "/htpasswd; }\n");
    mkdir("www/secret", 0755);
    testenv::WriteFile("www/secret/f.txt", "secret data");

    auto refused = MakeClient(nginx_->Url());
    ASSERT_EQ(refused->RetrieveFile("f.txt", "/secret/f.txt"), 0);
    // The 401 answer makes one Update fail. After that the client stays in kUnauthorized and
    // Update succeeds again, unlike a client out of reconnects, whose Update keeps failing.
    EXPECT_EQ(Drive(*refused, [] { return false; }), kFailed);
    EXPECT_EQ(refused->GetState(), CHTTPClient::kUnauthorized);
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::StateGetHeader] --- Unauthorized request"));
    EXPECT_TRUE(refused->Update());  // parked
    EXPECT_EQ(refused->GetState(), CHTTPClient::kUnauthorized);

    auto client = MakeClient(nginx_->Url());
    // The login must be set before the client is driven, because the request that goes out then
    // has to carry it.
    client->SetLoginName(login.c_str());
    client->SetLoginPassword(password.c_str());
    ASSERT_EQ(client->RetrieveFile("f.txt", "/secret/f.txt"), 0);
    ASSERT_EQ(DriveIdle(*client), kDone);
    EXPECT_EQ(testenv::ReadFile("f.txt"), "secret data");
}

// ---------------------------------------------------------------------------
// Over TLS, against nginx with certificates of a test authority

class TlsDownloadTest : public NginxDownloadTest {
protected:
    // The certificates have to exist before the test authority can be trusted, so their order
    // matters. Both come after the base set-up, and a skipped test stops before making them.
    void SetUp() override {
        NginxDownloadTest::SetUp();
        if (IsSkipped()) return;
        testtls::MakeCertificates();
        trust_ = std::make_unique<testtls::TrustTestAuthority>();
    }
    // Does what StartNginx does, with the TLS settings for the named certificate added. Tests
    // choose a certificate that should be accepted or one with a single defect.
    void StartTls(const std::string& certificate, const std::string& extra = std::string()) {
        nginx_ = std::make_unique<testhttp::Nginx>(Dir(), extra, testtls::NginxTls(certificate));
        ASSERT_TRUE(nginx_->Running()) << testenv::ReadFile("error.log");
    }
    std::unique_ptr<testtls::TrustTestAuthority> trust_;
};

TEST_F(TlsDownloadTest, FilesOnOneVerifiedConnectionPast404) {
    StartTls("good.pem");
    const std::string a = testhttp::Pattern(100000, 1), b = testhttp::Pattern(5000, 2);
    testenv::WriteFile("www/a.bin", a);
    testenv::WriteFile("www/b.bin", b);

    auto client = MakeClient(nginx_->Url());
    // Unlike in the plain test, the files are queued before the first Update, so the requests have
    // to wait until the connection and the TLS handshake are complete.
    ASSERT_EQ(client->RetrieveFile("out/a.bin", "/a.bin"), 0);
    ASSERT_EQ(client->RetrieveFile("out/missing.bin", "/missing.bin"), 0);
    ASSERT_EQ(client->RetrieveFile("out/b.bin", "/b.bin"), 0);
    ASSERT_EQ(DriveIdle(*client), kDone);
    EXPECT_TRUE(testenv::ReadFile("out/a.bin") == a);
    EXPECT_TRUE(testenv::ReadFile("out/b.bin") == b);
    EXPECT_EQ(TakeNote(*client).size, a.size());
    EXPECT_EQ(TakeNote(*client).local, "out/b.bin");

    nginx_->Stop();
    const std::string log = nginx_->AccessLog();
    // As in the plain test, one identifier in all three lines proves that the 404 didn't cost a
    // new connection and handshake.
    const std::string connection = log.substr(0, log.find(' '));
    EXPECT_EQ(log, connection + " 200 \"GET /a.bin HTTP/1.1\" \"-\"\n" + connection +
                       " 404 \"GET /missing.bin HTTP/1.1\" \"-\"\n" + connection +
                       " 200 \"GET /b.bin HTTP/1.1\" \"-\"\n");
}

// Each certificate differs from the good one in one point only.
TEST_F(TlsDownloadTest, ServersWithoutAVerifiedCertificateGetNoRequest) {
    // The log keeps growing over the three rounds, so the expected number of verification failures
    // rises from 1 to 3. A round that failed for another reason would leave the count behind.
    size_t refusals = 0;
    for (const char* certificate : {"wrong.pem", "expired.pem", "self.pem"}) {
        StartTls(certificate);
        // The file exists on the server, so its absence on the client's side comes from the
        // refused certificate and not from a 404.
        testenv::WriteFile("www/code.bin", "program code");
        auto client = MakeClient(nginx_->Url());
        ASSERT_EQ(client->RetrieveFile("code.bin", "/code.bin"), 0);
        EXPECT_EQ(Drive(*client, [] { return false; }), kFailed) << certificate;
        EXPECT_EQ(client->IsDownloadedNote(), 0) << certificate;
        // Not even an empty local file may appear, since the client has to give up before it asks
        // for anything.
        EXPECT_NE(access("code.bin", F_OK), 0) << certificate;
        // Stopping the server completes its log before the check. It also ends this server before
        // the next round starts another one in the same folder.
        nginx_->Stop();
        EXPECT_EQ(nginx_->AccessLog(), "") << certificate;
        EXPECT_EQ(CountInLog("certificate verify failed"), ++refusals) << certificate;
    }
}

// A transfer cut short leaves part of the file; a new connection resumes it
// with a range, and Basic authorization works through TLS as well.
TEST_F(TlsDownloadTest, ResumesAcrossAReconnectWithAuthorization) {
    const std::string login = "mirror", password = "secret-word";
    const testenv::ToolResult hash = testenv::RunTool({"openssl", "passwd", "-apr1", password});
    ASSERT_TRUE(hash.started && hash.exitCode == 0);
    testenv::WriteFile("htpasswd", login + ":" + hash.out);
    StartTls("good.pem", "    auth_basic \"mirror\"; auth_basic_user_file " + Dir() + "/htpasswd;\n");
    // Two million bytes leave plenty to send when the transfer is cut after about 100000. A small
    // file could have arrived whole by then.
    const std::string data = testhttp::Pattern(2000000, 4);
    testenv::WriteFile("www/big.bin", data);

    unsigned long kept = 0;
    {
        auto cut = MakeClient(nginx_->Url());
        cut->SetLoginName(login.c_str());
        cut->SetLoginPassword(password.c_str());
        ASSERT_EQ(cut->RetrieveFile("big.bin", "/big.bin"), 0);
        // Data arrives in pieces of varying size, so the count may jump past 100000. A test for
        // equality could miss it.
        ASSERT_EQ(Drive(*cut, [&] { return cut->GetDownloadBytesTransfered() >= 100000; }), kDone);
        cut->Disconnect();
        // The count is still readable after Disconnect and becomes the start position of the next
        // request.
        kept = cut->GetDownloadBytesTransfered();
    }
    ASSERT_LT(kept, data.size());
    // The file must hold exactly the counted bytes. If some were missing or extra, resuming at
    // this position would leave a gap or an overlap in the finished file.
    ASSERT_EQ(testenv::ReadFile("big.bin").size(), kept);

    auto client = MakeClient(nginx_->Url());
    client->SetLoginName(login.c_str());
    client->SetLoginPassword(password.c_str());
    // A new client knows nothing of the first transfer, so the position has to be handed over. The
    // data comparison below shows that both parts join without a seam.
    client->SetDownloadStartPosition(kept);
    ASSERT_EQ(client->RetrieveFile("big.bin", "/big.bin"), 0);
    ASSERT_EQ(DriveIdle(*client), kDone);
    EXPECT_TRUE(testenv::ReadFile("big.bin") == data);
    EXPECT_EQ(TakeNote(*client).size, data.size());
    nginx_->Stop();
    EXPECT_NE(nginx_->AccessLog().find(" 206 \"GET /big.bin HTTP/1.1\" \"bytes=" + std::to_string(kept) + "-\""),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Answers nginx does not send

class ScriptedDownloadTest : public DownloadClientTest {};

TEST_F(ScriptedDownloadTest, ChunkedBodiesAreDecoded) {
    // The first text of an answer is sent at once, the second is held back until Release, and a
    // third value of true closes the connection afterwards. Here the chunks of 5 and 6 bytes make
    // "hello world", and the size extension and the trailer must not reach the file.
    ScriptServer server({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n"
                          "5;name=value\r\nhello\r\n",
                          "6\r\n world\r\n0\r\nX-Trailer: y\r\n\r\n"},
                         {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\nabc"}});
    auto client = MakeClient(server.Url());
    ASSERT_EQ(client->RetrieveFile("one.txt", "/one"), 0);
    ASSERT_EQ(client->RetrieveFile("two.txt", "/two"), 0);
    // The count covers body bytes without the chunk framing, so it stops at 5 while the second
    // part is held back. The first chunk has thus been passed on before the rest of the body
    // exists.
    ASSERT_EQ(Drive(*client, [&] { return client->GetDownloadBytesTransfered() == 5; }), kDone);
    server.Release();
    ASSERT_EQ(DriveIdle(*client), kDone);
    EXPECT_EQ(testenv::ReadFile("one.txt"), "hello world");
    EXPECT_EQ(testenv::ReadFile("two.txt"), "abc");
    EXPECT_EQ(TakeNote(*client).size, 11u);
    // Using the same connection for the second file works only if the decoder consumed the trailer
    // to its end. A leftover byte would stand in front of the next status line.
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::InitGetData] --- Getting data. Unknown length"));
}

TEST_F(ScriptedDownloadTest, BadChunkFramingFailsTheDownload) {
    // After the 5 announced bytes a CR LF has to follow, but "XX" stands there. The data before it
    // was good, yet the download fails and leaves no note.
    ScriptServer server({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX", "", true}});
    auto client = MakeClient(server.Url());
    ASSERT_EQ(client->RetrieveFile("one.txt", "/one"), 0);
    EXPECT_EQ(Drive(*client, [] { return false; }), kFailed);
    EXPECT_EQ(client->IsDownloadedNote(), 0);
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::StateGetData] --- Bad chunked encoding"));
}

TEST_F(ScriptedDownloadTest, WithoutLengthTheFileEndsOnlyWhenTheServerCloses) {
    // With neither a length nor chunks, the close of the connection is the end of the body. The
    // client can't tell the total in advance and reports that it has no file size.
    ScriptServer server({{"HTTP/1.1 200 OK\r\n\r\npart1", "part2", true}});
    auto client = MakeClient(server.Url());
    ASSERT_EQ(client->RetrieveFile("f.txt", "/f"), 0);
    ASSERT_EQ(Drive(*client, [&] { return client->GetDownloadBytesTransfered() == 5; }), kDone);
    // A pause of the network is not the end of the file.
    EXPECT_EQ(Drive(*client, [] { return false; }, 20), kStuck);
    EXPECT_EQ(client->IsDownloadedNote(), 0);
    EXPECT_FALSE(client->GetDownloadHasFileSize());
    server.Release();
    ASSERT_EQ(DriveIdle(*client), kDone);
    EXPECT_EQ(testenv::ReadFile("f.txt"), "part1part2");
    // The size comes from the bytes received, 5 before and 5 after the pause, since the server
    // never announced one.
    EXPECT_EQ(TakeNote(*client).size, 10u);
}

TEST_F(ScriptedDownloadTest, ConnectionClosedMidBodyIsNoFinishedFile) {
    // The header promises 100 bytes and the server closes after 10. With a known length, an early
    // close is a broken transfer and not the end of the file.
    ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", "", true}});
    auto client = MakeClient(server.Url());
    ASSERT_EQ(client->RetrieveFile("f.txt", "/f"), 0);
    EXPECT_EQ(Drive(*client, [] { return false; }), kFailed);
    EXPECT_EQ(client->IsDownloadedNote(), 0);
    EXPECT_EQ(testenv::ReadFile("f.txt"), "0123456789");  // kept for a resume
    EXPECT_TRUE(InDownloadLog("Connection closed before the end of the body"));
    EXPECT_TRUE(InDownloadLog("Maximum number of reconnects reached"));
}

// On a full disk the whole body fits the file's buffer, so that only its
// close finds that it cannot be written: the download fails, and no
// finished file is reported.
TEST_F(ScriptedDownloadTest, AFileTheFullDiskCannotTakeIsNoFinishedFile) {
    ASSERT_TRUE(std::filesystem::create_directory("disk"));
    fulldisk::OnAFullDisk(
        "disk", "64k", [] { return true; },
        [&] {
            // Server and client live inside this call, so the file is written and closed while the
            // disk is still full. All 10 bytes arrive, so the failure comes from the disk and not
            // from the network.
            ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", "", true}});
            auto client = MakeClient(server.Url());
            ASSERT_EQ(client->RetrieveFile("disk/f.txt", "/f"), 0);
            EXPECT_EQ(Drive(*client, [] { return false; }), kFailed);
            EXPECT_EQ(client->IsDownloadedNote(), 0);
        });
}

// The size a request is given is the whole file: an answer that would make
// the file longer is cut off at once, however it is framed, and the part
// file goes; an answer of exactly that size is a finished file.
TEST_F(ScriptedDownloadTest, AnAnswerLongerThanTheExpectedSizeStopsAndItsPartGoes) {
    const std::string body(1 << 20, 'z');
    // The limit is 253 bytes. A length of 254 is one too many, the chunk size 100 is hexadecimal
    // and means 256, and the range case exceeds the limit only together with the part on disk: 100
    // + 200 = 300.
    const struct {
        const char* name;
        std::string answer;
        unsigned long start;
        bool done;
    } cases[] = {
        {"a length beyond", "HTTP/1.1 200 OK\r\nContent-Length: 254\r\n\r\n" + body.substr(0, 254), 0, false},
        {"no length, no end", "HTTP/1.1 200 OK\r\n\r\n" + body, 0, false},
        {"chunks beyond", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100\r\n" + body.substr(0, 256) +
                              "\r\n0\r\n\r\n", 0, false},
        {"a range beyond", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-299/300\r\nContent-Length: 200\r\n\r\n" +
                               body.substr(0, 200), 100, false},
        {"the size itself", "HTTP/1.1 200 OK\r\nContent-Length: 253\r\n\r\n" + body.substr(0, 253), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Prepares the part that a resumed request continues. With a start of 0 this is an empty
        // file, which also removes what an earlier case left behind.
        testenv::WriteFile("f.bin", std::string(c.start, 'p'));
        ScriptServer server({{c.answer, "", true}});
        auto client = MakeClient(server.Url());
        client->SetDownloadStartPosition(c.start);
        // The size and the start position both have to be set before RetrieveFile, as the request
        // takes them with it.
        client->SetDownloadSize(253);
        ASSERT_EQ(client->RetrieveFile("f.bin", "/f"), 0);
        if (c.done) {
            ASSERT_EQ(DriveIdle(*client), kDone);
            EXPECT_EQ(testenv::ReadFile("f.bin"), body.substr(0, 253));
            EXPECT_EQ(TakeNote(*client).size, 253u);
            continue;
        }
        EXPECT_EQ(Drive(*client, [] { return false; }), kFailed);
        EXPECT_EQ(client->IsDownloadedNote(), 0);
        // This differs from a lost connection, where the part is kept for a resume. A file that
        // would become too long can't be completed, so its part is deleted.
        EXPECT_FALSE(std::filesystem::exists("f.bin"));
        EXPECT_LE(client->GetDownloadBytesTransfered(), 253u);
    }
    // Four of the five cases are stopped, so the matching line is expected four times in the main
    // log. The answer of exactly 253 bytes adds none.
    EXPECT_TRUE(InDownloadLog("Answer longer than the expected 253 bytes of /f: download stopped"));
    // The main log says it too, whether or not the download log is kept.
    EXPECT_EQ(CountInLog("ERROR CHTTPClient::StateGetData: Answer longer than the expected 253 bytes of /f: download "
                         "stopped (server 127.0.0.1)"),
              4u);
}

TEST_F(ScriptedDownloadTest, HeaderLinesUpTo1022Characters) {
    for (size_t length : {1022u, 1023u}) {
        std::string line = "X-Long: ";
        // The prefix has 8 characters, so 1014 more make a line of 1022, not counting its CR LF.
        // One more character must fail the download instead of being cut off, even though the
        // header's content doesn't matter.
        line += std::string(length - line.size(), 'x');
        ScriptServer server({{"HTTP/1.1 200 OK\r\n" + line + "\r\nContent-Length: 2\r\n\r\nok", "", true}});
        auto client = MakeClient(server.Url());
        ASSERT_EQ(client->RetrieveFile("f.txt", "/f"), 0);
        EXPECT_EQ(DriveIdle(*client), length == 1022 ? kDone : kFailed) << length;
        EXPECT_EQ(client->IsDownloadedNote(), length == 1022 ? 1 : 0) << length;
    }
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::StateGetHeader] --- Header line too long"));
}

TEST_F(ScriptedDownloadTest, RequestQueuedDuringATransferWaitsItsTurn) {
    ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: keep-alive\r\n\r\n12345", "67890"},
                         {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok"}});
    auto client = MakeClient(server.Url());
    ASSERT_EQ(client->RetrieveFile("a.txt", "/a"), 0);
    // Half of the body has come and the rest waits for Release, which holds the client in the
    // middle of the transfer while its progress is queried.
    ASSERT_EQ(Drive(*client, [&] { return client->GetDownloadBytesTransfered() == 5; }), kDone);
    EXPECT_EQ(client->GetDownloadLocalFileName(), "a.txt");
    EXPECT_EQ(client->GetDownloadRemoteFileName(), "/a");
    EXPECT_TRUE(client->GetDownloadHasFileSize());
    EXPECT_EQ(client->GetDownloadFileSize(), 10u);
    ASSERT_EQ(client->RetrieveFile("b.txt", "/b"), 0);
    // Queuing a second file must not disturb the running one: the state remains kGetData, and the
    // drive below can't finish until the server sends the rest.
    EXPECT_EQ(client->GetState(), CHTTPClient::kGetData);
    EXPECT_EQ(Drive(*client, [] { return false; }, 20), kStuck);
    server.Release();
    ASSERT_EQ(DriveIdle(*client), kDone);

    EXPECT_EQ(testenv::ReadFile("a.txt"), "1234567890");
    EXPECT_EQ(testenv::ReadFile("b.txt"), "ok");
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port());
    // The request is compared as a whole, so the order of the headers is fixed too. It carries the
    // port in Host and no Range header, because no start position was set.
    EXPECT_EQ(requests[0], "GET /a HTTP/1.1\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET "
                           "CLR 1.1.4322; .NET CLR 2.0.50727)\r\n" + host + "\r\nAccept: */*\r\n"
                           "Connection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(requests[1].substr(0, 15), "GET /b HTTP/1.1");
}

TEST_F(ScriptedDownloadTest, SkippedAnswersLeaveTheConnectionInStep) {
    // 500 with a body on a kept-alive connection: read past; 404 without a
    // length: the connection is closed and the next file has a new one.
    ScriptServer server({{"HTTP/1.1 500 Oops\r\nContent-Length: 7\r\nConnection: keep-alive\r\n\r\nbroken!"},
                         {"HTTP/1.1 404 Not Found\r\nConnection: keep-alive\r\n\r\n"},
                         {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", "", true}});
    auto client = MakeClient(server.Url());
    ASSERT_EQ(client->RetrieveFile("a.txt", "/a"), 0);
    ASSERT_EQ(client->RetrieveFile("b.txt", "/b"), 0);
    ASSERT_EQ(client->RetrieveFile("c.txt", "/c"), 0);
    ASSERT_EQ(DriveIdle(*client), kDone);
    EXPECT_EQ(testenv::ReadFile("c.txt"), "ok");
    // The first note is already that of c.txt, so the two failed files left none and didn't hold
    // up the queue.
    EXPECT_EQ(TakeNote(*client).local, "c.txt");
    EXPECT_EQ(client->IsDownloadedNote(), 0);
    // The 7 bytes of the 500 answer are read past and the 404 arrives on that same connection. The
    // 404 has no length, so its end is unknown and c.txt needs a second connection.
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::StateGetHeader] --- Unknown response received"));
}

// Bytes of the current file per second since its data began, on the clock.
TEST_F(ScriptedDownloadTest, DownloadSpeedOnTheClock) {
    ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + std::string(1000, 'a'),
                          std::string(2000, 'b')}});
    auto client = MakeClient(server.Url());
    EXPECT_EQ(client->GetDownloadSpeed(), 0u);
    ASSERT_EQ(client->RetrieveFile("f.bin", "/f"), 0);
    ASSERT_EQ(Drive(*client, [&] { return client->GetDownloadBytesTransfered() == 1000; }), kDone);
    // The clock stands still until it is advanced, so the elapsed time is 0. The speed must then
    // be 0 instead of the result of a division by zero.
    EXPECT_EQ(client->GetDownloadSpeed(), 0u) << "no time has passed";
    clock.Advance(400);
    server.Release();
    ASSERT_EQ(DriveIdle(*client), kDone);
    // The division comes first and drops the fraction: 3000 / 400 gives 7 bytes per millisecond,
    // and 7 * 1000 gives 7000. The exact speed would be 7500.
    EXPECT_EQ(client->GetDownloadSpeed(), 7000u) << "3000 bytes in 400 ms, whole bytes per millisecond";
}

TEST_F(ScriptedDownloadTest, StalledBodyTimesOutOnTheClock) {
    // Release is never called in this test, so the second half never arrives and the clock alone
    // decides how the transfer ends.
    ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", "67890"}});
    auto client = MakeClient(server.Url(), 5);
    ASSERT_EQ(client->RetrieveFile("f.txt", "/f"), 0);
    ASSERT_EQ(Drive(*client, [&] { return client->GetDownloadBytesTransfered() == 5; }), kDone);
    // At exactly 5000 ms the transfer still counts as alive, because the elapsed time has to be
    // greater than the time-out. One more millisecond ends it.
    clock.Advance(5000);
    EXPECT_EQ(Drive(*client, [] { return false; }, 10), kStuck);  // not more than the time-out yet
    clock.Advance(1);
    // The time-out itself isn't a failure of Update; it only moves the client to kReconnect. The
    // next call finds no reconnect left and returns false.
    EXPECT_TRUE(client->Update());  // time-out: a reconnect is due
    EXPECT_EQ(client->GetState(), CHTTPClient::kReconnect);
    EXPECT_FALSE(client->Update());
    EXPECT_TRUE(InDownloadLog("[CHTTPClient::StateGetData] --- Time-out occured while executing network operation"));
}

// ---------------------------------------------------------------------------
// Decoders

TEST(ChunkDecoder, DecodesWholeOrByteByByte) {
    // The sizes are hexadecimal: 4, 5 with a leading zero and an extension, and E for the 14
    // characters up to "chunks.", which contain CR LF themselves. Together they make 23 body
    // bytes, and "NEXT" stands for whatever follows on the connection.
    const std::string body = "4\r\nWiki\r\n05;x=\"y\"\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nA: b\r\n\r\nNEXT";
    // A step of 1000 offers the whole text at once. Steps of 1 and 3 split size lines, CR LF pairs
    // and the trailer between calls, so the decoder has to carry its state over.
    for (uint32_t step : {1000u, 1u, 3u}) {
        CHTTPChunkDecoder decoder;
        std::string out;
        size_t pos = 0;
        CHTTPChunkDecoder::Result result = CHTTPChunkDecoder::kMore;
        while (result == CHTTPChunkDecoder::kMore && pos < body.size()) {
            const uint32_t size = static_cast<uint32_t>(std::min<size_t>(step, body.size() - pos));
            uint32_t used = 0, start = 0, length = 0;
            // A call reports how many bytes it consumed and which stretch of them is body data.
            // The decoder copies nothing: start and length refer to the input that was passed in.
            result = decoder.Decode(body.data() + pos, size, used, start, length);
            out.append(body, pos + start, length);
            // The position moves by what was consumed, which can be less than what was offered.
            // The rest is offered again in the next call.
            pos += used;
        }
        EXPECT_EQ(result, CHTTPChunkDecoder::kDone) << step;
        EXPECT_EQ(out, "Wikipedia in\r\n\r\nchunks.") << step;
        // Once the trailer has ended, the decoder must leave the following bytes alone, as they
        // belong to the next answer on a kept-alive connection.
        EXPECT_EQ(body.substr(pos), "NEXT") << step;
        EXPECT_EQ(decoder.BodyBytes(), out.size());
    }
}

TEST(ChunkDecoder, RefusesBadFraming) {
    const char* const bad[] = {
        "g\r\n",                 // not a size
        "\r\n",                  // no digits
        "5\r\nhelloX\r\n",       // data not followed by CR LF
        "5\nhello\r\n",          // size line without CR
        "100000000\r\n",         // beyond 32 bits
        "0\r\nA: b\rX",          // trailer line broken
    };
    for (const char* text : bad) {
        CHTTPChunkDecoder decoder;
        const std::string input(text);
        size_t pos = 0;
        CHTTPChunkDecoder::Result result = CHTTPChunkDecoder::kMore;
        // The loop also ends when the input runs out. The result is then still kMore and fails the
        // check below, so an error has to be found within the given text.
        while (result == CHTTPChunkDecoder::kMore && pos < input.size()) {
            uint32_t used = 0, start = 0, length = 0;
            result = decoder.Decode(input.data() + pos, static_cast<uint32_t>(input.size() - pos), used, start,
                                    length);
            pos += used;
        }
        EXPECT_EQ(result, CHTTPChunkDecoder::kError) << text;
    }
    CHTTPChunkDecoder decoder;  // eight digits are still 32 bits
    uint32_t used = 0, start = 0, length = 0;
    // The three leading zeros don't count towards the size limit. The 15 bytes are 11 digits, CR
    // LF and "ab", so 2 body bytes come out and the decoder waits for the rest of the 4294967295
    // announced.
    EXPECT_EQ(decoder.Decode("000FFFFFFFF\r\nab", 15, used, start, length), CHTTPChunkDecoder::kMore);
    EXPECT_EQ(length, 2u);
}

} // namespace
