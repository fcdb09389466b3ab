#pragma once
// prosody as the XMPP peer of the tests and benchmarks, started on
// 127.0.0.1 in a folder of the caller's with its own configuration, data,
// log and test certificates; nothing of the machine's own prosody is used.
//
//     testxmpp::Prosody prosody;
//     if (!prosody.Start(folder, {{"alice", "test.local", "secret"}})) ...
//     setenv("SSL_CERT_FILE", prosody.CaFile().c_str(), 1);  // trust its CA
//     // STARTTLS on prosody.StartTlsPort(), TLS from the first byte on
//     // prosody.DirectTlsPort(); virtual hosts test.local and other.local,
//     // and localhost for clients whose domain is the host they connect to
//     prosody.Stop();  // also done by the destructor
//
// - Certificates: tlspeers.h's set in the folder (ca.pem is the trust
//   anchor; good.pem names 127.0.0.1 and localhost).
// - Server to server is off, in-band registration is on, and the
//   password may travel as PLAIN only inside TLS.
// - The log ("prosody.log", Log()) has a line "Whitespace from <address>"
//   for each white-space keep-alive of a logged-in client.
// - prosody refuses to run as root unless told to: as root the
//   configuration says run_as_root.
// - Peer: a plain gloox client (link xmppscore for its TLS layer) (bob, carol, ...) driven by the caller's
//   thread, to send messages and subscription requests and read answers.
// Free of GoogleTest, so that the benchmarks use it too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>
#include <gloox/presencehandler.h>
#include <gloox/subscription.h>
#include <gloox/subscriptionhandler.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/plugins/xmpps/starttls.h"
#include "tests/support/loopback.h"
#include "tests/support/tlspeers.h"

namespace testxmpp {

struct User {
    std::string name;
    std::string host;  // "test.local" or "other.local"
    std::string password;
};

class Prosody {
public:
    Prosody() = default;
    ~Prosody() { Stop(); }
    Prosody(const Prosody&) = delete;
    Prosody& operator=(const Prosody&) = delete;

    // Writes the certificates and configuration into folder (which must
    // exist), makes the users with prosodyctl and starts prosody; false
    // (with Error() saying why) when any step failed or prosody did not
    // listen within a few seconds.
    bool Start(const std::string& folder, const std::vector<User>& users) {
        folder_ = folder;
        if (!MakeCertificates()) return Failed("the openssl tool failed");
        startTlsPort_ = loopback::FreePort();
        do {
            directTlsPort_ = loopback::FreePort();
        } while (directTlsPort_ == startTlsPort_);
        WriteConfiguration();
        // prosodyctl writes the accounts into the data folder, one process
        // per user at a time so that they run side by side.
        std::vector<std::unique_ptr<testtls::Child>> adding;
        for (const User& user : users) {
            adding.emplace_back(new testtls::Child(
                {"prosodyctl", "--config", Config(), "register", user.name, user.host, user.password}));
        }
        for (std::unique_ptr<testtls::Child>& child : adding) {
            if (!child->Started() || child->Wait() != 0) return Failed("prosodyctl register failed: " + child->Output());
        }
        return Resume();
    }

    // Starts prosody again after Stop, with the same ports and accounts.
    bool Resume() {
        server_.reset(new testtls::Child({"prosody", "--config", Config(), "-F"}));
        if (!server_->Started()) return Failed("prosody could not be started (is it installed?)");
        for (int i = 0; i < 200; ++i) {
            if (Listening(startTlsPort_) && Listening(directTlsPort_)) return true;
            server_->Output(50);
        }
        return Failed("prosody did not listen: " + server_->Output() + Log());
    }

    // Ends prosody (as a service manager would: SIGTERM) and waits for it.
    void Stop() {
        if (!server_) return;
        server_->Signal(SIGTERM);
        server_->Wait(10000);
        server_.reset();
    }

    uint16_t StartTlsPort() const { return startTlsPort_; }
    uint16_t DirectTlsPort() const { return directTlsPort_; }
    std::string CaFile() const { return folder_ + "/ca.pem"; }
    std::string Log() const { return Read(folder_ + "/prosody.log"); }
    // Waits (bounded: 200 looks, 50 ms apart) until the log holds text.
    bool WaitForLog(const std::string& text) const {
        for (int i = 0; i < 200; ++i) {
            if (Log().find(text) != std::string::npos) return true;
            poll(nullptr, 0, 50);
        }
        return false;
    }
    const std::string& Error() const { return error_; }

private:
    std::string Config() const { return folder_ + "/prosody.cfg.lua"; }

    bool MakeCertificates() {
        char here[4096];
        if (!getcwd(here, sizeof here) || chdir(folder_.c_str()) != 0) return false;
        const bool made = testtls::WriteCertificates();
        return chdir(here) == 0 && made;
    }

