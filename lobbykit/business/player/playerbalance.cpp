// common::Player: the lobby balance and the QTS game-session account. The
// balance requests and their answers, the back office's balance items, the
// lobby balance derived from them, the transfer-max choice, transfers into
// and out of a game session, its end, one game's balance, the reserved
// amount and the game-session notice for the game history.
#include <cstring>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"

namespace common {
namespace {

// Keeps the player's balances in step with the server. Answers first fill the back office's and
// the casino's amounts, and QTSUpdateLobbyBalance then derives the total, bonus and account
// balance shown in the lobby: converted from the back office's money outside a game, taken from
// the game's chips inside one. m_qtsBalanceValid tells whether those amounts can be used, and
// m_qtsCurrentGameId whether a game session is open. Balance requests come in a full and a short
// kind, queued in the order sent so that each "OK" answer is read as the right one. A reserved
// amount of -1 stands for no fixed amount.
ZR_MODULE_LOG(Logger, "common.player")

// The longest texts the answers may carry; a longer one makes its item
// unreadable.
constexpr size_t kStatusLength = 40;
// The limits count characters without the closing zero, so a text of exactly the limit is still
// accepted.
constexpr size_t kCurrencyLength = 20;
constexpr size_t kTransferMessageLength = 250;
constexpr size_t kTransferIdLength = 64;

ConfigMainXrs& Config() { return ConfigMainXrs::Instance(); }

}  // namespace

// On failure the out text is left as it was, so a caller can preset it: a status set to "unknown"
// stays so when the answer has none. With a limit of 40, a text of 40 characters passes and one of
// 41 is refused.
bool Player::TextValue(CNDRX& item, long n, size_t maxLength, std::string& out) {
    const char* value = item.GetString(n);
    if (!value || std::strlen(value) > maxLength) return false;
    out = value;
    return true;
}

// The amounts put into messages all go through here, so they share one form.
std::string Player::MoneyText(const xmoney& amount) { return amount.ToString(-1, 2, xmoney::ROUND_NONE); }

// ---- the balance requests ----

bool Player::RequestBalanceInfo(bool forceFull, bool plainRequest, bool flag) {
    if (TimerOf(Waiting::BalanceInfoResponse).IsActive()) return true;
    // A QTS client asks with "QTSGetBalanceInfo" unless the caller wants the plain request; any
    // other client always asks with "BalanceInfo".
    const bool viaQts = !plainRequest && Config().IsQTSClient();
    // This request's log lines end as its own.
    const SendTexts texts{"RequestBalanceInfo(): infoNode for connection is not created.",
                          "RequestBalanceInfo(): Unable to init send on infoNode.",
                          "RequestBalanceInfo(): Unable to send NDRX packet on infoNode."};
    if (!SendInfoNodeRequest(Waiting::BalanceInfoResponse, texts, [&](CNDRX& items) {
            // Remembered while the packet is built, because WaitingForBalanceInfoResponse must
            // know which of the two items to wait for and how to read it.
            m_balanceRequestViaQts = viaQts;
            if (!viaQts) return ndrx::NewItem(items, "BalanceInfo") != 0;
            // The short kind is used only when all three hold: the refresh button is shown, the
            // caller does not insist and the present balance is valid. If one fails, as after a
            // broken answer, the request is full.
            m_fullBalanceRequest = !(Config().QTSShowRefreshBalanceButton() && !forceFull && m_qtsBalanceValid);
            // The second flag is true while the transfer-max choice is unknown. The answer may
            // then bring it as "QTS.MaxBuyIn".
            return ndrx::NewItem(items, "QTSGetBalanceInfo", m_fullBalanceRequest, !m_transferMaxKnown, 0L, flag) != 0;
        })) {
        return false;
    }
    // The plain request's answer takes no kind, so it adds none.
    if (viaQts) m_pendingBalanceRequestKinds.push_back(m_fullBalanceRequest);
    return true;
}

bool Player::QTSGetBalanceInfo(int32_t gameId, bool forceFull) {
    // Unlike RequestBalanceInfo, this needs a login and fails without one.
    if (!m_loggedIn) return Logger().Error("QTSGetBalanceInfo(): not logged in");
    // Inside a game session the request is not tied to a game: game 12 is passed on as 12 while no
    // session is open, but as 0 during one.
    m_balanceRequestGameId = m_qtsCurrentGameId != 0 ? 0 : gameId;
    // Besides the three conditions of RequestBalanceInfo, the short kind needs that no instant
    // game is played and that the bonus of the game asked for is already held. With a bonus held
    // for game 9, asking for game 12 makes the request full, since only a full answer brings a
    // bonus.
    m_fullBalanceRequest =
        !(Config().QTSShowRefreshBalanceButton() && !forceFull && m_qtsBalanceValid && !m_playingInstantGame &&
          (m_balanceRequestGameId == 0 || m_balanceRequestGameId == m_gameBonusGameId));
    if (TimerOf(Waiting::QTSGetBalanceInfo).IsActive()) return true;
    // A bonus held for another game is dropped before the request is sent, so it can't pass for
    // the bonus of the game now asked for.
    if (m_balanceRequestGameId != m_gameBonusGameId) {
        m_gameBonus = xmoney();
        m_gameBonusGameId = 0;
    }
    if (!SendInfoNodeRequest(Waiting::QTSGetBalanceInfo, SendTexts::Of("QTSGetBalanceInfo"), [&](CNDRX& items) {
            return ndrx::NewItem(items, "QTSGetBalanceInfo", m_fullBalanceRequest, !m_transferMaxKnown,
                                 m_balanceRequestGameId) != 0;
        })) {
        return false;
    }
    // Queued only after the send has worked. A kind without a request behind it would make later
    // answers be read as the wrong kind.
    m_pendingBalanceRequestKinds.push_back(m_fullBalanceRequest);
    return true;
}

// Sends nothing to the server. It only makes listeners show the balance again, and its message
// carries no amount.
bool Player::RefreshBalance() {
    if (!m_loggedIn) return false;
    Publish(msgcoord::Message("Player.Balance.Updated"));
    return true;
}

// The kind of the request an "OK" answer belongs to: the oldest waiting
// one, or the current full flag when none is recorded.
bool Player::TakeBalanceRequestKind() {
    if (m_pendingBalanceRequestKinds.empty()) return m_fullBalanceRequest;
    // Answers are matched in the order of sending: with a full and then a short request waiting,
    // the first "OK" takes true and the second false. Both kinds of balance wait take from this
    // one queue.
    const bool kind = m_pendingBalanceRequestKinds.front();
    m_pendingBalanceRequestKinds.pop_front();
    return kind;
}

void Player::WaitingForBalanceInfoResponse() {
    // The plain answer is handled first and apart. It carries finished lobby amounts, so it needs
    // neither conversion nor a request kind.
    if (!m_balanceRequestViaQts) {
        PollInfoNodeReply(Waiting::BalanceInfoResponse, "BalanceInfo", [this](CNDRX& reply) {
            if (!reply.FindItem("Success")) {
                Publish(msgcoord::Message("Player.GetBalanceInfo.Failed"));
                return;
            }
            // The three amounts belong to the "Success" item found just above: total, bonus and
            // account balance, in that order.
            ndrx::Get(reply, 0, m_totalBalance);
            ndrx::Get(reply, 1, m_bonusBalance);
            ndrx::Get(reply, 2, m_accountBalance);
            Publish(msgcoord::Message("Player.GetBalanceInfo.Success"));
            msgcoord::Message updated("Player.Balance.Updated");
            updated.AddArgument(MoneyText(m_totalBalance));
            Publish(updated);
        });
        return;
    }
    PollInfoNodeReply(Waiting::BalanceInfoResponse, "QTSGetBalanceInfo", [this](CNDRX& reply) {
        std::string status;
        if (TextValue(reply, 0, kStatusLength, status) && status == "OK") {
            const bool kind = TakeBalanceRequestKind();
            // The kind is given twice because a full answer must hold both the account item and
            // the info item, while a short one is read without either.
            if (QTSReadBalanceInfoResponse(reply, kind, kind)) {
                Publish(msgcoord::Message("Player.GetBalanceInfo.Success"));
                // Without an open game the lobby shows the back office's money converted; with one
                // it shows the chips.
                QTSUpdateLobbyBalance(m_qtsCurrentGameId == 0);
                return;
            }
            Logger().Error("WaitingForBalanceInfoResponse(): missing items in response");
        }
        Publish(msgcoord::Message("Player.GetBalanceInfo.Failed"));
    });
}

void Player::WaitingForQTSGetBalanceInfo() {
    PollInfoNodeReply(Waiting::QTSGetBalanceInfo, "QTSGetBalanceInfo", [this](CNDRX& reply) {
        // Preset so that the failure message has a status even when the answer holds none that can
        // be read.
        std::string status = "unknown";
        TextValue(reply, 0, kStatusLength, status);
        if (status == "OK") {
            // Saved first, because a full answer overwrites m_backOfficeBonus and may bring the
            // bonus of a single game.
            const xmoney generalBonus = m_backOfficeBonus;
            const bool kind = TakeBalanceRequestKind();
            if (QTSReadBalanceInfoResponse(reply, kind, kind)) {
                Publish(msgcoord::Message("QTS.BalanceInfoUpdated"));
                // A full answer for one game carries that game's bonus.
                if (kind && m_balanceRequestGameId != 0) {
                    // With a general bonus of 5 and an answer for game 12 that brings 8,
                    // m_gameBonus becomes 8 and m_backOfficeBonus goes back to 5. This must come
                    // before the lobby balance is worked out, which uses the general bonus.
                    m_gameBonus = m_backOfficeBonus;
                    m_gameBonusGameId = m_balanceRequestGameId;
                    m_backOfficeBonus = generalBonus;
                }
                QTSUpdateLobbyBalance(m_qtsCurrentGameId == 0);
                return;
            }
            Logger().Error("WaitingForQTSGetBalanceInfo(): missing items in response");
        }
        msgcoord::Message failed("QTS.BalanceInfoFailed");
        failed.AddArgument(status);
        Publish(failed);
    });
}

// ---- the balance items ----

bool Player::QTSReadBalanceResponse(CNDRX& reply, bool readAccount) {
    // When the account is not to be read, the back office's amounts keep their former values and
    // only the casino's are renewed.
    if (readAccount) {
        if (!reply.FindItem("QTS.AccountBalance") || !ndrx::Get(reply, 0, m_backOfficeAccountBalance) ||
            !ndrx::Get(reply, 1, m_backOfficeBonus)) {
            // A failure part of the way can leave one amount new and the other old, so the balance
            // as a whole is marked unusable.
            m_qtsBalanceValid = false;
            return Logger().Error("QTSHandleBalanceResponse(): missing QTS.AccountBalance item in response");
        }
        m_backOfficeCashBalance = m_backOfficeAccountBalance;
    }
    // Every kind of answer must hold the casino's balance, the short one included.
    if (!reply.FindItem("QTS.CasinoBalance") || !ndrx::Get(reply, 0, m_maxWithdrawal) ||
        !ndrx::Get(reply, 1, m_casinoBonus)) {
        m_qtsBalanceValid = false;
        return Logger().Error("QTSHandleBalanceResponse(): missing QTS.CasinoBalance item in response");
    }
    // The chips are the withdrawable amount plus the casino bonus: 30 and 5 give 35.
    m_chips = m_maxWithdrawal + m_casinoBonus;
    return true;
}

bool Player::QTSReadBalanceInfoResponse(CNDRX& reply, bool readAccount, bool readInfo) {
    // Worked out before the flag is cleared on the next line. A full answer makes the balance
    // valid by itself. A partial one, such as that of a transfer, can only keep a balance valid
    // that was so before, because it leaves currency and exchange rate unrenewed.
    const bool validAfter = (readAccount && readInfo) || m_qtsBalanceValid;
    // Cleared for the time of reading, so that every early return below leaves the balance
    // invalid.
    m_qtsBalanceValid = false;
    if (!QTSReadBalanceResponse(reply, readAccount)) return false;
    if (readInfo) {
        if (!reply.FindItem("QTS.BalanceInfo") || !TextValue(reply, 0, kCurrencyLength, m_gameServerCurrency) ||
            !TextValue(reply, 1, kCurrencyLength, m_backOfficeCurrency) ||
            !ndrx::Get(reply, 2, m_backOfficeExchangeRate)) {
            return Logger().Error("QTSHandleBalanceResponse(): missing QTS.BalanceInfo item in response");
        }
        // A full answer starts the turn requirements afresh.
        m_turnRequirements = xmoney();
    }
    // Required in both kinds of answer, unlike the transfer-max choice below, which may be absent
    // and then leaves the known choice alone.
    if (!reply.FindItem("QTS.BuyinLimits") || !ndrx::Get(reply, 0, m_minimumBuyIn) ||
        !ndrx::Get(reply, 1, m_maxGameBalance)) {
        return Logger().Error("QTSHandleBalanceResponse(): missing QTS.BuyinLimits item in response");
    }
    bool transferMax = false;
    if (reply.FindItem("QTS.MaxBuyIn") && ndrx::Get(reply, 0, transferMax)) {
        m_transferMaxKnown = true;
        m_transferMaxAtBuyIn = transferMax;
    }
    // Set last, when all required items have been read.
    m_qtsBalanceValid = validAfter;
    return true;
}

// ---- the lobby balance ----

bool Player::ConvertFromBackOffice(const xmoney& amount, bool round, xmoney& out) const {
    // A missing rate is read as 0, and a server may send 0.
    if (!(m_backOfficeExchangeRate > 0L)) return false;
    // Nothing is written to out when the rate is refused above, so callers must look at the result
    // first. With round set, the amount is rounded half up to four decimals: 1.23456 becomes
    // 1.2346.
    out = amount.ConvertDoubleThenDivide(m_backOfficeExchangeRate.ToDouble());
    if (round) out.Truncate(4, xmoney::ROUND_HALF_UP);
    return true;
}

bool Player::QTSUpdateLobbyBalance(bool convert) {
    // Without a valid balance the lobby amounts stay as they are and nothing is published.
    if (!m_qtsBalanceValid) return false;
    if (convert) {
        // Both amounts are converted into locals first, so a missing rate leaves all three lobby
        // amounts untouched instead of a mix of old and new.
        xmoney bonus, account;
        if (!ConvertFromBackOffice(m_backOfficeBonus, true, bonus) ||
            !ConvertFromBackOffice(m_backOfficeAccountBalance, true, account)) {
            return Logger().Error("QTSUpdateLobbyBalance(): no exchange rate of the back office (%s)",
                                  m_backOfficeExchangeRate.ToString(-1, -1, xmoney::ROUND_NONE).c_str());
        }
        m_bonusBalance = bonus;
        m_accountBalance = account;
        m_totalBalance = bonus + account;
        m_totalBalance.Truncate(4, xmoney::ROUND_HALF_UP);
    } else {
        // Inside a game the casino's amounts are used as they came, with no exchange rate
        // involved.
        m_totalBalance = m_chips;
        m_bonusBalance = m_casinoBonus;
        m_accountBalance = m_maxWithdrawal;
    }
    // A game played in the browser keeps its own balance on screen.
    if (m_playingInstantGame) return true;
    msgcoord::Message updated("Player.Balance.Updated");
    updated.AddArgument(MoneyText(m_totalBalance));
    Publish(updated);
    return true;
}

// ---- the reserved amount and the amounts derived from it ----

bool Player::UsingQtsReservedAmount() const { return Config().IsQTSClient() && Config().QTSUseReservedAmount(); }

bool Player::ShowQtsReservedAmountInLobby() const {
    return Config().IsQTSClient() && Config().QTSShowReservedAmountInLobby();
}

// Only a negative amount means that none is fixed; 0 is a real reserved amount.
bool Player::HasQtsReservedAmount() const { return UsingQtsReservedAmount() && m_qtsReservedAmount >= 0L; }

xmoney Player::GetQtsReservedAmount() const { return UsingQtsReservedAmount() ? m_qtsReservedAmount : xmoney(-1L); }

// Ignored when the client does not use reserved amounts, so callers need not ask first.
void Player::SetQtsReservedAmount(const xmoney& amount) {
    if (UsingQtsReservedAmount()) m_qtsReservedAmount = amount;
}

// Stores -1, after which GetQtsEffectiveReservedAmount works out the amount from the whole
// balance.
void Player::SetQtsReserveAll() {
    if (UsingQtsReservedAmount()) m_qtsReservedAmount = xmoney(-1L);
}

void Player::UpdateQtsReservedAmount(const xmoney& amount) {
    // Done only outside a tournament and when the player is known to have decided against the
    // maximum transfer. While the choice is unknown, the reserved amount is left alone.
    if (m_startedGameTournamentId == 0 && m_transferMaxKnown && !m_transferMaxAtBuyIn) SetQtsReservedAmount(amount);
}

// 50 less 20 leaves 30, but 10 less 25 leaves 0. The lower bound is needed because a negative rest
// would be read as no fixed amount, and so as the whole balance. If no amount is fixed, there is
// nothing to reduce.
void Player::ReduceQtsReservedAmount(const xmoney& amount) {
    if (!HasQtsReservedAmount()) return;
    xmoney left = m_qtsReservedAmount - amount;
    if (left < 0L) left = xmoney();
    SetQtsReservedAmount(left);
}

xmoney Player::GetQtsEffectiveReservedAmount(bool atGameStart) const {
    if (!UsingQtsReservedAmount()) return xmoney(-1L);
    // A fixed amount wins over everything below. The rest applies when all is reserved.
    if (HasQtsReservedAmount()) return m_qtsReservedAmount;
    // In an open session the chips are what is in play, so they are the answer. At game start they
    // are passed over, and the amount comes from the back office's balance below. An instant game
    // has no such amount and gets -1.
    if (m_qtsCurrentGameId != 0) {
        if (m_playingInstantGame) return xmoney(-1L);
        if (!atGameStart) return m_chips;
    }
    if (m_playingInstantGame) return xmoney(-1L);
    xmoney converted;
    // Left unrounded here, unlike the amounts shown in the lobby. Without a usable rate the result
    // is -1.
    if (!ConvertFromBackOffice(m_backOfficeAccountBalance + GetBackOfficeBonus(), false, converted)) {
        return xmoney(-1L);
    }
    return converted;
}

// The stored amount counts only during a session that is no instant game. At all other times -1 is
// returned, whatever the member holds.
xmoney Player::GetQtsEffectiveReservedAmountAtGameStart() const {
    if (UsingQtsReservedAmount() && m_qtsCurrentGameId != 0 && !m_playingInstantGame) {
        return m_effectiveReservedAmountAtGameStart;
    }
    return xmoney(-1L);
}

xmoney Player::GetMaxTransferToGame() const {
    // An invalid balance allows no transfer at all, so the answer is 0, as it also is when the
    // rate is missing.
    if (!m_qtsBalanceValid) return xmoney();
    if (!HasMaxGameBalance()) {
        xmoney converted;
        if (!ConvertFromBackOffice(m_backOfficeAccountBalance + m_backOfficeBonus, true, converted)) return xmoney();
        return converted;
    }
    // Money already in an instant game counts towards the limit: with a limit of 100 and 30 in the
    // game, 70 may still be moved.
    if (m_playingInstantGame) return m_maxGameBalance - m_instantGameFunds;
    return m_maxGameBalance;
}

// A negative minimum buy-in leaves the decision to the configuration. With a minimum of 0 or more
// the check is always made.
bool Player::CheckZeroHoldingsWhenGameStarts() const {
    return m_minimumBuyIn < 0L ? Config().CheckZeroHoldingsWhenGameStarts() : true;
}

xmoney Player::GetMiniCashierMinBuyChipsAmount() const {
    // The server's minimum goes before the configured one, but only while the balance is valid and
    // the minimum is not negative.
    if (m_qtsBalanceValid && m_minimumBuyIn >= 0L) return m_minimumBuyIn;
    return Config().GetMiniCashierMinBuyChipsAmount();
}

// ---- the transfer-max choice ----

bool Player::QTSGetTransferMaxBuyIn() {
    if (!m_loggedIn) return Logger().Error("QTSGetTransferMaxBuyIn(): not logged in");
    // A known choice is published at once in the same form as an answer, so the caller need not
    // tell the two cases apart.
    if (m_transferMaxKnown) {
        msgcoord::Message known("QTS.TransferMaxBuyIn");
        known.AddArgument(m_transferMaxAtBuyIn ? "1" : "0");
        Publish(known);
        return true;
    }
    return SendInfoNodeRequest(Waiting::QTSGetTransferMaxBuyIn, SendTexts::Of("QTSGetTransferMaxBuyIn"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "QTSGetTransferMaxBuyIn") != 0; });
}

