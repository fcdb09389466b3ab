#pragma once
// The configuration store's line source and its error. Every failure of the
// store is thrown as an empty std::string (the store error); callers catch
// it. Messages, where there are any, are logged before it is thrown.
#include <string>

#include "basekit/foundation/files/file.h"
#include "wirekit/export.h"

namespace zr2 {
namespace config {

// Throws the store error.
[[noreturn]] WIREKIT_API void ThrowStoreError();

// A source of configuration lines.
class WIREKIT_API CStore {
public:
    virtual ~CStore() = default;
    // The next line that is not blank, without its line feed, its leading
    // blanks and tabs and any carriage return; empty at the end.
    virtual void ReadLine(std::string& out) = 0;
};

// Lines of one file. A line holds at most 2,046 characters before its line
// feed; a longer one, a read error or a file that cannot be opened is the
// store error.
class WIREKIT_API CStoreFile : public CStore {
public:
    static constexpr long kLineBuffer = 2048;

    explicit CStoreFile(const std::string& path);
    ~CStoreFile() override;
    CStoreFile(const CStoreFile&) = delete;
    CStoreFile& operator=(const CStoreFile&) = delete;

    void ReadLine(std::string& out) override;

private:
    CFile file_;
};

} // namespace config
} // namespace zr2
