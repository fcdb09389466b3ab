#pragma once
// A fake casino cluster on loopback for the client's connection: per
// cluster node (one address each, 127.0.0.2, 127.0.0.3, ...) an application
// server and a comm port that is a main server or a user handler, a user
// process, and a forwarding proxy. Every piece is the project's own socket,
// application-server and comm code, run in comm contexts of its own, so
// that the test thread holds the client and the cluster as separate
// processes. Nothing runs by itself: Step() runs one frame of every piece,
// and time is the test clock's. See tests/lobbykit/README.md for how to
// script it.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/formats/ndrx.h"
#include "platform/clock.h"
#include "tests/support/tlspeers.h"
#include "tests/wirekit/testappserver.h"
#include "tests/wirekit/testremote.h"
#include "tests/wirekit/testsocket.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/compressedsocket.h"
#include "wirekit/sockets/proxylocation.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"

namespace fakecluster {

using testremote::UseContext;
using testsocket::Owned;

// Without the random-number library, xRandForFun draws from the C
// library's generator, seeded once per process on its first use: after
// this the sequence (and so the order in which the connection tests the
// cluster) is the same in every run.
inline void SeedWeakRandom(unsigned seed) {
    xRandForFun();
    std::srand(seed);
}

inline uint64_t NowMs() { return platform::GetClock().MonotonicMs(); }

// Turns a TCP option of the socket on.
inline void SetTcpOption(SocketBase* socket, int option) {
    if (!socket || !socket->Multiplex()) return;
    const int on = 1;
    setsockopt(static_cast<int>(socket->Multiplex()->m_socket), IPPROTO_TCP, option, &on, sizeof on);
}

// The cluster's ends of its connections send at once. The client keeps the
// system's default (small writes wait for the peer's acknowledgement, which
// the peer delays for some 40 ms of real time): a test runs many frames of
// its clock in that time, so waiting on both ends would stretch an exchange
// over seconds of the test clock.
inline void SendAtOnce(SocketBase* socket) { SetTcpOption(socket, TCP_NODELAY); }

// The cluster's ends of the client's connections acknowledge at once what
// they received. The client waits for the acknowledgement of its last
// small write before the next goes out, and once an end has answered, the
// system delays its acknowledgements by some 40 ms of real time: without
// it, a request the cluster leaves unanswered would hold the client's next
// one in its socket for many frames of the test clock. The system turns
// the quick mode off again as it sees fit, so each frame turns it on
// anew; an acknowledgement still owed goes out then.
inline void AckAtOnce(SocketBase* socket) { SetTcpOption(socket, TCP_QUICKACK); }

// The cluster listens on loopback addresses only (127.0.0.1, and the
// addresses of its nodes), never on the machine's other networks, and lets
// as many connections wait to be accepted as the system allows, so that a
// burst of clients waits for no retried connect.
constexpr char kLoopback[] = "127.0.0.1";
constexpr int kBacklog = SOMAXCONN;

// Starts listening on the address and port (0: one the system picks) with
// the backlog; the port, 0 when it cannot listen there.
inline unsigned short ListenOn(SocketBase* listener, const std::string& address, unsigned short port,
                               int backlog = kBacklog) {
    unsigned long bound = 0;
    unsigned short got = 0;
    if (!listener->SetBindAddress(address) || !listener->Listen(port, true, backlog) ||
        !listener->GetAddressPort(bound, got, true))
        return 0;
    return got;
}

// The user process's keep-alive and its answer: "Ping" with its zero.
inline const std::string& PingBytes() {
    static const std::string ping("Ping", 5);
    return ping;
}

// ---- application servers ----------------------------------------------

// An answer of an application server: its XML after a delay of the test
// clock, or none at all.
struct Answer {
    std::string xml;
    uint32_t delayMs = 0;
    bool silent = false;
    std::string raw;  // the answer's binary part, when not empty
};

// "APPMODUser.AllowLogin" answered with these values (as texts, so that a
// test can send what no server should).
inline Answer AllowLogin(const std::string& result, const std::string& serverType, uint32_t delayMs = 0) {
    return {testappserver::Answer("APPMODUser.AllowLogin",
                                  "<Result>" + result + "</Result><ServerType>" + serverType + "</ServerType>"),
            delayMs, false, ""};
}
inline Answer Allow(int serverType, uint32_t delayMs = 0) {
    return AllowLogin("1", std::to_string(serverType), delayMs);
}
inline Answer Refuse() { return AllowLogin("0", "1"); }
inline Answer Silent() { return {"", 0, true, ""}; }
inline Answer Xml(const std::string& xml, uint32_t delayMs = 0) { return {xml, delayMs, false, ""}; }

// One request as an application server received it.
struct AppRequest {
    std::string address;  // the local address it came to (the node)
    std::string service;  // the root element's name
    std::string xml;
    uint64_t atMs = 0;  // test clock
};

// The application server's end of one connection: reads whole requests
// with the channel's own recogniser and answers in the client's framing,
// compressed when the request was.
class AppServerLink : public AppServerComm {
public:
    explicit AppServerLink(SocketBase*& accepted) {
        Init(testappserver::kResponseTemplate, "POST", "\r\n\r\n", false);
        PrepareBuffers(true);
        Attach(accepted);
    }
    // Every whole request that arrived, as text; false once the connection
    // is gone.
    bool Read(std::vector<std::string>& requests) {
        for (;;) {
            if (!IsConnected()) return false;
            bool complete = false;
            if (!ReceiveData(0, complete, false)) return false;
            if (!complete) return true;
            compress_ = IsReceiveDataCompressed();
            AppServerCommData request;
            if (!GetReceiveData(request)) return false;
            requests.push_back(testappserver::Text(request));
            if (!PrepareReceiveBuffer()) return false;
        }
    }
    bool Reply(const std::string& xml, const std::string& raw = std::string()) {
        AppServerCommData data = testappserver::OwnedData(xml);
        std::string binary = raw;
        if (!binary.empty()) data.SetRaw(reinterpret_cast<unsigned char*>(binary.data()), binary.size(), false);
        bool sent = false;
        return PrepareSendBuffer(true) && SetSendData(data, false, true, compress_) && SendData(sent, true);
    }

private:
    bool compress_ = false;
};

// An application server on one port of 127.0.0.1, and of the further
// loopback addresses it is told to serve (plain, or TLS with good.pem of
// tests/support/tlspeers.h, which names 127.0.0.1 only, or with the
// certificate and key given). Each request goes to script with the address
// it came to; the answers go out when their delay has passed.
class ApplicationServer {
public:
    using Script = std::function<Answer(const AppRequest& request)>;

