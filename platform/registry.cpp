/*
 * Stores registry keys as folders below the user's configuration folder, each with one binary file
 * that holds all values of the key. Open and Create turn a key path into a folder and load its
 * file into memory, and queries are answered from that copy. A change reads the file again, edits
 * a copy of the values and replaces the whole file, and the copy in memory follows only once the
 * write has succeeded. Failures leave their reason in the last error.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/fileidentity.h"

namespace platform {
namespace {

constexpr unsigned char kMagic[4] = {'C', 'R', 'E', 'G'};
// A file with any other version is refused, not converted.
constexpr uint32_t kVersion = 1;
constexpr char kValuesFile[] = "values.reg";

// Least significant byte first, whatever the machine's own order: the bytes 2C 01 00 00 give 300.
// PutWord writes the same order.
uint32_t ReadWord(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutWord(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// Ignores case for the letters A to Z only, independent of the locale; other bytes, UTF-8
// sequences among them, must match exactly.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Splits at '\' and '/'; false for an empty, ".", ".." or NUL-holding name.
bool SplitKeyPath(const std::string& keyPath, std::vector<std::string>& names) {
    names.clear();
    std::string name;
    for (size_t i = 0; i <= keyPath.size(); ++i) {
        if (i < keyPath.size() && keyPath[i] != '\\' && keyPath[i] != '/') {
            name += keyPath[i];
            continue;
        }
        if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return false;
        names.push_back(name);
        name.clear();
    }
    return !names.empty();
}

std::string ValuesPath(const std::string& folder) { return folder + "/" + kValuesFile; }

// Makes every missing folder of path with mode 0700; folders that exist
// keep their modes.
bool MakeFolders(const std::string& path) {
    // Starts at 1 so that the leading '/' does not yield an empty name. "/a/b" makes "/a" at the
    // second slash and "/a/b" at the end of the string.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            SaveErrno();
            return false;
        }
    }
    // mkdir also reports EEXIST when a plain file has the name, so the final path is checked to be
    // a folder.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ENOTDIR);
        return false;
    }
    return true;
}

// Writes the bytes beside the file, syncs them and renames them over it,
// then syncs the folder so that the new name survives a crash.
bool ReplaceFile(const std::string& folder, const std::vector<unsigned char>& bytes) {
    return ReplaceFileWhole(ValuesPath(folder), bytes.data(), bytes.size(), 0600, 0600);
}

// ENOENT when the file is missing, EIO when it is damaged or too large.
bool ReadValues(const std::string& folder, std::vector<RegistryValue>& values) {
    const int fd = ::open(ValuesPath(folder).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Keeps the reason from open: Create tells a missing file (ENOENT) from other failures by
        // it.
        SaveErrno();
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char piece[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        // The limit is tested before the piece is appended, so the buffer never grows past
        // kRegMaxFileSize.
        if (got < 0 || bytes.size() + static_cast<size_t>(got) > kRegMaxFileSize) {
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), piece, piece + got);
    }
    ::close(fd);
    if (!ok || !ParseRegistryFile(bytes.data(), bytes.size(), values)) {
        SetLastError(EIO);
        return false;
    }
    return true;
}

}  // namespace

// The layout is a 12-byte head (magic, version, count), then for each value 12 bytes (type, name
// length, data size) followed by the name and the data. One value with a 3-byte name and 4 bytes
// of data makes 12 + 12 + 3 + 4 = 31 bytes. It is all or nothing: on failure values is left empty.
bool ParseRegistryFile(const unsigned char* bytes, size_t size, std::vector<RegistryValue>& values) {
    values.clear();
    if (!bytes || size < 12 || std::memcmp(bytes, kMagic, 4) != 0 || ReadWord(bytes + 4) != kVersion) return false;
    const uint32_t count = ReadWord(bytes + 8);
    if (count > kRegMaxValues) return false;
    size_t at = 12;
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes size, so this unsigned subtraction cannot wrap.
        if (size - at < 12) break;
        const uint32_t type = ReadWord(bytes + at);
        const uint32_t nameLength = ReadWord(bytes + at + 4);
        const uint32_t dataSize = ReadWord(bytes + at + 8);
        at += 12;
        // The name must be known to fit before its length is subtracted for the data test; in
        // another order the subtraction could wrap and let a bad size through.
        if (nameLength > kRegMaxNameLength || dataSize > kRegMaxDataSize || size - at < nameLength ||
            size - at - nameLength < dataSize) {
            break;
        }
        RegistryValue value;
        value.type = type;
        value.name.assign(reinterpret_cast<const char*>(bytes + at), nameLength);
        at += nameLength;
        value.data.assign(bytes + at, bytes + at + dataSize);
        at += dataSize;
        // Lookups take a single match, so names that differ only in case make the file invalid.
        for (const RegistryValue& other : values) {
            if (SameName(other.name, value.name)) {
                values.clear();
                return false;
            }
        }
        values.push_back(std::move(value));
    }
    // Catches both early exits of the loop, which leave fewer values than count, and stray bytes
    // after the last value.
    if (values.size() != count || at != size) {
        values.clear();
        return false;
    }
    return true;
}

std::vector<unsigned char> SerializeRegistryValues(const std::vector<RegistryValue>& values) {
    std::vector<unsigned char> out(kMagic, kMagic + 4);
    PutWord(out, kVersion);
    PutWord(out, static_cast<uint32_t>(values.size()));
    for (const RegistryValue& value : values) {
        PutWord(out, value.type);
        PutWord(out, static_cast<uint32_t>(value.name.size()));
        PutWord(out, static_cast<uint32_t>(value.data.size()));
        out.insert(out.end(), value.name.begin(), value.name.end());
        out.insert(out.end(), value.data.begin(), value.data.end());
    }
    return out;
}

// Relative paths in either variable are ignored; with no absolute one the result is empty, which
// RegistryKeyFolder refuses.
std::string RegistryRoot() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return std::string();
}

// With HOME "/home/u" and XDG_CONFIG_HOME unset, "Software\App" becomes
// "/home/u/.config/Software/App". Nothing is created or checked on disk here.
bool RegistryKeyFolder(const std::string& keyPath, std::string& folder) {
    std::vector<std::string> names;
    const std::string root = RegistryRoot();
    if (root.empty() || !SplitKeyPath(keyPath, names)) {
        SetLastError(EINVAL);
        return false;
    }
    folder = root;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    for (const std::string& name : names) folder += "/" + name;
    return true;
}

// The members are set only after the file was read, so a failed call leaves the key closed, even
// if it was open on another key before.
bool RegistryKey::Open(const std::string& keyPath, Access access) {
    Close();
    std::string folder;
    if (!RegistryKeyFolder(keyPath, folder)) return false;
    std::vector<RegistryValue> values;
    if (!ReadValues(folder, values)) return false;
    folder_ = std::move(folder);
    values_ = std::move(values);
    access_ = access;
    open_ = true;
    return true;
}

bool RegistryKey::Create(const std::string& keyPath) {
    Close();
    std::string folder;
    if (!RegistryKeyFolder(keyPath, folder)) return false;
    std::vector<RegistryValue> values;
    if (!ReadValues(folder, values)) {
        // Only a missing file is replaced by an empty one. A damaged or unreadable file makes the
        // call fail and stays as it is.
        if (GetLastError() != ENOENT) return false;
        if (!MakeFolders(folder) || !ReplaceFile(folder, SerializeRegistryValues(values))) return false;
    }
    folder_ = std::move(folder);
    values_ = std::move(values);
    access_ = Access::Write;
    open_ = true;
    return true;
}

void RegistryKey::Close() {
    open_ = false;
    folder_.clear();
    values_.clear();
}

// The pointer leads into values_ and is good only until the values are next loaded, stored or
// closed.
const RegistryValue* RegistryKey::Find(const std::string& name) const {
    for (const RegistryValue& value : values_) {
        if (SameName(value.name, name)) return &value;
    }
    return nullptr;
}

// Answers from the values in memory, so a change made to the file through another RegistryKey does
// not show here. EBADF means the key is not open, ENOENT that it has no such value.
bool RegistryKey::QueryValue(const std::string& name, uint32_t& type, uint32_t& size) const {
    const RegistryValue* value = open_ ? Find(name) : nullptr;
    if (!value) {
        SetLastError(open_ ? ENOENT : EBADF);
        return false;
    }
    type = value->type;
    size = static_cast<uint32_t>(value->data.size());
    return true;
}

bool RegistryKey::GetValue(const std::string& name, uint32_t& type, std::vector<unsigned char>& data) const {
    const RegistryValue* value = open_ ? Find(name) : nullptr;
    if (!value) {
        SetLastError(open_ ? ENOENT : EBADF);
        return false;
    }
    type = value->type;
    data = value->data;
    return true;
}

// Reads into a local list, so a failed read keeps the values held so far.
bool RegistryKey::Load() {
    std::vector<RegistryValue> values;
    if (!ReadValues(folder_, values)) return false;
    values_ = std::move(values);
    return true;
}

// The file comes first: if it cannot be replaced, memory still matches what was last read.
bool RegistryKey::Store(const std::vector<RegistryValue>& values) {
    if (!ReplaceFile(folder_, SerializeRegistryValues(values))) return false;
    values_ = values;
    return true;
}

bool RegistryKey::SetValue(const std::string& name, uint32_t type, const void* data, size_t size) {
    if (!open_ || access_ != Access::Write) {
        SetLastError(open_ ? EACCES : EBADF);
        return false;
    }
    // A null data pointer is accepted with size 0 and stores an empty value.
    if (name.size() > kRegMaxNameLength || size > kRegMaxDataSize || (size && !data)) {
        SetLastError(EINVAL);
        return false;
    }
    // Store writes the complete list, so the file is read again first; otherwise values written
    // through another RegistryKey since the last load would be dropped.
    if (!Load()) return false;
    std::vector<RegistryValue> values = values_;
    RegistryValue* slot = nullptr;
    for (RegistryValue& value : values) {
        if (SameName(value.name, name)) slot = &value;
    }
    if (!slot) {
        // The limit concerns new names only; a full key still accepts changes to the values it
        // has.
        if (values.size() >= kRegMaxValues) {
            SetLastError(ENOSPC);
            return false;
        }
        values.emplace_back();
        // Taken after emplace_back, which may move the elements and would invalidate an earlier
        // pointer.
        slot = &values.back();
        slot->name = name;
    }
    // An existing value keeps the spelling of its name: setting "PATH" over "Path" changes type
    // and data only.
    slot->type = type;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    slot->data.assign(bytes, bytes + size);
    return Store(values);
}

bool RegistryKey::DeleteValue(const std::string& name) {
    if (!open_ || access_ != Access::Write) {
        SetLastError(open_ ? EACCES : EBADF);
        return false;
    }
    if (!Load()) return false;
    std::vector<RegistryValue> values = values_;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (SameName(it->name, name)) {
            // Erasing invalidates the iterator, so the loop ends here; names are unique, so no
            // second match can follow.
            values.erase(it);
            return Store(values);
        }
    }
    SetLastError(ENOENT);
    return false;
}

}  // namespace platform
