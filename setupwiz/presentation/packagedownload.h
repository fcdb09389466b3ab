#pragma once
// installer::PackageDownload: what the game-package and final pages ask of
// the downloader, the download of the chosen modules and whether it still
// works. The default goes to common::Downloader::Instance(); tests hand the
// pages one of their own.
#include <string>
#include <vector>

namespace installer {

class PackageDownload {
public:
    // The process's downloader.
    static PackageDownload& Default();

    virtual ~PackageDownload() = default;
    // Installs and updates the modules, each as a unit of its own.
    virtual bool InstallAndUpdateModules(const std::vector<std::string>& modules);
    virtual bool IsActive();
};

// The validation switch of the process globals: on unless the debug options
// turn it off.
bool IsValidationOn();

}  // namespace installer
