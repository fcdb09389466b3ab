#pragma once
// The registry of the current user, as a file store in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config). A key path such
// as "Software\Casino" (backslashes separate the keys; '/' is taken as one
// too) is the folder "<config>/Software/Casino" (mode 0700) and its values
// live in the one file "values.reg" there (mode 0600). Every write goes to a
// temporary file beside it, synced and renamed over it, so a reader sees the
// old values or the new ones, never a part.
//
// Value names ignore case (ASCII). A value keeps its bytes as given: a REG_SZ
// value stored with its terminating NUL reports that NUL in its size.
//
// The file: "CREG", a version (1), the count of values, then per value its
// type, the length of its name, the length of its data (each a little-endian
// 32-bit word), the name and the data. A damaged file is no key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {

// Value types with the numbers the system knows them by.
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;

// Limits of one key's file.
constexpr size_t kRegMaxValues = 4096;
constexpr size_t kRegMaxNameLength = 16383;
constexpr size_t kRegMaxDataSize = 1024 * 1024;
constexpr size_t kRegMaxFileSize = 16 * 1024 * 1024;

struct PLATFORM_API RegistryValue {
    std::string name;
    uint32_t type = kRegNone;
    std::vector<unsigned char> data;
};

// The values of a key's file; false (values cleared) when the bytes are not
// such a file, a size runs past the end or a limit, or a name repeats.
PLATFORM_API bool ParseRegistryFile(const unsigned char* bytes, size_t size, std::vector<RegistryValue>& values);
// The bytes of a key's file holding these values.
PLATFORM_API std::vector<unsigned char> SerializeRegistryValues(const std::vector<RegistryValue>& values);

// The folder of the store: $XDG_CONFIG_HOME when it is an absolute path,
// else "$HOME/.config"; empty when neither is known.
PLATFORM_API std::string RegistryRoot();
// The folder of a key path; false (last error EINVAL) when a key name is
// empty, ".", ".." or holds a NUL, or no store folder is known.
PLATFORM_API bool RegistryKeyFolder(const std::string& keyPath, std::string& folder);

// One open key. Move-only; closing twice does nothing.
class PLATFORM_API RegistryKey {
public:
    enum class Access { Read, Write };

    RegistryKey() = default;
    ~RegistryKey() = default;
    RegistryKey(RegistryKey&&) = default;
    RegistryKey& operator=(RegistryKey&&) = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens a key that exists. False with the last error: EINVAL for a bad
    // path, ENOENT when the key does not exist, EIO when its file is damaged.
    bool Open(const std::string& keyPath, Access access);
    // Opens the key for writing, made with its folders (0700) and an empty
    // file (0600) when it does not exist.
    bool Create(const std::string& keyPath);
    bool IsOpen() const { return open_; }
    void Close();
    // The folder of the open key (files kept beside its values go there).
    const std::string& Folder() const { return folder_; }

    // The value's type and size in bytes; false (ENOENT) when it is missing.
    bool QueryValue(const std::string& name, uint32_t& type, uint32_t& size) const;
    bool GetValue(const std::string& name, uint32_t& type, std::vector<unsigned char>& data) const;
    // Sets the value (write access only; EACCES otherwise) and writes the
    // key's file; false when the file cannot be written, the key unchanged.
    bool SetValue(const std::string& name, uint32_t type, const void* data, size_t size);
    // Removes the value and writes the file; false (ENOENT) when it is
    // missing, (EACCES) without write access.
    bool DeleteValue(const std::string& name);

private:
    // Reads the key's file afresh: another process may have written it.
    bool Load();
    bool Store(const std::vector<RegistryValue>& values);
    const RegistryValue* Find(const std::string& name) const;

    bool open_ = false;
    Access access_ = Access::Read;
    std::string folder_;
    std::vector<RegistryValue> values_;
};

}  // namespace platform
