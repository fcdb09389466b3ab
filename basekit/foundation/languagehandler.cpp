/*
 * Finds the variant of a file for the current language and falls back to the name it was given.
 * The candidate is looked up in the virtual file manager first, then on disk. A list of installed
 * files, filled through AddInstalledFile, can spare the disk test for names it lacks. The language
 * must be set beforehand, as with none the name is returned at once.
 */
#include "basekit/foundation/languagehandler.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basekit/foundation/virtualfilemanager.h"
#include "basekit/foundation/xstring.h"
#include "platform/fs.h"

namespace {

std::string Lower(std::string text) {
    MakeLower(text);
    return text;
}

// Whether the file can be opened for reading; folders do not count.
bool FileOnDisk(const std::string& path) {
    int fd = platform::OpenFd(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

} // namespace

LanguageHandler& LanguageHandler::Instance() {
    static LanguageHandler handler;
    return handler;
}

LanguageHandler::LanguageHandler() = default;

LanguageHandler::~LanguageHandler() = default;

void LanguageHandler::SetCurrentLanguage(std::string iso) { m_languageIso = std::move(iso); }

std::string LanguageHandler::GetLanguageIso() const { return m_languageIso; }

std::string LanguageHandler::GetLanguageFilename(std::string name) {
    if (m_languageIso.empty()) return name;

    // "DE" and "Img/Logo.PNG" give "language/_de/img/logo.png"; the fallback keeps the caller's
    // own spelling.
    std::string candidate = Lower("language/_" + m_languageIso + "/" + name);
    if (VirtualFileManager::Instance().FileExists(candidate)) return candidate;

    std::replace(candidate.begin(), candidate.end(), '/', '\\');
    if (m_filemapRead && !m_filemap.empty()) {
        if (m_filemap.count(candidate) != 0 && FileOnDisk(candidate)) return candidate;
        return name;
    }
    return FileOnDisk(candidate) ? candidate : name;
}

void LanguageHandler::AddInstalledFile(const std::string& flag, const std::string& path) {
    if (Lower(flag) != "true" || path.empty()) return;
    // Entries take the same lower-case, backslash form as the candidate in GetLanguageFilename, or
    // the lookup would miss them.
    std::string entry = Lower(path);
    std::replace(entry.begin(), entry.end(), '/', '\\');
    m_filemap.insert(std::move(entry));
}