    explicit ApplicationServer(bool tls = false, const std::string& certificate = "", const std::string& key = "",
                               unsigned short port = 0)
        : tls_(tls), certificate_(certificate), key_(key) {
        port_ = AddListener(kLoopback, port);
    }
    unsigned short Port() const { return port_; }
    // Listens at the same port on one more loopback address as well (a
    // node's); false when it cannot.
    bool Serve(const std::string& address) { return port_ != 0 && AddListener(address, port_) == port_; }

    // Accepts, reads and answers: one frame of the server's process.
    void Step() {
        for (Owned& listener : listeners_) {
            for (SocketBase* accepted = nullptr; listener->Accept(accepted) && accepted; accepted = nullptr) {
                unsigned long address = 0;
                unsigned short port = 0;
                const std::string local =
                    accepted->GetAddressPort(address, port, true) ? SocketBase::AddressToIP(address) : "";
                SendAtOnce(accepted);
                links_.push_back(Link{std::make_unique<AppServerLink>(accepted), local, nextId_++});
                ++connections;
            }
        }
        for (auto link = links_.begin(); link != links_.end();) {
            std::vector<std::string> texts;
            const bool open = link->end->Read(texts);
            for (const std::string& xml : texts) {
                AppRequest request{link->address, testappserver::RootOf(xml), xml, NowMs()};
                requests.push_back(request);
                const Answer answer = script ? script(request) : Silent();
                if (!answer.silent) {
                    due_.push_back(Due{link->id, request.atMs + answer.delayMs, answer.xml, answer.raw});
                }
            }
            if (open) {
                ++link;
                continue;
            }
            const uint64_t id = link->id;
            due_.remove_if([id](const Due& due) { return due.link == id; });
            link = links_.erase(link);
        }
        for (auto due = due_.begin(); due != due_.end();) {
            if (due->atMs > NowMs()) {
                ++due;
                continue;
            }
            for (Link& link : links_) {
                if (link.id == due->link) link.end->Reply(due->xml, due->raw);
            }
            due = due_.erase(due);
        }
    }
    // The requests of a service, in the order they came.
    std::vector<AppRequest> RequestsFor(const std::string& service) const {
        std::vector<AppRequest> found;
        for (const AppRequest& request : requests) {
            if (request.service == service) found.push_back(request);
        }
        return found;
    }

