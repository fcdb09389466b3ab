// CFilemapClient::Request: asking the servers in turn and taking the answer.
#include <memory>
#include <string>

#include "basekit/device/keyboard.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "common/update/filemapanswer.h"
#include "common/update/filemapclient.h"
#include "common/update/filemaplog.h"
#include "common/update/listcache.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace {

using filemap::Logger;

const char kService[] = "APPMODFilemap.GetInfo";
constexpr SpecialKey kCancelKey = static_cast<SpecialKey>(XKEY_F1 + 10);  // F11

// One limit for the whole process, shared by all clients and read each time a list is expanded.
unsigned long g_maxListSize = listcache::kDefaultMaxExpandedSize;

// Clears the flag when the request ends, however it ends.
class RequestingScope {
public:
    explicit RequestingScope(bool& flag) : flag_(flag) { flag_ = true; }
    // Writes into the client through the reference, which is why the client must still exist when
    // Request returns.
    ~RequestingScope() { flag_ = false; }
    RequestingScope(const RequestingScope&) = delete;
    RequestingScope& operator=(const RequestingScope&) = delete;

private:
    bool& flag_;
};

} // namespace

void CFilemapClient::SetMaxListSize(unsigned long bytes) { g_maxListSize = bytes; }

unsigned long CFilemapClient::GetMaxListSize() { return g_maxListSize; }

// Covers a CancelRequest call, the application's quit request and the held key. The globals and
// the keyboard are tested for null first, so without them the other two ways still work.
bool CFilemapClient::CancelWanted() const {
    return canceled || xDoUserWantToQuit() || (glb && glb->keyboard && glb->keyboard->IsSpecialKeyPressed(kCancelKey));
}

// Asks the entries in list order until one outcome ends the loop: kSuccess returns 1, kStop
// returns 0 and kNext moves on. With entries A, B and C, where A times out and B refuses, the
// result is 0 and C is not asked. An empty list returns 0 as well.
int CFilemapClient::Request(CFilemapClientProgress* progress, int defaultCompress) {
    if (requesting_) return Logger().Error("CFilemapClient::Request: A request is running.");
    RequestingScope scope(requesting_);
    // A CancelRequest made before this point is forgotten; only calls during the request count.
    canceled = 0;
    for (long i = 0; i < servers.GetNumNodes() && !canceled; ++i) {
        // Only a refusal fills this text, and a refusal ends the loop, so after a server has been
        // asked the text belongs to that last server or is empty.
        errorMessage.clear();
        auto* entry = static_cast<CFilemapServerConnectInfo*>(servers.Get(static_cast<unsigned long>(i)));
        if (!entry) {
            Logger().Error("CFilemapClient::Request: Found a NULL connect info pointer.");
            continue;
        }
        // Skipping the entry instead of failing lets a later encrypted entry still answer.
        if (!entry->GetSSL()) {
            Logger().Error("CFilemapClient::Request: Server entry %s is not encrypted, skipped.",
                           entry->GetGameServerName());
            continue;
        }
        switch (Ask(*entry, progress, defaultCompress)) {
        case Outcome::kSuccess: return 1;
        case Outcome::kStop: return 0;
        // This break leaves only the switch; the loop goes on with the next entry.
        case Outcome::kNext: break;
        }
    }
    return 0;
}

