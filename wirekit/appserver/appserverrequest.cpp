/*
 * Sends requests to an application server and matches the answers to the callers by service name.
 * Ask puts a request into the send buffer or the request queue and then drives AskTicker, a state
 * machine that connects, sends, receives and starts over at the queue lookup. Answers for another
 * service wait in the response queue until someone asks for them or they grow too old. Each step
 * either returns a result, which ends the tick, or nothing, which lets the next state run in the
 * same tick. Failures pass through AskTickerError, which decides between a retry, a fresh start
 * and the error state.
 */
#include "wirekit/appserver/appserverrequest.h"

#include <cstring>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "wirekit/comm/maskpasswords.h"
#include "xml/paramio.h"

namespace {

ZR_MODULE_LOG(Logger, "com.appserverrequest")

char kCharSet[] = "utf-8";

unsigned long AsNumber(const void* pointer) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)); }

// Treats an empty text like a missing one, so the log shows no blank value.
const char* OrNA(const char* text) { return text && *text ? text : "N/A"; }

// The minimum frame time of the process globals; 0 without them.
uint32_t FrameTime() { return glb && glb->minFrameTime > 0 ? static_cast<uint32_t>(glb->minFrameTime) : 0; }

// Request and answer texts can hold passwords, so the state dump logs them only through this
// masking.
std::string MaskedXML(const AppServerCommData& data) {
    char* xml = nullptr;
    unsigned long size = 0;
    data.GetXML(xml, size);
    return xml ? MaskXmlSecrets(xml, size) : std::string("N/A");
}

} // namespace

AppServerRequest::AppServerRequest() { Constructor(); }

// Only the settings are taken over: queues, state and counters start afresh. A source without a
// host gives an object that still needs Init.
AppServerRequest::AppServerRequest(const AppServerRequest& other) : AppServerComm(other) {
    Constructor();
    if (other.m_settings.GetHost()) Init(other.m_settings);
}

AppServerRequest& AppServerRequest::operator=(const AppServerRequest& other) {
    // Needed because Exit frees the settings that would then be read from the same object.
    if (this == &other) return *this;
    Exit();
    Constructor();
    if (other.m_settings.GetHost()) Init(other.m_settings);
    return *this;
}

AppServerRequest::~AppServerRequest() {
    if (!Exit()) Logger().Error("AppServerRequest::~AppServerRequest: Exit call failed.");
}

// Differs from Reset in clearing the error count too. Reset alone runs between retries and must
// keep the count, or the retry limit would never be reached.
void AppServerRequest::Constructor() {
    m_ulErrorCount = 0;
    m_bAsking = false;
    Reset(true);
}

// Puts the machine back before the connect state and leaves both queues alone. With sendDone false
// the frame in the send buffer still counts as unsent and goes out over the next connection. The
// unanswered count drops to zero because answers due on the old connection can no longer arrive.
void AppServerRequest::Reset(bool sendDone) {
    m_ulUnansweredCount = 0;
    m_connectStartTime = Tick(true);
    m_sendStartTime = Tick(true);
    m_receiveStartTime = Tick(true);
    m_eState = ASK_STATE_CONNECT;
    m_bSendDone = sendDone;
    m_bReceiveDone = true;
}

// Exit empties both queues and frees the texts of m_settings before the new settings are copied,
// so the argument must not be this object's own m_settings.
bool AppServerRequest::Init(const AppServerConnectInfo& settings) {
    if (!Exit()) return Logger().Error("AppServerRequest::Init: Exit call failed.");
    m_settings = settings;
    if (!AppServerComm::Init(kHTTPHeaderTemplate, kHTTPStartIdentifier, kHTTPEndIdentifier,
                             m_settings.GetRuntimeInfo())) {
        return Logger().Error("AppServerRequest::Init: Failed to init base class.");
    }
    return true;
}

// The host is tried on a local settings object first, so a bad host leaves this object's settings
// and queues as they were.
bool AppServerRequest::Init(const char* host, unsigned long port, bool runtimeInfo) {
    AppServerConnectInfo settings;
    if (!settings.SetHost(host)) return Logger().Error("AppServerRequest::Init: Failed to set host.");
    settings.SetPort(port);
    settings.SetRuntimeInfo(runtimeInfo);
    if (!Init(settings)) return Logger().Error("AppServerRequest::Init call failed.");
    return true;
}

// Carries on after a failed part so that the others are still released; the result is false if
// either failed.
bool AppServerRequest::Exit() {
    m_listQueueRequest.clear();
    m_listQueueResponse.clear();
    bool ok = true;
    if (!AppServerComm::Exit()) ok = Logger().Error("AppServerRequest::Exit: Exit call of base class failed.");
    if (!m_settings.Exit()) ok = Logger().Error("AppServerRequest::Exit: Exit call of connect info object failed.");
    return ok;
}

