#pragma once
// The reference count of browser handlers. A handler starts with a count of
// 0; each owner takes one reference with AddRef and gives it back with
// Release, and the last Release deletes it.

#include "basekit/export.h"

namespace browser {

class BASEKIT_API RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void AddRef() { ++count_; }
    // True when this call deleted the object.
    bool Release() {
        if (--count_ > 0) return false;
        delete this;
        return true;
    }
    int RefCount() const { return count_; }

protected:
    virtual ~RefCounted() = default;

private:
    int count_ = 0;
};

} // namespace browser
