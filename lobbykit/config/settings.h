#pragma once
// common::Settings: the player's choices kept between runs (lobby views,
// sound, sorting, ...) in one settings file. Each object that keeps
// something implements Settings::Serializable and registers; it owns one
// chunk of the file, named by GetChunkName.
//
//   common::Settings& settings = common::Settings::Instance();
//   settings.Load("xrs/config_casino_settings.xrs", "xrs/config_casino_defaultsettings.xrs");
//   settings.Add(&lobbyView);      // restores its values now
//   ...
//   settings.Remove(&lobbyView);   // keeps its values for the next Save
//   settings.Save();               // at exit
//
// Load merges into the settings file what a newer defaults file adds
// (SettingsFileMerger); without a settings file it copies the defaults
// (IsFirstLoad). Both files are resource files, plain or scrambled; the
// settings file is written plain. Every write goes to "<name>.tmp" beside
// the file, renamed over it, so a failed write leaves the old file.
//
// Main thread only; registered objects must leave (Remove) before they are
// destroyed. Log: "common.settings".
#include <string>
#include <vector>

#include "basekit/resources/resdata.h"
#include "lobbykit/export.h"

class CNDRX;

namespace common {

class LOBBYKIT_API Settings {
public:
    class Serializable {
    public:
        virtual ~Serializable() = default;
        // Writes the values as items into the object's chunk, new and
        // entered.
        virtual bool SaveTo(CNDRX& container) = 0;
        // Reads the values; the container stands in the object's chunk.
        virtual bool LoadFrom(CNDRX& container) = 0;
        virtual std::string GetChunkName() = 0;
    };

    static Settings& Instance();

    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    virtual ~Settings() = default;

    // Merges (or copies) the defaults into the settings file, reads it and
    // restores every registered object. True also when the settings file
    // cannot be read (nothing is restored then); false when an object
    // fails to restore.
    bool Load(std::string settingsFile, std::string defaultsFile);
    // Stores every registered object and writes the file. False without a
    // settings file (nothing logged), when an object fails to store
    // (nothing written) or when the file cannot be written. With nothing to
    // keep, no settings file is made where there is none.
    bool Save();
    // The same for one object; the file holds the other chunks as they were
    // last read or stored.
    bool Save(Serializable* object);
    // Registers the object and restores its values; false for null or an
    // object registered already.
    bool Add(Serializable* object);
    // Stores the object's values (the file is not written) and lets it go;
    // false when it was not registered.
    bool Remove(Serializable* object);
    // The last Load found no settings file.
    bool IsFirstLoad() const { return firstLoad_; }

    // Adds to the settings file what the defaults file has and it lacks:
    // chunks whose header line ("{ = <name>") it does not have are
    // appended whole; in a chunk it has, item lines whose name (its first
    // run of letters) does not occur from the chunk's body to the end of the
    // text are inserted before the chunk's "}", one blank in front. Nothing
    // is changed or removed. Lines may end with CR LF or LF. A scrambled
    // settings file is written plain, followed by 14 blanks. False when a
    // file cannot be read or the result cannot be written (the settings
    // file is then as it was).
    bool SettingsFileMerger(const std::string& settingsFile, const std::string& defaultsFile);

private:
    bool Restore(Serializable* object);
    bool Store(Serializable* object);
    bool WriteFile();

    std::string settingsFile_;
    std::string defaultsFile_;
    std::vector<Serializable*> objects_;
    CResData container_;
    bool firstLoad_ = false;
};

}  // namespace common
