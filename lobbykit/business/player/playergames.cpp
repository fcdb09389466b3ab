// common::Player: starting and ending games for the client program's game
// executer (table, instant and web games), the end of a table game, and
// the reconnect information: the interrupted game the server keeps for the
// player, recreating and deleting it, and the interrupted instant games.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/connection/connection.h"

namespace common {
namespace {

// Sends the player's requests to start, end and resume games over the info node and publishes what
// the answers say. A start checks the login and its waiting timer, builds its items in
// SendInfoNodeRequest, and stores the new state once the request is out; the WaitingFor method of
// the same kind then polls and passes the reply to a reader. Instant and web starts share
// AcceptGameStart, and failed starts of the three kinds go through StartFailed, which drops
// m_qtsCurrentGameId before publishing. The reconnect part follows the same request and poll
// pattern and fills the m_reconnect members and the list m_instantReconnectInfo.
ZR_MODULE_LOG(Logger, "common.player")

// The longest texts of the answers; a longer one makes its item unreadable.
constexpr size_t kStartResultLength = 40;
// Applies to the first four of the six texts of a table start; the fifth and sixth have limits of
// their own.
constexpr size_t kStartTextLength = 250;
constexpr size_t kStartText5Length = 255;
constexpr size_t kStartText6Length = 40;
constexpr size_t kGameResultLength = 100;
constexpr size_t kInstantServerTextLength = 250;
constexpr size_t kWebServerTextLength = 500;
constexpr size_t kRecreateNameLength = 200;
constexpr size_t kReconnectMessageLength = 100;
constexpr size_t kReconnectDateLength = 25;
constexpr size_t kReconnectSessionLength = 512;

ConfigMainXrs& Config() { return ConfigMainXrs::Instance(); }

// The game's module name in the game list; false when it is not there.
bool ModuleName(long gameId, std::string& name) {
    // GetModule takes an int, so an id outside 32 bits is turned away before the cast could change
    // it: where long has 64 bits, 4294967297 would become 1 and find another game.
    if (gameId < INT32_MIN || gameId > INT32_MAX) return false;
    const GamestxtCFVModule* game = GameList::Instance().GetModule(static_cast<int>(gameId));
    if (!game) return false;
    const char* text = game->GetModName();
    // A listed game without a module name still returns true, with an empty name; false is kept
    // for a game that is not listed.
    name = text ? text : "";
    return true;
}

// Used by the instant and web starts, whose answers bring a result but no explaining texts; the
// three places for texts are filled with empty ones. It only builds the message, and StartFailed
// publishes it.
msgcoord::Message GameStartFailed(const std::string& result) {
    msgcoord::Message failed("GameExecuter.StartGameFailed");
    failed.AddArgument(result);
    for (int i = 0; i < 3; ++i) failed.AddArgument("");
    return failed;
}

}  // namespace

// ---- the table start ----

bool Player::StartGame(long gameId, long tournamentId, long freeGameId, const xmoney& buyIn, bool buyInFlag) {
    if (!CheckLoggedIn("StartGame")) return false;
    // While an earlier start is still awaited, a second call reports success and sends nothing;
    // its arguments, even another game id, are dropped.
    if (TimerOf(Waiting::StartGame).IsActive()) return true;
    UpdateEboTransferId("", "");
    // The buy-in items, and the current game id set further down, belong to QTS starts outside a
    // tournament. A tournament start sends neither buy-in item.
    const bool qtsSession = Config().IsQTSClient() && tournamentId == 0;
    const bool sent = SendInfoNodeRequest(Waiting::StartGame, SendTexts::Of("StartGame"), [&](CNDRX& items) {
        // Kept for TableStartSucceeded, which handles the QTS balance only when this is 0. It is
        // written while the items are being built, so it changes even if the request then fails.
        m_startedGameTournamentId = static_cast<int32_t>(tournamentId);
        if (!ndrx::NewItem(items, "StartGame", gameId) || !ndrx::NewItem(items, "TournamentId", tournamentId)) {
            return false;
        }
        if (qtsSession && (!ndrx::NewItem(items, "QTS.BuyinAmount", buyIn, buyInFlag) ||
                           !ndrx::NewItem(items, "QTS.GetMaxBuyinFlag", !m_transferMaxKnown))) {
            return false;
        }
        return ndrx::NewItem(items, "FreeGameId", freeGameId) != 0;
    });
    if (!sent) return false;
    // Cleared only once the request is out. After a failed send the flag of a game already running
    // stays, and GiveUpStartGame can still end that game.
    m_tableGameStarted = false;
    // The items took the id, so it fits 32 bits.
    if (qtsSession) m_qtsCurrentGameId = static_cast<int32_t>(gameId);
    // StartFailed and GiveUpStartGame put this back to -1 when the start comes to nothing.
    if (UsingQtsReservedAmount()) m_effectiveReservedAmountAtGameStart = GetQtsEffectiveReservedAmount(true);
    // A table game joins the recent games as soon as its request is sent, so a refused one is
    // listed as well; AcceptGameStart waits for "OK" before it adds an instant or web game.
    AddRecentGame(static_cast<int>(gameId));
    return true;
}

// The answer's result and its six texts; the texts stay empty, and the
// result "unknown", when the item cannot be read.
struct Player::TableStartAnswer {
    std::string result = "unknown";
    std::string texts[6];

