// common::Connection: the test of the cluster nodes, from InitRemote to the
// node whose application server allows the log-in.
#include <new>
#include <utility>
#include <vector>

#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/connection/serveranswers.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverconnectinfo.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace common {
namespace {

// Finds a server node that will take the player by keeping several questions open at once.
// InitRemote builds the list of pairs and sends the first question; ChooseClusterNode, run by
// Tick, polls the open ones, drops pairs that fail or refuse, and has TestNextClusterNode open
// another when the last start is old enough. Pairs with a request form the front of the list and
// untested ones the rest, an order the polling loop relies on. The first pair found to allow the
// log-in goes to ChooseNode, which keeps its request, clears the list and picks the next state.
ZR_MODULE_LOG(Logger, "common.connection")

}  // namespace

bool Connection::InitRemote(const std::string& serverHosts, int serverPort, const std::string& /*appServerHosts*/,
                            int appServerPort, ProxyConfig proxyConfig) {
    Release(true);
    // A new attempt: the error of an earlier one does not count for it.
    SetErrorType(ERROR_NONE);
    m_proxySettings = proxyConfig.GetMainServerConfig();
    const std::vector<std::string> proxies = connection::SplitHostList(m_proxySettings.host);
    const std::vector<std::string> servers = connection::SplitHostList(serverHosts);
    // Both lists must hold a host, since a pair takes one from each; useProxy is not consulted.
    if (proxies.empty() || servers.empty()) return Logger().Error("No proxy or server hosts");

    std::vector<std::pair<std::string, std::string>> pairs;  // proxy, server
    for (const std::string& proxy : proxies) {
        for (const std::string& server : servers) {
            Logger().Debug("Cluster node to test: server %s with proxy %s", server.c_str(), proxy.c_str());
            pairs.emplace_back(proxy, server);
        }
    }
    // A Fisher-Yates shuffle: position i swaps with one of 0 to i, itself included. The % bound
    // keeps the index in that range whatever xRandForFun returns.
    for (size_t i = 1; i < pairs.size(); ++i) {
        const unsigned long bound = static_cast<unsigned long>(i + 1);
        std::swap(pairs[i], pairs[xRandForFun(bound) % bound]);
    }
    // Every pair twice, the second round after the first.
    for (int round = 0; round < 2; ++round) {
        // Two proxies and three servers give 6 pairs and so 12 entries, with each pair's second
        // entry 6 places after its first.
        for (const auto& pair : pairs) m_clusterNodes.push_back(ClusterNode{pair.first, pair.second, nullptr});
    }

    m_serverPort = serverPort;
    m_appServerPort = appServerPort;
    TestNextClusterNode();
    if (m_clusterNodes.empty()) return Logger().Error("Failed to active testing of any cluster nodes");
    m_states.SetState(&Connection::ChooseClusterNode);
    return true;
}

void Connection::TestNextClusterNode() {
    // Set even if no test can be started, so the wait of kRetestMs holds before the list is tried
    // again.
    m_lastTestStarted = ::Tick(true);
    for (auto node = m_clusterNodes.begin(); node != m_clusterNodes.end();) {
        if (node->request) {
            ++node;
            continue;
        }
        const char* server = node->serverHost.c_str();
        const char* proxy = node->proxyHost.c_str();
        Logger().Info("Testing connection to server %s with proxy %s", server, proxy);
        AppServerConnectInfo info;
        info.SetHost(server);
        info.SetPort(static_cast<unsigned long>(m_appServerPort));
        info.SetSSL(m_proxySettings.secure);
        info.SetCompress(true);
        info.SetProxyHost(proxy, m_proxySettings.compress);
        info.SetProxyPort(static_cast<unsigned long>(m_proxySettings.port));

        std::unique_ptr<AppServerRequest> request(new (std::nothrow) AppServerRequest);
        bool started = false;
        if (!request) {
            Logger().Error("TestNextClusterNode: memory allocation failed");
        } else if (!request->Init(info)) {
            Logger().Error("TestNextClusterNode: AppServerRequest::Init() failed");
        } else {
            zr::xml::ParamIO document(":");
            document.write(kAllowLoginService, std::string("hello"));
            started = request->Ask(document, nullptr, false);
            if (!started) Logger().Error("TestNextClusterNode: Ask() failed for AllowLogin request");
        }
        if (started) {
            node->request = std::move(request);
            // Only a question really sent moves this clock. With 4 entries and no answers, the
            // questions go out at about 0, 3, 6 and 9 s, and ChooseClusterNode gives up at about
            // 39 s.
            m_lastTestSent = ::Tick(true);
            return;
        }
        request.reset();
        // server and proxy point into the list entry, so they are logged before erase destroys it.
        Logger().Info("Skipping testing server %s with proxy %s because of errors", server, proxy);
        node = m_clusterNodes.erase(node);
    }
}

