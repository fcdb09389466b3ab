/*
 * Checks the bytes AppServerComm sends and accepts, with two channels joined in one process by a
 * loop-back connection. Outgoing data passes through PrepareSendBuffer, SetSendData and SendData
 * and is read raw at the peer; incoming bytes are pushed raw by the peer and read through
 * ReceiveData and GetReceiveData. PrepareReceiveBuffer separates one answer from the next and
 * keeps bytes that came early. Compression state lives as long as the connection, so the order of
 * frames within a test matters. Failures are recognised by their text in logs/log.txt.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "tests/support/testenv.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/comm/maskpasswords.h"

namespace {

// The places are filled in this order: charset, content length as unsigned long, connection, SOAP
// action. A changed order would no longer fit the arguments.
const char kTemplate[] =
    "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: "
    "%lu\r\nConnection: %s\r\nSOAPAction: \"%s\"\r\nAccept: */*\r\n\r\n";

// Takes numbers because a string literal would end at the first zero byte, and because values such
// as 0x80 may not fit a signed char.
std::string ByteString(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The highest byte goes first: 0x8000000B becomes 80 00 00 0B.
std::string BE32(uint32_t v) {
    return ByteString({static_cast<int>(v >> 24 & 0xFF), static_cast<int>(v >> 16 & 0xFF),
                       static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)});
}

// A compressed frame of text, continuing the stream of coder.
std::string CompressedFrame(LZSS& coder, const std::string& text) {
    std::vector<unsigned char> packed(text.size() * 4 + 16);
    // Goes in as the length of the text and comes back as the length of the packed bytes.
    unsigned long size = text.size();
    EXPECT_TRUE(coder.CompressBuf(reinterpret_cast<const unsigned char*>(text.data()), size, packed.data(),
                                  packed.size(), false));
    // The first word counts the whole frame, its 8 header bytes included, and carries the
    // compression mark in the top bit. The second word is the length before compression. "A" packs
    // to 3 bytes, so its frame starts with 0x8000000B and 1.
    std::string frame = BE32(static_cast<uint32_t>(size + 8) | 0x80000000u) + BE32(static_cast<uint32_t>(text.size()));
    return frame + std::string(packed.begin(), packed.begin() + static_cast<long>(size));
}

// The other end of a loop-back connection: pushes raw bytes to the channel
// under test and collects the bytes the channel sends.
class RawPeer : public AppServerComm {
public:
    // Goes straight to the transport, so no header, mark or compression is added. The copy gives
    // Send the writable bytes its parameter asks for.
    void Push(const std::string& bytes) {
        std::string copy = bytes;
        unsigned long pos = 0;
        ASSERT_TRUE(m_pTransport->Send(reinterpret_cast<unsigned char*>(copy.data()), pos, copy.size(), false));
    }
    std::string Drain() {
        std::string out;
        unsigned char buffer[4096];
        for (;;) {
            // Starts at 0 for each piece, so after Receive it holds the number of bytes just read;
            // 0 means that nothing is left.
            unsigned long pos = 0;
            if (!m_pTransport->Receive(buffer, pos, sizeof buffer) || pos == 0) return out;
            out.append(reinterpret_cast<char*>(buffer), pos);
        }
    }
};

class ChannelTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        ASSERT_TRUE(channel.Init(kTemplate, "HTTP", "\r\n\r\n", false));
        Pair(channel, peer);
    }
    // Each side has to register the other, since bytes travel in both directions. A failed ASSERT
    // leaves this helper but not the test that called it.
    static void Pair(AppServerComm& a, AppServerComm& b) {
        ASSERT_TRUE(a.Init(kTemplate, "HTTP", "\r\n\r\n", false));
        ASSERT_TRUE(b.Init(kTemplate, "HTTP", "\r\n\r\n", false));
        ASSERT_TRUE(a.RegisterLoopBack(&b));
        ASSERT_TRUE(b.RegisterLoopBack(&a));
    }
    // A new peer for the channel, which keeps its buffers and coders.
    void Relink(AppServerComm& other) {
        // Unlike Pair, this leaves out Init for the channel, whose prepared frame the stream test
        // sends on to another peer.
        ASSERT_TRUE(other.Init(kTemplate, "HTTP", "\r\n\r\n", false));
        ASSERT_TRUE(channel.RegisterLoopBack(&other));
        ASSERT_TRUE(other.RegisterLoopBack(&channel));
    }
    static bool Logged(const std::string& text) {
        // Searches the whole log, so an entry from an earlier step of the test matches too, and an
        // expected absence covers everything logged up to then.
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }
    static AppServerCommData Data(const std::string& xml) {
        // The array goes to data with the flag true and is not deleted here; stack arrays in the
        // tests pass false. The copy takes the closing zero along, while the length leaves it out.
        char* text = new char[xml.size() + 1];
        std::memcpy(text, xml.c_str(), xml.size() + 1);
        AppServerCommData data;
        data.SetXML(text, xml.size(), true);
        return data;
    }
    // The bytes of one frame as the peer reads them.
    std::string Frame(const AppServerCommData& data, bool http, bool keepAlive, bool compress) {
        // True asks for a buffer for new data. With false, as in the stream test, the frame
        // already there is sent again.
        EXPECT_TRUE(channel.PrepareSendBuffer(true));
        EXPECT_TRUE(channel.SetSendData(data, http, keepAlive, compress));
        bool complete = false;
        EXPECT_TRUE(channel.SendData(complete, false));
        EXPECT_TRUE(complete);
        return peer.Drain();
    }
    // Hands bytes to the channel and lets it receive once.
    bool Deliver(const std::string& bytes, bool expectOk = true) {
        peer.Push(bytes);
        bool complete = false;
        // Success and completeness are separate: half a frame is received without error and leaves
        // complete false. A caller that expects a failure passes false for expectOk.
        EXPECT_EQ(channel.ReceiveData(0, complete, false), expectOk);
        return complete;
    }
    // Delivers one byte at a time; true when the answer completed exactly
    // with the last one.
    bool DeliverBytewise(const std::string& bytes) {
        // Stops before the last byte, and an answer that completes early counts as a failure. The
        // bytes must not be empty, because the last one is taken by size() - 1.
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            if (Deliver(bytes.substr(i, 1))) return false;
        }
        return Deliver(bytes.substr(bytes.size() - 1));
    }
    std::string ReceivedXML(std::string* raw = nullptr) {
        AppServerCommData data;
        EXPECT_TRUE(channel.GetReceiveData(data));
        char* xml = nullptr;
        unsigned long size = 0;
        data.GetXML(xml, size);
        if (raw) {
            unsigned char* bytes = nullptr;
            unsigned long rawSize = 0;
            data.GetRaw(bytes, rawSize);
            // An answer without a binary part gives an empty string here, so a null pointer is not
            // read.
            raw->assign(reinterpret_cast<char*>(bytes), bytes ? rawSize : 0);
        }
        // Copies the text, since data goes out of scope on return.
        return xml ? std::string(xml, size) : std::string();
    }

    AppServerComm channel;
    RawPeer peer;
};

TEST_F(ChannelTest, RequestFramesOnTheWire) {
    // Without HTTP and compression the XML goes out bare, with no length in front; the reader has
    // to find its end by the closing tag.
    EXPECT_EQ(Frame(Data("<APPMODPing/>"), false, true, false), "<APPMODPing/>");
    EXPECT_EQ(Frame(Data("<a/>"), true, true, false),
              "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 4\r\n"
              "Connection: keep-alive\r\nSOAPAction: \"\"\r\nAccept: */*\r\n\r\n<a/>");

    // A binary part or a SOAP action asks for the header by itself; the
    // content length counts the zero separator.
    AppServerCommData data = Data("<a/>");
    // The length of 8 is 4 bytes of XML, the zero and 3 raw bytes. The zero inside the raw part
    // shows that its size is taken from the argument and not from a terminator.
    unsigned char raw[] = {'B', 0, 'N'};
    data.SetRaw(raw, sizeof raw, false);
    char action[] = "urn:x";
    data.SetSOAPAction(action, false);
    EXPECT_EQ(Frame(data, false, false, false),
              "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 8\r\n"
              "Connection: close\r\nSOAPAction: \"urn:x\"\r\nAccept: */*\r\n\r\n<a/>" +
                  ByteString({0, 'B', 0, 'N'}));

    // Big-endian frame length with the mark, length before compression,
    // then the LZSS stream of "A" from a fresh coder.
    EXPECT_EQ(Frame(Data("A"), false, true, true), ByteString({0x80, 0, 0, 0x0B, 0, 0, 0, 1, 0xA0, 0x80, 0x00}));

    // Data without XML is refused before anything is sent, and the log says why.
    EXPECT_FALSE(channel.SetSendData(AppServerCommData(), false, true, false));
    EXPECT_TRUE(Logged("CAppServerComm::SetSendData: No XML data."));
}

