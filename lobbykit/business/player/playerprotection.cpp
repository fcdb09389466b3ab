// common::Player: player protection. Reading the settings, changing the
// loss and wager limits, the session limit and the reality check (each
// kind marked while its change is on its way, so that a second change is
// refused until the answer or a full read of the settings), confirming
// pending limits, and self-exclusion.
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"

namespace common {
namespace {

// Exchanges the player's protection settings with the info node and turns the answers into
// "Player.PP" messages. A request method writes one named item through SendInfoNodeRequest, which
// starts the timer of its wait, and the matching WaitingFor method polls for the answer under the
// same item name. The three kinds of change share WaitForPPChange, and a PPChangeReply carries
// what differs between them. Changes are checked against m_ppSettings, so the settings have to be
// read once before a change can be sent. PPConfirmLoginNoSettings alone has no wait.
ZR_MODULE_LOG(Logger, "common.player")

// The longest status of a change's answer, and of a limits item's texts.
constexpr long kPPStatusMax = 32;

void PublishPP(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

template <typename... Arguments>
void PublishPP(const char* name, const Arguments&... arguments) {
    // The fold adds the arguments from left to right, so their order in the call is their position
    // in the message.
    msgcoord::Message message(name);
    (message.AddArgument(arguments), ...);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

// Reads value 0 of the item as a text of at most max characters.
bool ReadStatus(CNDRX& reply, const char* item, std::string& status) {
    // One character more than the limit, 33 for a status of 32, leaves room for the terminating
    // zero.
    char text[kPPStatusMax + 1];
    // On failure the status is left as it was, so a caller's starting value such as "unknown"
    // survives and can be published.
    if (!reply.GetItem(item, KSTRING, kPPStatusMax, text, KEND)) return false;
    status = text;
    return true;
}

}  // namespace

// What differs between the answers of the three kinds of change.
struct Player::PPChangeReply {
    Waiting waiting;
    const char* item;
    // Refers to the player's own mark for this kind of change, so clearing it here lets the next
    // change through.
    bool& pending;
    // Reads the kind's part of the settings.
    bool (*readPart)(PPSettings& settings, CNDRX& reply);
    const char* failedRead;  // the status when that part cannot be read
    const char* badMessage;  // logged when the item cannot be read
    bool keepMarkOnFailure;  // a failure leaves the change marked
    // Reads the extra items of an "OK" answer before the settings.
    std::function<void(CNDRX& reply)> readExtras;
    // Publishes success, or failure with the status.
    std::function<void()> updated;
    std::function<void(const std::string& status)> failed;
};

// The request methods leave through this before they write anything to the node; the operation
// name only serves the log.
bool Player::CheckLoggedIn(const char* operation) const {
    if (m_loggedIn) return true;
    return Logger().Error("%s(): not logged in", operation);
}

// The mark carries the outcome to finish: it is set when the answer is taken or lost, and cleared
// only by an "OK" whose settings part could be read. If the limits answer says "OK" but its part
// is unreadable, the status becomes "FailedGetLimits", the failure is published with it, and the
// mark is then cleared because keepMarkOnFailure is false.
void Player::WaitForPPChange(const PPChangeReply& change) {
    // Published as the reason when the answer is lost or its status cannot be read.
    std::string status = "unknown";
    auto finish = [&] {
        if (!change.pending) {
            change.updated();
            return;
        }
        change.failed(status);
        if (!change.keepMarkOnFailure && status != "OK") change.pending = false;
    };
    // The callbacks run before PollInfoNodeReply returns, so they may hold references to the
    // locals here and in the callers.
    PollInfoNodeReply(
        change.waiting, change.item,
        [&](CNDRX& reply) {
            // A full read of the settings can clear the mark while this change is still awaited.
            // Without setting it again, finish would take a refused change for a successful one.
            change.pending = true;
            if (!ReadStatus(reply, change.item, status)) {
                Logger().Error("%s", change.badMessage);
            } else if (status == "OK") {
                if (change.readExtras) change.readExtras(reply);
                if (change.readPart(m_ppSettings, reply)) {
                    change.pending = false;
                } else {
                    // Replaces the "OK", so that the failure message names the part that could not
                    // be read.
                    status = change.failedRead;
                }
            }
            finish();
        },
        false,
        [&] {
            change.pending = true;
            finish();
        });
}

// ---- reading the settings ----

bool Player::RequestPPSettings(bool force) {
    // Forcing works through the marks: with them set, the shortcut below cannot be taken. They are
    // set before the login check, so they stay set, and changes stay refused, even when the
    // request cannot be sent.
    if (force) m_ppLimitsPending = m_ppSessionLimitPending = m_ppRealityCheckPending = true;
    // Settings in memory are good enough only while no change is marked. One mark is enough to ask
    // the server again, because that part may have changed there.
    if (m_ppSettingsValid && !m_ppLimitsPending && !m_ppSessionLimitPending && !m_ppRealityCheckPending) {
        PublishPP("Player.PP.SettingsRetrieved");
        return true;
    }
    if (!CheckLoggedIn("RequestPPSettings")) return false;
    return SendInfoNodeRequest(Waiting::PPSettings, SendTexts::Of("RequestPPSettings"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "PPGetSettings") != 0; });
}

void Player::WaitingForPPSettings() {
    auto read = [this](CNDRX* reply) {
        // Invalid until proven otherwise: a lost or unreadable answer leaves the settings invalid,
        // and the three change methods then refuse until a later read succeeds.
        m_ppSettingsValid = false;
        // The first three flags select the parts that the changes read one at a time: limits,
        // session limit and reality check, in this order.
        if (reply) m_ppSettingsValid = m_ppSettings.ReadFromNdrx(*reply, true, true, true, true);
        if (!m_ppSettingsValid) {
            PublishPP("Player.PP.RequestFailed");
            return;
        }
        // Reached only after a successful read, so a failed one does not lift the marks.
        m_ppLimitsPending = m_ppSessionLimitPending = m_ppRealityCheckPending = false;
        PublishPP("Player.PP.SettingsRetrieved");
    };
    PollInfoNodeReply(
        Waiting::PPSettings, "PPGetSettings", [&](CNDRX& reply) { read(&reply); }, false, [&] { read(nullptr); });
}

// ---- the loss and wager limits ----

bool Player::PPSetNewLimits(const std::list<PPNewLimit>& limits) {
    if (!CheckLoggedIn("PPSetNewLimits")) return false;
    // While an answer is awaited, the call reports true but the new limits are dropped: nothing is
    // sent or published for them.
    if (TimerOf(Waiting::PPSetNewLimits).IsActive()) return true;
    // The refusal is told by message and the method still returns true. False is kept for a
    // missing login and for a request that could not be sent.
    if (!m_ppSettingsValid || m_ppLimitsPending) {
        PublishPP("Player.PP.SetNewLimitsFailed");
        return true;
    }
    std::vector<PPNewLimit> changed;
    for (const PPNewLimit& limit : limits) {
        // Only limits that differ from the known settings are sent: of three passed with two
        // unchanged, one goes out.
        if (!m_ppSettings.IsLimitValueSame(limit)) changed.push_back(limit);
    }
    // Covers an empty list as well as one without differences. Success is published at once, since
    // no answer will come to do it.
    if (changed.empty()) {
        PublishPP("Player.PP.SettingsUpdated");
        return true;
    }
    SendTexts texts = SendTexts::Of("PPSetNewLimits");
    texts.addFailed = "PPSetNewLimits(): Unable to write new limits to infoNode.";
    if (!SendInfoNodeRequest(Waiting::PPSetNewLimits, texts, [&](CNDRX& items) {
            return ndrx::NewItem(items, "PPSetNewLimits") && PPNewLimit::WriteToNdrx(changed, items);
        })) {
        return false;
    }
    // Marked only after the send succeeded; otherwise a failed send would block further changes
    // with no answer on its way to lift the mark.
    m_ppLimitsPending = true;
    return true;
}

void Player::WaitingForPPSetNewLimits() {
    bool resultsUpdated = false;
    bool limitsExceeded = false;
    xmoney loss, wager;
    // Three texts of up to 32 characters, each with its terminating zero, matching the lengths
    // passed to GetItem below.
    char exceeded[3][kPPStatusMax + 1] = {};
    // The day's results go out before the outcome; the limits exceeded
    // only with them.
    auto announceResults = [&] {
        if (!resultsUpdated) return;
        PublishPP("Player.PP.UpdateBetLimits", loss, wager);
        // The message order differs from the item order: texts A, B, C of the item go out as A, C,
        // B.
        if (limitsExceeded) PublishPP("Player.PP.LimitExceeded", exceeded[0], exceeded[2], exceeded[1]);
    };
    WaitForPPChange({
        Waiting::PPSetNewLimits,
        "PPSetNewLimits",
        m_ppLimitsPending,
        [](PPSettings& settings, CNDRX& reply) { return settings.ReadFromNdrx(reply, true, false, false, false); },
        "FailedGetLimits",
        "Player::WaitingForPPSetNewLimits: Bad PPSetNewLimits message",
        false,
        [&](CNDRX& reply) {
            // Runs only for an "OK" answer. For other statuses both flags stay false, and
            // announceResults publishes nothing before the failure.
            resultsUpdated = reply.GetItem("PPDailyResultsUpdated", KMONEY, &loss, KMONEY, &wager, KEND) != 0;
            limitsExceeded = reply.GetItem("PPLimitsExceeded", KSTRING, kPPStatusMax, exceeded[0], KSTRING,
                                           kPPStatusMax, exceeded[1], KSTRING, kPPStatusMax, exceeded[2], KEND) != 0;
        },
        [&] {
            announceResults();
            PublishPP("Player.PP.SettingsUpdated");
        },
        [&](const std::string& status) {
            announceResults();
            PublishPP("Player.PP.SetNewLimitsFailed", status);
        },
    });
}

// ---- the session limit ----

bool Player::PPSetNewSessionLimit(uint32_t minutes) {
    if (!CheckLoggedIn("PPSetNewSessionLimit")) return false;
    if (TimerOf(Waiting::PPSetNewSessionLimit).IsActive()) return true;
    if (!m_ppSettingsValid || m_ppSessionLimitPending) {
        PublishPP("Player.PP.SetNewSessionLimitFailed");
        return true;
    }
    // The limit asked for is already in force, so success is published without a request, and
    // without the minutes that the message carries after a real change.
    if (m_ppSettings.IsSessionLimitSame(minutes)) {
        PublishPP("Player.PP.SessionLimitUpdated");
        return true;
    }
    SendTexts texts = SendTexts::Of("PPSetNewSessionLimit");
    texts.addFailed = "PPSetNewSessionLimit(): Unable to write new session limit to infoNode.";
    if (!SendInfoNodeRequest(Waiting::PPSetNewSessionLimit, texts, [&](CNDRX& items) {
            return ndrx::NewItem(items, "PPSetNewSessionLimit") &&
                   PPSettings::WriteNewSessionLimitToNdrx(minutes, items);
        })) {
        return false;
    }
    m_ppSessionLimitPending = true;
    return true;
}

void Player::WaitingForPPSetNewSessionLimit() {
    WaitForPPChange({
        Waiting::PPSetNewSessionLimit,
        "PPSetNewSessionLimit",
        m_ppSessionLimitPending,
        [](PPSettings& settings, CNDRX& reply) { return settings.ReadFromNdrx(reply, false, true, false, false); },
        "FailedGetSessionLimit",
        "Player::WaitingForPPSetNewSessionLimit: Bad PPSetNewSessionLimit message",
        false,
        nullptr,
        [this] {
            // The minutes come from the settings just read out of the answer, not from the value
            // that was asked for.
            PublishPP("Player.PP.SessionLimitUpdated", static_cast<uint32_t>(m_ppSettings.GetSessionLimitMinutes()));
        },
        [](const std::string& status) { PublishPP("Player.PP.SetNewSessionLimitFailed", status); },
    });
}

// ---- the reality check ----

bool Player::PPSetNewRealityCheck(bool on) {
    if (!CheckLoggedIn("PPSetNewRealityCheck")) return false;
    if (TimerOf(Waiting::PPSetNewRealityCheck).IsActive()) return true;
    if (!m_ppSettingsValid || m_ppRealityCheckPending) {
        PublishPP("Player.PP.SetNewRealityCheckFailed");
        return true;
    }
    // Only on or off is compared and sent; the interval in minutes is not part of the request.
    if (on == m_ppSettings.UserHasRealityCheck()) {
        PublishPP("Player.PP.RealityCheckUpdated");
        return true;
    }
    SendTexts texts = SendTexts::Of("PPSetNewRealityCheck");
    texts.addFailed = "PPSetNewRealityCheck(): Unable to write new reality check interval to infoNode.";
    if (!SendInfoNodeRequest(Waiting::PPSetNewRealityCheck, texts, [&](CNDRX& items) {
            return ndrx::NewItem(items, "PPSetNewRealityCheck") && PPSettings::WriteNewRealityCheckToNdrx(on, items);
        })) {
        return false;
    }
    m_ppRealityCheckPending = true;
    return true;
}

// A refused change stays marked, whatever the status: further changes are
// refused until the settings are read again.
void Player::WaitingForPPSetNewRealityCheck() {
    WaitForPPChange({
        Waiting::PPSetNewRealityCheck,
        "PPSetNewRealityCheck",
        m_ppRealityCheckPending,
        [](PPSettings& settings, CNDRX& reply) { return settings.ReadFromNdrx(reply, false, false, true, false); },
        "FailedGetRealityCheckInterval",
        "Player::WaitingForPPSetNewRealityCheck: Bad PPSetNewRealityCheck message",
        true,
        nullptr,
        [this] {
            // A switched-off check is published as 0 minutes whatever interval the settings hold;
            // a switched-on one of 60 minutes is published as 60.
            const uint32_t minutes =
                m_ppSettings.UserHasRealityCheck() ? static_cast<uint32_t>(m_ppSettings.GetRealityCheckMinutes()) : 0;
            PublishPP("Player.PP.RealityCheckUpdated", minutes);
        },
        [](const std::string& status) { PublishPP("Player.PP.SetNewRealityCheckFailed", status); },
    });
}

// ---- confirming ----

bool Player::PPConfirmPendingLimits(bool confirm) {
    // Neither the settings in memory nor the marks change through confirming. While the settings
    // are valid and unmarked, it takes RequestPPSettings(true) to see the effect, as a plain
    // request answers from memory.
    Logger().Debug("Confirm pending limits: %s", confirm ? "yes" : "no");
    if (!CheckLoggedIn("PPConfirmPendingLimits")) return false;
    return SendInfoNodeRequest(Waiting::PPConfirmPending, SendTexts::Of("PPConfirmPendingLimits"), [&](CNDRX& items) {
        return ndrx::NewItem(items, "PPConfirmPendingLimits", confirm) != 0;
    });
}

// The answer is only taken off the node.
void Player::WaitingForPPConfirmPending() {
    PollInfoNodeReply(Waiting::PPConfirmPending, "PPConfirmPendingLimits", [](CNDRX&) {});
}

bool Player::PPConfirmLoginNoSettings() {
    if (!CheckLoggedIn("PPConfirmLoginNoSettings")) return false;
    // Sent without a wait: no timer is started, no answer is polled for, and a repeated call sends
    // the item again.
    return SendInfoNodeItems(SendTexts::Of("PPConfirmLoginNoSettings"),
                             [](CNDRX& items) { return ndrx::NewItem(items, "PPConfirmLoginNoSettings") != 0; });
}

// ---- self-exclusion ----

bool Player::PPGetNumSelfExclusions() {
    // Known numbers are published before the login check, so this path also works without a login
    // and sends nothing.
    if (m_ppSelfExclusionsKnown) {
        PublishPP("Player.PP.NumSelfExclusions", m_ppSelfExclusions1, m_ppSelfExclusions2);
        return true;
    }
    if (!CheckLoggedIn("PPGetNumSelfExclusions")) return false;
    return SendInfoNodeRequest(Waiting::PPNumSelfExclusions, SendTexts::Of("PPGetNumSelfExclusions"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "PPGetNumSelfExclusions") != 0; });
}

void Player::WaitingForPPNumSelfExclusions() {
    auto read = [this](CNDRX* reply) {
        // A failed read forgets the earlier numbers, so the next PPGetNumSelfExclusions asks the
        // server instead of repeating them.
        m_ppSelfExclusionsKnown = false;
        uint32_t first = 0, second = 0;
        // Both values must be readable before either member is touched, so the pair never mixes an
        // old number with a new one.
        if (reply && ndrx::Get(*reply, 0, first) && ndrx::Get(*reply, 1, second)) {
            m_ppSelfExclusions1 = first;
            m_ppSelfExclusions2 = second;
            m_ppSelfExclusionsKnown = true;
            PublishPP("Player.PP.NumSelfExclusions", first, second);
            return;
        }
        PublishPP("Player.PP.RequestFailed");
    };
    PollInfoNodeReply(
        Waiting::PPNumSelfExclusions, "PPGetNumSelfExclusions", [&](CNDRX& reply) { read(&reply); }, false,
        [&] { read(nullptr); });
}

bool Player::PPLimitedSelfExclusionAvailable() {
    if (!CheckLoggedIn("PPLimitedSelfExclusionAvailable")) return false;
    return SendInfoNodeRequest(
        Waiting::PPLimitedSelfExclusionAvailable, SendTexts::Of("PPLimitedSelfExclusionAvailable"),
        [](CNDRX& items) { return ndrx::NewItem(items, "PPLimitedSelfExclusionAvailable") != 0; });
}

void Player::WaitingForPPLimitedSelfExclusionAvailable() {
    auto read = [](CNDRX* reply) {
        bool available = false;
        // An unreadable or lost answer is published as a failed request, not as "0", so it cannot
        // be mistaken for a refusal.
        if (reply && ndrx::Get(*reply, 0, available)) {
            PublishPP("Player.PP.LimitedSelfExclusionAvailable", available ? "1" : "0");
        } else {
            PublishPP("Player.PP.RequestFailed");
        }
    };
    PollInfoNodeReply(
        Waiting::PPLimitedSelfExclusionAvailable, "PPLimitedSelfExclusionAvailable",
        [&](CNDRX& reply) { read(&reply); }, false, [&] { read(nullptr); });
}

bool Player::PPSetSelfExcluded(uint32_t selfExclusion) {
    if (!CheckLoggedIn("PPSetSelfExcluded")) return false;
    // The number is passed on as given, without a range check here; the caller has to supply a
    // value the server knows.
    return SendInfoNodeRequest(Waiting::PPSetSelfExcluded, SendTexts::Of("PPSetSelfExcluded"), [&](CNDRX& items) {
        return ndrx::NewItem(items, "PPSetSelfExcluded", selfExclusion) != 0;
    });
}

void Player::WaitingForPPSetSelfExcluded() {
    // An answer without text and a lost answer are published alike, without an argument, so
    // subscribers must not count on one.
    auto publish = [](const std::string& text) {
        if (text.empty()) {
            PublishPP("Player.PP.SelfExcluded");
        } else {
            PublishPP("Player.PP.SelfExcluded", text);
        }
    };
    PollInfoNodeReply(
        Waiting::PPSetSelfExcluded, "PPSetSelfExcluded",
        [&](CNDRX& reply) {
            std::string text;
            ndrx::Get(reply, 0, text);
            publish(text);
        },
        false, [&] { publish(std::string()); });
}

}  // namespace common
