/*
 * Declares the abstract connection through which the game tables and practice servers reach a
 * database, whatever kind stands behind it. Callers hold a CDBConnBase and the virtual call goes
 * to the backend, for instance CDBConn with its local files. Data flows out through reference and
 * pointer arguments, while the return value only says whether the operation ran. The user id that
 * a login or name lookup fills in is what the cash, ban, table and raw record calls take as their
 * key. The base holds no data, so connection state and locking are the backend's business.
 */
#pragma once
// The database interface of the game tables and the practice servers.
// Operations answer 1 when the database carried them out (a refusal that
// they report through their result argument included) and 0 on a failure;
// result is 1 when the request succeeded and 0 when it was refused.
#include <string>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/formats/xmoney.h"
#include "db/dbtypes.h"
#include "db/records/c2dbtable.h"
#include "db/records/c2dbuser.h"
#include "db/export.h"

// A new pure virtual here makes each concrete backend abstract until it overrides it. The three
// operations with a body are the exception: a backend that forgets them still compiles and
// silently gets the default answer.
class DB_API CDBConnBase {
public:
    // Virtual so that deleting a backend through a CDBConnBase pointer also destroys the backend's
    // own members, such as the file objects in CDBConn.
    virtual ~CDBConnBase() = default;
    virtual long Init() = 0;
    virtual long Exit() = 0;
    virtual long Connect(const char* host, const char* user, const char* password, const char* database) = 0;
    virtual long Use(const char* database) = 0;
    virtual long Disconnect() = 0;
    // The first queued error, taken off the queue (the caller deletes it).
    virtual c2dbError* GetLastDBError() = 0;
    // Two values have to be tested: a refused login still returns 1 and shows only as result 0, so
    // id is meaningful only when both are 1. The text arguments are plain char*, so a string
    // literal cannot be passed directly.
    virtual long UserLogin(char* userName, char* password, char*, char*, char*, char*, unsigned long,
                           unsigned long& id, unsigned long&, char*, char*, char*, char*, char*, unsigned long,
                           std::string&, long& result, bool& flag, std::string& message, std::string&, bool) = 0;
    // The default answers 0, which reads as a failure, and leaves the link untouched. It returns
    // int where its neighbours return long, and an override must keep that type.
    virtual int GetGameLinkInfo(long, CGameLink&) { return 0; }
    // Names need not be unique for this call: the file database hands back the first user that
    // matches.
    virtual long GetUserId(char* userName, unsigned long& id, long& result) = 0;
    virtual long GetUserIdNick(char* nickName, unsigned long& id, long& result) = 0;
    virtual long CheckUserProperty(unsigned long, char*, long& result) = 0;
    virtual long GetUserProductId(unsigned long, unsigned long&, long& result) = 0;
    virtual long GetProductIdLanguage(unsigned long, char*&, long& result) = 0;
    virtual long GetUserRegisterLanguage(unsigned long, char*&, long& result) = 0;
    virtual long GetUserInfo(unsigned long id, c2dbUser* out, long& result, std::string*) = 0;
    virtual long GetUserBan(unsigned long, long& ban, long& result) = 0;
    virtual long UpdateUserInfo(unsigned long id, c2dbUser* record, char*, char*, const char*, bool,
                                long& result) = 0;
    virtual long CreateUser(c2dbUser* record, unsigned long&, char*, char*, char*, char*, char*, char*, const char*,
                            long& result) = 0;
    virtual long GetUserTable(unsigned long, unsigned long&, long&) = 0;
    virtual long SetUserTable(unsigned long, unsigned long, long&) = 0;
    virtual long FindUserTable(unsigned long, unsigned long&, long&) = 0;
    // Stores an absolute value, so reading with GetUserCash and writing back here can lose another
    // connection's change. If two connections read 100 and then store 120 and 105, the last write
    // wins, where increases of 20 and 5 would give 125.
    virtual long SetUserCash(unsigned long id, const xmoney& cash, long& result) = 0;
    // There is no result argument: the return value says only that the check ran, and the answer
    // is in enabled.
    virtual long IsGameEnabled(unsigned long, unsigned long, bool& enabled) = 0;
    virtual long GetUserCash(unsigned long id, xmoney& cash, long& result) = 0;
    virtual long IncUserCash(unsigned long id, long, long, const xmoney& amount, long, long& result, xmoney*, xmoney*,
                             xmoney*, const std::string&, bool, bool) = 0;
    // The amount is passed as the sum to take away. The file database stores a decrease only when
    // the cash stays at 0 or more, so taking 50 from 30 leaves 30.
    virtual long DecUserCash(unsigned long id, long, long, const xmoney& amount, long, long& result, xmoney*, xmoney*,
                             xmoney*, unsigned long, const std::string&, bool) = 0;
    // Both sums have the same type, so swapping them compiles without a warning; the decrease
    // comes first.
    virtual long DecIncUserCash(unsigned long id, long, long, long, const xmoney& decrease, long,
                                const xmoney& increase, long, unsigned long, xmoney*, xmoney*, xmoney*, xmoney*,
                                long& result, const std::string&, bool) = 0;
    virtual long FreeGamesLogBet(unsigned long, unsigned long, unsigned long, long, long, const xmoney&, long, long,
                                 long& result) = 0;
    virtual long FreeGamesIncPlayerCash(unsigned long, unsigned long, unsigned long, long, long, const xmoney&, long,
                                        long, long& result) = 0;
    virtual long FreeGamesDecRounds(unsigned long, unsigned long, long& result) = 0;
    virtual long JPGetAmount(unsigned long, xmoney& amount) = 0;
    virtual long JPInit(const char*) = 0;
    virtual long SetReservedTableId(unsigned long, unsigned long&, long&) = 0;
    virtual long CreateTable(c2dbTable* record, unsigned long owner, CGameLink& link, long& result) = 0;
    virtual long DeleteTable(unsigned long tableId, long& result) = 0;
    virtual long UpdateTableInfo(unsigned long tableId, const c2dbTable* record, long& result) = 0;
    virtual long GetTableInfo(unsigned long tableId, c2dbTable* out, long& result) = 0;
    virtual long SetTableOwner(unsigned long tableId, unsigned long owner, long& result) = 0;
    virtual long SetTableUser(unsigned long, unsigned long, unsigned long) = 0;
    virtual long IsPlayerSeated(unsigned long, unsigned long, unsigned long&, long&) = 0;
    // Raw records: blobs per user, identifier (below 20 characters) and key.
    virtual long CheckExistingRaw(unsigned long userId, char* type1, unsigned long type2, long& exists) = 0;
    // Takes no key, so it counts over the keys stored under one user and identifier.
    virtual long CountUserRaw(unsigned long userId, char* type1, unsigned long& count, long& result) = 0;
    // data is allocated with the global operator new[]; release it with delete[].
    virtual long ReadRaw(unsigned long userId, char* type1, unsigned long type2, void*& data, unsigned long& size,
                         long& result) = 0;
    // An unnamed number sits between the user and the identifier, unlike in the other raw calls.
    // Data must be readable for size bytes, since size is its only bound.
    virtual long WriteRaw(unsigned long userId, unsigned long, char* type1, unsigned long type2, void* data,
                          unsigned long size, long& result) = 0;
    // The three overloads differ in reach: with a key one record goes, without it everything under
    // the identifier, and with the user alone all his records. Leaving out an argument therefore
    // still compiles but deletes more. A backend that declares just one of them hides the other
    // two from calls made through its own type.
    virtual long DeleteRaw(unsigned long userId, char* type1, unsigned long type2, long& result) = 0;
    virtual long DeleteRaw(unsigned long userId, char* type1, long& result) = 0;
    virtual long DeleteRaw(unsigned long userId, long& result) = 0;
    virtual long PlayerHistoryInsert(long, long, int, int, const char*, const char*, const char*, const char*,
                                     long& result) = 0;
    virtual long PlayerHistoryGetNewPlayerSession(long, long, long&, long& result) = 0;
    virtual long PlayerHistoryGetNewTableSession(long, long&, long& result) = 0;
    virtual long PlayerHistoryGetPlayerSessions(long, long, long, std::vector<c2dbPlayerHistorySession*>&,
                                                long& result) = 0;
    // TPlayerHistoryEntry cannot be copied, so the vector carries pointers. Destroying the vector
    // frees no entry; deleting an entry also releases its detail text with delete[], so that text
    // must come from new[].
    virtual long PlayerHistoryGetPlayerSessionData(unsigned long, std::vector<TPlayerHistoryEntry*>&,
                                                   long& result) = 0;
    virtual long PlayerHistoryGetFlag(long, unsigned long& flag, long& result) = 0;
    virtual long PlayerHistoryEndTableSession(long, long& result) = 0;
    virtual long TournamentGetInfo(unsigned long, TournamentQT&) = 0;
    virtual long GetDatabaseTime(unsigned long&, long&) = 0;
    virtual DBType GetDBType() const = 0;
    virtual const char* GetDBTypeString() const = 0;
    // The default reports success yet leaves the second string as it was, so a caller cannot take
    // 1 as proof that a reply arrived.
    virtual long ReceiveSendXML(const std::string&, std::string&) { return 1; }
    virtual long LogTransactionInit(long, const xmoney&, DBType, long&, long&) = 0;
    virtual long LogTransactionFinal(long, long, long&) = 0;
    virtual void SetTransactionLogging() {}
    virtual long PracticeSetUserCash(unsigned long, const xmoney&, long& result) = 0;
    virtual long GetUserForPracticeCash(unsigned long, xmoney&, long& result) = 0;
    virtual long JPPracticeGetAmount(unsigned long, xmoney& amount, long& result) = 0;
    virtual long PPInitDailyResult(unsigned long) = 0;
    // A return of 1 does not mean that the user is free to play; that is told by locked alone.
    virtual long PPCheckUserLock(unsigned long, bool& locked, std::string&, std::string&, std::string&) = 0;
    virtual long PPCheckDailyResult(unsigned long, bool& reached, std::string&, std::string&, std::string&, xmoney&,
                                    xmoney&, bool) = 0;
};
