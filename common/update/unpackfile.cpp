/*
 * Restores one downloaded file in three stages: check the names, build full paths under the two
 * folders, then run the step that the extension selects. Where that step fails on the full paths,
 * a second attempt takes the packed name as given, relative to the current folder, which is why
 * the bare names are checked before any path is built. The caller's unpackedName is written only
 * after success, so a failed call leaves it as it was.
 */
#include "common/update/unpackfile.h"

#include <memory>

#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"
#include "common/update/bspatch.h"
#include "common/update/updatelog.h"

namespace {

// A unique_ptr skips its deleter when it holds null, so String_Free only gets a real string here.
struct StringFree {
    void operator()(char* s) const { String_Free(s); }
};
using PathString = std::unique_ptr<char, StringFree>;

// The name without its text from the last '.' on; false when it has none.
bool CutExtension(const std::string& name, std::string& out) {
    // Only the last dot counts: "xml.dll.wpk" becomes "xml.dll", which keeps the file's real
    // extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    out = name.substr(0, dot);
    return true;
}

// Whatever is not "wpk" goes to LZSS, so the caller must let through only the two compressed
// kinds. ExpandFile has succeeded only when it answers exactly 1.
bool Expand(const char* extension, const std::string& source, const std::string& target) {
    if (!xStricmp(extension, "wpk")) {
        CZZip zip;
        return zip.ExpandFile(source.c_str(), target.c_str()) == 1;
    }
    LZSS lzss;
    return lzss.Expand(source, target);
}

// The old file is resolved under srcDir, as the packed one is; only the target lies under dstDir.
long Patch(const char* srcDir, const char* packedFile, const std::string& sourcePath, const std::string& targetPath,
           const std::string& resultName, const char* oldName, long long expectedSize) {
    if (!oldName) return FVersionLog().Error("No old name specified for bsdiff patch");
    std::string oldPath;
    if (!xContainedPath(srcDir, oldName, oldPath)) return FVersionLog().Error("Failed to build full path for old file");
    xRemoveReadOnly(targetPath.c_str());
    const char* text = nullptr;
    if (ApplyBsdiffPatch(oldPath.c_str(), targetPath.c_str(), sourcePath.c_str(), &text, expectedSize)) return 1;
    // No per-machine data folder here: the second try takes the names as
    // they are, relative to the current folder.
    const char* newName = resultName.c_str();
    FVersionLog().Info("bspatch: second try: patching %s\n    with %s\n    to %s", oldName, packedFile, newName);
    if (ApplyBsdiffPatch(oldName, newName, packedFile, &text, expectedSize)) return 1;
    return FVersionLog().Error("bspatch failed: %s\n    patching %s\n    with %s\n    to %s", text, oldName, packedFile,
                               newName);
}

}  // namespace

long Callback_UnpackFile(char* srcDir, char* dstDir, char* packedFile, std::string& unpackedName, char const* oldName) {
    // There is no size from a module list here, so -1 goes in its place.
    return UnpackFileOfSize(srcDir, dstDir, packedFile, unpackedName, oldName, -1);
}

long UnpackFileOfSize(char* srcDir, char* dstDir, char* packedFile, std::string& unpackedName, char const* oldName,
                      long long expectedSize) {
    if (!packedFile) return 0;
    FVersionLog().Info("Callback_UnpackFile start file: %s\n", packedFile);
    if (!unpackedName.empty()) {
        FVersionLog().Info("Callback_Unpackfile: file has unpacked name %s\n", unpackedName.c_str());
    }
    // The names come from the servers' lists: none may leave its folder.
    std::string sourcePath, unused;
    // Only the verdict matters, so the built path is dropped. Empty names and a null oldName are
    // skipped, as both are allowed. The cast gives the braced list a single element type.
    for (const char* name : {static_cast<const char*>(packedFile), unpackedName.c_str(), oldName}) {
        if (name && *name && !xContainedPath(nullptr, name, unused)) {
            return FVersionLog().Error("Callback_UnpackFile: Unsafe file name %s", name);
        }
    }

    PathString extension(String_FileNameExtension(packedFile));
    if (!extension) return 0;

    if (!xContainedPath(srcDir, packedFile, sourcePath)) return 0;
    std::string resultName = unpackedName;
    // The folder part stays in the derived name: "download\\xml.dll.wpk" gives "download\\xml.dll"
    // under dstDir.
    if (resultName.empty() && !CutExtension(packedFile, resultName)) {
        return FVersionLog().Error("Callback_UnpackFile: Unable to find file extension (fullname)");
    }
    std::string targetPath;
    if (!xContainedPath(dstDir, resultName, targetPath)) return 0;

    long result = 0;
    const char* ext = extension.get();
    if (!xStricmp(ext, "wpk") || !xStricmp(ext, "zpk")) {
        xRemoveReadOnly(targetPath.c_str());
        // The second call runs only when the first fails, and the || turns the outcome into 1 or
        // 0.
        result = Expand(ext, sourcePath, targetPath) || Expand(ext, packedFile, resultName);
    } else if (!xStricmp(ext, "rpk")) {
        xRemoveReadOnly(targetPath.c_str());
        result = xCopyFile(targetPath.c_str(), sourcePath.c_str());
        // Only the source changes for this retry; the target keeps its full path. If it fails too,
        // the caller gets the copy's own result.
        if (result != 1) result = xCopyFile(targetPath.c_str(), packedFile);
        if (result != 1) return result;
        xMarkProgramRunnable(targetPath.c_str());
        unpackedName = resultName;
        return result;
    } else if (!xStricmp(ext, "bsd")) {
        result = Patch(srcDir, packedFile, sourcePath, targetPath, resultName, oldName, expectedSize);
    } else {
        return FVersionLog().Error("Callback_UnpackFile: Invalid file extension");
    }
    if (!result) return 0;
    xMarkProgramRunnable(targetPath.c_str());
    unpackedName = resultName;
    FVersionLog().Info("Callback_UnpackFile ends\n");
    return 1;
}
