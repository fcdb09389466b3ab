/*
 * Picks the language variant of a file name when one is available and otherwise returns the name
 * unchanged. GetLanguageFilename asks the open archives first and then the disk, where a map of
 * installed files can narrow the choice. That map is filled when a success message arrives:
 * OnFilemapSuccess loads the server map, and ReadFilemap passes its entries to AddInstalledFile.
 */
#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/formats/ndrx.h"

#include <cstring>

#include <algorithm>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"

namespace {

const char kServerMap[] = "srvmap.lst";

std::string Lower(std::string text) {
    MakeLower(text);
    return text;
}

} // namespace

LanguageHandler& LanguageHandler::Instance() {
    static LanguageHandler handler;
    return handler;
}

LanguageHandler::LanguageHandler()
    : m_hookup(std::make_unique<msgcoord::SubscriptionHookup<LanguageHandler>>(this)) {
    m_hookup->Subscribe("FilemapClient.Success", &LanguageHandler::OnFilemapSuccess);
}

// Defined here because the header only declares SubscriptionHookup, and unique_ptr needs the
// complete type to delete it.
LanguageHandler::~LanguageHandler() = default;

void LanguageHandler::SetCurrentLanguage(std::string iso) { m_languageIso = std::move(iso); }

std::string LanguageHandler::GetLanguageIso() const { return m_languageIso; }

std::string LanguageHandler::GetLanguageFilename(std::string name) {
    if (m_languageIso.empty()) return name;

    std::string candidate = Lower("language/_" + m_languageIso + "/" + name);
    // Archives are asked with forward slashes, so this check has to come before the replacement
    // below. With "de", "Gui/Main.tga" is looked up as "language/_de/gui/main.tga" here and as
    // "language\_de\gui\main.tga" on disk.
    if (VirtualFileManager::Instance().FileExists(candidate)) return candidate;

    std::replace(candidate.begin(), candidate.end(), '/', '\\');
    // A map with entries must list the file, and the disk must hold it too; without one the disk
    // alone decides.
    if (m_filemapRead && !m_filemap.empty()) {
        if (m_filemap.count(candidate) != 0 && xFileExists(candidate.c_str())) return candidate;
        return name;
    }
    return xFileExists(candidate.c_str()) ? candidate : name;
}

void LanguageHandler::AddInstalledFile(const std::string& flag, const std::string& path) {
    if (Lower(flag) != "true" || path.empty()) return;
    // Entries take the same form as the disk candidate in GetLanguageFilename; any difference in
    // case or slashes would make the lookup miss.
    std::string entry = Lower(path);
    std::replace(entry.begin(), entry.end(), '/', '\\');
    m_filemap.insert(std::move(entry));
}

void LanguageHandler::OnFilemapSuccess(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front() != "TRUE") return;
    if (glb != nullptr && glb->validate != 0) return;
    if (!xFileExists(kServerMap)) return;
    // A failed load leaves the flag as it was, and entries from earlier loads stay in the set.
    if (LoadFilemap(kServerMap)) m_filemapRead = true;
}

bool LanguageHandler::LoadFilemap(const char* fileName) {
    CNDRX map;
    if (!map.Load(fileName)) return false;
    return ReadFilemap(map);
}

bool LanguageHandler::ReadFilemap(CNDRX& map) {
    map.RestartMode(0);
    map.FirstItem();
    while (map.FindItem("{", "module")) {
        if (map.EnterChunk()) {
            for (long ok = map.FirstItem(); ok; ok = map.NextItem()) {
                if (map.IsComment()) continue;
                const char* keyword = map.GetKeyword();
                if (!keyword || std::strcmp(keyword, "File") != 0) continue;
                const char* flag = map.GetString(0);
                const char* path = map.GetString(1);
                // A std::string cannot be built from a null pointer, so missing values become
                // empty and AddInstalledFile drops the item.
                AddInstalledFile(flag ? flag : "", path ? path : "");
            }
            map.ExitChunk();
        }
        if (!map.NextItem()) break;
    }
    return true;
}
