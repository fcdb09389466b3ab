// The user operations of the file database, on "c2user.db".
#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/process/xglobals.h"
#include "db/dbconn.h"
#include "db/dblog.h"
#include "db/password.h"
#include "platform/fileidentity.h"

using db::Log;

namespace {

// Keeps users as fixed-size records in one file and finds them by reading from the first record
// onwards. A public operation opens the file, scans it, works on the record the scan stopped at
// and closes the file again. The scan leaves its place in two shared members, currentUser for the
// decoded record and userIndex for its position, and a write puts currentUser back at userIndex.
// No other scan may therefore run between finding a record and writing it. In general the return
// value tells whether the operation could be carried out, and result tells its outcome.
constexpr char kUserFile[] = "c2user.db";
constexpr uint64_t kRecord = c2dbUser::kSize;

// A stored password field: the hash of a new password, or the field as it
// is when it already holds a hash (a record as GetUserInfo hands it out).
bool PreparePassword(c2dbUser& record) {
    // The length is bounded by the field, because a password that fills it completely has no
    // terminating zero.
    const std::string given(record.password, strnlen(record.password, sizeof record.password));
    // Hashing a hash again would lock the user out, since the password he types would no longer
    // match it.
    if (db::password::IsHash(given)) return true;
    const std::string hashed = db::password::Hash(given);
    // The whole field is cleared first, so no rest of the clear text stays behind a shorter hash.
    // When hashing fails the field is left empty.
    std::memset(record.password, 0, sizeof record.password);
    // A hash exactly as long as the field is refused too, as at least one zero must remain behind
    // it to end the string.
    if (hashed.empty() || hashed.size() >= sizeof record.password) return false;
    std::memcpy(record.password, hashed.data(), hashed.size());
    return true;
}

} // namespace

bool CDBConn::UsrFileOpenDbFile() {
    // An open file is an error here, so every path of an operation has to close it, or the next
    // operation fails at this line.
    if (userFile.IsOpen()) return Log().Error("UsrFileOpenDbFile: File is alreadyopen");
    if (!userFile.Open(kUserFile)) return Log().Error("UsrFileOpenDbFile: Failed to open database file");
    uint64_t size = 0;
    if (!userFile.Size(size)) {
        userFile.Close();
        return Log().Error("UsrFileOpenDbFile: Failed to open database file");
    }
    if (userrecord::LayoutOfFileSize(size) != userrecord::Layout::kCurrent && !UsrConvertOldLayout(size)) {
        userFile.Close();
        return false;
    }
    // Loading the first record makes an unreadable file fail at opening. An empty file passes,
    // because reading at its end counts as success.
    userIndex = 0;
    if (!UsrLoadUserInfo()) {
        UsrFileCloseDbFile();
        return false;
    }
    return true;
}

// Every record of an older layout, at i times its own size, is rewritten in
// the current layout into a new file that then replaces the old one; the old
// file stays beside it as "c2user.db.old". The size alone does not prove the
// layout (a current file cut short can have it): a record that does not read
// as a user refuses the whole file, which is then left as it is.
bool CDBConn::UsrConvertOldLayout(uint64_t size) {
    const userrecord::Layout layout = userrecord::LayoutOfFileSize(size);
    // The enumerator's value is the layout's record size in bytes, so it serves directly as the
    // step through the file.
    const uint64_t recordSize = static_cast<uint64_t>(layout);
    std::vector<unsigned char> in(recordSize);
    // The converted file is built completely in memory. A bad record found halfway returns before
    // anything on disk has changed.
    std::string out;
    out.reserve(size / recordSize * kRecord);
    unsigned char record[kRecord];
    c2dbUser user;
    for (uint64_t at = 0; at < size; at += recordSize) {
        size_t got = 0;
        // A short read is refused as well: a partly filled buffer would still hold bytes of the
        // record before it.
        if (!userFile.ReadAt(at, in.data(), in.size(), got) || got != in.size()) {
            return Log().Error("UsrFileOpenDbFile: Unable to read the old user file for its conversion");
        }
        if (!userrecord::Plausible(in.data(), layout)) {
            return Log().Error("UsrFileOpenDbFile: %s is damaged: its size (%llu bytes) fits %lu-byte records, but "
                               "record %llu is no user; the file is left as it is",
                               kUserFile, static_cast<unsigned long long>(size), static_cast<unsigned long>(recordSize),
                               static_cast<unsigned long long>(at / recordSize));
        }
        userrecord::Decode(in.data(), layout, user);
        userrecord::Encode(user, record);
        out.append(reinterpret_cast<const char*>(record), kRecord);
    }
    const std::string keep = std::string(kUserFile) + ".old";
    // The copy has to exist before the content is replaced. If it cannot be made, the conversion
    // stops with the old file still in place.
    if (!userFile.KeepCopy(keep)) {
        return Log().Error("UsrFileOpenDbFile: Unable to keep the old user file as %s; it is not converted",
                           keep.c_str());
    }
    if (!userFile.ReplaceContent(kUserFile, out)) {
        return Log().Error("UsrFileOpenDbFile: Unable to convert the user file of %lu-byte records",
                           static_cast<unsigned long>(recordSize));
    }
    Log().Info("UsrFileOpenDbFile: Converted %lu users from %lu-byte records (the old file is %s)",
               static_cast<unsigned long>(size / recordSize), static_cast<unsigned long>(recordSize), keep.c_str());
    return true;
}

