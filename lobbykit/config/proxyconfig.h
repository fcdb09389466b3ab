#pragma once
// common::ProxyConfig: how the client reaches its servers through proxies,
// one record each for the main server, the user process and the
// application server. Filled from the entries "ServerProxy", "UpProxy" and
// "ASProxy" of the command-line block, from a message's arguments or by
// the setters; written into a message for other parts of the client.
//
// An entry's values: use proxy (flag), secure (flag: the link to the proxy
// is encrypted), host, port, compress (flag; when missing, the
// configuration's DEFAULT_PROXY_COMPRESS):
//
//   ([ServerProxy=1,0,proxy.example,8080,1;ASProxy=0,0,,0])
//
// Ports reach the connection as 16 bits: a port outside 1 ... 65535 from
// the command line or a message is logged and leaves the record's port;
// only a record that uses no proxy takes 0, its "no port".
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/config/cmdlineparser.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API ProxyConfig : public CmdLineParser {
public:
    struct LOBBYKIT_API Settings {
        Settings() = default;
        Settings(const Settings&) = default;
        Settings& operator=(const Settings&) = default;
        virtual ~Settings() = default;

        bool useProxy = false;  // the comm connection goes through the proxy
        bool secure = false;    // the link to the proxy is encrypted
        // One proxy host; in the main-server record a list of host names
        // separated by blanks or '+'.
        std::string host;
        long port = 0;
        bool compress = false;  // the link to the proxy is compressed
    };

    ProxyConfig() = default;
    ProxyConfig(const ProxyConfig&) = default;
    ProxyConfig& operator=(const ProxyConfig&) = default;
    virtual ~ProxyConfig() = default;

    // Reads the three entries of the command-line block (see GetConfig);
    // false only for a null text, which changes nothing.
    bool Parse(const char* commandLine);

    // The main-server record also serves the user-process connections and
    // the cluster test; the other two are kept for their users.
    const Settings& GetMainServerConfig() const { return m_mainServer; }
    const Settings& GetUserProcessConfig() const { return m_userProcess; }
    const Settings& GetAppServerConfig() const { return m_appServer; }

    // Replace all five fields of a record.
    void SetMainServerProxy(bool useProxy, bool secure, std::string host, int port, bool compress);
    void SetUserProcessProxy(bool useProxy, bool secure, std::string host, int port, bool compress);
    void SetAppServerProxy(bool useProxy, bool secure, std::string host, int port, bool compress);

    // Reads the main-server, user-process and application-server records
    // from consecutive arguments from `index` on, five each: use proxy and
    // secure (an integer, 1 for true), host, port (decimal), compress (only
    // when an argument is left, else DEFAULT_PROXY_COMPRESS). `index` moves
    // on by one for every argument read; a value past the end stays.
    void ReadArguments(const msgcoord::Message::ArgumentList& arguments, int& index);
    // Appends the three records as fifteen arguments: flags "1" or "0",
    // host, port in decimal.
    void WriteArguments(msgcoord::Message& message) const;

private:
    // Values 0 to 4 of the entry into the record. The first missing value
    // of 0 to 3 ends the reading (the values read so far stay); a missing
    // compress flag takes the default with a warning. Always true.
    bool GetConfig(const char* commandLine, const char* name, Settings& settings);

    Settings m_mainServer;   // "ServerProxy"
    Settings m_userProcess;  // "UpProxy"
    Settings m_appServer;    // "ASProxy"
};

} // namespace common
