#pragma once
// Time synchronisation between a client and a server. The client node asks
// for the server's tick ("RequestTime"), the server node answers with its
// latest tick ("RequestTimeAnswer"), and the client, having measured the
// round trip, keeps the offset between the two tick counters in a Lag and
// sends "Done". Both nodes are driven by calling Handler() repeatedly; it
// never blocks.
//
// All tick arithmetic is 32-bit unsigned and wraps with the counter.
#include <cstdint>

#include "basekit/foundation/threads/tick.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/export.h"

// The offset between the local tick and a server's, measured from one
// request and its answer; turns later server ticks into elapsed local time.
class WIREKIT_API Lag {
public:
    // Starts the measurement.
    Lag() = default;

    // Takes the server tick of an answer that arrived now. The server is
    // taken to have answered half way through the time since the start.
    void SetServerTick(uint32_t serverTick);
    // Milliseconds from the moment the server's tick read serverTick to
    // now, in local time (0 when that moment lies ahead).
    uint32_t ElapsedSince(uint32_t serverTick) const;

    uint32_t GetServerTick() const { return m_serverTick; }
    // The size of the difference between the local and the server tick.
    uint32_t GetOffset() const { return m_offset; }
    // The local tick is ahead of, or equal to, the server tick.
    bool IsLocalAhead() const { return m_localAhead; }

private:
    friend class CTimeDiffClient;  // restarts the measurement at the request

    Tick m_start{true};
    uint32_t m_serverTick = 0;
    uint32_t m_offset = 0;
    bool m_localAhead = true;
};

// What both ends share: the identity flags, the state of the exchange, the
// done flag and the last error text. Nodes are not copied: a copy would be
// initialised without being known to the thread's nodes and connections.
class WIREKIT_API CTimeDiffNode : public CCommNode {
public:
    void SetId(unsigned long id);
    // Leaves the connections; a new SetId and Init start over. The node
    // keeps its name for that.
    void Exit();
    // The client sent, or the server received, "Done".
    bool IsClientDone() const { return m_done; }
    // The last error text, or null.
    const char* GetErrorMsg() const { return m_error; }

    // The error texts of one end.
    struct InitTexts {
        const char* noName;
        const char* noId;
        const char* initFailed;
    };
    struct HandlerTexts {
        const char* sendInit;
        const char* newItem;
        const char* send;
        const char* recv;
    };

protected:
    CTimeDiffNode(const char* name, const char* second, long a, long b, long c, bool serialized);

    bool Start(CNODETYPES type, const InitTexts& texts);
    bool Fail(const char* text) {
        m_error = text;
        return false;
    }
    // Fails on what the peer sent, with a log line.
    bool Refuse(const char* text);
    // Sends a message of one item, with the value when there is one.
    bool SendItem(const HandlerTexts& texts, const char* keyword, const uint32_t* value);
    // Takes the next message into recvNDRX: 1 taken, 0 none queued, -1
    // failed (error text set).
    int TakeMessage(const HandlerTexts& texts);
    bool Ready() const { return m_nameSet && m_idSet; }

    bool m_idSet = false;
    bool m_nameSet = true;
    unsigned m_state = 0;
    bool m_done = false;
    const char* m_error = nullptr;  // a constant text
};

class WIREKIT_API CTimeDiffClient : public CTimeDiffNode {
public:
    enum State : unsigned {
        TDC_INVALID = 0,
        TDC_SENDREQUEST = 1,
        TDC_WAITREQANSWER = 2,
        TDC_SENDDONE = 3,
        TDC_FINISHED = 4,
    };
    // Milliseconds the client waits for the answer.
    static constexpr uint32_t kAnswerTimeout = 15000;

    CTimeDiffClient(const char* name, const char* second, long a, long b, long c, bool serialized);

    bool Init();
    // One step of the exchange; false on error, with the error text set.
    bool Handler();
    const Lag& GetLagObj() const { return m_lag; }

private:
    bool ReadAnswer();

    Lag m_lag;
};

class WIREKIT_API CTimeDiffServer : public CTimeDiffNode {
public:
    enum State : unsigned {
        TDS_INVALID = 0,
        TDS_WAITREQUEST = 1,
        TDS_WAITDONE = 2,
        TDS_FINISHED = 3,
    };
    // Milliseconds the server node lives for its client.
    static constexpr uint32_t kLifetime = 30000;

    CTimeDiffServer(const char* name, const char* second, long a, long b, long c, bool serialized);

    bool Init();
    // One step of the exchange; false on error, with the error text set.
    bool Handler();
    // More than kLifetime ms since construction, by the latest tick that
    // the main loop refreshes.
    bool ReachedTimeout() const { return m_lifetime.Timeout(kLifetime); }

private:
    // Takes the next message, which must hold the item: 1 taken, 0 none
    // queued, -1 failed (error text set).
    int TakeItem(const char* keyword, const char* missing);
    bool Answer();
    bool AwaitDone();

    Tick m_lifetime;  // not live
};
