#pragma once
// The client of the application server: a channel with its own copy of the
// connection settings, a queue of requests waiting to be sent, a queue of
// answers that arrived for another service than the one being asked for,
// time-outs per phase, retries with reconnection, and a state machine that
// advances each time it is polled (AskTicker). Ask wraps the polling into
// a loop that returns with the answer; its ParamIO form takes the request
// document's root element name (such as "APPMODUser.AllowLogin") as the
// service name and accepts only an answer whose root element has that name.
#include <list>
#include <memory>
#include <optional>

#include "basekit/foundation/threads/tick.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverconnectinfo.h"
#include "wirekit/export.h"

namespace zr {
namespace xml {
class ParamIO;
}
} // namespace zr

class WIREKIT_API AppServerRequest : public AppServerComm {
public:
    enum E_ASK_STATE : uint32_t {
        ASK_STATE_CONNECT = 0,
        ASK_STATE_SEND_QUEUE = 1,
        ASK_STATE_RECEIVE_QUEUE_FIND = 2,
        ASK_STATE_SEND_TICK = 3,
        ASK_STATE_RECEIVE_PREPARE = 4,
        ASK_STATE_RECEIVE_TICK = 5,
        ASK_RECEIVE_QUEUE = 6,
        ASK_STATE_CONNECT_HANDLER = 7,
        ASK_ERROR = 8,
    };
    enum E_ASK_RESULT : uint32_t {
        ASK_RESULT_WORKING = 0,
        ASK_RESULT_DONE = 1,
        ASK_RESULT_ERROR = 2,
    };
    // The longest time since the last receive step after which a frame lost
    // with its connection is not sent again (it may have been processed).
    static constexpr uint32_t kMaxResendReceiveDelay = 50;
    // The HTTP framing of the channel (AppServerComm::Init): the header
    // template, the word an HTTP answer starts with and the end of a header.
    // An in-process server end of the channel frames with the same.
    static constexpr char kHTTPHeaderTemplate[] =
        "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: "
        "%lu\r\nConnection: %s\r\nSOAPAction: \"%s\"\r\nAccept: */*\r\n\r\n";
    static constexpr char kHTTPStartIdentifier[] = "HTTP";
    static constexpr char kHTTPEndIdentifier[] = "\r\n\r\n";

    AppServerRequest();
    // Copies are made of idle objects: the copy has the same settings and
    // empty queues, and is initialised when the original had a host.
    AppServerRequest(const AppServerRequest& other);
    AppServerRequest& operator=(const AppServerRequest& other);
    ~AppServerRequest() override;

    bool Init(const AppServerConnectInfo& settings);
    bool Init(const char* host, unsigned long port, bool runtimeInfo);
    bool Exit();

    // The answer of the AppServerCommData form points into the receive
    // buffer until the next poll (a queued answer is owned by answer).
    bool Ask(const AppServerCommData& request, const char* service, AppServerCommData* answer, bool block);
    // Refuses an answer with a binary part: that has no place in a document.
    bool Ask(const zr::xml::ParamIO& request, zr::xml::ParamIO* answer, bool block);
    E_ASK_RESULT AskTicker(const char* service, AppServerCommData* answer, bool block);
    E_ASK_RESULT AskTicker(const char* service, zr::xml::ParamIO* answer, bool block);

    bool Asking() const { return m_bAsking; }
    // Ends a running Ask loop (from a call-back on the same thread).
    void Abort() { m_bAsking = false; }

    // Milliseconds of the request's three phases done and in all.
    void GetProgress(unsigned long& done, unsigned long& total);
    const AppServerConnectInfo& GetSettings() const { return m_settings; }
    E_ASK_STATE GetState() const { return m_eState; }
    void StateDump();

private:
    void Constructor();
    void Reset(bool sendDone);
    // The first queued answer for service, taken off the queue; null when
    // there is none.
    std::unique_ptr<AppServerCommDataQueue> ExtractFromResponseQueue(const char* service);
    // One step of AskTicker per state: a result ends the call, none means
    // the state moved on and the ticker goes on at once.
    using Step = std::optional<E_ASK_RESULT>;
    Step StepConnect(bool block);
    Step StepConnectHandler();
    Step StepReceiveQueueFind(const char* service, AppServerCommData* answer);
    Step StepSendQueue();
    Step StepSendTick(bool block);
    Step StepReceivePrepare();
    Step StepReceiveTick(bool block);
    Step StepReceiveQueue(const char* service, AppServerCommData* answer);
    E_ASK_RESULT AskTickerError();
    E_ASK_RESULT AskTickerTimeoutError();
    E_ASK_RESULT AskTickerDisconnectError();
    // Logs the message and ends in ASK_ERROR.
    E_ASK_RESULT GiveUp(const char* message);
    void CollectGarbage();
    bool NothingPending() const;

    AppServerConnectInfo m_settings;
    uint32_t m_ulErrorCount = 0;
    uint32_t m_ulConnectCount = 0;
    uint32_t m_ulUnansweredCount = 0;
    Tick m_ulPrevSendTickTime{true};
    Tick m_ulPrevReceiveTickTime{true};
    Tick m_prevGarbageCollectTime{true};
    Tick m_connectStartTime{true};
    Tick m_sendStartTime{true};
    Tick m_receiveStartTime{true};
    E_ASK_STATE m_eState = ASK_STATE_CONNECT;
    std::list<std::unique_ptr<AppServerCommData>> m_listQueueRequest;  // oldest first
    std::list<std::unique_ptr<AppServerCommDataQueue>> m_listQueueResponse;  // newest first
    bool m_bSendDone = true;
    bool m_bReceiveDone = true;
    bool m_bAsking = false;
};
