#pragma once
// Module-list fixtures: "File" entries of a server map whose packed form is
// a plain copy ("rpk") of the file under name + ".rpk".
#include <string>

#include "tests/support/testenv.h"

namespace testenv {

struct ServerFile {
    std::string name;
    std::string content;
};

inline std::string FileLine(const ServerFile& f) {
    const std::string crc = std::to_string(Crc32(f.content)), size = std::to_string(f.content.size());
    return "File = TRUE, " + f.name + ", TRUE, " + crc + ", TRUE, " + size + ", TRUE, " + f.name + ".rpk, TRUE, " +
           crc + ", TRUE, " + size + "\n";
}

} // namespace testenv
