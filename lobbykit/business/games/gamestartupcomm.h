#pragma once
// The game start-up tasks: before a game module opens a table, the client
// program's game executer needs a table to sit at. Each task does that one
// step, publishes the outcome as "GameExecuter.GameStartupCommAck" (the
// response, then the table id, as decimal text) and ends itself.
//
// - GameStartupCommForReal: asks the main server on the connection's
//   information node to create a table, to let the player join one, or to
//   ask the table's players whether the player may join; polls for the
//   answer every 100 ms and acknowledges it (0 for a refusal, and for any
//   failure: no node, a failed send, a packet that cannot be taken or read).
//   The game executer may give the wait up (GiveUp).
// - GameStartupCommForFun: creates a practice table in the local database
//   and acknowledges "1" "1".
// - GameStartupCommForInstant, GameStartupCommForWeb: acknowledge "1" "0".
//
// The client program makes them with new and hands them to the task
// manager; the last three end inside Init. Main thread only.
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/task.h"
#include "timer/repeatabletimer.h"

class CCommNode;

namespace common {

// The table the game executer wants; it fills the record. Where each field
// travels: see the start-up tasks.
class LOBBYKIT_API GameStartupParameters {
public:
    GameStartupParameters() = default;
    GameStartupParameters(const GameStartupParameters&) = default;
    GameStartupParameters& operator=(const GameStartupParameters&) = default;
    virtual ~GameStartupParameters() = default;

    long gameId = 0;
    long tableSettingA = 7;
    long tableSettingB = 0;
    long startAtTableId = 0;
    long tableSettingC = 0;
    long tournamentMultiPlayer = 0;  // a flag
    long gameOptions[8] = {};        // options 1 to 8
    xmoney betLimit1;
    xmoney betLimit2;
    long tableSettingD = 0;
    long value18 = 0;
    long tournamentId = 0;
    long value20 = 0;
    // Carried with the record for the game executer only.
    std::string text21;
    long value22 = 0;
    std::string text23;
    long value24 = 0;
    std::string text25;
    std::string text26;
    xmoney money27;
    std::string text28;
    std::string text29;
    long value30 = 0;
    std::string text31;
    std::string text32;
};

class LOBBYKIT_API GameStartupCommBase : public Task {
public:
    GameStartupCommBase();
    GameStartupCommBase(const GameStartupCommBase&) = default;
    GameStartupCommBase& operator=(const GameStartupCommBase&) = default;
    ~GameStartupCommBase() override;

    bool Error() const { return m_error; }
    // "GameExecuter.GameStartupCommAck".
    static const char* GetNotificationMessageName();

    // The "ClientID" token with which the player's process proves who it is
    // to the standalone table server of tableId: a table token for the
    // player under the key "TableTokenKey" of "games.cfg", valid for its
    // "TableTokenLifetime" (600 s unless set). Empty, logged, without a
    // valid key or before the player has an id.
    static std::string MakeClientToken(long tableId);

protected:
    void SetError(bool error) { m_error = error; }
    // Publishes the acknowledgement: the response and the table id.
    void SendNotificationMessage(long response, long tableId) const;
    // Publishes the acknowledgement and ends the task; true.
    bool AcknowledgeAndEnd(long response, long tableId);

private:
    bool m_error = false;
};

class LOBBYKIT_API GameStartupCommForReal : public GameStartupCommBase {
public:
    // Asks the main server to create the table the parameters describe.
    explicit GameStartupCommForReal(const GameStartupParameters& parameters);
    // Asks to join the table.
    explicit GameStartupCommForReal(long tableId);
    // Asks the table's players whether the player may join, with the text.
    GameStartupCommForReal(long tableId, const std::string& text);
    // A copy takes over a running wait: the copy's timer polls for the
    // answer and the source's stops.
    GameStartupCommForReal(GameStartupCommForReal& other);
    GameStartupCommForReal& operator=(GameStartupCommForReal& other);
    ~GameStartupCommForReal() override;

    // A task that failed before its first poll ends here.
    bool Init() override;
    // The one who asked stops waiting (the game executer's time for the
    // table ran out): the wait stops and the task ends, acknowledging
    // nothing. The answer to a table to create may still come (the casino
    // sent it before it learnt that the game ended): the player's session
    // owes it (Player::OweLateAnswer) until the next game start's answer,
    // which comes after it, so that it is dropped, not left at the head of
    // the information node holding every later answer back, nor taken for
    // the next table's. A join's wait just ends.
    void GiveUp();
    // The timer's callback: one poll of the installed wait step.
    void WaitingForResponse();

private:
    friend class GameStartupCommTestPeer;
    using WaitStep = bool (GameStartupCommForReal::*)(long& done);

    GameStartupCommForReal();
    void BindTimer();
    bool SetupCommNode();
    bool CreateTable(const GameStartupParameters& parameters);
    bool JoinTable(long tableId, long second);
    bool JoinTableRequest(long tableId, long second, const std::string& text);
    long GetResponse() const { return m_response; }
    // Sends the items that add fills; a failure is acknowledged with 0.
    template <class Add>
    bool Send(const Add& add);
    // Installs the wait step and starts the timer.
    void Wait(WaitStep step);
    // Acknowledges the response with the table id and ends the task;
    // failed sets the error flag.
    void Finish(long response, bool failed);

    bool WaitResponse_Create(long& done);
    bool WaitResponse_Join(long& done);
    bool WaitResponse_InviteReqJoin(long& done);
    bool WaitResponse_Pending(long& done);
    // The common part of the wait steps: takes the packet with the answer
    // item and reads "Answer" with read (false when it cannot be read).
    template <class Read>
    bool TakeAnswer(const char* item, long& done, const Read& read);
    // An answer of one value, which response turns into the response.
    bool TakeOneValue(const char* item, long& done, long (*response)(long));

    WaitStep m_waitStep = nullptr;
    CCommNode* m_infoNode = nullptr;  // the connection's
    long m_tableId = 0;
    long m_response = 0;
    timer::RepeatableTimer m_timer;
    bool m_ended = false;  // acknowledged or given up already: ends in Init
};

class LOBBYKIT_API GameStartupCommForFun : public GameStartupCommBase {
public:
    explicit GameStartupCommForFun(const GameStartupParameters& parameters);
    GameStartupCommForFun(const GameStartupCommForFun&) = default;
    GameStartupCommForFun& operator=(const GameStartupCommForFun&) = default;
    // Creates the practice table, acknowledges "1" "1" and ends the task.
    bool Init() override;

private:
    GameStartupParameters m_parameters;
};

class LOBBYKIT_API GameStartupCommForInstant : public GameStartupCommBase {
public:
    explicit GameStartupCommForInstant(const GameStartupParameters& parameters);
    GameStartupCommForInstant(const GameStartupCommForInstant&) = default;
    GameStartupCommForInstant& operator=(const GameStartupCommForInstant&) = default;
    // Acknowledges "1" "0" and ends the task.
    bool Init() override;

private:
    GameStartupParameters m_parameters;
};

class LOBBYKIT_API GameStartupCommForWeb : public GameStartupCommBase {
public:
    explicit GameStartupCommForWeb(const GameStartupParameters& parameters);
    GameStartupCommForWeb(const GameStartupCommForWeb&) = default;
    GameStartupCommForWeb& operator=(const GameStartupCommForWeb&) = default;
    // Acknowledges "1" "0" and ends the task.
    bool Init() override;

private:
    GameStartupParameters m_parameters;
};

}  // namespace common
