/*
 * Tests TLS sockets against the openssl command line tool in both roles: SSLSocket as client of
 * s_server and as server for s_client. The fixture creates the certificates before each test, and
 * Pump repeats a condition while non-blocking connects, handshakes and transfers make progress.
 * Certificate and key files are set on a socket before it listens or connects. Refusals are
 * checked twice, by the failing transfer and by the reason in the log. The remaining tests cover
 * the shared contexts, a listener whose key file is missing, and the defaults that new sockets
 * take over.
 */
#include <memory>
#include <string>

#include "tests/wirekit/testsocket.h"
#include "tests/wirekit/testtls.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

using testsocket::Owned;

class SSLSocketTest : public testsocket::SocketTest {
protected:
    // The base fixture is set up first; the certificate files must exist before a test names one
    // of them.
    void SetUp() override {
        SocketTest::SetUp();
        testtls::MakeCertificates();
    }

    // A listening TLS socket with server.key and that certificate; its port.
    static unsigned short ListenTls(Owned& listener, const char* cert) {
        // The listener owns the socket from here on, while the typed pointer is kept for the TLS
        // settings that SocketBase does not offer.
        auto* ssl = new SSLSocket;
        listener.s = ssl;
        ssl->SetKeyFile(testtls::Abs("server.key"));
        ssl->SetCertificateFile(testtls::Abs(cert));
        unsigned long address = 0;
        unsigned short port = 0;
        // Port 0 lets the system choose a free port, which is then read back from the socket. A
        // returned 0 therefore means that binding, listening or the query failed, and callers
        // assert against it.
        if (!listener->SetBindAddress("127.0.0.1") || !listener->Listen(0, true, 4) ||
            !listener->GetAddressPort(address, port, true))
            return 0;
        return port;
    }

    // Sends text and reads until the expected answer or a failure; the
    // client's result.
    static bool Exchange(SocketBase* client, const std::string& text, const std::string& answer,
                         std::string& received) {
        if (!Pump([&] { return client->Connected(); })) return false;
        unsigned long sent = 0;
        // The answer must fit into these 256 bytes, otherwise the size condition below could not
        // be met.
        char buffer[256];
        unsigned long got = 0;
        bool ok = true;
        // Both counters carry over between rounds: Send continues at sent and Recv appends at got,
        // so partial transfers add up. A failure also returns true, to end the waiting early, and
        // ok keeps the difference for the caller. The result reports failures alone, which is why
        // callers compare the received text as well.
        testsocket::SocketTest::Pump([&] {
            if (!ok) return true;
            ok = client->Send(text.data(), sent, text.size()) && client->Recv(buffer, got, sizeof buffer);
            return !ok || (sent == text.size() && got >= answer.size());
        });
        received.assign(buffer, got);
        return ok;
    }
};

// One row of the verification table: the server's certificate, the names the client expects,
// whether the exchange should succeed, and a text the log must contain.
struct ClientCase {
    const char* cert;
    const char* commonName;
    const char* organization;
    bool accepted;
    const char* logged;
};

TEST_F(SSLSocketTest, ClientVerifiesServerChainAndName) {
    const ClientCase cases[] = {
        {"good.pem", "", "", true, ""},
        // A refused certificate is named with its host and the reason.
        {"self.pem", "", "", false, "The certificate of 127.0.0.1 was refused: self-signed certificate."},
        // No expected name: the certificate must name 127.0.0.1.
        {"wrong.pem", "", "", false, "The certificate of 127.0.0.1 was refused: IP address mismatch."},
        // An expected name replaces the host check and ignores case.
        {"wrong.pem", "casino SERVER", "", true, "Certificate CommonName: Casino Server."},
        {"good.pem", "Other", "", false, "Wrong commonname in certificate, was Casino Server should be Other."},
        {"good.pem", "", "CASINO TEST", true, "Certificate OrganizationName: Casino Test."},
        {"wrong.pem", "", "Casino Test", false, "Unable to verify certificate organization name."},
    };
    for (const ClientCase& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " '" + c.commonName + "' '" + c.organization + "'");
        std::unique_ptr<testtls::Child> server;
        // Each row gets its own server process and a new client, so no connection or setting
        // carries over. The process object is released at the end of the round.
        const unsigned short port = testtls::StartServer(server, c.cert);
        ASSERT_NE(port, 0) << server->Output();
        auto* ssl = new SSLSocket;
        Owned client(ssl);
        // The verification settings have to be in place before Connect, as the check of the
        // server's certificate depends on them.
        ssl->SetCAVerifyFile(testtls::Abs("ca.pem"));
        ssl->SetVerifyPeerCertCommonName(c.commonName);
        ssl->SetVerifyPeerCertOrganizationName(c.organization);
        ASSERT_TRUE(client->Connect("127.0.0.1", port));
        std::string received;
        // The server sends each line back reversed, so "hello" returns as "olleh". A plain echo of
        // the sent bytes could not pass for an answer.
        EXPECT_EQ(Exchange(client.s, "hello\n", "olleh\n", received), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(received, "olleh\n");
        }
        EXPECT_TRUE(Logged(c.logged)) << Log();
    }
}

