/*
 * Asks a list of servers, one at a time, for the addresses, proxies and server map the client
 * needs, and hands the result to InitParams. Init fills the list; a request message puts the
 * cursor m_current on the first server, and RequestServer sends the question and starts the timer.
 * Each tick runs through WaitingForResponse to CheckForResponse, which passes a finished answer to
 * TakeAnswer. A false result on that path moves the cursor on to the next server. Init has to run
 * before the first request, or there is nobody to ask and the round ends in "UnableToConnect".
 */
#include "lobbykit/business/downloads/filemapclient.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/resources/resdata.h"
#include "common/update/filemapclient.h"
#include "common/update/filemaplog.h"
#include "common/update/listcache.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace common {

namespace {

using filemap::Logger;

// Serves both as the service name given to AskTicker and as the prefix of the keys AnswerReader
// looks up. RequestServer spells the same prefix out in its two writes, so a change here has to be
// made there too.
const char kService[] = "APPMODFilemap.GetInfo";
const char kChunk[] = "Servers";
constexpr unsigned long kPollPeriod = 100;
constexpr unsigned long kConnectTimeout = 8000;
constexpr unsigned long kSendTimeout = 12000;
constexpr unsigned long kReceiveTimeout = 60000;
constexpr long kMaxText = 255;

void Publish(const msgcoord::Message& message) { msgcoord::Coordinator::Instance().SendAsync(message); }

void Publish(const char* name, const std::string& argument) {
    msgcoord::Message message(name);
    message.AddArgument(argument);
    Publish(message);
}

// The values of an answer, each looked up from the start of the document,
// so that the server may send them in any order. A number reads as "%ld"
// reads it in a 32-bit program (blanks, a sign, digits, the rest ignored);
// one that does not, or does not fit, counts as missing.
class AnswerReader {
public:
    explicit AnswerReader(zr::xml::ParamIO& answer) : answer_(answer) {}

    // Puts the service name before the key, so "AH" is looked up as "APPMODFilemap.GetInfo:AH".
    // out is assigned only after a successful read; callers rely on that to keep their defaults.
    bool Text(const char* key, std::string& out) {
        answer_.Restart();
        std::string text;
        if (!answer_.read((std::string(kService) + ":" + key).c_str(), text)) return false;
        out = std::move(text);
        return true;
    }
    // A signed 32-bit number.
    bool Signed(const char* key, long& out) { return Number(key, INT32_MIN, INT32_MAX, out); }
    // An unsigned 32-bit number, kept as the 32-bit program kept it.
    template <typename T>
    bool Unsigned(const char* key, T& out) {
        // Held in 64 bits first, so that the range check sees the value before it is narrowed. In
        // an int, 443 stays 443 and 3000000000 becomes -1294967296; "-1" fails the check and
        // leaves out alone.
        long long value = 0;
        if (!Number(key, 0, UINT32_MAX, value)) return false;
        out = static_cast<T>(static_cast<int32_t>(static_cast<uint32_t>(value)));
        return true;
    }
    bool Flag(const char* key, bool& on) {
        long value = 0;
        if (!Signed(key, value)) return false;
        // A non-zero number switches the flag on, so "2" and "-1" count as true.
        on = value != 0;
        return true;
    }

private:
    template <typename T>
    bool Number(const char* key, long long min, long long max, T& out) {
        std::string text;
        if (!Text(key, text)) return false;
        char* stop = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // reject a good number.
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &stop, 10);
        // stop still at the start means that no digit was found. " 443x" gives 443, "x443" is
        // refused, and a value outside min to max is refused rather than cut.
        if (stop == text.c_str() || errno == ERANGE || value < min || value > max) return false;
        out = static_cast<T>(value);
        return true;
    }

    zr::xml::ParamIO& answer_;
};

// One proxy of the answer: "<prefix>" use, "<crypt>" crypt, "<prefix>H"
// host, "<prefix>P" port, "<prefix>Z" compress; what is absent keeps its
// default.
ProxyConfig::Settings ReadProxy(AnswerReader& read, const char* prefix, const char* cryptKey, bool compress) {
    ProxyConfig::Settings proxy;
    proxy.compress = compress;
    const std::string p(prefix);
    // The results are ignored because a failed read leaves the field as it was set up. With the
    // prefix "M-" the keys are "M-", "M-C" (passed as cryptKey), "M-H", "M-P" and "M-Z".
    read.Flag(p.c_str(), proxy.useProxy);
    read.Flag(cryptKey, proxy.secure);
    read.Text((p + "H").c_str(), proxy.host);
    read.Unsigned((p + "P").c_str(), proxy.port);
    read.Flag((p + "Z").c_str(), proxy.compress);
    return proxy;
}