    Script script;
    std::vector<AppRequest> requests;
    int connections = 0;

private:
    struct Link {
        std::unique_ptr<AppServerLink> end;
        std::string address;
        uint64_t id;
    };
    struct Due {
        uint64_t link;
        uint64_t atMs;
        std::string xml;
        std::string raw;
    };
    unsigned short AddListener(const std::string& address, unsigned short port) {
        Owned& listener = listeners_.emplace_back();
        if (tls_) {
            auto* tls = new SSLSocket;
            tls->SetKeyFile(key_.empty() ? testtls::Abs("server.key") : key_);
            tls->SetCertificateFile(certificate_.empty() ? testtls::Abs("good.pem") : certificate_);
            tls->SetCAVerifyFile("");  // clients bring no certificate
            listener.s = tls;
        } else {
            listener.s = new Socket;
        }
        const unsigned short got = ListenOn(listener.s, address, port);
        if (!got) listeners_.pop_back();
        return got;
    }

    bool tls_;
    std::string certificate_;
    std::string key_;
    std::list<Owned> listeners_;
    unsigned short port_ = 0;
    std::list<Link> links_;
    std::list<Due> due_;
    uint64_t nextId_ = 1;
};

// ---- comm servers -----------------------------------------------------

// Answers a request on an information node: fills reply (started with
// SendInit) and returns true to send it, false to send nothing.
using InfoScript = std::function<bool(CNDRX& request, CNDRX& reply)>;

// The server end of the player's information node "InfoNode" with one id:
// keeps each request as its exported text and answers it from a script.
class InfoPeer {
public:
    explicit InfoPeer(unsigned long id) : node_(false, "InfoNode") {
        node_.SetId(id);
        node_.SetObjName("UserProcessInfoNode");
        ready_ = node_.InitCommNode(CNODE_SERVER);
        node_.recvNDRX.RestartMode(1);
    }
    bool Ready() const { return ready_; }
    unsigned long Id() const { return node_.GetId(); }

    void Serve(const InfoScript& script) {
        while (node_.IsDataAvailable(false) && node_.RecvNDRXPacket()) {
            std::string text;
            node_.recvNDRX.ExportText(text);
            requests.push_back(text);
            node_.recvNDRX.FirstItem();
            // A request left unanswered leaves no packet begun: the node
            // can still send later.
            if (script && script(node_.recvNDRX, node_.sendNDRX) && node_.SendInit()) {
                node_.SendNDRXPacket(false);
            } else {
                node_.sendNDRX.Free();
            }
            node_.RecvNDRXFree();
        }
    }
    // A packet the client did not ask for, of the items fill adds.
    bool Send(const std::function<void(CNDRX&)>& fill) {
        if (!node_.SendInit()) return false;
        fill(node_.sendNDRX);
        return node_.SendNDRXPacket(false) == 1;
    }

    std::vector<std::string> requests;

private:
    CCommNode node_;
    bool ready_ = false;
};

// Comm links that a listening server accepted, with what the links carry
// that is not node data: the "Ping" keep-alives and their answers.
class CommLinks {
public:
    struct Link {
        std::unique_ptr<CCommRemoteClient> link;
        std::string address;  // the local address the client connected to
        // Serves the client's information node itself (a user handler):
        // its end of the node opens as the client announces the node.
        bool servesInfoNode = false;
        std::unique_ptr<InfoPeer> peer;
    };

