#include "demo/host/startfailure.h"

#include "platform/disk.h"
#include "platform/fs.h"
#include "platform/registry.h"

namespace host {

StartFailure DescribeStartFailure(bool online) {
    const std::string what = online ? "The casino could not start" : "Practice play could not start";
    std::string installation;
    if (!platform::GetCurrentDirectory(installation)) installation = ".";
    for (const std::string& folder : {installation, platform::RegistryRoot()}) {
        uint64_t free = 0;
        if (folder.empty() || !platform::FreeDiskBytes(folder, free) || free >= kRoomToStart) continue;
        return {what + ": the disk is full. Please make room on it and start the casino again.",
                "the disk that holds " + folder + " has " + std::to_string(free) + " bytes free"};
    }
    return {what + ". The casino's log (logs/log.txt) says what went wrong.", ""};
}

}  // namespace host