// The current item as a "Server" item of the configuration; null when it is
// none.
std::unique_ptr<FilemapClient::FilemapServerConnectInfo> ReadServer(CResData& config, bool testServers) {
    const char* keyword = config.GetKeyword();
    if (!keyword || std::strcmp(keyword, "Server") != 0) return nullptr;
    // One longer than the kMaxText limit given to GetItem, which leaves room for the terminating
    // zero.
    char name[kMaxText + 1], host[kMaxText + 1], proxyHost[kMaxText + 1];
    unsigned long port = 0, proxyPort = 0;
    int tls = 0, useProxy = 0, compress = 0;
    // Types, limits and pointers are matched by position, so this list must follow the field order
    // of the file. When the read fails the item is dropped, and Init goes on with the next one.
    if (!config.GetItem(nullptr, KSTRING, kMaxText, name, KSTRING, kMaxText, host, KULONG, &port, KBOOL, &tls, KBOOL,
                        &useProxy, KSTRING, kMaxText, proxyHost, KULONG, &proxyPort, KBOOL, &compress, KEND)) {
        return nullptr;
    }
    auto server = std::make_unique<FilemapClient::FilemapServerConnectInfo>();
    server->name = name;
    // "Casino" becomes "Casino_test", and RequestServer sends the name in that form. The suffix
    // goes on before the TLS check, so the warning shows it too.
    if (testServers) server->name += "_test";
    if (!tls) {
        // The answer decides which servers and modules the client trusts.
        Logger().Warning("Init: Server '%s' is not encrypted, skipped.", server->name.c_str());
        return nullptr;
    }
    server->SetHost(host);
    server->SetPort(port);
    server->SetSSL(true);
    if (useProxy) {
        server->SetProxyHost(proxyHost, compress != 0);
        server->SetProxyPort(proxyPort);
    }
    server->SetPermConn(false);
    server->SetConnectTimeout(kConnectTimeout);
    server->SetSendTimeout(kSendTimeout);
    server->SetReceiveTimeout(kReceiveTimeout);
    return server;
}

} // namespace

FilemapClient::FilemapServerConnectInfo::~FilemapServerConnectInfo() = default;

FilemapClient& FilemapClient::Instance() {
    static FilemapClient client;
    return client;
}

FilemapClient::FilemapClient() : Task("FilemapClient") {
    // Only wires the callback; the timer starts once RequestServer has sent a request.
    m_answerTimer.SetNotify(this, &FilemapClient::WaitingForResponse, "FilemapClient::WaitingForResponse");
    m_subscription = std::make_unique<msgcoord::SubscriptionHookup<FilemapClient>>(this);
    m_subscription->Subscribe("FilemapClient.Request", &FilemapClient::OnRequest);
}

FilemapClient::~FilemapClient() {
    Exit();
    // Exit has ended the polling; this closes the message route as well, before the other members
    // are destroyed.
    m_subscription.reset();
}

// Leaves the subscription, the map's checksum and the values of an earlier answer in place. A
// later request therefore still arrives, but finds no server until Init has run again.
void FilemapClient::Exit() {
    // No poll may reach a request that is gone.
    m_answerTimer.Stop();
    m_servers.clear();
    m_current = 0;
    m_request.reset();
}

bool FilemapClient::Init() {
    // Starting from an empty list keeps a second Init from adding the same servers twice, and lets
    // the early error returns below leave no server behind.
    Exit();
    if (xFileExists(kServerMapFile)) {
        unsigned long crc = 0;
        if (!xCalcFileCrc(kServerMapFile, crc)) {
            return Logger().Error("Init: Failed to calculate checksum of '%s'.", kServerMapFile);
        }
        m_serverMapCrc = static_cast<uint32_t>(crc);
    }
    if (!xFileExists(kConfigFile)) return Logger().Error("Init: File '%s' does not exist.", kConfigFile);
    CResData config;
    if (!config.Load(kConfigFile)) return Logger().Error("Init: Failed to load '%s'.", kConfigFile);
    if (!config.EnterChunk(kChunk, false) || !config.FirstItem()) {
        return Logger().Error("Init: Couldn't enter chunk '%s'.", kChunk);
    }
    const bool testServers = InitParams::Instance().testServers;
    // FirstItem already stands on the first item, so the body runs before NextItem. Items that
    // ReadServer refuses are skipped; a list that ends up empty is no error here.
    do {
        if (auto server = ReadServer(config, testServers)) m_servers.push_back(std::move(server));
    } while (config.NextItem());
    if (!config.ExitChunk()) {
        // Servers were collected by now, so this failure has to empty the list itself.
        m_servers.clear();
        return Logger().Error("Init: Failed to exit chunk '%s'.", kChunk);
    }
    return true;
}

