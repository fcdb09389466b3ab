#pragma once
// common::MemberNoteBusiness: player messages from the back office to the
// lobby. After login ("MemberNote.Connect") it loads the player's stored
// messages, fetches the messaging account from the application server
// ("APPMODMessenger.GetMemberNoteAccount") and keeps one XMPP connection to
// the player-message server open through the messaging library, connecting
// and retrying on a worker thread. Every arriving message is stored as a
// scrambled file "messages/<player id>/<message id>.dat" (membernote.h),
// forced messages are shown, expired and old ones removed, the lobby's list
// and message requests answered, and the server told when a message was
// read ("APPMODMessenger.MessageStatus").
//
// Messages it handles (main thread): "MemberNote.Connect",
// "MemberNote.MessageRead" / "MemberNote.MessageUnRead" (id, forced),
// "MemberNote.RequestMessage" (id), "MemberNote.RequestMessageList",
// "ServerClock.ServerTime" (seconds), and its own
// "MemberNoteBusiness.NewMessage" (text) and
// "MemberNoteBusiness.Disconnected". It sends
// "MemberNote.MessageStatusUpdate" (has unread, new message),
// "MemberNote.Message" (topic, body), "MemberNote.MessageList" (count,
// unread, then id, read, date and topic of each), "MemberNoteView.NewMessage"
// and "MemberNoteView.ShowForcedMessage" (urgent, body, topic, id).
//
// Threads: the main thread runs the messages, the timers (fired by the
// frame's timer::Timer::Tick), Connect and the stored messages. The worker
// thread only logs in through the messaging library; it and the library's
// listener calls only queue messages, always to the coordinator of the
// thread that made the business (the main thread's). The account and
// server fields the worker reads are guarded by a lock; the messaging
// library itself is safe between the worker and the main thread's tick.
//
// One per process (Instance), destroyed at exit: the worker is stopped
// (its pause between attempts ends at once) before the messaging
// interface goes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/threads/thread.h"
#include "lobbykit/business/messages/membernote.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/task.h"
#include "membernote/imembernotedll.h"
#include "timer/repeatabletimer.h"

namespace common {

class LOBBYKIT_API MemberNoteBusiness : public CThread, public IMemberNoteEventListener, public Task {
public:
    using ArgumentList = msgcoord::Message::ArgumentList;

    // Messages of this age (15 days) or older are removed.
    static constexpr int64_t kMaxMessageAgeSeconds = 1296000;
    // The worker's pause after a failed log-in.
    static constexpr uint32_t kRetryPauseMs = 10000;
    // Stored files larger than this are taken as damaged.
    static constexpr uint64_t kMaxMessageFileSize = 4u << 20;

    // The business of the process, made on first use.
    static MemberNoteBusiness& Instance();

    // Subscribes, sets up the timers; the server time is the local clock.
    MemberNoteBusiness();
    MemberNoteBusiness(const MemberNoteBusiness&) = delete;
    MemberNoteBusiness& operator=(const MemberNoteBusiness&) = delete;
    ~MemberNoteBusiness() override;

    // Forgets the account and server, makes the messaging interface (once),
    // starts the library tick and takes the attempts limit
    // (MEMBER_NOTE_RECONNECT_ATTEMPTS, -1 = none). Always true.
    bool Init() override;
    // Loads the player's stored messages, sets the messaging domain and asks
    // for the account; false when the request could not be sent.
    bool Connect(const std::string& server, int port, bool ssl, const std::string& domain);

    // ---- the stored messages (membernotebusinessstore.cpp) ----
    const std::vector<MemberNote*>& GetMessageList() const { return m_messages; }
    // The first message with the id; null when none.
    MemberNote* GetStoredMessage(int32_t id);
    void GetMessageCount(int& unread, int& total) const;
    // Marks it read, reports the status, deletes its file and forgets it.
    // The server is not told.
    void DeleteMessage(int32_t id);
    // Writes the page "message.html" in the message folder; its file:// URL.
    std::string SaveTemporaryFile(const std::string& content);
    // Reads every stored file of the message folder. A damaged file is
    // logged and left where it is; the others load all the same. False when
    // no folder is set or a file was damaged.
    bool LoadStoredMessages();
    // Parses the text into a new listed message (see the source); null when
    // it is dropped.
    MemberNote* SaveMessage(const std::string& text, bool save, bool stamp, bool quiet);
    // The server's clock: its last report plus the local time since.
    int64_t GetServerTime();

