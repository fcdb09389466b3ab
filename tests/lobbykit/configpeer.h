#pragma once
// Reaches the private parts of the client configuration: a configuration of
// its own per test, the process-wide one put back as it was at start, and
// one file's reading pass.
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "basekit/resources/resdata.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/support/testenv.h"

namespace common {

class ConfigMainXrsTestPeer {
public:
    static std::unique_ptr<ConfigMainXrs> Make() { return std::unique_ptr<ConfigMainXrs>(new ConfigMainXrs); }
    // Not loaded, every setting at its default.
    static void Reset(ConfigMainXrs& config) {
        config.~ConfigMainXrs();
        new (&config) ConfigMainXrs;
    }
    // The process-wide configuration read afresh from a main file in the
    // current folder holding these lines ("KEY = value\n" each).
    static void UseMainFile(const std::string& lines) {
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_common_main.xrs", "{ = Config\n" + lines + "}\n");
        Reset(ConfigMainXrs::Instance());
    }
    static bool HandleSettings(ConfigMainXrs& config, CResData& data, bool logMissing) {
        return config.HandleSettings(data, logMissing);
    }
};

} // namespace common
