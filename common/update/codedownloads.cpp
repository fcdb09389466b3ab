/*
 * Decides whether a download is program code and whether a site may deliver it. An item's two
 * names are tried by extension first; the file on disk is opened only when they settle nothing,
 * and its first bytes then decide. Sites are judged by their scheme alone.
 */
#include "common/update/codedownloads.h"

#include <cstring>
#include <initializer_list>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/formats/xstring.h"
#include "common/update/fvmodule.h"

namespace {

#ifdef CASINO_ALLOW_HTTP_CODE_DOWNLOADS
constexpr bool kAllowHttpCode = true;
#else
constexpr bool kAllowHttpCode = false;
#endif

bool HasExtension(const char* name, std::initializer_list<const char*> extensions) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    // A dot in a folder name, as in lib.so/readme, starts no extension.
    if (!dot || std::strpbrk(dot, "/\\")) return false;
    for (const char* extension : extensions) {
        if (!xStricmp(dot + 1, extension)) return true;
    }
    return false;
}

bool HasScheme(const char* site, const char* scheme) {
    return site && !xStrnicmp(site, scheme, std::strlen(scheme));
}

}  // namespace

bool IsCode(const char* name) { return HasExtension(name, {"dll", "exe", "so"}); }

bool StartsAsCode(const char* path) {
    if (!path || !*path) return false;
    CFile file;
    if (!file.Open(path, CFile::kRead)) return false;
    char head[4] = {};
    const bool read = file.Read(head, sizeof head) != 0;
    file.Close();
    if (!read) return false;
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    return std::memcmp(head, "\x7f" "ELF", 4) == 0 || (head[0] == '#' && head[1] == '!');
}

bool IsCodeDownload(const SFVersionDownloadItem& item) {
    return IsCode(item.GetNormalFileName()) || IsCode(item.GetUnpackFileName()) ||
           StartsAsCode(item.GetNormalFileName());
}

bool IsCodeSite(const char* site) {
    return HasScheme(site, "https://") || (kAllowHttpCode && HasScheme(site, "http://"));
}