// Covers the whole path of a request: frame being sent, requests queued, packet partly received,
// answers outstanding and answers not yet fetched. One open item is enough to keep AskTicker
// working.
bool AppServerRequest::NothingPending() const {
    return m_bSendDone && m_listQueueRequest.empty() && m_bReceiveDone && m_ulUnansweredCount == 0 &&
           m_listQueueResponse.empty();
}

// Searches from the newest entry, so with several answers for one service the latest is returned.
// Ownership passes to the caller, and entries without an object or a name are dropped on the way.
std::unique_ptr<AppServerCommDataQueue> AppServerRequest::ExtractFromResponseQueue(const char* service) {
    if (!service || !*service) {
        Logger().Error("AppServerRequest::ExtractFromResponseQueue: No service.");
        return nullptr;
    }
    for (auto it = m_listQueueResponse.begin(); it != m_listQueueResponse.end();) {
        if (!*it) {
            Logger().Error("AppServerRequest::ExtractFromResponseQueue: Found a NULL pointer in the response queue.");
            it = m_listQueueResponse.erase(it);
            continue;
        }
        const char* name = (*it)->GetService();
        if (!name) {
            Logger().Error(
                "AppServerRequest::ExtractFromResponseQueue: Found a item without service name in the response queue.");
            it = m_listQueueResponse.erase(it);
            continue;
        }
        if (std::strcmp(name, service) == 0) {
            // The entry has to be moved out first, since erase destroys what the list still holds.
            std::unique_ptr<AppServerCommDataQueue> found = std::move(*it);
            m_listQueueResponse.erase(it);
            return found;
        }
        ++it;
    }
    return nullptr;
}

// Answers for other services wait at most the queue age; the queue is
// newest first, so the walk starts at its back and stops at the first
// younger entry.
void AppServerRequest::CollectGarbage() {
    const uint32_t maxAge = static_cast<uint32_t>(m_settings.GetReceiveQueueMaxAge());
    // Sweeps run at most once per third of the age limit. With 5000 ms that is every 1666 ms, so
    // an answer can reach an age of about 6666 ms under steady ticking before it goes.
    if (m_prevGarbageCollectTime.Elapsed() < maxAge / 3) return;
    m_prevGarbageCollectTime = Tick(true);
    for (auto it = m_listQueueResponse.end(); it != m_listQueueResponse.begin();) {
        --it;
        if (!*it) {
            Logger().Error("AppServerRequest::AskTicker(ASK_STATE_RECEIVE_QUEUE_FIND): Found an empty pointer");
            continue;
        }
        // Everything further to the front is younger still, so nothing more can be due.
        if ((*it)->Age() < maxAge) break;
        if (m_bRuntimeInfo && (*it)->GetService()) {
            Logger().Info("Garbage collecting response queued packet with service '%s'.", (*it)->GetService());
        }
        // Erase returns the position behind the removed entry, and the decrement at the top of the
        // loop then reaches the next younger one.
        it = m_listQueueResponse.erase(it);
    }
}

// Runs one tick. With service and answer given, ASK_RESULT_DONE means that answer has been filled;
// without them the tick only moves traffic along and files arriving answers in the response queue.
// ASK_RESULT_WORKING asks the caller to tick again.
AppServerRequest::E_ASK_RESULT AppServerRequest::AskTicker(const char* service, AppServerCommData* answer, bool block) {
    if (!glb) {
        Logger().Error("AppServerRequest::AskTicker: No global pointer.");
        return ASK_RESULT_ERROR;
    }
    // An idle object reports working, not an error, and opens no connection. Callers must not take
    // this result as proof that an answer is on its way.
    if (NothingPending()) return ASK_RESULT_WORKING;
    // The error state lasts until the next tick with work pending. That tick gives up the frame in
    // hand, clears the error count and returns; connecting starts with the tick after it. Queued
    // requests survive.
    if (m_eState == ASK_ERROR) {
        Logger().Error("AppServerRequest::AskTicker (ASK_ERROR): Error state reached. Restarting.");
        Disconnect();
        PrepareBuffers(true);
        Constructor();
        return ASK_RESULT_WORKING;
    }

    for (;;) {
        Step step;
        switch (m_eState) {
        case ASK_STATE_CONNECT:
            step = StepConnect(block);
            break;
        case ASK_STATE_CONNECT_HANDLER:
            step = StepConnectHandler();
            break;
        case ASK_STATE_RECEIVE_QUEUE_FIND:
            step = StepReceiveQueueFind(service, answer);
            break;
        case ASK_STATE_SEND_QUEUE:
            step = StepSendQueue();
            break;
        case ASK_STATE_SEND_TICK:
            step = StepSendTick(block);
            break;
        case ASK_STATE_RECEIVE_PREPARE:
            step = StepReceivePrepare();
            break;
        case ASK_STATE_RECEIVE_TICK:
            step = StepReceiveTick(block);
            break;
        case ASK_RECEIVE_QUEUE:
            step = StepReceiveQueue(service, answer);
            break;
        case ASK_ERROR:
        default:
            return AskTickerError();
        }
        // An empty step means that only m_eState has changed, so the loop goes on with the new
        // state at once.
        if (step) return *step;
    }
}