bool Player::QTSSetTransferMaxBuyIn(bool value) {
    if (!m_loggedIn) return Logger().Error("QTSSetTransferMaxBuyIn(): not logged in");
    return SendInfoNodeRequest(Waiting::QTSSetTransferMaxBuyIn, SendTexts::Of("QTSSetTransferMaxBuyIn"),
                               [&](CNDRX& items) {
                                   // Unknown from here until the answer tells.
                                   m_transferMaxKnown = false;
                                   // While the choice is unknown, balance requests ask for it and
                                   // UpdateQtsReservedAmount does nothing, so neither acts on the
                                   // old choice.
                                   return ndrx::NewItem(items, "QTSSetTransferMaxBuyIn", value) != 0;
                               });
}

// Both answers: accepted, and the choice.
void Player::ReadTransferMaxAnswer(CNDRX& reply) {
    bool accepted = false, value = false;
    // Both values must be readable and the first must be true. Otherwise nothing is changed, which
    // is why the callers set the choice to unknown beforehand and look at m_transferMaxKnown
    // afterwards.
    if (ndrx::Get(reply, 0, accepted) && ndrx::Get(reply, 1, value) && accepted) {
        m_transferMaxKnown = true;
        m_transferMaxAtBuyIn = value;
    }
}

void Player::WaitingForQTSGetTransferMaxBuyIn() {
    PollInfoNodeReply(Waiting::QTSGetTransferMaxBuyIn, "QTSGetTransferMaxBuyIn", [this](CNDRX& reply) {
        // Cleared first, so that after the reading the flag tells whether this very answer brought
        // a choice.
        m_transferMaxKnown = false;
        ReadTransferMaxAnswer(reply);
        if (!m_transferMaxKnown) {
            Publish(msgcoord::Message("QTS.TransferMaxBuyInFailed"));
            return;
        }
        msgcoord::Message known("QTS.TransferMaxBuyIn");
        known.AddArgument(m_transferMaxAtBuyIn ? "1" : "0");
        Publish(known);
    });
}

