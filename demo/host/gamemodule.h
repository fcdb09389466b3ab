#pragma once
// A demo game module loaded by the name the game catalogue gives it
// ("wheel.dll": libwheel.so in the program folder, through the platform
// layer), held while its tables live. Main thread only.
#include <memory>
#include <string>

#include "demo/games/wheel/gamemodule.h"

namespace host {

class GameLibrary {
public:
    // Null, logged, when the library cannot be loaded, lacks the entry
    // point or follows another version of the contract.
    static std::unique_ptr<GameLibrary> Load(const std::string& name);
    // Releases the library: nothing the module handed out may live on.
    ~GameLibrary();
    GameLibrary(const GameLibrary&) = delete;
    GameLibrary& operator=(const GameLibrary&) = delete;

    demo::GameModule& Module() { return *module_; }

private:
    GameLibrary(void* handle, demo::GameModule* module) : handle_(handle), module_(module) {}

    void* handle_;
    demo::GameModule* module_;
};

}  // namespace host
