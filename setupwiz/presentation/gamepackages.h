#pragma once
// installer::GamePackages: the game packages the installer offers, read from
// "xrs/config_installer_gamepackages.xrs". A package is a named group of
// game modules; GetModules answers, for a package's display name, the
// modules to download, with the ones every installation needs.
//
//   { = GamePackages
//    { = Mandatory
//     Module = Main
//    }
//    { = GamePackage, CONST_PACKAGE_TABLES    ; its display name's identifier
//     Module = Roulette
//    }
//   }
#include <string>
#include <vector>

class CNDRX;

namespace installer {

class GamePackages {
public:
    class GamePackage {
    public:
        virtual ~GamePackage() = default;

        // Reads the package whose chunk the container's cursor stands at
        // (or finds after it).
        bool Init(CNDRX& container);
        std::string GetName() const { return name_; }
        const std::vector<std::string>& GetModules() const { return modules_; }

    private:
        std::vector<std::string> modules_;  // each once, in file order
        std::string name_;                  // in the current language
    };

    static const char* const kFileName;  // "xrs/config_installer_gamepackages.xrs"

    virtual ~GamePackages() = default;

    // Reads the packages again; a failure keeps what was read before it.
    bool Init(const std::string& fileName);
    // As Init, from a container already loaded (its cursor is reset).
    bool Read(CNDRX& container);
    const std::vector<GamePackage>& GetPackages() const { return packages_; }
    // The modules of the first package of that display name; with
    // includeMandatory, and when the package has modules, followed by the
    // mandatory ones it lacks. Empty for an unknown name.
    const std::vector<std::string>& GetModules(const std::string& displayName, bool includeMandatory);

private:
    std::vector<GamePackage> packages_;
    std::vector<std::string> mandatory_;  // then "Lang_<iso>"
    std::vector<std::string> selection_;
};

}  // namespace installer
