/*
 * Finds a font file by trying places in a fixed order and stopping at the first candidate taken.
 * FindFontFile tries the name itself, then the folders from the environment with the name's own
 * subfolders, then searches below the system folders by bare file name. The folder lists are built
 * anew from the environment on each search that gets past the name as given.
 */
#include "platform/fontfiles.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file.h"
#include "platform/fs.h"

namespace platform {
namespace {

bool IsRegularFile(const std::string& path) {
    FileStatus status;
    return StatPath(path, status) && status.regular;
}

}  // namespace

FontFolders GetFontFolders() {
    FontFolders folders;
    if (const char* dirs = std::getenv("BASEKIT_FONT_DIRS")) {
        const std::string all = dirs;
        // Empty parts are skipped: "a::b" gives "a" and "b". After the last part start is one past
        // the size, which ends the loop.
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            if (end > start) folders.own.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    std::vector<std::string> candidates = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An empty variable counts as unset. XDG_DATA_HOME replaces only ~/.local/share; ~/.fonts is a
    // candidate either way.
    if (dataHome && *dataHome) {
        candidates.push_back(std::string(dataHome) + "/fonts");
    } else if (home && *home) {
        candidates.push_back(std::string(home) + "/.local/share/fonts");
    }
    if (home && *home) candidates.push_back(std::string(home) + "/.fonts");
    for (const std::string& candidate : candidates) {
        if (IsDirectory(candidate)) folders.system.push_back(candidate);
    }
    return folders;
}

std::string FindFileBelow(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::string best;
    std::error_code failed;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, failed), end;
    for (; !failed && it != end; it.increment(failed)) {
        // Entries directly in folder have depth 0, so depth 8 is a file eight folders down. Deeper
        // entries are passed over and not descended into.
        if (it.depth() > 8) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string file = it->path().filename().string();
        if (file.size() == name.size() && ::strcasecmp(file.c_str(), name.c_str()) == 0 &&
            it->is_regular_file(failed)) {
            const std::string path = it->path().string();
            // The iterator gives entries in no set order; keeping the smallest path makes the
            // result repeatable.
            if (best.empty() || path < best) best = path;
        }
    }
    return best;
}

std::string FindFontFile(const std::string& name, const std::function<bool(const std::string& path)>& accept) {
    if (name.empty()) return "";
    const auto taken = [&accept](const std::string& path) {
        return accept ? accept(path) : IsRegularFile(path);
    };
    const std::string given = ResolvePath(name);
    if (taken(given)) return given;
    const FontFolders folders = GetFontFolders();
    const std::string normal = NormalizePath(name);
    for (const std::string& folder : folders.own) {
        const std::string path = ResolvePath(folder + "/" + normal);
        if (taken(path)) return path;
    }
    // Needs the normalized name, so that "Fonts\Arial.ttf" gives "Arial.ttf". Without a slash,
    // rfind gives npos, and adding 1 wraps to 0: the whole name. A name ending in a slash leaves
    // nothing to search for.
    const std::string file = normal.substr(normal.rfind('/') + 1);
    for (size_t i = 0; !file.empty() && i < folders.system.size(); ++i) {
        // Each system folder offers one candidate; when accept refuses it, the search moves on to
        // the next folder.
        const std::string path = FindFileBelow(folders.system[i], file);
        if (!path.empty() && taken(path)) return path;
    }
    return "";
}

}  // namespace platform