AppServerRequest::Step AppServerRequest::StepConnect(bool block) {
    if (m_bRuntimeInfo) {
        // Counted only while runtime information is on, so the number is a help for the log and
        // not a reliable total.
        ++m_ulConnectCount;
        Logger().Info(
            "AppServerRequest::AskTicker(ASK_STATE_CONNECT): Connect #%lu to host (host:'%s', port "
            "%lu, proxy host: %s, proxy port: %lu, SSL: %u, perm connection: %u, connect timeout: "
            "%lu, send timeout: %lu, max retries: %lu).",
            static_cast<unsigned long>(m_ulConnectCount), OrNA(m_settings.GetHost()), m_settings.GetPort(),
            OrNA(m_settings.GetProxyHost()), m_settings.GetProxyPort(),
            static_cast<unsigned>(m_settings.GetSSL()), static_cast<unsigned>(m_settings.GetPermConn()),
            m_settings.GetConnectTimeout(), m_settings.GetSendTimeout(), m_settings.GetRetries());
    }
    if (!Connect(m_settings, block)) {
        Logger().Error("AppServerRequest::AskTicker(ASK_STATE_CONNECT): Failed to connect.");
        return AskTickerError();
    }
    // A blocking Connect returns true only once the connection stands, so the handler state can be
    // skipped.
    if (block) {
        m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
        return std::nullopt;
    }
    m_connectStartTime = Tick(true);
    m_eState = ASK_STATE_CONNECT_HANDLER;
    return ASK_RESULT_WORKING;
}

// Polled once per tick while a connect is under way. Even success returns working, so the first
// send happens in the following tick.
AppServerRequest::Step AppServerRequest::StepConnectHandler() {
    switch (ConnectHandler(m_settings)) {
    case APP_CONNECT_HANDLER_RESULT_CONNECTED:
        m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
        return ASK_RESULT_WORKING;
    case APP_CONNECT_HANDLER_RESULT_FAILED:
        Logger().Error("AppServerRequest::AskTicker (ASK_STATE_CONNECT_HANDLER): Unable to connect.");
        return AskTickerError();
    case APP_CONNECT_HANDLER_RESULT_CONNECTING:
        // The transport does not watch the time of a connect without block, so it is checked here.
        // The state is still the connect handler, which lets AskTickerError try again with the
        // frame kept.
        if (m_connectStartTime.Timeout(static_cast<uint32_t>(m_settings.GetConnectTimeout()))) {
            Logger().Error(
                "AppServerRequest::AskTicker (ASK_STATE_CONNECT_HANDLER): Timeout of %lu ms reached.",
                m_settings.GetConnectTimeout());
            return AskTickerError();
        }
        return ASK_RESULT_WORKING;
    default:
        Logger().Error("AppServerRequest::AskTicker (ASK_STATE_CONNECT_HANDLER): Default state reached.");
        return AskTickerError();
    }
}

// The queue is searched before any traffic, since another caller's tick may already have received
// this answer. When one is found the state stays here, and the next tick begins with the same
// search.
AppServerRequest::Step AppServerRequest::StepReceiveQueueFind(const char* service, AppServerCommData* answer) {
    const bool wanted = service && *service && answer;
    CollectGarbage();
    if (wanted) {
        std::unique_ptr<AppServerCommDataQueue> queued = ExtractFromResponseQueue(service);
        if (queued) {
            answer->Move(*queued);
            if (m_bRuntimeInfo) Logger().Info("Returning queued response with service '%s'.", service);
            return ASK_RESULT_DONE;
        }
    }
    m_eState = ASK_STATE_SEND_QUEUE;
    return std::nullopt;
}

