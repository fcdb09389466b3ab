#pragma once
// A small game module on the server table for tests, fuzz targets and
// benchmarks: every seat bets by sending "Bet" = seat on the table node, the
// other operations of the game succeed and count what the base asked.
#include "common/server/servertablebase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"

class NoDefaults : public DefaultGameSettingsReader {
public:
    void ReadDefaults(CNDRX*) override {}
    void ApplyDefaults(long) override {}
};

class TestGame : public CServerTableBase {
public:
    explicit TestGame(long seats, const char* name = "G") : seats_(seats), name_(name) {}
    ~TestGame() override {
        if (tableNode) ExitTable();
    }
    long GetNumSlots() override { return seats_; }
    const char* GetGameName() override { return name_; }
    long CreateGamePlayer(long, long) override { return 1; }
    void DeleteGamePlayer(long) override {}
    void OnNewRound() override { ++rounds; }
    long ServerInit() override { return serverInit; }
    long ServerExit() override {
        ++exits;
        return 1;
    }
    long GameHandler() override {
        ++games;
        return endRounds ? BeginNewRound() : 1;
    }
    long SendTableInfo() override { return 1; }
    long IsBetInSlot(long slot) override { return HasPlayerBet(slot); }
    long CheckForBets() override {
        long seat = 0;
        if (protocol::ReadLong(tableNode->recvNDRX, "Bet", seat) && seat >= 0 && seat < seats_) SetBetFlag(seat, 1);
        return 1;
    }
    void ResetSlotData(long) override {}
    void AddGameSpecData() override {}
    long StoreGameServer() override { return 1; }
    long RestoreGameServer() override { return 1; }
    xmoney GetPendingCash(unsigned long) override { return xmoney(0); }
    long LeaveAsCrash(long) override { return leaveAsCrash; }
    xmoney GetMinBet() override { return xmoney(1); }
    DefaultGameSettingsReader& GetDefaultGameSettingsReader() override { return reader; }

    long serverInit = 1;
    long leaveAsCrash = 0;
    bool endRounds = false;  // the game ends its round at once
    int rounds = 0, exits = 0, games = 0;

private:
    long seats_;
    const char* name_;
    NoDefaults reader;
};

// Writes the record of table id (game 3, private, owned by owner) to the
// file database of the working folder.
inline bool WriteTableRecord(long id, unsigned long owner) {
    CDBConn db;
    db.Init();
    c2dbTable table;
    table.gameLink = CGameLink(id, 3, TABLETYPE_PRIVATE, 0);
    table.owner = owner;
    CGameLink link;
    long result = 0;
    return db.CreateTable(&table, owner, link, result) == 1;
}

// The file database with the raw records of a customer counted (the file
// database itself counts none).
class CountingRawDb : public CDBConn {
public:
    long CountUserRaw(unsigned long user, char* type, unsigned long& count, long& result) override {
        count = 0;
        long exists = 0;
        while (CheckExistingRaw(user, type, 6 + count, exists) && exists) ++count;
        result = 1;
        return 1;
    }
};
