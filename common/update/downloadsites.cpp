/*
 * Judges a download site by the scheme at the start of its address; plain http schemes count only
 * when the caller's flag, by default the build setting, admits them.
 */
#include "common/update/downloadsites.h"

#include <cstring>

#include "basekit/foundation/formats/xstring.h"

namespace {

#ifdef CASINO_ALLOW_HTTP_CODE_DOWNLOADS
constexpr bool kAllowPlainHttp = true;
#else
constexpr bool kAllowPlainHttp = false;
#endif

bool HasScheme(const char* site, const char* scheme) {
    return site && !xStrnicmp(site, scheme, std::strlen(scheme));
}

}  // namespace

bool PlainHttpDownloadsAllowed() { return kAllowPlainHttp; }

bool IsVerifiedSite(const char* site) { return HasScheme(site, "https://"); }

bool IsDownloadSite(const char* site, bool allowHttp) {
    return IsVerifiedSite(site) || (allowHttp && (HasScheme(site, "http://") || HasScheme(site, "httplist://")));
}
