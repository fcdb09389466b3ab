// Loads the SDL window plug-in on first use, from the folder this library
// was loaded from, so that SDL and the display and sound libraries it pulls
// in are loaded only by programs that show a window or a message box.
#include <dlfcn.h>

#include <cstddef>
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

// An entry of the plug-in; null when the plug-in or the entry is missing,
// with why (also said on the debugger output).
void* PluginEntry(const char* name, std::string& why) {
    // Loaded once and kept: SDL cannot be unloaded while it may still run.
    static std::string loadError;
    static void* const plugin = [] {
        void* loaded = dlopen((OwnFolder() + "/" + kPlugin).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!loaded) {
            const char* error = dlerror();
            loadError = error ? error : kPlugin;
        }
        return loaded;
    }();
    void* entry = plugin ? dlsym(plugin, name) : nullptr;
    if (!entry) {
        why = plugin ? std::string("no ") + name + " in " + kPlugin : loadError;
        OutputDebugString(("SDL video could not start: " + why + "\n").c_str());
    }
    return entry;
}

} // namespace

NativeWindows* CreateSdlWindows(std::string& why) {
    using Factory = NativeWindows* (*)(char*, size_t);
    auto factory = reinterpret_cast<Factory>(PluginEntry(kFactory, why));
    if (!factory) return nullptr;
    char error[512] = "";
    NativeWindows* windows = factory(error, sizeof error);
    if (!windows) why = error;
    return windows;
}

bool ShowSdlMessageBox(const std::string& title, const std::string& text, int icon) {
    using Show = int (*)(const char*, const char*, int);
    std::string why;
    auto show = reinterpret_cast<Show>(PluginEntry(kMessageBox, why));
    return show && show(title.c_str(), text.c_str(), icon) == 0;
}

} // namespace detail
} // namespace platform