bool Connection::ChooseClusterNode() {
    if (m_lastTestSent.Timeout(kAnswerTimeoutMs)) {
        m_states.SetState(&Connection::Idle);
        return Logger().Error("Timeout waiting for answer from any node, giving up connecting to the casino cluster");
    }
    for (auto node = m_clusterNodes.begin(); node != m_clusterNodes.end();) {
        if (!node->request) {
            // TestNextClusterNode may erase entries, this one too, so the iterator is not used
            // afterwards and the loop ends. What follows an entry without a request is untested as
            // well, so nothing is left to poll.
            if (m_lastTestStarted.Timeout(kRetestMs)) TestNextClusterNode();
            break;
        }
        AppServerCommData answer;
        // Earlier questions stay open while newer ones run, so a slow node can still win; if
        // several have answered, the one nearest the front is taken.
        const AppServerRequest::E_ASK_RESULT result = node->request->AskTicker(kAllowLoginService, &answer, false);
        if (result == AppServerRequest::ASK_RESULT_WORKING) {
            ++node;
            continue;
        }
        const char* server = node->serverHost.c_str();
        const char* proxy = node->proxyHost.c_str();
        if (result == AppServerRequest::ASK_RESULT_DONE) {
            int32_t serverType = 0;
            switch (connection::EvaluateAllowLogin(answer, serverType)) {
            case connection::AllowLoginAnswer::Allowed: return ChooseNode(node, serverType);
            case connection::AllowLoginAnswer::NoXml: Logger().Error("Didn't get any XML response"); break;
            case connection::AllowLoginAnswer::Incomplete: Logger().Error("Didn't get ok AllowLogin response"); break;
            case connection::AllowLoginAnswer::Refused:
                Logger().Debug("Not allowed to login to node %s with proxy %s, skipping it", server, proxy);
                break;
            }
        }
        Logger().Error("Giving up on %s with proxy %s", server, proxy);
        node = m_clusterNodes.erase(node);
    }
    if (!m_clusterNodes.empty()) return true;
    m_states.SetState(&Connection::Idle);
    return Logger().Error("No response from any node, failed connecting to the casino cluster");
}

bool Connection::ChooseNode(std::list<ClusterNode>::iterator chosen, int32_t serverType) {
    Logger().Info("Allowed to login to node %s with proxy %s (server type %d)", chosen->serverHost.c_str(),
                  chosen->proxyHost.c_str(), static_cast<int>(serverType));
    m_serverType = serverType;
    m_serverHost = chosen->serverHost;
    // Replaces the host list, such as "p1+p2", by the one host that worked, so the later comm
    // connections go through the same proxy.
    m_proxySettings.host = chosen->proxyHost;
    // Moved out before clear destroys the entries; chosen is invalid from there on, and
    // ChooseClusterNode returns without touching the list again.
    m_appServerRequest = std::move(chosen->request);
    m_connectedToAppServer = true;
    m_clusterNodes.clear();
    Announce("Connection.ConnectedToAppServer");
    if (!m_connectToMainServer) {
        m_states.SetState(&Connection::Idle);
        return true;
    }
    switch (m_serverType) {
    case 1: m_states.SetState(&Connection::ConnectToMainServer); return true;
    case 2: m_states.SetState(&Connection::ConnectToUserhandler); return true;
    default: return Logger().Error("Unknown server type: %d", static_cast<int>(serverType));
    }
}

}  // namespace common
