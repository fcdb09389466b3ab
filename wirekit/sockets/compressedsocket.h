#pragma once
// A socket that compresses its byte stream: every Send of the caller becomes
// one QuickLZ block on the wire (level 2, streaming history of 100,000
// bytes, nothing between blocks), and every block received is expanded and
// handed to Recv as a byte stream, at most one block per call. T is Socket
// or SSLSocket; with SSLSocket the blocks travel inside the TLS stream.
//
// A socket accepted by a compressed listener also takes a peer whose first
// bytes are a plain "PLOC" record: that connection then runs uncompressed in
// both directions.
//
// Blocks announced by the peer are refused when either size exceeds the
// largest packet a connection accepts plus 409 bytes (the most a block adds
// to its data), when the two sizes disagree, or when the body refers
// outside the data; the receive then fails.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/codecs/quicklz.h"
#include "basekit/foundation/containers/smartbuffer.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/sslsocket.h"
#include "wirekit/export.h"

namespace compressedsocket {

constexpr uint32_t kHeaderSize = 9;
constexpr uint32_t kStateSize = 134832;
// What a block may add to its data: the compressor's room and the header.
constexpr uint32_t kBlockOverhead = 409;
constexpr unsigned long kDefaultMaxPacketSize = 16ul * 1024 * 1024;

// The largest packet a connection accepts; blocks may be that plus 409
// bytes. Set by the owner of the packet size setting.
WIREKIT_API void SetMaxPacketSize(unsigned long size);
WIREKIT_API unsigned long GetMaxPacketSize();

// Checks the first 9 bytes of a block against the cap: both sizes within it,
// a block longer than 9 bytes, a stored body exactly the data, a compressed
// body at least 9 bytes and no larger than the data plus the compressor's
// room. Logs and returns false otherwise.
WIREKIT_API bool CheckHeader(const char* header, uint32_t& blockSize);

WIREKIT_API const zr::log::Log& Logger();

} // namespace compressedsocket

template <class T>
class WIREKIT_API CompressedSocket : public T {
public:
    explicit CompressedSocket(bool server = false) : m_server(server) {
        m_inRaw.GetBuffer(512);
        std::memset(m_inState, 0, sizeof m_inState);
        std::memset(m_outState, 0, sizeof m_outState);
    }
    ~CompressedSocket() override = default;

    using T::DoIO;
    bool Recv(char* buf, unsigned long& len, unsigned long max) override;
    bool Send(const char* buf, unsigned long& len, unsigned long total) override;
    void LogState(std::stringstream& out) const override;
    // A block is still being written.
    bool HasPendingOutput() const override { return m_outPos < m_outSize; }
    // Expanded bytes wait, or a block has begun to arrive.
    bool HasBufferedInput() const override { return m_inPos < m_inSize || m_inRawPos > 0; }

protected:
    SocketBase* NewInstance(SOCKET handle) const override {
        SocketBase* instance = new (std::nothrow) CompressedSocket<T>(true);
        if (instance) T::AttachInstance(instance, handle);
        return instance;
    }

private:
    bool DoIO();

    SmartBuffer<char, 1> m_inRaw;
    uint32_t m_inRawPos = 0;
    uint32_t m_inRawSize = compressedsocket::kHeaderSize;
    SmartBuffer<char, 1> m_in;
    uint32_t m_inPos = 0;
    uint32_t m_inSize = 0;
    char m_inState[compressedsocket::kStateSize];
    SmartBuffer<char, 1> m_out;
    char m_outState[compressedsocket::kStateSize];
    uint32_t m_outPos = 0;
    uint32_t m_outSize = 0;
    bool m_server;
    bool m_compression = true;
    bool m_firstMessage = true;
};

template <class T>
bool CompressedSocket<T>::DoIO() {
    using compressedsocket::kHeaderSize;
    const zr::log::Log& log = compressedsocket::Logger();
    // No input is read while expanded data waits to be delivered: in the
    // uncompressed mode such bytes would be dropped when the block is done.
    if (m_inPos >= m_inSize) {
        if (m_inRawPos < m_inRawSize) {
            unsigned long pos = m_inRawPos;
            const bool ok = T::Recv(m_inRaw.GetBuffer(m_inRawSize), pos, m_inRawSize);
            m_inRawPos = static_cast<uint32_t>(pos);
            if (!ok) return log.Error("CompressedSocket<T>::DoIO: Recv Failed (1).");
        }
        if (m_inRawSize == kHeaderSize && m_inRawPos == kHeaderSize) {
            if (m_server && m_firstMessage) {
                m_firstMessage = false;
                if (std::memcmp(m_inRaw.GetBuffer(kHeaderSize), "PLOC\0", 5) == 0) m_compression = false;
            }
            bool ok;
            unsigned long pos = m_inRawPos;
            if (m_compression) {
                uint32_t blockSize = 0;
                if (!compressedsocket::CheckHeader(m_inRaw.GetBuffer(kHeaderSize), blockSize)) {
                    if (this->m_mux) this->m_mux->SetErrorEvent();
                    return false;
                }
                m_inRawSize = blockSize;
                ok = T::Recv(m_inRaw.GetBuffer(m_inRawSize), pos, m_inRawSize);
                m_inRawPos = static_cast<uint32_t>(pos);
            } else {
                const unsigned long capacity = static_cast<unsigned long>(m_inRaw.GetCapacity());
                ok = T::Recv(m_inRaw.GetBuffer(static_cast<long>(capacity)), pos, capacity);
                m_inRawPos = static_cast<uint32_t>(pos);
                if (ok) m_inRawSize = m_inRawPos;
            }
            if (!ok) return log.Error("CompressedSocket<T>::DoIO: Recv Failed (2).");
        }
    }
    if (m_outPos < m_outSize) {
        unsigned long pos = m_outPos;
        const bool ok = T::Send(m_out.GetBuffer(m_outSize), pos, m_outSize);
        m_outPos = static_cast<uint32_t>(pos);
        if (!ok) return log.Error("CompressedSocket<T>::DoIO: Send Failed.");
    }
    return true;
}

