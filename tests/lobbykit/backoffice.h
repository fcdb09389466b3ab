#pragma once
// A scripted back office on loopback for the player session: the fake
// cluster of fakecluster.h with one node (127.0.0.2 unless given, a main
// server), its application server and the player's user process. The real
// common::Connection reaches it online; the information node's requests
// are answered by item with canned packets or held for the test, and the
// application server's services with canned XML.
//
//     backoffice::BackOffice office;
//     office.Answer("Login", [](CNDRX&, CNDRX& reply) {
//         ndrx::NewItem(reply, "Login");
//         ndrx::NewItem(reply, "Success", 4711L, xmoney(250L), "Ali", "SE", 1L, 3L, 0L, 0L);
//     });
//     office.Hold("UsernameCheck");                         // answered at Release
//     office.Service("APPMODUser.CheckLoginPassword", "<Result>1</Result>");
//     office.Connect();                                     // start-up parameters, "Connection.ConnectRemote"
//     // each frame: office.Step() beside the client's sockets and ticks
//
// Nothing runs by itself and every time is the test clock's, as with the
// cluster (see tests/lobbykit/README.md).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/proxyconfig.h"
#include "tests/lobbykit/fakecluster.h"
#include "tests/wirekit/testappserver.h"

namespace backoffice {

// Fills the reply packet to a request packet.
using Reply = std::function<void(CNDRX& request, CNDRX& reply)>;

class BackOffice {
public:
    static constexpr char kNode[] = "127.0.0.2";

    explicit BackOffice(const fakecluster::Options& options = fakecluster::Options(), const std::string& node = kNode)
        : cluster(options), node_(node) {
        cluster.AddNode(node_).allowLogin = fakecluster::Allow(1);
        cluster.userProcess.script = [this](CNDRX& request, CNDRX& reply) { return Serve(request, reply); };
    }
    BackOffice(const BackOffice&) = delete;
    BackOffice& operator=(const BackOffice&) = delete;

    // Every request packet that holds the item is answered with the packet
    // that reply fills (the first item registered that a packet holds
    // decides; a later Answer of the same item replaces the earlier).
    void Answer(const std::string& item, Reply reply) {
        if (!replies_.count(item)) order_.push_back(item);
        replies_[item] = std::move(reply);
    }
    // The canned reply: these items, in order, from NDRX text.
    void AnswerText(const std::string& item, const std::string& text) {
        Answer(item, [text](CNDRX&, CNDRX& reply) { reply.Import(text.c_str()); });
    }
    // Requests of the item are kept without an answer until Release.
    void Hold(const std::string& item) {
        if (!replies_.count(item)) order_.push_back(item);
        held_[item];
    }
    // Sends the answer to every held request of the item (its Answer, or
    // nothing when it has none) and stops holding it. The number answered.
    int Release(const std::string& item) {
        auto held = held_.find(item);
        if (held == held_.end()) return 0;
        std::vector<std::string> requests = held->second;
        held_.erase(held);
        int sent = 0;
        auto reply = replies_.find(item);
        for (const std::string& text : requests) {
            if (reply == replies_.end() || !reply->second) continue;
            sent += Push([&](CNDRX& packet) {
                CNDRX request;
                request.Import(text.c_str());
                request.FirstItem();
                reply->second(request, packet);
            });
        }
        return sent;
    }
    int HeldCount(const std::string& item) const {
        auto held = held_.find(item);
        return held == held_.end() ? 0 : static_cast<int>(held->second.size());
    }
    // A packet that nobody asked for.
    bool Push(const std::function<void(CNDRX&)>& fill) { return cluster.userProcess.Send(fill); }

    // The application server answers the service with this XML inside the
    // service's element, after a delay of the test clock.
    void Service(const std::string& service, const std::string& innerXml, uint32_t delayMs = 0) {
        cluster.services[service] = [service, innerXml, delayMs](const fakecluster::AppRequest&) {
            return fakecluster::Xml(testappserver::Answer(service, innerXml), delayMs);
        };
    }
    // The service is never answered.
    void Silent(const std::string& service) {
        cluster.services[service] = [](const fakecluster::AppRequest&) { return fakecluster::Silent(); };
    }

    // The exported texts of the requests on the information node, in the
    // order they came; with an item, only the packets that hold it.
    std::vector<std::string> Requests(const std::string& item = "") {
        std::vector<std::string> found;
        fakecluster::InfoPeer* peer = cluster.userProcess.Peer();
        if (!peer) return found;
        for (const std::string& text : peer->requests) {
            if (item.empty() || Holds(text, item)) found.push_back(text);
        }
        return found;
    }
    // The first item of each request packet, in the order they came.
    std::vector<std::string> RequestItems() {
        std::vector<std::string> items;
        for (const std::string& text : Requests()) {
            CNDRX request;
            request.Import(text.c_str());
            items.push_back(request.FirstItem() && request.GetKeyword() ? request.GetKeyword() : "");
        }
        return items;
    }
    std::vector<fakecluster::AppRequest> ServiceRequests(const std::string& service) const {
        return cluster.appServer->RequestsFor(service);
    }

    // The client's start-up parameters point at the back office (as the
    // casino's file map names its servers).
    void NameServers() {
        common::InitParams& params = common::InitParams::Instance();
        params.mainServerHosts = node_;
        params.mainServerPort = cluster.CommPort();
        params.appServerHosts = node_;
        params.appServerPort = cluster.AppServerPort();
        // One pair to test: the node, reached without the proxy.
        params.proxyConfig = common::ProxyConfig();
        params.proxyConfig.SetMainServerProxy(false, false, "127.0.0.1", cluster.ProxyPort(), false);
    }
    // The start-up parameters name the back office, and the connection is
    // asked to connect.
    void Connect() {
        NameServers();
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectRemote"));
    }
    // One frame of every process of the back office.
    void Step() { cluster.Step(); }

    fakecluster::Cluster cluster;

private:
    const std::string node_;

    static bool Holds(const std::string& text, const std::string& item) {
        CNDRX request;
        request.Import(text.c_str());
        request.RestartMode(1);
        return request.FindItem(item.c_str()) != 0;
    }
    bool Serve(CNDRX& request, CNDRX& reply) {
        std::string text;
        request.ExportText(text);
        request.RestartMode(1);
        for (const std::string& item : order_) {
            request.FirstItem();
            if (!request.FindItem(item.c_str())) continue;
            auto held = held_.find(item);
            if (held != held_.end()) {
                held->second.push_back(text);
                return false;
            }
            auto answer = replies_.find(item);
            if (answer == replies_.end() || !answer->second) return false;
            request.FirstItem();
            answer->second(request, reply);
            return true;
        }
        return false;
    }

    std::vector<std::string> order_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, std::vector<std::string>> held_;
};

}  // namespace backoffice