// The server presents the certificate naming localhost only to a client
// that asks for that name.
TEST_F(SSLSocketTest, ClientVerifiesHostNameWithNameIndication) {
    std::unique_ptr<testtls::Child> server;
    // Without a name from the client the server presents wrong.pem, and good.pem is reserved for
    // clients asking for localhost. The exchange can thus succeed only if the client both sends
    // the name and checks the certificate against it. The server ends after one connection.
    server.reset(new testtls::Child({"openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-cert",
                                     "wrong.pem", "-key", "server.key", "-rev", "-servername", "localhost",
                                     "-cert2", "good.pem", "-key2", "server.key"}));
    ASSERT_TRUE(server->WaitFor("ACCEPT 127.0.0.1:"));
    const std::string out = server->Output();
    // The server was started on port 0 and prints the port it got. The searched text is 17
    // characters long, so the number starts 17 after its position, and stoi stops at the first
    // character that is not a digit.
    const auto port = static_cast<unsigned short>(std::stoi(out.substr(out.find("ACCEPT 127.0.0.1:") + 17)));
    auto* ssl = new SSLSocket;
    Owned client(ssl);
    ssl->SetCAVerifyFile(testtls::Abs("ca.pem"));
    ASSERT_TRUE(client->Connect("localhost", port));
    std::string received;
    EXPECT_TRUE(Exchange(client.s, "abc\n", "cba\n", received)) << Log();
    EXPECT_EQ(received, "cba\n");
}

TEST_F(SSLSocketTest, ServerAnswersOpensslClientAndSeesItsClosingAlert) {
    Owned listener;
    const unsigned short port = ListenTls(listener, "good.pem");
    ASSERT_NE(port, 0);

    testtls::Child peer({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                         "ca.pem", "-verify_return_error", "-verify_ip", "127.0.0.1"});
    Owned server;
    ASSERT_TRUE(Pump([&] {
        // Accept also returns true while no connection is waiting and then leaves the pointer
        // null, so it is repeated until a socket appears.
        if (!server.s) {
            EXPECT_TRUE(listener->Accept(server.s));
        }
        return server.s != nullptr;
    }));
    ASSERT_TRUE(peer.Write("ping\n"));
    char buffer[16];
    unsigned long got = 0;
    // A failed Recv ends the wait too, which is why the content is compared afterwards.
    ASSERT_TRUE(Pump([&] { return !server->Recv(buffer, got, 5) || got == 5; }));
    EXPECT_EQ(std::string(buffer, got), "ping\n");
    unsigned long sent = 0;
    ASSERT_TRUE(Pump([&] { return !server->Send("pong\n", sent, 5) || sent == 5; }));
    EXPECT_TRUE(peer.WaitFor("pong")) << peer.Output();
    EXPECT_NE(peer.Output().find("Verification: OK"), std::string::npos) << peer.Output();

    // End of input makes s_client send its closing alert.
    peer.CloseInput();
    // Recv appends at got, so the count is reset to offer the whole buffer again.
    got = 0;
    ASSERT_TRUE(Pump([&] {
        // A closing alert is an orderly end and not an error: Recv keeps returning true, and the
        // end shows in Connected turning false.
        EXPECT_TRUE(server->Recv(buffer, got, sizeof buffer));
        return !server->Connected();
    }));
    EXPECT_TRUE(Logged("SSLSocket::Recv: Graceful disconnect detected, closing socket.")) << Log();
}

TEST_F(SSLSocketTest, OpensslClientRefusesUntrustedServer) {
    Owned listener;
    const unsigned short port = ListenTls(listener, "self.pem");
    ASSERT_NE(port, 0);
    testtls::Child peer({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                         "ca.pem", "-verify_return_error"});
    Owned server;
    char buffer[16];
    unsigned long got = 0;
    bool failed = false;
    // The round that accepts returns false, so reading starts with the next one. The refusal may
    // reach the server as a failed Recv or as a closed connection, and either ends the wait.
    ASSERT_TRUE(Pump([&] {
        if (!server.s) {
            EXPECT_TRUE(listener->Accept(server.s));
            return false;
        }
        failed = !server->Recv(buffer, got, sizeof buffer);
        return failed || !server->Connected();
    }));
    // With -verify_return_error the client gives up on a chain it can't verify and exits with a
    // nonzero status. No application data may have arrived by then.
    EXPECT_NE(peer.Wait(), 0);
    EXPECT_EQ(got, 0u);
}

