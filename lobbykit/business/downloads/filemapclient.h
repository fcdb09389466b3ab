#pragma once
// common::FilemapClient: the task that, before anything else talks to the
// casino, asks one of the configured filemap servers where everything is:
// the main server, the application server, the proxies of the three
// connections, the player-message server and the current server map
// ("srvmap.lst"). What it learns goes into common::InitParams, from which
// the installer and the lobby core set up the connection.
//
// "xrs/config_filemap.xrs" lists the filemap servers:
//
//   { = Servers
//     Server = Casino, files.example, 443, TRUE, FALSE, "", 0, FALSE
//   }
//
// (name sent as "Name", host list, port, TLS, use a proxy, proxy host,
// proxy port, compress the proxy link). The answer decides which servers
// and which module list the client trusts: a server without TLS is skipped
// with a warning, and TLS always verifies the server's certificate.
//
// The message "FilemapClient.Request" starts a round at the first server;
// the servers are asked one after the other, each polled every 100 ms, and
// the round ends with exactly one of "FilemapClient.Success" ("TRUE"; or
// "FALSE" at once when InitParams::presetServers is set), "FilemapClient.
// Failed" (the server's error text; no later server is asked) or
// "UnableToConnect" (no server left). Every poll publishes "FilemapClient.
// Progress" with the milliseconds allowed in all and those used. All
// messages are queued (SendAsync). Every instance answers the request.
//
// Main thread only; the client program's frame must fire the alarms.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "lobbykit/config/proxyconfig.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/task.h"
#include "timer/repeatabletimer.h"
#include "wirekit/appserver/appserverconnectinfo.h"

class AppServerCommData;
class AppServerRequest;

namespace common {

class LOBBYKIT_API FilemapClient : public Task {
public:
    static constexpr const char* kConfigFile = "xrs/config_filemap.xrs";
    static constexpr const char* kServerMapFile = "srvmap.lst";

    // A filemap server and the name the request sends it.
    class LOBBYKIT_API FilemapServerConnectInfo : public AppServerConnectInfo {
    public:
        FilemapServerConnectInfo() = default;
        ~FilemapServerConnectInfo() override;

        std::string name;
    };

    // The process-wide client, made on first use.
    static FilemapClient& Instance();

    // Subscribes to "FilemapClient.Request"; reads and sends nothing.
    FilemapClient();
    // The client owns its server records and its subscription: it is not
    // copied.
    FilemapClient(const FilemapClient&) = delete;
    FilemapClient& operator=(const FilemapClient&) = delete;
    ~FilemapClient() override;

    // Takes the CRC-32 of "srvmap.lst" (kept as it was when there is no
    // such file) and reads the server list from the configuration file;
    // false, logged, when either fails (the list stays empty then).
    bool Init() override;
    // Stops a running request and forgets the servers.
    void Exit();

    const char* GetMainServerIP() const { return m_mainServerHost.c_str(); }
    int GetMainServerPort() const { return m_mainServerPort; }
    const char* GetAppServerIP() const { return m_appServerHost.c_str(); }
    int GetAppServerPort() const { return m_appServerPort; }
    std::string GetMemberNoteServerIP() const { return m_memberNoteHost; }
    int GetMemberNotePort() const { return m_memberNotePort; }
    bool GetMemberNoteCrypt() const { return m_memberNoteCrypt; }
    std::string GetMemberNoteDomain() const { return m_memberNoteDomain; }
    const ProxyConfig& GetProxyConfig() const { return m_proxyConfig; }
    // The error text of the last server that refused.
    const char* GetErrorMessage() const { return m_errorMessage.c_str(); }
    // Always empty: nothing fills it.
    const char* GetProductId() const { return m_productId.c_str(); }

protected:
    void OnRequest(const msgcoord::Message::ArgumentList& arguments);
    // Asks the server under the cursor, or the next one whose request can
    // be sent; "UnableToConnect" when none is left.
    void RequestServer();
    // The answer timer: polls; the next server when this one failed.
    void WaitingForResponse();
    // False when the server failed and the next one is to be asked.
    bool CheckForResponse();
    // Takes a complete answer; false when it is no use.
    bool TakeAnswer(const AppServerCommData& answer);

private:
    friend class FilemapClientTestPeer;

    bool TakeServerMap(const AppServerCommData& answer);
    const FilemapServerConnectInfo* CurrentServer() const;

    std::unique_ptr<AppServerRequest> m_request;
    uint32_t m_serverMapCrc = 0;
    std::vector<std::unique_ptr<FilemapServerConnectInfo>> m_servers;  // in file order
    size_t m_current = 0;  // the server being asked
    std::string m_mainServerHost;
    int m_mainServerPort = 0;
    std::string m_appServerHost;
    int m_appServerPort = 0;
    std::string m_memberNoteHost;
    int m_memberNotePort = 0;
    std::string m_memberNoteDomain;
    bool m_memberNoteCrypt = false;
    ProxyConfig m_proxyConfig;
    std::string m_productId;
    std::string m_errorMessage;
    timer::RepeatableTimer m_answerTimer;
    std::unique_ptr<msgcoord::SubscriptionHookup<FilemapClient>> m_subscription;
};

} // namespace common
