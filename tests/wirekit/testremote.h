#pragma once
// Helpers of the remote comm tests: the bytes of packets and location
// records written out by hand, and comm contexts that stand for separate
// processes inside one test thread.
#include <cstdint>
#include <string>

#include "basekit/foundation/threads/threadlocal.h"
#include "wirekit/comm/commmisc.h"

namespace testremote {

// A PCKT header: magic, type, no flags, the big-endian total size.
inline std::string Header(uint32_t total, unsigned char type = 1, const char* magic = "PCKT") {
    std::string h(magic, 4);
    h += static_cast<char>(type);
    h.append(3, '\0');
    for (int shift = 24; shift >= 0; shift -= 8) h += static_cast<char>((total >> shift) & 0xFF);
    return h;
}

// A whole raw packet (type 1) carrying payload.
inline std::string Raw(const std::string& payload) {
    return Header(static_cast<uint32_t>(12 + payload.size())) + payload;
}

// A 48-byte "PLOC" record: magic, 8 zero bytes, the address in 30 bytes
// and the port text in 6, both zero-padded.
inline std::string Ploc(const std::string& address, const std::string& port) {
    std::string r = "PLOC" + std::string(8, '\0');
    r += address + std::string(30 - address.size(), '\0');
    r += port + std::string(6 - port.size(), '\0');
    return r;
}

// Makes a comm context the calling thread's while the object lives, so
// that comm objects, nodes and sockets made meanwhile belong to it and the
// socket ticker services it: one context per simulated process.
class UseContext {
public:
    explicit UseContext(xCommCtx& context) : globals_(xThreadLocalData_Get()) {
        old_ = globals_->commContext;
        globals_->commContext = &context;
    }
    ~UseContext() { globals_->commContext = old_; }
    UseContext(const UseContext&) = delete;
    UseContext& operator=(const UseContext&) = delete;

private:
    SThreadGlobals* globals_;
    void* old_;
};

} // namespace testremote