void Player::WaitingForQTSSetTransferMaxBuyIn() {
    PollInfoNodeReply(Waiting::QTSSetTransferMaxBuyIn, "QTSSetTransferMaxBuyIn", [this](CNDRX& reply) {
        m_transferMaxKnown = false;
        ReadTransferMaxAnswer(reply);
        // Only the outcome is published, not the choice, which stays in m_transferMaxAtBuyIn.
        Publish(
            msgcoord::Message(m_transferMaxKnown ? "QTS.SetTransferMaxBuyInSuccess" : "QTS.SetTransferMaxBuyInFailed"));
    });
}

// ---- the game session ----

bool Player::QTSGetGameBalance(int32_t gameId) {
    if (!m_loggedIn) return Logger().Error("QTSGetGameBalance(): not logged in");
    return SendInfoNodeRequest(Waiting::QTSGetGameBalance, SendTexts::Of("QTSGetGameBalance"),
                               [&](CNDRX& items) { return ndrx::NewItem(items, "QTSGetGameBalance", gameId) != 0; });
}

bool Player::QTSTransferToGameSession(xmoney amount) {
    if (!m_loggedIn) return Logger().Error("QTSTransferToGameSession(): not logged in");
    return SendInfoNodeRequest(
        Waiting::QTSTransferToGameSession, SendTexts::Of("QTSTransferToGameSession"),
        [&](CNDRX& items) { return ndrx::NewItem(items, "QTSTransferToGameSession", amount) != 0; });
}

