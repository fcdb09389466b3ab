// The table operations of the file database, on "c2table.db".
#include "basekit/foundation/process/xglobals.h"
#include "db/dbconn.h"
#include "db/dblog.h"

using db::Log;

namespace {

constexpr char kTableFile[] = "c2table.db";
constexpr uint64_t kRecord = c2dbTable::kSize;
// A freed slot needs an id other than 0, because 0 ends a scan and would hide the tables behind
// it.
constexpr long kErased = -1;

// An erased slot: table id -1, everything else zero.
c2dbTable ErasedSlot() {
    c2dbTable slot;
    // The constructor sets settings[1] to 7; without this call an erased slot would carry it.
    slot.ClearRecord();
    slot.gameLink = CGameLink(kErased, 0, TABLETYPE_NONE, 0);
    return slot;
}

} // namespace

// Opens the file for one operation and loads slot 0 into currentTable. If that load fails the file
// is closed again, since a file left open would make the next operation fail here.
bool CDBConn::TblFileOpenDbFile() {
    if (tableFile.IsOpen()) return Log().Error("TblFileOpenDbFile: File is already open");
    if (!tableFile.Open(kTableFile)) return Log().Error("TblFileOpenDbFile: Failed to open database file");
    tableIndex = 0;
    if (!TblLoadTable()) {
        TblFileCloseDbFile();
        return false;
    }
    return true;
}

bool CDBConn::TblFileCloseDbFile() {
    if (!tableFile.IsOpen()) return Log().Error("TblFileCloseDbFile: File isn't open");
    if (!tableFile.Close()) return Log().Error("TblFileCloseDbFile: Unable to close file");
    return true;
}

// Loads slot tableIndex into currentTable. Reading at or past the end succeeds and leaves the
// record cleared; its table id 0 is how TblScan sees the end.
bool CDBConn::TblLoadTable() {
    currentTable.ClearRecord();
    unsigned char buffer[kRecord] = {};
    size_t got = 0;
    // Widened before the multiplication, so offsets past 4 GB do not wrap; slot 3 lies at 588.
    if (!tableFile.ReadAt(uint64_t{tableIndex} * kRecord, buffer, kRecord, got)) {
        return Log().Error("TblLoadTable:Unable to read from file (ReadFile failed)");
    }
    if (got == 0) return true;
    if (got < kRecord) {
        // The last record of a file cut short: read with its missing bytes zero.
        Log().Error("TblLoadTable:Unable to read from file (whole post couldn't be read)");
    }
    currentTable.DecodeRecord(buffer);
    return true;
}

// Writes currentTable over slot tableIndex, so the caller must have set both.
bool CDBConn::TblFileCurrTableWriteData() {
    if (!tableFile.IsOpen()) return Log().Error("TblFileCurrTableWriteData: File is closed");
    unsigned char buffer[kRecord];
    currentTable.EncodeRecord(buffer);
    size_t written = 0;
    if (!tableFile.WriteAt(uint64_t{tableIndex} * kRecord, buffer, kRecord, written)) {
        if (written == 0) return Log().Error("TblFileCurrTableWriteData:Unable to write to file (WriteFile failed)");
        return Log().Error("TblFileCurrTableWriteData:Unable to write data (whole post couldn't be written)");
    }
    return true;
}

// Appends currentTable at tableIndex, the end found by a scan; checked
// before the file is touched and cut back on any failure.
bool CDBConn::TblFileAddTableData() {
    uint64_t size = 0;
    if (!tableFile.Size(size)) return Log().Error("TblFileAddTableData: Unable to write data");
    // The new record must not leave a gap. With 3 records the file has 588 bytes: index 3 gives
    // 588 and passes, index 4 gives 784 and is refused.
    if (size % kRecord != 0 || uint64_t{tableIndex} * kRecord > size) {
        return Log().Error("TblFileAddTableData: Corrupt file error");
    }
    if (!TblFileCurrTableWriteData()) {
        // A partly written record left at the end would make the size no multiple of 196, and
        // later appends would be refused.
        tableFile.Truncate(size);
        return Log().Error("TblFileAddTableData: Unable to write data");
    }
    ++tableIndex;
    return true;
}

