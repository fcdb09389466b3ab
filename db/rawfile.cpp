// Raw records of the file database: blobs per user, identifier and key in
// "c2dbraw.db". Each entry is a 40-byte header ("RWDB", used, user id, data
// size, identifier, key) followed by its data; deleted entries stay, zeroed.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "basekit/foundation/formats/byteorder.h"
#include "db/dbconn.h"
#include "db/dblog.h"

using db::Log;

namespace {

constexpr char kRawFile[] = "c2dbraw.db";
constexpr size_t kHeader = 40;
constexpr size_t kType1 = 20;
constexpr size_t kZeroChunk = 256;

struct RawHeader {
    uint32_t used = 0;
    uint32_t userId = 0;
    uint32_t dataSize = 0;
    char type1[kType1] = {};
    uint32_t type2 = 0;

    void Encode(unsigned char* out) const {
        std::memcpy(out, "RWDB", 4);
        StoreLE32(out + 4, used);
        StoreLE32(out + 8, userId);
        StoreLE32(out + 12, dataSize);
        std::memcpy(out + 16, type1, kType1);
        StoreLE32(out + 36, type2);
    }
    void Decode(const unsigned char* in) {
        used = LoadLE32(in + 4);
        userId = LoadLE32(in + 8);
        dataSize = LoadLE32(in + 12);
        std::memcpy(type1, in + 16, kType1);
        type2 = LoadLE32(in + 36);
    }
    bool Matches(unsigned long user, const char* identifier, const unsigned long* key) const {
        return used == 1 && userId == user && strnlen(type1, kType1) < kType1 &&
               std::strcmp(type1, identifier) == 0 && (!key || type2 == *key);
    }
};

// One walk over the entries of the open raw file, for the operation named
// by caller (its log lines start with it).
class RawWalk {
public:
    enum class Step { kEntry, kEnd, kFailed };

    RawWalk(db::DbFile& file, const char* caller) : file_(file), caller_(caller) {}

    // Reads the next header; the walk then stands at its data.
    Step Next() {
        // The file is held exclusively, and nothing a walk's owner writes
        // before the walk ends grows it.
        if (!sized_ && !file_.Size(size_)) return Fail("Unable to read from file");
        sized_ = true;
        offset_ = next_;
        unsigned char bytes[kHeader];
        size_t got = 0;
        if (!file_.ReadAt(offset_, bytes, kHeader, got)) return Fail("Unable to read from file");
        if (got == 0) return Step::kEnd;
        if (got < kHeader) return Fail("Unable to read whole header");
        if (std::memcmp(bytes, "RWDB", 4) != 0) return Fail("Corrupt header");
        header.Decode(bytes);
        next_ = offset_ + kHeader + header.dataSize;
        if (Damaged()) metDamaged_ = true;
        return Step::kEntry;
    }
    uint64_t EntryOffset() const { return offset_; }
    uint64_t DataOffset() const { return offset_ + kHeader; }
    // The entry's size claims more data than the file holds: a damaged
    // size, which also hides whatever entries stand behind it.
    bool Damaged() const { return next_ > size_; }
    bool MetDamaged() const { return metDamaged_; }

    RawHeader header;

private:
    Step Fail(const char* what) {
        Log().Error("%s: %s", caller_, what);
        return Step::kFailed;
    }

