#pragma once
// The application server's ends of the tests: a scripted server end that
// reads whole requests with the channel's own recogniser and answers them in
// the framing and compression the client uses, served through the loop-back
// transport or over TCP (plain or TLS) on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/containers/memory.h"
#include "tests/wirekit/testsocket.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/sockets/sslsocket.h"

namespace testappserver {

// How the server frames its answers, and how requests begin.
const char kResponseTemplate[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: %lu\r\n"
    "Connection: %s\r\n\r\n";

inline std::string Text(const AppServerCommData& data) {
    char* xml = nullptr;
    unsigned long size = 0;
    data.GetXML(xml, size);
    return xml ? std::string(xml, size) : std::string();
}

inline AppServerCommData OwnedData(const std::string& xml) {
    char* text = new char[xml.size() + 1];
    std::memcpy(text, xml.c_str(), xml.size() + 1);
    AppServerCommData data;
    data.SetXML(text, xml.size(), true);
    return data;
}

// The root element's name of a request.
inline std::string RootOf(const std::string& xml) {
    size_t open = xml.find("<APPMOD");
    if (open == std::string::npos) return "";
    return xml.substr(open + 1, xml.find_first_of(" />", open) - open - 1);
}

inline std::string Answer(const std::string& service, const std::string& body) {
    return "<" + service + ">" + body + "</" + service + ">";
}

// Bytes compressed with LZSS as servers send lists in a binary part.
inline std::string Compressed(const std::string& plain) {
    LZSS coder;
    unsigned long size = plain.size();
    unsigned char* packed = coder.CompressBuffer(reinterpret_cast<const unsigned char*>(plain.data()), size);
    std::string out(reinterpret_cast<char*>(packed), size);
    xFreeMem(packed);
    return out;
}

// One answer of the test server: XML and an optional binary part.
struct Reply {
    std::string xml;
    std::string raw;
};

// The application server's end of a connection: answers each request from
// a script.
class ServerEnd : public AppServerComm {
public:
    std::function<std::vector<Reply>(const std::string& request)> script;
    std::vector<std::string> requests;
    bool http = false;
    bool compress = false;
    // Requests after which the connection is closed without an answer.
    int closeBeforeAnswer = 0;

    // Reads what arrived; false when the connection failed.
    bool Serve() {
        for (;;) {
            bool complete = false;
            if (!ReceiveData(0, complete, false)) return false;
            if (!complete) return true;
            AppServerCommData request;
            if (!GetReceiveData(request)) return false;
            requests.push_back(Text(request));
            if (closeBeforeAnswer > 0) {
                --closeBeforeAnswer;
                Disconnect();
                return true;
            }
            const std::vector<Reply> replies = script ? script(requests.back()) : std::vector<Reply>();
            if (!PrepareReceiveBuffer()) return false;
            for (const Reply& reply : replies) {
                AppServerCommData data = OwnedData(reply.xml);
                std::string raw = reply.raw;
                if (!raw.empty()) data.SetRaw(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), false);
                bool sent = false;
                if (!PrepareSendBuffer(true) || !SetSendData(data, http, true, compress) || !SendData(sent, true)) {
                    return false;
                }
            }
        }
    }
    // Raw bytes on the connection.
    bool SendRaw(const std::string& bytes) {
        std::string copy = bytes;
        unsigned long pos = 0;
        return m_pTransport->Send(reinterpret_cast<unsigned char*>(copy.data()), pos, copy.size(), true);
    }
};

// The emulated server of practice play: answers as soon as the client
// receives.
class LoopBackServer : public ServerEnd {
public:
    bool LoopBackCallBack() override { return Serve(); }
};

// The application server on 127.0.0.1: accepts connections, serves each
// with fresh coders, and closes the first connections it is told to close
// once their request has arrived. With a certificate and its key it speaks
// TLS.
class TcpServer {
public:
    explicit TcpServer(bool compress, const std::string& certificate = "", const std::string& key = "server.key") {
        EXPECT_TRUE(end.Init(kResponseTemplate, "POST", "\r\n\r\n", false));
        end.compress = compress;
        if (certificate.empty()) {
            listener.s = new Socket;
        } else {
            auto* tls = new SSLSocket;
            tls->SetCertificateFile(certificate);
            tls->SetKeyFile(key);
            tls->SetCAVerifyFile("");  // clients bring no certificate
            listener.s = tls;
        }
        EXPECT_TRUE(listener->SetBindAddress("127.0.0.1"));
        EXPECT_TRUE(listener->Listen(0, true, 16));
        unsigned long address = 0;
        EXPECT_TRUE(listener->GetAddressPort(address, port, true));
    }
    void Pump() {
        SocketBase* accepted = nullptr;
        if (listener->Accept(accepted) && accepted) {
            ++connections;
            end.Disconnect();
            EXPECT_TRUE(end.PrepareBuffers(true));
            EXPECT_TRUE(end.Attach(accepted));
        }
        if (!end.IsConnected()) return;
        end.Serve();
    }

    testsocket::Owned listener;
    unsigned short port = 0;
    ServerEnd end;
    int connections = 0;
};

} // namespace testappserver
