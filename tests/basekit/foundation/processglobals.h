#pragma once
// Process globals for tests whose threads outlive the test (pool workers
// never end): installed once and kept until the process ends, so a thread
// still finishing never meets freed globals.
#include "tests/support/testenv.h"

namespace processglobals {

inline void Install() {
    static testenv::GlobalsScope* scope = new testenv::GlobalsScope;
    (void)scope;
}

} // namespace processglobals
