#pragma once
// The file database of practice play: users in "c2user.db", tables in
// "c2table.db" and raw blobs in "c2dbraw.db", all in the current folder,
// plus a for-fun jackpot that lives in the connection object. Every
// operation opens its file exclusively, works and closes it again; other
// connections, in this process or another, wait for it. Most operations of
// the interface belong to a full back-office database and get fixed
// answers here.
#include <cstdint>
#include <string>

#include "basekit/foundation/containers/llist.h"
#include "db/dbconnbase.h"
#include "db/file/dbfile.h"
#include "db/export.h"

class DB_API CDBConn : public CDBConnBase {
public:
    CDBConn();
    CDBConn(const CDBConn& other);
    CDBConn& operator=(const CDBConn& other);
    ~CDBConn() override = default;

    long Init() override;
    long Exit() override;
    long Connect(const char* host, const char* user, const char* password, const char* database) override;
    long Use(const char* database) override;
    long Disconnect() override;
    c2dbError* GetLastDBError() override;
    long UserLogin(char* userName, char* password, char*, char*, char*, char*, unsigned long, unsigned long& id,
                   unsigned long&, char*, char*, char*, char*, char*, unsigned long, std::string&, long& result,
                   bool& flag, std::string& message, std::string&, bool) override;
    long GetUserId(char* userName, unsigned long& id, long& result) override;
    long GetUserIdNick(char* nickName, unsigned long& id, long& result) override;
    long CheckUserProperty(unsigned long, char*, long& result) override;
    long GetUserProductId(unsigned long, unsigned long&, long& result) override;
    long GetProductIdLanguage(unsigned long, char*&, long& result) override;
    long GetUserRegisterLanguage(unsigned long, char*&, long& result) override;
    long GetUserInfo(unsigned long id, c2dbUser* out, long& result, std::string*) override;
    long GetUserBan(unsigned long, long& ban, long& result) override;
    long UpdateUserInfo(unsigned long id, c2dbUser* record, char*, char*, const char*, bool, long& result) override;
    long CreateUser(c2dbUser* record, unsigned long&, char*, char*, char*, char*, char*, char*, const char*,
                    long& result) override;
    long GetUserTable(unsigned long, unsigned long&, long&) override;
    long SetUserTable(unsigned long, unsigned long, long&) override;
    long FindUserTable(unsigned long, unsigned long&, long&) override;
    long SetUserCash(unsigned long id, const xmoney& cash, long& result) override;
    long IsGameEnabled(unsigned long, unsigned long, bool& enabled) override;
    long GetUserCash(unsigned long id, xmoney& cash, long& result) override;
    long IncUserCash(unsigned long id, long, long, const xmoney& amount, long, long& result, xmoney*, xmoney*,
                     xmoney*, const std::string&, bool, bool) override;
    long DecUserCash(unsigned long id, long, long, const xmoney& amount, long, long& result, xmoney*, xmoney*,
                     xmoney*, unsigned long, const std::string&, bool) override;
    long DecIncUserCash(unsigned long id, long, long, long, const xmoney& decrease, long, const xmoney& increase,
                        long, unsigned long, xmoney*, xmoney*, xmoney*, xmoney*, long& result, const std::string&,
                        bool) override;
    long FreeGamesLogBet(unsigned long, unsigned long, unsigned long, long, long, const xmoney&, long, long,
                         long& result) override;
    long FreeGamesIncPlayerCash(unsigned long, unsigned long, unsigned long, long, long, const xmoney&, long, long,
                                long& result) override;
    long FreeGamesDecRounds(unsigned long, unsigned long, long& result) override;
    long JPGetAmount(unsigned long, xmoney& amount) override;
    long JPInit(const char*) override;
    long SetReservedTableId(unsigned long, unsigned long&, long&) override;
    long CreateTable(c2dbTable* record, unsigned long owner, CGameLink& link, long& result) override;
    long DeleteTable(unsigned long tableId, long& result) override;
    long UpdateTableInfo(unsigned long tableId, const c2dbTable* record, long& result) override;
    long GetTableInfo(unsigned long tableId, c2dbTable* out, long& result) override;
    long SetTableOwner(unsigned long tableId, unsigned long owner, long& result) override;
    long SetTableUser(unsigned long, unsigned long, unsigned long) override;
    long IsPlayerSeated(unsigned long, unsigned long, unsigned long&, long&) override;
    long CheckExistingRaw(unsigned long userId, char* type1, unsigned long type2, long& exists) override;
    long CountUserRaw(unsigned long userId, char* type1, unsigned long& count, long& result) override;
    long ReadRaw(unsigned long userId, char* type1, unsigned long type2, void*& data, unsigned long& size,
                 long& result) override;
    long WriteRaw(unsigned long userId, unsigned long, char* type1, unsigned long type2, void* data,
                  unsigned long size, long& result) override;
    long DeleteRaw(unsigned long userId, char* type1, unsigned long type2, long& result) override;
    long DeleteRaw(unsigned long userId, char* type1, long& result) override;
    long DeleteRaw(unsigned long userId, long& result) override;
    long PlayerHistoryInsert(long, long, int, int, const char*, const char*, const char*, const char*,
                             long& result) override;
    long PlayerHistoryGetNewPlayerSession(long, long, long&, long& result) override;
    long PlayerHistoryGetNewTableSession(long, long&, long& result) override;
    long PlayerHistoryGetPlayerSessions(long, long, long, std::vector<c2dbPlayerHistorySession*>&,
                                        long& result) override;
    long PlayerHistoryGetPlayerSessionData(unsigned long, std::vector<TPlayerHistoryEntry*>&, long& result) override;
    long PlayerHistoryGetFlag(long, unsigned long& flag, long& result) override;
    long PlayerHistoryEndTableSession(long, long& result) override;
    long TournamentGetInfo(unsigned long, TournamentQT&) override;
    long GetDatabaseTime(unsigned long&, long&) override;
    DBType GetDBType() const override { return DBTYPE_FILE; }
    const char* GetDBTypeString() const override { return "File"; }
    long LogTransactionInit(long, const xmoney&, DBType, long&, long&) override;
    long LogTransactionFinal(long, long, long&) override;
    long PracticeSetUserCash(unsigned long, const xmoney&, long& result) override;
    long GetUserForPracticeCash(unsigned long, xmoney&, long& result) override;
    long JPPracticeGetAmount(unsigned long, xmoney& amount, long& result) override;
    long PPInitDailyResult(unsigned long) override;
    long PPCheckUserLock(unsigned long, bool& locked, std::string&, std::string&, std::string&) override;
    long PPCheckDailyResult(unsigned long, bool& reached, std::string&, std::string&, std::string&, xmoney&, xmoney&,
                            bool) override;

