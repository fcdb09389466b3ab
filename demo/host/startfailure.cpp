/*
 * Works out why a start-up failed by looking at the folders and disks after the failure, and puts
 * it into one text for the person and one for the log. The checks run from the most specific cause
 * to the general advice to read the log.
 */
#include "demo/host/startfailure.h"

#include <cerrno>

#include "platform/disk.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/registry.h"

namespace host {
namespace {

std::string FullDiskText(const std::string& what) {
    return what + ": the disk is full. Please make room on it and start the casino again.";
}

std::string SeeTheLogText(const std::string& what) {
    return what + ". The casino's log (logs/log.txt) says what went wrong.";
}

}  // namespace

StartFailure DescribeStartFailure(bool online) {
    const std::string what = online ? "The casino could not start" : "Practice play could not start";
    std::string installation;
    if (!platform::GetCurrentDirectory(installation)) installation = ".";
    // Where nothing can be written, no log could say more.
    if (!platform::CanWriteInDirectory(installation)) {
        // Read before any other platform call, which could replace the error.
        const int error = platform::GetLastError();
        return {what + ": the casino's folder " + installation + " cannot be written.",
                "error " + std::to_string(error) + ": " + platform::ErrorText(error)};
    }
    // The installation is looked at first, so its disk is the one named when both are short of
    // room.
    for (const std::string& folder : {installation, platform::RegistryRoot()}) {
        uint64_t free = 0;
        // A folder that is unknown or whose disk cannot be measured is passed over rather than
        // reported as full; exactly kRoomToStart bytes still count as enough.
        if (folder.empty() || !platform::FreeDiskBytes(folder, free) || free >= kRoomToStart) continue;
        return {FullDiskText(what), "the disk that holds " + folder + " has " + std::to_string(free) + " bytes free"};
    }
    return {SeeTheLogText(what), ""};
}

StartFailure DescribeMutexFailure(int error) {
    const std::string what = "The casino could not start";
    return {error == ENOSPC ? FullDiskText(what) : SeeTheLogText(what),
            "the casino's mutex could not be made, error " + std::to_string(error) + ": " +
                platform::ErrorText(error)};
}

}  // namespace host
