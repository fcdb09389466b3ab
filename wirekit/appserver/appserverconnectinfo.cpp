/*
 * Holds the connection settings and turns a host list into one concrete host. The setters store a
 * list and pick an entry at once, and CreateNewHost and CreateNewProxyHost pick again from the
 * stored list, which is how the socket transport may reach another server on each attempt. List
 * and current host are separate texts, so a failed pick keeps the list but leaves no current host.
 * Copying goes through the same setters and therefore picks anew.
 */
#include "wirekit/appserver/appserverconnectinfo.h"

#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/formats/xstring.h"
#include "wirekit/http/httpmessage.h"

namespace {

ZR_MODULE_LOG(Logger, "com.appservercomconnectinfo")

std::unique_ptr<char[]> Copy(const char* text) {
    // Null stays null, while an empty text becomes an empty copy; the setters refuse both through
    // xStrHasContent.
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), text, n + 1);
    return copy;
}

const char* OrNA(const char* text) { return text ? text : "N/A"; }

} // namespace

AppServerConnectInfo::AppServerConnectInfo() { Constructor(); }

// The defaults must come first: the assignment stops early when the other object has no host, and
// the numbers and switches would otherwise be left unset.
AppServerConnectInfo::AppServerConnectInfo(const AppServerConnectInfo& other) {
    Constructor();
    *this = other;
}

AppServerConnectInfo::~AppServerConnectInfo() {
    if (!Exit()) Logger().Error("AppServerConnectInfo::~AppServerConnectInfo: Exit call failed.");
}

// The header gives the numbers and switches no initial values, so each constructor has to run
// this. The time-outs and the queue age are in milliseconds: 30000 is half a minute.
void AppServerConnectInfo::Constructor() {
    m_pszHost.reset();
    m_currentHost.reset();
    m_ulPort = 0;
    m_pszProxyHost.reset();
    m_currentProxyHost.reset();
    m_bCompressProxy = false;
    m_ulProxyPort = 0;
    m_pszDBChunkName.reset();
    m_ulConnectTimeout = 30000;
    m_ulSendTimeout = 30000;
    m_ulReceiveTimeout = 30000;
    m_ulReceiveQueueMaxAge = 5000;
    m_ulRetries = 3;
    m_bSendHTTP = false;
    m_bHTTPKeepAlive = true;
    m_bSSL = false;
    m_bPermConn = true;
    m_bCompress = false;
    m_bRuntimeInfo = false;
}

// A failed host leaves the old port, proxy and switches in place but no stored host list. The
// caller gets no result to test and has to look at GetHost.
AppServerConnectInfo& AppServerConnectInfo::operator=(const AppServerConnectInfo& other) {
    if (!SetHost(other.GetHost())) {
        Logger().Error("operator=: Failed to set host.");
        return *this;
    }
    m_ulPort = other.m_ulPort;
    // The result is ignored, since settings without a proxy are valid; the same holds for the
    // chunk name below.
    SetProxyHost(other.GetProxyHost(), other.m_bCompressProxy);
    m_ulProxyPort = other.m_ulProxyPort;
    SetDBChunkName(other.GetDBChunkName());
    m_ulConnectTimeout = other.m_ulConnectTimeout;
    m_ulSendTimeout = other.m_ulSendTimeout;
    m_ulReceiveTimeout = other.m_ulReceiveTimeout;
    m_ulReceiveQueueMaxAge = other.m_ulReceiveQueueMaxAge;
    m_ulRetries = other.m_ulRetries;
    m_bSendHTTP = other.m_bSendHTTP;
    m_bHTTPKeepAlive = other.m_bHTTPKeepAlive;
    m_bSSL = other.m_bSSL;
    m_bPermConn = other.m_bPermConn;
    m_bCompress = other.m_bCompress;
    m_bRuntimeInfo = other.m_bRuntimeInfo;
    return *this;
}

bool AppServerConnectInfo::Exit() {
    m_pszHost.reset();
    m_currentHost.reset();
    m_pszProxyHost.reset();
    m_currentProxyHost.reset();
    m_pszDBChunkName.reset();
    return true;
}

// Exit also frees the proxy and chunk names, so set those after Init. It runs before host is read,
// so host must not point to this object's own text.
bool AppServerConnectInfo::Init(const char* host, unsigned long port) {
    if (!Exit()) return Logger().Error("AppServerConnectInfo::Init: Exit call failed.");
    if (!SetHost(host)) return Logger().Error("AppServerConnectInfo::Init: Error assigning host.");
    SetPort(port);
    return true;
}

