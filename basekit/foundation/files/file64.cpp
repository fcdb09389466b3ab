/*
 * Opens, reads, writes, positions and locks a file through platform::File and
 * platform::FileRegionLocks, logging failures and returning false. Open, Create and CreateOrOpen
 * all pass through OpenAs, which closes the previous file first and hands the new one to m_file
 * only when opening, share lock and truncation have succeeded. Reading, writing, seeking and
 * locking then need m_file to be open. The lock methods all narrow down to Internal_LockRegion and
 * Internal_UnlockRegion, which share the bookkeeping in m_locks. The composite operations of the
 * base class lock from a position onwards, write, and unlock with that same position.
 */
#include "basekit/foundation/files/file64.h"

#include <cerrno>

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/logging/log.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace {

// Error yields a value that converts to false, so a failure path can log and return in one
// statement.
ZR_MODULE_LOG(Logger, "system.file64")

const char* ErrorOf(int error, std::string& text) {
    // The message is kept in the caller's string, so the returned pointer stays valid while the
    // log line is formatted; a local string would be gone by then.
    text = GetOSErrnoString(error);
    return text.c_str();
}

} // namespace

// ---- File64Base ----

bool File64Base::ExclusiveWriteBuffer(char* buffer, unsigned long n) {
    // The position is saved before the write because the write moves it. After 20 bytes written at
    // 100 the file stands at 120, yet the unlock has to name 100 again to match the locked range.
    static const char* const kMethod = "File64Base::ExclusiveWriteBuffer";
    uint64_t position = 0;
    if (!GetFilePosition(position)) return Logger().Error("Get fileposition failed. %s", kMethod);
    if (!LockRegionBlockingExclusive_ToEndOfFile(position)) return Logger().Error("Lock failed. %s", kMethod);
    bool ok = WriteBuffer(buffer, n);
    // A failed write must not return here, or the region would stay locked. The result is that of
    // the write alone; a failed unlock is logged but does not change it.
    if (!ok) Logger().Error("Write buffer failed. %s", kMethod);
    if (!UnlockRegion_ToEndOfFile(position)) Logger().Error("Unlock failed. %s", kMethod);
    return ok;
}

// Seeks to the end twice: the first seek finds where the lock has to start, the second where the
// data has to go.
bool File64Base::ExclusiveAppend(char* buffer, unsigned long n) {
    static const char* const kMethod = "File64Base::ExclusiveAppend";
    uint64_t position = 0;
    if (!SetFilePosition(0, position, XFILESEEK_END)) return Logger().Error("Get fileposition failed. %s", kMethod);
    if (!LockRegionBlockingExclusive_ToEndOfFile(position)) return Logger().Error("Lock failed. %s", kMethod);
    // Another process may have appended before the lock was ours.
    uint64_t end = 0;
    // If the size was 100 at the first seek and another process appended 20 bytes while this one
    // waited, the lock starts at 100 and the write goes to 120, still inside the locked range.
    bool ok = SetFilePosition(0, end, XFILESEEK_END);
    if (!ok) {
        Logger().Error("Seek end failed. %s", kMethod);
    } else if (!(ok = WriteBuffer(buffer, n))) {
        Logger().Error("Write buffer failed. %s", kMethod);
    }
    // Uses position and not end, because the range was locked from position. Here a failed unlock
    // makes the result false even when the write succeeded, so false does not prove that nothing
    // was appended.
    if (!UnlockRegion_ToEndOfFile(position)) {
        Logger().Error("Unlock failed. %s", kMethod);
        ok = false;
    }
    return ok;
}

// ---- File64 ----

File64::File64(const char* name) : File64Base(name) {}

// The qualified call names this class's Close; a further derived class is already destroyed at
// this point, so its override could not run.
File64::~File64() { File64::Close(); }

// Closes the current file before anything new is tried, so an open that then fails leaves the
// object closed. Flags of 0 become 9, which contains kReadWrite (9 = 8 + 1); OpenAs sees the
// replacement because flags is passed by reference.
bool File64::PreOpen(long& flags) {
    Close();
    if (flags == 0) flags = 9;
    return true;
}

bool File64::Open(long flags) { return OpenAs(flags, kOpenExisting); }
bool File64::Create(long flags) { return OpenAs(flags, kCreateNew); }
bool File64::CreateOrOpen(long flags) { return OpenAs(flags, kOpenAlways); }

