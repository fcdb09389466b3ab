#pragma once
// The tunnel request with which a local client opens its connection to the
// TLS bridge, as to an HTTP proxy ("CONNECT host:port HTTP/1.1", header
// lines, a blank line). The bridge reads it up to its blank line, answers it
// itself and relays whatever follows it; it never looks inside.
#include <cstddef>
#include <string>

#include "membernote/export.h"

namespace membernote {

class MEMBERNOTE_API ProxyRequest {
public:
    // The longest request taken, blank line included.
    static constexpr size_t kMaxSize = 2048;

    enum class State {
        kIncomplete,  // no blank line yet: read more (at most Room() bytes)
        kComplete,    // Text() is the request, Rest() what came after it
        kTooLong,     // no blank line within kMaxSize bytes
    };

    // Takes the next bytes the client sent; the state after them. Once
    // complete or too long, further bytes change nothing.
    State Add(const char* data, size_t size);
    State GetState() const { return state_; }
    // How many more bytes an incomplete request may take.
    size_t Room() const { return received_.size() < kMaxSize ? kMaxSize - received_.size() : 0; }
    // The request up to and including its blank line, once complete.
    std::string Text() const { return received_.substr(0, end_); }
    // What the client sent after the blank line: the first data to relay.
    std::string Rest() const { return received_.substr(end_); }

private:
    std::string received_;
    size_t end_ = 0;
    State state_ = State::kIncomplete;
};

} // namespace membernote
