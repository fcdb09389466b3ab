// A mirror release of the demo casino: the module description, the packed
// files and archives, the server map with its packed form, the delta
// patches and the bootstrap's lists.
#include "demo/packer/release.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/codecs/md5.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/codecs/zzlib.h"
#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "common/update/modstatusfile.h"
#include "common/update/modulehandler.h"
#include "common/update/unpackfile.h"
#include "platform/process.h"

namespace packer {

namespace fs = std::filesystem;

namespace {

// Compares without regard to case. Null equals nothing, not even another null, so a missing
// keyword or string matches no name.
bool Same(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // casts.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    // One of the two has ended here; they are equal only if both have, so "File" does not match
    // "Files".
    return *a == *b;
}

// The item's string n, or an empty one where it has none, since a std::string must not be made
// from null.
std::string Value(CNDRX& c, long n) {
    const char* text = c.GetString(n);
    return text ? text : "";
}

// Returns false so that a caller can write "return Fail(...)", or "done || Fail(...)", which sets
// the error only when the left side is false.
bool Fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// An installed name: '/' separated, relative, never leaving the folder.
bool InstalledName(const std::string& name, std::string& error) {
    // Only the verdict of xContainedPath counts here; the path it builds is dropped.
    std::string target;
    if (name.empty() || name.find('\\') != std::string::npos || !xContainedPath(nullptr, name, target)) {
        return Fail(error, "the installed name \"" + name + "\" leaves the installation");
    }
    return true;
}

// Fills a module from the items of the chunk the caller has entered. The caller has set the name,
// which the error texts use, and the class name, which stays unless a Classname item replaces it.
// Unknown keywords are ignored.
bool ReadModule(CNDRX& c, const std::map<std::string, std::string>& roots, ModuleSpec& module, std::string& error) {
    auto rootOf = [&](const std::string& name, std::string& folder) {
        const auto root = roots.find(name);
        if (root == roots.end()) return Fail(error, "module " + module.name + ": no root named \"" + name + "\"");
        folder = root->second;
        return true;
    };
    for (long more = c.FirstItem(); more && c.ItemExists(); more = c.NextItem()) {
        if (c.IsComment()) continue;
        const char* keyword = c.GetKeyword();
        if (Same(keyword, "Description")) {
            module.description = Value(c, 0);
        } else if (Same(keyword, "Classname")) {
            module.className = Value(c, 0);
        } else if (Same(keyword, "MustDownload")) {
            // Anything but TRUE (in any case) or 1, a missing value included, means false.
            module.mustDownload = Same(c.GetString(0), "TRUE") || Same(c.GetString(0), "1");
        } else if (Same(keyword, "Pack")) {
            module.pack = Value(c, 0);
            if (module.pack != "wpk" && module.pack != "zpk") {
                return Fail(error, "module " + module.name + ": Pack is \"" + module.pack + "\", not wpk or zpk");
            }
        } else if (Same(keyword, "File") || Same(keyword, "Folder")) {
            std::string folder;
            const std::string path = Value(c, 1);
            if (!rootOf(Value(c, 0), folder)) return false;
            // Without a third string the path below the root is also the installed name, so it
            // then has to pass the check for installed names too.
            const std::string installed = c.GetString(2) ? Value(c, 2) : path;
            if (path.empty()) return Fail(error, "module " + module.name + ": a file without a path");
            if (!InstalledName(installed, error)) return false;
            const fs::path source = fs::path(folder) / path;
            if (Same(keyword, "File")) {
                module.files.push_back({source.string(), installed});
                continue;
            }
            // With an error code the iterator reports a folder it cannot list instead of throwing;
            // the loop then ends and the test after it turns a partial listing into a failure.
            std::error_code failed;
            std::vector<fs::path> found;
            for (fs::recursive_directory_iterator it(source, failed), end; !failed && it != end; it.increment(failed)) {
                if (it->is_regular_file()) found.push_back(it->path());
            }
            if (failed) return Fail(error, "module " + module.name + ": cannot list " + source.string());
            // Directory order is unspecified; sorting gives the module list and the archive the
            // same order in every run over the same tree.
            std::sort(found.begin(), found.end());
            for (const fs::path& file : found) {
                // The part below the source folder is kept: with path "data" installed as "res",
                // the file data/a/b.png becomes "res/a/b.png".
                module.files.push_back({file.string(), installed + "/" + file.lexically_relative(source).generic_string()});
            }
        } else if (Same(keyword, "Held")) {
            if (!InstalledName(Value(c, 0), error)) return false;
            module.held.push_back(Value(c, 0));
        }
    }
    // Checked after the whole chunk is read, so a Held item may stand before the File or Folder
    // item that brings its file.
    for (const std::string& held : module.held) {
        const bool listed = std::any_of(module.files.begin(), module.files.end(),
                                        [&](const SourceFile& file) { return file.installed == held; });
        if (!listed) return Fail(error, "module " + module.name + ": the held file " + held + " is none of its files");
    }
    return true;
}

// Reads two kinds of items: "Source" with an installed name, a root and a path, and "Module" with
// a name, a status and, optionally, the installed names wanted from it. Whether those modules and
// files exist is left to WriteBootstrap, so the bootstrap chunk may stand before the modules it
// names.
bool ReadBootstrap(CNDRX& c, const std::map<std::string, std::string>& roots, ReleaseSpec& spec,
                   std::string& error) {
    for (long more = c.FirstItem(); more && c.ItemExists(); more = c.NextItem()) {
        if (c.IsComment()) continue;
        if (Same(c.GetKeyword(), "Source")) {
            const auto root = roots.find(Value(c, 1));
            if (root == roots.end()) return Fail(error, "bootstrap: no root named \"" + Value(c, 1) + "\"");
            if (Value(c, 2).empty()) return Fail(error, "bootstrap: a source without a path");
            // Keyed by installed name; a second Source for the same name replaces the first.
            spec.bootstrapSources[Value(c, 0)] = (fs::path(root->second) / Value(c, 2)).string();
            continue;
        }
        if (!Same(c.GetKeyword(), "Module")) continue;
        BootstrapModule module;
        module.name = Value(c, 0);
        long status = 0;
        if (module.name.empty() || !c.GetLong(1, &status)) return Fail(error, "bootstrap: a module without a status");
        module.status = static_cast<int32_t>(status);
        // With no names after the status the list stays empty, which WriteBootstrap takes as all
        // files of the module.
        for (long n = 2; n < c.GetNumStrings(); ++n) module.files.push_back(Value(c, n));
        spec.bootstrap.push_back(module);
    }
    return true;
}

// Names are compared exactly here, unlike the keywords. The pointer goes into spec.modules and is
// valid until that vector changes.
const ModuleSpec* FindModule(const ReleaseSpec& spec, const std::string& name) {
    for (const ModuleSpec& module : spec.modules) {
        if (module.name == name) return &module;
    }
    return nullptr;
}

bool SizeAndCrc(const std::string& path, unsigned long& size, unsigned long& crc) {
    crc = 0;
    if (!xFileSize(path.c_str(), &size)) return false;
    // An empty file gets CRC 0 without being read.
    return size == 0 || xCalcFileCrc(path.c_str(), crc, kCrc32Polynomial);
}

bool MakeParent(const fs::path& path, std::string& error) {
    std::error_code failed;
    fs::create_directories(path.parent_path(), failed);
    // create_directories also returns false when the folder was there already, so the error code
    // is what tells a failure.
    return !failed || Fail(error, "cannot create the folder of " + path.string());
}

// One file packed as "<installed>.<pack>".
bool PackFile(const std::string& source, const fs::path& target, const std::string& pack, std::string& error) {
    // The installed name may hold folders that do not exist below the release yet.
    if (!MakeParent(target, error)) return false;
    bool packed = false;
    // Only "wpk" selects the block-sorting packer; every other value goes to LZSS, so a new kind
    // of packing needs its own branch here.
    if (pack == "wpk") {
        CZZip zzip;
        packed = zzip.CompressFile(source.c_str(), target.string().c_str()) == 1;
    } else {
        LZSS lzss;
        packed = lzss.Compress(source, target.string());
    }
    return packed || Fail(error, "cannot pack " + source + " into " + target.string());
}

// Shared by the server map and the bootstrap's file map, so both are written in the same form.
bool WriteList(CFVModuleHandler& list, const fs::path& path, std::string& error) {
    CNDRX container;
    if (!list.WriteModuleList(container, 1) || !container.Save(path.string().c_str())) {
        return Fail(error, "cannot write the module list " + path.string());
    }
    return true;
}

// Binary, so that the bytes arrive as they are on the disk.
bool ReadFileBytes(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Replaces whatever the file held before.
bool WriteFileBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The server map packed with LZSS, as the file-map answer carries it.
bool WritePackedMap(const fs::path& map, const fs::path& target, std::string& error) {
    std::string plain;
    // An empty map counts as unreadable, since a written map is expected here.
    if (!ReadFileBytes(map, plain) || plain.empty()) return Fail(error, "cannot read " + map.string());
    LZSS coder;
    // Goes in as the length of the plain text and comes back as the length of the packed bytes.
    unsigned long size = plain.size();
    unsigned char* packed = coder.CompressBuffer(reinterpret_cast<const unsigned char*>(plain.data()), size);
    if (!packed) return Fail(error, "cannot pack " + map.string());
    // The packed buffer belongs to this function: it is copied first and then freed with xFreeMem,
    // so that no later return can leak it.
    const std::string bytes(reinterpret_cast<char*>(packed), size);
    xFreeMem(packed);
    return WriteFileBytes(target, bytes) || Fail(error, "cannot write " + target.string());
}

// Runs a program to its end; true when it exited with 0.
bool Run(const std::vector<std::string>& argv) {
    // argv must hold at least the program, which is both what is started and its own first
    // argument.
    unsigned long handle = 0;
    if (!platform::StartProcess(argv[0], argv, handle)) return false;
    platform::ProcessStatus status;
    if (!platform::WaitForProcessEnd(handle, 600000) || !platform::GetProcessStatus(handle, status)) {
        // A program that did not end in time, or whose status cannot be read, is not left running.
        platform::KillProcess(handle);
        return false;
    }
    // A program ended by a signal does not count as a success, whatever its exit code says.
    return status.ended && status.signal == 0 && status.exitCode == 0;
}

std::string Hex8(unsigned long value) {
    char text[9];
    // The mask keeps the text at eight digits where unsigned long has 64 bits, so it fits with its
    // terminator: 0xAB gives "000000ab".
    std::snprintf(text, sizeof text, "%08lx", value & 0xFFFFFFFFul);
    return text;
}

// A BSDIFF40 patch from the previous release's copy of the installed file
// to the new one, made by the patch maker, added to the list.
bool AddPatch(const std::string& installed, const std::string& newSource, const PackOptions& options,
              const fs::path& folder, CFVModuleHandler& list, std::string& error) {
    // The previous release's own map tells under which packed name the old file lies there, since
    // its packing may differ from the new one's.
    CNDRX container;
    CFVModuleHandler previous;
    const fs::path previousMap = fs::path(options.previous) / "srvmap.lst";
    if (!container.Load(previousMap.string().c_str()) || !previous.ReadModuleList(container, 1, 1)) {
        return Fail(error, "cannot read the previous release's " + previousMap.string());
    }
    std::string packedName;
    // Goes through the modules until one has the file with a packed name; the first found is used.
    for (long more = previous.FirstNormalModule(); more && packedName.empty(); more = previous.NextNormalModule()) {
        previous.FetchNormalModule();
        if (previous.FindFile(installed.c_str()) && previous.NormalFile_HavePackedName()) {
            packedName = previous.NormalFile_GetPackedName();
        }
    }
    if (packedName.empty()) return Fail(error, installed + " is not in the previous release");

    // The previous file, unpacked beside the patch while the patch is made.
    const fs::path work = folder / ".patchwork";
    std::error_code failed;
    fs::create_directories(work, failed);
    std::string oldName = "old";
    std::string src = options.previous, dst = work.string(), packed = packedName;
    // Unpacks <previous>/<packedName> to "old" in the work folder. The patch has to start from the
    // unpacked file, as that is what an installation holds.
    const bool unpacked = Callback_UnpackFile(src.data(), dst.data(), packed.data(), oldName, nullptr) == 1;
    const fs::path oldFile = work / "old";
    unsigned long oldSize = 0, oldCrc = 0;
    char md5[33] = {};
    CMD5 digest;
    // Each step runs only if the ones before it succeeded, so the cleanup below is reached on
    // success and failure alike.
    bool made = unpacked && SizeAndCrc(oldFile.string(), oldSize, oldCrc) &&
                digest.DigestFile16(md5, oldFile.string().c_str()) == 1;
    // The old file's CRC is part of the name: a patch for bin/lobby from a file with CRC 1A2B3C4D
    // is bin/lobby.1a2b3c4d.bsd, so patches from different old files do not collide.
    const fs::path patch = folder / (installed + "." + Hex8(oldCrc) + ".bsd");
    made = made && MakeParent(patch, error) &&
           Run({options.bsdiff, oldFile.string(), newSource, patch.string()});
    // Removed before the result is looked at, so a failed patch leaves no unpacked file in the
    // release folder.
    fs::remove_all(work, failed);
    if (!made) return Fail(error, "cannot make the delta patch of " + installed);
    unsigned long patchSize = 0, patchCrc = 0;
    if (!SizeAndCrc(patch.string(), patchSize, patchCrc)) return Fail(error, "cannot read " + patch.string());
    const std::string name = patch.lexically_relative(folder).generic_string();
    // The entry ties the patch to the old file by its CRC and MD5, and carries the patch's own CRC
    // and size for the download.
    if (!list.AddPatchFile(PATCHFILE_BSDIFF40, installed.c_str(), oldCrc, md5, name.c_str(), patchCrc, patchSize)) {
        return Fail(error, "cannot list the delta patch of " + installed);
    }
    return true;
}

// The size and CRC of one file as shipped and as packed.
struct Shipped {
    unsigned long size = 0, crc = 0, packedSize = 0, packedCrc = 0;
    std::string packedName;
};

// AddNormalFile takes the CRC before the size, for the plain and for the packed file, while
// Shipped holds the size first. All four have the same type, so a swap would compile unnoticed.
bool AddFile(CFVModuleHandler& list, const std::string& module, const std::string& installed, const Shipped& s) {
    return list.AddNormalFile(module.c_str(), 1, installed.c_str(), 1, s.crc, 1, s.size, 1, s.packedName.c_str(), 1,
                              s.packedCrc, 1, s.packedSize) == 1;
}

// Every file of a release's server map with its packed form, by installed
// name.
bool ReadShipped(const fs::path& map, std::map<std::string, Shipped>& files) {
    CNDRX container;
    CFVModuleHandler list;
    if (!container.Load(map.string().c_str()) || !list.ReadModuleList(container, 1, 1)) return false;
    for (long module = list.FirstNormalModule(); module && list.ExistsNormalModule(); module = list.NextNormalModule()) {
        list.FetchNormalModule();
        for (long more = list.NormalFile_First(); more && list.NormalFile_Exists(); more = list.NormalFile_Next()) {
            list.NormalFile_Fetch();
            // Without a packed name there is nothing PackRelease could copy.
            if (!list.NormalFile_HavePackedName()) continue;
            Shipped s;
            // The packed size and CRC stay 0: PackRelease compares only the plain size, the plain
            // CRC and the packed name, and measures the packed file again after copying it.
            s.size = list.NormalFile_GetNormalFileSize();
            s.crc = list.NormalFile_GetNormalCRC();
            s.packedName = list.NormalFile_GetPackedName();
            files[list.NormalFile_GetNormalName()] = s;
        }
    }
    return true;
}

// Lays out a small installation: the wanted files, unpacked under their installed names, with
// filemap.lst describing them and modstatus.lst giving each module's status. It needs the complete
// map of shipped files, so PackRelease calls it last.
bool WriteBootstrap(const ReleaseSpec& spec, const std::map<std::string, Shipped>& shipped,
                    const PackOptions& options, std::string& error) {
    const fs::path folder = options.bootstrap;
    CFVModuleHandler list;
    ModStatusTable statuses;
    for (const BootstrapModule& wanted : spec.bootstrap) {
        const ModuleSpec* module = FindModule(spec, wanted.name);
        if (!module) return Fail(error, "bootstrap: no module " + wanted.name);
        statuses[module->name] = wanted.status;
        // No archive is named for the module; the files listed below carry their own packed names.
        if (!list.AddModule(module->name.c_str(), module->description.c_str(), module->className.c_str(), nullptr, 0,
                            0, 1, module->mustDownload ? 1 : 0)) {
            return Fail(error, "bootstrap: cannot list module " + module->name);
        }
        // The wanted names are checked before any file of this module is copied; otherwise a
        // misspelt name would just be left out without a word.
        for (const std::string& name : wanted.files) {
            const bool known = std::any_of(module->files.begin(), module->files.end(),
                                           [&](const SourceFile& file) { return file.installed == name; });
            if (!known) return Fail(error, "bootstrap: " + name + " is no file of " + module->name);
        }
        for (const SourceFile& file : module->files) {
            if (!wanted.files.empty() &&
                std::find(wanted.files.begin(), wanted.files.end(), file.installed) == wanted.files.end()) {
                continue;
            }
            const fs::path target = folder / file.installed;
            // A Source item puts another file in the place of the module's own under the same
            // installed name.
            const auto other = spec.bootstrapSources.find(file.installed);
            const std::string& source = other == spec.bootstrapSources.end() ? file.source : other->second;
            std::error_code failed;
            if (!MakeParent(target, error)) return false;
            fs::copy_file(source, target, fs::copy_options::overwrite_existing, failed);
            if (failed) return Fail(error, "bootstrap: cannot copy " + source + ": " + failed.message());
            // Starts from the release's entry, which PackRelease has made for every file of every
            // module, so at() finds it.
            Shipped held = shipped.at(file.installed);
            // Size and CRC are taken from the file really copied. With a Source item they can
            // differ from the release's, while the packed name, size and CRC remain those of the
            // release.
            if (!SizeAndCrc(source, held.size, held.crc)) return Fail(error, "bootstrap: cannot read " + source);
            if (!AddFile(list, module->name, file.installed, held)) {
                return Fail(error, "bootstrap: cannot list " + file.installed);
            }
        }
    }
    // Both lists come after all the copies, so a copy that fails leaves no new list that names it.
    if (!WriteList(list, folder / "filemap.lst", error)) return false;
    if (!WriteModStatusFile((folder / "modstatus.lst").string().c_str(), statuses)) {
        return Fail(error, "bootstrap: cannot write modstatus.lst");
    }
    return true;
}

}  // namespace

// Walks the top level of the description and hands each module or bootstrap chunk to its reader.
// Results are added to spec, which is not cleared first, and a failure leaves in it what was read
// up to then.
bool ReadReleaseSpec(const std::string& path, const std::map<std::string, std::string>& roots, ReleaseSpec& spec,
                     std::string& error) {
    CNDRX c;
    if (!c.Load(path.c_str())) return Fail(error, "cannot read " + path);
    c.MainChunk();
    for (long more = c.FirstItem(); more && c.ItemExists(); more = c.NextItem()) {
        if (c.IsComment() || !Same(c.GetKeyword(), "{")) continue;
        // The kind and the name are strings of the opening item, so they are read before
        // EnterChunk moves on to the items inside.
        const std::string kind = Value(c, 0);
        const std::string name = Value(c, 1);
        if (!c.EnterChunk()) continue;
        bool read = true;
        if (Same(kind.c_str(), "module")) {
            ModuleSpec module;
            module.name = name;
            module.className = name;
            // An empty name is refused before the chunk is read, since the archive and the list
            // entries are named after it.
            read = !module.name.empty() ? ReadModule(c, roots, module, error) : Fail(error, "a module without a name");
            if (read && FindModule(spec, module.name)) read = Fail(error, "module " + module.name + " twice");
            if (read) spec.modules.push_back(std::move(module));
        } else if (Same(kind.c_str(), "bootstrap")) {
            read = ReadBootstrap(c, roots, spec, error);
        }
        // Left also after a failed or unknown chunk, so that NextItem goes on with the top level
        // and not inside the chunk.
        c.ExitChunk();
        if (!read) return false;
    }
    return true;
}

// Rewrites only the site in a release already packed: the map is loaded, its sites are replaced
// and it is saved with its modules and files. The packed files are not touched.
bool SetReleaseSite(const PackOptions& options, std::string& error) {
    const fs::path folder = ReleaseFolder(options);
    const fs::path map = folder / "srvmap.lst";
    CNDRX container;
    CFVModuleHandler list;
    if (!container.Load(map.string().c_str()) || !list.ReadModuleList(container, 1, 1)) {
        return Fail(error, "cannot read " + map.string());
    }
    // Without this the new site would be added beside the old one.
    list.RemoveFtpSites();
    const std::string subDir = "/filemap/" + options.release + "/";
    if (!list.AddFtpSite(options.site.c_str(), "", "", subDir.c_str(), -1, -1)) return Fail(error, "no site");
    // The packed map is made from the file just written, so it must come second; left out, it
    // would still carry the old site.
    return WriteList(list, map, error) && WritePackedMap(map, folder / kPackedMapName, error);
}

// The layout below the mirror matches the "/filemap/<release>/" given to the site in the map; the
// two have to change together.
std::string ReleaseFolder(const PackOptions& options) {
    return (fs::path(options.mirror) / "filemap" / options.release).string();
}

// Packs each module's files, builds its archive from the packed forms and lists both, then adds
// the site and the patches, and writes the map once the list is complete. The bootstrap comes
// last, as it uses the entries gathered on the way. The first failure ends the run and leaves the
// files written so far.
bool PackRelease(const ReleaseSpec& spec, const PackOptions& options, std::string& error) {
    // The release name becomes a folder below the mirror, so it has to pass the same test as an
    // installed name.
    if (options.release.empty() || !InstalledName(options.release, error)) return Fail(error, "no release name");
    const fs::path folder = ReleaseFolder(options);
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) return Fail(error, "cannot create " + folder.string());