    void Read(CNDRX& reply) {
        // The limits stand in the order of the texts. The result takes position 0 of the item, so
        // text i is read from position i + 1: texts[4] comes from position 5 with limit 255,
        // texts[5] from position 6 with limit 40.
        static constexpr size_t kLengths[6] = {kStartTextLength, kStartTextLength,  kStartTextLength,
                                               kStartTextLength, kStartText5Length, kStartText6Length};
        // Filled aside and copied over only when the result and all six texts were read. If the
        // third text fails, the caller keeps "unknown" and empty texts instead of half an answer.
        TableStartAnswer read;
        if (!TextValue(reply, 0, kStartResultLength, read.result)) return;
        for (long i = 0; i < 6; ++i) {
            if (!TextValue(reply, i + 1, kLengths[i], read.texts[i])) return;
        }
        *this = read;
    }
};

// Decides whether an answered start counts and, for "OK", carries out what a success brings with
// it. In a QTS start without tournament the balance comes in the same reply; if it cannot be read
// or the lobby balance cannot be updated, the start fails even though the result was "OK", and the
// published failure then carries "OK" as its result.
bool Player::TableStartSucceeded(CNDRX& reply, const TableStartAnswer& answer) {
    if (answer.result == "PPLimitExceededOnLoad") {
        // Counts as started once per reconnect.
        if (!m_hasReconnect || m_reconnectLimitExceededDone) return false;
        m_reconnectLimitExceededDone = true;
        // Leaves before the balance and transfer id steps, which belong to an "OK" answer alone.
        return true;
    }
    if (answer.result != "OK") return false;
    if (Config().IsQTSClient() && m_startedGameTournamentId == 0) {
        if (!QTSReadBalanceInfoResponse(reply, true, false)) {
            return Logger().Error("WaitingForStartGame(): missing items in response");
        }
        if (UsingQtsReservedAmount()) UpdateQtsReservedAmount(m_chips);
        if (!QTSUpdateLobbyBalance(m_qtsCurrentGameId == 0)) {
            return Logger().Error("WaitingForStartGame(): internal error, failed to update lobby balance");
        }
    }
    // The fourth and fifth texts are used here only; the failure message in WaitingForStartGame
    // takes the result and the other four texts.
    UpdateEboTransferId(answer.texts[3], answer.texts[4]);
    return true;
}

// Polls for the answer of StartGame and settles the start. The same finish serves the callback
// with a reply and the one without; in the second case nothing was read, so started is still false
// and a failure with the result "unknown" is published.
void Player::WaitingForStartGame() {
    TableStartAnswer answer;
    bool started = false;
    auto finish = [&] {
        if (started) {
            // From here on GiveUpStartGame ends the game instead of giving up the wait, until
            // GameFinished or a new StartGame clears the flag.
            m_tableGameStarted = true;
            Publish(msgcoord::Message("GameExecuter.StartGameSuccess"));
            return;
        }
        msgcoord::Message failed("GameExecuter.StartGameFailed");
        for (const std::string* text :
             {&answer.result, &answer.texts[0], &answer.texts[1], &answer.texts[2], &answer.texts[5]}) {
            failed.AddArgument(*text);
        }
        // Must come before the balance update below: it sets m_qtsCurrentGameId to 0, and the
        // lobby balance is then updated with true, the same value TableStartSucceeded passes when
        // there is no current game.
        StartFailed(failed);
        if (!Config().IsQTSClient()) return;
        QTSUpdateLobbyBalance(true);
        UpdateEboTransferId("", "");
    };
    // The game's bonus is the lobby's again, whatever the answer.
    auto clearBonus = [this] {
        m_gameBonus = xmoney();
        m_gameBonusGameId = 0;
    };
    PollInfoNodeReply(
        Waiting::StartGame, "StartGame",
        [&](CNDRX& reply) {
            // Done before TableStartSucceeded, so its lobby balance update already runs without
            // the game's bonus.
            clearBonus();
            answer.Read(reply);
            started = TableStartSucceeded(reply, answer);
            finish();
        },
        false,
        [&] {
            clearBonus();
            finish();
        });
}

// Takes back a table start at whatever stage it has reached. While the answer is outstanding, the
// wait is given up and DropLateTableStart is left to deal with a late reply; once the start has
// succeeded, the game is ended through GameFinished. Returns false when there is neither a wait
// nor a started game, or when the end could not be sent.
bool Player::GiveUpStartGame() {
    if (GiveUpWait(Waiting::StartGame, "StartGame",
                   [](Player& player, CNDRX& reply) { player.DropLateTableStart(reply); })) {
        Logger().Info("GiveUpStartGame(): the answer of the game start is no longer waited for");
        // No game session, as after a start that failed.
        m_qtsCurrentGameId = 0;
        m_effectiveReservedAmountAtGameStart = xmoney(-1L);
        return true;
    }
    if (!m_tableGameStarted) return false;
    Logger().Info("GiveUpStartGame(): the game that the casino started is ended");
    return GameFinished();
}

// Handles a reply that arrives after GiveUpStartGame. An "OK" means the casino has opened a game
// that the client no longer wants, so it must be ended; any other result, an unreadable one
// included, is only logged. Nothing about the start is published.
void Player::DropLateTableStart(CNDRX& reply) {
    TableStartAnswer answer;
    answer.Read(reply);
    if (answer.result != "OK") {
        Logger().Info("WaitingForStartGame(): a start given up was answered %s", answer.result.c_str());
        return;
    }
    Logger().Info("WaitingForStartGame(): the casino started a game given up; it is ended");
    GameFinished();
}

// The session members are reset before the message goes out, so whoever reacts to the failure
// finds no current game.
void Player::StartFailed(const msgcoord::Message& failed) {
    m_qtsCurrentGameId = 0;
    m_effectiveReservedAmountAtGameStart = xmoney(-1L);
    Publish(failed);
}

// ---- the instant start ----

bool Player::StartInstantGame(long gameId, const xmoney& buyIn, bool buyInFlag, std::string& reconnectSessionId) {
    if (!CheckLoggedIn("StartInstantGame")) return false;
    if (TimerOf(Waiting::StartInstantGame).IsActive()) return true;
    UpdateEboTransferId("", "");
    const bool qts = Config().IsQTSClient();
    const bool sent =
        SendInfoNodeRequest(Waiting::StartInstantGame, SendTexts::Of("StartInstantGame"), [&](CNDRX& items) {
            if (!ndrx::NewItem(items, "StartInstantGame", gameId)) return false;
            // Outside QTS the game id is the whole request; the buy-in and the session id are not
            // sent.
            if (!qts) return true;
            // A session to be resumed takes the place of the buy-in: with an id given, neither QTS
            // item is added, and buyIn and buyInFlag are ignored.
            if (!reconnectSessionId.empty()) return ndrx::NewItem(items, "ReconnectSessionId", reconnectSessionId) != 0;
            return ndrx::NewItem(items, "QTS.BuyinAmount", buyIn, buyInFlag) != 0 &&
                   ndrx::NewItem(items, "QTS.GetMaxBuyinFlag", !m_transferMaxKnown) != 0;
        });
    if (!sent) return false;
    // Reached only after a successful send, so a failed one leaves the previous game id and funds
    // as they were.
    if (qts) m_qtsCurrentGameId = static_cast<int32_t>(gameId);
    m_instantGameFunds = xmoney();
    return true;
}

// The game id and result of an instant or web start's answer (long, text
// of up to 100 characters; "unknown" when unreadable). Every refusal
// ("GameDisabled" or another) is told to the executer and ends the game
// session; "OK" puts the game at the front of the recent games.
bool Player::AcceptGameStart(CNDRX& reply, int32_t& gameId) {
    std::string result;
    // After a failed read gameId may not hold the answer's id. That does no harm, because
    // "unknown" leads to the refusal below and both callers return without using the id.
    if (!ndrx::Get(reply, 0, gameId) || !TextValue(reply, 1, kGameResultLength, result)) result = "unknown";
    if (result != "OK") {
        StartFailed(GameStartFailed(result));
        UpdateEboTransferId("", "");
        return false;
    }
    AddRecentGame(gameId);
    return true;
}

// Turns the answer into one message of ten arguments: the game id, six ServerConfig values, the
// buy-in, the token and the session id. The last two may be missing and are then passed empty; the
// others are required. AcceptGameStart has to run first, because it reads the item the reply
// stands on before FindItem moves to another.
void Player::ReadInstantStartAnswer(CNDRX& reply) {
    int32_t gameId = 0;
    if (!AcceptGameStart(reply, gameId)) return;
    std::string first, third, fifth, sixth;
    int32_t second = 0, fourth = 0;
    if (!reply.FindItem("ServerConfig") || !TextValue(reply, 0, kInstantServerTextLength, first) ||
        !ndrx::Get(reply, 1, second) || !ndrx::Get(reply, 2, third) || !ndrx::Get(reply, 3, fourth) ||
        !ndrx::Get(reply, 4, fifth) || !ndrx::Get(reply, 5, sixth)) {
        Logger().Error("WaitingForStartInstantGame(): missing ServerConfig item in response");
        // The server did accept the start, so the failure carries "OK" as its result. By now the
        // game is already among the recent games.
        StartFailed(GameStartFailed("OK"));
        return;
    }
    xmoney buyIn;
    if (!reply.FindItem("QTS.BuyinAmount") || !ndrx::Get(reply, 0, buyIn)) {
        Logger().Error("WaitingForStartInstantGame(): missing QTS.MaxBuyInAmount item in response");
        StartFailed(GameStartFailed("OK"));
        return;
    }
    std::string token, sessionId;
    if (!reply.FindItem("Token") || !TextValue(reply, 0, kInstantServerTextLength, token)) token.clear();
    if (!reply.FindItem("ReconnectSessionId") || !TextValue(reply, 0, kInstantServerTextLength, sessionId)) {
        sessionId.clear();
    }
    // A session id in the answer marks the game as a resumed one; EndInstantGame takes the mark
    // off again.
    if (!sessionId.empty()) m_instantReconnectReplaying = true;
    msgcoord::Message started("GameExecuter.StartInstantGame");
    started.AddArgument(gameId);
    started.AddArgument(first);
    started.AddArgument(second);
    started.AddArgument(third);
    started.AddArgument(fourth);
    started.AddArgument(fifth);
    started.AddArgument(sixth);
    started.AddArgument(MoneyText(buyIn));
    started.AddArgument(token);
    started.AddArgument(sessionId);
    Publish(started);
    UpdateEboTransferId("", "");
}

// Passes no callback for an end without reply, unlike the table start.
void Player::WaitingForStartInstantGame() {
    PollInfoNodeReply(Waiting::StartInstantGame, "StartInstantGame",
                      [this](CNDRX& reply) { ReadInstantStartAnswer(reply); });
}

// ---- the web start ----

bool Player::StartWebGame(long gameId) {
    if (!CheckLoggedIn("StartWebGame")) return false;
    if (TimerOf(Waiting::StartWebGame).IsActive()) return true;
    UpdateEboTransferId("", "");
    SendTexts texts = SendTexts::Of("StartWebGame");
    // Replaces the general text with one that names the game, since the items are given up when
    // ModuleName does not find it.
    texts.addFailed = "StartWebGame(): game " + std::to_string(gameId) + " is not in the game list";
    std::string module;
    const bool sent = SendInfoNodeRequest(Waiting::StartWebGame, texts, [&](CNDRX& items) {
        // The request needs the module name as well as the id, so a game missing from the list
        // cannot be started.
        if (!ModuleName(gameId, module)) return false;
        if (ndrx::NewItem(items, "StartWebGame", gameId, m_languageIso, module, m_qtsGeoCountryCode)) return true;
        return Logger().Error("StartWebGame(): Unable to send NDRX packet on node");
    });
    if (!sent) return false;
    // EndWebGame takes the game id from here to find the module name again.
    if (Config().IsQTSClient()) m_qtsCurrentGameId = static_cast<int32_t>(gameId);
    m_webGameFunds = xmoney();
    return true;
}

// Follows ReadInstantStartAnswer with a shorter answer: ServerConfig holds two texts of up to 500
// characters, and no buy-in, token or session id is read.
void Player::ReadWebStartAnswer(CNDRX& reply) {
    int32_t gameId = 0;
    if (!AcceptGameStart(reply, gameId)) return;
    std::string first, second;
    if (!reply.FindItem("ServerConfig") || !TextValue(reply, 0, kWebServerTextLength, first) ||
        !TextValue(reply, 1, kWebServerTextLength, second)) {
        Logger().Error("WaitingForStartWebGame(): missing ServerConfig item in response");
        StartFailed(GameStartFailed("OK"));
        return;
    }
    msgcoord::Message started("GameExecuter.StartWebGame");
    started.AddArgument(gameId);
    started.AddArgument(first);
    started.AddArgument(second);
    Publish(started);
    UpdateEboTransferId("", "");
}

void Player::WaitingForStartWebGame() {
    // Set while the answer is awaited too.
    m_webReconnectReplaying = true;
    PollInfoNodeReply(Waiting::StartWebGame, "StartWebGame", [this](CNDRX& reply) { ReadWebStartAnswer(reply); });
}

// ---- the end of a game ----

bool Player::GameFinished() {
    // Spelled out here because the request goes through SendInfoNodeItems, which takes no Waiting
    // value; no WaitingFor method belongs to it.
    const SendTexts texts{"GameFinished(): infoNode for connection is not created.",
                          "GameFinished(): Unable to init send on infoNode.",
                          "GameFinished(): Unable to send NDRX packet on infoNode."};
    const bool toUserHandler = Connection::Instance().ToUserHandler();
    if (!SendInfoNodeItems(texts, [&](CNDRX& items) {
            // The kind of connection decides the form: the user handler gets a GameFinished item
            // without values, any other connection a Navigator item with 0, 6 and 0.
            if (toUserHandler) return ndrx::NewItem(items, "GameFinished") != 0;
            return ndrx::NewItem(items, "Navigator", 0L, 6L, 0L) != 0;
        })) {
        return false;
    }
    // The state changes only after the end was sent. If sending fails, m_tableGameStarted stays
    // set and GiveUpStartGame can try again.
    m_endGameSessionReceived = false;
    m_tableGameStarted = false;
    QTSGetBalanceInfo(0, false);
    return true;
}

// Sends no end request, only resets the session and asks for the balance, so it cannot fail. The
// game id is cleared before the balance call, which therefore runs with no current game.
bool Player::EndInstantGame() {
    m_qtsCurrentGameId = 0;
    QTSGetBalanceInfo(0, false);
    m_instantReconnectReplaying = false;
    return true;
}

bool Player::EndWebGame() {
    // Saved first, because the member is cleared on the next line while the request below still
    // needs the id to look up the module.
    const int32_t gameId = m_qtsCurrentGameId;
    m_qtsCurrentGameId = 0;
    QTSGetBalanceInfo(0, false);
    m_webReconnectReplaying = false;
    // The client's own state is already reset at this point, so a missing login or an end still
    // awaited does not keep the game session open here.
    if (!CheckLoggedIn("EndWebGame")) return false;
    if (TimerOf(Waiting::EndWebGame).IsActive()) return true;
    SendTexts texts = SendTexts::Of("EndWebGame");
    texts.addFailed = "EndWebGame(): game " + std::to_string(gameId) + " is not in the game list";
    const uint32_t userId = static_cast<uint32_t>(m_id);
    return SendInfoNodeRequest(Waiting::EndWebGame, texts, [&](CNDRX& items) {
        std::string module;
        if (!ModuleName(gameId, module)) return false;
        if (ndrx::NewItem(items, "EndVaskSession", userId, m_languageIso, module)) return true;
        return Logger().Error("EndWebGame(): Unable to send NDRX packet on node");
    });
}

// The answer closes the request; it tells nothing the client keeps.
void Player::WaitingForEndWebGame() {
    PollInfoNodeReply(Waiting::EndWebGame, "EndVaskSessionInfo", [](CNDRX&) {});
}

// ---- the reconnect record ----

bool Player::RequestReconnectInfo() {
    // The answer arrives in ReadReconnectAnswer, which fills the m_reconnect members; until then
    // they keep their earlier values.
    return SendInfoNodeRequest(Waiting::ReconnectInfoResponse, SendTexts::Of("RequestReconnectInfo"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "GetReconnectInfo") != 0; });
}

