/*
 * Passes the pages' requests straight on to the process-wide downloader and holds no state of its
 * own.
 */
#include "setupwiz/presentation/packagedownload.h"

#include "basekit/foundation/process/globals.h"
#include "lobbykit/business/downloads/downloader.h"

namespace installer {

PackageDownload& PackageDownload::Default() {
    static PackageDownload download;
    return download;
}

bool PackageDownload::InstallAndUpdateModules(const std::vector<std::string>& modules) {
    return common::Downloader::Instance().InstallAndUpdateModules(modules, false);
}

bool PackageDownload::IsActive() { return common::Downloader::Instance().IsActive(); }

// Without globals validation counts as on, as it does for a validate value of 0; other values turn
// it off.
bool IsValidationOn() { return glb == nullptr || glb->validate == 0; }

}  // namespace installer
