// Arbitrary answers to the connection's log-in test ("APPMODUser.AllowLogin")
// as an application server could send them: read as the connection reads
// them when it chooses a cluster node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lobbykit/connection/serveranswers.h"
#include "tests/support/threadrecord.h"
#include "wirekit/appserver/appservercommdata.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureThreadRecord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AppServerCommData answer;
    answer.SetXML(reinterpret_cast<const char*>(data), static_cast<unsigned long>(size), false);
    int32_t serverType = -1;
    const common::connection::AllowLoginAnswer result = common::connection::EvaluateAllowLogin(answer, serverType);
    if (result != common::connection::AllowLoginAnswer::Allowed && serverType != -1) std::abort();
    return 0;
}
