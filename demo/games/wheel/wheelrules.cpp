/*
 * Builds the link that identifies a wheel table and stores a new table record under it.
 */
#include "demo/games/wheel/wheelrules.h"

#include "db/dbconnbase.h"
#include "db/records/c2dbtable.h"

namespace wheel {

CGameLink TableLink(long tableId) { return CGameLink(tableId, kGameId, TABLETYPE_PRIVATE, 0); }

bool CreatePracticeTable(CDBConnBase& db, long tableId, unsigned long owner, long playMode) {
    c2dbTable record;
    record.ClearRecord();
    record.gameLink = TableLink(tableId);
    record.owner = static_cast<int32_t>(owner);
    record.settings[1] = static_cast<int32_t>(playMode);
    CGameLink link;
    long result = 0;
    // Success needs both the call's own return of 1 and a nonzero result.
    return db.CreateTable(&record, owner, link, result) == 1 && result != 0;
}

} // namespace wheel
