#pragma once
// A growable array of item pointers with a count, element access and
// append. The array never owns its items.
#include <vector>

#include "basekit/export.h"

template <typename T>
class BASEKIT_API BArray {
public:
    long GetCount() const { return static_cast<long>(items_.size()); }
    // The item at a zero-based position; null outside the array.
    T* GetAt(long index) const {
        return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : nullptr;
    }
    T* operator[](long index) const { return GetAt(index); }
    // Appends the item and answers its position.
    long Append(T* item) {
        items_.push_back(item);
        return GetCount() - 1;
    }
    void RemoveAll() { items_.clear(); }

private:
    std::vector<T*> items_;
};
