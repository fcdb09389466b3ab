#pragma once
// Types that the database interface hands in and out beside its records.
#include <cstdint>
#include <string>

#include "db/export.h"

// One queued database error: a number and the text that callers print.
struct DB_API c2dbError {
    int32_t code = 0;
    std::string text;
};

// The kinds of database; the file database is DBTYPE_FILE ("File").
enum DBType {
    DBTYPE_NONE = 0,
    DBTYPE_FILE = 4,
};

// What the tables read of a tournament; the rest belongs to the back office.
struct DB_API TournamentQT {
    int32_t state = 0;      // 2 running, 4 cancelled
    int32_t startTime = 0;  // seconds since 1970-01-01 00:00 UTC
    int32_t endTime = 0;
};

enum TournamentPlayerState {
    TOURNAMENT_PLAYER_NONE = 0,
    TOURNAMENT_PLAYER_DONE = 4,  // his tournament at this table is over
};

// One player session of the history, as a back-office database lists them.
struct DB_API c2dbPlayerHistorySession {
    long sessionId = 0;
    long tableId = 0;
    std::string startTime;
};

// One history entry: a time text, nine numbers, a short text and an owned
// detail text.
struct DB_API TPlayerHistoryEntry {
    TPlayerHistoryEntry() = default;
    TPlayerHistoryEntry(const TPlayerHistoryEntry&) = delete;
    TPlayerHistoryEntry& operator=(const TPlayerHistoryEntry&) = delete;
    ~TPlayerHistoryEntry() { delete[] detail; }

    char time[21] = {};
    long values[9] = {};
    char text[51] = {};
    char* detail = nullptr;
};
