/*
 * Packs longs, doubles, strings and money into one byte buffer and reads them back in the same
 * order, logging each value. Nothing in the bytes tells a value's type, so a reader must call the
 * getters in the order in which the adders ran. Writing starts with Init, and each Add method goes
 * through Put, which makes room first. Reading starts with Load, after which each getter moves the
 * cursor on and lowers the count of bytes left.
 */
#include "common/server/varstore.h"

#include <cstring>
#include <new>
#include <string>

#include "common/server/servertablelog.h"

bool VarStore::Init() {
    size_ = 0;
    cursor_ = 0;
    failed_ = false;
    try {
        buffer_.assign(kStep, 0);
    } catch (const std::bad_alloc&) {
        buffer_.clear();
        return ServerTableLog().Error("CServerTableBase::InitVarStore: No memory for varstore");
    }
    return true;
}

// The comparison is strict, so at least one byte stays spare: with 19990 bytes stored and 10 more
// wanted, needed is 20000 and the buffer grows to (20000 / 20000 + 1) * 20000 = 40000. If the
// memory is missing, the old buffer and its contents stay as they were.
bool VarStore::Grow(unsigned long extra) {
    if (buffer_.empty()) return false;
    const unsigned long needed = size_ + extra;
    if (needed < buffer_.size()) return true;
    try {
        buffer_.resize((needed / kStep + 1) * kStep, 0);
    } catch (const std::bad_alloc&) {
        return ServerTableLog().Error("CServerTableBase::ReallocateVarStore: No memory for varstore");
    }
    return true;
}

// The failed mark outlasts later values that fit again, until Init or Load clears it, because one
// value left out shifts everything a reader takes after it.
bool VarStore::Reserve(unsigned long extra) {
    if (Grow(extra)) return true;
    failed_ = true;
    return false;
}

// A value goes in whole or not at all: without room, neither cursor nor size moves.
void VarStore::Put(const unsigned char* bytes, unsigned long n) {
    if (!Reserve(n)) return;
    std::memcpy(buffer_.data() + cursor_, bytes, n);
    cursor_ += n;
    size_ += n;
}

void VarStore::AddLong(unsigned long value) {
    ServerTableLog().Info("%ld\n", static_cast<long>(value));
    // Only the low 32 bits are stored, whatever the width of long. 20000 (0x4E20) becomes the
    // bytes 20 4E 00 00.
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Put(bytes, 4);
}

void VarStore::AddDouble(double value) {
    ServerTableLog().Info("%f\n", value);
    uint64_t v = 0;
    std::memcpy(&v, &value, 8);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    Put(bytes, 8);
}

void VarStore::AddString(const char* text) {
    // Null is stored as an empty string, a single zero byte, so the reader still finds an entry in
    // its place.
    if (!text) text = "";
    ServerTableLog().Info("%s\n", text);
    Put(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned long>(std::strlen(text) + 1));
}

void VarStore::AddMoney(const xmoney& value) { AddString(value.ToString(-1, -1, xmoney::RoundingType(0)).c_str()); }

void VarStore::Load(std::vector<unsigned char> bytes) {
    // The size is taken before the move, which empties the parameter.
    size_ = static_cast<unsigned long>(bytes.size());
    buffer_ = std::move(bytes);
    cursor_ = 0;
    failed_ = false;
}

unsigned long VarStore::GetLong() {
    if (size_ < 4) {
        ServerTableLog().Info("CServerTableBase::SSGetLong() varStoreSize to small return 0");
        return 0;
    }
    const unsigned char* p = buffer_.data() + cursor_;
    // Each byte is widened to unsigned before the shift, since a top byte of 128 or more would not
    // fit a signed int. A stored -1 comes back as 4294967295.
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    cursor_ += 4;
    size_ -= 4;
    ServerTableLog().Info("%ld\n", static_cast<long>(v));
    return v;
}

double VarStore::GetDouble() {
    if (size_ < 8) {
        ServerTableLog().Info("CServerTableBase::SSGetDouble varStoreSize to small return 0.0");
        return 0.0;
    }
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(buffer_[cursor_ + static_cast<size_t>(i)]) << (8 * i);
    cursor_ += 8;
    size_ -= 8;
    double value = 0;
    std::memcpy(&value, &v, 8);
    ServerTableLog().Info("%f\n", value);
    return value;
}

char* VarStore::GetString() {
    // The search covers only the bytes left, so a string without its zero byte is refused and the
    // cursor stays put.
    const void* zero = size_ ? std::memchr(buffer_.data() + cursor_, 0, size_) : nullptr;
    if (!zero) {
        ServerTableLog().Error("CServerTableBase::SSGetString: No string.");
        return nullptr;
    }
    char* text = reinterpret_cast<char*>(buffer_.data() + cursor_);
    const unsigned long n =
        static_cast<unsigned long>(static_cast<const unsigned char*>(zero) - (buffer_.data() + cursor_)) + 1;
    cursor_ += n;
    size_ -= n;
    ServerTableLog().Info("%s\n", text);
    return text;
}

xmoney VarStore::GetMoney() {
    const char* text = GetString();
    // No string: zero, marked invalid by the money type.
    return text ? xmoney(text) : xmoney(static_cast<const char*>(nullptr));
}

void VarStore::Release() {
    // Swapping with an empty vector gives the memory back, which clear() need not do. Grow then
    // fails until Init or Load provides a buffer.
    std::vector<unsigned char>().swap(buffer_);
    cursor_ = 0;
    size_ = 0;
}
