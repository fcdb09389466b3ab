#pragma once
// Where and how an application-server request connects: the server's host
// list and the host picked from it, the port, an optional proxy, the
// time-outs, the retries and the switches of the exchange.
#include <cstdint>
#include <memory>

#include "wirekit/export.h"

class WIREKIT_API AppServerConnectInfo {
public:
    AppServerConnectInfo();
    // Defaults, then operator=.
    AppServerConnectInfo(const AppServerConnectInfo& other);
    // Takes the other's host list and picks a host from it afresh (so a copy
    // may choose another entry); only when that succeeds is the rest copied.
    AppServerConnectInfo& operator=(const AppServerConnectInfo& other);
    virtual ~AppServerConnectInfo();

    // Frees the texts; numbers and switches keep their values. Always true.
    bool Exit();
    bool Init(const char* host, unsigned long port);

    // Keeps the list ("host:10.0.0.1..3" and so on, see MakeIpList) and picks
    // one entry at random as the current host. The old list is freed first;
    // a list without content fails and leaves the current host as it was.
    bool SetHost(const char* list);
    // Picks a new current host from the stored list.
    bool CreateNewHost();
    bool SetProxyHost(const char* list, bool compressProxy);
    bool CreateNewProxyHost();
    // False (and no name) for a null or empty text.
    bool SetDBChunkName(const char* name);

    const char* GetHost() const { return m_pszHost.get(); }
    const char* GetCurrentHost() const { return m_currentHost.get(); }
    unsigned long GetPort() const { return m_ulPort; }
    const char* GetProxyHost() const { return m_pszProxyHost.get(); }
    const char* GetCurrentProxyHost() const { return m_currentProxyHost.get(); }
    bool GetCompressProxy() const { return m_bCompressProxy; }
    unsigned long GetProxyPort() const { return m_ulProxyPort; }
    const char* GetDBChunkName() const { return m_pszDBChunkName.get(); }
    unsigned long GetConnectTimeout() const { return m_ulConnectTimeout; }
    unsigned long GetSendTimeout() const { return m_ulSendTimeout; }
    unsigned long GetReceiveTimeout() const { return m_ulReceiveTimeout; }
    unsigned long GetReceiveQueueMaxAge() const { return m_ulReceiveQueueMaxAge; }
    unsigned long GetRetries() const { return m_ulRetries; }
    bool GetSendHTTP() const { return m_bSendHTTP; }
    bool GetHTTPKeepAlive() const { return m_bHTTPKeepAlive; }
    bool GetSSL() const { return m_bSSL; }
    bool GetPermConn() const { return m_bPermConn; }
    bool GetCompress() const { return m_bCompress; }
    bool GetRuntimeInfo() const { return m_bRuntimeInfo; }

    // The numbers are 32-bit values; the setters keep their low 32 bits.
    void SetPort(unsigned long port) { m_ulPort = static_cast<uint32_t>(port); }
    void SetProxyPort(unsigned long port) { m_ulProxyPort = static_cast<uint32_t>(port); }
    void SetConnectTimeout(unsigned long ms) { m_ulConnectTimeout = static_cast<uint32_t>(ms); }
    void SetSendTimeout(unsigned long ms) { m_ulSendTimeout = static_cast<uint32_t>(ms); }
    void SetReceiveTimeout(unsigned long ms) { m_ulReceiveTimeout = static_cast<uint32_t>(ms); }
    void SetReceiveQueueMaxAge(unsigned long ms) { m_ulReceiveQueueMaxAge = static_cast<uint32_t>(ms); }
    void SetRetries(unsigned long retries) { m_ulRetries = static_cast<uint32_t>(retries); }
    void SetSendHTTP(bool on) { m_bSendHTTP = on; }
    void SetHTTPKeepAlive(bool on) { m_bHTTPKeepAlive = on; }
    void SetSSL(bool on) { m_bSSL = on; }
    void SetPermConn(bool on) { m_bPermConn = on; }
    void SetCompress(bool on) { m_bCompress = on; }
    void SetRuntimeInfo(bool on) { m_bRuntimeInfo = on; }

    void StateDump() const;

private:
    using Text = std::unique_ptr<char[]>;

    void Constructor();
    // A random entry of the expanded list as the current host; false when
    // the list expands to nothing.
    static bool PickHost(const char* list, Text& current);

    Text m_pszHost;
    Text m_currentHost;
    uint32_t m_ulPort;
    Text m_pszProxyHost;
    Text m_currentProxyHost;
    bool m_bCompressProxy;
    uint32_t m_ulProxyPort;
    Text m_pszDBChunkName;
    uint32_t m_ulConnectTimeout;
    uint32_t m_ulSendTimeout;
    uint32_t m_ulReceiveTimeout;
    uint32_t m_ulReceiveQueueMaxAge;
    uint32_t m_ulRetries;
    bool m_bSendHTTP;
    bool m_bHTTPKeepAlive;
    bool m_bSSL;
    bool m_bPermConn;
    bool m_bCompress;
    bool m_bRuntimeInfo;
};
