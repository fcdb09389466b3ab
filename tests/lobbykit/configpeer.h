#pragma once
// Reaches the private parts of the client configuration: a configuration of
// its own per test, the process-wide one put back as it was at start, and
// one file's reading pass.
#include <memory>
#include <new>

#include "basekit/resources/resdata.h"
#include "lobbykit/config/configmainxrs.h"

namespace common {

class ConfigMainXrsTestPeer {
public:
    static std::unique_ptr<ConfigMainXrs> Make() { return std::unique_ptr<ConfigMainXrs>(new ConfigMainXrs); }
    // Not loaded, every setting at its default.
    static void Reset(ConfigMainXrs& config) {
        config.~ConfigMainXrs();
        new (&config) ConfigMainXrs;
    }
    static bool HandleSettings(ConfigMainXrs& config, CResData& data, bool logMissing) {
        return config.HandleSettings(data, logMissing);
    }
};

} // namespace common
