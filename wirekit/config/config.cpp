/*
 * Reads configuration files into chunk trees and sets up what a later change check needs.
 * CConfigLayers::Create builds one CConfigFile per layer, sets its directory and extension, reads
 * the shared globals and then loads the named file. An error thrown on the way leaves Create
 * without a result, and the unique pointers release what was built.
 */
#include "wirekit/config/config.h"

#include "wirekit/config/globalsymbols.h"

namespace zr2 {
namespace config {

namespace {

// Switches the duplicate-symbol message off for as long as it lives.
class QuietSymbols {
public:
    // Quiet only when symbols exist already: each layer reads the globals again and would repeat
    // their definitions.
    QuietSymbols() { CGlobalSymbols::SetQuiet(CGlobalSymbols::HasSymbols()); }
    ~QuietSymbols() { CGlobalSymbols::SetQuiet(false); }
    QuietSymbols(const QuietSymbols&) = delete;
    QuietSymbols& operator=(const QuietSymbols&) = delete;
};

void ReadEntries(const std::string& path, CChunk& into) {
    CStoreFile store(path);
    while (std::unique_ptr<CEntry> entry = ReadEntry(store, 0)) into.Append(std::move(entry));
}

} // namespace

CConfigFile::CConfigFile() : mainChunk_(std::make_unique<CMainChunk>()) {
    CGlobalSymbols::Create();
    // Converts seconds to milliseconds: the default of 60 puts the last check 60000 ms back.
    monitor_.lastCheck = Tick(true) - monitor_.interval * 1000;
}

CConfigFile::~CConfigFile() = default;

void CConfigFile::ReadMonitorInterval() {
    CMainChunk globals;
    {
        QuietSymbols quiet;
        ReadEntries("./serverglobals.cfg", globals);
    }
    monitor_.interval = globals.GetULong("monitorinterval", 0, kDefaultInterval);
}

void CConfigFile::Load(const std::string& name) {
    const std::string path = directory_ + name + extension_;
    // Created before the reading, so a write during the load still shows as a change later.
    monitor_.monitor = std::make_unique<SConfigMonitorFile>(path);
    ReadEntries(path, *mainChunk_);
}

std::unique_ptr<CConfigLayers> CConfigLayers::Create(const std::string& name) {
    std::unique_ptr<CConfigLayers> layers(new CConfigLayers);
    layers->name_ = name;
    struct Layer {
        std::unique_ptr<CConfigFile> CConfigLayers::*file;
        const char* directory;
        const char* extension;
    } const kLayers[] = {
        {&CConfigLayers::operations_, "./operations/", ".operations"},
        {&CConfigLayers::deployment_, "./deployment/", ".deployment"},
    };
    for (const Layer& layer : kLayers) {
        auto file = std::make_unique<CConfigFile>();
        file->SetDirectory(layer.directory);
        file->SetExtension(layer.extension);
        // Comes before Load because the file may refer to symbols that the globals define.
        file->ReadMonitorInterval();
        file->Load(name);
        (*layers).*(layer.file) = std::move(file);
    }
    return layers;
}

} // namespace config
} // namespace zr2
