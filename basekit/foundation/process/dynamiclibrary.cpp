/*
 * Wraps one loaded library: Load opens it and, if asked, passes it the process globals, GetSymbol
 * looks up its functions, and Close or the destructor releases it. Failures are logged here and
 * returned as a result, so callers need not query the system error.
 */
#include "basekit/foundation/process/dynamiclibrary.h"

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "platform/dynlib.h"

namespace {
ZR_MODULE_LOG(Logger, "system.dynamiclibrary")
const char kInheritFunction[] = "DynamicInheritBasekit";
} // namespace

CDynamicLibrary::~CDynamicLibrary() { Close(); }

int CDynamicLibrary::Load(const char* name, unsigned long flags) {
    if (!name || !*name) return Logger().Error("CDynamicLibrary::Load: Missing path.");

    // A second load forgets the library loaded before without unloading it.
    m_module = platform::LoadLibrary(name);
    if (!m_module) {
        return Logger().Error("CDynamicLibrary::Load: Error loading library (%s). LoadLibrary failed: %s", name,
                              Windows_GetLastErrorString());
    }
    // Compared as a whole value, not as a bit: flags of 3 would load the library without the
    // hand-over.
    if (flags != kInheritGlobals) return 1;

    void* symbol = GetSymbol(kInheritFunction);
    // GetSymbol has already logged the failed lookup; this adds which library lacks the function.
    if (!symbol) {
        return Logger().Error("CDynamicLibrary::Load(%s): Function '%s' not exported.", name, kInheritFunction);
    }
    auto inherit = reinterpret_cast<DynamicInheritBasekitFunc>(symbol);
    // The library gets the pointers themselves, not copies, so both sides see each other's changes
    // to the records.
    if (!inherit(glb, sglb)) {
        return Logger().Error("CDynamicLibrary::Load(%s): Call to dynamic inherit function %s failed.", name,
                              kInheritFunction);
    }
    return 1;
}

int CDynamicLibrary::Close() {
    if (!m_module) return 1;
    void* module = m_module;
    // Forgotten before the release, so that Loaded() gives 0 and a second Close() does nothing
    // even if FreeLibrary fails. Addresses obtained from GetSymbol must not be used after this.
    m_module = nullptr;
    if (!platform::FreeLibrary(module)) {
        return Logger().Error("CDynamicLibrary::Close: Error freeing library. FreeLibrary failed: %s",
                              Windows_GetLastErrorString());
    }
    return 1;
}

void* CDynamicLibrary::GetSymbol(const char* name) {
    if (!m_module) {
        Logger().Error("CDynamicLibrary::GetSymbol: Library not loaded.");
        return nullptr;
    }
    if (!name || !*name) {
        Logger().Error("CDynamicLibrary::GetSymbol: Missing symbol name.");
        return nullptr;
    }
    void* address = platform::GetProcAddress(m_module, name);
    if (!address) {
        Logger().Error("CDynamicLibrary::GetSymbol(%s): GetProcAddress failed. GetProcAddress failed: %s", name,
                       Windows_GetLastErrorString());
    }
    return address;
}
