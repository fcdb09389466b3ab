#pragma once
// The messages between the client and server sides of a table: one set of
// keywords and labels, and builders and readers both sides use. Builders
// append to a message that the caller started (SendInit) and sends; readers
// move to the first item before each search unless they work inside a
// player-data chunk, because received containers never wrap.
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xmoney.h"
#include "common/export.h"

namespace protocol {

// Player-data chunk kinds and the labels of the base's chunks.
constexpr char kPlayerData[] = "PlayerData";
constexpr char kPrivatePlayerData[] = "PrivatePlayerData";
constexpr char kEnableButton[] = "EnableButton";
constexpr char kAccountSum[] = "AccountSum";

// Slot allocation node.
constexpr char kRequestTimeDiff[] = "RequestTimeDiff";
constexpr char kRequestTimeDiffAnswer[] = "RequestTimeDiffAnswer";
constexpr char kRequestReconnect[] = "RequestReconnect";
constexpr char kRequestReconnectAnswer[] = "RequestReconnectAnswer";
constexpr char kId[] = "Id";
constexpr char kAnswer[] = "Answer";
constexpr char kTableType[] = "TableType";
constexpr char kAllocateSlot[] = "AllocateSlot";
constexpr char kReserveSlot[] = "ReserveSlot";
constexpr char kDeAllocateSlot[] = "DeAllocateSlot";  // the client's leave request
constexpr char kSlot[] = "Slot";
constexpr char kAllocateSlotAnswer[] = "AllocateSlotAnswer";
constexpr char kReserveSlotAnswer[] = "ReserveSlotAnswer";
constexpr char kDeallocateSlot[] = "DeallocateSlot";  // the server's seat-freed message
constexpr char kReason[] = "Reason";
constexpr char kExit[] = "Exit";
constexpr char kTableId[] = "TableId";
constexpr char kRequestAnswer[] = "RequestAnswer";
constexpr char kJoinRequest[] = "JoinRequest";
constexpr char kRequestId[] = "RequestId";
constexpr char kName[] = "Name";
constexpr char kTableOwner[] = "TableOwner";

// Slot status node.
constexpr char kSlotAllocStatus[] = "SlotAllocStatus";
constexpr char kSlotStatus[] = "SlotStatus";

// Table node.
constexpr char kCommand[] = "Command";
constexpr char kNewRound[] = "NewRound";
constexpr char kTimeOut[] = "TimeOut";
constexpr char kServerTime[] = "ServerTime";
constexpr char kRoundID[] = "RoundID";
constexpr char kChangeClientState[] = "ChangeClientState";
constexpr char kChangeGameState[] = "ChangeGameState";
constexpr char kHello[] = "Hello";
constexpr char kQuit[] = "Quit";
constexpr char kPlayerSeats[] = "PlayerSeats";
constexpr char kSeat[] = "S";
constexpr char kReconnectEnd[] = "ReconnectEnd";
constexpr char kPresentationDone[] = "PresentationDone";
constexpr char kUserID[] = "UserID";

enum ClientState {
    CLIENTTABLEWAITNEWROUND = 1,
    CLIENTTABLECHECKBETS = 2,
    CLIENTTABLERECVTABLEINFO = 3,
};

// Player node, client to server: private chunk labels and their items.
constexpr char kSetNickname[] = "SetNickname";
constexpr char kNickName[] = "NickName";
constexpr char kSetPlayerIcon[] = "SetPlayerIcon";
constexpr char kPlayerIcon[] = "PlayerIcon";
constexpr char kSetSessionLimit[] = "SetSessionLimit";
constexpr char kSetRealityCheck[] = "SetRealityCheck";
constexpr char kNewLimit[] = "NewLimit";
constexpr char kGetForTournamentMoney[] = "GetForTournamentMoney";
constexpr char kGetForPracticeMoney[] = "GetForPracticeMoney";
constexpr char kSetForPracticeMoney[] = "SetForPracticeMoney";
constexpr char kPracticeMoney[] = "PracticeMoney";

// Player node, server to client.
constexpr char kPlNode[] = "PlNode";
constexpr char kMoneyAll[] = "M";
constexpr char kMoneyOne[] = "MJ";
constexpr char kData[] = "D";
constexpr char kThinkBubbles[] = "T";
constexpr char kPlayerIds[] = "PI";
constexpr char kIcon[] = "IC";
constexpr char kTournamentInfo[] = "TournamentInfo";
constexpr char kPlayerInfo[] = "PlayerInfo";
constexpr char kBetLimitUpdate[] = "BetLimitUpdate";
constexpr char kBalance[] = "Balance";
constexpr char kRemainingLossLimit[] = "RemainingLossLimit";
constexpr char kRemainingWagerLimit[] = "RemainingWagerLimit";
constexpr char kLocked[] = "Locked";
constexpr char kGameTimer[] = "GameTimer";
constexpr char kRealityCheck[] = "RealityCheck";
constexpr char kSessionLimitExceeded[] = "SessionLimitExceeded";
constexpr char kGameDisabled[] = "GameDisabled";
constexpr char kServerMsg[] = "ServerMsg";
constexpr char kGameSpec[] = "GameSpec";
constexpr char kMaxIdle[] = "maxIdle";
constexpr char kMoney[] = "Money";
constexpr char kTournamentMoney[] = "TournamentMoney";
constexpr char kGetNickname[] = "GetNickname";
constexpr char kNick[] = "Nick";
constexpr char kGetPlayerIcon[] = "GetPlayerIcon";
constexpr char kAvatar[] = "Avatar";
constexpr long kIconFlagAdditionalSeat = 4;

// ---- builders ----------------------------------------------------------

// "RequestTimeDiff" or "RequestReconnect" (none), then "Id" player.
COMMON_API long AddJoinStep(CNDRX& out, const char* keyword, long player);
// "RequestTimeDiffAnswer": "Id", "Answer" 1, "TableType" play mode.
COMMON_API long AddTimeDiffAnswer(CNDRX& out, long player, unsigned long playMode);
COMMON_API long AddReconnectAnswer(CNDRX& out, long player);
// A seat request: private P label { "Slot" seat } (AllocateSlot,
// ReserveSlot, DeAllocateSlot).
COMMON_API long AddSeatRequest(CNDRX& out, const char* label, long player, long seat);
COMMON_API long AddAllocateSlotAnswer(CNDRX& out, long slot, long player, long answer, unsigned long playMode);
COMMON_API long AddReserveSlotAnswer(CNDRX& out, long slot, long player, long answer);
COMMON_API long AddDeallocateSlot(CNDRX& out, long slot, long player, long reason);
COMMON_API long AddExit(CNDRX& out, long player);
COMMON_API long AddTableId(CNDRX& out, long tableId);
COMMON_API long AddRequestAnswer(CNDRX& out, long player, long answer);
COMMON_API long AddSlotStatus(CNDRX& out, const std::vector<long>& statuses);

// "Command" "NewRound"; "TimeOut" bet seconds (without the server's extra);
// "ServerTime" tick; "RoundID".
COMMON_API long AddNewRound(CNDRX& out, long betSeconds, long serverTick, unsigned long roundId);
COMMON_API long AddClientState(CNDRX& out, long state);
COMMON_API long AddGameState(CNDRX& out, long state);
COMMON_API long AddHello(CNDRX& out, long player);
COMMON_API long AddQuit(CNDRX& out);
struct COMMON_API SeatState {
    long inGame = 0, betFlag = 0, additionalSeat = 0, playerId = 0;
};
COMMON_API long AddPlayerSeats(CNDRX& out, const std::vector<SeatState>& seats);
COMMON_API long AddReconnectEnd(CNDRX& out);
COMMON_API long AddPresentationDone(CNDRX& out, long player);

// Player node requests: private P label { item value } (no item for the
// two money questions).
COMMON_API long AddPlayerRequest(CNDRX& out, long player, const char* label);
COMMON_API long AddPlayerRequest(CNDRX& out, long player, const char* label, const char* item, const std::string& text);
COMMON_API long AddPlayerRequest(CNDRX& out, long player, const char* label, const char* item, long value);
COMMON_API long AddPlayerRequest(CNDRX& out, long player, const char* label, const char* item, unsigned long value);
COMMON_API long AddPlayerRequest(CNDRX& out, long player, const char* label, const char* item, const xmoney& value);

// Player data of the server; wrap them in OpenPlNode/ClosePlNode for one
// player or leave them at the top level for everyone.
COMMON_API long OpenPlNode(CNDRX& out, long player);
COMMON_API long ClosePlNode(CNDRX& out);
COMMON_API long AddMoneyAll(CNDRX& out, const std::vector<xmoney>& perSeat);
COMMON_API long AddMoneyOne(CNDRX& out, long seat, const xmoney& money);
COMMON_API long AddThinkBubbles(CNDRX& out, const std::vector<long>& perSeat);
COMMON_API long AddPlayerIds(CNDRX& out, const std::vector<long>& perSeat);
COMMON_API long AddIcon(CNDRX& out, long seat, long icon, long flags, const std::string& nick);
struct COMMON_API Standing {
    long player = 0, roundsPlayed = 0, roundsLeft = 0;
    xmoney money;
};
COMMON_API long AddTournamentInfo(CNDRX& out, const std::vector<Standing>& standings);
struct COMMON_API Lock {
    std::string until, by, reason;
};
// Four items; five with a lock.
COMMON_API long AddBetLimits(CNDRX& out, const xmoney& balance, const xmoney& loss, const xmoney& wager, const Lock* lock);
COMMON_API long AddGameTimer(CNDRX& out, bool on, unsigned long minutes);
COMMON_API long AddRealityCheck(CNDRX& out, unsigned long minutes, const xmoney& wagered, const xmoney& won);
COMMON_API long AddSessionLimitExceeded(CNDRX& out, unsigned long minutes);
COMMON_API long AddGameDisabled(CNDRX& out, unsigned long gameId);
// private P "GameSpec" { "maxIdle"; "Money"; ... }: the game adds its items
// before CloseChunk.
COMMON_API long OpenGameSpec(CNDRX& out, long player, long maxIdle, const xmoney& money);
COMMON_API long CloseChunk(CNDRX& out);
// private P label { label money } for "PracticeMoney" and "TournamentMoney".
COMMON_API long AddMoneyAnswer(CNDRX& out, const char* label, long player, const xmoney& money);
COMMON_API long AddJoinRequest(CNDRX& out, long owner, long asker, const std::string& name, const std::string& reason);
COMMON_API long AddNickChange(CNDRX& out, long player, const std::string& nick);
COMMON_API long AddIconChange(CNDRX& out, long player, long icon);

// ---- readers -----------------------------------------------------------

// The value n of the first item with that keyword of the message; false
// when the item or value is missing or does not read.
COMMON_API bool ReadLong(CNDRX& in, const char* keyword, long& value, long n = 0);
COMMON_API bool ReadULong(CNDRX& in, const char* keyword, unsigned long& value, long n = 0);
COMMON_API bool ReadMoney(CNDRX& in, const char* keyword, xmoney& value, long n = 0);
COMMON_API bool ReadText(CNDRX& in, const char* keyword, std::string& value, long n = 0);
// The same from the cursor on (inside a chunk).
COMMON_API bool ReadLongHere(CNDRX& in, const char* keyword, long& value, long n = 0);
COMMON_API bool ReadULongHere(CNDRX& in, const char* keyword, unsigned long& value, long n = 0);
COMMON_API bool ReadMoneyHere(CNDRX& in, const char* keyword, xmoney& value, long n = 0);
COMMON_API bool ReadTextHere(CNDRX& in, const char* keyword, std::string& value, long n = 0);
COMMON_API bool HasItem(CNDRX& in, const char* keyword);

// A round announcement: the first value of the first item is "NewRound".
COMMON_API bool IsRoundAnnouncement(CNDRX& in);
COMMON_API bool ReadNewRound(CNDRX& in, long& betSeconds, long& serverTick, unsigned long& roundId);
// Every value of the items with that keyword after the head item, in
// order ("SlotStatus" after "SlotAllocStatus", "D" after "M" or "T" ...).
COMMON_API bool ReadSeries(CNDRX& in, const char* head, const char* keyword, std::vector<long>& values);
COMMON_API bool ReadMoneySeries(CNDRX& in, const char* head, std::vector<xmoney>& values);
COMMON_API bool ReadPlayerSeats(CNDRX& in, std::vector<SeatState>& seats);
COMMON_API bool ReadBetLimits(CNDRX& in, xmoney& balance, xmoney& loss, xmoney& wager, Lock& lock, bool& locked);

} // namespace protocol
