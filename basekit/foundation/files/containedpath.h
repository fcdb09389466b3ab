#pragma once
// Names from outside (archive entries, downloads) that must stay inside
// the folder they are written to.
#include <string>

#include "basekit/export.h"

// The path that such a name is written to: the name below the folder (or
// the current folder), every '\' made a '/'. Names that could leave the
// folder are refused: absolute names, drive prefixes and any other ':',
// ".." components and names holding a NUL byte (which would cut the path
// short).
BASEKIT_API bool xContainedPath(const char* folder, const std::string& name, std::string& target);
