/*
 * Cuts and joins path strings and runs whole-file jobs over the platform layer. The path functions
 * work on characters alone without looking at the disk, and return arrays made by NewString that
 * the caller releases with String_Free. Reads go through OpenForReading, which turns folders away,
 * and ReadExactly, which turns a short file into an error. xWriteFile writes straight into its
 * target, while xCopyFile and xReplaceFileContent leave the target alone until the new content is
 * whole. Rename, replace and delete also log the last platform error when they fail.
 */
#include "basekit/foundation/files/fileutil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/files/xdirs.h"
#include "platform/disk.h"
#include "platform/error.h"
#include "platform/fileidentity.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace {

ZR_MODULE_LOG(Logger, "system.file")

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Copies n characters and adds the terminator, so the source may be a slice from the middle of a
// longer path.
char* NewString(const char* text, size_t n) {
    char* s = new char[n + 1];
    if (n) std::memcpy(s, text, n);
    s[n] = '\0';
    return s;
}

char* NewString(const std::string& text) { return NewString(text.data(), text.size()); }

// The last component of a path, up to its first blank (and its first '.'
// with stopAtDot); null when that is empty because the path ends in
// separators or blanks.
char* LastComponent(const char* path, bool stopAtDot) {
    if (!path) return nullptr;
    size_t len = std::strlen(path);
    size_t begin = len;
    while (begin > 0 && !IsSeparator(path[begin - 1])) --begin;
    size_t end = begin;
    while (end < len && !IsBlank(path[end])) ++end;
    if (end == begin) return nullptr;
    // The empty test comes before this cut, so a name that starts with a dot gives an empty string
    // and not null. The first dot counts: "a/b.tar.gz" gives "b".
    if (stopAtDot) {
        const void* dot = std::memchr(path + begin, '.', end - begin);
        if (dot) end = static_cast<size_t>(static_cast<const char*>(dot) - path);
    }
    return NewString(path + begin, end - begin);
}

// Reads exactly n bytes; a file that ends before counts as an error (EIO).
bool ReadExactly(platform::File& file, void* out, size_t n) {
    size_t got = 0;
    if (!file.ReadAll(out, n, got)) return false;
    if (got == n) return true;
    // ReadAll can succeed with fewer bytes than asked for, which leaves no error behind, so one is
    // set here for callers that look at the last error.
    platform::SetLastError(EIO);
    return false;
}

// Opens a regular file for reading; folders do not count as files.
platform::File OpenForReading(const char* path) {
    if (!path || !*path) return platform::File();
    platform::File file = platform::File::Open(path, platform::File::kRead);
    if (!file.IsOpen()) return file;
    platform::FileStatus st;
    // Some systems let a folder be opened for reading, so the kind is tested after the open, and
    // on the opened file itself so that the path cannot come to mean something else in between.
    if (!file.Stat(st) || !st.regular) {
        platform::SetLastError(st.directory ? EISDIR : EINVAL);
        return platform::File();
    }
    return file;
}

// An existing file loses its content at the open, before anything is written, so callers check
// their arguments first.
platform::File OpenForWriting(const char* path) {
    if (!path || !*path) return platform::File();
    return platform::File::Open(path, platform::File::kWrite, platform::File::kCreate | platform::File::kTruncate);
}

} // namespace

char* String_Alloc(unsigned long n) { return new char[n]; }

void String_Free(char* s) { delete[] s; }

// The path before the last separator, without that separator: "a/b/c.txt" gives "a/b". A path
// without a separator gives an empty string; null is returned for a null path alone.
char* String_FileNamePath(const char* path) {
    if (!path) return nullptr;
    size_t len = std::strlen(path);
    size_t cut = 0;
    // Stops before index 0, so a lone leading separator is not a cut: "/file" gives an empty
    // string, just as "file" does.
    for (size_t i = len; i > 1; --i) {
        if (IsSeparator(path[i - 1])) {
            cut = i - 1;
            break;
        }
    }
    return NewString(path, cut);
}

char* String_FileName(const char* path) { return LastComponent(path, false); }

char* String_FileNameFirstName(const char* path) { return LastComponent(path, true); }

// Scans back from the end, past trailing blanks, to the last dot: "a/b.tar.gz " gives "gz". The
// two empty cases differ: a name ending in a dot gives null, while a name without a dot in its
// last part gives an empty string.
char* String_FileNameExtension(const char* name) {
    if (!name) return nullptr;
    size_t end = std::strlen(name);
    while (end > 0 && IsBlank(name[end - 1])) --end;
    for (size_t i = end; i > 0; --i) {
        char c = name[i - 1];
        if (IsSeparator(c) || IsBlank(c)) break;
        if (c == '.') {
            if (i == end) return nullptr;
            return NewString(name + i, end - i);
        }
    }
    return NewString("", 0);
}

