#include "platform/fileidentity.h"

#include <sys/stat.h>

#include <cstdio>
#include <unistd.h>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform {

bool RenameOver(const std::string& from, const std::string& to) {
    if (std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

bool PathNamesOpenFile(const std::string& path, int fd) {
    struct stat open {}, named {};
    if (fstat(fd, &open) != 0 || stat(ResolvePath(path).c_str(), &named) != 0) {
        SaveErrno();
        return false;
    }
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool RemoveFile(const std::string& path) {
    if (unlink(ResolvePath(path).c_str()) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

} // namespace platform