    // Listens on port (0: one the system picks) of 127.0.0.1. With
    // locationFromProxy each link first reads the client's location from a
    // trusted forwarding proxy.
    bool Listen(unsigned short port, bool locationFromProxy) {
        servers_.clear();
        locationFromProxy_ = locationFromProxy;
        return AddServer(kLoopback, port);
    }
    // Listens at the same port on one more loopback address as well (a
    // node's); false when it cannot.
    bool Serve(const std::string& address) { return Port() != 0 && AddServer(address, Port()); }
    unsigned short Port() const {
        return servers_.empty() ? 0 : static_cast<unsigned short>(servers_.front()->GetPort());
    }
    // Accepts, takes the raw packets and drops the links that ended.
    void Step() {
        for (const auto& server : servers_) server->Handler();
        for (Link& link : links) AckAtOnce(link.link->GetSocket());
        for (auto link = links.begin(); link != links.end();) {
            char* data = nullptr;
            unsigned long size = 0;
            while (link->link->RecvRawData(data, size)) {
                const std::string bytes(data, size);
                delete[] data;
                if (bytes == PingBytes()) {
                    ++pingsAnswered;
                } else {
                    rawReceived.push_back(bytes);
                }
            }
            std::string host;
            unsigned short port = 0;
            if (link->link->GetClientLocationFromProxy(host, port) && !host.empty()) {
                clientLocations.insert(host + ":" + std::to_string(port));
            }
            if (link->link->IsConnected()) {
                ++link;
            } else {
                link = links.erase(link);
            }
        }
    }
    void SendPing() {
        for (Link& link : links) link.link->SendRawData(PingBytes().data(), PingBytes().size(), true, true);
    }
    // Closes every link and the listeners.
    void Close() {
        links.clear();
        servers_.clear();
    }

    // Called for every link accepted, with its local address; false
    // refuses the link.
    std::function<bool(Link& link)> onAccept;
    std::list<Link> links;
    int accepted = 0;
    int pingsAnswered = 0;
    std::vector<std::string> rawReceived;
    // "host:port" of the clients that a forwarding proxy announced.
    std::set<std::string> clientLocations;

private:
    static bool Accept(CCommRemoteServerBase* server, void* context, long) {
        auto* self = static_cast<CommLinks*>(context);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetObjName("FakeClusterLink");
        client->SetPacketTypes(true, true);
        if (!client->SetConnectFromServer(server)) return false;
        unsigned long address = 0;
        unsigned short port = 0;
        SocketBase* socket = client->GetSocket();
        SendAtOnce(socket);
        Link link{std::move(client), "", false, nullptr};
        if (socket && socket->GetAddressPort(address, port, true)) link.address = SocketBase::AddressToIP(address);
        ++self->accepted;
        if (self->onAccept && !self->onAccept(link)) return false;
        self->links.push_back(std::move(link));
        if (self->links.back().servesInfoNode) {
            self->links.back().link->AddPacketCallbackRecv(&CommLinks::OpenPeer, &self->links.back());
        }
        return true;
    }
    // Opens the server end of the client's information node as its
    // announcement arrives, before any request that follows it.
    static bool OpenPeer(SXPacket* packet, SXPacketCNode* nodePacket, bool&, void* context) {
        auto* link = static_cast<Link*>(context);
        unsigned char type = 0;
        unsigned long id = 0;
        if (link->peer || !packet->GetPacketType(type) || type != PACKET_TYPE_CNODEREG) return true;
        const char* name = nodePacket->GetNodeName();
        if (name && std::string(name) == "InfoNode" && nodePacket->GetNodeId(id)) {
            link->peer = std::make_unique<InfoPeer>(id);
        }
        return true;
    }

    bool AddServer(const std::string& address, unsigned short port) {
        auto server = std::make_unique<CCommRemoteServer>();
        server->SetPort(port);
        server->SetBindAddress(address);
        server->SetReuseAddress(true);
        server->SetClientLocationFromProxy(locationFromProxy_);
        server->SetCallbackFunction(&CommLinks::Accept, this, 0);
        if (!server->StartListen()) return false;
        servers_.push_back(std::move(server));
        return true;
    }

    bool locationFromProxy_ = false;
    std::list<std::unique_ptr<CCommRemoteServer>> servers_;
};

// The player's user process: a comm server (at UserProcessAnswer()) whose
// information node has the process's port as its id.
class UserProcess {
public:
    explicit UserProcess(bool locationFromProxy = false) {
        UseContext use(context_);
        if (!links_.Listen(0, locationFromProxy)) return;
        peer_ = std::make_unique<InfoPeer>(links_.Port());
    }
    UserProcess(const UserProcess&) = delete;
    UserProcess& operator=(const UserProcess&) = delete;
    ~UserProcess() {
        UseContext use(context_);
        peer_.reset();
        links_.Close();
    }

