#pragma once
// The foundation's file class: a C library stream behind an abstract
// interface, with typed reads and writes in a chosen byte order and a
// bounds window that makes a region of a file look like a whole file.
// Failures are reported only through results (1/true success, 0/false
// failure); an open stream stays open after a failed operation. Writes are
// buffered: a save is whole only when Close succeeded too.
#include <cstdint>
#include <cstdio>
#include <string>

#include "basekit/foundation/logging/log.h"  // ZR_LOG_PRINTF
#include "basekit/export.h"

class BASEKIT_API CFileBase {
public:
    virtual ~CFileBase() = default;
    virtual bool Open(const char* path, long flags) = 0;
    virtual long SetFileBounds(unsigned long start, unsigned long length) = 0;
    virtual long Read(void* buffer, unsigned long size) = 0;
    virtual long Write(const void* buffer, unsigned long size) = 0;
    virtual long IsEndOfFile() = 0;
    virtual long ReadByte(signed char* value) = 0;
    virtual long WriteByte(signed char value) = 0;
    virtual long ReadWord(short* value) = 0;
    virtual long WriteWord(short value) = 0;
    virtual long ReadLong(long* value) = 0;
    virtual long WriteLong(long value) = 0;
    virtual long ReadFloat(float* value) = 0;
    virtual long WriteFloat(float value) = 0;
    virtual long ReadDouble(double* value) = 0;
    virtual long WriteDouble(double value) = 0;
    virtual long Seek(long offset, short flags) = 0;
    virtual long GetPos(unsigned long* pos, long flags) = 0;
    virtual long GetSize(unsigned long* size) = 0;
    virtual long ReadString(char* buffer, long size) = 0;
    virtual long Print(const char* format, ...) ZR_LOG_PRINTF(2, 3) = 0;
    virtual bool Close() = 0;
};

class BASEKIT_API CFile : public CFileBase {
public:
    // Open flags: the access mode is that of the first present in this order.
    static constexpr long kRead = 1;     // "rb"
    static constexpr long kWrite = 2;    // "wb"
    static constexpr long kUpdate = 4;   // "rb+"
    static constexpr long kAppend = 8;   // "a+"
    static constexpr long kLittleEndian = 32;    // typed values are stored little-endian (the default)
    static constexpr long kBigEndian = 64;       // typed values are stored big-endian
    static constexpr long kCreateFolders = 0x100;  // a failed writing open creates the folders and retries
    // Seek flags (only the low byte counts): from the window start, from the
    // current position, from the window end; kAbsolute with kFromStart or
    // kFromEnd ignores the window. Without any of the three the offset is absolute.
    static constexpr short kFromStart = 1;
    static constexpr short kFromCurrent = 2;
    static constexpr short kFromEnd = 4;
    static constexpr short kAbsolute = 0x80;

    CFile();
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the path as given ('\' and '/' both separate; a component that
    // does not exist is matched without regard to case). Replaces a file
    // that was open only when the new one opens.
    bool Open(const char* path, long flags) override;
    long SetFileBounds(unsigned long start, unsigned long length) override;
    // Exactly size bytes, else 0.
    long Read(void* buffer, unsigned long size) override;
    long Write(const void* buffer, unsigned long size) override;
    long IsEndOfFile() override;
    long ReadByte(signed char* value) override;
    long WriteByte(signed char value) override;
    // 2, 4, 4 and 8 bytes in the byte order chosen at Open. ReadLong and
    // WriteLong move 32-bit values.
    long ReadWord(short* value) override;
    long WriteWord(short value) override;
    long ReadLong(long* value) override;
    long WriteLong(long value) override;
    long ReadFloat(float* value) override;
    long WriteFloat(float value) override;
    long ReadDouble(double* value) override;
    long WriteDouble(double value) override;
    long Seek(long offset, short flags) override;
    // The position from the window start; with kAbsolute from the file start.
    long GetPos(unsigned long* pos, long flags) override;
    // The window's length, or the file's size from the window start.
    long GetSize(unsigned long* size) override;
    // One line as fgets reads it (at most size - 1 characters, the line feed
    // kept); the length read, 0 at the end or on error.
    long ReadString(char* buffer, long size) override;
    // Writes a printf text of at most 10,000 characters; a longer one is
    // replaced by "**** STRING TO LONG ****\n".
    long Print(const char* format, ...) override ZR_LOG_PRINTF(2, 3);
    // Closes the file: false when the last buffered bytes could not be
    // written (a full disk) or an earlier read or write failed, so that a
    // caller who saves knows the file is not whole. A closed file closes
    // with true.
    bool Close() override;

private:
    // size bytes in the file's byte order.
    bool ReadValue(uint64_t& value, size_t size);
    bool WriteValue(uint64_t value, size_t size);

    FILE* stream_ = nullptr;
    std::string fileName_;  // the whole name that was opened
    bool bigEndian_ = false;  // typed values are stored big-endian
    uint32_t boundsStart_ = 0;
    uint32_t boundsLength_ = 0;  // 0: the window runs to the end of the file
};
