#pragma once
// What a program may leave behind when it ends: processes that still run
// and folders it made, as the system shows them (/proc and the folder).
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace leftovers {

// The processes that still run (not those that ended and wait to be
// reaped) whose command line holds text, or whose process group is group
// (with group above 0).
inline std::vector<pid_t> LiveProcesses(const std::string& text, pid_t group = 0) {
    std::vector<pid_t> found;
    std::error_code failed;
    for (std::filesystem::directory_iterator entry("/proc", failed), end; !failed && entry != end;
         entry.increment(failed)) {
        const std::string name = entry->path().filename().string();
        char* rest = nullptr;
        const long pid = std::strtol(name.c_str(), &rest, 10);
        if (pid <= 0 || *rest) continue;
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string stat = testenv::ReadFile(proc + "/stat");
        const size_t close = stat.rfind(')');
        char state = 0;
        long parent = 0, pgrp = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) != 3 ||
            state == 'Z' || state == 'X')
            continue;
        std::string command = testenv::ReadFile(proc + "/cmdline");
        for (char& c : command) c = c == '\0' ? ' ' : c;
        if ((!text.empty() && command.find(text) != std::string::npos) || (group > 0 && pgrp == group))
            found.push_back(static_cast<pid_t>(pid));
    }
    return found;
}

// The entries of folder whose names start with prefix.
inline std::vector<std::string> Entries(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code failed;
    for (std::filesystem::directory_iterator entry(folder, failed), end; !failed && entry != end;
         entry.increment(failed)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
    }
    return found;
}

}  // namespace leftovers
