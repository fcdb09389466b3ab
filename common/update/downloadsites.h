#pragma once
// Which download sites may serve the files that the client and the
// installer install. Kit files steer the client as much as its programs
// do (they name its components, links and texts), so every file comes
// only from "https://" sites, whose certificates are verified, unless the
// build setting CASINO_ALLOW_HTTP_CODE_DOWNLOADS allows plain http too.
#include "common/export.h"

// The build setting: plain "http://" sites (and "httplist://" lists of
// sites, fetched over http) may serve files.
COMMON_API bool PlainHttpDownloadsAllowed();
// An "https://" site: what it serves was fetched over verified TLS.
COMMON_API bool IsVerifiedSite(const char* site);
// A site that may serve files: a verified one, or also a plain http one
// when allowHttp.
COMMON_API bool IsDownloadSite(const char* site, bool allowHttp = PlainHttpDownloadsAllowed());