    static int64_t ConvertDateString(const char* text) { return membernote::ConvertDateString(text); }
    static int64_t ConvertDateStringNew(const char* text) { return membernote::ConvertDateStringNew(text); }

    // ---- the messaging library's listener (any thread) ----
    void PM_MessageReceived(const std::string& text) override;
    void PM_Disconnected(const int& code, const std::string& reason) override;

protected:
    // One log-in attempt of the worker; 0 ends the worker.
    int ThreadCallback(void* thread) override;

private:
    friend class MemberNoteBusinessTestPeer;

    // ---- connection (membernotebusiness.cpp) ----
    bool GetAccountDetails();
    void HandleGetAccountDetailsMessage();
    // Starts the worker unless it runs or the library is connected.
    bool ConnectToServer();
    bool SetMessageStatus(int32_t id, bool read);
    void HandleSetMessageStatusMessage();
    void TickDLL();
    // "MemberNote.MessageStatusUpdate": whether any message is unread.
    void InformSystem(bool newMessage);
    // Queued on the main thread's coordinator, from any thread.
    void Publish(const msgcoord::Message& message);
    // The worker's pause, cut short when the worker is stopped.
    void PauseWorker(uint32_t ms);

    void OnConnect(const ArgumentList& arguments);
    void OnNewMessage(const ArgumentList& arguments);
    void OnDisconnected(const ArgumentList& arguments);
    void OnServerTime(const ArgumentList& arguments);
    void OnMessageRead(const ArgumentList& arguments) { ChangeReadState(arguments, true); }
    void OnMessageUnRead(const ArgumentList& arguments) { ChangeReadState(arguments, false); }
    void ChangeReadState(const ArgumentList& arguments, bool read);
    void OnRequestMessage(const ArgumentList& arguments);
    void OnRequestMessageList(const ArgumentList& arguments);

    // ---- the stored messages (membernotebusinessstore.cpp) ----
    bool ParseMessageData(const std::string& text, MemberNote& record);
    // Writes the record's file (0600); creates no folder.
    bool SaveFile(const MemberNote& record);
    void RemoveOldMessages();
    std::set<std::string> GetMessageFileList() const;
    void ClearMessageList();
    // By timestamp, greatest first.
    void SortMessages();
    // Deletes the message's file, takes it out of the list and frees it.
    void RemoveAt(size_t index);
    // The arrival of a message from the server.
    void ReceiveMessage(const std::string& text);
    std::string TemporaryPagePath() const { return m_messageDirectory + "message.html"; }
    // The page below the working folder.
    std::string FullTemporaryPagePath() const;

    // Guards the account and server fields, which the worker reads.
    mutable std::mutex m_accountLock;
    std::string m_username;  // may carry a domain part ("name@domain")
    std::string m_password;
    std::string m_messageDirectory;  // "messages/<player id>/"
    std::vector<MemberNote*> m_messages;  // owned
    IMemberNoteDLL* m_interface = nullptr;  // owned
    std::string m_server;
    int m_port = 0;
    bool m_ssl = true;
    int32_t m_serverTime = 0;      // seconds since 1970; 0 = not known
    int64_t m_serverTimeBase = 0;  // the local clock when m_serverTime was set
    timer::RepeatableTimer m_accountTimer;
    timer::RepeatableTimer m_statusTimer;
    timer::RepeatableTimer m_tickTimer;
    std::unique_ptr<msgcoord::SubscriptionHookup<MemberNoteBusiness>> m_hookup;
    std::atomic<int> m_attempts{0};
    std::atomic<int> m_attemptLimit{-1};
    msgcoord::Coordinator* m_coordinator;  // the main thread's
};

}  // namespace common
