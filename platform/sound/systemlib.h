#pragma once
// Functions of a system library loaded at run time (dlopen), by name.
#include <dlfcn.h>

namespace platform {
namespace sound {

template <class F>
bool Resolve(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

} // namespace sound
} // namespace platform
