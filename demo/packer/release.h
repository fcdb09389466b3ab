#pragma once
// A mirror release of the demo casino, made from a build tree and the kit:
// which files make each module (read from a module description, so that a
// module gains files without code), their packed forms, one archive per
// module, the server map "srvmap.lst" in its full form with the download
// site and the restart entries of held files, that map packed with LZSS for
// the file-map answer, delta patches against a previous release, and the
// bootstrap's "filemap.lst" and "modstatus.lst".
//
// The module description is NDRX text:
//
//     { = module, Main
//      Description = "The casino"
//      Classname = Main
//      MustDownload = TRUE
//      Pack = wpk                      ; packed form of each file: wpk or zpk
//      File = build, libbasekit.so      ; root, path below it[, installed name]
//      Folder = kit, xrs                ; every file below a folder of a root
//      Held = casino                    ; in use while the client runs
//     }
//     { = bootstrap
//      Module = Installer, 1            ; every file of the module, its status
//      Module = Main, 2, libbasekit.so  ; these files of the module only
//      Source = xrs/a.xrs, kit, old/a.xrs ; the bootstrap's copy of a file
//     }
//
// Roots are named on the command line (build=<folder>, kit=<folder>, ...).
// Installed names use '/' and stay inside the installation.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace packer {

struct SourceFile {
    std::string source;     // full path of the file to ship
    std::string installed;  // name in the installation, '/' separated
};

struct ModuleSpec {
    std::string name;
    std::string description;
    std::string className;
    bool mustDownload = true;
    std::string pack = "wpk";  // "wpk" or "zpk"
    std::vector<SourceFile> files;
    std::vector<std::string> held;  // installed names
};

struct BootstrapModule {
    std::string name;
    int32_t status = 0;
    std::vector<std::string> files;  // empty: all of the module
};

struct ReleaseSpec {
    std::vector<ModuleSpec> modules;
    std::vector<BootstrapModule> bootstrap;
    // Files the bootstrap holds in another form than the release (an older
    // one), by installed name.
    std::map<std::string, std::string> bootstrapSources;
};

// Reads the description; the roots name the folders of "File" and
// "Folder" items. False with the reason in error.
bool ReadReleaseSpec(const std::string& path, const std::map<std::string, std::string>& roots, ReleaseSpec& spec,
                     std::string& error);

struct PackOptions {
    std::string site;     // the mirror's base address, "https://127.0.0.1:8443"
    std::string release;  // the release folder below "filemap/"
    std::string mirror;   // the mirror's document root
    // A previous release's folder (with its srvmap.lst and packed files) and
    // the installed names that get a delta patch against it.
    std::string previous;
    std::vector<std::string> patches;
    std::string bsdiff = "bsdiff";  // the patch maker
    std::string bootstrap;          // the bootstrap folder; empty: none
};

// The name of the server map packed for the file-map answer, beside it.
constexpr char kPackedMapName[] = "srvmap.lst.lzss";

// Writes <mirror>/filemap/<release>/: every file packed, each module's
// archive "modules/<name>.<pack>", the patches, "srvmap.lst" and its packed
// form; and the bootstrap when asked for. False with the reason in error.
bool PackRelease(const ReleaseSpec& spec, const PackOptions& options, std::string& error);

// Points a release written before at another download site: its
// "srvmap.lst" and the packed map are written again, the packed files and
// archives stay (so a release is packed once and served from a port chosen
// per run). False with the reason in error.
bool SetReleaseSite(const PackOptions& options, std::string& error);

// The folder of a release below the mirror.
std::string ReleaseFolder(const PackOptions& options);

}  // namespace packer
