/*
 * A cursor handle is the address of an entry in a fixed table, so a number always yields the same
 * pointer. SetCursor hands the entry's number to the window backend, then records the handle for
 * GetCursor.
 */
#include "platform/cursor.h"

#include <atomic>
#include <cerrno>

#include "platform/error.h"
#include "platform/windowbackend.h"

struct HCURSOR__ {
    uint16_t id;
};

namespace platform {
namespace {

HCURSOR__ g_cursors[] = {{IDC_ARROW}, {IDC_IBEAM}, {IDC_WAIT}, {IDC_SIZEALL}, {IDC_HAND}};
std::atomic<HCURSOR> g_current{nullptr};

} // namespace

HANDLE LoadImageW(HINSTANCE instance, const unsigned short* name, UINT type, int /*width*/, int /*height*/,
                  UINT /*flags*/) {
    const auto number = reinterpret_cast<uintptr_t>(name);
    // A name up to 0xFFFF is a number held in the pointer itself, so it is compared as an integer
    // and never dereferenced.
    if (!instance && type == IMAGE_CURSOR && number <= 0xFFFF) {
        for (HCURSOR__& cursor : g_cursors) {
            if (cursor.id == number) return &cursor;
        }
    }
    SetLastError(EINVAL);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    detail::ShowSystemCursor(cursor ? cursor->id : 0);
    return g_current.exchange(cursor);
}

HCURSOR GetCursor() { return g_current.load(); }

} // namespace platform