AppServerRequest::Step AppServerRequest::StepSendQueue() {
    // The send buffer holds one frame at a time, so the next request waits until the current one
    // is fully sent. It need not wait for the answer: several requests can be outstanding on one
    // connection.
    if (!m_bSendDone || m_listQueueRequest.empty()) {
        m_eState = ASK_STATE_SEND_TICK;
        return std::nullopt;
    }
    if (!PrepareSendBuffer(true)) {
        Logger().Error("AppServerRequest::AskTicker(ASK_STATE_SEND_QUEUE): Failed to prepare receive buffer.");
        return AskTickerError();
    }
    // From here the request is out of the queue. If building the frame fails while connected, the
    // request is lost and the connection is started afresh.
    std::unique_ptr<AppServerCommData> request = std::move(m_listQueueRequest.front());
    m_listQueueRequest.pop_front();
    if (!request) {
        Logger().Error("AppServerRequest::AskTicker(ASK_STATE_SEND_QUEUE): Found a NULL pointer.");
        return AskTickerError();
    }
    if (!SetSendData(*request, m_settings.GetSendHTTP(), m_settings.GetHTTPKeepAlive(),
                     m_settings.GetCompress())) {
        Logger().Error("AppServerRequest::AskTicker(ASK_STATE_SEND_QUEUE): Failed to set send data.");
        return AskTickerError();
    }
    // The time-out covers the sending of the whole frame, not a single SendData call.
    m_sendStartTime = Tick(true);
    m_bSendDone = false;
    m_eState = ASK_STATE_SEND_TICK;
    return std::nullopt;
}

AppServerRequest::Step AppServerRequest::StepSendTick(bool block) {
    if (!m_bSendDone) {
        // Without block, sending is tried at most once per frame time. A skipped send still moves
        // on to receiving, so answers to earlier requests are not held up.
        if (!block && !m_ulPrevSendTickTime.Timeout(FrameTime())) {
            m_eState = ASK_STATE_RECEIVE_PREPARE;
            return std::nullopt;
        }
        m_ulPrevSendTickTime = Tick(true);
        if (!SendData(m_bSendDone, block)) {
            Logger().Error("AppServerRequest::AskTicker(ASK_STATE_SEND_TICK): SendData failed.");
            return AskTickerError();
        }
        if (!m_bSendDone) {
            if (m_sendStartTime.Timeout(static_cast<uint32_t>(m_settings.GetSendTimeout()))) {
                Logger().Error("AppServerRequest::AskTicker(ASK_STATE_SEND_TICK): Timeout of %lu ms reached.",
                               m_settings.GetSendTimeout());
                return AskTickerError();
            }
        } else {
            // Counts one expected answer per frame sent. The receive clock restarts with each
            // completed send, so a later request also extends the wait for earlier answers.
            ++m_ulUnansweredCount;
            m_receiveStartTime = Tick(true);
        }
    }
    m_eState = ASK_STATE_RECEIVE_PREPARE;
    return std::nullopt;
}

AppServerRequest::Step AppServerRequest::StepReceivePrepare() {
    // A packet may arrive over many ticks. The buffer is prepared only after the previous packet
    // was completed, or the part already received would be lost.
    if (m_bReceiveDone) {
        if (!PrepareReceiveBuffer()) {
            Logger().Error(
                "AppServerRequest::AskTicker(ASK_STATE_RECEIVE_PREPARE): Failed to prepare receive buffer.");
            return AskTickerError();
        }
        m_bReceiveDone = false;
    }
    m_eState = ASK_STATE_RECEIVE_TICK;
    return std::nullopt;
}

AppServerRequest::Step AppServerRequest::StepReceiveTick(bool block) {
    // Nothing is read while no answer is due, so a connection closed by the peer in an idle phase
    // is noticed only at a later send or receive.
    if (m_ulUnansweredCount > 0 && !m_bReceiveDone) {
        if (!block && !m_ulPrevReceiveTickTime.Timeout(FrameTime())) {
            m_eState = ASK_RECEIVE_QUEUE;
            return std::nullopt;
        }
        // Stamped right before the read because AskTickerDisconnectError measures from here how
        // long the failed read took.
        m_ulPrevReceiveTickTime = Tick(true);
        if (!ReceiveData(m_settings.GetReceiveTimeout(), m_bReceiveDone, block)) {
            Logger().Error("AppServerRequest::AskTicker(ASK_STATE_RECEIVE_TICK): ReceiveData failed.");
            return AskTickerError();
        }
        if (!m_bReceiveDone) {
            // Measured from the last completed send and not restarted by arriving data, so a slow
            // but steady answer can still time out.
            if (m_receiveStartTime.Timeout(static_cast<uint32_t>(m_settings.GetReceiveTimeout()))) {
                Logger().Error(
                    "AppServerRequest::AskTicker(ASK_STATE_RECEIVE_TICK): Receive timeout of %lu ms reached.",
                    m_settings.GetReceiveTimeout());
                return AskTickerError();
            }
        } else {
            if (m_ulUnansweredCount == 0) {
                Logger().Error(
                    "AppServerRequest::AskTicker(ASK_STATE_RECEIVE_TICK): Received a packet though "
                    "the unanswered count is zero.");
            } else {
                --m_ulUnansweredCount;
            }
            // A complete packet proves that the connection works, so the retries are counted
            // afresh from here.
            m_ulErrorCount = 0;
        }
    }
    m_eState = ASK_RECEIVE_QUEUE;
    return std::nullopt;
}

