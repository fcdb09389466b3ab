#pragma once
// Small file jobs used all over the system: path strings built on the heap,
// whole-file reads and writes, copy, rename and delete, free-space and
// writability checks, CRC-32 checksums and the program's scrambled-file
// form. Failures are reported through the result and a line on the log
// "system.file"; nothing throws.
#include <cstdint>

#include "basekit/export.h"

class CFile;

// Path strings. Every result is a new array (new[]) that the caller
// releases with String_Free. '/' and '\' are separators alike; the
// separator these functions insert is '/'.
BASEKIT_API char* String_Alloc(unsigned long n);
BASEKIT_API void String_Free(char* s);
BASEKIT_API char* String_FileNamePath(const char* path);
BASEKIT_API char* String_FileName(const char* path);
BASEKIT_API char* String_FileNameFirstName(const char* path);
BASEKIT_API char* String_FileNameExtension(const char* name);
BASEKIT_API char* String_MergeDirectoryAndFile(const char* dir, const char* file);
BASEKIT_API char* String_SubDir(const char* dir, const char* sub);
BASEKIT_API char* String_FullNameWithoutExtension(const char* path);
// Mode 1 cuts at the second separator from the end; any other mode skips
// trailing separators and blanks and cuts at the separator before the last
// component.
BASEKIT_API char* String_ParentDir(const char* path, long mode);

// Whole files: 1 on success, 0 on failure.
BASEKIT_API long xFileExists(const char* path);
BASEKIT_API long xFileSize(const char* path, unsigned long* size);
BASEKIT_API long xReadFile(const char* path, void* buffer, unsigned long n);
BASEKIT_API long xWriteFile(const char* path, const void* buffer, unsigned long n);
// Note the order: destination first. The copy is saved whole
// (platform::SaveFileWhole): one that fails on the way (a full disk) or is
// killed leaves no cut file under the name, and a file there stays as it
// was until the copy is whole.
BASEKIT_API long xCopyFile(const char* destination, const char* source);
// Note the order: new name first. An existing file of the new name is
// never replaced (rename fails then, as it always did).
BASEKIT_API long xFileRename(const char* newName, const char* oldName);
// Puts a file written beside its target into the target's place at once
// (note the order: target first). A running program or library that has
// the old file open or mapped keeps it. The target's permission bits carry
// over when it exists; the new file is put on the disk before it takes the
// name, and the folder's names after. On failure the new file is removed.
// 1 on success.
BASEKIT_API long xReplaceFile(const char* target, const char* replacement);
// How a new content of a file, written beside it, went.
enum class ReplaceOutcome {
    kReplaced,
    kNotOpened,   // the file beside could not be made
    kNotWritten,  // writing it, putting it on the disk, closing or renaming it failed
};
// Saves a whole file safely through the platform's whole-file save
// (platform::ReplaceFileWhole): the n bytes go into a new hidden file beside
// the target, are put on the disk and renamed over it; a target that is a
// symbolic link stays one, its permission bits stay. A save that fails (a
// full disk included) or is killed leaves the target as it was, or no file
// where there was none; a failed one leaves no file beside, a killed one's
// goes at the next save. Failures are logged; the last error stays set.
BASEKIT_API ReplaceOutcome xReplaceFileContent(const char* target, const void* buffer, unsigned long n);
// 1 when the file was removed or did not exist; 0 for a read-only file
// (owner write bit clear) or any other error.
BASEKIT_API long xFileDelete(const char* path);
// True when the file system holding the path has more than 50 MiB free.
BASEKIT_API bool xCheckFreeSpace(const char* path);
// True when a test file "check.tmp" can be written in the folder.
BASEKIT_API bool xCheckWriting(const char* folder);

// CRC-32 over polynomial (most significant bit first). A non-zero start
// begins with all ones and complements the result (with 0x04C11DB7 this is
// CRC-32/BZIP2); start 0 continues the running value in crc. Values wrap at
// 32 bits. Always 1.
constexpr unsigned long kCrc32Polynomial = 0x04C11DB7ul;
BASEKIT_API long xCalcCRC(const unsigned char* data, unsigned long n, unsigned long& crc, int start,
              unsigned long polynomial);
// CRC-32/BZIP2 of a whole file (the last argument is not used); an empty
// file fails. 1 on success, 0 on failure (crc then holds all ones or the
// running value).
BASEKIT_API long xCalcFileCrc(const char* path, unsigned long& crc, unsigned long polynomial = kCrc32Polynomial);

// The scrambled-file form: the content with every byte combined with one
// fixed byte, followed by the scrambled 13-character end marker.
constexpr unsigned long kScrambleMarkerLength = 13;
// One routine under two names: applying it twice restores the data.
BASEKIT_API void xEncrypt(void* data, unsigned long n);
BASEKIT_API void xDecrypt(void* data, unsigned long n);
// 1 when the buffer ends with the scrambled marker; the buffer is unchanged.
BASEKIT_API long xIsCrypt(const void* data, unsigned long n);
// The same test on an open file: reads the last 13 bytes and seeks back to
// the start. 0 for a null or shorter file and when a seek or the read fails.
BASEKIT_API long xIsFileCrypt(CFile* file);
// Rewrites a file in the scrambled form (a scrambled file is scrambled
// again: nothing tests for the marker first).
BASEKIT_API long xCryptFile(const char* path);