// Asks the server to set up the interrupted game again. The table to join is known only when
// ReadReconnectCreated has read the answer, so the m_reconnect members should be used after the
// success message.
bool Player::CreateReconnect() {
    return SendInfoNodeRequest(Waiting::CreateReconnectResponse, SendTexts::Of("CreateReconnect"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "RestoreReconnect") != 0; });
}

// Any answer that comes back is published as success without reading its values. The m_reconnect
// members are not cleared, neither here nor on the answer.
bool Player::DeleteReconnect() {
    return SendInfoNodeRequest(Waiting::DeleteReconnectResponse, SendTexts::Of("DeleteReconnect"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "DeleteReconnect") != 0; });
}

// Without a Success item the stored record is left alone, and the failure message carries the
// server's text if there is one, or no argument at all. With it, amount, game id and name are
// taken over, followed by the tournament mark.
void Player::ReadReconnectAnswer(CNDRX& reply) {
    if (!reply.FindItem("Success")) {
        msgcoord::Message failed("Player.GetReconnectInfo.Failed");
        std::string text;
        if (reply.FindItem("Message") && ndrx::Get(reply, 0, text)) failed.AddArgument(text);
        Publish(failed);
        return;
    }
    ndrx::Get(reply, 0, m_reconnectAmount);
    ndrx::Get(reply, 1, m_reconnectGameId);
    ndrx::Get(reply, 2, m_reconnectGameName);
    int32_t tournament = 0;
    if (reply.FindItem("TournamentReconnect")) {
        ndrx::Get(reply, 0, tournament);
        // This answer is used only to tell whether a tournament is involved: 37 is stored as -1,
        // and 0 stays 0. The actual id comes with the answer to CreateReconnect.
        m_reconnectTournamentId = tournament != 0 ? -1 : 0;
        // The tournament's buy-in is taken from the whole balance.
        if (UsingQtsReservedAmount() && !(m_transferMaxKnown && m_transferMaxAtBuyIn)) {
            // The amount is kept only when m_transferMaxKnown and m_transferMaxAtBuyIn are both
            // set; one of them being false is enough to bring it to zero.
            SetQtsReservedAmount(xmoney());
        }
    } else {
        m_reconnectTournamentId = 0;
    }
    Publish(msgcoord::Message("Player.GetReconnectInfo.Success"));
}

