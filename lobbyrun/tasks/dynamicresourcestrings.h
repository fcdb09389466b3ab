#pragma once
// The shared string tables' two sources: string files among the resource
// files (LoadStringFile) and the texts that the application server keeps
// for the casino, the product and the player (the task
// "DynamicResourceStrings").
//
// The task answers the flow's "DynamicResourceStrings.Request.PreLogin" and
// ".PostLogin": the configuration chooses the moment at which the server is
// asked ("RequestDynamicResourceStringsPostLogin"); the other moment is
// answered "DynamicResourceStrings.Done" at once. A request answers
// "DynamicResourceStrings.Done" or ".Failed"; one that cannot be sent
// publishes only "Disconnected". Main thread only.
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "lobbykit/tasks/task.h"
#include "lobbyrun/export.h"
#include "timer/repeatabletimer.h"

namespace lobbyrun {

class LOBBYRUN_API DynamicResourceStrings : public common::Task {
public:
    // The server's service and the node of its answer that holds the list.
    static constexpr char kService[] = "APPMODUser.GetResourceStrings";
    static constexpr char kAnswerNode[] = "APPMODUser.GetResourceStrings:ResourceStrings";
    static constexpr unsigned long kPollMs = 100;

    // Merges the chunk "GlobalStrings" of a string file into the default
    // string list: each item's keyword is an identifier, its first value the
    // text; a later definition replaces an earlier one, items without a
    // value are skipped. False, logged, when the file cannot be read; true
    // when it has no such chunk.
    static bool LoadStringFile(const std::string& path);

    DynamicResourceStrings();
    // A copy takes the subscriptions over from the source.
    DynamicResourceStrings(const DynamicResourceStrings& other);
    DynamicResourceStrings& operator=(const DynamicResourceStrings& other);
    ~DynamicResourceStrings() override;

    // Subscribes the two request messages; always true.
    bool Init() override;

    // Merges the string list of the server's answer (its XML text) into the
    // shared tables; false, logged, when the text holds no readable list.
    static bool ReadAnswer(const std::string& xml);

private:
    void OnRequestPreLogin(const msgcoord::Message::ArgumentList& arguments);
    void OnRequestPostLogin(const msgcoord::Message::ArgumentList& arguments);
    void DoRequest();
    void WaitingForResponse();
    void Subscribe();

    timer::RepeatableTimer pollTimer;
    mutable std::unique_ptr<msgcoord::SubscriptionHookup<DynamicResourceStrings>> subscriptions;

    friend class DynamicResourceStringsTestPeer;
};

} // namespace lobbyrun