    // The previous release's packed files, by installed name: a file that
    // did not change is taken from there rather than packed again.
    std::map<std::string, Shipped> earlier;
    if (!options.previous.empty() && !ReadShipped(fs::path(options.previous) / "srvmap.lst", earlier)) {
        return Fail(error, "cannot read the previous release's srvmap.lst in " + options.previous);
    }
    CFVModuleHandler list;
    std::map<std::string, Shipped> shipped;  // by installed name
    for (const ModuleSpec& module : spec.modules) {
        std::vector<std::pair<std::string, Shipped>> files;
        for (const SourceFile& file : module.files) {
            Shipped s;
            if (!SizeAndCrc(file.source, s.size, s.crc)) return Fail(error, "cannot read " + file.source);
            // The block-sorting packer takes files up to its block size;
            // larger ones are packed with LZSS.
            const std::string pack = s.size > ZZ_MAX_DATA_SIZE ? "zpk" : module.pack;
            // The packing shows in the name: bin/lobby packed with LZSS becomes bin/lobby.zpk,
            // even in a module whose Pack is wpk.
            s.packedName = file.installed + "." + pack;
            const fs::path packed = folder / s.packedName;
            const auto before = earlier.find(file.installed);
            // The packed name is compared too, so an unchanged file is packed again when its
            // module has changed between wpk and zpk.
            if (before != earlier.end() && before->second.size == s.size && before->second.crc == s.crc &&
                before->second.packedName == s.packedName) {
                std::error_code failed;
                if (!MakeParent(packed, error)) return false;
                fs::copy_file(fs::path(options.previous) / s.packedName, packed,
                              fs::copy_options::overwrite_existing, failed);
                if (failed) return Fail(error, "cannot copy the previous release's " + s.packedName + ": " + failed.message());
            } else if (!PackFile(file.source, packed, pack, error)) {
                return false;
            }
            // Measured on the file in the new release, whether it was copied or packed just now.
            if (!SizeAndCrc(packed.string(), s.packedSize, s.packedCrc)) return Fail(error, "cannot read " + packed.string());
            files.emplace_back(file.installed, s);
        }
        // The module's archive, fetched whole by a first installation.
        std::string archiveName;
        unsigned long archiveSize = 0, archiveCrc = 0;
        // A module without files gets no archive and is listed with an empty archive name, size 0
        // and CRC 0.
        if (!module.files.empty()) {
            archiveName = "modules/" + module.name + "." + module.pack;
            const fs::path archivePath = folder / archiveName;
            if (!MakeParent(archivePath, error)) return false;
            CArchive archive;
            bool written = archive.OpenNew(archivePath.string().c_str()) == 1;
            // Each entry takes the file's packed form as it stands.
            for (const auto& file : files) {
                const std::string packed = (folder / file.second.packedName).string();
                // The entry bears the installed name, not the packed one, and the size before
                // packing.
                written = written && archive.AddFile(packed.c_str(), file.first.c_str(), 0, file.second.size) == 1;
            }
            // Close stands first so that it runs even after an entry has failed. It also has to
            // come before the archive is measured, as its size and CRC must be those of the
            // finished file.
            written = archive.Close() == 1 && written;
            if (!written || !SizeAndCrc(archivePath.string(), archiveSize, archiveCrc)) {
                return Fail(error, "cannot write the archive of module " + module.name);
            }
        }
        // The module is listed before its files, which refer to it by name.
        if (!list.AddModule(module.name.c_str(), module.description.c_str(), module.className.c_str(),
                            archiveName.c_str(), static_cast<long>(archiveSize), static_cast<long>(archiveCrc), 1,
                            module.mustDownload ? 1 : 0)) {
            return Fail(error, "cannot list module " + module.name);
        }
        for (const auto& file : files) {
            if (!AddFile(list, module.name, file.first, file.second)) return Fail(error, "cannot list " + file.first);
            shipped[file.first] = file.second;
        }
        for (const std::string& held : module.held) {
            // Listed as a pair, the installed name and the same name with an underscore: "lobby"
            // goes with "lobby_".
            if (!list.AddRestartFile(held.c_str(), (held + "_").c_str(), 1)) return Fail(error, "cannot list " + held);
        }
    }
    const std::string subDir = "/filemap/" + options.release + "/";
    if (!list.AddFtpSite(options.site.c_str(), "", "", subDir.c_str(), -1, -1)) return Fail(error, "no site");
    // Patches are made after the modules, when the plain and packed files are listed, and before
    // the map is written, since AddPatch adds to the same list.
    for (const std::string& name : options.patches) {
        const SourceFile* source = nullptr;
        for (const ModuleSpec& module : spec.modules) {
            for (const SourceFile& file : module.files) {
                // If several modules install the same name the last one counts, as it does in
                // shipped.
                if (file.installed == name) source = &file;
            }
        }
        if (!source) return Fail(error, "no file " + name + " to patch");
        if (options.previous.empty()) return Fail(error, "a delta patch needs the previous release");
        if (!AddPatch(name, source->source, options, folder, list, error)) return false;
    }
    const fs::path map = folder / "srvmap.lst";
    // Written only now, so a failure in packing or patching leaves no new map that names missing
    // files.
    if (!WriteList(list, map, error) || !WritePackedMap(map, folder / kPackedMapName, error)) return false;
    return options.bootstrap.empty() || WriteBootstrap(spec, shipped, options, error);
}

}  // namespace packer