bool Player::QTSTransferFromGameSession(xmoney amount) {
    if (!m_loggedIn) return Logger().Error("QTSTransferFromGameSession(): not logged in");
    return SendInfoNodeRequest(
        Waiting::QTSTransferFromGameSession, SendTexts::Of("QTSTransferFromGameSession"),
        [&](CNDRX& items) { return ndrx::NewItem(items, "QTSTransferFromGameSession", amount) != 0; });
}

// Sends no request: it starts polling for the packet that ends the session. With noWait it only
// forgets the session.
bool Player::QTSWaitForEndGameSession(bool noWait) {
    if (!m_loggedIn) return Logger().Error("QTSWaitForEndGameSession(): not logged in");
    if (!noWait) {
        timer::RepeatableTimer& timer = TimerOf(Waiting::QTSEndGameSession);
        // While the wait is already running, the call ends before the resets below, which the
        // first call has made.
        if (timer.IsActive()) return true;
        timer.Start(kPollMs, -1);
    }
    // The session counts as closed from here on, before its packet has come, so a balance answer
    // that arrives meanwhile is converted for the lobby.
    m_qtsCurrentGameId = 0;
    m_effectiveReservedAmountAtGameStart = xmoney(-1L);
    return true;
}

void Player::WaitingForQTSTransferToGameSession() {
    PollInfoNodeReply(Waiting::QTSTransferToGameSession, "QTSTransferToGameSession", [this](CNDRX& reply) {
        std::string status = "unknown", message, transferId;
        // The message is shown, never checked: a long one is cut, so that
        // money that moved is never reported as a failed transfer.
        bool read = TextValue(reply, 0, kStatusLength, status) && ndrx::Get(reply, 1, message);
        // Cutting comes before the transfer id is read and leaves the read flag alone, so a long
        // message does not affect the result.
        if (message.size() > kTransferMessageLength) message.resize(kTransferMessageLength);
        read = read && TextValue(reply, 2, kTransferIdLength, transferId);
        if (read && status == "OK") {
            // The account is read but the info item is not: a transfer changes amounts, while
            // currency and exchange rate stay as they were.
            if (QTSReadBalanceInfoResponse(reply, true, false)) {
                // The player is inside the game session, so the lobby shows its chips without
                // conversion.
                QTSUpdateLobbyBalance(false);
                Publish(msgcoord::Message("QTS.TransferDone"));
                // Comes after the balance has been read, so a transfer whose answer was incomplete
                // gives the game history no id.
                UpdateEboTransferId(transferId, "");
                return;
            }
            Logger().Error("WaitingForQTSTransferToGameSession(): missing items in response");
        }
        msgcoord::Message failed("QTS.TransferFailed");
        failed.AddArgument(status);
        // The failure of this direction carries status and message, the message being empty if it
        // could not be read. The other direction carries the status alone.
        failed.AddArgument(message);
        Publish(failed);
    });
}