    unsigned short Port() const { return links_.Port(); }
    // What a main server tells a client about this process.
    std::string UserProcessAnswer() const { return "UserProcess=127.0.0.1:" + std::to_string(Port()); }

    // One frame of the process; nothing at all while it does not read.
    void Step() {
        if (stopReading) return;
        UseContext use(context_);
        links_.Step();
        if (peer_) peer_->Serve(script);
        if (pingEveryMs && NowMs() >= nextPingMs_) {
            links_.SendPing();
            nextPingMs_ = NowMs() + pingEveryMs;
        }
        SocketTicker(0);
    }
    void SendPing() {
        UseContext use(context_);
        links_.SendPing();
    }
    // The process ends: its links close.
    void GoAway() {
        UseContext use(context_);
        peer_.reset();
        links_.Close();
    }
    bool Send(const std::function<void(CNDRX&)>& fill) {
        UseContext use(context_);
        return peer_ && peer_->Send(fill);
    }

    InfoPeer* Peer() { return peer_.get(); }
    CommLinks& Links() { return links_; }
    // The process's comm context: comm objects made in it (UseContext)
    // are the process's own connections, serviced by its Step.
    xCommCtx& Context() { return context_; }

    InfoScript script;
    uint32_t pingEveryMs = 0;  // 0: only SendPing
    bool stopReading = false;

private:
    xCommCtx context_;  // first: it outlives what uses it
    CommLinks links_;
    std::unique_ptr<InfoPeer> peer_;
    uint64_t nextPingMs_ = 0;
};

// ---- the forwarding proxy ---------------------------------------------

// A forwarding proxy on one port of 127.0.0.1: plain or TLS
// (good.pem, for 127.0.0.1), compressed or not, as the client's proxy
// flags ask. A connection first carries the destination's location record
// (in its expanded stream); the proxy connects on plainly, announces the
// client's own location first to the ports of announceTo, and then copies
// bytes both ways until either side ends; what the client sent before it
// ended still goes on to the destination, as a relay's sockets deliver it.
class Proxy {
public:
    // certificate and key: empty for good.pem and server.key of the
    // current folder.
    // port: 0 for one the system picks.
    Proxy(bool tls, bool compress, const std::string& certificate = "", const std::string& key = "",
          unsigned short port = 0) {
        UseContext use(context_);
        if (tls) {
            SSLSocket* listener = compress ? new CompressedSocket<SSLSocket> : new SSLSocket;
            listener->SetKeyFile(key.empty() ? testtls::Abs("server.key") : key);
            listener->SetCertificateFile(certificate.empty() ? testtls::Abs("good.pem") : certificate);
            listener->SetCAVerifyFile("");
            listener_.s = listener;
        } else {
            listener_.s = compress ? static_cast<SocketBase*>(new CompressedSocket<Socket>) : new Socket;
        }
        port_ = ListenOn(listener_.s, kLoopback, port);
    }
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;
    ~Proxy() {
        UseContext use(context_);
        links_.clear();
        SocketBase::Close(listener_.s, true);
    }
    unsigned short Port() const { return port_; }

    void Step() {
        UseContext use(context_);
        for (SocketBase* in = nullptr; listener_->Accept(in) && in; in = nullptr) {
            SendAtOnce(in);
            links_.push_back(std::make_unique<Link>());
            links_.back()->in.s = in;
        }
        for (auto& link : links_) AckAtOnce(link->in.s);
        for (auto link = links_.begin(); link != links_.end();) {
            if (Relay(**link)) {
                ++link;
            } else {
                link = links_.erase(link);
            }
        }
        SocketTicker(0);
    }

    std::set<unsigned short> announceTo;
    // "host:port" of every destination asked for, in order.
    std::vector<std::string> destinations;

private:
    struct Link {
        Owned in, out;
        ProxyLocation destination;
        unsigned long destinationRead = 0;
        std::string toOut, toIn;
        bool inEnded = false;
    };

