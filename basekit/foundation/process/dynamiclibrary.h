#pragma once
// Libraries loaded at run time, with their functions looked up by name.
// On request a loaded library receives the process's globals records
// through its exported function "DynamicInheritBasekit", so that a library
// with its own copy of the foundation works on the same process state.

#include "basekit/export.h"

struct SGlobals;
struct SSysGlobals;

// What a library exports as "DynamicInheritBasekit" (extern "C", default
// visibility); nonzero when it accepted the records.
typedef int (*DynamicInheritBasekitFunc)(SGlobals* globals, SSysGlobals* sysGlobals);

class BASEKIT_API CDynamicLibraryBase {
public:
    virtual ~CDynamicLibraryBase() = default;
    virtual int Load(const char* name, unsigned long flags) = 0;
    virtual int Loaded() = 0;
    virtual int Close() = 0;
    virtual void* GetSymbol(const char* name) = 0;
};

class BASEKIT_API CDynamicLibrary : public CDynamicLibraryBase {
public:
    // Load flag: hand the process globals over after loading.
    static constexpr unsigned long kInheritGlobals = 1;

    CDynamicLibrary() = default;
    ~CDynamicLibrary() override;
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // "x.dll" loads "libx.so" (else "x.so") from the program's folder.
    // 1 on success, else 0. With flags 1 a library that refuses or lacks
    // the hand-over gives 0 and stays loaded.
    int Load(const char* name, unsigned long flags) override;
    int Loaded() override { return m_module ? 1 : 0; }
    // 1 also when nothing was loaded; the handle is forgotten either way.
    int Close() override;
    void* GetSymbol(const char* name) override;

private:
    void* m_module = nullptr;
};
