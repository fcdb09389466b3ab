/*
 * Tests the translation of flag and key names into numbers through tables, and the wrapping of a
 * 16-bit reference counter. xTranslateDefines looks each name of a text up in the given table and
 * combines the values bit by bit; a name that is not there fails the whole text and is logged.
 */
#include "basekit/foundation/formats/definetables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "basekit/foundation/containers/refcount.h"
#include "tests/support/testenv.h"

namespace {

class DefineTablesTest : public TempDirTest {};

TEST_F(DefineTablesTest, TextsTranslateThroughTheTables) {
    struct Case {
        const SDefineEntry* table;
        const char* text;
        bool ok;
        long value;
    };
    // XWIN_CLOSE is 0x4 and XWIN_DRAG 0x20, which combine to 0x24. Case does not matter, blanks
    // and tabs around names are skipped, but a name must match in full. A text that starts with 0
    // gives 0 whatever follows.
    const Case cases[] = {
        {g_ResFlagDefines, "XWIN_CLOSE|xwin_drag", true, 0x24},
        {g_ResFlagDefines, " XWIN_CLOSE \t| CNTRL_TILED ", true, 0xC},
        {g_ResFlagDefines, "CNTRL_BC_TRANSPARENT CNTRL_TILED", true, 0x8},  // names share values
        {g_ResFlagDefines, "CNTRL_TRANSPARENT|CNTRL_ALPHA", true, 0},
        {g_ResFlagDefines, "CNTRL_RIGHTJUSTIFIED|XWIN_CLOSE", true, static_cast<long>(INT32_MIN) | 0x4},
        {g_ResFlagDefines, "0", true, 0},
        {g_ResFlagDefines, "0XWIN_CLOSE", true, 0},
        {g_ResFlagDefines, "", true, 0},
        {g_ResFlagDefines, "XWIN_CLOSEX", false, -1},
        {g_ResFlagDefines, "XWIN_CLOS", false, -1},
        {g_ResFlagDefines, "XKEY_F5", false, -1},
        {g_ResKeyDefines, "XKEY_F5", true, 20},
        {g_ResKeyDefines, "NULL", true, 0},
        {g_ResKeyDefines, "xkey_esc", true, 5},
        {g_ResKeyDefines, "XKEY_SPACE", true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Failing cases expect this -1 to be still there, so a failure must not write the result.
        long value = -1;
        EXPECT_EQ(xTranslateDefines(c.text, c.table, &value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(DefineTablesTest, UnknownNameIsLogged) {
    testenv::EnableLogging();
    long value = 0;
    EXPECT_FALSE(xTranslateDefines("XWIN_CLOSE|BOGUS", g_ResFlagDefines, &value));
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("gui.control.resdata"), std::string::npos);
    EXPECT_NE(log.find("Unknown flag"), std::string::npos);
}

TEST_F(DefineTablesTest, TablesEndWithAnEmptyEntry) {
    // The empty name marks the end of a table. These indexes have to move along when entries are
    // added.
    EXPECT_STREQ(g_ResFlagDefines[62].name, "ANIM_STOP");
    EXPECT_STREQ(g_ResFlagDefines[63].name, "");
    EXPECT_STREQ(g_ResKeyDefines[28].name, "XKEY_F12");
    EXPECT_EQ(g_ResKeyDefines[28].value, 27);
    EXPECT_STREQ(g_ResKeyDefines[29].name, "");
}

TEST(RefCountTest, SixteenBitsWrapping) {
    RefCount a;
    EXPECT_EQ(a._Increment(), 1);
    EXPECT_EQ(a._GetCounter(), 1);
    RefCount b;
    // Going below 0 wraps to 65535, and one more step up returns to 0.
    EXPECT_EQ(b._Decrement(), 65535);
    EXPECT_EQ(b._Increment(), 0);
    RefCount copy(a);
    // A copied object starts its own count at 0 and does not take over the 1 of its source.
    EXPECT_EQ(copy._GetCounter(), 0);
}

} // namespace
