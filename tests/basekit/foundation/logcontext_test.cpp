/*
 * Checks that a log context enters its thread's list when made, leaves it when destroyed, and
 * keeps a formatted label that can be replaced.
 */
#include "basekit/foundation/logging/logcontext.h"

#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/threads/threadlocal.h"
#include "tests/support/testenv.h"

namespace {

class LogContextTest : public FoundationTest {
protected:
    std::vector<zr::log::Context*>& List() { return xThreadLocalData_Get()->logContexts; }
};

TEST_F(LogContextTest, ContextsStandInCreationOrderAndLeaveAlone) {
    // Made with new so that it can go before the younger one, out of stack order.
    auto* first = new zr::log::Context("table %d", 7);
    zr::log::Context second("%s", "login");
    EXPECT_EQ(List(), (std::vector<zr::log::Context*>{first, &second}));
    EXPECT_EQ(first->GetText(), "table 7");
    delete first;
    EXPECT_EQ(List(), (std::vector<zr::log::Context*>{&second}));
    second.Set("step %u", 2u);
    EXPECT_EQ(second.GetText(), "step 2");
}

TEST_F(LogContextTest, LabelIsCutTo199Characters) {
    std::string longText(300, 'x');
    zr::log::Context c("%s", longText.c_str());
    EXPECT_EQ(c.GetText(), std::string(199, 'x'));
}

// Runs without the fixture, so the label can't depend on that set-up.
TEST(LogContextWithoutThreadGlobals, KeepsItsText) {
    zr::log::Context c("alone");
    EXPECT_EQ(c.GetText(), "alone");
}

} // namespace
