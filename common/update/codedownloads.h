#pragma once
// Program code among the downloads: libraries, programs and scripts run or
// loaded later, so they come only from download sites that prove who they
// are, and their sizes are checked against the module list before use.
#include "common/export.h"

struct SFVersionDownloadItem;

// A library or a program by its extension: "dll", "exe" or "so", in any
// case.
COMMON_API bool IsCode(const char* name);
// A file on disk that starts as a program: an ELF object or a script ("#!").
COMMON_API bool StartsAsCode(const char* path);
// A download that is program code: its final name or its unpack name is
// code by its extension, or the file it replaces starts as a program (on
// Linux the client "casino" and the updater "patchrun" have no extension).
// Names are taken relative to the current folder.
COMMON_API bool IsCodeDownload(const SFVersionDownloadItem& item);
// A site that may serve program code: an "https://" site (its certificate
// is verified), or also an "http://" one when the build setting
// CASINO_ALLOW_HTTP_CODE_DOWNLOADS allows it.
COMMON_API bool IsCodeSite(const char* site);