AppServerRequest::Step AppServerRequest::StepReceiveQueue(const char* service, AppServerCommData* answer) {
    const bool wanted = service && *service && answer;
    // An unfinished packet ends the tick. The next one starts at the queue search and comes back
    // here by way of the send states.
    if (!m_bReceiveDone) {
        m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
        return ASK_RESULT_WORKING;
    }
    if (wanted && std::strcmp(GetService(), service) == 0) {
        if (!GetReceiveData(*answer)) {
            Logger().Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): Failed to get received data.");
            return AskTickerError();
        }
        m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
        // A connection that is not permanent is closed only when nothing is left to send or to
        // receive; closing earlier would cut off other callers' answers. A failed disconnect is
        // logged, but the answer is still delivered.
        if (!m_settings.GetPermConn() && m_bSendDone && m_listQueueRequest.empty() &&
            m_ulUnansweredCount == 0) {
            if (!Disconnect()) {
                Logger().Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): Failed to disconnect.");
            }
            m_eState = ASK_STATE_CONNECT;
        }
        return ASK_RESULT_DONE;
    }
    // An answer for someone else waits in the queue.
    AppServerCommData received;
    if (!GetReceiveData(received)) {
        Logger().Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): Failed to get received data.");
        return AskTickerError();
    }
    // An answer without a service name could never be fetched from the queue, as the search needs
    // a name.
    if (!*GetService()) {
        Logger().Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): No service.");
        return AskTickerError();
    }
    std::unique_ptr<AppServerCommDataQueue> entry(new AppServerCommDataQueue);
    // The cast assigns only the message part; the service name belongs to the queue entry and is
    // set separately.
    static_cast<AppServerCommData&>(*entry) = received;
    if (!entry->SetService(GetService())) {
        Logger().Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): Failed to set service.");
        return AskTickerError();
    }
    if (m_bRuntimeInfo) Logger().Info("Inserting packet with service '%s' in response queue.", GetService());
    // Inserting at the front keeps the newest first, on which both CollectGarbage and
    // ExtractFromResponseQueue rely.
    m_listQueueResponse.push_front(std::move(entry));
    m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
    // Every request sent has had its answer and none was for the service
    // asked for: nothing more will come for it.
    if (wanted && m_bSendDone && m_listQueueRequest.empty() && m_ulUnansweredCount == 0) {
        Logger().Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): The answer is for service '%s', not for '%s'.",
                       m_listQueueResponse.front()->GetService(), service);
        // Set back from the queue search so that the error is handled at this state, where
        // AskTickerDisconnectError does not send again: the request has already been answered. The
        // answer itself stays queued under its own name.
        m_eState = ASK_RECEIVE_QUEUE;
        return AskTickerError();
    }
    return ASK_RESULT_WORKING;
}

// Counts the failure and picks the recovery by whether the connection still stands. A live
// connection means that the exchange stalled or went wrong, a dead one that the frame may be sent
// again.
AppServerRequest::E_ASK_RESULT AppServerRequest::AskTickerError() {
    if (m_eState == ASK_ERROR) return ASK_RESULT_ERROR;
    // The old value is compared: with 3 retries the failures seeing 0, 1 and 2 are retried and the
    // fourth, seeing 3, gives up. With 0 retries the first failure is final.
    const uint32_t before = m_ulErrorCount++;
    if (before >= m_settings.GetRetries()) return GiveUp("AppServerRequest::AskTickerError: Max retries reached.");
    Logger().Info("AppServerRequest::AskTickerError: Retry %lu of %lu at state %u.",
                  static_cast<unsigned long>(m_ulErrorCount), m_settings.GetRetries(), static_cast<unsigned>(m_eState));
    return IsConnected() ? AskTickerTimeoutError() : AskTickerDisconnectError();
}

