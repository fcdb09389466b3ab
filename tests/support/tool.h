#pragma once
// Runs a reference tool of the machine (md5sum, base64, openssl, ...) with
// an argument vector (no shell), feeding it input and returning its output.
#include <string>
#include <vector>

namespace testenv {

struct ToolResult {
    bool started = false;
    int exitCode = -1;
    std::string out;
};

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input = std::string());

// Whether a program is on the PATH.
bool HaveTool(const std::string& name);

} // namespace testenv