void Player::WaitingForReconnectInfoResponse() {
    PollInfoNodeReply(Waiting::ReconnectInfoResponse, "ReconnectAnswer",
                      [this](CNDRX& reply) { ReadReconnectAnswer(reply); });
}

// Reads the five values into locals and stores them only when all were readable, so a failed
// answer leaves the earlier record whole. The failure message has exactly one argument, empty when
// the server gave no readable text.
void Player::ReadReconnectCreated(CNDRX& reply) {
    int32_t tableId = 0, gameId = 0, tableType = 0, fourth = 0;
    std::string name;
    if (!reply.FindItem("Success") || !ndrx::Get(reply, 0, tableId) || !ndrx::Get(reply, 1, gameId) ||
        !ndrx::Get(reply, 2, tableType) || !ndrx::Get(reply, 3, fourth) ||
        !TextValue(reply, 4, kRecreateNameLength, name)) {
        msgcoord::Message failed("Player.CreateReconnect.Failed");
        std::string text;
        if (!reply.FindItem("Message") || !TextValue(reply, 0, kReconnectMessageLength, text)) text.clear();
        failed.AddArgument(text);
        Publish(failed);
        return;
    }
    m_reconnectTableId = tableId;
    m_reconnectGameId = gameId;
    m_reconnectTableType = static_cast<ETableType>(tableType);
    m_reconnectGameName = name;
    int32_t tournament = 0;
    // Whether the table belongs to a tournament follows from its ids and type through CGameLink,
    // and TournamentId is looked for only then. An ordinary table and a tournament without a
    // readable id both end with 0.
    if (CGameLink(tableId, gameId, m_reconnectTableType, 0).isTournament() &&
        (!reply.FindItem("TournamentId") || !ndrx::Get(reply, 0, tournament))) {
        tournament = 0;
    }
    m_reconnectTournamentId = tournament;
    Publish(msgcoord::Message("Player.CreateReconnect.Success"));
}