// Loads slots from 0 on until match accepts one. On kFound, tableIndex and currentTable stand at
// the match, ready to be changed and written; on kEnd, tableIndex is the first slot that reads as
// id 0, where a record can be added. Erased slots also reach match, which must decide on them
// itself.
template <typename Match>
CDBConn::Scan CDBConn::TblScan(Match match) {
    for (tableIndex = 0;; ++tableIndex) {
        if (!TblLoadTable()) return Scan::kFailed;
        if (currentTable.gameLink.tableId() == 0) return Scan::kEnd;
        if (match(currentTable)) return Scan::kFound;
    }
}

// Looks for another live table of this owner. Erased slots hold owner 0, so without the kErased
// test a search for owner 0 would hit them. Like every scan it moves tableIndex and replaces
// currentTable.
CDBConn::Scan CDBConn::TblFindOtherOwner(long tableId, long owner) {
    return TblScan([tableId, owner](const c2dbTable& t) {
        return t.gameLink.tableId() != tableId && t.gameLink.tableId() != kErased && t.owner == owner;
    });
}

long CDBConn::CreateTable(c2dbTable* record, unsigned long owner, CGameLink& link, long& result) {
    if (started <= 0 || !record) return 0;
    link = record->gameLink;
    if (static_cast<long>(owner) != record->owner) {
        return Log().Error("CreateTable:Owner in structure not the same specified to function");
    }
    const long tableId = record->gameLink.tableId();
    // Stored with id 0, the table would read as the end of the file.
    if (tableId == 0) return Log().Error("CreateTable:Tableid is set to zero");
    if (!TblFileOpenDbFile()) return 0;
    Scan s = TblScan([tableId](const c2dbTable& t) { return t.gameLink.tableId() == tableId; });
    // A duplicate id counts as an answered request: the call returns 1 with result 0.
    if (s == Scan::kFound) {
        TblFileCloseDbFile();
        result = 0;
        Log().Error("Tableid already exists");
        return 1;
    }
    bool stored = false;
    if (s == Scan::kEnd) {
        // With the id known to be free, a second scan looks for an erased slot to reuse; a record
        // is appended only when there is none.
        s = TblScan([](const c2dbTable& t) { return t.gameLink.tableId() == kErased; });
        // Must follow the scan, which overwrites currentTable with each slot it loads.
        currentTable.CopyRecord(*record);
        if (s == Scan::kFound) {
            stored = TblFileCurrTableWriteData();
        } else if (s == Scan::kEnd) {
            stored = TblFileAddTableData();
        }
    }
    TblFileCloseDbFile();
    if (!stored) {
        result = 0;
        return Log().Error("Unable to create table");
    }
    result = 1;
    const CGameLink& own = record->gameLink;
    // The caller's link gets a newly drawn game id; the stored record keeps the one it came with.
    link = CGameLink(own.tableId(), static_cast<long>(xRand(10000000)), own.tableType(), own.offset());
    return 1;
}

long CDBConn::DeleteTable(unsigned long tableId, long& result) {
    if (started <= 0) return 0;
    if (!TblFileOpenDbFile()) return 0;
    const long id = static_cast<long>(tableId);
    const Scan s = TblScan([id](const c2dbTable& t) { return t.gameLink.tableId() == id; });
    long answer = 0;
    if (s == Scan::kFound) {
        currentTable.CopyRecord(ErasedSlot());
        answer = TblFileCurrTableWriteData() ? 1 : 0;
        result = answer;
    } else if (s == Scan::kEnd) {
        result = 0;
        Log().Error("DeleteTable:Unable to find the table specified id=%ld", id);
    }
    TblFileCloseDbFile();
    return answer;
}

