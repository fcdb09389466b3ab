#pragma once
// Libraries of the system that only some features need (codecs, fonts,
// digests, ...), opened the first time such a feature runs instead of at
// start, so that programs which never use them start without loading them.
//
// A table names the functions used from one library:
//
//   #define PNG_FUNCTIONS(X) X(png_create_read_struct) X(png_read_info)
//   PLATFORM_SYSTEM_LIBRARY(PngLibrary, "libpng16.so.16", PNG_FUNCTIONS)
//
// declares `struct PngLibrary` with one pointer of the function's own type
// per name, and `static const PngLibrary* PngLibrary::Get()`: it opens the
// library and resolves every name on the first call (once, thread-safe) and
// returns null from then on when the library or one of the names is missing.
// `PngLibrary::kFile` is the file name and `PngLibrary::Error()` the
// loader's reason, for the caller's error message.
#include <string>

#include "platform/export.h"

namespace platform {

// Opens a library of the system by its file name ("libogg.so.0"), found the
// way libraries linked at build time are. It stays loaded. Null on failure,
// with the last error ENOENT and the loader's reason in SystemLibraryError.
PLATFORM_API void* OpenSystemLibrary(const char* file);

// Why the last OpenSystemLibrary or ResolveSystemFunction of this thread
// failed (the loader's text).
PLATFORM_API std::string SystemLibraryError();

// The address of `name` in a library OpenSystemLibrary opened; null (last
// error ENOSYS) when the library does not export it.
PLATFORM_API void* ResolveSystemFunction(void* library, const char* name);

template <typename Function>
PLATFORM_API bool ResolveSystemFunction(void* library, const char* name, Function& slot) {
    void* address = ResolveSystemFunction(library, name);
    slot = reinterpret_cast<Function>(address);
    return address != nullptr;
}

}  // namespace platform

#define PLATFORM_SYSTEM_LIBRARY_SLOT(name) decltype(&::name) name = nullptr;
// Names are spelled after macro expansion: headers that map a name to the
// exported one (pcre2_compile to pcre2_compile_8) resolve the exported one.
#define PLATFORM_SYSTEM_LIBRARY_NAME(name) #name
#define PLATFORM_SYSTEM_LIBRARY_RESOLVE(name) \
    resolved = ::platform::ResolveSystemFunction(library, PLATFORM_SYSTEM_LIBRARY_NAME(name), table.name) && resolved;

#define PLATFORM_SYSTEM_LIBRARY(Type, file, FUNCTIONS)                \
    struct Type {                                                     \
        static constexpr const char* kFile = file;                    \
        FUNCTIONS(PLATFORM_SYSTEM_LIBRARY_SLOT)                       \
        static const Type* Get() { return Load().table; }             \
        /* Why the library cannot be used (empty when it can). */     \
        static const std::string& Error() { return Load().error; }    \
                                                                      \
    private:                                                          \
        struct Loaded {                                               \
            const Type* table = nullptr;                              \
            std::string error;                                        \
        };                                                            \
        static const Loaded& Load() {                                 \
            static const Loaded loaded = [] {                         \
                static Type table;                                    \
                Loaded result;                                        \
                void* library = ::platform::OpenSystemLibrary(kFile); \
                bool resolved = library != nullptr;                   \
                if (resolved) {                                       \
                    FUNCTIONS(PLATFORM_SYSTEM_LIBRARY_RESOLVE)        \
                }                                                     \
                if (resolved)                                         \
                    result.table = &table;                            \
                else                                                  \
                    result.error = ::platform::SystemLibraryError();  \
                return result;                                        \
            }();                                                      \
            return loaded;                                            \
        }                                                             \
    };
