#pragma once
// CFilemapClient asks the casino's application servers where this
// installation's servers are and whether its server module list is current.
// ".\xrs\filemap.xrs" lists the candidate application servers per product;
// "id.xrs" names this product. Request asks the candidates of the product in
// turn with "APPMODFilemap.GetInfo" (only over TLS, since the answer decides
// which code gets installed) and keeps the first usable answer: the main
// server, the application-server connection, the proxy configuration string
// and, when the server's list differs, a new "srvmap.lst".
//
// Request runs the application frame while it waits and can be cancelled (F11
// held, the quit request, CancelRequest). Nothing dispatched during a request
// may destroy the client; Init and Exit refuse to run during one.
#include <cstdint>
#include <string>

#include "basekit/foundation/containers/llist.h"
#include "wirekit/appserver/appserverconnectinfo.h"
#include "common/export.h"

// Receives the progress of a request: milliseconds done and allowed.
class COMMON_API CFilemapClientProgress {
public:
    virtual void Progress(unsigned long done, unsigned long total) = 0;
    virtual ~CFilemapClientProgress() = default;
};

class COMMON_API CFilemapClient {
public:
    static constexpr const char* kFilemapFile = ".\\xrs\\filemap.xrs";
    static constexpr const char* kIdFile = "id.xrs";
    static constexpr const char* kServerMapFile = "srvmap.lst";

    // A candidate application server and the name it is asked about.
    class CFilemapServerConnectInfo : public AppServerConnectInfo {
    public:
        CFilemapServerConnectInfo() = default;
        CFilemapServerConnectInfo(const CFilemapServerConnectInfo& other);
        CFilemapServerConnectInfo& operator=(const CFilemapServerConnectInfo& other);
        ~CFilemapServerConnectInfo() override;

        void SetGameServerName(const char* name) { m_gameServerName = name ? name : ""; }
        const char* GetGameServerName() const { return m_gameServerName.c_str(); }

    private:
        std::string m_gameServerName;
    };

    CFilemapClient();
    virtual ~CFilemapClient();
    // The client owns its server entries: it is not copied.
    CFilemapClient(const CFilemapClient&) = delete;
    CFilemapClient& operator=(const CFilemapClient&) = delete;

    // Reads the resource files and builds the server list; 1 on success, also
    // when no server belongs to this product.
    virtual int Init();
    // Asks the servers in turn; 1 when one gave a usable answer. progress may
    // be null; defaultCompress stands for compressed flags the answer lacks.
    virtual int Request(CFilemapClientProgress* progress, int defaultCompress);
    // Deletes the server entries and the error text; 1.
    int Exit();

    void CancelRequest() { canceled = 1; }
    int Canceled() const { return canceled; }
    const char* GetMainHost() const { return mainHost.c_str(); }
    unsigned long GetMainPort() const { return mainPort; }
    const char* GetProxyConfig() const { return proxyConfig.c_str(); }
    const char* GetErrorMessage() const { return errorMessage.c_str(); }
    const char* GetProductId() const { return productId.c_str(); }
    AppServerConnectInfo* GetAppserverConnectInfo() { return &appServer; }
    // The CRC-32 of "srvmap.lst" as Init last found it; 0 without the file.
    uint32_t GetServerMapCrc() const { return srvmapCrc; }
    // The text "ErrorCommunication" of the resource file (null before Init).
    const char* GetCommunicationError() const { return communicationError; }

    // The largest server module list an answer may expand to (also for the
    // lobby's file-map client).
    static void SetMaxListSize(unsigned long bytes);
    static unsigned long GetMaxListSize();

private:
    enum class Outcome { kSuccess, kNext, kStop };

    int ReadServers(class CResData& resource);
    // Asks one server and takes its answer.
    Outcome Ask(CFilemapServerConnectInfo& entry, CFilemapClientProgress* progress, int defaultCompress);
    Outcome TakeServerMap(const unsigned char* raw, unsigned long rawSize);
    bool CancelWanted() const;

    uint32_t srvmapCrc;
    CLList servers;  // of CFilemapServerConnectInfo*, owned
    char* communicationError;
    AppServerConnectInfo appServer;
    std::string mainHost;
    uint32_t mainPort;
    std::string proxyConfig;
    std::string errorMessage;
    std::string productId;
    int canceled;
    bool requesting_ = false;
};