    void WriteConfiguration() const {
        std::ofstream(folder_ + "/mod_whitespace_seen.lua")
            << "-- Logs each white-space keep-alive of a logged-in client (white\n"
               "-- space between stanzas, which may come in one read with them).\n"
               "local filters = require \"util.filters\";\n"
               "local function watch(session)\n"
               "  filters.add_filter(session, \"bytes/in\", function(data)\n"
               "    if session.full_jid and (data:match(\"^%s\") or data:match(\">%s+<\") or data:match(\"%s$\")) then\n"
               "      module:log(\"info\", \"Whitespace from %s\", session.full_jid);\n"
               "    end\n"
               "    return data;\n"
               "  end);\n"
               "end\n"
               "function module.load() filters.add_filter_hook(watch); end\n"
               "function module.unload() filters.remove_filter_hook(watch); end\n";
        std::ofstream config(Config());
        config << "pidfile = \"" << folder_ << "/prosody.pid\"\n"
               << "data_path = \"" << folder_ << "/data\"\n"
               << "plugin_paths = { \"" << folder_ << "\" }\n"
               << "certificates = \"" << folder_ << "\"\n"
               << "log = { info = \"" << folder_ << "/prosody.log\" }\n"
               << "interfaces = { \"127.0.0.1\" }\n"
               << "c2s_ports = { " << startTlsPort_ << " }\n"
               << "c2s_direct_tls_ports = { " << directTlsPort_ << " }\n"
               << "s2s_ports = { }\n"
               << "modules_enabled = { \"roster\", \"saslauth\", \"tls\", \"disco\", \"ping\", \"register\", "
                  "\"whitespace_seen\" }\n"
               << "modules_disabled = { \"s2s\" }\n"
               << "allow_registration = true\n"
               << "min_seconds_between_registrations = 0\n"
               << "authentication = \"internal_hashed\"\n"
               << "storage = \"internal\"\n"
               << "c2s_require_encryption = true\n"
               << "ssl = { certificate = \"" << folder_ << "/good.pem\", key = \"" << folder_ << "/server.key\" }\n";
        if (geteuid() == 0) config << "run_as_root = true\n";
        config << "VirtualHost \"test.local\"\n"
               << "VirtualHost \"other.local\"\n"
               << "VirtualHost \"localhost\"\n";
        mkdir((folder_ + "/data").c_str(), 0700);
    }

    static bool Listening(uint16_t port) {
        const int fd = loopback::Connect(port);
        if (fd < 0) return false;
        close(fd);
        return true;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool Failed(const std::string& why) {
        error_ = why;
        return false;
    }

    std::string folder_;
    std::unique_ptr<testtls::Child> server_;
    uint16_t startTlsPort_ = 0;
    uint16_t directTlsPort_ = 0;
    std::string error_;
};

// A plain gloox client of the server, over STARTTLS with the XMPP
// component's TLS layer (it checks the certificate; gloox's own layer
// neither checks it against the trusted roots nor frees all it takes).
class Peer : public gloox::ConnectionListener,
             public gloox::SubscriptionHandler,
             public gloox::MessageHandler,
             public gloox::PresenceHandler {
public:
    Peer(const User& user, uint16_t port, const std::string& resource = "peer")
        : client_(gloox::JID(user.name + "@" + user.host + "/" + resource), user.password) {
        client_.setServer("127.0.0.1");
        client_.setPort(port);
        client_.setEncryptionImpl(new xmpps::StartTls(&client_, "127.0.0.1"));
        client_.registerConnectionListener(this);
        client_.registerSubscriptionHandler(this);
        client_.registerMessageHandler(this);
        client_.registerPresenceHandler(this);
    }
    // Logs in (gloox asks for the roster: subscription answers reach only
    // such a resource).
    bool Connect() {
        if (!client_.connect(false)) return false;
        return Pump([this] { return connected_ || ended_; }) && connected_;
    }
    void Disconnect() { client_.disconnect(); }
    void Send(const std::string& to, const std::string& body) {
        client_.send(gloox::Message(gloox::Message::Chat, gloox::JID(to), body));
    }
    void Subscribe(const std::string& to) {
        client_.send(gloox::Subscription(gloox::Subscription::Subscribe, gloox::JID(to)));
    }
    // Reads the server's stanzas until done (at most 20 seconds).
    bool Pump(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            if (client_.recv(100000 /* microseconds */) != gloox::ConnNoError) break;
        }
        return done();
    }
    // The answers to our subscription requests: "subscribed <from>" or
    // "unsubscribed <from>".
    const std::vector<std::string>& Answers() const { return answers_; }
    // The bodies of the messages received.
    const std::vector<std::string>& Messages() const { return messages_; }
    // The presences received: "<bare address> dnd" for do-not-disturb,
    // "<bare address> available" and "<bare address> unavailable".
    const std::vector<std::string>& Presences() const { return presences_; }

    void onConnect() override { connected_ = true; }
    void onDisconnect(gloox::ConnectionError) override { ended_ = true; }
    bool onTLSConnect(const gloox::CertInfo& info) override { return info.status == gloox::CertOk; }
    void handleSubscription(const gloox::Subscription& s) override {
        if (s.subtype() == gloox::Subscription::Subscribed) answers_.push_back("subscribed " + s.from().bare());
        if (s.subtype() == gloox::Subscription::Unsubscribed) answers_.push_back("unsubscribed " + s.from().bare());
    }
    void handlePresence(const gloox::Presence& presence) override {
        const gloox::Presence::PresenceType type = presence.subtype();
        const char* name = type == gloox::Presence::DND           ? "dnd"
                           : type == gloox::Presence::Available   ? "available"
                           : type == gloox::Presence::Unavailable ? "unavailable"
                                                                  : "other";
        presences_.push_back(presence.from().bare() + " " + name);
    }
    void handleMessage(const gloox::Message& message, gloox::MessageSession*) override {
        if (!message.body().empty()) messages_.push_back(message.body());
    }

private:
    gloox::Client client_;
    bool connected_ = false;
    bool ended_ = false;
    std::vector<std::string> answers_;
    std::vector<std::string> messages_;
    std::vector<std::string> presences_;
};

} // namespace testxmpp
