#include "basekit/render/render.h"

Render& Render::Instance() {
    static Render render;
    return render;
}

bool Render::Init(HWND window, int width, int height) {
    if (!window || width < 1 || height < 1) return false;
    m_window = window;
    m_width = width;
    m_height = height;
    m_invalidated = true;  // the first flip shows the whole screen
    return true;
}

void Render::Flip() {
    if (!m_invalidated || !m_window) return;
    m_invalidated = false;
    ++m_flips;
}

void Render::Exit() {
    m_window = nullptr;
    m_width = m_height = 0;
    m_invalidated = false;
}