    db::DbFile& file_;
    const char* caller_;
    uint64_t size_ = 0;
    bool sized_ = false;
    uint64_t offset_ = 0;
    uint64_t next_ = 0;
    bool metDamaged_ = false;
};

bool IdentifierFits(const char* caller, const char* type1) {
    if (std::strlen(type1) < kType1) return true;
    return Log().Error("%s: Type1 identifier is to long", caller);
}

bool OpenRaw(db::DbFile& file, const char* caller) {
    if (file.Open(kRawFile)) return true;
    return Log().Error("%s: Failed to open database file", caller);
}

// Looks for the live entry of user, identifier and key; exists tells.
bool FindEntry(RawWalk& walk, unsigned long userId, const char* type1, unsigned long type2, bool& exists) {
    exists = false;
    for (;;) {
        switch (walk.Next()) {
        case RawWalk::Step::kFailed: return false;
        case RawWalk::Step::kEnd: return true;
        case RawWalk::Step::kEntry:
            if (walk.header.Matches(userId, type1, &type2)) {
                exists = true;
                return true;
            }
        }
    }
}

// Marks the entry at offset deleted and zeroes its data.
bool EraseRawEntry(db::DbFile& file, uint64_t offset, uint32_t dataSize) {
    RawHeader erased;
    erased.dataSize = dataSize;
    unsigned char bytes[kHeader];
    erased.Encode(bytes);
    size_t written = 0;
    if (!file.WriteAt(offset, bytes, kHeader, written)) {
        return Log().Error("%s", written == 0 ? "DeleteRawInternal: Unable to write write to file"
                                              : "DeleteRawInternal: Unable to write updated header");
    }
    static const unsigned char zeros[kZeroChunk] = {};
    for (uint64_t total = 0; total < dataSize;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(dataSize - total, kZeroChunk));
        if (!file.WriteAt(offset + kHeader + total, zeros, n, written)) {
            return Log().Error("%s", written == 0 ? "DeleteRawInternal: Unable to write empty data to deleted space "
                                                    "(WriteFile function failed)"
                                                  : "DeleteRawInternal: Unable to write empty data to deleted space "
                                                    "(to little data got written)");
        }
        total += n;
    }
    return true;
}

} // namespace

long CDBConn::CheckExistingRaw(unsigned long userId, char* type1, unsigned long type2, long& exists) {
    const char* identifier = type1 ? type1 : "";
    if (!IdentifierFits("CheckExistingRaw", identifier)) return 0;
    db::DbFile file;
    if (!OpenRaw(file, "CheckExistingRaw")) return 0;
    RawWalk walk(file, "CheckExistingRaw");
    bool found = false;
    const bool ok = FindEntry(walk, userId, identifier, type2, found);
    file.Close();
    if (!ok) return 0;
    exists = found ? 1 : 0;
    return 1;
}

long CDBConn::CountUserRaw(unsigned long, char*, unsigned long& count, long& result) {
    count = 0;
    result = 1;
    return 1;
}

long CDBConn::ReadRaw(unsigned long userId, char* type1, unsigned long type2, void*& data, unsigned long& size,
                      long& result) {
    const char* identifier = type1 ? type1 : "";
    if (!IdentifierFits("ReadRaw", identifier)) return 0;
    db::DbFile file;
    if (!OpenRaw(file, "ReadRaw")) return 0;
    RawWalk walk(file, "ReadRaw");
    bool found = false;
    long answer = 0;
    if (!FindEntry(walk, userId, identifier, type2, found)) {
        // logged by the walk
    } else if (!found) {
        Log().Error("ReadRaw: Unable to find identifier");
    } else if (walk.Damaged()) {
        // A damaged size must not make us allocate what the file never held.
        Log().Error("ReadRaw: Unable to read all data required");
    } else {
        unsigned char* buffer = new (std::nothrow) unsigned char[walk.header.dataSize > 0 ? walk.header.dataSize : 1];
        size_t got = 0;
        if (!buffer) {
            Log().Error("ReadRaw: Unable to allocate memory");
        } else if (!file.ReadAt(walk.DataOffset(), buffer, walk.header.dataSize, got)) {
            Log().Error("ReadRaw: Unable to read from file");
        } else if (got != walk.header.dataSize) {
            Log().Error("ReadRaw: Unable to read all data required");
        } else {
            data = buffer;
            buffer = nullptr;
            size = walk.header.dataSize;
            result = 1;
            answer = 1;
        }
        if (buffer) {
            delete[] buffer;
            data = nullptr;
        }
    }
    file.Close();
    return answer;
}

