#pragma once
// An in-memory connection for the XMPP component's gloox client: the
// "server" is a script of chunks, one handed to the client per read, and
// what the client sends is kept. "$ID" in a chunk stands for the id of the
// last <iq> the client sent, so that a script can answer the client's
// requests. Used by the component's tests and its fuzz target.
#include <gloox/connectionbase.h>
#include <gloox/connectiondatahandler.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace testxmpp {

class MemoryConnection : public gloox::ConnectionBase {
public:
    // closeAtEnd: after the last chunk the server closes the connection;
    // else it stays silent.
    explicit MemoryConnection(std::vector<std::string> chunks, bool closeAtEnd = true)
        : gloox::ConnectionBase(nullptr), chunks_(std::move(chunks)), closeAtEnd_(closeAtEnd) {}

    gloox::ConnectionError connect() override {
        if (!m_handler) return gloox::ConnNotConnected;
        m_state = gloox::StateConnected;
        m_handler->handleConnect(this);
        return gloox::ConnNoError;
    }
    gloox::ConnectionError recv(int timeout = -1) override {
        if (m_state != gloox::StateConnected) return gloox::ConnNotConnected;
        if (next_ < chunks_.size()) {
            std::string chunk = chunks_[next_++];
            for (size_t at = chunk.find("$ID"); at != std::string::npos; at = chunk.find("$ID", at)) {
                const std::string id = LastId();
                chunk.replace(at, 3, id);
                at += id.size();
            }
            m_handler->handleReceivedData(this, chunk);
            return gloox::ConnNoError;
        }
        if (closeAtEnd_) {
            m_state = gloox::StateDisconnected;
            m_handler->handleDisconnect(this, gloox::ConnStreamClosed);
            return gloox::ConnStreamClosed;
        }
        // A silent server: wait as asked (microseconds), at most 10 ms.
        std::unique_lock<std::mutex> lock(lock_);
        woken_.wait_for(lock, std::chrono::microseconds(timeout < 0 || timeout > 10000 ? 10000 : timeout));
        return gloox::ConnNoError;
    }
    bool send(const std::string& data) override {
        std::lock_guard<std::mutex> lock(lock_);
        sent_ += data;
        return m_state == gloox::StateConnected;
    }
    gloox::ConnectionError receive() override {
        gloox::ConnectionError error = gloox::ConnNoError;
        while (error == gloox::ConnNoError && next_ < chunks_.size()) error = recv(0);
        return error;
    }
    void disconnect() override { m_state = gloox::StateDisconnected; }
    void getStatistics(long int& totalIn, long int& totalOut) override { totalIn = totalOut = 0; }
    gloox::ConnectionBase* newInstance() const override { return new MemoryConnection(chunks_, closeAtEnd_); }

    // Everything the client sent so far.
    std::string Sent() {
        std::lock_guard<std::mutex> lock(lock_);
        return sent_;
    }

private:
    std::string LastId() {
        std::lock_guard<std::mutex> lock(lock_);
        const size_t iq = sent_.rfind("<iq ");
        if (iq == std::string::npos) return "";
        const size_t id = sent_.find("id='", iq);
        if (id == std::string::npos) return "";
        return sent_.substr(id + 4, sent_.find('\'', id + 4) - id - 4);
    }

    std::vector<std::string> chunks_;
    size_t next_ = 0;
    bool closeAtEnd_;
    std::mutex lock_;
    std::condition_variable woken_;
    std::string sent_;
};

} // namespace testxmpp