void Player::WaitingForQTSTransferFromGameSession() {
    PollInfoNodeReply(Waiting::QTSTransferFromGameSession, "QTSTransferFromGameSession", [this](CNDRX& reply) {
        std::string status = "unknown";
        if (TextValue(reply, 0, kStatusLength, status) && status == "OK") {
            // This answer is read without buy-in limits, so a good reading leaves the validity of
            // the balance as it was and only a failed one clears it.
            if (QTSReadBalanceResponse(reply, true)) {
                QTSUpdateLobbyBalance(false);
                Publish(msgcoord::Message("QTS.TransferDone"));
                return;
            }
            Logger().Error("WaitingForQTSTransferFromGameSession(): missing items in response");
        }
        msgcoord::Message failed("QTS.TransferFailed");
        failed.AddArgument(status);
        Publish(failed);
    });
}

void Player::WaitingForQTSEndGameSession() {
    // Held by reference so that after the polling below it shows whether the wait is over.
    timer::RepeatableTimer& timer = TimerOf(Waiting::QTSEndGameSession);
    PollInfoNodeReply(Waiting::QTSEndGameSession, "QTSEndGameSession", [this](CNDRX& reply) {
        if (QTSReadBalanceResponse(reply, true)) {
            // The session is over, so the lobby goes back to the back office's money, converted.
            QTSUpdateLobbyBalance(true);
        } else {
            Logger().Error("WaitingForQTSEndGameSession(): missing items in the response");
        }
    });
    // The service closed the session once its packet was seen, whether or
    // not the packet could be read.
    if (timer.IsActive()) return;
    // Reached once per wait, and also after an unreadable packet, since listeners waiting for the
    // end of the session must not be left hanging.
    Publish(msgcoord::Message("QTS.EndGameSessionReceived"));
    m_endGameSessionReceived = true;
    // An empty id makes a notice without arguments, which differs from the one sent after a
    // transfer into a game.
    UpdateEboTransferId("", "");
}