bool CDBConn::UsrFileCloseDbFile() {
    if (!userFile.IsOpen()) return Log().Error("UsrFileCloseDbFile: File isn't open");
    if (!userFile.Close()) return Log().Error("UsrFileCloseDbFile: Unable to close file");
    return true;
}

bool CDBConn::UsrLoadUserInfo() {
    // Cleared before reading, so that at the end of the file currentUser is an empty record and
    // not the one loaded before. UsrScan recognises the end by this.
    currentUser.Clear();
    unsigned char buffer[kRecord] = {};
    size_t got = 0;
    if (!userFile.ReadAt(uint64_t{userIndex} * kRecord, buffer, kRecord, got)) {
        return Log().Error("UsrLoadUserInfo:Unable to read from file (ReadFile failed)");
    }
    if (got == 0) return true;  // the end of the file: an empty record
    // A cut record is logged but still takes part in the scan, so its user can be found.
    // UsrFileAddUserData does refuse to append to such a file, as its size is no multiple of the
    // record size.
    if (got < kRecord) {
        // The last record of a file cut short: read with its missing bytes zero.
        Log().Error("UsrLoadUserInfo:Unable to read from file (whole post couldn't be read)");
    }
    userrecord::Decode(buffer, userrecord::Layout::kCurrent, currentUser);
    return true;
}

// Overwrites the record at userIndex with currentUser. Both must still be as the last scan left
// them, or another user's record is overwritten.
bool CDBConn::UsrFileCurrUserWriteData() {
    if (!userFile.IsOpen()) return Log().Error("UsrUsrFileCurrUserWriteData: File is closed");
    unsigned char buffer[kRecord];
    userrecord::Encode(currentUser, buffer);
    size_t written = 0;
    if (!userFile.WriteAt(uint64_t{userIndex} * kRecord, buffer, kRecord, written)) {
        if (written == 0) return Log().Error("UsrFileCurrUserWriteData:Unable to write to file (WriteFile failed)");
        return Log().Error("UsrFileCurrUserWriteData:Unable to write data (whole post couldn't be written)");
    }
    return true;
}

// Appends currentUser at userIndex, the end found by a scan. The file is
// checked before it is touched and cut back to its size on any failure; a
// file that held no user goes again, so that a first user that could not be
// stored (a full disk) leaves no user file that looks made.
bool CDBConn::UsrFileAddUserData() {
    uint64_t size = 0;
    if (!userFile.Size(size)) return Log().Error("UsrFileAddUserData: Unable to write data");
    // With three records in the file, userIndex 3 lies exactly at the end and appends, and a
    // smaller one reuses an empty record that stopped the scan. Index 4 would leave a gap and is
    // refused.
    if (size % kRecord != 0 || uint64_t{userIndex} * kRecord > size) {
        return Log().Error("UsrFileAddUserData: Corrupt file error");
    }
    if (!UsrFileCurrUserWriteData()) {
        userFile.Truncate(size);
        if (size == 0) platform::RemoveFile(kUserFile);
        return Log().Error("UsrFileAddUserData: Unable to write data");
    }
    // From here userIndex points behind the new record while currentUser still holds it, so
    // another UsrFileCurrUserWriteData would store the user a second time.
    ++userIndex;
    return true;
}

