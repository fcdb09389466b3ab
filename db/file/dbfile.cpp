#include "db/file/dbfile.h"

#include <cerrno>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/filelock.h"
#include "platform/fileidentity.h"

namespace db {
namespace {

constexpr unsigned kOpenFlags = platform::File::kCreate | platform::File::kWriteThrough;
constexpr uint32_t kRetryMs = 50;

} // namespace

bool DbFile::Open(const std::string& name) {
    for (;;) {
        platform::File file = platform::File::Open(name, platform::File::kReadWrite, kOpenFlags, 0600);
        if (!file.IsOpen()) return false;
        while (!platform::TakeShareLock(file.Descriptor(), true)) {
            if (platform::GetLastError() != EWOULDBLOCK) return false;
            platform::Sleep(kRetryMs);
        }
        // The holder before us may have replaced the file under its name.
        if (platform::PathNamesOpenFile(name, file.Descriptor())) {
            file_ = std::move(file);
            return true;
        }
        if (platform::GetLastError() != 0 && platform::GetLastError() != ENOENT) return false;
    }
}

bool DbFile::ReadAt(uint64_t offset, void* buffer, size_t n, size_t& got) {
    got = 0;
    return file_.Seek(static_cast<int64_t>(offset), platform::File::Whence::kStart) && file_.ReadAll(buffer, n, got);
}

bool DbFile::WriteAt(uint64_t offset, const void* buffer, size_t n, size_t& written) {
    written = 0;
    return file_.Seek(static_cast<int64_t>(offset), platform::File::Whence::kStart) &&
           file_.WriteAll(buffer, n, &written);
}

bool DbFile::KeepCopy(const std::string& copyName) {
    uint64_t size = 0;
    if (!file_.Size(size)) return false;
    std::string content(static_cast<size_t>(size), '\0');
    size_t got = 0;
    if (!ReadAt(0, content.data(), content.size(), got)) return false;
    if (got != content.size()) {
        platform::SetLastError(EIO);
        return false;
    }
    // Made whole under its name or not at all: a kill half way leaves no
    // cut copy that a later conversion would take for the kept one.
    platform::WholeFileOptions once;
    once.exactMode = 0600;
    once.keepExisting = true;
    return platform::SaveFileWhole(
               copyName, [&](platform::File& copy) { return copy.WriteAll(content.data(), content.size()); }, once) ||
           platform::GetLastError() == EEXIST;
}

bool DbFile::ReplaceContent(const std::string& name, const std::string& content) {
    platform::File replaced;
    platform::WholeFileOptions whole;
    whole.exactMode = 0600;
    // Held from before it gets the name, so nobody can take it in between.
    whole.keepOpen = &replaced;
    if (!platform::SaveFileWhole(
            name, [&](platform::File& file) { return file.WriteAll(content.data(), content.size()); }, whole)) {
        return false;
    }
    file_ = std::move(replaced);  // closing the old file lets its waiters see the new one
    return true;
}

} // namespace db