void FilemapClient::OnRequest(const msgcoord::Message::ArgumentList&) {
    if (InitParams::Instance().presetServers) {
        Publish("FilemapClient.Success", "FALSE");
        return;
    }
    // A request that comes in during a running round starts over at the first server;
    // RequestServer drops the one in flight.
    m_current = 0;
    RequestServer();
}

// Starts at m_current and does not reset it: OnRequest sets it to 0, and WaitingForResponse steps
// it past a failed server. On success it stays on the server being asked, which CurrentServer
// relies on.
void FilemapClient::RequestServer() {
    // A request of an earlier round or server is polled no more.
    m_answerTimer.Stop();
    for (; m_current < m_servers.size(); ++m_current) {
        const FilemapServerConnectInfo& server = *m_servers[m_current];
        m_errorMessage.clear();
        // The assignment below would build the new request before destroying the old one; the
        // reset ends the old one first.
        m_request.reset();
        m_request = std::make_unique<AppServerRequest>();
        zr::xml::ParamIO document(":");
        // The steps stop at the first failure, and the loop then tries the next server in the same
        // call, without waiting for a tick.
        if (m_request->Init(server) && document.write("APPMODFilemap.GetInfo:Name", server.name) &&
            document.write("APPMODFilemap.GetInfo:CRC", static_cast<unsigned long>(m_serverMapCrc)) &&
            m_request->Ask(document, nullptr, false)) {
            Logger().Info("RequestServer: Requesting filemap");
            m_answerTimer.Start(kPollPeriod, -1);
            return;
        }
        Logger().Error("RequestServer: Ask failed.");
    }
    Logger().Info("RequestServer: No filemap servers left to try!");
    msgcoord::Message message("UnableToConnect");
    if (!m_errorMessage.empty()) message.AddArgument(m_errorMessage);
    Publish(message);
}

// True from CheckForResponse means that no other server is to be asked: the request is still
// working, or the round is over. With three servers, a failure at index 2 makes m_current 3, so
// RequestServer skips its loop and publishes "UnableToConnect".
void FilemapClient::WaitingForResponse() {
    if (CheckForResponse()) return;
    ++m_current;
    RequestServer();
}

bool FilemapClient::CheckForResponse() {
    if (!m_request) return false;
    AppServerCommData answer;
    const AppServerRequest::E_ASK_RESULT result = m_request->AskTicker(kService, &answer, false);
    // Progress is published before the result is judged, so the last poll reports too, even a
    // failed one. total is the first argument and done the second; subscribers depend on that
    // order.
    unsigned long done = 0, total = 0;
    m_request->GetProgress(done, total);
    msgcoord::Message progress("FilemapClient.Progress");
    progress.AddArgument(total);
    progress.AddArgument(done);
    Publish(progress);
    if (result == AppServerRequest::ASK_RESULT_WORKING) return true;
    if (result != AppServerRequest::ASK_RESULT_DONE) {
        Logger().Error("Request: AskTicker returned error.");
        m_answerTimer.Stop();
        return false;
    }
    // Stopped before the answer is used, so that no further tick polls a finished request.
    m_answerTimer.Stop();
    return TakeAnswer(answer);
}

// Null once the cursor has passed the last server, or when the list is empty.
const FilemapClient::FilemapServerConnectInfo* FilemapClient::CurrentServer() const {
    return m_current < m_servers.size() ? m_servers[m_current].get() : nullptr;
}