// Parks the machine in the error state; the next AskTicker with work pending restarts it.
AppServerRequest::E_ASK_RESULT AppServerRequest::GiveUp(const char* message) {
    Logger().Error("%s", message);
    m_eState = ASK_ERROR;
    return ASK_RESULT_ERROR;
}

// The peer is connected but did not finish in time: the request in hand is
// given up and the next one starts from a fresh connection.
AppServerRequest::E_ASK_RESULT AppServerRequest::AskTickerTimeoutError() {
    if (!IsConnected()) {
        return GiveUp("AppServerRequest::AskTickerDisconnectError: Not connected. Probably a disconnect.");
    }
    if (!Disconnect()) return GiveUp("AppServerRequest::AskTickerDisconnectError: Failed to disconnect.");
    if (!PrepareBuffers(true)) return GiveUp("AppServerRequest::AskTickerTimeoutError: Error preparing buffers.");
    // Marks the frame as sent, so that it is not repeated over the new connection. The error count
    // and the queued requests are kept.
    Reset(true);
    m_eState = ASK_STATE_CONNECT;
    // The caller learns that its request failed although the machine is ready to connect again, so
    // the next tick needs no restart from the error state.
    return ASK_RESULT_ERROR;
}

// The connection went down: the frame goes again over a new connection,
// unless it may already have been processed.
AppServerRequest::E_ASK_RESULT AppServerRequest::AskTickerDisconnectError() {
    if (IsConnected()) {
        return GiveUp("AppServerRequest::AskTickerDisconnectError: Still connected. Probably a timeout.");
    }
    bool resend = false;
    switch (m_eState) {
    // The current connection attempt has not carried any of the frame yet, so sending it cannot
    // make the server do the work twice.
    case ASK_STATE_CONNECT:
    case ASK_STATE_CONNECT_HANDLER:
        resend = true;
        break;
    case ASK_STATE_SEND_TICK:
        // A frame that was not fully sent cannot have been processed as a whole request.
        resend = !m_bSendDone;
        break;
    // The frame is fully out, so the server may have acted on it. It is repeated only if the
    // connection broke within kMaxResendReceiveDelay of the start of the last read; a longer delay
    // goes to the error state.
    case ASK_STATE_RECEIVE_TICK:
        if (m_bSendDone) {
            const uint32_t delay = m_ulPrevReceiveTickTime.Elapsed();
            Logger().Info("AppServerRequest::AskTickerDisconnectError: Receive delay is %lu ms and max allowed is %u.",
                          static_cast<unsigned long>(delay), static_cast<unsigned>(kMaxResendReceiveDelay));
            resend = delay < kMaxResendReceiveDelay;
        }
        break;
    default:
        break;
    }
    if (!resend) {
        m_eState = ASK_ERROR;
        return ASK_RESULT_ERROR;
    }
    if (!ReCompressSendBuffer()) {
        return GiveUp("AppServerRequest::AskTickerDisconnectError: Failed to recompress send buffer.");
    }
    if (!PrepareBuffers(false)) return GiveUp("AppServerRequest::AskTickerDisconnectError: Error preparing buffers.");
    // With the send flag left false, StepSendQueue passes over the queue and StepSendTick sends
    // the kept frame first. Only this frame is repeated: earlier requests still unanswered on the
    // lost connection are no longer waited for.
    Reset(false);
    m_eState = ASK_STATE_CONNECT;
    return ASK_RESULT_WORKING;
}

AppServerRequest::E_ASK_RESULT AppServerRequest::AskTicker(const char* service, zr::xml::ParamIO* answer, bool block) {
    AppServerCommData data;
    const bool wanted = service && *service && answer;
    // The cast chooses the overload, as a bare nullptr would fit both answer types.
    E_ASK_RESULT result = AskTicker(service, wanted ? &data : static_cast<AppServerCommData*>(nullptr), block);
    if (result != ASK_RESULT_DONE) return result;
    // The machine has already completed this exchange, so the error here concerns only the content
    // of the answer and starts no retry.
    if (!data.HasXML()) {
        Logger().Error("AppServerRequest::AskTicker: No XML in response.");
        return ASK_RESULT_ERROR;
    }
    if (!answer) {
        Logger().Error("AppServerRequest::AskTicker: No XML response pointer.");
        return ASK_RESULT_ERROR;
    }
    char* xml = nullptr;
    unsigned long size = 0;
    data.GetXML(xml, size);
    answer->readString(std::string(xml, size));
    return result;
}

