// "xrs/config_filemap.xrs" as the lobby's file-map client reads it (an odd
// first byte asks for the test system's names). Every server it keeps
// speaks TLS, has a name of at most 255 characters (and "_test" when asked
// for) and the client's time-outs.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/tempfolder.h"
#include "lobbykit/business/downloads/filemapclient.h"
#include "lobbykit/config/initparams.h"
#include "tests/support/threadrecord.h"

namespace common {

class FilemapClientTestPeer {
public:
    static void Check(const FilemapClient& client, bool testServers) {
        for (const auto& server : client.m_servers) {
            if (!server || !server->GetSSL() || server->GetPermConn()) std::abort();
            const size_t suffix = testServers ? 5 : 0;
            if (server->name.size() < suffix || server->name.size() > 255 + suffix) std::abort();
            if (testServers && server->name.compare(server->name.size() - 5, 5, "_test") != 0) std::abort();
            if (server->GetConnectTimeout() != 8000 || server->GetSendTimeout() != 12000 ||
                server->GetReceiveTimeout() != 60000) {
                std::abort();
            }
        }
    }
};

} // namespace common

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The set-up happens in the temporary folder; the fuzzer reads its
    // arguments in its own working folder.
    const fuzzfiles::InputFolder inputFolder;
    EnsureThreadRecord();
    struct stat st{};
    fuzzfiles::EnterTempFolder("filemapclient-config-fuzz", stat("/dev/shm", &st) == 0 ? "/dev/shm" : nullptr);
    mkdir("xrs", 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    const bool testServers = size > 0 && (data[0] & 1);
    common::InitParams::Instance().testServers = testServers;
    fuzzfiles::WriteFile(common::FilemapClient::kConfigFile, data, size);
    common::FilemapClient client;
    client.Init();
    common::FilemapClientTestPeer::Check(client, testServers);
    return 0;
}
