/*
 * Each read calls First before Get, so an empty list yields null, not an item.
 */
#include "basekit/foundation/containers/stack.h"

long CStack::Push(void* item) { return m_list.InsertFirst(item) ? 1 : 0; }

void* CStack::Pop() {
    if (!m_list.First()) return nullptr;
    void* item = m_list.Get();
    m_list.Delete(1);
    return item;
}

void* CStack::Top() { return m_list.First() ? m_list.Get() : nullptr; }