// Sends a request and, when service and answer are given, waits for the answer whether block is
// set or not. Block decides how the single ticks work, not whether this method returns early.
bool AppServerRequest::Ask(const AppServerCommData& request, const char* service, AppServerCommData* answer,
                           bool block) {
    // The buffer may be filled directly only if nothing is ahead of this request; otherwise it
    // would overtake those in the queue.
    if (m_bSendDone && m_listQueueRequest.empty()) {
        if (!PrepareSendBuffer(true)) return Logger().Error("AppServerRequest::Ask: Failed to prepare out buffer.");
        if (!SetSendData(request, m_settings.GetSendHTTP(), m_settings.GetHTTPKeepAlive(), m_settings.GetCompress())) {
            return Logger().Error("AppServerRequest::Ask: Failed to assign out buffer.");
        }
        // The connection may not exist yet, so time spent connecting can count towards the send
        // time-out.
        m_sendStartTime = Tick(true);
        m_bSendDone = false;
    } else {
        m_listQueueRequest.emplace_back(new AppServerCommData(request));
    }

    // Without a wanted answer one tick is enough to get things going. True then means that no
    // error occurred, not that the request has been sent; later ticks finish the work.
    if (!service || !*service || !answer) {
        if (AskTicker(nullptr, static_cast<AppServerCommData*>(nullptr), block) == ASK_RESULT_ERROR) {
            return Logger().Error("AppServerRequest::Ask: AskTicker returned error.");
        }
        return true;
    }

    // Stale answers for this service are not the answer to this request.
    for (auto it = m_listQueueResponse.begin(); it != m_listQueueResponse.end();) {
        // The queue search comes before sending in each round, so an older answer left here would
        // be returned at once in place of the new one.
        if (*it && (*it)->GetService() && std::strcmp((*it)->GetService(), service) == 0) {
            if (m_bRuntimeInfo) Logger().Info("Deleting duplicate response queued packet with service '%s'.", service);
            it = m_listQueueResponse.erase(it);
        } else {
            ++it;
        }
    }

    // Read once per process, as the frame time of the first Ask.
    static const unsigned long pause = glb ? static_cast<unsigned long>(FrameTime()) : 20;
    const Tick start(true);
    m_bAsking = true;
    E_ASK_RESULT result;
    for (;;) {
        const E_ASK_STATE before = m_eState;
        result = AskTicker(service, answer, block);
        if (result != ASK_RESULT_WORKING) break;
        // In blocking mode a changed state means progress, so the next tick follows without a
        // pause. An unchanged state, and each round without block, goes through the wait below.
        if (block && m_eState != before) continue;
        // Services the transport with no waiting time of its own. A connect under way depends on
        // this, because ConnectHandler only reads the state; the pause comes from xSleep.
        if (m_pTransport) m_pTransport->WaitForEvent(0);
        xSleep(pause);
        // Clearing m_bAsking during the wait ends it with an error. The exchange itself is not
        // reset, so a late answer can still be received by later ticks.
        if (!m_bAsking || xDoUserWantToQuit()) {
            Logger().Error("AppServerRequest::Ask: User want to quit.");
            result = ASK_RESULT_ERROR;
            break;
        }
    }
    m_bAsking = false;
    if (result == ASK_RESULT_DONE) {
        if (m_bRuntimeInfo) {
            Logger().Info("Ask finished for service '%s' in %lu ms.", service,
                          static_cast<unsigned long>(start.Elapsed()));
        }
        return true;
    }
    return Logger().Error("AppServerRequest::Ask: AskTicker failed.");
}

// Wraps the XML object in a message and unpacks the answer again. The answer object is written
// only after every check has passed, so a failure leaves it as it was.
bool AppServerRequest::Ask(const zr::xml::ParamIO& request, zr::xml::ParamIO* answer, bool block) {
    std::string text;
    request.writeString(text);
    if (text.empty()) return Logger().Error("AppServerRequest::Ask: Nothing to send.");
    AppServerCommData data;
    data.SetXML(text.c_str(), text.size(), false);
    data.SetHTTPCharSet(kCharSet, false);

    if (!answer) {
        if (!Ask(data, nullptr, nullptr, block)) return Logger().Error("AppServerRequest::Ask: Ask failed (2).");
        return true;
    }
    // The root tag of the request serves as the service name, so the answer is recognised only if
    // it arrives under the same name.
    const std::string service = request.GetRootTag();
    if (service.empty()) return Logger().Error("AppServerRequest::Ask: No service.");
    AppServerCommData received;
    if (!Ask(data, service.c_str(), &received, block)) return Logger().Error("AppServerRequest::Ask: Ask failed (1).");
    // Tested before the XML, so an answer with both parts is refused as well: the binary part
    // could not be handed over.
    if (received.HasRaw()) {
        return Logger().Error(
            "AppServerRequest::Ask: Answer contains binary data. Can't return that in a XML object..");
    }
    if (!received.HasXML()) return Logger().Error("AppServerRequest::Ask: No XML in response.");
    char* xml = nullptr;
    unsigned long size = 0;
    received.GetXML(xml, size);
    answer->readString(std::string(xml, size));
    return true;
}