// Reads from record 0 until match accepts one. On kFound, currentUser and userIndex describe the
// hit; on kEnd, userIndex is the first free place, which is where a new user is stored.
template <typename Match>
CDBConn::Scan CDBConn::UsrScan(Match match) {
    for (userIndex = 0;; ++userIndex) {
        if (!UsrLoadUserInfo()) return Scan::kFailed;
        // Tested before match, so match never sees an empty record and a search for id 0 ends in
        // kEnd. Records behind an empty one are not reached.
        if (currentUser.id == 0) return Scan::kEnd;
        if (match(currentUser)) return Scan::kFound;
    }
}

CDBConn::Scan CDBConn::UsrFindId(unsigned long id) {
    return UsrScan([id](const c2dbUser& u) { return u.id == id; });
}

// Tries ids upwards from a random start, with a scan of the file for each. It returns 0 when
// reading fails. On success the last scan ended at the free place, and CreateUser relies on
// userIndex staying there.
unsigned long CDBConn::UsrNewId() {
    unsigned long id = xRand(65535) + 1;
    for (;;) {
        Scan s = UsrFindId(id);
        if (s != Scan::kFound) return s == Scan::kEnd ? id : 0;
        // A taken 5 leads to 6, and a taken 0xFFFFFFFF gives 0 + 1, so the search goes on at 1.
        id = id % 0xFFFFFFFFul + 1;  // never 0, the mark of an empty record
    }
}

// On true the file stays open with the user's record loaded, and the caller must see that it is
// closed. On false it is already closed; an unknown id and a read failure look the same to the
// caller.
bool CDBConn::UsrOpenAt(unsigned long id) {
    if (!UsrFileOpenDbFile()) return false;
    if (UsrFindId(id) != Scan::kFound) {
        UsrFileCloseDbFile();
        return false;
    }
    return true;
}

long CDBConn::UserLogin(char* userName, char* password, char*, char*, char*, char*, unsigned long, unsigned long& id,
                        unsigned long&, char*, char*, char*, char*, char*, unsigned long, std::string&, long& result,
                        bool& flag, std::string& message, std::string&, bool) {
    // Set before the first return, so both outputs are defined even when the login is not
    // attempted.
    flag = false;
    message.clear();
    if (started <= 0) return 0;
    if (!userName || !password) return Log().Error("UserLogin:username or password is invalid (NULL)");
    if (!UsrFileOpenDbFile()) return 0;
    const std::string name(userName);
    const Scan s = UsrScan([&name](const c2dbUser& u) { return name == u.userName; });
    // The answer stays 1 for an unknown name or a wrong password, where only result becomes 0. An
    // answer of 0 means that the file could not be searched.
    long answer = 1;
    if (s == Scan::kFailed) {
        answer = 0;
    } else if (s == Scan::kEnd) {
        result = 0;
    } else if (!db::password::Matches(currentUser.password, password)) {
        result = 0;
        Log().Error("Incorrect password specified");
    } else {
        id = currentUser.id;
        result = 1;
        if (!db::password::IsHash(currentUser.password)) {
            // A password stored in the clear is hashed at its first login.
            std::memset(currentUser.password, 0, sizeof currentUser.password);
            // One byte less than the field is copied into the zeroed field, so the text stays
            // terminated for PreparePassword.
            std::strncpy(currentUser.password, password, sizeof currentUser.password - 1);
            // The scan still stands on this user, so the write replaces his own record. A failure
            // is only logged: the password did match, and the login remains valid.
            if (!PreparePassword(currentUser) || !UsrFileCurrUserWriteData()) {
                Log().Error("UserLogin: Unable to store the hashed password");
            }
        }
    }
    UsrFileCloseDbFile();
    return answer;
}

long CDBConn::GetUserId(char* userName, unsigned long& id, long& result) {
    return UsrFindName(userName, false, id, result);
}

long CDBConn::GetUserIdNick(char* nickName, unsigned long& id, long& result) {
    return UsrFindName(nickName, true, id, result);
}

long CDBConn::UsrFindName(const char* wanted, bool byNickName, unsigned long& id, long& result) {
    if (started <= 0) return 0;
    if (!wanted) {
        result = 0;
        return Log().Error(byNickName ? "GetUserIdNick: No user name specified" : "GetUserId: No user name specified");
    }
    if (!UsrFileOpenDbFile()) return 0;
    const std::string name(wanted);
    // The comparison is exact, including case. CreateUser and UpdateUserInfo check only user names
    // for duplicates, so when a nickname is shared, the first record in the file is the one found.
    const Scan s = UsrScan([&name, byNickName](const c2dbUser& u) {
        return name == (byNickName ? u.nickName : u.userName);
    });
    if (s == Scan::kFound) {
        id = currentUser.id;
        result = 1;
    } else if (s == Scan::kEnd) {
        result = 0;
        Log().Error("User not found");
    }
    UsrFileCloseDbFile();
    return s == Scan::kFailed ? 0 : 1;
}

