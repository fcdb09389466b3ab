// Loads the SDL window plug-in on first use, from the folder this library
// was loaded from, so that SDL and the display and sound libraries it pulls
// in are loaded only by programs that show a window or a message box.
#include <dlfcn.h>

#include <string>

#include "platform/debugout.h"
#include "platform/windowbackend.h"

namespace platform {
namespace detail {
namespace {

constexpr char kPlugin[] = "libplatformsdl.so";
constexpr char kFactory[] = "CasinoCreateSdlWindows";
constexpr char kMessageBox[] = "CasinoShowMessageBox";

std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&CreateSdlWindows), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// An entry of the plug-in; null (said on the debugger output) when the
// plug-in or the entry is missing.
void* PluginEntry(const char* name) {
    // Loaded once and kept: SDL cannot be unloaded while it may still run.
    static void* const plugin = dlopen((OwnFolder() + "/" + kPlugin).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        const char* why = dlerror();
        OutputDebugString((std::string("SDL video could not start: ") + (why ? why : kPlugin) + "\n").c_str());
        return nullptr;
    }
    void* entry = dlsym(plugin, name);
    if (!entry) {
        OutputDebugString((std::string("SDL video could not start: no ") + name + " in " + kPlugin + "\n").c_str());
    }
    return entry;
}

} // namespace

NativeWindows* CreateSdlWindows() {
    using Factory = NativeWindows* (*)();
    auto factory = reinterpret_cast<Factory>(PluginEntry(kFactory));
    return factory ? factory() : nullptr;
}

bool ShowSdlMessageBox(const std::string& title, const std::string& text, int icon) {
    using Show = int (*)(const char*, const char*, int);
    auto show = reinterpret_cast<Show>(PluginEntry(kMessageBox));
    return show && show(title.c_str(), text.c_str(), icon) == 0;
}

} // namespace detail
} // namespace platform