TEST_F(ChannelTest, CompressedFramesContinueOneStreamPerConnection) {
    // The repeated words give the coder something to refer back to, within the frame and from the
    // second frame to the first.
    const std::string xml = "<APPMODEcho>hello hello hello hello</APPMODEcho>";
    // The peer expands with its receive coder, frame after frame.
    for (int i = 0; i < 2; ++i) {
        // The channel's send coder and the peer's receive coder advance together through both
        // rounds. If one of them started over between the rounds, the second frame would no longer
        // decode.
        ASSERT_TRUE(channel.PrepareSendBuffer(true));
        ASSERT_TRUE(channel.SetSendData(Data(xml), false, true, true));
        bool complete = false;
        ASSERT_TRUE(channel.SendData(complete, false));
        ASSERT_TRUE(peer.PrepareReceiveBuffer());
        ASSERT_TRUE(peer.ReceiveData(0, complete, false));
        ASSERT_TRUE(complete);
        EXPECT_TRUE(peer.IsReceiveDataCompressed());
        AppServerCommData got;
        ASSERT_TRUE(peer.GetReceiveData(got));
        char* text = nullptr;
        unsigned long size = 0;
        got.GetXML(text, size);
        EXPECT_EQ(std::string(text, size), xml) << i;
    }

    // The second frame does not decode with fresh coders...
    AppServerComm fresh;
    Relink(fresh);
    // Sends the second frame again unchanged, with its references into a first frame that this
    // peer never got.
    ASSERT_TRUE(channel.PrepareSendBuffer(false));
    bool complete = false;
    ASSERT_TRUE(channel.SendData(complete, false));
    AppServerCommData got;
    // The mismatch may show at any stage: a failed read, an incomplete frame, missing XML or a
    // wrong text. The test accepts each of them and rules out just the correct text.
    bool decoded = fresh.ReceiveData(0, complete, false) && complete && fresh.GetReceiveData(got) &&
                   std::string(got.HasXML() ? "x" : "") == "x";
    if (decoded) {
        char* text = nullptr;
        unsigned long size = 0;
        got.GetXML(text, size);
        decoded = std::string(text, size) == xml;
    }
    EXPECT_FALSE(decoded);

    // ...until it is compressed again for the new connection.
    AppServerComm renewed;
    Relink(renewed);
    // Has to come before the send is prepared again, since it replaces the frame's bytes with a
    // stream that starts anew, as the unused coder of the new peer needs.
    ASSERT_TRUE(channel.ReCompressSendBuffer());
    ASSERT_TRUE(channel.PrepareSendBuffer(false));
    ASSERT_TRUE(channel.SendData(complete, false));
    ASSERT_TRUE(renewed.ReceiveData(0, complete, false));
    ASSERT_TRUE(complete);
    ASSERT_TRUE(renewed.GetReceiveData(got));
    char* text = nullptr;
    unsigned long size = 0;
    got.GetXML(text, size);
    EXPECT_EQ(std::string(text, size), xml);
}

// service is the name of the root element. xml is the text expected back, with any declarations in
// front of the root but without the HTTP header.
struct AnswerCase {
    const char* name;
    std::string bytes;
    const char* service;
    std::string xml;
};