long CDBConn::UpdateTableInfo(unsigned long tableId, const c2dbTable* record, long& result) {
    if (started <= 0 || !record) return 0;
    const long id = static_cast<long>(tableId);
    if (record->gameLink.tableId() != id) {
        return Log().Error("UpdateTableInfo:The tableid in the structure is not the same specified to the function");
    }
    if (!TblFileOpenDbFile()) return 0;
    long answer = 0;
    Scan s = TblScan([id](const c2dbTable& t) { return t.gameLink.tableId() == id; });
    // An update cannot change the owner; SetTableOwner does that.
    if (s == Scan::kFound && currentTable.owner != record->owner) {
        Log().Error("The structures owner do not mach the existing owner");
        Log().Error("UpdateTableInfo:The structures owner do not mach the existing owner");
        result = 0;
    } else if (s == Scan::kFound) {
        // The owner scan moves tableIndex. If the table is in slot 2 and the scan ends at slot 5,
        // writing without restoring the index would leave slot 2 unchanged and put a second copy
        // in slot 5.
        const uint32_t storedIndex = tableIndex;
        s = TblFindOtherOwner(id, record->owner);
        if (s == Scan::kFound) {
            Log().Error("UpdateTableInfo: Another table has the same owner as this one: updateTableId=%ld "
                        "updateTableOwner=%ld collisionTableId=%ld collisionTableOwner=%ld",
                        id, static_cast<long>(record->owner), currentTable.gameLink.tableId(),
                        static_cast<long>(currentTable.owner));
            result = 0;
        } else if (s == Scan::kEnd) {
            tableIndex = storedIndex;
            currentTable.CopyRecord(*record);
            answer = TblFileCurrTableWriteData() ? 1 : 0;
            result = answer;
            if (!answer) Log().Error("Update failed");
        }
    } else if (s == Scan::kEnd) {
        Log().Error("UpdateTableInfo:Unable to find the table specified id=%ld", id);
        result = 0;
    }
    TblFileCloseDbFile();
    return answer;
}

long CDBConn::GetTableInfo(unsigned long tableId, c2dbTable* out, long& result) {
    if (started <= 0 || !out) return 0;
    if (!TblFileOpenDbFile()) return 0;
    const long id = static_cast<long>(tableId);
    const Scan s = TblScan([id](const c2dbTable& t) { return t.gameLink.tableId() == id; });
    // The match stays in currentTable after the file is closed; out is written only on success.
    TblFileCloseDbFile();
    result = 0;
    if (s == Scan::kFailed) return Log().Error("GetTableInfo() failed");
    if (s == Scan::kEnd) return Log().Error("GetTableInfo:Unable to find the table specified id=%ld", id);
    out->CopyRecord(currentTable);
    result = 1;
    return 1;
}

long CDBConn::SetTableOwner(unsigned long tableId, unsigned long owner, long& result) {
    if (started <= 0) return 0;
    if (!TblFileOpenDbFile()) return 0;
    const long id = static_cast<long>(tableId);
    const long newOwner = static_cast<long>(owner);
    long answer = 0;
    // The owner check comes first so that the second scan ends on the table to change, and the
    // write needs no saved index as in UpdateTableInfo.
    Scan s = TblFindOtherOwner(id, newOwner);
    if (s == Scan::kFound) {
        Log().Error("SetTableOwner: Another table has the same owner as this one: updateTableId=%ld "
                    "updateTableOwner=%ld collisionTableId=%ld collisionTableOwner=%ld",
                    id, newOwner, currentTable.gameLink.tableId(), static_cast<long>(currentTable.owner));
    } else if (s == Scan::kEnd) {
        s = TblScan([id](const c2dbTable& t) { return t.gameLink.tableId() == id; });
        if (s == Scan::kFound) {
            currentTable.owner = static_cast<int32_t>(newOwner);
            answer = TblFileCurrTableWriteData() ? 1 : 0;
            // On failure result stays as the caller set it, so the return value is what tells.
            if (answer) result = 1;
        } else if (s == Scan::kEnd) {
            Log().Error("SetTableOwner: Unable to find the table specified");
        }
    }
    TblFileCloseDbFile();
    return answer;
}