long CDBConn::GetUserInfo(unsigned long id, c2dbUser* out, long& result, std::string*) {
    if (started <= 0) return 0;
    if (!out) return Log().Error("GetUserInfo: NULL memory pointer passed to function");
    if (!UsrFileOpenDbFile()) return 0;
    const Scan s = UsrFindId(id);
    // The file can be closed before the result is looked at, because currentUser is a copy in
    // memory that closing leaves alone.
    UsrFileCloseDbFile();
    if (s == Scan::kFailed) return 0;
    // Unlike GetUserId, an unknown user counts as a failed call here, and result is not set.
    if (s == Scan::kEnd) return Log().Error("GetUserInfo:Unable to find the user specified id=%ld", static_cast<long>(id));
    *out = currentUser;
    result = 1;
    return 1;
}

long CDBConn::CreateUser(c2dbUser* record, unsigned long&, char*, char*, char*, char*, char*, char*, const char*,
                         long& result) {
    if (started <= 0 || !record) return 0;
    if (!UsrFileOpenDbFile()) return 0;
    const std::string name(record->userName, strnlen(record->userName, sizeof record->userName));
    Scan s = UsrScan([&name](const c2dbUser& u) { return name == u.userName; });
    if (s == Scan::kFound) {
        UsrFileCloseDbFile();
        result = 0;
        Log().Error("Username is already used by another user");
        return 1;
    }
    // If the name scan failed, the id becomes 0, which skips the storing and leads to the common
    // failure exit below.
    unsigned long id = s == Scan::kEnd ? UsrNewId() : 0;
    bool added = false;
    if (id != 0 && PreparePassword(*record)) {
        // A new user starts without money, whatever cash the caller's record carried. The record
        // itself is changed, so the caller also receives the id and the hashed password.
        record->cash = xmoney(0);
        record->id = static_cast<uint32_t>(id);
        // The scan for the new id ended on the first empty record.
        currentUser = *record;
        added = UsrFileAddUserData();
    }
    UsrFileCloseDbFile();
    if (!added) {
        result = 0;
        return Log().Error("Unable to create user");
    }
    result = 1;
    return 1;
}

long CDBConn::UpdateUserInfo(unsigned long id, c2dbUser* record, char*, char*, const char*, bool, long& result) {
    if (started <= 0 || !record) return 0;
    if (record->id != id) {
        return Log().Error("UpdateUserInfo:The userid in the structure is not the same specified to the function");
    }
    if (!UsrFileOpenDbFile()) return 0;
    const std::string name(record->userName, strnlen(record->userName, sizeof record->userName));
    // The user's own record is left out, so that keeping the same name is no conflict.
    Scan s = UsrScan([&name, id](const c2dbUser& u) { return u.id != id && name == u.userName; });
    long answer = 0;
    // The name scan has to reach the end first. Then UsrFindId runs inside the condition and
    // replaces s, so the later branches judge the second scan, which has loaded the user's record.
    // If either scan fails, no branch applies and the answer stays 0.
    if (s == Scan::kFound) {
        result = 0;
        Log().Error("Username is already used by another user");
        answer = 1;
    } else if (s == Scan::kEnd && (s = UsrFindId(id)) == Scan::kEnd) {
        result = 0;
        Log().Error("UpdateUserInfo:Unable to find the user specified id=%ld", static_cast<long>(id));
    } else if (s == Scan::kFound && currentUser.cash != record->cash) {
        // This keeps an outdated record from undoing a cash change. If it was read at 50 and
        // IncUserCash has since stored 70, the update still carrying 50 is refused.
        result = 0;
        Log().Error("UpdateUserInfo:Cash amount do not match existing database value, userid =%ld",
                    static_cast<long>(id));
    } else if (s == Scan::kFound) {
        // Hashing works on a copy, so the caller's record stays untouched unless the update was
        // really stored.
        c2dbUser stored = *record;
        if (PreparePassword(stored)) {
            currentUser = stored;
            answer = UsrFileCurrUserWriteData() ? 1 : 0;
        }
        result = answer;
        if (answer) {
            *record = stored;
        } else {
            Log().Error("Update failed");
        }
    }
    UsrFileCloseDbFile();
    return answer;
}

