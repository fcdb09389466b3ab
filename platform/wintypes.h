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

// The timeout that waits without limit.
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
