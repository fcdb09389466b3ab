#pragma once
// The variables of a crashed game, one after another without separators:
// longs as 4 bytes little-endian (unsigned 32-bit), doubles as 8 bytes IEEE
// little-endian, strings with their zero byte, money as its text. Writers
// append at the cursor; readers take from it and stop at the end.
#include <cstddef>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "common/export.h"

class COMMON_API VarStore {
public:
    static constexpr unsigned long kStep = 20000;

    // Empty, with room for kStep bytes.
    bool Init();
    // Room for extra more bytes: when size + extra reaches the capacity, it
    // becomes ((size + extra) / kStep + 1) * kStep. False without a buffer or
    // when the memory is not there.
    bool Grow(unsigned long extra);
    // A value that cannot be added is left out (logged) and marks the store
    // as failed.
    void AddLong(unsigned long value);
    void AddDouble(double value);
    void AddString(const char* text);
    void AddMoney(const xmoney& value);

    // Takes over bytes to read them from the start.
    void Load(std::vector<unsigned char> bytes);
    // Past the end: 0, 0.0, null (no zero byte left) or an invalid amount,
    // each logged.
    unsigned long GetLong();
    double GetDouble();
    // Points into the store; valid until it is released or reloaded.
    char* GetString();
    xmoney GetMoney();

    // Bytes written while storing, bytes left while reading.
    unsigned long Size() const { return size_; }
    unsigned long Capacity() const { return static_cast<unsigned long>(buffer_.size()); }
    const unsigned char* Data() const { return buffer_.data(); }
    bool HasBuffer() const { return !buffer_.empty(); }
    bool Failed() const { return failed_; }
    void Release();

private:
    bool Reserve(unsigned long extra);
    void Put(const unsigned char* bytes, unsigned long n);

    std::vector<unsigned char> buffer_;
    size_t cursor_ = 0;
    unsigned long size_ = 0;
    bool failed_ = false;
};