TEST_F(ChannelTest, AnswersCompleteAtTheirLastByteWhateverTheReads) {
    // A stop tag counts outside CDATA only, and in "x]]]]>" the first two brackets belong to the
    // text, so the section ends at the last two and the ">". Bytes that form no element name stay
    // in the text while the search for the root goes on. Without a content length, an HTTP answer
    // ends at its closing root tag like a bare one.
    const std::vector<AnswerCase> cases = {
        {"declarations skipped", "<?xml version=\"1.0\"?><!-- c --><APPMODX a=\"1\">v</APPMODX>", "APPMODX",
         "<?xml version=\"1.0\"?><!-- c --><APPMODX a=\"1\">v</APPMODX>"},
        {"empty element", "<APPMODY/>", "APPMODY", "<APPMODY/>"},
        {"stop tag inside CDATA", "<a><![CDATA[</a>]]></a>", "a", "<a><![CDATA[</a>]]></a>"},
        {"CDATA right before the stop tag", "<a><![CDATA[x]]]]></a>", "a", "<a><![CDATA[x]]]]></a>"},
        {"root name ended by a line break", "<APPMODZ\r\n b='2'>z</APPMODZ>", "APPMODZ",
         "<APPMODZ\r\n b='2'>z</APPMODZ>"},
        {"binary bytes are no element name", ByteString({'<', 0, 'x', '/', '>'}) + "<a>1</a>", "a",
         ByteString({'<', 0, 'x', '/', '>'}) + "<a>1</a>"},
        {"HTTP with content length", "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n<b>x</b>", "b", "<b>x</b>"},
        {"HTTP without content length", "HTTP/1.1 200 OK\r\n\r\n<b>y</b>", "b", "<b>y</b>"},
    };
    for (const AnswerCase& c : cases) {
        // Each answer comes once in a single read and once in as many reads as it has bytes, so
        // tags, the HTTP header and its end mark are also cut at every position.
        for (int bytewise = 0; bytewise < 2; ++bytewise) {
            SCOPED_TRACE(std::string(c.name) + (bytewise ? " (byte by byte)" : " (whole)"));
            ASSERT_TRUE(channel.PrepareReceiveBuffer());
            EXPECT_TRUE(bytewise ? DeliverBytewise(c.bytes) : Deliver(c.bytes));
            EXPECT_STREQ(channel.GetService(), c.service);
            EXPECT_EQ(ReceivedXML(), c.xml);
            ASSERT_TRUE(channel.PrepareReceiveBuffer());
        }
    }
}

TEST_F(ChannelTest, AnHttpAnswerByteByByteKeepsWhatFollowsIt) {
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 22\r\n\r\n<APPMODA>one</APPMODA>";
    for (size_t i = 0; i + 1 < answer.size(); ++i) ASSERT_FALSE(Deliver(answer.substr(i, 1))) << i;
    // The last byte of the first answer and the whole second one arrive together. The content
    // length of 22 (9 + 3 + 10) marks where the first ends.
    ASSERT_TRUE(Deliver(answer.substr(answer.size() - 1) + "<APPMODB>two</APPMODB>"));
    EXPECT_TRUE(channel.IsReceiveDataHTTP());
    // The answer has no Connection header; HTTP/1.1 keeps the connection open by default.
    EXPECT_TRUE(channel.IsReceiveDataKeepAlive());
    EXPECT_EQ(ReceivedXML(), "<APPMODA>one</APPMODA>");

    // The next exchange starts with the bytes already there.
    ASSERT_TRUE(channel.PrepareReceiveBuffer());
    bool complete = false;
    // Nothing was pushed since the last read, so the answer completes from the bytes kept in the
    // buffer.
    ASSERT_TRUE(channel.ReceiveData(0, complete, false));
    EXPECT_TRUE(complete);
    EXPECT_STREQ(channel.GetService(), "APPMODB");
    // The flag belongs to the single answer and does not carry over from the HTTP one before.
    EXPECT_FALSE(channel.IsReceiveDataHTTP());
    EXPECT_EQ(ReceivedXML(), "<APPMODB>two</APPMODB>");
}