bool File64::OpenAs(long flags, Disposition disposition) {
    PreOpen(flags);
    unsigned access = platform::File::kRead;
    // Flags 6 (kRead and kWrite) give the same access as kReadWrite, and 4 alone gives writing
    // only. With none of the three set, as in 64, the file is opened for reading.
    if ((flags & kReadWrite) || ((flags & kRead) && (flags & kWrite))) access = platform::File::kReadWrite;
    else if (flags & kWrite) access = platform::File::kWrite;
    const bool truncate = (flags & kTruncate) != 0;
    unsigned openFlags = 0;
    if (disposition == kCreateNew) {
        // Without kTruncate, kExclusive makes an existing file a failure. With kTruncate an
        // existing file is accepted and emptied further down.
        openFlags |= truncate ? platform::File::kCreate : platform::File::kCreate | platform::File::kExclusive;
    }
    if (disposition == kOpenAlways) openFlags |= platform::File::kCreate;

    // Works on a local object, so m_file stays closed until all steps have succeeded. The first
    // error is kept and skips the steps after it.
    platform::File file = platform::File::Open(m_name, access, openFlags);
    int error = file.IsOpen() ? 0 : platform::GetLastError();
    // The share lock comes before truncating, so that a file that may not be
    // shared is left as it is.
    if (!error && !platform::TakeShareLock(file.Descriptor(), (flags & kNoSharing) != 0)) {
        error = platform::GetLastError();
    }
    if (!error && truncate && !file.Truncate(0)) error = platform::GetLastError();
    if (error) {
        std::string text;
        switch (disposition) {
        case kOpenExisting:
            return Logger().Error("File64::Open: File: %s Unable to open file. CreateFile failed: %s", m_name.c_str(),
                                  ErrorOf(error, text));
        case kCreateNew:
            return Logger().Error("File64::Create: File: %s Unable to create file. CreateFile failed: %s",
                                  m_name.c_str(), ErrorOf(error, text));
        // Shares the return after the switch, so control cannot leave the error block and go on to
        // store the file.
        case kOpenAlways:
            break;
        }
        return Logger().Error("File64::CreateOrOpen: File: %s Unable to create or open file. CreateFile failed: %s",
                              m_name.c_str(), ErrorOf(error, text));
    }
    // The results of these access hints are not looked at, so a hint that has no effect does not
    // fail the open.
    if (flags & kRandomAccess) file.Advise(platform::File::Pattern::kRandom);
    if (flags & kSequentialScan) file.Advise(platform::File::Pattern::kSequential);
    m_file = std::move(file);
    return true;
}

bool File64::Close() {
    m_file.Close();  // releases every lock of this open
    // Clear gets no descriptor: it drops the lock records of the file just closed, so that they do
    // not carry over to the next open.
    m_locks.Clear();
    return true;
}

// With 10 bytes left and n = 16, the call returns false with endOfFile still false, and the count
// of 10 appears only in the log. A further read that gets 0 bytes sets endOfFile. Reaching the end
// is thus also a false result with an error line, and a read loop has to check endOfFile to
// recognise it.
bool File64::ReadBuffer(char* buffer, unsigned long n, bool& endOfFile) {
    static const char* const kMethod = "File64::ReadFile:";
    endOfFile = false;
    if (!m_file.IsOpen()) return Logger().Error("%s File: %s, no open handle.", kMethod, m_name.c_str());
    size_t got = 0;
    // The error code is fetched before the verbose log line, which could otherwise replace it.
    int error = m_file.ReadAll(buffer, n, got) ? 0 : platform::GetLastError();
    const unsigned long done = static_cast<unsigned long>(got);
    if (Verbose()) Logger().Info("%s File: %s: Read %lu of %lu bytes.", kMethod, m_name.c_str(), done, n);
    std::string text;
    if (error) {
        if (done > 0) {
            return Logger().Error("%s File: %s: Unable to read from file. ReadFile failed: %s.", kMethod,
                                  m_name.c_str(), ErrorOf(error, text));
        }
        endOfFile = true;
        return Logger().Error("%s File: %s: We are at the end of the file. ReadFile failed: %s.", kMethod,
                              m_name.c_str(), ErrorOf(error, text));
    }
    // A request for 0 bytes succeeds here even at the end of the file, without setting endOfFile.
    if (done == n) return true;
    if (done > 0) return Logger().Error("%s File: %s: Unable to read from file. ", kMethod, m_name.c_str());
    endOfFile = true;
    return Logger().Error("%s File: %s: We are at the end of the file. ", kMethod, m_name.c_str());
}

