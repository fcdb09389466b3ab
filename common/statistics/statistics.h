#pragma once
// Counters of numbered events (errors and other occurrences) for programs
// that play at tables, such as bots and test drivers. Each event number is
// registered with a name first. Every error appends one line to the error
// file as it happens; destruction appends a summary of all counters to the
// statistics file. Times are local.
//
// Error file line: "<YYYYmmdd HH:MM:SS> (<number, 4 wide>) <name> (count:
// <count>, bot: <bot>)" and CR LF. Summary: "Stopped at: <YYYYmmdd
// HH:MM:SS>", "Count   Error", then "<count, 8 wide> <name>" per event in
// registration order, each line ended by CR LF.
#include <memory>
#include <string>
#include <vector>

#include "common/export.h"

class CDBConn;

class COMMON_API CStatistics {
public:
    // One registered event.
    struct COMMON_API CMap {
        long number = 0;
        std::string name;
        long count = 0;        // errors and other occurrences
        long errorCount = 0;   // errors only
        std::string botName;   // of the last error, at most 20 characters
        std::string lastTime;  // of the last error, "%H:%M:%S"
    };

    CStatistics();
    CStatistics(const CStatistics&) = delete;
    CStatistics& operator=(const CStatistics&) = delete;
    // Writes the summary when a statistics file is set.
    virtual ~CStatistics();

    // false when the number is registered already (the first name stays).
    bool MapError(int number, const char* name);
    // Counts an error and appends its line to the error file; false for an
    // unregistered number or when the line could not be written.
    bool Error(int number, const char* botName);
    // Counts an occurrence; false for an unregistered number.
    bool Statistics(int number);
    // A null path clears the setting and returns false.
    bool SetErrorFile(const char* path);
    bool SetStatisticsFile(const char* path);
    // Connects to the error database ("ChatServer" as application name).
    // The counters are not written there.
    bool SetErrorDB(const char* server, const char* database, const char* user, const char* password);

    // The registered events in registration order; null at the end.
    const CMap* GetFirstMap();
    const CMap* GetNextMap();

protected:
    // The error database's connection; tests hand in a double.
    virtual std::unique_ptr<CDBConn> CreateDatabase();

private:
    CMap* Find(int number);
    void WriteSummary();
    void CloseDatabase();

    std::vector<std::unique_ptr<CMap>> maps;
    size_t mapPosition = 0;
    std::string errorFile;
    std::string statisticsFile;
    std::string dbServer, dbName, dbUser, dbPassword;
    std::unique_ptr<CDBConn> database;
};
