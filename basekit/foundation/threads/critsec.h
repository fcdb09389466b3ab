#pragma once
// The lock for data shared by the threads of one process (re-entrant for
// the owning thread), and a scoped lock over it.
#include <mutex>

#include "basekit/export.h"

class BASEKIT_API CCriticalSectionBase {
public:
    virtual ~CCriticalSectionBase() = default;
    virtual bool Enter() = 0;
    virtual bool Leave() = 0;
};

class BASEKIT_API CCriticalSection : public CCriticalSectionBase {
public:
    explicit CCriticalSection(const char* name = nullptr);
    ~CCriticalSection() override = default;
    bool Enter() override;
    bool Leave() override;

private:
    std::recursive_mutex mutex_;
};

class BASEKIT_API CSLock {
public:
    explicit CSLock(CCriticalSectionBase& section) : section_(section) { section_.Enter(); }
    ~CSLock() { section_.Leave(); }
    CSLock(const CSLock&) = delete;
    CSLock& operator=(const CSLock&) = delete;

private:
    CCriticalSectionBase& section_;
};