    // Jackpot: a tenth (1 - profit factor) of each stake goes in; a debit
    // also takes the stake from the user's cash (the jackpot keeps the
    // increase when that fails).
    virtual long JPIncrease(unsigned long id, long, long, unsigned long, unsigned long, const xmoney& stake, xmoney*,
                            xmoney*, xmoney*, int debit, xmoney*, bool, bool);
    // Pays amount, or the whole jackpot for 0 or more than it holds, to the
    // user; the jackpot never stays below its minimum.
    virtual long JPDecrease(unsigned long id, long, long, unsigned long, unsigned long, const xmoney& amount,
                            xmoney& paid, xmoney*, xmoney*, xmoney*, const std::string&, bool, bool);
    virtual long BuyOutToAccounts(unsigned long, unsigned long, unsigned long&, long& result);
    virtual long BuyInToAccountGame(unsigned long, unsigned long, const xmoney&, const xmoney&, long,
                                    unsigned long&, long& result);
    virtual long GetTableExchangeRate(unsigned long, long&, xmoney&, std::string&, std::string&, long& result);
    virtual long TournamentDecIncUserCash(unsigned long, long, const xmoney&, long, const xmoney&, long,
                                          long& result);
    virtual long JPTournamentGetAmount(unsigned long, xmoney&);

