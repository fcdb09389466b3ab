/*
 * Finishes a reserved table in one Handler call, which loads the record, takes it out of the
 * database in mode 0 and hands the loaded copy to the parsers in the order they were registered.
 */
#include "common/server/servercreatetable.h"

#include <memory>

#include "basekit/foundation/logging/log.h"
#include "common/server/createtablehost.h"
#include "db/dbconnbase.h"

namespace {

ZR_MODULE_LOG(CreateLog, "game.general.servercreatetable")

// Logs every queued database error after the prefix; answers 0.
long LogDbErrors(CDBConnBase* db, const char* prefix) {
    // Takes one error per pass and frees it, until null ends the loop; a null db logs nothing.
    while (std::unique_ptr<c2dbError> error{db ? db->GetLastDBError() : nullptr}) {
        CreateLog().Error("%s%s", prefix, error->text.c_str());
    }
    return 0;
}

} // namespace

long CServerCreateTable::SetParseFunction(void* context, ParseFunction parse) {
    parsers_.emplace_back(context, parse);
    return 1;
}

long CServerCreateTable::Handler(long& done) {
    done = 1;
    c2dbTable record;
    record.ClearRecord();
    CDBConnBase* db = table_ ? table_->GetDatabase() : nullptr;
    if (!db) return 0;
    const unsigned long tableId = static_cast<unsigned long>(table_->GetTableId());
    long result = 0;
    if (!db->GetTableInfo(tableId, &record, result) || !result) {
        return LogDbErrors(db, "CServerCreateTable::Handler db call failed, returned error:");
    }
    if (table_->GetMode() == 0) {
        // Cleared because it still holds the nonzero answer of the lookup, which would hide a
        // delete that removed nothing.
        result = 0;
        if (!db->DeleteTable(tableId, result) || !result) {
            return LogDbErrors(db, "CServerCreateTable::Handler db call returned error:");
        }
    }
    for (const auto& [context, parse] : parsers_) {
        // A null parser counts as a failure, and the first failure stops the rest.
        if (!parse || !parse(context, &record)) {
            return CreateLog().Error("CServerCreateTable::Handler: Error parsing options");
        }
    }
    return 1;
}
