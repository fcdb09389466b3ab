#pragma once
// Program code among the downloads: libraries and programs run later, so
// they come only from download sites that prove who they are.
#include "common/export.h"

// A library or a program by its extension: "dll", "exe" or "so", in any
// case.
COMMON_API bool IsCode(const char* name);
// A site that may serve program code: an "https://" site (its certificate
// is verified), or also an "http://" one when the build setting
// CASINO_ALLOW_HTTP_CODE_DOWNLOADS allows it.
COMMON_API bool IsCodeSite(const char* site);
