#pragma once
// One reference to the process-wide FreeType library. The first holder
// starts the library, the last one releases it. The count is 16 bits wide
// and not locked: fonts are used by one thread at a time.

#include "basekit/export.h"

struct FT_LibraryRec_;

class BASEKIT_API CFreeType {
public:
    CFreeType();
    CFreeType(const CFreeType& other);
    CFreeType& operator=(const CFreeType&) { return *this; }  // both already hold a reference
    virtual ~CFreeType();

    operator FT_LibraryRec_*() const;

    // The number of holders now (for diagnostics).
    static unsigned short ReferenceCount();
};
