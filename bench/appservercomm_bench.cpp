// Recognising an application-server answer that arrives in small reads: the
// scan for the stop tag goes on where it stopped, so the time grows with
// the answer's length, not with its square.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "wirekit/appserver/appservercomm.h"

namespace {

const char kTemplate[] =
    "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: "
    "%lu\r\nConnection: %s\r\nSOAPAction: \"%s\"\r\nAccept: */*\r\n\r\n";

void BM_AnswerInSmallReads(benchmark::State& state) {
    std::string answer = "<APPMODStrings>";
    while (answer.size() < static_cast<size_t>(state.range(0))) answer += "<s id=\"1\"><![CDATA[text]]></s>";
    answer += "</APPMODStrings>";
    const size_t read = 64;
    // The answer reaches the channel as if its loop-back peer had sent it.
    AppServerComm channel, peer;
    channel.Init(kTemplate, "HTTP", "\r\n\r\n", false);
    channel.RegisterLoopBack(&peer);
    AppServerCommTransportLoopBack feed(&channel);
    for (auto _ : state) {
        channel.PrepareReceiveBuffer();
        bool complete = false;
        for (size_t offset = 0; offset < answer.size() && !complete; offset += read) {
            std::vector<unsigned char> piece(answer.begin() + static_cast<long>(offset),
                                             answer.begin() + static_cast<long>(std::min(answer.size(), offset + read)));
            unsigned long pos = 0;
            feed.Send(piece.data(), pos, piece.size(), false);
            channel.ReceiveData(0, complete, false);
        }
        if (!complete) state.SkipWithError("answer not recognised");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(answer.size()));
}
BENCHMARK(BM_AnswerInSmallReads)->Arg(16384)->Arg(262144);

} // namespace