long CDBConn::GetUserCash(unsigned long id, xmoney& cash, long& result) {
    if (started <= 0 || !UsrOpenAt(id)) return 0;
    cash = currentUser.cash;
    result = 1;
    UsrFileCloseDbFile();
    return 1;
}

long CDBConn::SetUserCash(unsigned long id, const xmoney& cash, long& result) {
    if (started <= 0) return 0;
    if (!cash.IsValid()) return Log().Error("SetUserCash: Invalid amount for user %lu", id);
    if (!UsrOpenAt(id)) return 0;
    currentUser.cash = cash;
    // The outcome is held back until the file is closed, so that a failed write closes it too.
    const bool written = UsrFileCurrUserWriteData();
    UsrFileCloseDbFile();
    if (!written) return 0;
    result = 1;
    return 1;
}

// With the user's record loaded in the open file: cash + change is stored;
// a decrease (refuseNegative) is refused when the cash would fall below zero.
// An invalid stored cash or change is refused: storing it would lose the
// balance.
long CDBConn::UsrChangeCash(const char* operation, bool refuseNegative, const xmoney& change, long& result) {
    // The file was opened by the caller through UsrOpenAt, but this method closes it on every
    // path. Callers return its answer directly and must not close again.
    long answer = 0;
    if (!currentUser.cash.IsValid()) {
        Log().Error("%s: The stored cash amount of user %lu is invalid", operation,
                    static_cast<unsigned long>(currentUser.id));
    } else if (!change.IsValid()) {
        Log().Error("%s: Invalid amount for user %lu", operation, static_cast<unsigned long>(currentUser.id));
    } else if (const xmoney cash = currentUser.cash + change; refuseNegative && cash < 0) {
        Log().Error("DecUserCash:Not enough money to decrease cashamount");
    } else {
        // With 50 stored, a decrease of 50 gets here and leaves 0, while one of 80 would give -30
        // and is refused above.
        currentUser.cash = cash;
        answer = UsrFileCurrUserWriteData() ? 1 : 0;
        // After a refusal or a failed write result keeps the caller's value, so the return value
        // is what tells success.
        if (answer) result = 1;
    }
    UsrFileCloseDbFile();
    return answer;
}

long CDBConn::GiveStartCash(unsigned long id, const xmoney& amount, long& result) {
    if (started <= 0 || !UsrOpenAt(id)) return 0;
    if (!userrecord::StartCashOwed(currentUser)) {
        UsrFileCloseDbFile();
        result = 0;
        Log().Error("GiveStartCash: User %lu is owed no start money", id);
        return 1;
    }
    // Only currentUser changes here. The mark reaches the file in the same record write as the
    // money, so if the amount is refused, the start money is still owed.
    userrecord::SetStartCashOwed(currentUser, false);
    return UsrChangeCash("GiveStartCash", false, amount, result);
}

long CDBConn::IncUserCash(unsigned long id, long, long, const xmoney& amount, long, long& result, xmoney*, xmoney*,
                          xmoney*, const std::string&, bool, bool) {
    if (started <= 0 || !UsrOpenAt(id)) return 0;
    return UsrChangeCash("IncUserCash", false, amount, result);
}

long CDBConn::DecUserCash(unsigned long id, long, long, const xmoney& amount, long, long& result, xmoney*, xmoney*,
                          xmoney*, unsigned long, const std::string&, bool) {
    if (started <= 0 || !UsrOpenAt(id)) return 0;
    // The amount is passed negated, because UsrChangeCash only adds.
    return UsrChangeCash("DecUserCash", true, -amount, result);
}

long CDBConn::DecIncUserCash(unsigned long id, long, long, long, const xmoney& decrease, long,
                             const xmoney& increase, long, unsigned long, xmoney*, xmoney*, xmoney*, xmoney*,
                             long& result, const std::string&, bool) {
    if (started <= 0 || !UsrOpenAt(id)) return 0;
    // Only the difference counts. With 50 stored, a decrease of 80 and an increase of 40 change
    // the cash by -40 and leave 10, although 80 alone would have been refused.
    return UsrChangeCash("DecIncUserCash", true, increase - decrease, result);
}
