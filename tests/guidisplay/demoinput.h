#pragma once
// The demos' command input: whole lines from standard input, read without
// blocking between frames.
#include <poll.h>
#include <unistd.h>

#include <string>

namespace demo {

// One line from standard input when one is there (waiting up to waitMs
// for its first byte); "quit" once the input is closed.
inline bool ReadLine(std::string& pending, std::string& line, int waitMs = 0) {
    struct pollfd p{0, POLLIN, 0};
    for (int wait = waitMs; poll(&p, 1, wait) == 1; wait = 0) {
        char c = 0;
        if (read(0, &c, 1) != 1) {
            line = "quit";
            return true;
        }
        if (c == '\n') {
            line.swap(pending);
            pending.clear();
            return true;
        }
        pending += c;
    }
    return false;
}

} // namespace demo