    // Adds amount to the cash of a user whose record says that his start
    // money is still to come (userrecord::StartCashOwed) and takes that mark
    // away, in one write of the record: the start money is stored whole or
    // not at all, and never twice. result 1 when it was stored; 0 for a user
    // owed nothing, whose record stays as it is.
    long GiveStartCash(unsigned long id, const xmoney& amount, long& result);

    void JPSetForFunMinAmount(const xmoney& amount);
    void JPSetForFunProfit(double factor) { profitFactor = factor; }
    long GetGameInfo(unsigned long, std::string&, unsigned long& a, int& b);
    virtual long TournamentGetUserCash(unsigned long, xmoney&, long& result, long);
    long TournamentHandleTransaction();
    long TournamentDeleteGameResults();
    // Rounds left and played of the player; with commit the two sums of his
    // round results are booked first.
    virtual long TournamentGetPlayerRoundsLeftCount(long tournament, long player, long& left, long& played,
                                                    bool commit, const xmoney& first, const xmoney& second);
    virtual long TournamentSetPlayerState(long tournament, long player, TournamentPlayerState state);
    long CheckBuyin() { return 0; }
    long CheckLogin() { return 0; }
    long SetBuyin() { return 0; }
    long CheckAllin() { return 0; }
    long GetNumPlayersOnline() { return 0; }
    long ResetBuyin() { return 0; }
    long SetAllin() { return 0; }
    long EndGameTransactionWriting(unsigned long, unsigned long) { return 1; }
    long PlayerHistoryGetPlayerGames(long, long, std::vector<unsigned long>&, long& result);

    // Queued errors (the file database queues none) and a second list kept
    // for the interface's users.
    static CLList lError;
    static CLList lErrorInt;

private:
    // How a scan ended.
    enum class Scan { kFound, kEnd, kFailed };

    // User file: open (converting a file of an older layout), load record
    // userIndex, write currentUser there, scan for a record, append.
    bool UsrFileOpenDbFile();
    bool UsrFileCloseDbFile();
    bool UsrLoadUserInfo();
    bool UsrFileCurrUserWriteData();
    bool UsrFileAddUserData();
    bool UsrConvertOldLayout(uint64_t size);
    template <typename Match>
    Scan UsrScan(Match match);
    Scan UsrFindId(unsigned long id);
    unsigned long UsrNewId();
    // Opens the user file for a cash operation and finds the user; false
    // (file closed) when that fails.
    bool UsrOpenAt(unsigned long id);
    // GetUserId and GetUserIdNick: the first user of that name or nick name.
    long UsrFindName(const char* name, bool byNickName, unsigned long& id, long& result);
    // Stores cash + change for the open current user (a decrease only when
    // the cash stays 0 or more; never when an amount is invalid) and closes
    // the file. operation names the caller in the log.
    long UsrChangeCash(const char* operation, bool refuseNegative, const xmoney& change, long& result);

    // Table file: the same for c2table.db.
    bool TblFileOpenDbFile();
    bool TblFileCloseDbFile();
    bool TblLoadTable();
    bool TblFileCurrTableWriteData();
    bool TblFileAddTableData();
    template <typename Match>
    Scan TblScan(Match match);
    // The first table other than tableId owned by owner.
    Scan TblFindOtherOwner(long tableId, long owner);

    long DeleteRawInternal(unsigned long userId, const char* type1, const unsigned long* type2);

    int32_t started = 0;
    db::DbFile userFile;
    c2dbUser currentUser;
    uint32_t userIndex = 0;
    db::DbFile tableFile;
    c2dbTable currentTable;
    uint32_t tableIndex = 0;
    xmoney jackpotMinimum;
    xmoney jackpot;
    double profitFactor = 0.9;
};
