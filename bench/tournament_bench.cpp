// The tournament list's merge: an answer of 500 tournaments parsed and
// merged into a map that already holds them (the minute's refresh: every
// record read, every entry updated), beside reading the same document into
// ParamIO alone. The merge's own share is the difference.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "tests/lobbykit/tournamentanswers.h"
#include "tests/lobbykit/tournamentpeer.h"
#include "tests/support/threadrecord.h"
#include "xml/paramio.h"

namespace {

constexpr int kTournaments = 500;
constexpr char kService[] = "APPMODTournament.GetAvailableTournaments";

const std::string& ListDocument() {
    static const std::string document = [] {
        std::vector<std::string> records;
        for (int i = 1; i <= kTournaments; ++i)
            records.push_back(tournamentanswers::ListRecord(i, "ROULETTE", i % 3, "4,5,6"));
        return "<" + std::string(kService) + ">" + tournamentanswers::ListBody(records) + "</" + kService + ">";
    }();
    return document;
}

void BM_TournamentListParseOnly(benchmark::State& state) {
    EnsureThreadRecord();
    const std::string& text = ListDocument();
    for (auto _ : state) {
        zr::xml::ParamIO answer(":");
        answer.readString(text);
        benchmark::DoNotOptimize(answer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TournamentListParseOnly)->Unit(benchmark::kMillisecond);

void BM_TournamentListMerge(benchmark::State& state) {
    EnsureThreadRecord();
    const std::string& text = ListDocument();
    common::TournamentBusiness business;
    {
        zr::xml::ParamIO first(":");
        first.readString(text);
        common::TournamentBusinessTestPeer::List(business, first);
    }
    for (auto _ : state) {
        zr::xml::ParamIO answer(":");
        answer.readString(text);
        common::TournamentBusinessTestPeer::List(business, answer);
        // The published ".Success" messages must not pile up.
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    if (business.GetTournaments().size() != kTournaments) state.SkipWithError("the merge lost tournaments");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TournamentListMerge)->Unit(benchmark::kMillisecond);

}  // namespace
