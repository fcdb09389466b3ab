/*
 * Keeps a process-wide set of normalised file names behind one mutex; a name's presence is the
 * whole record, and it ends with the process.
 */
#include "common/update/fetchedfiles.h"

#include <mutex>
#include <set>

namespace {

std::mutex g_lock;

// Callers hold g_lock for as long as they use the returned set.
std::set<std::string>& Fetched() {
    static std::set<std::string> files;
    return files;
}

// "C:\Kit" with "a\b.zip" gives "C:/Kit/a/b.zip". Letter case is kept, so callers must spell a
// file alike each time.
std::string Key(const std::string& folder, const std::string& path) {
    std::string key = folder.empty() ? path : folder + "/" + path;
    for (char& c : key) {
        if (c == '\\') c = '/';
    }
    return key;
}

}  // namespace

void NoteFetch(const std::string& folder, const std::string& path, bool verifiedSitesOnly) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (verifiedSitesOnly) {
        Fetched().insert(Key(folder, path));
    } else {
        // Without the erase, an entry from an earlier verified fetch would still vouch for the new
        // bytes.
        Fetched().erase(Key(folder, path));
    }
}

bool FetchedOverHttps(const std::string& folder, const std::string& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    return Fetched().count(Key(folder, path)) != 0;
}

void ForgetFetch(const std::string& folder, const std::string& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    Fetched().erase(Key(folder, path));
}
