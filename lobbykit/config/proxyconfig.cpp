/*
 * Keeps three proxy records and moves them between the command line, message arguments and
 * callers. Parse reads each entry through GetConfig, while ReadArguments and WriteArguments share
 * one layout, the same five fields and record order, so a change to one needs the same change in
 * the other. Both readers set the use-proxy flag before they judge the port, because TakesPort
 * depends on it.
 */
#include "lobbykit/config/proxyconfig.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "basekit/foundation/logging/log.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/portrange.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.proxyconfig")

void Set(ProxyConfig::Settings& settings, bool useProxy, bool secure, std::string host, int port, bool compress) {
    settings.useProxy = useProxy;
    settings.secure = secure;
    settings.host = std::move(host);
    settings.port = port;
    settings.compress = compress;
}

// A whole decimal number at the start of the text; 0 when there is none.
long Number(const std::string& text) {
    // strtol sets errno on overflow but never clears it, so an old ERANGE would turn a good number
    // into 0.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // An overflow counts as no number: a flag then reads as false, and a port of 0 suits only a
    // record without a proxy.
    return errno == ERANGE ? 0 : value;
}

// Whether the record takes the port: one of 1 ... 65535, or 0 ("no port")
// in a record that uses no proxy.
bool TakesPort(const ProxyConfig::Settings& settings, long port) {
    return IsPort(port) || (port == 0 && !settings.useProxy);
}

} // namespace

bool ProxyConfig::Parse(const char* commandLine) {
    if (!commandLine) return false;
    // GetConfig returns true even for a missing entry, so one absent entry does not keep the
    // others from being read.
    GetConfig(commandLine, "ServerProxy", m_mainServer);
    GetConfig(commandLine, "UpProxy", m_userProcess);
    GetConfig(commandLine, "ASProxy", m_appServer);
    return true;
}

bool ProxyConfig::GetConfig(const char* commandLine, const char* name, Settings& settings) {
    if (!ConfigGetBool(commandLine, name, 0, settings.useProxy)) return true;
    if (!ConfigGetBool(commandLine, name, 1, settings.secure)) return true;
    std::string host;
    if (!ConfigGetString(commandLine, name, 2, host)) return true;
    settings.host = host;
    long port;
    if (!ConfigGetLong(commandLine, name, 3, port)) return true;
    // In "ASProxy=0,0,,0" the flag read above is off, so port 0 is stored; with the flag on, 0
    // would be logged and the old port kept.
    if (TakesPort(settings, port)) {
        settings.port = port;
    } else {
        Logger().Error("ProxyConfig::GetConfig: %s: port %ld is not between 1 and 65535, keeping %ld", name, port,
                       settings.port);
    }
    if (!ConfigGetBool(commandLine, name, 4, settings.compress)) {
        settings.compress = ConfigMainXrs::Instance().GetDefaultProxyCompress();
        Logger().Warning("ProxyConfig::GetConfig: ServerProxyCompressFlag missing, using default value:%lu\n",
                         static_cast<unsigned long>(settings.compress));
    }
    Logger().Info("ProxyConfig::GetConfig: %s: use proxy %d, secure %d, host \"%s\", port %ld, compress %d", name,
                  settings.useProxy, settings.secure, settings.host.c_str(), settings.port, settings.compress);
    return true;
}

void ProxyConfig::SetMainServerProxy(bool useProxy, bool secure, std::string host, int port, bool compress) {
    Set(m_mainServer, useProxy, secure, std::move(host), port, compress);
}

void ProxyConfig::SetUserProcessProxy(bool useProxy, bool secure, std::string host, int port, bool compress) {
    Set(m_userProcess, useProxy, secure, std::move(host), port, compress);
}

void ProxyConfig::SetAppServerProxy(bool useProxy, bool secure, std::string host, int port, bool compress) {
    Set(m_appServer, useProxy, secure, std::move(host), port, compress);
}

void ProxyConfig::ReadArguments(const msgcoord::Message::ArgumentList& arguments, int& index) {
    // Past the end, next leaves both its output and index alone, so a short list stops index at
    // the argument count.
    auto next = [&](std::string& out) {
        if (index < 0 || static_cast<size_t>(index) >= arguments.size()) return false;
        out = arguments[static_cast<size_t>(index++)];
        return true;
    };
    for (Settings* settings : {&m_mainServer, &m_userProcess, &m_appServer}) {
        std::string text;
        if (next(text)) settings->useProxy = Number(text) == 1;
        if (next(text)) settings->secure = Number(text) == 1;
        if (next(text)) settings->host = text;
        if (next(text)) {
            const long port = Number(text);
            if (TakesPort(*settings, port)) {
                settings->port = port;
            } else {
                Logger().Error("ProxyConfig::ReadArguments: port \"%s\" is not between 1 and 65535, keeping %ld",
                               text.c_str(), settings->port);
            }
        }
        if (next(text)) {
            settings->compress = Number(text) == 1;
        } else {
            // Unlike the other fields, compress does not keep its old value when arguments run
            // out. With seven left, the main server takes five, the user process takes two flags
            // and the default compress, and the application server gets only that default.
            settings->compress = ConfigMainXrs::Instance().GetDefaultProxyCompress();
        }
    }
}

void ProxyConfig::WriteArguments(msgcoord::Message& message) const {
    for (const Settings* settings : {&m_mainServer, &m_userProcess, &m_appServer}) {
        // Flags go out as "1" and "0" because ReadArguments takes only the number 1 as true.
        message.AddArgument(settings->useProxy ? "1" : "0");
        message.AddArgument(settings->secure ? "1" : "0");
        message.AddArgument(settings->host);
        message.AddArgument(settings->port);
        message.AddArgument(settings->compress ? "1" : "0");
    }
}

} // namespace common
