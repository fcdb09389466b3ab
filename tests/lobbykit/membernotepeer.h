#pragma once
// Reaches the private parts of the player-message business: the business
// put back as made, a messaging interface of the test's, the message
// folder, the account, one call of the worker's callback and the store's
// own operations. The fuzz targets and the benchmark use it too.
#include <new>
#include <set>
#include <string>

#include "lobbykit/business/messages/membernotebusiness.h"

namespace common {

class MemberNoteBusinessTestPeer {
public:
    // Everything released (the worker stopped first) and made afresh.
    static void Reset(MemberNoteBusiness& business) {
        business.~MemberNoteBusiness();
        new (&business) MemberNoteBusiness;
    }
    // The interface the business owns from now on (the one Init made is
    // deleted).
    static void SetInterface(MemberNoteBusiness& business, IMemberNoteDLL* object) {
        DeleteMemberNoteDLL(business.m_interface);
        business.m_interface = object;
    }
    static void SetMessageDirectory(MemberNoteBusiness& business, const std::string& folder) {
        business.m_messageDirectory = folder;
    }
    static const std::string& MessageDirectory(const MemberNoteBusiness& business) {
        return business.m_messageDirectory;
    }
    static void SetAccount(MemberNoteBusiness& business, const std::string& user, const std::string& password,
                           const std::string& server, int port, bool ssl) {
        business.m_username = user;
        business.m_password = password;
        business.m_server = server;
        business.m_port = port;
        business.m_ssl = ssl;
    }
    static std::string Username(const MemberNoteBusiness& business) { return business.m_username; }
    static std::string Password(const MemberNoteBusiness& business) { return business.m_password; }
    static void SetDomain(MemberNoteBusiness& business, const std::string& domain) {
        business.m_interface->SetDomain(domain);
    }
    static void SetAttemptLimit(MemberNoteBusiness& business, int limit) { business.m_attemptLimit = limit; }
    static int Attempts(const MemberNoteBusiness& business) { return business.m_attempts; }
    // One call of the worker's callback on the caller's thread; with
    // running, as the worker's own thread sees it (its pause is taken).
    static int CallWorker(MemberNoteBusiness& business, bool running) {
        business.m_run = running ? 1 : 0;
        const int result = business.ThreadCallback(&business);
        business.m_run = 0;
        return result;
    }
    static bool ConnectToServer(MemberNoteBusiness& business) { return business.ConnectToServer(); }
    static bool WorkerRunning(MemberNoteBusiness& business) { return business.Running() != 0; }
    static bool AccountPolling(MemberNoteBusiness& business) { return business.m_accountTimer.IsActive(); }
    static bool StatusPolling(MemberNoteBusiness& business) { return business.m_statusTimer.IsActive(); }
    static bool Ticking(MemberNoteBusiness& business) { return business.m_tickTimer.IsActive(); }

    static bool ParseMessageData(MemberNoteBusiness& business, const std::string& text, MemberNote& record) {
        return business.ParseMessageData(text, record);
    }
    static bool SaveFile(MemberNoteBusiness& business, const MemberNote& record) { return business.SaveFile(record); }
    static void RemoveOldMessages(MemberNoteBusiness& business) { business.RemoveOldMessages(); }
    static std::set<std::string> FileList(const MemberNoteBusiness& business) { return business.GetMessageFileList(); }
    static void ClearMessageList(MemberNoteBusiness& business) { business.ClearMessageList(); }
};

}  // namespace common
