/*
 * Collects the request's bytes across calls and searches just the new ones, plus up to three
 * earlier, for the blank line.
 */
#include "membernote/proxyrequest.h"

namespace membernote {

ProxyRequest::State ProxyRequest::Add(const char* data, size_t size) {
    if (state_ != State::kIncomplete || size == 0) return state_;
    // The blank line may straddle the previous bytes and these.
    const size_t from = received_.size() < 3 ? 0 : received_.size() - 3;
    received_.append(data, size);
    const size_t blank = received_.find("\r\n\r\n", from);
    // A blank line found at 2044 ends at 2048 and fits; one at 2045 is too long.
    if (blank != std::string::npos && blank + 4 <= kMaxSize) {
        end_ = blank + 4;
        state_ = State::kComplete;
    } else if (blank != std::string::npos || received_.size() >= kMaxSize) {
        state_ = State::kTooLong;
    }
    return state_;
}

} // namespace membernote