// InitParams is written only after the required values and any new map have been taken, so an
// answer that returns false leaves it untouched.
bool FilemapClient::TakeAnswer(const AppServerCommData& answer) {
    if (!answer.HasXML()) return Logger().Error("FilemapClient::Request: No XML in response.");
    char* xml = nullptr;
    unsigned long xmlSize = 0;
    answer.GetXML(xml, xmlSize);
    zr::xml::ParamIO document(":");
    // The length is passed along, so the text needs no terminating zero.
    document.readString(std::string(xml, xmlSize));
    AnswerReader read(document);

    std::string error;
    if (read.Text("Error", error)) {
        m_errorMessage = error;
        const FilemapServerConnectInfo* server = CurrentServer();
        const char* host = server && server->GetCurrentHost() ? server->GetCurrentHost() : "";
        Logger().Error("Request: Got error '%s' when requesting game server info '%s' from host '%s, %lu'.",
                       error.c_str(), server ? server->name.c_str() : "", host, server ? server->GetPort() : 0ul);
        Publish("FilemapClient.Failed", error);
        // A refusal returns true although it brings no data: false would make WaitingForResponse
        // ask the next server.
        return true;
    }

    // The server addresses and proxies are optional: a missing host or port keeps the member's
    // present value.
    read.Text("AH", m_appServerHost);
    read.Unsigned("AP", m_appServerPort);
    const bool compress = ConfigMainXrs::Instance().GetDefaultProxyCompress();
    // The application server's proxy has "AC" for its crypt flag.
    const ProxyConfig::Settings app = ReadProxy(read, "A-", "AC", compress);
    read.Text("MH", m_mainServerHost);
    read.Unsigned("MP", m_mainServerPort);
    const ProxyConfig::Settings main = ReadProxy(read, "M-", "M-C", compress);
    const ProxyConfig::Settings user = ReadProxy(read, "U-", "U-C", compress);
    m_proxyConfig.SetMainServerProxy(main.useProxy, main.secure, main.host, static_cast<int>(main.port), main.compress);
    m_proxyConfig.SetUserProcessProxy(user.useProxy, user.secure, user.host, static_cast<int>(user.port),
                                      user.compress);
    m_proxyConfig.SetAppServerProxy(app.useProxy, app.secure, app.host, static_cast<int>(app.port), app.compress);

    // From here on a missing value rejects the whole answer, and the next server is asked.
    if (!read.Text("PM-H", m_memberNoteHost)) return Logger().Error("Request: Failed to read '%s'.", "PM-H");
    if (!read.Unsigned("PM-P", m_memberNotePort)) return Logger().Error("Request: Failed to read '%s'.", "PM-P");
    long crypt = 0;
    if (!read.Signed("PM-C", crypt)) return Logger().Error("Request: Failed to read '%s'.", "PM-C");
    // Only 1 switches this on; a 2 gives false here, where Flag would give true.
    m_memberNoteCrypt = crypt == 1;
    if (!read.Text("PM-D", m_memberNoteDomain)) return Logger().Error("Request: Failed to read '%s'.", "PM-D");

    // The CRC the server sends says only that a new map comes with it.
    std::string crc;
    // Without a "CRC" value the raw part is not looked at and the present map stays. A map that
    // cannot be stored rejects the answer.
    if (read.Text("CRC", crc) && !TakeServerMap(answer)) return false;

    InitParams& params = InitParams::Instance();
    // OnRequest tested this flag when the round began, but the answer comes some ticks later. If
    // it was set in between, the preset values stay and success is still reported.
    if (!params.presetServers) {
        params.mainServerHosts = m_mainServerHost;
        params.mainServerPort = m_mainServerPort;
        params.appServerHosts = m_appServerHost;
        params.appServerPort = m_appServerPort;
        params.proxyConfig = m_proxyConfig;
        params.memberNoteConfig.SetSettings(m_memberNoteHost, m_memberNotePort, m_memberNoteCrypt, m_memberNoteDomain);
    }
    Publish("FilemapClient.Success", "TRUE");
    Logger().Info("Requesting filemap done");
    return true;
}

bool FilemapClient::TakeServerMap(const AppServerCommData& answer) {
    if (!answer.HasRaw()) return Logger().Error("Request: No raw data.");
    unsigned char* raw = nullptr;
    unsigned long rawSize = 0;
    answer.GetRaw(raw, rawSize);
    // Owns the expanded bytes, so each return below frees them.
    std::unique_ptr<unsigned char[]> map;
    unsigned long size = 0;
    const unsigned long maxSize = CFilemapClient::GetMaxListSize();
    // The failing results return before the file is touched, so the old map survives a bad answer.
    switch (listcache::Expand(raw, rawSize, maxSize, map, size)) {
    case listcache::ExpandResult::kOk: break;
    case listcache::ExpandResult::kEmpty: return Logger().Error("Request: Expanded size is NULL.");
    case listcache::ExpandResult::kTooLarge:
        return Logger().Error("Request: Expanded size %lu exceeds the limit of %lu bytes.", size, maxSize);
    case listcache::ExpandResult::kOutOfMemory: return Logger().Error("Request: Out of memory.");
    case listcache::ExpandResult::kFailed: return Logger().Error("Request: Failed to expand buffer.");
    }
    // Written beside and renamed over the old map, so that a failed write
    // leaves the old one whole.
    xRemoveReadOnly(kServerMapFile);
    if (listcache::Replace(kServerMapFile, map.get(), size) != listcache::ReplaceResult::kOk) {
        return Logger().Error("Request: Failure writing %lu bytes to '%s'.", size, kServerMapFile);
    }
    return true;
}

} // namespace common
