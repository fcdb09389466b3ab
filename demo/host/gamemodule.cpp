/*
 * Opens a game module by name, asks its entry point for the module object and hands both out in
 * one owner, whose destructor releases the library.
 */
#include "demo/host/gamemodule.h"

#include "basekit/foundation/logging/log.h"
#include "platform/dynlib.h"
#include "platform/error.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.gamemodule")

}  // namespace

std::unique_ptr<GameLibrary> GameLibrary::Load(const std::string& name) {
    void* handle = platform::LoadLibrary(name);
    if (!handle) {
        Logger().Error("Load: Failed to load the game module (%s), error %d", name.c_str(), platform::GetLastError());
        return nullptr;
    }
    auto entry = reinterpret_cast<demo::GetGameModuleFunction>(platform::GetProcAddress(handle, demo::kGameModuleEntry));
    demo::GameModule* module = entry ? entry() : nullptr;
    // A missing entry point and an entry that returns null both end here, and the handle is freed
    // by hand because no GameLibrary owns it yet.
    if (!module || module->GetVersion() != demo::kGameModuleVersion) {
        Logger().Error("Load: (%s) is no game module of version %ld", name.c_str(), demo::kGameModuleVersion);
        platform::FreeLibrary(handle);
        return nullptr;
    }
    return std::unique_ptr<GameLibrary>(new GameLibrary(handle, module));
}

GameLibrary::~GameLibrary() { platform::FreeLibrary(handle_); }

}  // namespace host
