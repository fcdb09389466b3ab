/*
 * Reads input replay files line by line and takes the numbers out of their records. LineReader
 * draws bytes through a fixed buffer that Next refills, and ReadLine joins them into lines,
 * skipping overlong ones. ParseRecord works on one such line without needing the reader, using
 * ReadNumber for each number with its range check. Bad input leads to a false result, and
 * ParseRecord changes its outputs only once the whole record has been read.
 */
#include "basekit/device/replayfile.h"

#include <climits>

namespace replayfile {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Blanks, an optional sign (a minus only where allowed), then digits.
bool ReadNumber(const std::string& s, size_t& pos, bool allowMinus, int64_t min, int64_t max, int64_t& out) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negative = s[pos] == '-';
        if (negative && !allowMinus) return false;
        ++pos;
    }
    size_t start = pos;
    int64_t value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos] - '0');
        // One step past max is let through because a negative number may need it: 2147483648 is
        // above INT_MAX but becomes INT_MIN once negated. The range check below rejects it when it
        // is positive. Stopping here also keeps value from overflowing on long runs of digits.
        if (value > max + 1) return false;  // beyond 32 bits either way
        ++pos;
    }
    // A sign without digits, or no number at all, fails here.
    if (pos == start) return false;
    if (negative) value = -value;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

} // namespace

bool LineReader::Open(const std::string& path) {
    Close();
    file_ = platform::File::Open(path, platform::File::kRead);
    return file_.IsOpen();
}

void LineReader::Close() {
    file_ = platform::File();
    size_ = pos_ = 0;
}

int LineReader::Next() {
    if (pos_ == size_) {
        size_t got = 0;
        // A failed read ends the input just as the end of the file does; the caller cannot tell
        // them apart.
        if (!file_.IsOpen() || !file_.ReadAll(buffer_, sizeof buffer_, got) || got == 0) return -1;
        size_ = got;
        pos_ = 0;
    }
    // Without the cast, a byte of 0xFF could come out as -1 and be taken for the end.
    return static_cast<unsigned char>(buffer_[pos_++]);
}

bool LineReader::ReadLine(std::string& line) {
    for (;;) {
        line.clear();
        bool tooLong = false;
        for (;;) {
            int c = Next();
            if (c < 0) return false;
            if (c == '\n') break;
            // Once the limit is reached the bytes are still read up to the LF but no longer
            // stored, so memory stays bounded and the next line starts in the right place.
            if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
            else tooLong = true;
        }
        if (tooLong) continue;
        line.push_back('\n');
        return true;
    }
}

bool ParseRecord(const std::string& line, char letter, uint32_t& time, int* values, int count) {
    if (line.size() < 2 || line[0] != letter || line[1] != ':') return false;
    size_t pos = 2;
    int64_t number = 0;
    if (!ReadNumber(line, pos, false, 0, UINT32_MAX, number)) return false;
    uint32_t parsedTime = static_cast<uint32_t>(number);
    // Numbers are collected here first, so a record that breaks off halfway leaves time and values
    // as they were. With letter 'K' and count 2, "K:12 3,-4" gives time 12 and the values 3 and
    // -4.
    int parsed[8];
    if (count > 8) return false;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (pos >= line.size() || line[pos] != ',') return false;
            ++pos;
        }
        if (!ReadNumber(line, pos, true, INT_MIN, INT_MAX, number)) return false;
        parsed[i] = static_cast<int>(number);
    }
    time = parsedTime;
    for (int i = 0; i < count; ++i) values[i] = parsed[i];
    return true;
}

} // namespace replayfile
