// Arbitrary text as a configuration file of the brand: imported as a
// resource file and read by both passes of the client configuration (the
// main file's, which logs missing keys, and the language copy's).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "basekit/resources/resdata.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/configpeer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("configmainxrs-fuzz");  // includes resolve here
    static const std::unique_ptr<common::ConfigMainXrs> config = common::ConfigMainXrsTestPeer::Make();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CResData resources;
    resources.Import(text.c_str());
    common::ConfigMainXrsTestPeer::HandleSettings(*config, resources, true);
    common::ConfigMainXrsTestPeer::HandleSettings(*config, resources, false);
    return 0;
}