bool File64::WriteBuffer(char* buffer, unsigned long n) {
    static const char* const kMethod = "File64::WriteBuffer";
    if (!m_file.IsOpen()) return Logger().Error("%s File: %s, no open handle.", kMethod, m_name.c_str());
    size_t written = 0;
    // A failure may come after part of the data was written; the false result does not tell the
    // caller how much.
    if (!m_file.WriteAll(buffer, n, &written)) {
        std::string text;
        return Logger().Error("%s: File: %s: Unable to write to file. WriteFile failed: %s.", kMethod,
                              m_name.c_str(), ErrorOf(platform::GetLastError(), text));
    }
    const unsigned long done = static_cast<unsigned long>(written);
    if (Verbose()) Logger().Info("%s: File: %s: Wrote %lu of %lu bytes.", kMethod, m_name.c_str(), done, n);
    if (done != n) {
        return Logger().Error("%s: File: %s: Unable to write to file (written bytes does not equal requested bytes).",
                              kMethod, m_name.c_str());
    }
    return true;
}

bool File64::SetFilePosition(uint64_t offset, uint64_t& newPosition, SEEKMODE mode) {
    static const char* const kMethod = "File64::SetFilePosition";
    // Cleared first, so that a caller sees 0 after each failure below.
    newPosition = 0;
    if (!m_file.IsOpen()) return Logger().Error("%s File: %s, no open handle.", kMethod, m_name.c_str());
    platform::File::Whence whence = platform::File::Whence::kStart;
    switch (mode) {
    case XFILESEEK_START: whence = platform::File::Whence::kStart; break;
    case XFILESEEK_CURRENT: whence = platform::File::Whence::kCurrent; break;
    case XFILESEEK_END: whence = platform::File::Whence::kEnd; break;
    default:
        return Logger().Error("%s: File: %s: Invalid seek method (valid are XFILESEEK_START, XFILESEEK_CURRENT and "
                              "XFILESEEK_END). ",
                              kMethod, m_name.c_str());
    }
    // The offset is a signed distance, as the system's seek takes it.
    uint64_t reached = 0;
    // An offset of 2^64 - 16 becomes -16, so with XFILESEEK_END a file of 100 bytes is positioned
    // at 84.
    if (!m_file.Seek(static_cast<int64_t>(offset), whence, &reached)) {
        std::string text;
        return Logger().Error("%s: File: %s: Unable to set fileposition. SetFilePointer failed: %s", kMethod,
                              m_name.c_str(), ErrorOf(platform::GetLastError(), text));
    }
    newPosition = reached;
    if (Verbose()) {
        Logger().Info("%s: File: %s: Offset: %lld Mode: %d Position: %llu", kMethod, m_name.c_str(),
                      static_cast<long long>(offset), static_cast<int>(mode),
                      static_cast<unsigned long long>(newPosition));
    }
    return true;
}

bool File64::GetFilePosition(uint64_t& position) {
    static const char* const kMethod = "File64::GetFilePosition";
    if (!m_file.IsOpen()) return Logger().Error("%s File: %s, no open handle.", kMethod, m_name.c_str());
    if (!m_file.Position(position)) {
        std::string text;
        return Logger().Error("%s: File: %s: Unable to get fileposition. SetFilePosition failed: %s.", kMethod,
                              m_name.c_str(), ErrorOf(platform::GetLastError(), text));
    }
    if (Verbose()) {
        Logger().Info("%s: File: %s: Position: %llu", kMethod, m_name.c_str(),
                      static_cast<unsigned long long>(position));
    }
    return true;
}

bool File64::GetSize(uint64_t& size) {
    static const char* const kMethod = "File64::GetSize";
    if (!m_file.IsOpen()) return Logger().Error("%s File: %s, no open handle.", kMethod, m_name.c_str());
    if (!m_file.Size(size)) {
        std::string text;
        return Logger().Error("%s: File: %s: Unable to get file size. GetFileInformationByHandle failed: %s", kMethod,
                              m_name.c_str(), ErrorOf(platform::GetLastError(), text));
    }
    if (Verbose()) {
        Logger().Info("%s: File: %s: Size: %llu", kMethod, m_name.c_str(), static_cast<unsigned long long>(size));
    }
    return true;
}

std::string File64::Describe(uint64_t start, uint64_t length) const {
    return "File: " + m_name + " Pos: " + std::to_string(start) + " Length: " + std::to_string(length);
}

