#pragma once
// Configuration files: a file object loads directory + name + extension
// into a main chunk; the layer set of a name holds its operations file
// ("./operations/<name>.operations") and its deployment file
// ("./deployment/<name>.deployment"), two separate trees that are never
// merged. Failures are the store error (an empty std::string thrown).
#include <cstdint>
#include <memory>
#include <string>

#include "basekit/foundation/threads/tick.h"
#include "wirekit/config/entry.h"
#include "wirekit/export.h"

namespace zr2 {
namespace config {

// Tells whether a configuration source changed since it was last asked.
class WIREKIT_API SConfigMonitor {
public:
    virtual ~SConfigMonitor() = default;
    virtual bool HasChanged() = 0;
};

} // namespace config
} // namespace zr2

// Watches one file's last-write time.
class WIREKIT_API SConfigMonitorFile : public zr2::config::SConfigMonitor {
public:
    explicit SConfigMonitorFile(const std::string& path);
    // True (and the new time kept) when the time differs from the last one.
    bool HasChanged() override;

private:
    std::string path_;
    uint32_t lowDateTime_ = 0;
    uint32_t highDateTime_ = 0;
};

namespace zr2 {
namespace config {

class WIREKIT_API CConfigFile {
public:
    static constexpr uint32_t kDefaultInterval = 60;  // seconds

    CConfigFile();
    ~CConfigFile();
    CConfigFile(const CConfigFile&) = delete;
    CConfigFile& operator=(const CConfigFile&) = delete;

    // Sets the check interval from "monitorinterval" of "./serverglobals.cfg"
    // (60 without it); its "%" definitions become global symbols.
    void ReadMonitorInterval();
    // Reads directory + name + extension into the main chunk and watches
    // that file. Entries read before an error stay.
    void Load(const std::string& name);
    IChunk* GetMainChunk() { return mainChunk_.get(); }

    void SetDirectory(const std::string& directory) { directory_ = directory; }
    void SetExtension(const std::string& extension) { extension_ = extension; }

    // The store polls nothing: a user that wants to reload checks the
    // monitor once the interval has passed since the last check, and loads
    // the file into a new object.
    SConfigMonitor* GetMonitor() { return monitor_.monitor.get(); }
    uint32_t GetMonitorInterval() const { return monitor_.interval; }
    const Tick& GetLastCheck() const { return monitor_.lastCheck; }

private:
    struct MonitorRecord {
        std::unique_ptr<SConfigMonitor> monitor;
        uint32_t interval = kDefaultInterval;
        Tick lastCheck;  // a first check is due at once
        uint32_t reserved = 0;
    };

    std::unique_ptr<CMainChunk> mainChunk_;
    MonitorRecord monitor_;
    std::string extension_ = ".cfg";
    std::string directory_ = "./";
};

class WIREKIT_API CConfigLayers {
public:
    // Reads the operations file, then the deployment file, of the name; both
    // must exist, as must "./serverglobals.cfg".
    static std::unique_ptr<CConfigLayers> Create(const std::string& name);

    const std::string& GetName() const { return name_; }
    CConfigFile& GetOperations() { return *operations_; }
    CConfigFile& GetDeployment() { return *deployment_; }

private:
    CConfigLayers() = default;

    std::string name_;
    std::unique_ptr<CConfigFile> operations_;
    std::unique_ptr<CConfigFile> deployment_;
};

} // namespace config
} // namespace zr2