TEST_F(ChannelTest, KeepAliveAndBinaryParts) {
    ASSERT_TRUE(Deliver("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 4\r\n\r\n<a/>"));
    EXPECT_FALSE(channel.IsReceiveDataKeepAlive());
    ASSERT_TRUE(channel.PrepareReceiveBuffer());

    // The 8 bytes are 4 of XML, a zero and 3 of binary data; the zero ends up in neither part. The
    // close of the answer before does not stick.
    ASSERT_TRUE(Deliver("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n<a/>" + ByteString({0, 'B', 'I', 'N'})));
    EXPECT_TRUE(channel.IsReceiveDataKeepAlive());
    std::string raw;
    EXPECT_EQ(ReceivedXML(&raw), "<a/>");
    EXPECT_EQ(raw, "BIN");
}

TEST_F(ChannelTest, CompressedAnswersExpandInPlaceAndKeepTheirTail) {
    // One coder packs both frames, so the second can be read only if the channel keeps its own
    // coder across PrepareReceiveBuffer.
    LZSS server;
    const std::string first = CompressedFrame(server, "<APPMODC>first first first</APPMODC>");
    const std::string second = CompressedFrame(server, "<APPMODC>first first again</APPMODC>");
    // The frame arrives in two pieces, the next one right behind it.
    EXPECT_FALSE(Deliver(first.substr(0, 6)));
    // The first cut, after 6 bytes, lies inside the 8-byte header, and so does the cut after 5
    // bytes of the second frame. Those 5 bytes must survive while the first frame grows in the
    // buffer they share.
    ASSERT_TRUE(Deliver(first.substr(6) + second.substr(0, 5)));
    EXPECT_TRUE(channel.IsReceiveDataCompressed());
    EXPECT_EQ(ReceivedXML(), "<APPMODC>first first first</APPMODC>");

    ASSERT_TRUE(channel.PrepareReceiveBuffer());
    // The header of this frame is put together from the 5 bytes kept and the rest that arrives
    // now.
    ASSERT_TRUE(Deliver(second.substr(5)));
    EXPECT_EQ(ReceivedXML(), "<APPMODC>first first again</APPMODC>");
}

// logged is a part of the expected log entry, not the whole line.
struct HostileCase {
    const char* name;
    std::string bytes;
    const char* logged;
};

TEST_F(ChannelTest, HostileAnswersFailWithTheirReason) {
    const std::string stream = ByteString({0xA0, 0x80, 0x00});  // "A"
    // A frame length of 8 leaves no room for packed bytes, and 0x8000000B announces the 8 header
    // bytes and the 3 of the stream. 4294967299 is 2 to the 32nd plus 3, so a length cut to 32
    // bits would pass as 3. With eleven digits the length fails earlier, under another message.
    const std::vector<HostileCase> cases = {
        {"frame shorter than its header", ByteString({0x80, 0, 0, 8}) + BE32(1), "Packet is empty."},
        {"expanded size zero", BE32(0x8000000B) + BE32(0) + stream, "Expanded size is zero."},
        {"expanded size of 4 GiB", BE32(0x8000000B) + BE32(0xFFFFFFFF) + stream,
         "Expanded size of 4294967295 bytes is above the limit of 4096000 bytes."},
        {"stream shorter than announced", BE32(0x8000000B) + BE32(5) + stream,
         "Compressed data expanded to an unexpected size. Expected 5 bytes, but resulted in 1 bytes."},
        {"content length beyond 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 4294967299\r\n\r\n<a/>",
         "bytes is above the limit of 512000 bytes."},
        {"content length of eleven digits", "HTTP/1.1 200 OK\r\nContent-Length: 12345678901\r\n\r\n<a/>",
         "Out of memory (packet length)."},
        {"service name too long", "<" + std::string(300, 'n') + ">", "Service name too long."},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(channel.PrepareReceiveBuffer());
        // The read itself has to fail, not merely stay incomplete, or a caller would go on waiting
        // for more bytes.
        EXPECT_FALSE(Deliver(c.bytes, false));
        EXPECT_TRUE(Logged(c.logged));
        ASSERT_TRUE(channel.Disconnect());
        // A failed answer leaves the connection unusable for the next case, so both sides are set
        // up and joined again.
        Pair(channel, peer);
    }
}

