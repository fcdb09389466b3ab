// common::AppServerEmulator: the practice application server, its set-up,
// its tick and its one service.
#include "lobbykit/practice/appserveremulator.h"

#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "db/records/c2dbuser.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace common {
namespace {

// Runs a request and answer exchange inside the client. Init opens the database and joins the
// peer, and Tick then moves the exchange along. Once a request is complete, Answer parses it, lets
// GetPlayerInfo look the player up and hands the serialized answer over for sending. The state and
// the two time stamps carry the progress from one Tick to the next, so Init has to succeed before
// the first Tick.
ZR_MODULE_LOG(Logger, "common.appserveremulator")

// The host of the connection information; the loop-back connects nowhere.
constexpr char kPlaceholderHost[] = "localhost";
constexpr char kGetPlayerInfo[] = "APPMODGameServer.GetPlayerInfo";

// Whether a step of the exchange may run: at most once per minimum frame
// time of the application frame since its last run.
bool Due(const ::Tick& last) {
    // Without globals or with a frame time of 0 or less the limit is 0. With a frame time of 20, a
    // step last run 15 ago waits and one last run 20 ago may go.
    const uint32_t frameTime = glb && glb->minFrameTime > 0 ? static_cast<uint32_t>(glb->minFrameTime) : 0;
    return last.Elapsed() >= frameTime;
}

} // namespace

AppServerEmulator::AppServerEmulator() = default;

AppServerEmulator::~AppServerEmulator() {
    // Runs after an explicit Exit or a failed Init as well, so the steps of Exit can run a second
    // time or without their set-up.
    if (!Exit()) Logger().Error("~AppServerEmulator: Exit call failed.");
}

bool AppServerEmulator::Init(AppServerComm& peer) {
    // A step that fails returns at once and leaves the earlier ones in place; Exit takes them
    // down.
    if (!m_db.Init()) return Logger().Error("Init: Failed to init DB.");
    if (!m_db.Connect(nullptr, nullptr, nullptr, nullptr)) return Logger().Error("Init: Failed to connect database.");
    m_connectInfo.SetHost(kPlaceholderHost);
    if (!AppServerComm::Init(AppServerRequest::kHTTPHeaderTemplate, AppServerRequest::kHTTPStartIdentifier,
                             AppServerRequest::kHTTPEndIdentifier, true)) {
        return Logger().Error("Init: Failed to init base class.");
    }
    if (!RegisterLoopBack(&peer)) return Logger().Error("Init: Failed to setup loop back.");
    return true;
}

bool AppServerEmulator::Exit() {
    // Logger().Error answers false, so each failure is kept in ok while the remaining steps still
    // run.
    bool ok = true;
    if (!AppServerComm::Exit()) ok = Logger().Error("Exit: Exit call of base class failed.");
    if (!m_connectInfo.Exit()) ok = Logger().Error("Exit: Exit call of connect info object failed.");
    if (!m_db.Disconnect()) ok = Logger().Error("Exit: Error disconnecting database.");
    if (!m_db.Exit()) ok = Logger().Error("Exit: Exit call on database object returned error.");
    return ok;
}

bool AppServerEmulator::Tick() {
    if (!glb) return Logger().Error("Ticker: No globals.");
    // The cases fall through: when a whole request is queued and both intervals have passed, a
    // single call goes from state 0 through 1, 2 and 3 back to 0.
    switch (m_state) {
    case 0:
        if (!PrepareBuffers(true)) return Logger().Error("Ticker: Failed to prepare buffers.");
        m_state = 1;
        [[fallthrough]];
    case 1: {
        if (!Due(m_lastReceive)) return true;
        // Stamped before the call, so a receive that brings nothing also starts a new interval.
        // The leading :: is needed because Tick alone names the method inside this class.
        m_lastReceive = ::Tick(true);
        // The request is already queued when it was sent: waiting for one
        // would only stall the frame.
        bool complete = false;
        if (!ReceiveData(m_connectInfo.GetReceiveTimeout(), complete, false)) {
            return Logger().Error("Ticker: Receive failed.");
        }
        // The state stays 1, so the next due tick goes on receiving without preparing the buffers
        // again.
        if (!complete) return true;
        m_state = 2;
        [[fallthrough]];
    }
    case 2:
        // The state moves on only after success; after a failure the next Tick calls Answer again.
        if (!Answer()) return false;
        m_state = 3;
        [[fallthrough]];
    case 3: {
        if (!Due(m_lastSend)) return true;
        m_lastSend = ::Tick(true);
        bool complete = false;
        if (!SendData(complete, false)) return Logger().Error("Ticker: SendData failed.");
        // An unfinished send stays in state 3 and goes on at the next due tick. State 0 prepares
        // the buffers for the next request.
        if (complete) m_state = 0;
        return true;
    }
    default: return Logger().Error("Ticker: Error state reached.");
    }
}

