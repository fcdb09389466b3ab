// The DevTools pipe: messages cut at their NUL bytes, and the two
// descriptors read and written without waiting.
#include "platform/browser/devtoolspipe.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace web {

// Outgoing messages gather in one string, and Exchange sends as much of it as the descriptor
// takes, then reads and passes the bytes to Feed. Feed holds an unfinished message in partial_
// between calls, so a message may span several reads. Queue itself sends nothing: the caller has
// to keep calling Exchange, also to push out the rest of a short write.
void PipeReader::Feed(const char* data, size_t size, std::vector<std::string>& messages) {
    while (size > 0) {
        const char* end = static_cast<const char*>(std::memchr(data, '\0', size));
        const size_t part = end ? static_cast<size_t>(end - data) : size;
        if (!skipping_) {
            // Tested before appending, so partial_ never outgrows the limit; with 10 bytes of room
            // left, a part of 10 is kept and one of 11 drops the message.
            if (partial_.size() + part > kMaxPipeMessage) {
                partial_.clear();
                partial_.shrink_to_fit();
                skipping_ = true;
                ++dropped_;
            } else {
                partial_.append(data, part);
            }
        }
        if (!end) return;
        if (!skipping_) messages.push_back(std::move(partial_));
        // Needed after the move too, which leaves the string's content unspecified.
        partial_.clear();
        skipping_ = false;
        data += part + 1;
        size -= part + 1;
    }
}

DevToolsPipe::DevToolsPipe(File toEngine, File fromEngine)
    : toEngine_(std::move(toEngine)), fromEngine_(std::move(fromEngine)) {
    for (const File* f : {&toEngine_, &fromEngine_}) {
        const int flags = ::fcntl(f->Descriptor(), F_GETFL);
        if (flags >= 0) ::fcntl(f->Descriptor(), F_SETFL, flags | O_NONBLOCK);
    }
}

void DevToolsPipe::Queue(const std::string& message) {
    outgoing_.append(message);
    outgoing_.push_back('\0');
}

DevToolsPipe::State DevToolsPipe::Exchange(std::vector<std::string>& messages, size_t maxRead, int& error) {
    error = 0;
    if (!IsOpen()) return State::Ended;
    while (written_ < outgoing_.size()) {
        // A socket's send never raises SIGPIPE when the engine is gone.
        const char* data = outgoing_.data() + written_;
        const size_t size = outgoing_.size() - written_;
        ssize_t n = ::send(toEngine_.Descriptor(), data, size, MSG_NOSIGNAL);
        // A real pipe refuses send with ENOTSOCK and takes a plain write.
        if (n < 0 && errno == ENOTSOCK) n = ::write(toEngine_.Descriptor(), data, size);
        if (n > 0) {
            written_ += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full pipe is no failure: the rest waits for the next call, and reading still goes on.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        error = n < 0 ? errno : EPIPE;
        return State::Ended;
    }
    if (written_ == outgoing_.size()) {
        outgoing_.clear();
        written_ = 0;
    } else if (written_ > (1u << 20)) {
        // Erasing shifts the unsent rest forward, so it waits until over 1 MiB is sent.
        outgoing_.erase(0, written_);
        written_ = 0;
    }
    char buffer[64 * 1024];
    size_t total = 0;
    // Checked between reads, so the last may overshoot: with maxRead 100000, two full reads take
    // 131072 bytes.
    while (total < maxRead) {
        const ssize_t n = ::read(fromEngine_.Descriptor(), buffer, sizeof buffer);
        if (n > 0) {
            total += static_cast<size_t>(n);
            reader_.Feed(buffer, static_cast<size_t>(n), messages);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // End of file gives error 0; messages completed earlier in this call are still delivered.
        error = n < 0 ? errno : 0;
        return State::Ended;
    }
    return State::Open;
}

void DevToolsPipe::Close() {
    toEngine_.Close();
    fromEngine_.Close();
    outgoing_.clear();
    written_ = 0;
}

}  // namespace web
}  // namespace platform
