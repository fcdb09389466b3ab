#pragma once
// A connected socket for the fuzz targets whose peer is the fuzz input:
// Recv hands out the input in chunks of at most `chunk` bytes, and what is
// sent vanishes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "wirekit/sockets/socketbase.h"

class MemorySocket : public Socket {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    size_t chunk = 1;

    bool Recv(char* buf, unsigned long& len, unsigned long max) override {
        if (!buf || len >= max) return true;
        const size_t n = std::min({static_cast<size_t>(max - len), size - pos, chunk});
        std::memcpy(buf + len, data + pos, n);
        pos += n;
        len += n;
        return true;
    }
    bool Send(const char*, unsigned long& len, unsigned long total) override {
        len = total;
        return true;
    }

protected:
    bool FinalizeConnectCheck() override { return true; }
};