    // False once the link is over.
    bool Relay(Link& link) {
        if (!link.out.s) {
            if (!link.in->Recv(link.destination.Bytes(), link.destinationRead, ProxyLocation::kSize)) return false;
            if (!link.in->Connected()) return false;
            if (link.destinationRead < ProxyLocation::kSize) return true;
            std::string host;
            unsigned short port = 0;
            if (!link.destination.GetLocation(host, port)) return false;
            destinations.push_back(host + ":" + std::to_string(port));
            link.out.s = new Socket;
            if (!link.out->Connect(host, port)) return false;
            SendAtOnce(link.out.s);
            if (announceTo.count(port)) {
                unsigned long address = 0;
                unsigned short clientPort = 0;
                if (!link.in->GetAddressPort(address, clientPort, false)) return false;
                link.toOut = testremote::Ploc(SocketBase::AddressToIP(address), std::to_string(clientPort));
            }
            return true;
        }
        if (!link.inEnded && !Drain(link.in.s, link.toOut)) link.inEnded = true;
        if (!link.out->Connected()) return link.out->Connecting();
        if (link.inEnded) return Flush(link.out.s, link.toOut) && !link.toOut.empty();
        if (!Drain(link.out.s, link.toIn)) return false;
        return Flush(link.out.s, link.toOut) && Flush(link.in.s, link.toIn);
    }
    static bool Drain(SocketBase* s, std::string& into) {
        char buffer[1 << 16];
        for (int i = 0; i < 64; ++i) {
            unsigned long got = 0;
            if (!s->Recv(buffer, got, sizeof buffer) || !s->Connected()) return false;
            if (got == 0) return true;
            into.append(buffer, got);
        }
        return true;
    }
    static bool Flush(SocketBase* s, std::string& from) {
        if (from.empty()) return true;
        unsigned long sent = 0;
        if (!s->Send(from.data(), sent, from.size())) return false;
        from.erase(0, sent);
        return true;
    }

    xCommCtx context_;
    Owned listener_;
    unsigned short port_ = 0;
    std::list<std::unique_ptr<Link>> links_;
};

// ---- the cluster ------------------------------------------------------

// One cluster node: an address of its own, its application server's
// answer to "APPMODUser.AllowLogin", and its comm port, a main server
// (answering every new link with processAnswer, by default where the user
// process is) or a user handler (serving the information node itself).
struct Node {
    std::string address;
    Answer allowLogin = Allow(1);
    bool userHandler = false;
    std::optional<std::string> processAnswer;  // raw bytes; unset: the user process's address
};

struct Options {
    bool tls = false;       // the proxy speaks TLS
    bool compress = false;  // the links to the proxy are compressed
    // The comm links come through the proxy, which announces each client:
    // the main servers, user handlers and the user process read it.
    bool commViaProxy = false;
    bool appServerTls = false;  // the application servers speak TLS (good.pem: 127.0.0.1 only)
    // Their certificate and key, also the TLS proxy's (empty: good.pem and
    // server.key of the current folder), and port (0: any free one).
    std::string appServerCertificate;
    std::string appServerKey;
    unsigned short appServerPort = 0;
    // A second application server, plain, with the same answers: the one a
    // TLS proxy forwards to while the first speaks TLS.
    bool plainAppServer = false;
    // The ports of the main servers' comm links, the proxy and the plain
    // application server (0: ones the system picks): a cluster that starts
    // again where its clients know it.
    unsigned short commPort = 0;
    unsigned short proxyPort = 0;
    unsigned short plainAppServerPort = 0;
};

class Cluster {
public:
    explicit Cluster(const Options& options = Options())
        : userProcess(options.commViaProxy),
          proxy(options.tls, options.compress, options.appServerCertificate, options.appServerKey, options.proxyPort) {
        UseContext use(context_);
        appServer = std::make_unique<ApplicationServer>(options.appServerTls, options.appServerCertificate,
                                                        options.appServerKey, options.appServerPort);
        appServer->script = [this](const AppRequest& request) { return AnswerFor(request); };
        if (options.plainAppServer) {
            plainAppServer = std::make_unique<ApplicationServer>(false, "", "", options.plainAppServerPort);
            plainAppServer->script = appServer->script;
        }
        comm_.onAccept = [this](CommLinks::Link& link) { return Greet(link); };
        comm_.Listen(options.commPort, options.commViaProxy);
        if (options.commViaProxy) proxy.announceTo = {comm_.Port(), userProcess.Port()};
    }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;
    ~Cluster() {
        UseContext use(context_);
        comm_.Close();
        appServer.reset();
        plainAppServer.reset();
    }