void Player::WaitingForCreateReconnectResponse() {
    PollInfoNodeReply(Waiting::CreateReconnectResponse, "ReconnectCreated",
                      [this](CNDRX& reply) { ReadReconnectCreated(reply); });
}

void Player::WaitingForDeleteReconnectResponse() {
    PollInfoNodeReply(Waiting::DeleteReconnectResponse, "DeleteReconnect",
                      [](CNDRX&) { Publish(msgcoord::Message("Player.DeleteReconnect.Success")); });
}

// ---- the interrupted instant games ----

bool Player::RequestInstantReconnectInfo() {
    // Both waits are checked because both answers add to the same list; clearing it while one is
    // outstanding could lose entries already read.
    if (TimerOf(Waiting::InstantReconnectInfoResponse).IsActive() ||
        TimerOf(Waiting::WebReconnectInfoResponse).IsActive()) {
        return true;
    }
    // Happens before the send, so a failed request leaves an empty list and not the old one.
    m_instantReconnectInfo.clear();
    return SendInfoNodeRequest(Waiting::InstantReconnectInfoResponse, SendTexts::Of("RequestInstantReconnectInfo"),
                               [](CNDRX& items) { return ndrx::NewItem(items, "GetInstantReconnectInfo") != 0; });
}

// Adds one entry for each usable GetGameInfo item. An unreadable item or one with game id 0 is
// passed over and the rest are still read; a reply without such items leaves the list unchanged.
void Player::ReadReconnectList(CNDRX& reply, const char* answer) {
    if (!reply.FindItem("GetGameInfo")) return;
    do {
        const char* keyword = reply.GetKeyword();
        // NextItem can move on to an item of another kind, so the keyword is checked in every
        // round and the first different one ends the list.
        if (!keyword || std::strcmp(keyword, "GetGameInfo") != 0) break;
        InstantReconnectInfo entry;
        std::string date;
        if (!ndrx::Get(reply, 0, entry.gameId) || !ndrx::Get(reply, 1, entry.pendingBet) ||
            !TextValue(reply, 2, kReconnectDateLength, date) ||
            !TextValue(reply, 3, kReconnectSessionLength, entry.sessionId)) {
            Logger().Error("%s: unreadable GetGameInfo item", answer);
            // In a do-while loop this jumps to the condition, so NextItem still advances and the
            // same item is not read twice.
            continue;
        }
        Logger().Info("%s : gameID %ld, pendingBet: %s, date: %s, sessionId : '%s'\n", answer,
                      static_cast<long>(entry.gameId), MoneyText(entry.pendingBet).c_str(), date.c_str(),
                      entry.sessionId.c_str());
        if (entry.gameId == 0) continue;
        // A 14-digit stamp (yyyymmddhhmmss) needs 64 bits.
        entry.key = entry.time = std::strtoll(date.c_str(), nullptr, 10);
        // A game that is not in the game list keeps its entry, only with an empty name.
        if (!ModuleName(entry.gameId, entry.gameName)) entry.gameName.clear();
        m_instantReconnectInfo.emplace(entry.key, entry);
    } while (reply.NextItem(0));
}

// Shared by the two list waits. The Done message depends on the state after the poll, not on which
// answer came: it needs the web answer to be no longer awaited and at least one entry in the list,
// so an empty list is not announced.
void Player::PollReconnectList(Waiting waiting, const char* answer) {
    PollInfoNodeReply(waiting, answer, [this, answer](CNDRX& reply) { ReadReconnectList(reply, answer); });
    if (!TimerOf(Waiting::WebReconnectInfoResponse).IsActive() && !m_instantReconnectInfo.empty()) {
        Publish(msgcoord::Message("Player.InstantReconnectInfo.Done"));
    }
}

void Player::WaitingForInstantReconnectInfoResponse() {
    PollReconnectList(Waiting::InstantReconnectInfoResponse, "InstantReconnectInfo");
}

// No request asks for it; the answer is read all the same when it comes.
void Player::WaitingForWebReconnectInfoResponse() {
    PollReconnectList(Waiting::WebReconnectInfoResponse, "VaskReconnectInfo");
}

}  // namespace common
