#pragma once
// What the person reads when the lobby's start-up fails (the kit's flow
// enters its state Failed and publishes "Lobby.StartFailed"): what could
// not start, and why where the host can tell; also when the host cannot
// make its mutex. An installation folder that cannot be written (read-only,
// or another user's) is named; a disk without room for the installation's
// files (the practice accounts, the settings, the log) or for the named
// objects is named as a full disk.
#include <cstdint>
#include <string>

namespace host {

// Less room than this on the disk of the installation or of the settings
// counts as a full disk.
constexpr uint64_t kRoomToStart = 1024 * 1024;

struct StartFailure {
    std::string text;    // for the person, short enough for the notice box
    std::string detail;  // for the log: the full disk's folder and its room
};

// Why a start-up in online or practice play failed.
StartFailure DescribeStartFailure(bool online);

// Why the host could not make its mutex (error: the system's error number,
// ENOSPC where the named objects' folder lies on a full disk).
StartFailure DescribeMutexFailure(int error);

}  // namespace host