// Estimates progress as time used out of the three time-outs together, each finished phase
// counting in full. With 30000 ms for each, 2000 ms into receiving gives 62000 of 90000. A phase
// that finishes early makes the value jump forward, and elapsed time is not cut off at the phase's
// share.
void AppServerRequest::GetProgress(unsigned long& done, unsigned long& total) {
    total = m_settings.GetConnectTimeout() + m_settings.GetSendTimeout() + m_settings.GetReceiveTimeout();
    if (!IsConnected()) {
        done = m_connectStartTime.Elapsed();
        return;
    }
    done = m_settings.GetConnectTimeout();
    // Requests still in the queue count as sending, even when the frame before them is already
    // out.
    if (!m_bSendDone || !m_listQueueRequest.empty()) {
        done += m_sendStartTime.Elapsed();
        return;
    }
    done += m_settings.GetSendTimeout();
    // With no answer outstanding the receive share counts as used up, which brings done to total.
    done += m_ulUnansweredCount > 0 ? m_receiveStartTime.Elapsed() : m_settings.GetReceiveTimeout();
}

void AppServerRequest::StateDump() {
    const zr::log::Log& log = Logger();
    log.Info("AppServerRequest::m_ulErrorCount: %lu", static_cast<unsigned long>(m_ulErrorCount));
    log.Info("AppServerRequest::m_ulConnectCount: %lu", static_cast<unsigned long>(m_ulConnectCount));
    log.Info("AppServerRequest::m_ulUnansweredCount: %lu", static_cast<unsigned long>(m_ulUnansweredCount));
    log.Info("AppServerRequest::m_ulPrevSendTickTime: %lu",
             static_cast<unsigned long>(m_ulPrevSendTickTime.GetValue()));
    log.Info("AppServerRequest::m_ulPrevReceiveTickTime: %lu",
             static_cast<unsigned long>(m_ulPrevReceiveTickTime.GetValue()));
    log.Info("AppServerRequest::m_prevGarbageCollectTime: %lu",
             static_cast<unsigned long>(m_prevGarbageCollectTime.GetValue()));
    log.Info("AppServerRequest::m_connectStartTime: %lu", static_cast<unsigned long>(m_connectStartTime.GetValue()));
    log.Info("AppServerRequest::m_sendStartTime: %lu", static_cast<unsigned long>(m_sendStartTime.GetValue()));
    log.Info("AppServerRequest::m_receiveStartTime: %lu", static_cast<unsigned long>(m_receiveStartTime.GetValue()));
    log.Info("AppServerRequest::m_eState: %u", static_cast<unsigned>(m_eState));
    log.Info("AppServerRequest::m_listQueueResponse count: %u", static_cast<unsigned>(m_listQueueResponse.size()));
    for (const auto& entry : m_listQueueResponse) {
        log.Info("AppServerRequest::m_listQueueResponse::pascdQueueIn: %lu", AsNumber(entry.get()));
        // The address is logged first, so that an empty entry still shows in the dump.
        if (!entry) continue;
        log.Info("AppServerRequest::m_listQueueResponse::pascdQueueIn::Age: %lu", entry->Age());
        log.Info("AppServerRequest::m_listQueueResponse::pascdQueueIn::m_pszXML: %s", MaskedXML(*entry).c_str());
    }
    log.Info("AppServerRequest::m_listQueueRequest count: %u", static_cast<unsigned>(m_listQueueRequest.size()));
    for (const auto& entry : m_listQueueRequest) {
        log.Info("AppServerRequest::m_listQueueRequest::pascdQueueOut: %lu", AsNumber(entry.get()));
        if (entry) {
            log.Info("AppServerRequest::m_listQueueRequest::pascdQueueOut::m_pszXML: %s", MaskedXML(*entry).c_str());
        }
    }
    m_settings.StateDump();
    log.Info("AppServerRequest::m_bSendDone: %u", static_cast<unsigned>(m_bSendDone));
    log.Info("AppServerRequest::m_bReceiveDone: %u", static_cast<unsigned>(m_bReceiveDone));
    log.Info("AppServerRequest::m_bAsking: %u", static_cast<unsigned>(m_bAsking));
}