// Sends the product name and the checksum, polls until the answer arrives, reads its parameters
// and stores them in the client, then takes the server map if one was announced. Trouble with this
// one server gives kNext, so another may do better; a cancel or an explicit refusal gives kStop.
CFilemapClient::Outcome CFilemapClient::Ask(CFilemapServerConnectInfo& entry, CFilemapClientProgress* progress,
                                            int defaultCompress) {
    AppServerRequest request;
    if (!request.Init(entry)) {
        Logger().Error("CFilemapClient::Request: Failed to init request object.");
        return Outcome::kNext;
    }
    zr::xml::ParamIO document(":");
    if (!document.write("APPMODFilemap.GetInfo:Name", std::string(entry.GetGameServerName()))) {
        Logger().Error("CFilemapClient::Request: Failed to write '%s'.", "Name");
        return Outcome::kNext;
    }
    // The server compares this with its own list to decide whether to send a new one.
    if (!document.write("APPMODFilemap.GetInfo:CRC", static_cast<unsigned long>(srvmapCrc))) {
        Logger().Error("CFilemapClient::Request: Failed to write '%s'.", "CRC");
        return Outcome::kNext;
    }
    if (!request.Ask(document, nullptr, false)) {
        Logger().Error("CFilemapClient::Request: Ask failed.");
        return Outcome::kNext;
    }

    AppServerCommData answer;
    for (;;) {
        // Runs the application frame on each pass, so the program stays responsive. Code
        // dispatched here may call CancelRequest, and the check further down notices it in the
        // same pass.
        xHandler();
        const AppServerRequest::E_ASK_RESULT result = request.AskTicker(kService, &answer, false);
        if (progress) {
            unsigned long done = 0, total = 0;
            request.GetProgress(done, total);
            progress->Progress(done, total);
        }
        // Tested before the result, so a cancel wins even when the answer arrived in this very
        // pass, and nothing of that answer is stored.
        if (CancelWanted()) {
            // Records a cancel by key or quit request too, so that Canceled() reports it the same
            // way as a CancelRequest call.
            canceled = 1;
            return Outcome::kStop;
        }
        if (result == AppServerRequest::ASK_RESULT_DONE) break;
        if (result == AppServerRequest::ASK_RESULT_ERROR) {
            Logger().Error("CFilemapClient::Request: AskTicker returned error.");
            return Outcome::kNext;
        }
    }

    if (!answer.HasXML()) {
        Logger().Error("CFilemapClient::Request: No XML in response.");
        return Outcome::kNext;
    }
    char* xml = nullptr;
    unsigned long xmlSize = 0;
    answer.GetXML(xml, xmlSize);
    zr::xml::ParamIO parameters(":");
    // The string is built from pointer and size, so the XML does not depend on a terminating zero.
    parameters.readString(std::string(xml, xmlSize));

    FilemapAnswer read;
    std::string detail;
    switch (ReadFilemapAnswer(parameters, defaultCompress, read, detail)) {
    case FilemapAnswerResult::kOk: break;
    // A refusal is the server's actual reply about this product, so its text is kept for the
    // caller and the remaining candidates are not asked. An incomplete answer, by contrast, moves
    // on to the next server.
    case FilemapAnswerResult::kRefused:
        errorMessage = detail;
        Logger().Error(
            "CFilemapClient::Request: Got error '%s' when requesting game server info '%s' from host '%s, %lu'.",
            detail.c_str(), entry.GetGameServerName(), entry.GetCurrentHost() ? entry.GetCurrentHost() : "",
            entry.GetPort());
        return Outcome::kStop;
    case FilemapAnswerResult::kMissing:
        Logger().Error("CFilemapClient::Request: Failed to read '%s'.", detail.c_str());
        return Outcome::kNext;
    }

    // From here on the client's members are overwritten one after the other. A later kNext leaves
    // them partly filled from this answer, so callers may rely on them only after Request has
    // returned 1.
    mainHost = read.mainHost;
    mainPort = read.mainPort;
    if (!appServer.SetHost(read.appHost.c_str())) {
        Logger().Error("CFilemapClient::Request: Failed to assign host to application server connect info object.");
        return Outcome::kNext;
    }
    appServer.SetPort(read.appPort);
    appServer.SetSSL(read.app.encrypted != 0);
    if (read.app.use) {
        if (!appServer.SetProxyHost(read.app.host.c_str(), read.app.compressed != 0)) {
            Logger().Error(
                "CFilemapClient::Request: Failed to assign proxy host to application server connect info object.");
            return Outcome::kNext;
        }
        appServer.SetProxyPort(read.app.port);
    }
    proxyConfig = FilemapProxyConfig(read);
    // Without a checksum parameter no new list comes with the answer, and the existing server map
    // stays untouched.
    if (!read.hasCrc) return Outcome::kSuccess;

    unsigned char* raw = nullptr;
    unsigned long rawSize = 0;
    answer.GetRaw(raw, rawSize);
    // The pointer and size are used only once HasRaw confirms them; a list that was announced but
    // not delivered makes the answer unusable.
    if (!answer.HasRaw()) {
        Logger().Error("CFilemapClient::Request: No raw data.");
        return Outcome::kNext;
    }
    return TakeServerMap(raw, rawSize);
}

// Expands the list in memory and only then replaces the file, so data that is empty, damaged or
// too large leaves the present server map alone. Each failure gives kNext, which lets another
// server supply the list. srvmapCrc is not updated here; it changes with the next Init.
CFilemapClient::Outcome CFilemapClient::TakeServerMap(const unsigned char* raw, unsigned long rawSize) {
    std::unique_ptr<unsigned char[]> list;
    unsigned long size = 0;
    switch (listcache::Expand(raw, rawSize, g_maxListSize, list, size)) {
    case listcache::ExpandResult::kOk: break;
    case listcache::ExpandResult::kEmpty:
        Logger().Error("CFilemapClient::Request: Expanded size is NULL.");
        return Outcome::kNext;
    // With a limit of 1000 bytes, for example, a list that would expand to 1200 is refused, and
    // the log line shows both figures.
    case listcache::ExpandResult::kTooLarge:
        Logger().Error("CFilemapClient::Request: Expanded size %lu exceeds the limit of %lu bytes.", size,
                       g_maxListSize);
        return Outcome::kNext;
    case listcache::ExpandResult::kOutOfMemory:
        Logger().Error("CFilemapClient::Request: Out of memory.");
        return Outcome::kNext;
    case listcache::ExpandResult::kFailed:
        Logger().Error("CFilemapClient::Request: Failed to expand buffer.");
        return Outcome::kNext;
    }
    // Success depends on the file being replaced: if writing fails, the request goes on to the
    // next server even though the connection data was already stored.
    if (listcache::Replace(kServerMapFile, list.get(), size) != listcache::ReplaceResult::kOk) {
        Logger().Error("CFilemapClient::Request: Failure writing %lu bytes to '%s'.", size, kServerMapFile);
        return Outcome::kNext;
    }
    return Outcome::kSuccess;
}