char* String_MergeDirectoryAndFile(const char* dir, const char* file) {
    std::string d = dir ? dir : "";
    std::string result = d;
    // Trailing blanks are passed over just to find out whether the folder already ends in a
    // separator; they stay in the result. An empty folder gets no separator, which keeps the file
    // name relative.
    size_t last = d.size();
    while (last > 0 && IsBlank(d[last - 1])) --last;
    if (last > 0 && !IsSeparator(d[last - 1])) result += '/';
    result += file ? file : "";
    return NewString(result);
}

char* String_SubDir(const char* dir, const char* sub) {
    std::string d = dir ? dir : "";
    const char* s = sub ? sub : "";
    std::string result = d;
    if (!d.empty()) {
        if (!IsSeparator(d.back())) result += '/';
        // Drops at most one leading character, so "a" and "/b" give "a/b". An empty sub stays at
        // its terminator, as that is neither separator nor blank. With an empty dir this step is
        // skipped and "/b" stays absolute.
        if (IsSeparator(*s) || IsBlank(*s)) ++s;
    }
    result += s;
    return NewString(result);
}

// Joins the folder and the name cut at its first dot, so "a/b.tar.gz" gives "a/b". Both parts are
// temporary arrays and are released on each way out; releasing a null one does nothing.
char* String_FullNameWithoutExtension(const char* path) {
    char* folder = String_FileNamePath(path);
    char* name = String_FileNameFirstName(path);
    char* result = folder && name ? String_MergeDirectoryAndFile(folder, name) : nullptr;
    String_Free(folder);
    String_Free(name);
    return result;
}

char* String_ParentDir(const char* path, long mode) {
    if (!path) return nullptr;
    size_t i = std::strlen(path);
    // Mode 1 counts separators and not components, so a trailing one matters: "a/b/c/" gives "a/b"
    // but "a/b/c" gives "a". The other modes give "a/b" for both.
    if (mode == 1) {
        bool passed = false;
        for (; i > 0; --i) {
            if (!IsSeparator(path[i - 1])) continue;
            if (passed) return NewString(path, i - 1);
            passed = true;
        }
        return nullptr;
    }
    while (i > 0 && (IsSeparator(path[i - 1]) || IsBlank(path[i - 1]))) --i;
    for (; i > 0; --i) {
        if (IsSeparator(path[i - 1])) return NewString(path, i - 1);
    }
    return nullptr;
}

long xFileExists(const char* path) { return OpenForReading(path).IsOpen() ? 1 : 0; }

long xFileSize(const char* path, unsigned long* size) {
    platform::File f = OpenForReading(path);
    uint64_t bytes = 0;
    // The caller's size is written after a successful query and keeps its old value on failure.
    if (!f.IsOpen() || !size || !f.Size(bytes)) return 0;
    *size = static_cast<unsigned long>(bytes);
    return 1;
}

// Reads the first n bytes; a longer file is fine, a shorter one fails and may leave part of the
// buffer filled. A null buffer is accepted when n is 0.
long xReadFile(const char* path, void* buffer, unsigned long n) {
    platform::File f = OpenForReading(path);
    if (!f.IsOpen() || (n && !buffer)) return 0;
    return ReadExactly(f, buffer, n) ? 1 : 0;
}

long xWriteFile(const char* path, const void* buffer, unsigned long n) {
    // Tested before the open, because opening would already empty an existing file.
    if (n && !buffer) return 0;
    platform::File f = OpenForWriting(path);
    if (!f.IsOpen()) return 0;
    return f.WriteAll(buffer, n) ? 1 : 0;
}

long xCopyFile(const char* destination, const char* source) {
    platform::File in = OpenForReading(source);
    // The source is opened before any folder is made, so a missing source leaves no new folders
    // behind.
    if (!in.IsOpen() || !destination || !*destination) return 0;
    uint64_t size = 0;
    if (!in.Size(size) || !xCreateDirsForFile(platform::NormalizePath(destination))) return 0;
    // Saved whole: a copy cut short (a full disk, a kill) never stays to be
    // taken for the file, and a file it replaces stays until it is whole.
    const bool copied = platform::SaveFileWhole(destination, [&](platform::File& out) {
        unsigned char block[65536];
        // Copies the size measured at the start, in blocks: 150000 bytes go as 65536, 65536 and
        // 18928. A source that shrinks meanwhile fails in ReadExactly, and returning false makes
        // the whole save fail.
        for (uint64_t left = size; left > 0;) {
            const size_t n = left < sizeof block ? static_cast<size_t>(left) : sizeof block;
            if (!ReadExactly(in, block, n) || !out.WriteAll(block, n)) return false;
            left -= n;
        }
        return true;
    });
    return copied ? 1 : 0;
}

