/*
 * Carries one window message as plain data: a message number, the window concerned, two long
 * arguments and an untyped pointer. Copies duplicate both pointers and the destructor frees
 * neither.
 */
#pragma once
// One queued GUI message of the window manager.

#include "basekit/export.h"

class CWindowBase;

class BASEKIT_API GUIMessage {
public:
    GUIMessage() = default;
    GUIMessage(long message, CWindowBase* window, long a, long b, void* data)
        : m_message(message), m_window(window), m_a(a), m_b(b), m_data(data) {}
    GUIMessage(const GUIMessage&) = default;
    GUIMessage& operator=(const GUIMessage&) = default;
    virtual ~GUIMessage() = default;

    long m_message = 0;
    CWindowBase* m_window = nullptr;
    long m_a = 0;
    long m_b = 0;
    void* m_data = nullptr;
};
