/*
 * Loads the system cursors by number, checks which loads are refused, and follows the current
 * cursor through SetCursor and GetCursor. The tests load through one helper whose defaults
 * describe a valid request, so a refused case can change a single argument.
 */
#include "platform/cursor.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/window.h"

namespace {

using namespace platform;

HCURSOR Load(const unsigned short* name, UINT type = IMAGE_CURSOR, HINSTANCE instance = nullptr) {
    return static_cast<HCURSOR>(LoadImageW(instance, name, type, 0, 0, LR_SHARED));
}

TEST(SystemCursorTest, TheFiveSystemCursorsAreSharedHandles) {
    const uint16_t ids[] = {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_SIZEALL, IDC_HAND};
    for (uint16_t id : ids) {
        HCURSOR cursor = Load(MakeIntResourceW(id));
        ASSERT_NE(cursor, nullptr) << id;
        EXPECT_EQ(Load(MakeIntResourceW(id)), cursor) << "loaded again: the same shared handle";
        // Compares each pair, so no two ids may share a handle.
        for (uint16_t other : ids) {
            if (other != id) {
                EXPECT_NE(Load(MakeIntResourceW(other)), cursor);
            }
        }
    }
}

TEST(SystemCursorTest, AnythingElseLoadsNothing) {
    // A real string, in contrast to the other rows, where the pointer itself carries a number.
    static const unsigned short name[] = {'a', 0};
    struct Case {
        const unsigned short* name;
        UINT type;
        HINSTANCE instance;
    } cases[] = {
        {MakeIntResourceW(32515), IMAGE_CURSOR, nullptr},  // a cursor the system does not use
        {MakeIntResourceW(IDC_ARROW), 0, nullptr},         // a bitmap
        {MakeIntResourceW(IDC_ARROW), IMAGE_CURSOR, reinterpret_cast<HINSTANCE>(1)},
        {name, IMAGE_CURSOR, nullptr},
    };
    for (const Case& c : cases) {
        // Reset for each row, so that EINVAL must come from this load and not from the row before.
        SetLastError(0);
        EXPECT_EQ(Load(c.name, c.type, c.instance), nullptr);
        EXPECT_EQ(GetLastError(), EINVAL);
    }
}

TEST(SystemCursorTest, SetCursorReturnsThePreviousAndNullHides) {
    SetWindowBackend(WindowBackend::Memory);
    HCURSOR arrow = Load(MakeIntResourceW(IDC_ARROW));
    HCURSOR hand = Load(MakeIntResourceW(IDC_HAND));
    // Its result is left unchecked, since the previous cursor depends on what ran earlier; from
    // here on the sequence is known.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(hand), arrow);
    EXPECT_EQ(GetCursor(), hand);
    EXPECT_EQ(SetCursor(nullptr), hand);
    EXPECT_EQ(GetCursor(), nullptr);
}

} // namespace