void Player::WaitingForQTSGetGameBalance() {
    PollInfoNodeReply(Waiting::QTSGetGameBalance, "QTSGetGameBalance", [](CNDRX& reply) {
        std::string status = "unknown";
        if (TextValue(reply, 0, kStatusLength, status) && status == "OK") {
            xmoney first, second;
            double third = 0;
            // All three values of "Balance" are needed. If one is missing, the answer is reported
            // as failed, and the status in that message may then still read "OK".
            if (reply.FindItem("Balance") && ndrx::Get(reply, 0, first) && ndrx::Get(reply, 1, second) &&
                ndrx::Get(reply, 2, third)) {
                msgcoord::Message balance("QTS.GameBalance");
                balance.AddArgument(MoneyText(first));
                balance.AddArgument(MoneyText(second));
                balance.AddArgument(third);
                Publish(balance);
                return;
            }
            Logger().Error("WaitingForQTSGetGameBalance(): missing Balance item in response");
        }
        msgcoord::Message failed("QTS.GameBalanceFailed");
        failed.AddArgument(status);
        Publish(failed);
    });
}

// ---- the notice for the game history ----

void Player::UpdateEboTransferId(const std::string& transferId, const std::string& extra) {
    // The notice is only for QTS clients whose game history shows game sessions; for all others
    // nothing is published.
    if (!Config().IsQTSClient() || !Config().QTSShowGameSessionInGameHistory()) return;
    msgcoord::Message notice("GameExecuter.EBOTransferId");
    // A single space counts as no id, just like an empty text. The notice still goes out then, but
    // without id, game or extra text.
    if (!transferId.empty() && transferId != " ") {
        notice.AddArgument(transferId);
        notice.AddArgument(m_qtsCurrentGameId);
        // Added only when there is one, so a notice with an id has two arguments or three.
        if (!extra.empty()) notice.AddArgument(extra);
    }
    Publish(notice);
}

}  // namespace common