long xFileRename(const char* newName, const char* oldName) {
    if (!newName || !oldName) return 0;
    // Renaming never replaces an existing file.
    if (platform::RenameNoReplace(oldName, newName)) return 1;
    // Fetched before logging, since the log's own work may change the last error.
    int err = platform::GetLastError();
    if (err == ENOENT || err == ENOTDIR) {
        Logger().Error("xFileRename: Unable to rename %s to %s. File or path not found.", oldName, newName);
    } else {
        Logger().Error("xFileRename: Unable to rename %s to %s. rename failed: %s", oldName, newName,
                       GetOSErrnoString(err).c_str());
    }
    return 0;
}

long xReplaceFile(const char* target, const char* replacement) {
    if (!target || !replacement) return 0;
    platform::FileStatus status;
    if (platform::StatPath(target, status) && status.regular) {
        // Done while the replacement still has its own name, so the target never appears with
        // other permissions. The result is not tested: a failure here does not stop the
        // replacement.
        platform::SetPermissions(replacement, status.permissions);
    }
    // On the disk before it takes the name: a power cut after the rename
    // never leaves an empty file there.
    if (platform::SyncFile(replacement) && platform::RenameOver(replacement, target)) {
        char* folder = String_FileNamePath(target);
        // The rename is an entry in the folder, so the folder is synced after it; an empty folder
        // part means the current folder.
        platform::SyncFolder(folder && *folder ? folder : ".");
        String_Free(folder);
        return 1;
    }
    const int err = platform::GetLastError();
    Logger().Error("xReplaceFile: Unable to replace %s by %s: %s", target, replacement, GetOSErrnoString(err).c_str());
    platform::RemoveFile(replacement);
    return 0;
}

ReplaceOutcome xReplaceFileContent(const char* target, const void* buffer, unsigned long n) {
    if (!target || !*target || (n && !buffer)) return ReplaceOutcome::kNotOpened;
    // Preset so that the switch and the result below have a defined step even if the save fails
    // without naming one.
    platform::WholeFileStep failed = platform::WholeFileStep::kCreate;
    if (platform::ReplaceFileWhole(target, buffer, n, 0666, -1, &failed)) return ReplaceOutcome::kReplaced;
    const int err = platform::GetLastError();
    switch (failed) {
    case platform::WholeFileStep::kCreate:
        Logger().Error("xReplaceFileContent: Unable to create a file beside %s: %s", target,
                       GetOSErrnoString(err).c_str());
        break;
    case platform::WholeFileStep::kWrite:
        Logger().Error("xReplaceFileContent: Unable to write %lu bytes beside %s: %s", n, target,
                       GetOSErrnoString(err).c_str());
        break;
    case platform::WholeFileStep::kPlace:
        Logger().Error("xReplaceFileContent: Unable to replace %s: %s", target, GetOSErrnoString(err).c_str());
        break;
    }
    // Set again because the logging above may have changed it, and callers may read it.
    platform::SetLastError(err);
    return failed == platform::WholeFileStep::kCreate ? ReplaceOutcome::kNotOpened : ReplaceOutcome::kNotWritten;
}

long xFileDelete(const char* path) {
    if (!path || !*path) return 0;
    platform::FileStatus st;
    if (!platform::StatPath(path, st, false)) {
        // Nothing to delete counts as success. Any other failure to read the status falls through
        // to the removal, which then reports the real error.
        if (platform::GetLastError() == ENOENT) return 1;
    } else if (st.regular && !st.ownerWritable) {
        // A file without write permission counts as read-only and stays.
        Logger().Error("xFileDelete: File %s is read only", path);
        return 0;
    }
    // The file may vanish between the status check and the removal, for instance through another
    // process; that still counts as deleted.
    if (platform::RemoveFile(path) || platform::GetLastError() == ENOENT) return 1;
    int err = platform::GetLastError();
    Logger().Error("xFileDelete: Unable to delete file %s. remove failed: %s", path, GetOSErrnoString(err).c_str());
    return 0;
}

bool xCheckFreeSpace(const char* path) {
    uint64_t bytes = 0;
    // The limit is 50 * 1024 * 1024 bytes, and exactly that much is not enough. A failed query
    // counts as too little space.
    return platform::FreeDiskBytes(path && *path ? path : ".", bytes) && bytes > 52428800ull;
}

bool xCheckWriting(const char* folder) {
    std::string name = std::string(folder ? folder : "") + "/check.tmp";
    FILE* f = platform::OpenFile(name, "wb");
    if (!f) return false;
    // The text first lands in the stream's buffer; the flush forces the real write, so a full disk
    // shows up here.
    bool ok = std::fputs("test", f) >= 0 && std::fflush(f) == 0 && !std::ferror(f);
    std::fclose(f);
    xFileDelete(name.c_str());
    return ok;
}
