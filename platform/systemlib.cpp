#include "platform/systemlib.h"

#include <cerrno>
#include <dlfcn.h>

#include "platform/error.h"

namespace platform {

namespace {

thread_local std::string lastLoaderError;

void KeepLoaderError(const char* fallback) {
    const char* text = ::dlerror();
    lastLoaderError = text ? text : fallback;
}

}  // namespace

void* OpenSystemLibrary(const char* file) {
    if (!file || !*file) {
        SetLastError(EINVAL);
        lastLoaderError = "no library name";
        return nullptr;
    }
    // Global symbols are not needed by anyone else; the library's own
    // dependencies are found by the loader as at start.
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        KeepLoaderError(file);
        SetLastError(ENOENT);
    }
    return library;
}

std::string SystemLibraryError() { return lastLoaderError; }

void* ResolveSystemFunction(void* library, const char* name) {
    if (!library || !name) {
        SetLastError(EINVAL);
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(library, name);
    if (!address) {
        KeepLoaderError(name);
        SetLastError(ENOSYS);
    }
    return address;
}

}  // namespace platform
