#pragma once
// Intrusive counted pointer over a class derived from RefCount with a
// virtual destructor. The last pointer that lets go deletes the object.
// At most 65,535 pointers may hold one object at a time.
#include <cstddef>

#include "basekit/export.h"

template <class T>
class BASEKIT_API SmartPointer {
public:
    SmartPointer() = default;
    explicit SmartPointer(T* object) { *this = object; }
    SmartPointer(const SmartPointer& other) : m_object(other.m_object) {
        if (m_object) m_object->_Increment();
    }
    ~SmartPointer() { Release(); }

    // Takes the new reference before dropping the old one, so assigning the
    // object already held keeps it alive.
    SmartPointer& operator=(T* object) {
        if (object) object->_Increment();
        Release();
        m_object = object;
        return *this;
    }
    SmartPointer& operator=(const SmartPointer& other) { return *this = other.m_object; }

    // Identity, not the objects' own equality.
    bool operator==(const SmartPointer& other) const { return m_object == other.m_object; }
    bool operator!=(const SmartPointer& other) const { return m_object != other.m_object; }

    bool IsNull() const { return m_object == nullptr; }
    explicit operator bool() const { return m_object != nullptr; }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }

private:
    void Release() {
        if (m_object && m_object->_Decrement() == 0) delete m_object;
        m_object = nullptr;
    }

    T* m_object = nullptr;
};