// Answers the received request: its service's answer, or the error node
// under the request's root when the service left the answer empty.
bool AppServerEmulator::Answer() {
    const std::string service = GetService();
    if (service.empty()) return Logger().Error("Ticker: No service.");
    AppServerCommData received;
    if (!GetReceiveData(received)) return Logger().Error("Ticker: Failed to get received data.");
    char* xml = nullptr;
    unsigned long size = 0;
    received.GetXML(xml, size);
    zr::xml::ParamIO request(":");
    // The XML is copied by its length; a null pointer is read as an empty text.
    request.readString(std::string(xml ? xml : "", xml ? size : 0));

    zr::xml::ParamIO answer(":");
    // Stays true for an unsupported service, which is only noted in the log and gets its error
    // node below.
    bool handled = true;
    if (service == kGetPlayerInfo) {
        handled = GetPlayerInfo(request, answer);
    } else {
        Logger().Info("ServiceCallback: Not supported service ('%s').", service.c_str());
    }
    // A failed service still gets a reply: GetPlayerInfo writes nothing before both lookups have
    // succeeded, so the answer is empty here and the error node is sent.
    if (!handled) Logger().Error("Ticker: Service '%s' failed.", service.c_str());

    std::string text;
    answer.writeString(text);
    if (text.empty()) {
        answer.write((request.GetRootTag() + ":Error").c_str(), std::string("Unknown module error."));
        answer.writeString(text);
    }
    AppServerCommData reply;
    reply.SetXML(text.c_str(), text.size(), false);
    if (!SetSendData(reply, false, false, false)) {
        return Logger().Error("Ticker: Unable to send the answer of service '%s'.", service.c_str());
    }
    return true;
}

bool AppServerEmulator::GetPlayerInfo(zr::xml::ParamIO& request, zr::xml::ParamIO& answer) {
    std::string nick;
    if (!request.FindNodeValue("APPMODGameServer.GetPlayerInfo:NickName", nick)) {
        return Logger().Error("GetPlayerInfo: No nick name.");
    }
    // GetUserIdNick is given a writable, terminated copy: "abc" becomes four characters.
    std::vector<char> name(nick.begin(), nick.end());
    name.push_back('\0');
    unsigned long id = 0;
    long found = 0;
    // The call's result and found are separate conditions, and both must hold before the id is
    // used.
    if (!m_db.GetUserIdNick(name.data(), id, found) || !found) {
        return Logger().Error("GetPlayerInfo: Failed to get user ID for '%s'.", nick.c_str());
    }
    c2dbUser user;
    // Cleared so that the first lookup's value cannot pass for a found record.
    found = 0;
    if (!m_db.GetUserInfo(id, &user, found, nullptr) || !found) {
        return Logger().Error("GetPlayerInfo: Failed to get user info for user ID %lu.", id);
    }
    answer.write("APPMODGameServer.GetPlayerInfo:NickName", std::string(user.nickName));
    answer.write("APPMODGameServer.GetPlayerInfo:Country", std::string(user.country));
    answer.write("APPMODGameServer.GetPlayerInfo:Sex", std::to_string(user.sex));
    answer.write("APPMODGameServer.GetPlayerInfo:Age", std::to_string(user.age));
    answer.write("APPMODGameServer.GetPlayerInfo:Picture", std::to_string(user.picture));
    answer.write("APPMODGameServer.GetPlayerInfo:About", std::string(user.about));
    return true;
}

} // namespace common
