#pragma once
// Remembers a file's last write time, so that callers can tell when the
// file changed: Init with the name, Update now and later, compare.
#include <cstdint>

#include "basekit/export.h"

class BASEKIT_API CFileTime {
public:
    CFileTime() = default;
    // Take the other's name through Init and copy its time.
    CFileTime(const CFileTime& other);
    CFileTime& operator=(const CFileTime& other);
    virtual ~CFileTime();

    // Releases any previous name and keeps a copy of this one; 0 for an
    // empty name.
    long Init(const char* name);
    // Reads the file's last write time; 0 without a name or when it cannot
    // be read.
    long Update();
    // Releases the name; always 1.
    long Exit();

    // Both names set and equal, and equal times.
    bool operator==(const CFileTime& other) const;
    bool operator!=(const CFileTime& other) const { return !(*this == other); }

private:
    char* fileName_ = nullptr;
    uint32_t lowDateTime_ = 0;   // the two halves of a file time
    uint32_t highDateTime_ = 0;  // (100 ns units since 1601)
};