template <class T>
bool CompressedSocket<T>::Send(const char* buf, unsigned long& len, unsigned long total) {
    const zr::log::Log& log = compressedsocket::Logger();
    if (!this->m_mux) return log.Error("CompressedSocket<T>::Send: No socket record on this thread.");
    if (!this->FinalizeConnectCheck()) return log.Error("CompressedSocket<T>::Send: FinalizeConnectCheck failed.");
    if (m_outPos >= m_outSize && buf && len < total) {
        // One block per call; a rest larger than a peer accepts as one block
        // goes out over several calls.
        const uint32_t n =
            static_cast<uint32_t>(std::min<unsigned long>(total - len, compressedsocket::GetMaxPacketSize()));
        if (m_compression) {
            m_outSize = qlz_compress(buf + len, m_out.GetBuffer(static_cast<long>(n) + 400), n, m_outState);
        } else {
            std::memcpy(m_out.GetBuffer(n), buf + len, n);
            m_outSize = n;
        }
        m_outPos = 0;
        len += n;
    }
    if (!DoIO()) return log.Error("CompressedSocket<T>::Send: DoIO failed.");
    return true;
}

template <class T>
bool CompressedSocket<T>::Recv(char* buf, unsigned long& len, unsigned long max) {
    using compressedsocket::kHeaderSize;
    const zr::log::Log& log = compressedsocket::Logger();
    if (!this->m_mux) return log.Error("CompressedSocket<T>::Recv: No socket record on this thread.");
    if (!this->FinalizeConnectCheck()) return log.Error("CompressedSocket<T>::Recv: FinalizeConnectCheck failed.");
    if (!DoIO()) return log.Error("CompressedSocket<T>::Recv: DoIO failed.");
    if (!buf || len >= max) return true;
    if (m_inPos >= m_inSize) {
        if (m_compression) {
            if (m_inRawSize > kHeaderSize && m_inRawPos >= m_inRawSize) {
                const char* block = m_inRaw.GetBuffer(m_inRawSize);
                const uint32_t size = qlz_size_decompressed(block);
                const unsigned int n = qlz_decompress_bounded(block, m_inRawSize, m_in.GetBuffer(size), size, m_inState);
                if (n != size) {
                    this->m_mux->SetErrorEvent();
                    return log.Error("CompressedSocket<T>::Recv: Corrupt block refused (%u, %u).", m_inRawSize,
                                     size);
                }
                m_inPos = 0;
                m_inSize = size;
            }
        } else if (m_inRawPos > 0) {
            m_inPos = 0;
            m_inSize = m_inRawPos;
            std::memcpy(m_in.GetBuffer(m_inSize), m_inRaw.GetBuffer(m_inSize), m_inSize);
        }
    }
    if (m_inPos >= m_inSize) return true;
    const uint32_t n = static_cast<uint32_t>(std::min<unsigned long>(m_inSize - m_inPos, max - len));
    std::memcpy(buf + len, m_in.GetBuffer(m_inSize) + m_inPos, n);
    len += n;
    m_inPos += n;
    if (m_inPos >= m_inSize) {
        m_inRawPos = 0;
        m_inRawSize = kHeaderSize;
        m_inPos = 0;
        m_inSize = 0;
    }
    return true;
}

template <class T>
void CompressedSocket<T>::LogState(std::stringstream& out) const {
    out << "m_inRaw:" << m_inRaw.GetCapacity() << "\n";
    out << "m_inRawPos:" << m_inRawPos << "\n";
    out << "m_inRawSize:" << m_inRawSize << "\n";
    out << "m_in:" << m_in.GetCapacity() << "\n";
    out << "m_inPos:" << m_inPos << "\n";
    out << "m_inSize:" << m_inSize << "\n";
    out << "m_out:" << m_out.GetCapacity() << "\n";
    out << "m_outSize:" << m_outSize << "\n";
    out << "m_outPos:" << m_outPos << "\n";
    out << "m_server:" << (m_server ? 1 : 0) << "\n";
    out << "m_compression:" << (m_compression ? 1 : 0) << "\n";
    out << "m_firstMessage:" << (m_firstMessage ? 1 : 0) << "\n";
    T::LogState(out);
}

extern template class WIREKIT_API CompressedSocket<Socket>;
extern template class WIREKIT_API CompressedSocket<SSLSocket>;

// A new socket of the kind a connection needs: plain, compressed, TLS or
// compressed TLS; null when memory runs out. The caller disposes of it with
// SocketBase::Close.
WIREKIT_API SocketBase* SocketFactory(bool ssl, bool compressed);
