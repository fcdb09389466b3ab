#pragma once
// An installation folder as releases of the casino leave it: which whole
// release it holds, if any. A release is the content of each of its files;
// a file it lacks is absent. Anything else in the folder (a kept previous
// file, a pending file, a journal) means it holds no release.
#include <filesystem>
#include <map>
#include <set>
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

// The name of the release that the files are, whole; else a list of what
// is not a release's.
inline std::string ReleaseOf(const std::map<std::string, std::string>& files, const std::vector<Release>& releases) {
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

// The release that the folder holds whole.
inline std::string ReleaseHeld(const std::string& folder, const std::vector<Release>& releases) {
    return ReleaseOf(FilesBelow(folder), releases);
}

// The release that the folder holds whole, as far as the paths go (a
// folder with more files than an update touches).
inline std::string ReleaseHeldAmong(const std::string& folder, const std::vector<Release>& releases,
                                    const std::set<std::string>& paths) {
    std::map<std::string, std::string> files;
    for (const std::string& path : paths) {
        if (std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + path))) {
            files[path] = ReadFile(folder + "/" + path);
        }
    }
    return ReleaseOf(files, releases);
}

// Writes a file of a release, a program (a script or an ELF file) runnable.
inline void WriteReleaseFile(const std::string& path, const std::string& content) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, content);
    if (content.compare(0, 2, "#!") == 0 || content.compare(0, 4,
                                                            "\x7f"
                                                            "ELF") == 0) {
        fs::permissions(path, fs::perms::owner_all);
    }
}

// The folder holding the release installed, and the files of next that
// differ from it pending (under their names + "_"), as the client leaves
// them for the updater.
inline void LayUpdate(const std::string& folder, const Release& installed, const Release& next) {
    for (const auto& file : installed.files) WriteReleaseFile(folder + "/" + file.first, file.second);
    for (const auto& file : next.files) {
        const auto old = installed.files.find(file.first);
        if (old == installed.files.end() || old->second != file.second) {
            WriteReleaseFile(folder + "/" + file.first + "_", file.second);
        }
    }
}

// The releases held one after another, each run of one release once:
// "B A B" for B at first, then A, then B again.
inline std::string Runs(const std::vector<std::string>& held) {
    std::string runs;
    for (size_t i = 0; i < held.size(); ++i) {
        if (i == 0 || held[i] != held[i - 1]) runs += (runs.empty() ? "" : " ") + held[i];
    }
    return runs;
}

}  // namespace testenv
