/*
 * Keeps a cursor count in one shared object; the private constructor and deleted copies leave
 * Instance as the way to reach it.
 */
#pragma once
// The mouse cursors loaded from the resources.
#include <cstddef>

class CursorManager {
public:
    static CursorManager& Instance();
    CursorManager(const CursorManager&) = delete;
    CursorManager& operator=(const CursorManager&) = delete;

    void DestroyCursors() { m_count = 0; }
    size_t GetCursorCount() const { return m_count; }

private:
    CursorManager() = default;
    size_t m_count = 0;
};
