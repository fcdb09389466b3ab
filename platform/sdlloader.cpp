// Loads the SDL window plug-in on first use, from the folder this library
// was loaded from, so that SDL and the display and sound libraries it pulls
// in are loaded only by programs that show a window.
#include <dlfcn.h>

#include <string>

#include "platform/debugout.h"
#include "platform/windowbackend.h"

namespace platform {
namespace detail {
namespace {

constexpr char kPlugin[] = "libplatformsdl.so";
constexpr char kFactory[] = "CasinoCreateSdlWindows";

std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&CreateSdlWindows), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

NativeWindows* CreateSdlWindows() {
    using Factory = NativeWindows* (*)();
    // Loaded once and kept: SDL cannot be unloaded while it may still run.
    static void* const plugin = dlopen((OwnFolder() + "/" + kPlugin).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        const char* why = dlerror();
        OutputDebugString((std::string("SDL video could not start: ") + (why ? why : kPlugin) + "\n").c_str());
        return nullptr;
    }
    auto factory = reinterpret_cast<Factory>(dlsym(plugin, kFactory));
    if (!factory) {
        OutputDebugString((std::string("SDL video could not start: no ") + kFactory + " in " + kPlugin + "\n").c_str());
        return nullptr;
    }
    return factory();
}

} // namespace detail
} // namespace platform