bool AppServerConnectInfo::PickHost(const char* list, Text& current) {
    current.reset();
    std::vector<std::string> hosts;
    MakeIpList(list, hosts);
    if (hosts.empty()) return false;
    // The empty list had to be ruled out first, as the remainder by zero is undefined. With three
    // hosts and a random value of 7, 7 % 3 is 1 and the second host is taken.
    current = Copy(hosts[xRandForFun() % hosts.size()].c_str());
    return true;
}

// The new text is copied before the old one is freed, so that a setter may
// be given the object's own text (as assignment to itself does).
bool AppServerConnectInfo::SetHost(const char* list) {
    Text copy = Copy(list);
    m_pszHost.reset();
    if (!xStrHasContent(copy.get())) return Logger().Error("AppServerConnectInfo::SetHost: No content.");
    m_pszHost = std::move(copy);
    return PickHost(m_pszHost.get(), m_currentHost);
}

// Unlike a refused SetHost, a failure here leaves the current host null, so an outdated pick is
// not used again.
bool AppServerConnectInfo::CreateNewHost() {
    m_currentHost.reset();
    return m_pszHost && PickHost(m_pszHost.get(), m_currentHost);
}

bool AppServerConnectInfo::SetProxyHost(const char* list, bool compressProxy) {
    Text copy = Copy(list);
    m_pszProxyHost.reset();
    m_bCompressProxy = compressProxy;
    // Without content the proxy list is gone, but the last picked proxy host stays until
    // CreateNewProxyHost clears it. The list therefore decides whether a proxy is in use.
    if (!xStrHasContent(copy.get())) return false;
    m_pszProxyHost = std::move(copy);
    return PickHost(m_pszProxyHost.get(), m_currentProxyHost);
}

bool AppServerConnectInfo::CreateNewProxyHost() {
    m_currentProxyHost.reset();
    return m_pszProxyHost && PickHost(m_pszProxyHost.get(), m_currentProxyHost);
}

bool AppServerConnectInfo::SetDBChunkName(const char* name) {
    Text copy = Copy(name);
    m_pszDBChunkName.reset();
    if (!xStrHasContent(copy.get())) return false;
    m_pszDBChunkName = std::move(copy);
    return true;
}

// Logs the stored lists, not the hosts currently picked from them.
void AppServerConnectInfo::StateDump() const {
    const zr::log::Log& log = Logger();
    log.Info("AppServerConnectInfo::m_pszHost: %s", OrNA(GetHost()));
    log.Info("AppServerConnectInfo::m_ulPort: %lu", GetPort());
    log.Info("AppServerConnectInfo::m_pszProxyHost: %s", OrNA(GetProxyHost()));
    log.Info("AppServerConnectInfo::m_bCompressProxy: %u", static_cast<unsigned>(m_bCompressProxy));
    log.Info("AppServerConnectInfo::m_ulProxyPort: %lu", GetProxyPort());
    log.Info("AppServerConnectInfo::m_pszDBChunkName: %s", OrNA(GetDBChunkName()));
    log.Info("AppServerConnectInfo::m_ulConnectTimeout: %lu", GetConnectTimeout());
    log.Info("AppServerConnectInfo::m_ulSendTimeout: %lu", GetSendTimeout());
    log.Info("AppServerConnectInfo::m_ulReceiveTimeout: %lu", GetReceiveTimeout());
    log.Info("AppServerConnectInfo::m_ulReceiveQueueMaxAge: %lu", GetReceiveQueueMaxAge());
    log.Info("AppServerConnectInfo::m_ulRetries: %lu", GetRetries());
    log.Info("AppServerConnectInfo::m_bSendHTTP: %u", static_cast<unsigned>(m_bSendHTTP));
    log.Info("AppServerConnectInfo::m_bHTTPKeepAlive: %u", static_cast<unsigned>(m_bHTTPKeepAlive));
    log.Info("AppServerConnectInfo::m_bSSL: %u", static_cast<unsigned>(m_bSSL));
    log.Info("AppServerConnectInfo::m_bPermConn: %u", static_cast<unsigned>(m_bPermConn));
    log.Info("AppServerConnectInfo::m_bCompress: %u", static_cast<unsigned>(m_bCompress));
    log.Info("AppServerConnectInfo::m_bRuntimeInfo: %u", static_cast<unsigned>(m_bRuntimeInfo));
}
