#pragma once
// The DevTools pipe of a headless Chromium: JSON messages, each ended by a
// NUL byte, in both directions. PipeReader cuts what the pipe gives into
// messages; DevToolsPipe reads and writes the two descriptors without ever
// waiting.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/file.h"

namespace platform {
namespace web {

// The longest message taken from the pipe (a screencast frame of a large
// view stays far below it).
constexpr size_t kMaxPipeMessage = 16u << 20;

class PLATFORM_API PipeReader {
public:
    // Takes bytes read from the pipe and appends every message they
    // complete to messages. A message longer than kMaxPipeMessage is
    // dropped up to its end and counted.
    void Feed(const char* data, size_t size, std::vector<std::string>& messages);
    // Messages dropped for their length so far.
    size_t Dropped() const { return dropped_; }

private:
    std::string partial_;
    bool skipping_ = false;
    size_t dropped_ = 0;
};

// Both ends, non-blocking: toEngine is written, fromEngine read. Ends
// that are sockets (a socket pair in place of a pipe) are written without
// SIGPIPE when the engine has gone; a pipe's writer must ignore SIGPIPE.
class PLATFORM_API DevToolsPipe {
public:
    enum class State { Open, Ended };

    DevToolsPipe() = default;
    DevToolsPipe(File toEngine, File fromEngine);
    bool IsOpen() const { return toEngine_.IsOpen() && fromEngine_.IsOpen(); }

    // Queues one message (its NUL added).
    void Queue(const std::string& message);
    // Writes what the pipe takes now and reads what it holds into
    // messages (at most maxRead bytes a call). Ended once the other side
    // closed its end or a read or write failed (error: the errno).
    State Exchange(std::vector<std::string>& messages, size_t maxRead, int& error);
    size_t Dropped() const { return reader_.Dropped(); }
    void Close();
    // The descriptor read (for a caller's poll); -1 when closed.
    int ReadDescriptor() const { return fromEngine_.Descriptor(); }

private:
    File toEngine_;
    File fromEngine_;
    PipeReader reader_;
    std::string outgoing_;
    size_t written_ = 0;  // of outgoing_
};

}  // namespace web
}  // namespace platform
