#pragma once
// The fixture of the XML tests: process globals, the calling thread's
// thread-local data (which holds its parser) and logging switched on.
#include <string>

#include "tests/support/testenv.h"

class XmlTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    static std::string LogText() { return testenv::ReadFile("logs/log.txt"); }
};
