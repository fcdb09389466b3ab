// Recognising an application-server answer that arrives in small reads: the
// scan for the stop tag goes on where it stopped, so the time grows with
// the answer's length, not with its square.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "wirekit/appservercomm.h"

namespace {

const char kTemplate[] =
    "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: "
    "%lu\r\nConnection: %s\r\nSOAPAction: \"%s\"\r\nAccept: */*\r\n\r\n";

class Peer : public AppServerComm {
public:
    void Push(const char* data, size_t size) {
        std::vector<unsigned char> copy(data, data + size);
        unsigned long pos = 0;
        m_pTransport->Send(copy.data(), pos, copy.size(), false);
    }
};

void BM_AnswerInSmallReads(benchmark::State& state) {
    std::string answer = "<APPMODStrings>";
    while (answer.size() < static_cast<size_t>(state.range(0))) answer += "<s id=\"1\"><![CDATA[text]]></s>";
    answer += "</APPMODStrings>";
    const size_t read = 64;
    AppServerComm channel;
    Peer peer;
    channel.Init(kTemplate, "HTTP", "\r\n\r\n", false);
    peer.Init(kTemplate, "HTTP", "\r\n\r\n", false);
    channel.RegisterLoopBack(&peer);
    peer.RegisterLoopBack(&channel);
    for (auto _ : state) {
        channel.PrepareReceiveBuffer();
        bool complete = false;
        for (size_t offset = 0; offset < answer.size() && !complete; offset += read) {
            peer.Push(answer.data() + offset, std::min(read, answer.size() - offset));
            channel.ReceiveData(0, complete, false);
        }
        if (!complete) state.SkipWithError("answer not recognised");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(answer.size()));
}
BENCHMARK(BM_AnswerInSmallReads)->Arg(16384)->Arg(262144);

} // namespace
