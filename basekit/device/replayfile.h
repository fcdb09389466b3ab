#pragma once
// The lines of input replay files: reading them from a file and taking the
// numbers out of a record. Files are outside data: overlong lines and
// numbers beyond 32 bits make a line unusable, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "basekit/export.h"

namespace replayfile {

// Longest usable line, without its LF.
constexpr size_t kMaxLine = 4096;

// Reads lines ending at LF from a file opened for reading.
class BASEKIT_API LineReader {
public:
    LineReader() = default;
    LineReader(LineReader&&) = default;
    LineReader& operator=(LineReader&&) = default;

    // False when the file cannot be opened; the reader is then empty.
    bool Open(const std::string& path);
    bool IsOpen() const { return file_.IsOpen(); }
    void Close();
    // The next line with its LF. False at the end of the file, so a last
    // line without LF is lost, and without a file. Lines longer than
    // kMaxLine are skipped.
    bool ReadLine(std::string& line);

private:
    // Next byte, or -1 at the end.
    int Next();

    platform::File file_;
    char buffer_[4096];
    size_t size_ = 0;
    size_t pos_ = 0;
};

// Reads "<letter>:<unsigned> <int>,<int>,..." with count signed numbers
// after the time, blanks allowed before each number. False when the line is
// of another kind, is one character long, or does not yield every number
// within 32 bits; what follows the last number is not looked at.
BASEKIT_API bool ParseRecord(const std::string& line, char letter, uint32_t& time, int* values, int count);

} // namespace replayfile
