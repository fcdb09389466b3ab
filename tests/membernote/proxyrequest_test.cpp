/*
 * Feeds ProxyRequest a CONNECT request in pieces and checks where it finds the end. Add() takes
 * bytes until the blank line arrives or the space is used up; from then on Text() holds the
 * request with its blank line and Rest() the bytes that came after it in the same write. Room()
 * tells the caller how much may still be added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "membernote/proxyrequest.h"

namespace {

using membernote::ProxyRequest;
using State = ProxyRequest::State;

const std::string kRequest = "CONNECT chat.example.com:5222 HTTP/1.1\r\nHost: chat.example.com:5222\r\n\r\n";
const std::string kStanza = "<stream:stream to='example.com'>";

TEST(ProxyRequest, EndsAtTheBlankLineWhereverTheWritesSplitIt) {
    const std::string sent = kRequest + kStanza;
    // Every split of the request and the stanza into two writes.
    for (size_t split = 1; split < sent.size(); ++split) {
        // The request has 71 bytes. A split at 69 cuts the blank line in half and must stay
        // incomplete; at 80 the first write completes it and leaves 9 bytes of the stanza as the
        // rest.
        SCOPED_TRACE(split);
        ProxyRequest request;
        const State first = request.Add(sent.data(), split);
        EXPECT_EQ(first, split < kRequest.size() ? State::kIncomplete : State::kComplete);
        if (first == State::kIncomplete) {
            EXPECT_EQ(request.Room(), ProxyRequest::kMaxSize - split);
            EXPECT_EQ(request.Add(sent.data() + split, sent.size() - split), State::kComplete);
            EXPECT_EQ(request.Rest(), kStanza);
        } else {
            EXPECT_EQ(request.Rest(), sent.substr(kRequest.size(), split - kRequest.size()));
        }
        EXPECT_EQ(request.Text(), kRequest);
    }
}

TEST(ProxyRequest, BytesOneByOneAndAfterTheEnd) {
    ProxyRequest request;
    for (size_t i = 0; i + 1 < kRequest.size(); ++i) ASSERT_EQ(request.Add(&kRequest[i], 1), State::kIncomplete);
    EXPECT_EQ(request.Add(&kRequest.back(), 1), State::kComplete);
    // A finished request takes nothing more.
    EXPECT_EQ(request.Add(kStanza.data(), kStanza.size()), State::kComplete);
    EXPECT_EQ(request.Text(), kRequest);
    EXPECT_EQ(request.Rest(), "");
    EXPECT_EQ(request.Add(nullptr, 0), State::kComplete);
}

TEST(ProxyRequest, AtMost2048BytesWithTheBlankLine) {
    struct Case {
        size_t filler;  // bytes before the blank line
        State state;
    };
    const Case cases[] = {
        {ProxyRequest::kMaxSize - 4, State::kComplete},
        {ProxyRequest::kMaxSize - 3, State::kTooLong},
        {ProxyRequest::kMaxSize, State::kTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filler);
        const std::string sent = std::string(c.filler, 'h') + "\r\n\r\n";
        ProxyRequest request;
        // As the bridge reads: never more than there is room for.
        size_t at = 0;
        State state = State::kIncomplete;
        while (state == State::kIncomplete && at < sent.size()) {
            // With 2045 filler bytes the writes are 1000, 1000 and 48. The space is then full with
            // only "\r\n\r" of the end seen, so the state must turn to kTooLong at once; otherwise
            // the next n would be 0.
            const size_t n = std::min<size_t>({1000, request.Room(), sent.size() - at});
            ASSERT_GT(n, 0u);
            state = request.Add(sent.data() + at, n);
            at += n;
        }
        EXPECT_EQ(state, c.state);
        if (state == State::kComplete) {
            EXPECT_EQ(request.Text().size(), ProxyRequest::kMaxSize);
        } else {
            EXPECT_EQ(request.Room(), 0u);
        }
    }
    // A lone "\r\n" or "\n\n" is no end.
    ProxyRequest request;
    // Nine bytes with line ends in several mixtures, but never the full "\r\n\r\n" in a row.
    EXPECT_EQ(request.Add("GET\r\n\n\r\r\n", 9), State::kIncomplete);
}

} // namespace
