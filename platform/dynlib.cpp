/*
 * Turns a library name into candidate .so paths, loads the first that works and looks up symbols
 * in it. LoadLibrary walks the list from LibraryFileNames, which places relative names below
 * ProgramFolder. Failures leave an errno value in the last-error slot, while the loader's own text
 * goes to the debug output.
 */
#include "platform/dynlib.h"

#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include "platform/debugout.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace platform {

namespace {

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

void DebugDlError(const char* what) {
    // dlerror hands out a pending message once and clears it; null means that there is nothing to
    // report.
    const char* text = ::dlerror();
    if (!text) return;
    std::string line = std::string(what) + ": " + text + "\n";
    OutputDebugString(line.c_str());
}

} // namespace

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    // readlink does not terminate the text, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> LibraryFileNames(const std::string& name) {
    std::string path = NormalizePath(name);
    if (path.empty()) return {};
    std::string folder;
    std::string file = path;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        folder = path.substr(0, slash);
        file = path.substr(slash + 1);
    }
    if (file.empty()) return {};
    // For a program in /opt/app, "plugins/foo.dll" gives "/opt/app/plugins/libfoo.so" and then
    // "/opt/app/plugins/foo.so".
    if (!IsAbsolutePath(path)) {
        std::string program = ProgramFolder();
        folder = folder.empty() ? program : program + "/" + folder;
    } else if (folder.empty()) {
        // An absolute path whose only slash is the first one leaves folder empty; without this,
        // back() below would be called on an empty string.
        folder = "/";
    }
    if (folder.back() != '/') folder += '/';
    // Only a .dll ending is cut, in any letter case; other endings stay part of the name.
    if (EndsWithNoCase(file, ".dll")) file.resize(file.size() - 4);
    return {folder + "lib" + file + ".so", folder + file + ".so"};
}

void* LoadLibrary(const std::string& name) {
    bool found = false;
    for (const std::string& candidate : LibraryFileNames(name)) {
        std::string resolved = ResolvePath(candidate);
        // Skipping missing files keeps found exact: it separates ENOENT from ELIBBAD when no
        // candidate loads.
        if (!PathExists(resolved)) continue;
        found = true;
        // RTLD_NOW makes unresolved functions fail here rather than at their first call;
        // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
        if (void* handle = ::dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        DebugDlError("LoadLibrary");
    }
    SetLastError(found ? ELIBBAD : ENOENT);
    return nullptr;
}

bool FreeLibrary(void* handle) {
    if (handle && ::dlclose(handle) == 0) return true;
    DebugDlError("FreeLibrary");
    SetLastError(EINVAL);
    return false;
}

void* GetProcAddress(void* handle, const char* name) {
    if (!handle || !name) {
        SetLastError(EINVAL);
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle, name);
    if (!address) {
        DebugDlError("GetProcAddress");
        SetLastError(ENOSYS);
    }
    return address;
}

} // namespace platform
