// common::Player: the pattern every request follows. Info-node requests and
// the poll of their answers, the answers of waits given up, application-
// server requests and the poll of theirs, the integration answers looked at
// in place, and the messages.
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/connection/infonodereply.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverrequest.h"
#include "wirekit/comm/commnode.h"
#include "xml/paramio.h"

namespace common {
namespace {

// Sends requests to the info node and the application server and hands each answer to the wait it
// belongs to. The timer of a Waiting is the state of its request: it is started after a successful
// send, and while it is active SendInfoNodeRequest and AskAppServer send nothing more. Answers are
// known by their item name, service or XML root tag, not by a request number. A wait given up
// therefore leaves an entry in m_lateAnswers, which holds back polls for the same item until the
// old answer is dropped, ruled out or too old.
ZR_MODULE_LOG(Logger, "common.player")

}  // namespace

// Fills the texts for no node, failed begin and failed send. The text addFailed stays empty, and
// SendInfoNodeItems then logs the one for a failed send instead.
Player::SendTexts Player::SendTexts::Of(const std::string& operation) {
    return {operation + "(): infoNode for connection is not created",
            operation + "(): Unable to init send on infoNode.", operation + "(): Unable to send NDRX packet on node"};
}

void Player::Publish(const msgcoord::Message& message) { msgcoord::Coordinator::Instance().SendAsync(message); }

// ---- info-node requests ----

bool Player::SendInfoNodeItems(const SendTexts& texts, const AddItems& add, const std::function<void()>& begun) {
    CCommNode* node = Connection::Instance().GetInfoNode();
    if (!node) return Logger().Error("%s", texts.noNode.c_str());
    // The items are put together before the packet is begun: a packet
    // begun on the node cannot be given up, and would refuse every later
    // send there.
    CNDRX items;
    // A failure here leaves the node untouched, so the next request can still be sent.
    if (!add(items)) {
        return Logger().Error("%s", (texts.addFailed.empty() ? texts.sendFailed : texts.addFailed).c_str());
    }
    if (!node->SendInit()) return Logger().Error("%s", texts.initFailed.c_str());
    // Runs once the packet is begun but before it is sent, so its effects are in place even if the
    // send then fails.
    if (begun) begun();
    if (!node->SendNDRXPacket(&items, false)) return Logger().Error("%s", texts.sendFailed.c_str());
    return true;
}

bool Player::SendInfoNodeRequest(Waiting waiting, const SendTexts& texts, const AddItems& add) {
    timer::RepeatableTimer& timer = TimerOf(waiting);
    // True means that an answer is on its way, not that this call sent something. A caller that
    // must know the difference tests the timer first, as RequestFeaturedGames does.
    if (timer.IsActive()) return true;
    if (!SendInfoNodeItems(texts, add)) return false;
    // Started last, so a failed send leaves no wait behind and the request can be repeated at
    // once.
    timer.Start(kPollMs, -1);
    return true;
}

void Player::PollInfoNodeReply(Waiting waiting, const char* replyItem, const ReadReply& read, bool stopWhenTaken,
                               const ReplyLost& lost) {
    // The answer of an earlier request comes first; Tick drops it.
    if (LateAnswerOwed(replyItem)) return;
    // Without a node there is no such answer to take yet; the timer keeps running and a later poll
    // looks again.
    CCommNode* node = InfoNodeWithReply(replyItem);
    if (!node) return;
    // Here the wait ends even if the packet turns out unreadable. With stopWhenTaken it ends only
    // once the item is found, so a bad packet leaves the wait running.
    if (!stopWhenTaken) TimerOf(waiting).Stop();
    {
        // Reading happens inside this scope, while the packet is held; lost runs after the scope
        // has closed.
        TakenPacket taken(*node);
        if (node->RecvNDRXPacket()) {
            node->recvNDRX.RestartMode(1);
            if (node->recvNDRX.FindItem(replyItem)) {
                if (stopWhenTaken) TimerOf(waiting).Stop();
                // Done before read, so that a request sent from the callback does not meet entries
                // this answer has already settled.
                EndLateAnswers(replyItem);
                read(node->recvNDRX);
                return;
            }
        }
    }
    // Reached only when a packet was there but could not be received or lacked the item, not when
    // an answer is merely slow.
    if (lost) lost();
}

// ---- answers of waits given up ----

bool Player::GiveUpWait(Waiting waiting, const char* replyItem, LateAnswer drop) {
    timer::RepeatableTimer& timer = TimerOf(waiting);
    // Without a running wait no answer is owed, and an entry would only hold back the next
    // request's answer until it expired.
    if (!timer.IsActive()) return false;
    timer.Stop();
    m_lateAnswers.push_back({replyItem, std::move(drop), ::Tick(true), std::string()});
    return true;
}

// For an answer nobody reads: there is no drop function, and the entry also goes once the answer
// named by endItem is taken.
void Player::OweLateAnswer(const char* replyItem, const char* endItem) {
    m_lateAnswers.push_back({replyItem, nullptr, ::Tick(true), endItem});
}

bool Player::LateAnswerOwed(const char* replyItem) const {
    for (const OwedAnswer& owed : m_lateAnswers) {
        // An expired entry no longer holds back polls, even before DropLateAnswers has removed it.
        if (owed.item == replyItem && !owed.since.Timeout(kLateAnswerMs)) return true;
    }
    return false;
}

void Player::DropLateAnswers() {
    for (auto owed = m_lateAnswers.begin(); owed != m_lateAnswers.end();) {
        if (!owed->since.Timeout(kLateAnswerMs)) {
            ++owed;
            continue;
        }
        Logger().Warning("Tick(): the answer \"%s\" of a request given up did not come; it is looked for no longer",
                         owed->item.c_str());
        owed = m_lateAnswers.erase(owed);
    }
    // Only the packet at the head can be taken: the first owed answer of
    // its item is the one it holds.
    for (auto owed = m_lateAnswers.begin(); owed != m_lateAnswers.end(); ++owed) {
        CCommNode* node = InfoNodeWithReply(owed->item.c_str());
        if (!node) continue;
        // Copied because the erase below destroys the entry, while its name and drop function are
        // still needed. The function may also change the list by giving up another wait.
        const OwedAnswer dropped = *owed;
        m_lateAnswers.erase(owed);
        std::string text;
        {
            TakenPacket taken(*node);
            if (node->RecvNDRXPacket()) node->recvNDRX.ExportText(text);
        }
        Logger().Info("Tick(): the answer \"%s\" of a request given up came late; it is dropped", dropped.item.c_str());
        EndLateAnswers(dropped.item.c_str());
        // Read from a copy: the node is free for what dropping sends.
        CNDRX answer;
        if (dropped.drop && !text.empty() && answer.Import(text.c_str())) {
            answer.RestartMode(1);
            if (answer.FindItem(dropped.item.c_str())) dropped.drop(*this, answer);
        }
        // One answer is dropped per call. The erase has made the iterator invalid, so the loop
        // must not go on.
        return;
    }
}

void Player::EndLateAnswers(const char* takenItem) {
    for (auto owed = m_lateAnswers.begin(); owed != m_lateAnswers.end();) {
        // If A is owed with end item B, taking B removes A; entries with another end item stay.
        if (owed->endItem != takenItem) {
            ++owed;
            continue;
        }
        Logger().Info(
            "EndLateAnswers(): the answer \"%s\" of a request given up cannot come after the answer \"%s\"; "
            "it is looked for no longer",
            owed->item.c_str(), takenItem);
        owed = m_lateAnswers.erase(owed);
    }
}

// ---- application-server requests ----

bool Player::AddAppServerField(zr::xml::ParamIO& request, const std::string& service, const char* field,
                               const std::string& value) {
    // The colon is the path separator the answer documents are also opened with: service "S" and
    // field "F" give "S:F".
    const std::string path = service + ":" + field;
    if (request.AddNode(path.c_str(), value)) return true;
    return Logger().Error("%s: Unable to add the node %s.", service.c_str(), path.c_str());
}

bool Player::AskAppServer(Waiting waiting, const zr::xml::ParamIO& request) {
    timer::RepeatableTimer& timer = TimerOf(waiting);
    if (timer.IsActive()) return true;
    if (!Connection::Instance().GetAppServerRequest().Ask(request, nullptr, false)) return false;
    timer.Start(kPollMs, -1);
    return true;
}

void Player::ReadAppServerAnswer(const AppServerCommData& answer, const ReadAnswer& read) {
    char* xml = nullptr;
    unsigned long size = 0;
    answer.GetXML(xml, size);
    // No buffer, no size and an empty text all reach the reader as a null document, which it must
    // be ready for.
    if (!xml || !size || !*xml) {
        read(nullptr);
        return;
    }
    zr::xml::ParamIO document(":");
    // Built with the size given, so the buffer need not end in a zero.
    document.readString(std::string(xml, size));
    read(&document);
}

void Player::PollAppServerReply(Waiting waiting, const char* service, const ReadAnswer& read,
                                const ReplyLost& givenUp) {
    Connection& connection = Connection::Instance();
    // Without a connection the wait is left as it is, and polling goes on once the connection is
    // back.
    if (!connection.IsConnectedToAppServer()) return;
    AppServerCommData answer;
    switch (connection.GetAppServerRequest().AskTicker(service, &answer, false)) {
    case AppServerRequest::ASK_RESULT_WORKING: return;
    case AppServerRequest::ASK_RESULT_DONE:
        // Stopped before reading, so the reader can send the same request again and keep its new
        // wait.
        TimerOf(waiting).Stop();
        ReadAppServerAnswer(answer, read);
        return;
    default:
        Publish(msgcoord::Message("Disconnected"));
        // Without a givenUp function the timer keeps running and the next poll asks again.
        if (!givenUp) return;
        TimerOf(waiting).Stop();
        givenUp();
        return;
    }
}

// ---- integration documents and their answers ----

bool Player::SendIntegrationDocument(const char* operation, Waiting waiting, const zr::xml::ParamIO& document,
                                     const std::function<void()>& begun) {
    const std::string name(operation);
    const SendTexts texts{name + "(): infoNode for connection is not created.",
                          name + "(): Unable to init send on infoNode.",
                          name + "(): Unable to send NDRX packet on infoNode."};
    std::string text;
    document.writeString(text);
    const AddItems add = [&](CNDRX& items) { return ndrx::NewItem(items, "XML", text) != 0; };
    if (!SendInfoNodeItems(texts, add, begun)) return false;
    // The timer is not tested beforehand, so every successful call sends its document, even during
    // a running wait.
    TimerOf(waiting).Start(kPollMs, -1);
    return true;
}

void Player::SnoopIntegrationReply(Waiting waiting, const char* rootTag, bool keepWaiting, const char* missingNodeText,
                                   const ReadDocument& read) {
    SnoopIntegrationDocument(waiting, keepWaiting, missingNodeText, [&](zr::xml::ParamIO& document) {
        // A document with another root tag is not taken: it stays on the node for the wait it
        // belongs to.
        if (document.GetRootTag() != rootTag) return false;
        read(document);
        return true;
    });
}

void Player::SnoopIntegrationDocument(Waiting waiting, bool keepWaiting, const char* missingNodeText,
                                      const TakeDocument& take) {
    // Cleared at each poll, even when no packet is there, so an error message lasts only until the
    // next one.
    m_integrationErrorMessage.clear();
    Connection& connection = Connection::Instance();
    CCommNode* node = connection.GetInfoNode();
    if (!node) {
        if (missingNodeText) Logger().Error("%s", missingNodeText);
        return;
    }
    // Looked at in place, so the node's own test for packets to look at.
    if (!connection.IsConnectedToUserprocess() || !node->SnoopIsDataAvailable()) return;
    bool handled = false;
    if (node->SnoopRecvNDRXPacket()) {
        node->recvNDRX.RestartMode(1);
        if (node->recvNDRX.FindItem("XML")) {
            const char* text = node->recvNDRX.GetString(0);
            zr::xml::ParamIO document(":");
            document.readString(text ? text : "");
            handled = take(document);
        }
    }
    // The copy is released on every path.
    node->SnoopFreeNDRX();
    node->RecvFree();
    if (!handled) return;
    // The look above used a copy; only now does the packet leave the node. Without this the same
    // document would be handled again at the next poll.
    if (node->RecvNDRXPacket()) node->RecvNDRXFree();
    timer::RepeatableTimer& timer = TimerOf(waiting);
    if (keepWaiting) {
        timer.Start(kPollMs, -1);
    } else {
        timer.Stop();
    }
}

}  // namespace common