long CDBConn::WriteRaw(unsigned long userId, unsigned long, char* type1, unsigned long type2, void* data,
                       unsigned long size, long& result) {
    const char* identifier = type1 ? type1 : "";
    if (!IdentifierFits("WriteRaw", identifier)) return 0;
    if (size > 0xFFFFFFFFul || (size > 0 && !data)) return Log().Error("WriteRaw: Unable to write to file");
    // The check and the append share one open: no other writer comes between.
    db::DbFile file;
    if (!OpenRaw(file, "WriteRaw")) return 0;
    RawWalk walk(file, "CheckExistingRaw");
    bool exists = false;
    long answer = 0;
    uint64_t end = 0;
    if (!FindEntry(walk, userId, identifier, type2, exists)) {
        // logged by the walk
    } else if (exists) {
        Log().Error("WriteRaw: Identifier already exists");
    } else if (walk.MetDamaged()) {
        // The key may stand hidden behind the damage: a second live entry
        // for it must not be made.
        Log().Error("WriteRaw: An entry's data size runs past the end of the file; nothing is written");
    } else if (!file.Size(end)) {
        Log().Error("WriteRaw: Unable to write to file");
    } else {
        RawHeader header;
        header.used = 1;
        header.userId = static_cast<uint32_t>(userId);
        header.dataSize = static_cast<uint32_t>(size);
        std::strncpy(header.type1, identifier, kType1 - 1);
        header.type2 = static_cast<uint32_t>(type2);
        unsigned char bytes[kHeader];
        header.Encode(bytes);
        size_t written = 0;
        if (!file.WriteAt(end, bytes, kHeader, written)) {
            Log().Error("%s", written == 0 ? "WriteRaw: Unable to write to file" : "WriteRaw: Unable to write all of the header");
        } else if (size > 0 && !file.WriteAt(end + kHeader, data, size, written)) {
            Log().Error("%s", written == 0 ? "WriteRaw: Unable to write to file" : "WriteRaw: Unable to write all data");
        } else {
            result = 1;
            answer = 1;
        }
        // A torn entry would break every later walk.
        if (!answer) file.Truncate(end);
    }
    file.Close();
    return answer;
}

long CDBConn::DeleteRaw(unsigned long userId, char* type1, unsigned long type2, long& result) {
    if (!DeleteRawInternal(userId, type1, &type2)) return 0;
    result = 1;
    return 1;
}

long CDBConn::DeleteRaw(unsigned long userId, char* type1, long& result) {
    if (!DeleteRawInternal(userId, type1, nullptr)) return 0;
    result = 1;
    return 1;
}

long CDBConn::DeleteRaw(unsigned long, long&) { return 0; }

// Every match is found and checked before the first byte is written: a
// refused delete leaves the file as it was.
long CDBConn::DeleteRawInternal(unsigned long userId, const char* type1, const unsigned long* type2) {
    const char* identifier = type1 ? type1 : "";
    if (!IdentifierFits("DeleteRawInternal", identifier)) return 0;
    db::DbFile file;
    if (!OpenRaw(file, "DeleteRawInternal")) return 0;
    RawWalk walk(file, "DeleteRawInternal");
    struct Match {
        uint64_t offset;
        uint32_t dataSize;
    };
    std::vector<Match> matches;
    bool walked = false;
    for (;;) {
        const RawWalk::Step step = walk.Next();
        if (step == RawWalk::Step::kFailed) break;
        if (step == RawWalk::Step::kEnd) {
            walked = true;
            break;
        }
        if (!walk.header.Matches(userId, identifier, type2)) continue;
        if (walk.Damaged()) {
            Log().Error("DeleteRawInternal: The entry's data size runs past the end of the file; nothing is deleted");
            break;
        }
        matches.push_back({walk.EntryOffset(), walk.header.dataSize});
    }
    bool erased = walked;
    for (size_t i = 0; erased && i < matches.size(); ++i) {
        erased = EraseRawEntry(file, matches[i].offset, matches[i].dataSize);
    }
    file.Close();
    return erased ? 1 : 0;
}
