#pragma once
// What the installer's page tests read back from the GUI test bench: the
// published messages of one name and the log's lines.
#include <string>
#include <vector>

namespace pagetest {

// The published lines ("name arguments...") of messages of that name.
inline std::vector<std::string> Named(const std::vector<std::string>& published, const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& line : published) {
        if (line.substr(0, line.find(' ')) == name) out.push_back(line);
    }
    return out;
}

// Whether the log holds the whole line of that module at that level.
inline bool HasLine(const std::string& log, const std::string& context, const std::string& level,
                    const std::string& line) {
    return log.find(context + " - " + level + " " + line + "\n") != std::string::npos;
}

}  // namespace pagetest