TEST_F(ChannelTest, TheReceiveBufferStopsGrowingAtItsCap) {
    channel.SetMaxReceiveSize(100000);
    // The push is larger than the cap of 100000, yet this read still succeeds: it takes what fits
    // and reports an incomplete answer. The next read finds no room and fails.
    EXPECT_FALSE(Deliver("<a>" + std::string(150000, 'x')));
    EXPECT_TRUE(Logged("CAppServerComm::ReceiveData: Maximum buffer size reached."));
    bool complete = false;
    EXPECT_FALSE(channel.ReceiveData(0, complete, false));
    EXPECT_TRUE(Logged("CAppServerComm::ReceiveData: Out of receive buffer."));
}

TEST_F(ChannelTest, LoggedFramesMaskSecrets) {
    Frame(Data("<APPMODUser.Login><Name>joe</Name><Password>hunter2</Password></APPMODUser.Login>"), false, true,
          false);
    const std::string log = testenv::ReadFile("logs/log.txt");
    // The mask has ten stars whatever the length of the value, so the log does not give the length
    // away. The name beside it stays readable.
    EXPECT_NE(
        log.find("log.appserver - DEBUG SEND:\n<APPMODUser.Login><Name>joe</Name><Password>**********</Password>"),
        std::string::npos);
    // Looks through the complete log, so the value must not turn up in another entry either.
    EXPECT_EQ(log.find("hunter2"), std::string::npos);

    // A frame logged before it is complete hides the unclosed value too.
    EXPECT_FALSE(Deliver("<APPMODX><SessionToken>abcdef"));
    EXPECT_TRUE(Logged("RECV:\n<APPMODX><SessionToken>**********"));
    EXPECT_FALSE(Logged("abcdef"));
}

TEST_F(ChannelTest, InitNeedsTheTemplateAndBothIdentifiers) {
    AppServerComm other;
    // Each call lacks one argument and gets its own message. Null and the empty string are both
    // refused, one tried on the start mark and the other on the end mark.
    EXPECT_FALSE(other.Init("", "HTTP", "\r\n\r\n", false));
    EXPECT_TRUE(Logged("CAppServerComm::Init: No HTTP header template."));
    EXPECT_FALSE(other.Init(kTemplate, nullptr, "\r\n\r\n", false));
    EXPECT_TRUE(Logged("CAppServerComm::Init: No HTTP start identifyer."));
    EXPECT_FALSE(other.Init(kTemplate, "HTTP", "", false));
    EXPECT_TRUE(Logged("CAppServerComm::Init: No HTTP end identifyer."));
    bool complete = false;
    // After a failed Init there is no send buffer, and SendData has to report that instead of
    // using it.
    EXPECT_FALSE(other.SendData(complete, false));
    EXPECT_TRUE(Logged("CAppServerComm::SendData: No send buffer."));
}

TEST(MaskXmlSecrets, MasksValuesByName) {
    // Quotes, CDATA marks and the text around a value stay as they were. A value cut off before
    // its closing tag or quote is hidden to the end of the input, so "<token>ab" shows none of its
    // letters. Session with an element inside keeps its content, and an HTTP header in front does
    // no harm.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a><pwd>x</pwd><b>y</b></a>", "<a><pwd>**********</pwd><b>y</b></a>"},
        {"<a PIN=\"1234\" id='7' apiKey='k'/>", "<a PIN=\"**********\" id='7' apiKey='**********'/>"},
        {"<Secret><![CDATA[s]]></Secret>", "<Secret><![CDATA[**********]]></Secret>"},
        {"<Session>\n <Id>9</Id>\n</Session>", "<Session>\n <Id>9</Id>\n</Session>"},
        {"<token>ab", "<token>**********"},
        {"<x password=\"ab", "<x password=\"**********"},
        {"HTTP/1.1 200 OK\r\n\r\n<r>ok</r>", "HTTP/1.1 200 OK\r\n\r\n<r>ok</r>"},
    };
    // Passes pointer and length, the form in which a received buffer is at hand.
    for (const auto& c : cases) EXPECT_EQ(MaskXmlSecrets(c.first.data(), c.first.size()), c.second) << c.first;
}

} // namespace
