#pragma once
// One database file held exclusively for the time of one operation: opened
// for reading and writing, created when missing, never truncated, written
// through to the disk. While another holder has it, the open waits in 50 ms
// steps. A holder may replace the file under its name (a conversion); a
// waiter then finds that the name names another file and opens again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "db/export.h"

namespace db {

class DB_API DbFile {
public:
    DbFile() = default;
    DbFile(DbFile&&) = default;
    DbFile& operator=(DbFile&&) = default;

    // False (the system's error kept) when the file cannot be opened.
    bool Open(const std::string& name);
    bool IsOpen() const { return file_.IsOpen(); }
    bool Close() { return file_.Close(); }

    // Reads up to n bytes at offset; got says how many came (0 at the end).
    bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t& got);
    // Writes n bytes at offset; written says how many went out.
    bool WriteAt(uint64_t offset, const void* buffer, size_t n, size_t& written);
    bool Size(uint64_t& size) const { return file_.Size(size); }
    // Cuts the file back to size: undoes a failed or partial append.
    bool Truncate(uint64_t size) { return file_.Truncate(size); }

    // Copies the held file into a new file copyName (0600), saved whole
    // (platform::SaveFileWhole); a file that already has that name is kept
    // as it is. False when the copy cannot be made whole (no partial copy
    // stays, also where the copy is killed half way).
    bool KeepCopy(const std::string& copyName);

    // Saves content whole (platform::SaveFileWhole: a hidden file beside
    // name, held exclusively from its making, put on the disk and renamed
    // over name); this object then holds the new file. False leaves the old
    // one.
    bool ReplaceContent(const std::string& name, const std::string& content);

private:
    platform::File file_;
};

} // namespace db
