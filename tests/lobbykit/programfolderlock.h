// Tests that put a stand-in under a fixed name in the program folder (the
// player-message window's library, the viewdock host) hold this lock while
// they run: CTest runs tests in parallel processes, and one test's stand-in
// must not be replaced or removed under another.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/dynlib.h"

class ProgramFolderLock {
public:
    void Acquire() {
        const std::string path = platform::ProgramFolder() + "/lobbykit-standins.lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    void Release() {
        if (fd_ < 0) return;
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
    ~ProgramFolderLock() { Release(); }

private:
    int fd_ = -1;
};
