#pragma once
// A last-in-first-out stack of untyped pointers on the foundation's list.
// The stack never owns its items.
#include "basekit/foundation/containers/llist.h"
#include "basekit/export.h"

class BASEKIT_API CStack {
public:
    // 1 when stored, 0 when memory runs out; the item becomes the top.
    long Push(void* item);
    // The top item, removed; null when the stack is empty.
    void* Pop();
    // The top item, kept; null when the stack is empty.
    void* Top();
    long IsEmpty() const { return m_list.GetNumNodes() == 0 ? 1 : 0; }

private:
    CLList m_list;  // the first element is the top
};