bool File64::Internal_LockRegion(FILELOCKMODE mode, FILELOCKTYPE type, uint64_t start, uint64_t length,
                                 bool& wouldBlock) {
    static const char* const kMethod = "File64::Internal_LockRegion";
    // A false result has two meanings, told apart by wouldBlock: true means the range is held by
    // another owner, false means the lock call failed or no file is open.
    wouldBlock = false;
    const std::string description = Describe(start, length);
    if (!m_file.IsOpen()) return Logger().Error("%s %s. No open handle.", kMethod, description.c_str());
    const bool blocking = mode == FILELOCKMODE_BLOCKING;
    const bool exclusive = type == FILELOCKTYPE_EXCLUSIVE;
    if (Verbose()) {
        Logger().Info("Lock region. %s Mode: %s Type: %s", description.c_str(), blocking ? "Blocking" : "NonBlocking",
                      exclusive ? "WriteOnly(exclusive)" : "SharedRead");
    }
    switch (m_locks.Lock(m_file.Descriptor(), start, length, exclusive, blocking)) {
    case platform::FileRegionLocks::Result::kLocked:
        return true;
    case platform::FileRegionLocks::Result::kWouldBlock:
        wouldBlock = true;
        return false;
    case platform::FileRegionLocks::Result::kFailed:
        break;
    }
    std::string text;
    // The system error is turned into text at once, before other calls can change it; both
    // messages below use it.
    ErrorOf(platform::GetLastError(), text);
    if (!blocking) {
        return Logger().Error(
            "%s %s: When trying to lock fileregion(nonblocking), unable to set lock. LockFileEx failed: %s.", kMethod,
            description.c_str(), text.c_str());
    }
    return Logger().Error("%s %s: When trying to lock fileregion, unable to set lock. LockFileEx failed: %s.", kMethod,
                          description.c_str(), text.c_str());
}

bool File64::Internal_UnlockRegion(uint64_t start, uint64_t length) {
    const std::string description = Describe(start, length);
    if (!m_file.IsOpen()) return Logger().Error("Unlock: %s. No open handle.", description.c_str());
    if (Verbose()) Logger().Info("Unlock region. %s.", description.c_str());
    // Start and length must be those of an earlier lock; a part of a locked range cannot be
    // released by itself.
    if (!m_locks.Unlock(m_file.Descriptor(), start, length)) {
        std::string text;
        return Logger().Error(
            "Unlock region. %s: When trying to unlock fileregion, unable to unlock. UnlockFileEx failed: %s",
            description.c_str(), ErrorOf(platform::GetLastError(), text));
    }
    return true;
}

bool File64::LockRegionBlockingShared(uint64_t start, uint64_t length) {
    // A blocking request waits for the range, so the flag is only a placeholder for the shared
    // helper and is not handed to the caller.
    bool wouldBlock = false;
    return Internal_LockRegion(FILELOCKMODE_BLOCKING, FILELOCKTYPE_SHARED, start, length, wouldBlock);
}

// ~start is 2^64 - 1 - start, so start + length is exactly 2^64 - 1 and cannot wrap round. For
// start 100 the length is 2^64 - 101.
bool File64::LockRegionBlockingShared_ToEndOfFile(uint64_t start) { return LockRegionBlockingShared(start, ~start); }

bool File64::LockRegionBlockingExclusive(uint64_t start, uint64_t length) {
    bool wouldBlock = false;
    return Internal_LockRegion(FILELOCKMODE_BLOCKING, FILELOCKTYPE_EXCLUSIVE, start, length, wouldBlock);
}

bool File64::LockRegionBlockingExclusive_ToEndOfFile(uint64_t start) {
    return LockRegionBlockingExclusive(start, ~start);
}

bool File64::LockRegionNonBlockingShared(uint64_t start, uint64_t length, bool& wouldBlock) {
    return Internal_LockRegion(FILELOCKMODE_NONBLOCKING, FILELOCKTYPE_SHARED, start, length, wouldBlock);
}

bool File64::LockRegionNonBlockingShared_ToEndOfFile(uint64_t start, bool& wouldBlock) {
    return LockRegionNonBlockingShared(start, ~start, wouldBlock);
}

bool File64::LockRegionNonBlockingExclusive(uint64_t start, uint64_t length, bool& wouldBlock) {
    return Internal_LockRegion(FILELOCKMODE_NONBLOCKING, FILELOCKTYPE_EXCLUSIVE, start, length, wouldBlock);
}

bool File64::LockRegionNonBlockingExclusive_ToEndOfFile(uint64_t start, bool& wouldBlock) {
    return LockRegionNonBlockingExclusive(start, ~start, wouldBlock);
}

bool File64::UnlockRegion(uint64_t start, uint64_t length) { return Internal_UnlockRegion(start, length); }

// Computes the same length as the locking forms do, so only start has to be remembered between
// lock and unlock.
bool File64::UnlockRegion_ToEndOfFile(uint64_t start) { return Internal_UnlockRegion(start, ~start); }
