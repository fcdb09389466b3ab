#pragma once
// The handful of type names that the system's signatures use. Window
// messages keep their Win32 numbers as the system's own numbers.
#include <cstdint>

struct HWND__;
using HWND = HWND__*;
using HINSTANCE = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using UINT = uint32_t;
using DWORD = uint32_t;

// A rectangle by its edges (right and bottom exclusive).
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The timeout that waits without limit.
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
