// The game start-up tasks: the acknowledgement, the client token, the
// real-money exchange with the main server and the three tasks that end at
// once.
#include "lobbykit/business/games/gamestartupcomm.h"

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "common/server/tabletoken.h"
#include "db/dbconn.h"
#include "db/records/c2dbtable.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/connection/infonodereply.h"
#include "platform/clock.h"
#include "wirekit/comm/commnode.h"

namespace common {
namespace {

// Gets the game executer its table, or reports that there is none, through one acknowledgement
// message. The real-money task sends its request in the constructor and installs a wait step; its
// timer then calls WaitingForResponse, which runs the step until TakeAnswer finds the answer, and
// Finish publishes the outcome and ends the task. The practice, instant and web tasks do all their
// work in Init. A real-money wait lives in m_waitStep and the running timer together, so code that
// ends or moves a wait has to handle both.
ZR_MODULE_LOG(Logger, "common.gamestartup")

constexpr char kNotification[] = "GameExecuter.GameStartupCommAck";
// Shared by Wait and by the two copy operations, so a wait taken over keeps the same pace.
constexpr unsigned long kPollMs = 100;
// The practice table the local database holds for the player.
constexpr long kPracticeTableId = 1;
constexpr long kPracticeOffset = 1;
// The record's seven option fields: its 32-bit settings 3 to 9.
constexpr int kFirstOptionSetting = 3;
// One less than the eight options in the parameters: the last, gameOptions[7], is not stored in
// the practice record, though the real-money request sends it.
constexpr int kPracticeOptions = 7;

// The two ways to turn an answer's value into the response: for an answer of 5, AsFlag gives 1 and
// AsItIs gives 5.
long AsFlag(long value) { return value != 0 ? 1 : 0; }
long AsItIs(long value) { return value; }

}  // namespace

// ---- the base ----

GameStartupCommBase::GameStartupCommBase() : Task("GameStartupCommBaseTask") {}

GameStartupCommBase::~GameStartupCommBase() = default;

const char* GameStartupCommBase::GetNotificationMessageName() { return kNotification; }

void GameStartupCommBase::SendNotificationMessage(long response, long tableId) const {
    msgcoord::Message message(kNotification);
    message.AddArgument(response);
    message.AddArgument(tableId);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

bool GameStartupCommBase::AcknowledgeAndEnd(long response, long tableId) {
    SendNotificationMessage(response, tableId);
    EndTask();
    return true;
}

std::string GameStartupCommBase::MakeClientToken(long tableId) {
    const int32_t player = Player::Instance().GetId();
    // Checked before the casts to unsigned below, where a negative id would turn into a huge
    // positive one.
    if (player <= 0 || tableId <= 0) {
        Logger().Error("MakeClientToken: no token without a player id and a table id (player %d, table %ld)", player,
                       tableId);
        return std::string();
    }
    TableTokenConfig config;
    std::string error;
    if (!ReadTableTokenConfig(config, error)) {
        Logger().Error("MakeClientToken: no token for table %ld: %s", tableId, error.c_str());
        return std::string();
    }
    // The last argument is a point in time, not a duration: with the clock at 1000 and a lifetime
    // of 600 it is 1600.
    return MakeTableToken(config.keyHex, static_cast<unsigned long>(player), static_cast<unsigned long>(tableId),
                          platform::UnixTime() + config.lifetime);
}

// ---- real money ----

GameStartupCommForReal::GameStartupCommForReal() { BindTimer(); }

GameStartupCommForReal::GameStartupCommForReal(const GameStartupParameters& parameters) : GameStartupCommForReal() {
    // A failed step has already acknowledged 0 through Finish. Returning here leaves the wait step
    // null and the timer stopped, and Init then ends the task.
    if (!SetupCommNode() || !CreateTable(parameters)) return;
    m_tableId = 0;
    Wait(&GameStartupCommForReal::WaitResponse_Create);
}

GameStartupCommForReal::GameStartupCommForReal(long tableId) : GameStartupCommForReal() {
    // Set before anything can fail, so that a failure is acknowledged with the id of the table
    // asked for.
    m_tableId = tableId;
    if (!SetupCommNode() || !JoinTable(tableId, -1)) return;
    Wait(&GameStartupCommForReal::WaitResponse_Join);
}

GameStartupCommForReal::GameStartupCommForReal(long tableId, const std::string& text) : GameStartupCommForReal() {
    m_tableId = tableId;
    if (!SetupCommNode() || !JoinTableRequest(tableId, -1, text)) return;
    Wait(&GameStartupCommForReal::WaitResponse_InviteReqJoin);
}

// The source is not const because its timer is stopped. The timer itself is not copied: the new
// one is bound to this object and started if the source's was running, so two tasks never poll for
// the same answer.
GameStartupCommForReal::GameStartupCommForReal(GameStartupCommForReal& other)
    : GameStartupCommBase(other),
      m_waitStep(other.m_waitStep),
      m_infoNode(other.m_infoNode),
      m_tableId(other.m_tableId),
      m_response(other.m_response),
      m_ended(other.m_ended) {
    BindTimer();
    if (other.m_timer.IsActive()) {
        m_timer.Start(kPollMs, -1);
        other.m_timer.Stop();
    }
}

GameStartupCommForReal& GameStartupCommForReal::operator=(GameStartupCommForReal& other) {
    // More than a shortcut: with a running wait, the code below would start the timer and then
    // stop the same one, and the answer would never be polled for.
    if (this == &other) return *this;
    GameStartupCommBase::operator=(other);
    m_waitStep = other.m_waitStep;
    m_infoNode = other.m_infoNode;
    m_tableId = other.m_tableId;
    m_response = other.m_response;
    m_ended = other.m_ended;
    // The timer follows the source's state. It needs no new binding, since every constructor has
    // bound it to its own object; a wait this task had before is replaced, so its timer stops when
    // the source has none running.
    if (other.m_timer.IsActive()) {
        m_timer.Start(kPollMs, -1);
        other.m_timer.Stop();
    } else {
        m_timer.Stop();
    }
    return *this;
}

GameStartupCommForReal::~GameStartupCommForReal() = default;

void GameStartupCommForReal::BindTimer() {
    m_timer.SetNotify(this, &GameStartupCommForReal::WaitingForResponse, "GameStartupCommForReal::WaitingForResponse");
}

bool GameStartupCommForReal::Init() {
    // Ends a task whose request failed in the constructor. Otherwise there is nothing to do, as
    // the timer is already running.
    if (m_ended) EndTask();
    return true;
}

// Has to succeed before Send, which uses m_infoNode without a check.
bool GameStartupCommForReal::SetupCommNode() {
    m_infoNode = Connection::Instance().GetInfoNode();
    if (m_infoNode) return true;
    Logger().Error("SetupCommNode: the connection has no information node");
    Finish(0, true);
    return false;
}

// The three steps run in this order and stop at the first failure: the packet is begun, add puts
// its items in, and the packet is sent. A packet that add could not fill completely is therefore
// not sent.
template <class Add>
bool GameStartupCommForReal::Send(const Add& add) {
    if (m_infoNode->SendInit() && add(m_infoNode->sendNDRX) && m_infoNode->SendNDRXPacket(false)) return true;
    Logger().Info("Unable to send NDRX packet on node\n");
    Finish(0, true);
    return false;
}

bool GameStartupCommForReal::CreateTable(const GameStartupParameters& p) {
    return Send([&p](CNDRX& items) {
        const long* o = p.gameOptions;
        // The values of "Tbl" are told apart by position, not by name: the game id, settings B, C
        // and A, the eight options, two zeros, then setting D. Keep the order, which differs from
        // that of the fields in the parameters.
        return ndrx::NewItem(items, "CreateTable") && ndrx::NewItem(items, "StartAtTableId", p.startAtTableId) &&
               ndrx::NewItem(items, "TournamentId", p.tournamentId) &&
               ndrx::NewItem(items, "TournamentMultiPlayer", p.tournamentMultiPlayer != 0) &&
               ndrx::NewItem(items, "Tbl", p.gameId, p.tableSettingB, p.tableSettingC, p.tableSettingA, o[0], o[1],
                             o[2], o[3], o[4], o[5], o[6], o[7], 0L, 0L, p.tableSettingD) &&
               ndrx::NewItem(items, "BetLimits", p.betLimit1, p.betLimit2);
    });
}

bool GameStartupCommForReal::JoinTable(long tableId, long second) {
    return Send([&](CNDRX& items) {
        return ndrx::NewItem(items, "JoinTable") && ndrx::NewItem(items, "TableId", tableId, second);
    });
}

bool GameStartupCommForReal::JoinTableRequest(long tableId, long second, const std::string& text) {
    return Send([&](CNDRX& items) {
        // Unlike JoinTable, the text travels as a third value of the same "TableId" item.
        return ndrx::NewItem(items, "RequestJoin") && ndrx::NewItem(items, "TableId", tableId, second, text);
    });
}

void GameStartupCommForReal::Wait(WaitStep step) {
    // The step is set before the timer starts, because a callback without a step returns at once.
    m_waitStep = step;
    m_timer.Start(kPollMs, -1);
}

void GameStartupCommForReal::Finish(long response, bool failed) {
    // Lets one outcome through: once the task has ended, no second acknowledgement goes out.
    if (m_ended) return;
    if (failed) SetError(true);
    SendNotificationMessage(response, m_tableId);
    // A task that fails while it is made is not the manager's yet: it ends
    // in Init.
    const bool running = m_waitStep != nullptr;
    // Clearing the step makes a late timer callback do nothing. It comes after running is taken,
    // which needs the old value.
    m_waitStep = nullptr;
    m_timer.Stop();
    m_ended = true;
    if (running) EndTask();
}

void GameStartupCommForReal::GiveUp() {
    if (m_ended || !m_waitStep) return;
    // Only a create wait leaves an answer owed. The item name has to be the one
    // WaitResponse_Create waits for, as TakeAnswer asks the player about it by that name.
    if (m_waitStep == &GameStartupCommForReal::WaitResponse_Create) {
        Logger().Info("GiveUp: the table is no longer waited for; a late answer is dropped");
        Player::Instance().OweLateAnswer("ProcessCreated", "StartGame");
    }
    m_waitStep = nullptr;
    m_timer.Stop();
    m_ended = true;
    EndTask();
}

void GameStartupCommForReal::WaitingForResponse() {
    if (!m_waitStep) return;
    // The step reports in two ways: false means failure and is acknowledged with 0, while true
    // with done still 0 means the answer is not there yet and the next timer call tries again.
    long done = 0;
    if (!(this->*m_waitStep)(done)) {
        Logger().Error("WaitingForResponse: WaitResponse_* function returned false!");
        Finish(0, true);
        return;
    }
    if (done) Finish(m_response, false);
}

// Returns true without setting done while there is nothing to take, and false when a packet cannot
// be received or its answer cannot be read. After success done is 1 and read has stored the
// response.
template <class Read>
bool GameStartupCommForReal::TakeAnswer(const char* item, long& done, const Read& read) {
    // An answer of a wait given up comes first; the player's session drops it.
    if (Player::Instance().LateAnswerOwed(item)) return true;
    CCommNode* node = InfoNodeWithReply(item);
    if (!node) return true;
    // Released on every way out, so the node goes on offering packets.
    TakenPacket taken(*node);
    if (!node->RecvNDRXPacket()) return false;
    CNDRX& packet = node->recvNDRX;
    packet.RestartMode(1);
    if (!packet.FindItem(item)) return true;
    // The order matters: the read functions name no item to GetItem, so they rely on "Answer"
    // having just been found.
    if (!packet.FindItem("Answer") || !read(packet)) {
        Logger().Error("Couldn't get answer");
        return false;
    }
    done = 1;
    return true;
}

bool GameStartupCommForReal::WaitResponse_Create(long& done) {
    return TakeAnswer("ProcessCreated", done, [this](CNDRX& packet) {
        long result = 0, tableId = 0;
        // The values are read into locals first, so a failed read leaves m_response and m_tableId
        // as they were. The list of types and targets ends with KEND, and each KLONG needs a long.
        if (!packet.GetItem(nullptr, KLONG, &result, KLONG, &tableId, KEND)) return false;
        // Success needs both values: result 1 with table 42 gives 1, while result 1 with table 0
        // gives 0. The table id is kept in either case and goes into the acknowledgement.
        m_response = result != 0 && tableId != 0 ? 1 : 0;
        m_tableId = tableId;
        return true;
    });
}

bool GameStartupCommForReal::WaitResponse_Join(long& done) { return TakeOneValue("RequestAnswer", done, &AsFlag); }

// Passes the answer on unchanged, so the game executer can receive values other than 0 and 1 here,
// unlike after a plain join.
bool GameStartupCommForReal::WaitResponse_InviteReqJoin(long& done) {
    return TakeOneValue("RequestAnswer", done, &AsItIs);
}

bool GameStartupCommForReal::WaitResponse_Pending(long& done) { return TakeOneValue("RequestPending", done, &AsFlag); }

// The table id is not touched, so the acknowledgement carries the one given to the constructor.
bool GameStartupCommForReal::TakeOneValue(const char* item, long& done, long (*response)(long)) {
    return TakeAnswer(item, done, [this, response](CNDRX& packet) {
        long answer = 0;
        if (!packet.GetItem(nullptr, KLONG, &answer, KEND)) return false;
        m_response = response(answer);
        return true;
    });
}

// ---- practice, instant and web ----

GameStartupCommForFun::GameStartupCommForFun(const GameStartupParameters& parameters) : m_parameters(parameters) {}

bool GameStartupCommForFun::Init() {
    CDBConn database;
    database.Init();
    const int32_t owner = Player::Instance().GetId();
    c2dbTable record;
    // Comes before the fields are set, as clearing afterwards would wipe them.
    record.ClearRecord();
    record.gameLink = CGameLink(kPracticeTableId, m_parameters.gameId, TABLETYPE_PRACTICE, kPracticeOffset);
    record.owner = owner;
    for (int i = 0; i < kPracticeOptions; ++i) {
        // Option index 0 goes to setting 3 and index 6 to setting 9, each narrowed from long to 32
        // bits.
        record.settings[kFirstOptionSetting + i] = static_cast<int32_t>(m_parameters.gameOptions[i]);
    }
    CGameLink link;
    long id = 0;
    // A table of that id stays from an earlier start; the game uses it.
    database.CreateTable(&record, static_cast<unsigned long>(owner), link, id);
    // Reports the fixed table id whatever CreateTable returned; link and id serve the call and are
    // not read afterwards.
    return AcknowledgeAndEnd(1, kPracticeTableId);
}

GameStartupCommForInstant::GameStartupCommForInstant(const GameStartupParameters& parameters)
    : m_parameters(parameters) {}

GameStartupCommForWeb::GameStartupCommForWeb(const GameStartupParameters& parameters) : m_parameters(parameters) {}

// Instant and web starts need no table.
bool GameStartupCommForInstant::Init() { return AcknowledgeAndEnd(1, 0); }

// Finishes within this one call, so it needs neither a timer nor a wait step.
bool GameStartupCommForWeb::Init() { return AcknowledgeAndEnd(1, 0); }

}  // namespace common
