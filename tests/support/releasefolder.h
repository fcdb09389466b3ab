#pragma once
// An installation folder as releases of the casino leave it: which whole
// release it holds, if any. A release is the content of each of its files;
// a file it lacks is absent. Anything else in the folder (a kept previous
// file, a pending file, a journal) means it holds no release.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace testenv {

struct Release {
    std::string name;
    std::map<std::string, std::string> files;  // path in the folder, content
};

// Every file below folder (links as files), by its path relative to it.
inline std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_directory()) continue;
        files[entry.path().lexically_relative(folder).string()] = ReadFile(entry.path().string());
    }
    return files;
}

// The name of the release that the folder holds whole, leaving out the
// paths ignored; else a list of what is not a release's.
inline std::string ReleaseHeld(const std::string& folder, const std::vector<Release>& releases,
                               const std::vector<std::string>& ignored = {}) {
    std::map<std::string, std::string> files = FilesBelow(folder);
    for (const std::string& path : ignored) files.erase(path);
    for (const Release& release : releases) {
        if (files == release.files) return release.name;
    }
    std::string held = "no release:";
    for (const auto& file : files) {
        std::string from;
        for (const Release& release : releases) {
            const auto found = release.files.find(file.first);
            if (found != release.files.end() && found->second == file.second) from += " " + release.name;
        }
        held += "\n  " + file.first + (from.empty() ? " (of none)" : " (of" + from + ")");
    }
    return held;
}

}  // namespace testenv
