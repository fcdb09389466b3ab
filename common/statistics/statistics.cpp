// Error statistics: registered events, the error file and the summary.
#include "common/statistics/statistics.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <new>

#include "basekit/foundation/formats/datetime.h"
#include "basekit/foundation/logging/log.h"
#include "db/dbconn.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"

namespace {
ZR_MODULE_LOG(Logger, "game.general.statistics")

constexpr size_t kMaxBotName = 20;

// The local time now in the strftime format.
std::string LocalNow(const char* format) {
    tm local{};
    xLocalTime(platform::UnixTime(), local);
    char text[64];
    // strftime returns 0 when the result does not fit the buffer, which gives an empty string.
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

// Appends text to the file, made when missing. True when all of it reached
// the file: the write is not buffered, and an error the system reports only
// on closing counts too. reason receives why it failed.
bool Append(const std::string& path, const std::string& text, std::string& reason) {
    platform::File file =
        platform::File::Open(path, platform::File::kWrite, platform::File::kCreate | platform::File::kAppend);
    // The chain stops at the first step that fails, and the error is fetched right after it,
    // before the destructor of file runs.
    if (file.IsOpen() && file.WriteAll(text.data(), text.size()) && file.Close()) return true;
    reason = platform::ErrorText(platform::GetLastError());
    return false;
}

// The attribute lets the compiler check the arguments against the format text.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf uses up the va_list it is given, so the measuring pass needs its own copy.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The size includes the terminating null, which lands on the string's own terminator: a length
    // of 5 passes 6. An error or an empty result skips this call and returns an empty text.
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    return text;
}

} // namespace

CStatistics::CStatistics() = default;

CStatistics::~CStatistics() {
    // The summary is written here and nowhere else, so totals reach the file only when the object
    // is destroyed.
    if (!statisticsFile.empty()) WriteSummary();
    CloseDatabase();
}

CStatistics::CMap* CStatistics::Find(int number) {
    for (auto& map : maps) {
        if (map->number == number) return map.get();
    }
    return nullptr;
}

bool CStatistics::MapError(int number, const char* name) {
    // The check for an existing number keeps numbers unique, which Find relies on when it returns
    // the first match.
    if (!name || Find(number)) return false;
    std::unique_ptr<CMap> map(new (std::nothrow) CMap);
    if (!map) return false;
    map->number = number;
    map->name = name;
    maps.push_back(std::move(map));
    return true;
}

bool CStatistics::Error(int number, const char* botName) {
    CMap* map = Find(number);
    if (!map) return Logger().Error("CStatistics: Unknown ERROR: %d", number);
    // Errors raise both counters, while Statistics raises count alone. After 3 errors and 2 other
    // occurrences count is 5 and errorCount is 3; the error line and the summary print count.
    ++map->count;
    ++map->errorCount;
    const std::string bot(botName ? botName : "");
    // Longer names are cut: a name of 25 characters keeps its first 20. Shorter ones pass
    // unchanged.
    map->botName = bot.substr(0, kMaxBotName);
    map->lastTime = LocalNow("%H:%M:%S");
    // The counters are updated by now, so a missing error file or a failed write does not lose the
    // event.
    if (errorFile.empty()) return true;
    const std::string line = Format("%s (%4d) %s (count: %ld, bot: %s)\r\n", LocalNow("%Y%m%d %H:%M:%S").c_str(),
                                    number, map->name.c_str(), map->count, map->botName.c_str());
    std::string reason;
    if (!Append(errorFile, line, reason)) {
        return Logger().Error("CStatistics::Error: Unable to write to error file %s: %s", errorFile.c_str(),
                              reason.c_str());
    }
    return true;
}

bool CStatistics::Statistics(int number) {
    CMap* map = Find(number);
    if (!map) return Logger().Error("CStatistics: Unknown ERROR: %d", number);
    // errorCount, botName and lastTime keep describing errors, and no line goes to the error file.
    ++map->count;
    return true;
}

bool CStatistics::SetErrorFile(const char* path) {
    // An empty path means switched off: Error then skips writing. The statistics path works the
    // same way for the destructor.
    errorFile = path ? path : "";
    return path != nullptr;
}

bool CStatistics::SetStatisticsFile(const char* path) {
    statisticsFile = path ? path : "";
    return path != nullptr;
}

// The nothrow form turns an allocation failure into a null pointer, which SetErrorDB checks for.
std::unique_ptr<CDBConn> CStatistics::CreateDatabase() { return std::unique_ptr<CDBConn>(new (std::nothrow) CDBConn); }

bool CStatistics::SetErrorDB(const char* server, const char* databaseName, const char* user, const char* password) {
    // The old connection and its settings go first, so a call that fails leaves no earlier
    // database in use.
    CloseDatabase();
    dbServer.clear();
    dbName.clear();
    dbUser.clear();
    dbPassword.clear();
    if (!server || !databaseName || !user || !password) return false;
    dbServer = server;
    dbName = databaseName;
    dbUser = user;
    dbPassword = password;

    database = CreateDatabase();
    // When Init fails the object is dropped without Exit; the later failures go through
    // CloseDatabase, which calls Exit on the initialised connection.
    if (!database || !database->Init()) {
        // Reported as a failure: the statistics have no database then.
        database.reset();
        return Logger().Error("CStatistics::SetErrorDB: Unable to initialise database.");
    }
    if (!database->Connect(dbServer.c_str(), dbUser.c_str(), dbPassword.c_str(), "ChatServer")) {
        CloseDatabase();
        return Logger().Error("CStatistics::SetErrorDB: Unable to connect to database.");
    }
    if (!database->Use(dbName.c_str())) {
        CloseDatabase();
        return Logger().Error("CStatistics::SetErrorDB: Unable to run USE command in database.");
    }
    return true;
}

void CStatistics::CloseDatabase() {
    // Repeated calls do nothing, since the pointer is null after the first.
    if (database) database->Exit();
    database.reset();
}

const CStatistics::CMap* CStatistics::GetFirstMap() {
    mapPosition = 0;
    return GetNextMap();
}

const CStatistics::CMap* CStatistics::GetNextMap() {
    if (mapPosition >= maps.size()) return nullptr;
    // The position is an index, so MapError may add events during an iteration: the vector can
    // grow, and the new entries are reached at the end.
    return maps[mapPosition++].get();
}

void CStatistics::WriteSummary() {
    std::string text = Format("Stopped at: %s\r\nCount   Error\r\n", LocalNow("%Y%m%d %H:%M:%S").c_str());
    // The width of 8 aligns the counts: 42 is printed after six blanks, and a longer count widens
    // its line.
    for (const auto& map : maps) text += Format("%8ld %s\r\n", map->count, map->name.c_str());
    std::string reason;
    // The destructor has no result to return, so a failed write is reported in the log alone.
    if (!Append(statisticsFile, text, reason)) {
        Logger().Error("CStatistics: Unable to write to statistics file %s: %s", statisticsFile.c_str(),
                       reason.c_str());
    }
}
