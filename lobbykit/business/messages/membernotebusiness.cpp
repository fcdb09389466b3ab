// common::MemberNoteBusiness: life cycle, the messages it handles, the
// account and status requests to the application server, the worker that
// logs in through the messaging library, and the server clock.
#include "lobbykit/business/messages/membernotebusiness.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/connection/connection.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace common {
namespace {

// Logs the player in to the messaging server and answers the lobby's requests about stored
// messages. A connect message loads the stored messages and asks the application server for the
// account; a timer polls for the answer, which starts a worker thread that logs in. Arriving texts
// and disconnects enter through the listener calls, are queued to the coordinator and come back as
// handler calls. The worker shares the account and server fields under m_accountLock and the
// attempt counters as atomics. Init has to run before Connect, because it makes the interface and
// clears the server fields that Connect fills.
ZR_MODULE_LOG(Logger, "common.membernote")

const char kAccountService[] = "APPMODMessenger.GetMemberNoteAccount";
// Each service name is used twice: AskTicker looks up the answer by it, and it is the first part
// of every path in the request and the answer.
const char kStatusService[] = "APPMODMessenger.MessageStatus";
constexpr unsigned long kPollMs = 100;
// PauseWorker checks for a stop after each slice, so this bounds how long the destructor waits for
// a pausing worker.
constexpr uint32_t kPauseSliceMs = 100;

// One poll of an application-server answer while its timer runs: true,
// with the timer stopped, once the answer is there; an error is logged
// and the poll goes on.
bool PollAnswer(timer::RepeatableTimer& timer, const char* service, zr::xml::ParamIO& answer, const char* poller) {
    if (!timer.IsActive()) return false;
    switch (Connection::Instance().GetAppServerRequest().AskTicker(service, &answer, false)) {
    case AppServerRequest::ASK_RESULT_WORKING: return false;
    // The timer stops before the handler looks at the answer, so an answer with a wrong format
    // ends the polling as well.
    case AppServerRequest::ASK_RESULT_DONE: timer.Stop(); return true;
    default: return Logger().Error("%s: AskTicker returned error.", poller);
    }
}

// A whole argument that is a decimal number of 32 bits.
bool ParseInt(const std::string& text, int32_t& out) {
    // strtoll converts nothing in an empty text and leaves end on the closing zero byte, so
    // without this check it would pass as the number 0.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Text left over after the digits fails, so "12x" is rejected where ScanInt in membernote.cpp
    // would accept 12. ERANGE catches numbers too long even for 64 bits.
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// The colon has to match the separator given to each ParamIO; a path looks like
// "APPMODMessenger.MessageStatus:read".
std::string Path(const char* service, const char* key) { return std::string(service) + ":" + key; }

// The request document with the database connection and the player.
zr::xml::ParamIO MakeRequest(const char* service) {
    zr::xml::ParamIO request(":");
    request.AddNode(Path(service, "DBConnection").c_str(), ConfigMainXrs::Instance().GetMemberNoteDBConnection());
    request.AddNode(Path(service, "custid").c_str(), std::to_string(Player::Instance().GetId()));
    return request;
}

}  // namespace

// The first call constructs the object and with it fixes the coordinator that all later messages
// go to, so it has to come from the main thread.
MemberNoteBusiness& MemberNoteBusiness::Instance() {
    static MemberNoteBusiness business;
    return business;
}

MemberNoteBusiness::MemberNoteBusiness()
    : Task("MemberNoteBusiness"), m_coordinator(&msgcoord::Coordinator::Instance()) {
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<MemberNoteBusiness>>(this);
    m_hookup->Subscribe("MemberNote.Connect", &MemberNoteBusiness::OnConnect);
    m_hookup->Subscribe("MemberNoteBusiness.NewMessage", &MemberNoteBusiness::OnNewMessage);
    m_hookup->Subscribe("MemberNoteBusiness.Disconnected", &MemberNoteBusiness::OnDisconnected);
    m_hookup->Subscribe("ServerClock.ServerTime", &MemberNoteBusiness::OnServerTime);
    m_hookup->Subscribe("MemberNote.MessageRead", &MemberNoteBusiness::OnMessageRead);
    m_hookup->Subscribe("MemberNote.MessageUnRead", &MemberNoteBusiness::OnMessageUnRead);
    m_hookup->Subscribe("MemberNote.RequestMessage", &MemberNoteBusiness::OnRequestMessage);
    m_hookup->Subscribe("MemberNote.RequestMessageList", &MemberNoteBusiness::OnRequestMessageList);
    // The timers are only bound here. Init starts the tick, and each request starts the timer that
    // polls for its own answer.
    m_accountTimer.SetNotify(this, &MemberNoteBusiness::HandleGetAccountDetailsMessage,
                             "MemberNoteBusiness::HandleGetAccountDetailsMessage");
    m_statusTimer.SetNotify(this, &MemberNoteBusiness::HandleSetMessageStatusMessage,
                            "MemberNoteBusiness::HandleSetMessageStatusMessage");
    m_tickTimer.SetNotify(this, &MemberNoteBusiness::TickDLL, "MemberNoteBusiness::TickDLL");
    // Starting from the local clock gives GetServerTime a usable value before the first server
    // report arrives.
    m_serverTimeBase = platform::UnixTime();
    m_serverTime = static_cast<int32_t>(m_serverTimeBase);
}

MemberNoteBusiness::~MemberNoteBusiness() {
    // The worker may be inside the interface's Connect: it ends first.
    CThread::Stop();
    DeleteMemberNoteDLL(m_interface);
    m_interface = nullptr;
    ClearMessageList();
    // Before Connect sets the folder there is no page path to clean up.
    if (!m_messageDirectory.empty()) {
        const std::string page = FullTemporaryPagePath();
        if (xFileExists(page.c_str())) xFileDelete(page.c_str());
    }
    m_hookup.reset();
    m_accountTimer.Stop();
    m_statusTimer.Stop();
    m_tickTimer.Stop();
}

bool MemberNoteBusiness::Init() {
    {
        // A worker from an earlier start may be copying these fields at this moment.
        std::lock_guard<std::mutex> lock(m_accountLock);
        m_username.clear();
        m_password.clear();
        m_server.clear();
        m_port = 0;
    }
    // Made once: a worker of an earlier start may still use it.
    if (!m_interface) m_interface = CreateMemberNoteDLL();
    if (m_interface) {
        m_interface->SetOption(20);
    } else {
        Logger().Error("Init: The messaging library could not make its interface.");
    }
    m_tickTimer.Start(kPollMs, -1);
    // Setting the count back gives the worker its full number of attempts again after each Init.
    m_attempts = 0;
    m_attemptLimit = static_cast<int>(ConfigMainXrs::Instance().GetMemberNoteReconnectAttempts());
    return true;
}

bool MemberNoteBusiness::Connect(const std::string& server, int port, bool ssl, const std::string& domain) {
    {
        std::lock_guard<std::mutex> lock(m_accountLock);
        m_server = server;
        m_port = port;
        m_ssl = ssl;
    }
    // The folder has to be set before the stored messages are loaded from it. The load's result is
    // not used, so a damaged file does not keep the player from connecting.
    m_messageDirectory = "messages/" + std::to_string(Player::Instance().GetId()) + "/";
    LoadStoredMessages();
    if (m_interface) m_interface->SetDomain(domain);
    // The account is asked for last: its answer starts the worker, which by then finds the server,
    // port and domain in place.
    return GetAccountDetails();
}

// ---- the account ----

bool MemberNoteBusiness::GetAccountDetails() {
    if (!Connection::Instance().GetAppServerRequest().Ask(MakeRequest(kAccountService), nullptr, false)) {
        return Logger().Error("GetAccountDetails: Failed to request data from application server.");
    }
    // Ask only sends the request; HandleGetAccountDetailsMessage collects the answer on a later
    // tick.
    m_accountTimer.Start(kPollMs, -1);
    return true;
}

void MemberNoteBusiness::HandleGetAccountDetailsMessage() {
    zr::xml::ParamIO answer(":");
    if (!PollAnswer(m_accountTimer, kAccountService, answer, "HandleGetAccountDetailsMessage")) return;
    // Read in the answer's order: the document's cursor moves on.
    std::string username, password;
    const bool hasUsername = answer.read(Path(kAccountService, "username").c_str(), username);
    const bool hasPassword = answer.read(Path(kAccountService, "password").c_str(), password);
    if (!hasUsername || !hasPassword) {
        Logger().Error("OnRequestAccountDetailsResponse: Incoming response had incorrect format.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_accountLock);
        // The pair is replaced under one lock, so the worker cannot combine a new name with an old
        // password. Empty values are stored too, and ThreadCallback then ends without trying.
        m_username = username;
        m_password = password;
    }
    if (username.empty() || password.empty()) {
        Logger().Error("OnRequestAccountDetailsResponse: User account could not be registered");
        return;
    }
    ConnectToServer();
}

// ---- the worker ----

bool MemberNoteBusiness::ConnectToServer() {
    // A running worker goes on retrying by itself, so a second request to connect needs no second
    // thread.
    if (Running() || (m_interface && m_interface->IsConnected())) return true;
    Logger().Info("Member Note: Trying to connect.");
    if (Start(0)) GetWin32Handle()->SetPriority(platform::kThreadPriorityLowest);
    return true;
}

int MemberNoteBusiness::ThreadCallback(void* /*thread*/) {
    const int limit = m_attemptLimit;
    // fetch_add returns the count before the increment: with a limit of 3 the calls see 0, 1 and 2
    // and go on, and the fourth sees 3 and ends the worker. Successful log-ins count as well. With
    // -1 the counter is not touched.
    if (limit != -1 && m_attempts.fetch_add(1) >= limit) return 0;
    std::string server, username, password;
    int port = 0;
    bool ssl = true;
    {
        // The fields are copied so that the lock is not held during the log-in, which would block
        // the main thread in Connect or Init.
        std::lock_guard<std::mutex> lock(m_accountLock);
        server = m_server;
        port = m_port;
        ssl = m_ssl;
        username = m_username;
        password = m_password;
    }
    // Without an account or an interface another attempt could not succeed, so the worker ends
    // instead of retrying.
    if (username.empty() || password.empty() || !m_interface) return 0;
    m_interface->Prepare(server, port, "casino", ssl);
    // The listener is set before the log-in, so that messages arriving as soon as the connection
    // stands have somewhere to go.
    m_interface->SetListener(this);
    // "name@domain" logs in as "name". Without an '@', find returns npos and substr keeps the
    // whole name.
    if (m_interface->Connect(username.substr(0, username.find('@')), password)) {
        Logger().Info("Member Note: Connection established.");
    } else {
        const char* error = m_interface->GetLastError();
        Logger().Error("ThreadCallback: %s", error ? error : "");
        Logger().Info("Member Note: Failed to connect.");
        PauseWorker(kRetryPauseMs);
    }
    // The state is asked afresh rather than taken from Connect's result. If the connection has
    // dropped again already, 1 keeps the worker trying, while ConnectToServer would do nothing
    // because the worker still runs.
    return m_interface->IsConnected() ? 0 : 1;
}

void MemberNoteBusiness::PauseWorker(uint32_t ms) {
    // With kRetryPauseMs this makes 100 sleeps of 100 ms, and the loop leaves at the first check
    // after the worker is stopped.
    for (uint32_t slept = 0; slept < ms && Running(); slept += kPauseSliceMs) platform::Sleep(kPauseSliceMs);
}

void MemberNoteBusiness::TickDLL() {
    // Init starts the tick even when the interface could not be made, hence the check.
    if (m_interface) m_interface->Tick();
}

// ---- the listener ----

void MemberNoteBusiness::PM_MessageReceived(const std::string& text) {
    msgcoord::Message message("MemberNoteBusiness.NewMessage");
    message.AddArgument(text);
    Publish(message);
}

void MemberNoteBusiness::PM_Disconnected(const int& code, const std::string& reason) {
    Logger().Error("Jabber Disconnect. Reason: %s (%d)", reason.c_str(), code);
    // Reconnecting is left to OnDisconnected on the main thread, since this call may come from the
    // worker itself.
    Publish(msgcoord::Message("MemberNoteBusiness.Disconnected"));
}

void MemberNoteBusiness::Publish(const msgcoord::Message& message) { m_coordinator->SendAsync(message); }

// ---- read state ----

bool MemberNoteBusiness::SetMessageStatus(int32_t id, bool read) {
    zr::xml::ParamIO request = MakeRequest(kStatusService);
    request.AddNode(Path(kStatusService, "messageid").c_str(), std::to_string(id));
    request.AddNode(Path(kStatusService, "read").c_str(), read ? "1" : "0");
    if (!Connection::Instance().GetAppServerRequest().Ask(request, nullptr, false)) {
        return Logger().Error("SetMessageStatus: Failed to request data from application server.");
    }
    m_statusTimer.Start(kPollMs, -1);
    return true;
}

void MemberNoteBusiness::HandleSetMessageStatusMessage() {
    zr::xml::ParamIO answer(":");
    if (!PollAnswer(m_statusTimer, kStatusService, answer, "HandleSetMessageStatusMessage")) return;
    std::string result;
    long id = 0, read = 0;
    if (!answer.read(Path(kStatusService, "result").c_str(), result) ||
        !answer.read(Path(kStatusService, "messageid").c_str(), id) ||
        !answer.read(Path(kStatusService, "read").c_str(), read)) {
        Logger().Error("OnSetMessageStatusResponse: Incoming response had incorrect format.");
        return;
    }
    // Where long has 64 bits, the cast below could otherwise turn an oversized id into that of
    // another message.
    if (id < INT32_MIN || id > INT32_MAX) return;
    MemberNote* note = GetStoredMessage(static_cast<int32_t>(id));
    // The message may have been removed between the request and its answer.
    if (!note) return;
    note->m_read = read == 1;
    InformSystem(false);
    SaveFile(*note);
}

void MemberNoteBusiness::ChangeReadState(const ArgumentList& arguments, bool read) {
    int32_t id = 0, forced = 0;
    if (arguments.size() != 2 || !ParseInt(arguments[0], id) || !ParseInt(arguments[1], forced)) return;
    // A forced message goes to the server without a look at the list, so it need not be stored
    // here.
    if (forced == 1) {
        SetMessageStatus(id, read);
        return;
    }
    MemberNote* note = GetStoredMessage(id);
    if (!note) return;
    // Ids below 1, including the -1 of a message without a free game, go through the server; from
    // 1 up the change is made locally below.
    if (note->m_freeGameId < 1) {
        SetMessageStatus(id, read);
        return;
    }
    // A free-game message's state stays on this machine.
    note->m_read = read;
    InformSystem(false);
    SaveFile(*note);
}

void MemberNoteBusiness::InformSystem(bool newMessage) {
    int unread = 0, total = 0;
    GetMessageCount(unread, total);
    msgcoord::Message message("MemberNote.MessageStatusUpdate");
    // The lobby gets a flag and not the count: 2 unread messages are sent as 1.
    message.AddArgument(unread > 0 ? 1 : 0);
    message.AddArgument(newMessage ? 1 : 0);
    Publish(message);
}

// ---- messages ----

void MemberNoteBusiness::OnConnect(const ArgumentList& /*arguments*/) {
    if (!ConfigMainXrs::Instance().UseMemberNote()) return;
    const MemberNoteConfig& entry = InitParams::Instance().memberNoteConfig;
    Connect(entry.GetIP(), entry.GetPort(), entry.GetCrypt(), entry.GetDomain());
}

void MemberNoteBusiness::OnNewMessage(const ArgumentList& arguments) {
    if (!arguments.empty()) ReceiveMessage(arguments[0]);
}

void MemberNoteBusiness::OnDisconnected(const ArgumentList& /*arguments*/) {
    Logger().Info("Member Note: Disconnected.");
    // The account and server from the earlier log-in are still held, so no new account request is
    // made.
    ConnectToServer();
}

void MemberNoteBusiness::OnServerTime(const ArgumentList& arguments) {
    if (arguments.empty()) return;
    int32_t seconds = 0;
    if (!ParseInt(arguments[0], seconds)) {
        Logger().Error("OnServerTime: The server time %s is no number of 32 bits.", arguments[0].c_str());
        return;
    }
    // Both values belong together: GetServerTime adds the local time passed since m_serverTimeBase
    // to m_serverTime. A report that could not be parsed returns above and leaves the old pair
    // working.
    m_serverTime = seconds;
    m_serverTimeBase = platform::UnixTime();
}

void MemberNoteBusiness::OnRequestMessage(const ArgumentList& arguments) {
    int32_t id = 0;
    if (arguments.size() != 1 || !ParseInt(arguments[0], id)) return;
    const MemberNote* note = GetStoredMessage(id);
    // An unknown id gets no reply at all, so the requester cannot count on an answer.
    if (!note) return;
    msgcoord::Message message("MemberNote.Message");
    message.AddArgument(note->m_topic);
    message.AddArgument(note->m_body);
    Publish(message);
}

void MemberNoteBusiness::OnRequestMessageList(const ArgumentList& /*arguments*/) {
    int unread = 0, total = 0;
    GetMessageCount(unread, total);
    msgcoord::Message message("MemberNote.MessageList");
    // The total comes first and tells the receiver how many groups of four follow: two messages,
    // one of them unread, make 2, 1 and then eight more arguments.
    message.AddArgument(total);
    message.AddArgument(unread);
    for (const MemberNote* note : m_messages) {
        message.AddArgument(note->m_id);
        message.AddArgument(note->m_read ? 1 : 0);
        message.AddArgument(note->m_dateTime);
        message.AddArgument(note->m_topic);
    }
    Publish(message);
}

// ---- the server clock ----

int64_t MemberNoteBusiness::GetServerTime() {
    const int64_t now = platform::UnixTime();
    if (m_serverTime == 0) {
        Logger().Info("MemberNoteBusiness::GetServerTime : time value is less or equals zero!");
        m_serverTime = static_cast<int32_t>(now);
        m_serverTimeBase = now;
    }
    // Only the difference of the local clock counts, so a wrong local time does no harm as long as
    // it runs evenly. A report of 1299506709 taken at local time 1299500000 gives 1299506769 a
    // minute later.
    return static_cast<int64_t>(m_serverTime) + (now - m_serverTimeBase);
}

}  // namespace common
