#pragma once
// The current language and the language variants of file names: a resource,
// sound, video or bitmap file "name" has the variant
// "language/_<iso>/name" (lower-case) when an open archive holds it, or,
// with backslashes, when the disk holds it and the installed-files map (when
// one has been read) lists it. The map is refreshed from the server map
// "srvmap.lst" whenever the message "FilemapClient.Success" reports "TRUE".
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/export.h"

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

class CNDRX;

class BASEKIT_API LanguageHandler {
public:
    // The process-wide handler, created on first use.
    static LanguageHandler& Instance();

    virtual ~LanguageHandler();
    LanguageHandler(const LanguageHandler&) = delete;
    LanguageHandler& operator=(const LanguageHandler&) = delete;

    // An empty code switches all language variants off.
    void SetCurrentLanguage(std::string iso);
    std::string GetLanguageIso() const;

    // The language variant of the name, or the name unchanged.
    std::string GetLanguageFilename(std::string name);

private:
    friend class LanguageHandlerTestPeer;

    LanguageHandler();

    void OnFilemapSuccess(const std::vector<std::string>& arguments);
    // Loads the server map and adds its installed files to the file map.
    bool LoadFilemap(const char* fileName);
    // Adds the installed files of the server map's module chunks; always true.
    bool ReadFilemap(CNDRX& map);
    // One "File" item of the server map: an installed file (flag "TRUE",
    // without regard to case, and a path) joins the file map, lower-cased
    // and with backslashes.
    void AddInstalledFile(const std::string& flag, const std::string& path);

    std::string m_languageIso;
    bool m_filemapRead = false;
    std::set<std::string> m_filemap;
    std::unique_ptr<msgcoord::SubscriptionHookup<LanguageHandler>> m_hookup;
};
