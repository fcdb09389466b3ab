#include "platform/folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform {
namespace {

// Equal but for the case of ASCII letters (as strcasecmp in the C locale:
// the other bytes of UTF-8 names have no case here).
bool EqualNoCase(const char* entry, const std::string& name) {
    for (const char c : name) {
        const unsigned char a = static_cast<unsigned char>(*entry++);
        const unsigned char b = static_cast<unsigned char>(c);
        if (a == 0) return false;
        if (a == b) continue;
        if ((a | 0x20u) != (b | 0x20u) || (a | 0x20u) < 'a' || (a | 0x20u) > 'z') return false;
    }
    return *entry == '\0';
}

// Calls take with each name of the open folder fd from its start, "." and
// ".." included. Reads the entries in pieces into the stack, without a
// directory stream on the heap: the logging switch is looked for this way
// at every library start. false (last error set) when they cannot be read.
template <typename Take>
bool ReadNames(int fd, Take take) {
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        SaveErrno();
        return false;
    }
    alignas(dirent64) char entries[4096];
    ssize_t n;
    while ((n = ::getdents64(fd, entries, sizeof entries)) > 0) {
        for (ssize_t pos = 0; pos < n;) {
            const dirent64* e = reinterpret_cast<const dirent64*>(entries + pos);
            pos += e->d_reclen;
            take(e->d_name);
        }
    }
    if (n == 0) return true;
    SaveErrno();
    return false;
}

// Whether name is one component of a path, which stays in its folder.
bool IsComponent(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        SetLastError(EINVAL);
        return false;
    }
    return true;
}

// A call's result as the layer gives it: false with the last error set.
bool Done(int rc) {
    if (rc == 0) return true;
    SaveErrno();
    return false;
}

}  // namespace

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        path_ = std::move(other.path_);
    }
    return *this;
}

Folder Folder::Open(const std::string& path) {
    return Folder(OpenFd(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY), path);
}

bool Folder::RealPath(std::string& real) const {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link, buffer, sizeof buffer);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer || buffer[0] != '/') {
        if (n >= 0)
            SetLastError(ENAMETOOLONG);
        else
            SaveErrno();
        real.clear();
        return false;
    }
    real.assign(buffer, static_cast<size_t>(n));
    return true;
}

std::string Folder::Resolve(const std::string& name) const {
    if (!IsComponent(name)) return std::string();
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    const std::string found = FindNoCase(name);
    return found.empty() ? name : found;
}

std::string Folder::FindNoCase(const std::string& name) const {
    std::string first;
    ReadNames(fd_, [&](const char* entry) {
        if (EqualNoCase(entry, name) && (first.empty() || first.compare(entry) > 0)) first = entry;
    });
    return first;
}

bool Folder::List(std::vector<std::string>& names) const {
    names.clear();
    return ReadNames(fd_, [&](const char* entry) {
        if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0) names.emplace_back(entry);
    });
}

bool Folder::RenameOver(const std::string& from, const std::string& to) const {
    const std::string source = Resolve(from);
    const std::string target = Resolve(to);
    return !source.empty() && !target.empty() && Done(::renameat(fd_, source.c_str(), fd_, target.c_str()));
}

bool Folder::Remove(const std::string& name) const {
    const std::string resolved = Resolve(name);
    return !resolved.empty() && Done(::unlinkat(fd_, resolved.c_str(), 0));
}

bool Folder::MakeHardLink(const std::string& existing, const std::string& newName) const {
    const std::string source = Resolve(existing);
    const std::string target = Resolve(newName);
    return !source.empty() && !target.empty() && Done(::linkat(fd_, source.c_str(), fd_, target.c_str(), 0));
}

bool Folder::Sync() const { return Done(::fsync(fd_)); }

bool Folder::SyncFileSystem() const { return Done(::syncfs(fd_)); }

}  // namespace platform
