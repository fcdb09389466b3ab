#pragma once
// Paths and files. Paths may use '\' or '/'; they are opened with '/'.
// A path is absolute when it starts with a separator. When the exact path
// does not exist it is resolved component by component without regard to
// case, so "xrs\Config_Main.xrs" finds "xrs/config_main.xrs".
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {

// Every '\' becomes '/'.
PLATFORM_API std::string NormalizePath(std::string path);
PLATFORM_API bool IsAbsolutePath(const std::string& path);

// The normalised path, with each component that does not exist replaced by
// a name of the same folder that equals it without regard to ASCII case
// (the first in name order). Components that match nothing stay as given,
// so new files are created with the case given.
PLATFORM_API std::string ResolvePath(const std::string& path);

// fopen of the resolved path, close-on-exec.
PLATFORM_API FILE* OpenFile(const std::string& path, const char* mode);
// open(2) of the resolved path, close-on-exec; -1 with the last error set.
PLATFORM_API int OpenFd(const std::string& path, int flags, uint32_t mode = 0666);
// A stream appending to the file (resolved), created with the permissions
// when it is missing; null with the last error set.
PLATFORM_API FILE* OpenFileForAppend(const std::string& path, uint32_t permissions);

// Reads a whole file of at most maxSize bytes (resolved as OpenFile does).
enum class ReadResult { kOk, kNotFound, kFailed };  // kFailed: a read error or a larger file
PLATFORM_API ReadResult ReadWholeFile(const std::string& path, size_t maxSize, std::vector<unsigned char>& data);

// Creates one folder. An existing folder counts as success.
PLATFORM_API bool MakeDirectory(const std::string& path, uint32_t mode = 0777);
// Removes an empty folder (resolved).
PLATFORM_API bool RemoveDirectory(const std::string& path);
// Renames a file or folder (both paths resolved). Never replaces what is
// there already: false with EEXIST then.
PLATFORM_API bool RenameNoReplace(const std::string& from, const std::string& to);
// Sets the 07777 permission bits of a file or folder (resolved).
PLATFORM_API bool SetPermissions(const std::string& path, uint32_t permissions);
// The 07777 permission bits of a file or folder (resolved).
PLATFORM_API bool GetPermissions(const std::string& path, uint32_t& permissions);
// The current folder of the process. false (last error set) when it is
// unknown (removed, or too long).
PLATFORM_API bool GetCurrentDirectory(std::string& path);
// Makes path (resolved) the current folder.
PLATFORM_API bool SetCurrentDirectory(const std::string& path);
// The absolute path of path (resolved) with every symbolic link, "." and
// ".." followed. false (last error set) when it names nothing.
PLATFORM_API bool RealPath(const std::string& path, std::string& real);
// A folder (resolved) that this process may enter.
PLATFORM_API bool CanEnterDirectory(const std::string& path);
// A folder (resolved) in which this process may make, change and remove
// files: false (last error set: EACCES, EROFS, ENOTDIR, ...) when not.
PLATFORM_API bool CanWriteInDirectory(const std::string& path);
// A regular file that this process may run.
PLATFORM_API bool IsExecutableFile(const std::string& path);
// Whether name matches a shell pattern ('*', '?', '[...]'), without regard to
// ASCII case.
PLATFORM_API bool MatchFileNamePattern(const std::string& pattern, const std::string& name);
PLATFORM_API bool PathExists(const std::string& path);
// The names in a folder (resolved), without "." and "..", in the order the
// file system gives them. false (last error set) when it cannot be read.
PLATFORM_API bool ListDirectory(const std::string& path, std::vector<std::string>& names);
PLATFORM_API bool IsDirectory(const std::string& path);

// File times: 100 ns units since 1601-01-01 UTC.
constexpr uint64_t kFileTimeUnixOffset = 116444736000000000ull;
PLATFORM_API uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds = 0);
PLATFORM_API int64_t UnixFromFileTime(uint64_t fileTime);
// The last-write time of a file; false (last error set) when it cannot be read.
PLATFORM_API bool FileLastWriteTime(const std::string& path, uint64_t& fileTime);

} // namespace platform