TEST_F(SSLSocketTest, ContextsAreSharedPerRoleAndFiles) {
    Owned first(new SSLSocket);  // prepares the TLS library
    SSLConfig& config = SSLSocket::m_config;
    SSL_CTX* client = config.GetContext(false, "", "", "");
    ASSERT_NE(client, nullptr);
    // The same role and files must give the same pointer, which shows that the context was kept
    // and not built again.
    EXPECT_EQ(config.GetContext(false, "", "", ""), client);
    SSL_CTX* server = config.GetContext(true, "server.key", "good.pem", "");
    ASSERT_NE(server, nullptr);
    EXPECT_NE(server, client);
    EXPECT_EQ(config.GetContext(true, "server.key", "good.pem", ""), server);

    // A key that does not belong to the certificate: no context, none kept.
    EXPECT_EQ(config.GetContext(true, "ca.key", "good.pem", ""), nullptr);
    EXPECT_TRUE(Logged("SSLConfig::CreateContext: SSL_CTX_check_private_key failed.")) << Log();
    EXPECT_TRUE(Logged("SSLConfig::GetContext: Failed to create context (1, 'ca.key', 'good.pem', '')."));
    // Asking again must fail again: a failed attempt may not leave an entry that a later call
    // would receive.
    EXPECT_EQ(config.GetContext(true, "ca.key", "good.pem", ""), nullptr);
    EXPECT_EQ(config.GetContext(false, "", "", "missing.pem"), nullptr);
    EXPECT_TRUE(Logged("SSL_CTX_load_verify_locations failed.")) << Log();
}

TEST_F(SSLSocketTest, AcceptedSocketWithoutContextIsDropped) {
    Owned listener(new SSLSocket);
    static_cast<SSLSocket*>(listener.s)->SetKeyFile(testtls::Abs("missing.key"));
    // Listening succeeds although the key file is missing; the failure appears when an accepted
    // connection needs its TLS state.
    ASSERT_TRUE(listener->Listen(0, true, 4));
    unsigned long address = 0;
    unsigned short port = 0;
    ASSERT_TRUE(listener->GetAddressPort(address, port, true));
    Owned client(new Socket);
    ASSERT_TRUE(client->Connect("127.0.0.1", port));
    ASSERT_TRUE(Pump([&] { return listener->GetReadEvent(); }));
    // A marker that is not null and is not dereferenced. Finding null afterwards proves that
    // Accept wrote the pointer itself.
    SocketBase* accepted = reinterpret_cast<SocketBase*>(1);
    // Accept still reports success, because the dropped connection is no failure of the listener.
    EXPECT_TRUE(listener->Accept(accepted));
    EXPECT_EQ(accepted, nullptr);
    EXPECT_TRUE(Logged("SSLSocket::AttachInstance: CreateSSL failed.")) << Log();
}

// A socket takes the defaults when it is constructed: the one made before the change keeps its old
// values, the one made after shows the new ones.
TEST_F(SSLSocketTest, DefaultsApplyToLaterSockets) {
    Owned before(new SSLSocket);
    SSLSocket::SetDefaultCAVerifyFile("ca.pem");
    SSLSocket::SetDefaultVerifyPeerCertCommonName("Casino Server");
    SSLSocket::SetDefaultVerifyPeerCertOrganizationName("Casino Test");
    Owned after(new SSLSocket);
    std::stringstream old, now;
    before->LogState(old);
    after->LogState(now);
    EXPECT_NE(old.str().find("m_CAVerifyFile:\nm_verifyPeerCertCommonName:\nm_verifyPeerCertOrganizationName:\n"),
              std::string::npos)
        << old.str();
    EXPECT_NE(now.str().find("m_CAVerifyFile:ca.pem\nm_verifyPeerCertCommonName:Casino Server\n"
                             "m_verifyPeerCertOrganizationName:Casino Test\nm_defaultCAVerifyFile:ca.pem\n"),
              std::string::npos)
        << now.str();
    // The defaults are static and would reach the sockets of later tests, so they are put back.
    // The checks above are EXPECT and not ASSERT, so a failing one does not skip this.
    SSLSocket::SetDefaultCAVerifyFile("");
    SSLSocket::SetDefaultVerifyPeerCertCommonName("");
    SSLSocket::SetDefaultVerifyPeerCertOrganizationName("");
}

} // namespace
