/*
 * Reads the installer's package list from a resource container and answers which modules a chosen
 * package needs. Init loads the file and hands it to Read, which collects the mandatory modules
 * first and then builds a GamePackage from each package chunk. GetModules looks a package up by
 * its translated name, so the texts must be loaded before the list is read. The steps share the
 * container's cursor, and a chunk that was entered has to be left before the walk goes on outside
 * it.
 */
#include "setupwiz/presentation/gamepackages.h"

#include <algorithm>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/languagefiles.h"

namespace installer {

namespace {

ZR_MODULE_LOG(Logger, "installer.gamepackages")

void AddOnce(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// Appends value 0 of every "Module" item of the current chunk, each name
// once; false when one has no value.
bool ReadModules(CNDRX& container, std::vector<std::string>& modules) {
    for (long item = container.FirstItem(); item; item = container.NextItem()) {
        const char* keyword = container.GetKeyword();
        if (!keyword || xStricmp(keyword, "Module") != 0) continue;
        const char* name = container.GetString(0);
        // Names added before the failing item stay in the list; the callers log the error and give
        // up.
        if (!name) return false;
        AddOnce(modules, name);
    }
    return true;
}

}  // namespace

const char* const GamePackages::kFileName = "xrs/config_installer_gamepackages.xrs";

bool GamePackages::GamePackage::Init(CNDRX& container) {
    modules_.clear();
    if (!container.FindSubChunk("GamePackage")) {
        return Logger().Error("GamePackage::Init: Failed to find \"GamePackage\" chunk");
    }
    const char* id = container.GetString(1);
    if (!id) return Logger().Error("GamePackage::Init: Failed to read package name");
    // Translated once, here: a later change of language shows only after the packages are read
    // again.
    name_ = ResourceStrings::StringListManager::GetSharedInstance().GetString(id, "");
    if (!container.EnterChunk()) return Logger().Error("GamePackage::Init: Could not enter chunk");
    if (!ReadModules(container, modules_)) return Logger().Error("GamePackage::Init: Failed to read module name");
    if (!container.ExitChunk()) return Logger().Error("GamePackage::Init: Failed to exit chunk \"Category\"");
    return true;
}

bool GamePackages::Init(const std::string& fileName) {
    // Cleared before the load, so that a file that cannot be loaded leaves no packages of an
    // earlier read.
    packages_.clear();
    mandatory_.clear();
    CResData data;
    if (!data.Load(fileName.c_str())) return Logger().Error("Init: Could not load file %s", fileName.c_str());
    return Read(data);
}

bool GamePackages::Read(CNDRX& container) {
    packages_.clear();
    mandatory_.clear();
    if (!container.EnterChunk("GamePackages", false)) {
        return Logger().Error("Init: Could not enter chunk \"GamePackages\"");
    }
    if (container.FindSubChunk("Mandatory")) {
        if (!container.EnterChunk()) return Logger().Error("Init(): Failed to enter chunk \"Mandatory\"");
        if (!ReadModules(container, mandatory_)) return Logger().Error("Init(): Failed to read module name");
        if (!container.ExitChunk()) return Logger().Error("Init(): Failed to exit Mandatory chunk");
    }
    // Each package once, in file order: no wrapping round to the first.
    const long mode = container.GetRestartMode();
    container.RestartMode(0);
    // The search for "Mandatory" may have moved the cursor; back at the first item, packages
    // standing before that chunk are found too.
    container.FirstItem();
    // A failure leaves the loop, not the method, so that the container gets its own restart mode
    // back either way.
    bool read = true;
    while (read && container.FindSubChunk("GamePackage")) {
        GamePackage package;
        if (!package.Init(container)) {
            read = Logger().Error("Init: Failed to init package");
            break;
        }
        packages_.push_back(package);
        // The cursor still stands at the package just read; without this step the search would
        // find it again.
        container.NextItem();
    }
    container.RestartMode(mode);
    if (!read) return false;
    if (!container.ExitChunk()) return Logger().Error("Init: Failed to exit \"GamePackages\" chunk");
    mandatory_.push_back("Lang_" + common::LanguageIsoXrs::Instance().GetLanguageIso());
    return true;
}

// The result refers to selection_, which the next call overwrites. A package with Roulette and
// Main, and Main and Lang_en as mandatory modules, gives Roulette, Main, Lang_en.
const std::vector<std::string>& GamePackages::GetModules(const std::string& displayName, bool includeMandatory) {
    selection_.clear();
    const auto package = std::find_if(packages_.begin(), packages_.end(),
                                      [&](const GamePackage& p) { return p.GetName() == displayName; });
    if (package != packages_.end()) selection_ = package->GetModules();
    if (includeMandatory && !selection_.empty()) {
        for (const std::string& module : mandatory_) AddOnce(selection_, module);
    }
    return selection_;
}

}  // namespace installer