    // A node at a loopback address: the application servers and the comm
    // port listen there too.
    Node& AddNode(const std::string& address) {
        if (address != kLoopback && served_.insert(address).second) {
            UseContext use(context_);
            if (appServer) appServer->Serve(address);
            if (plainAppServer) plainAppServer->Serve(address);
            comm_.Serve(address);
        }
        nodes.emplace_back();
        nodes.back().address = address;
        return nodes.back();
    }
    Node* Find(const std::string& address) {
        for (Node& node : nodes) {
            if (node.address == address) return &node;
        }
        return nullptr;
    }
    // The nodes' addresses separated by blanks, as the start-up parameters
    // name them.
    std::string Hosts() const {
        std::string hosts;
        for (const Node& node : nodes) hosts += (hosts.empty() ? "" : " ") + node.address;
        return hosts;
    }
    unsigned short AppServerPort() const { return appServer->Port(); }
    unsigned short CommPort() const { return comm_.Port(); }
    unsigned short ProxyPort() const { return proxy.Port(); }
    unsigned short PlainAppServerPort() const { return plainAppServer ? plainAppServer->Port() : 0; }

    // One frame of every process of the cluster.
    void Step() {
        {
            UseContext use(context_);
            if (appServer) appServer->Step();  // reset: the application servers are gone
            if (plainAppServer) plainAppServer->Step();
            comm_.Step();
            for (CommLinks::Link& link : comm_.links) ServeHandler(link);
            SocketTicker(0);
        }
        userProcess.Step();
        proxy.Step();
    }

    // The user handlers' end of the links.
    CommLinks& HandlerLinks() { return comm_; }
    void SendPingFromHandlers() {
        UseContext use(context_);
        comm_.SendPing();
    }

    std::list<Node> nodes;
    // Answers of the application servers to every other service, by service
    // name; a service without one is answered "Unknown module error.".
    std::map<std::string, std::function<Answer(const AppRequest&)>> services;
    // The user handlers' answers on the information node.
    InfoScript handlerScript;
    // When set, a main server without a processAnswer of its own answers
    // each new link with what this returns (a user process made for that
    // client, as a casino gives each player his own) instead of the shared
    // user process's address.
    std::function<std::string()> processFor;

    UserProcess userProcess;
    Proxy proxy;
    std::unique_ptr<ApplicationServer> appServer;
    std::unique_ptr<ApplicationServer> plainAppServer;  // see Options

private:
    Answer AnswerFor(const AppRequest& request) {
        if (request.service == "APPMODUser.AllowLogin") {
            const Node* node = Find(request.address);
            return node ? node->allowLogin : Silent();
        }
        auto service = services.find(request.service);
        if (service != services.end()) return service->second(request);
        return Xml(testappserver::Answer(request.service, "<Error>Unknown module error.</Error>"));
    }
    bool Greet(CommLinks::Link& link) {
        const Node* node = Find(link.address);
        if (!node) return false;
        link.servesInfoNode = node->userHandler;
        if (!node->userHandler) {
            const std::string text = node->processAnswer ? *node->processAnswer
                                     : processFor        ? processFor()
                                                         : userProcess.UserProcessAnswer();
            if (!text.empty()) link.link->SendRawData(text.data(), text.size(), false, true);
        }
        return true;
    }
    void ServeHandler(CommLinks::Link& link) {
        if (link.peer) link.peer->Serve(handlerScript);
    }

    xCommCtx context_;  // before the links: it outlives them
    CommLinks comm_;
    std::set<std::string> served_;  // the nodes' addresses besides 127.0.0.1
};

// A port of a loopback address whose connections never complete: a
// listener whose backlog is full drops every further connection request,
// so connecting to it stays pending (until the system gives up, minutes
// later).
class BlackHole {
public:
    explicit BlackHole(const std::string& address = kLoopback) {
        UseContext use(context_);
        listener_.s = new Socket;
        port_ = ListenOn(listener_.s, address, 0, 0);
        if (!port_) return;
        for (Owned& filler : fillers_) {
            filler.s = new Socket;
            filler->Connect(address, port_);
        }
    }
    ~BlackHole() {
        UseContext use(context_);
        for (Owned& filler : fillers_) SocketBase::Close(filler.s, false);
        SocketBase::Close(listener_.s, false);
    }
    unsigned short Port() const { return port_; }

private:
    xCommCtx context_;
    Owned listener_;
    Owned fillers_[2];
    unsigned short port_ = 0;
};

}  // namespace fakecluster
