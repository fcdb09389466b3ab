// The answer of a filemap server as the lobby's file-map client takes it:
// the XML part up to the first zero byte, the binary part (the packed
// server map) after it. Whatever the answer, the client publishes at most
// one outcome, a map it writes is the expansion of the binary part, and an
// answer that fails leaves the old map whole.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "common/update/filemapclient.h"
#include "common/update/listcache.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/business/downloads/filemapclient.h"
#include "tests/support/threadrecord.h"
#include "wirekit/appserver/appservercommdata.h"

namespace {

const char kOldMap[] = "{ = Modules\n}\n";

// Counts the outcomes the client publishes.
class Outcomes : public msgcoord::Subscriber {
public:
    Outcomes() {
        AddSubscription("FilemapClient.Success");
        AddSubscription("FilemapClient.Failed");
        AddSubscription("UnableToConnect");
    }
    void HandleMessage(const msgcoord::Message&) override { ++count; }
    int count = 0;
};

class Client : public common::FilemapClient {
public:
    using FilemapClient::TakeAnswer;
};

std::string ReadMap() {
    FILE* file = std::fopen("srvmap.lst", "rb");
    if (!file) return "<none>";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The set-up happens in the temporary folder; the fuzzer reads its
    // arguments in its own working folder.
    const fuzzfiles::InputFolder inputFolder;
    EnsureThreadRecord();
    struct stat st{};
    fuzzfiles::EnterTempFolder("filemapclient-answer-fuzz", stat("/dev/shm", &st) == 0 ? "/dev/shm" : nullptr);
    // The configuration that absent compress flags ask for.
    mkdir("xrs", 0700);
    const std::string config = "{ = Config\nDEFAULT_PROXY_COMPRESS = TRUE\n}\n";
    fuzzfiles::WriteFile("xrs/config_common_main.xrs", reinterpret_cast<const uint8_t*>(config.data()), config.size());
    CFilemapClient::SetMaxListSize(1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::WriteFile("srvmap.lst", reinterpret_cast<const uint8_t*>(kOldMap), sizeof kOldMap - 1);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string xml = input.substr(0, zero);
    std::string raw = zero == std::string::npos ? std::string() : input.substr(zero + 1);

    AppServerCommData answer;
    answer.SetXML(xml.c_str(), xml.size(), false);
    if (!raw.empty()) answer.SetRaw(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), false);
    Outcomes outcomes;
    bool taken = false;
    {
        Client client;
        taken = client.TakeAnswer(answer);
    }
    msgcoord::Coordinator::Instance().ProcessQueue();
    if (outcomes.count != (taken ? 1 : 0)) std::abort();

    const std::string map = ReadMap();
    if (map != kOldMap) {
        // Only a taken answer writes, and only the expansion of its part.
        std::unique_ptr<unsigned char[]> expanded;
        unsigned long expandedSize = 0;
        if (!taken || listcache::Expand(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                                        CFilemapClient::GetMaxListSize(), expanded,
                                        expandedSize) != listcache::ExpandResult::kOk ||
            map != std::string(reinterpret_cast<char*>(expanded.get()), expandedSize)) {
            std::abort();
        }
    }
    return 0;
}
