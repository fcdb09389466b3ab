#pragma once
// Large files on system handles: 64-bit positions and sizes and byte-range
// locks, for files that several processes share (one appends while another
// reads). File64Base adds two composite operations built on the locking and
// positioning of the derived class: an exclusive write at the current
// position and an exclusive append. Every failure is logged on
// "system.file64" and returned as false. One object is used by one thread.
//
// On this system the region locks are advisory (reads and writes are not
// stopped by them), an exclusive lock needs a file open for writing and a
// shared one a file open for reading.
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/filelock.h"
#include "basekit/export.h"

enum SEEKMODE : int { XFILESEEK_START = 1, XFILESEEK_CURRENT = 2, XFILESEEK_END = 3 };
enum FILELOCKMODE { FILELOCKMODE_BLOCKING = 1, FILELOCKMODE_NONBLOCKING = 2 };
enum FILELOCKTYPE { FILELOCKTYPE_EXCLUSIVE = 1, FILELOCKTYPE_SHARED = 2 };

class BASEKIT_API File64Base {
public:
    // Open flags; 0 stands for 9 (read and write, shared).
    static constexpr long kReadWrite = 1;
    static constexpr long kRead = 2;   // ignored with kReadWrite
    static constexpr long kWrite = 4;  // ignored with kReadWrite
    static constexpr long kNoSharing = 16;  // no other opener while open
    static constexpr long kTruncate = 32;   // an existing file is emptied
    static constexpr long kRandomAccess = 64;
    static constexpr long kSequentialScan = 128;

    explicit File64Base(const char* name) : m_name(name ? name : "") {}
    virtual ~File64Base() = default;
    File64Base(const File64Base&) = delete;
    File64Base& operator=(const File64Base&) = delete;

    virtual bool PreOpen(long& flags) = 0;
    // Opens an existing file, creates a new one (failing when it exists), or
    // either.
    virtual bool Open(long flags) = 0;
    virtual bool Create(long flags) = 0;
    virtual bool CreateOrOpen(long flags) = 0;
    virtual bool Close() = 0;
    // Exactly n bytes; endOfFile is set when none were left.
    virtual bool ReadBuffer(char* buffer, unsigned long n, bool& endOfFile) = 0;
    virtual bool WriteBuffer(char* buffer, unsigned long n) = 0;
    // Writes at the current position while holding an exclusive lock from
    // there to the largest offset.
    virtual bool ExclusiveWriteBuffer(char* buffer, unsigned long n);
    // Writes at the end of the file while holding an exclusive lock from
    // there to the largest offset, so appenders never mix their records.
    virtual bool ExclusiveAppend(char* buffer, unsigned long n);
    virtual bool SetFilePosition(uint64_t offset, uint64_t& newPosition, SEEKMODE mode) = 0;
    virtual bool GetFilePosition(uint64_t& position) = 0;
    virtual bool GetSize(uint64_t& size) = 0;
    // The _ToEndOfFile forms lock from start up to the largest 64-bit offset
    // (length ~start), so data appended later is covered.
    virtual bool LockRegionBlockingShared(uint64_t start, uint64_t length) = 0;
    virtual bool LockRegionBlockingShared_ToEndOfFile(uint64_t start) = 0;
    virtual bool LockRegionBlockingExclusive(uint64_t start, uint64_t length) = 0;
    virtual bool LockRegionBlockingExclusive_ToEndOfFile(uint64_t start) = 0;
    // wouldBlock: another owner holds a conflicting lock (no log line then).
    virtual bool LockRegionNonBlockingShared(uint64_t start, uint64_t length, bool& wouldBlock) = 0;
    virtual bool LockRegionNonBlockingShared_ToEndOfFile(uint64_t start, bool& wouldBlock) = 0;
    virtual bool LockRegionNonBlockingExclusive(uint64_t start, uint64_t length, bool& wouldBlock) = 0;
    virtual bool LockRegionNonBlockingExclusive_ToEndOfFile(uint64_t start, bool& wouldBlock) = 0;
    // Releases exactly a range locked with the same start and length.
    virtual bool UnlockRegion(uint64_t start, uint64_t length) = 0;
    virtual bool UnlockRegion_ToEndOfFile(uint64_t start) = 0;

    void GetName(std::string& name) const { name = m_name; }
    // 1: every read, write, seek, size query and lock is logged.
    void SetVerbose(long verbose) { m_verbose = static_cast<int32_t>(verbose); }

protected:
    bool Verbose() const { return m_verbose == 1; }

    std::string m_name;
    int32_t m_verbose = 0;
};

class BASEKIT_API File64 : public File64Base {
public:
    explicit File64(const char* name);
    ~File64() override;

    bool PreOpen(long& flags) override;
    bool Open(long flags) override;
    bool Create(long flags) override;
    bool CreateOrOpen(long flags) override;
    bool Close() override;
    bool ReadBuffer(char* buffer, unsigned long n, bool& endOfFile) override;
    bool WriteBuffer(char* buffer, unsigned long n) override;
    bool SetFilePosition(uint64_t offset, uint64_t& newPosition, SEEKMODE mode) override;
    bool GetFilePosition(uint64_t& position) override;
    bool GetSize(uint64_t& size) override;
    bool LockRegionBlockingShared(uint64_t start, uint64_t length) override;
    bool LockRegionBlockingShared_ToEndOfFile(uint64_t start) override;
    bool LockRegionBlockingExclusive(uint64_t start, uint64_t length) override;
    bool LockRegionBlockingExclusive_ToEndOfFile(uint64_t start) override;
    bool LockRegionNonBlockingShared(uint64_t start, uint64_t length, bool& wouldBlock) override;
    bool LockRegionNonBlockingShared_ToEndOfFile(uint64_t start, bool& wouldBlock) override;
    bool LockRegionNonBlockingExclusive(uint64_t start, uint64_t length, bool& wouldBlock) override;
    bool LockRegionNonBlockingExclusive_ToEndOfFile(uint64_t start, bool& wouldBlock) override;
    bool UnlockRegion(uint64_t start, uint64_t length) override;
    bool UnlockRegion_ToEndOfFile(uint64_t start) override;

private:
    enum Disposition { kOpenExisting, kCreateNew, kOpenAlways };
    bool OpenAs(long flags, Disposition disposition);
    bool Internal_LockRegion(FILELOCKMODE mode, FILELOCKTYPE type, uint64_t start, uint64_t length,
                             bool& wouldBlock);
    bool Internal_UnlockRegion(uint64_t start, uint64_t length);
    std::string Describe(uint64_t start, uint64_t length) const;

    platform::File m_file;
    platform::FileRegionLocks m_locks;
};
