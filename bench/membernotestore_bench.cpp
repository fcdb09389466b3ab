// The player's stored messages: the business loading 1,000 scrambled message
// files (reading, unscrambling, parsing the XML and its Base64 body,
// sorting, the age check and the status message), beside reading and
// unscrambling the same files alone. Reports files per second of each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "bench/tempfolder.h"
#include "lobbykit/business/messages/membernote.h"
#include "lobbykit/business/messages/membernotebusiness.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "tests/lobbykit/membernotepeer.h"
#include "tests/support/threadrecord.h"

namespace {

// Prepares a folder of message files and times two ways of going through them. WriteMessages runs
// at the start of each benchmark, inside a fresh scratch folder, and its cost is not timed. The
// first benchmark drives the business singleton, the second only the file and scrambling helpers,
// and the gap between them is the price of parsing and bookkeeping.
constexpr int kMessages = 1000;
// The closing slash matters, because file names are appended directly: message 7 becomes
// messages/1/7.dat.
constexpr char kFolder[] = "messages/1/";

// 1,000 stored messages of today, each with a body of a few hundred bytes.
void WriteMessages() {
    std::filesystem::create_directories(kFolder);
    std::filesystem::create_directories("xrs");
    platform::File config = platform::File::Open("xrs/config_common_main.xrs", platform::File::kWrite,
                                                 platform::File::kCreate | platform::File::kTruncate);
    const std::string settings = "{ = Config\nMEMBER_NOTE_COUNT = 10\n}\n";
    config.WriteAll(settings.data(), settings.size());
    // Taken from the current clock rather than fixed, so the age check sees fresh messages
    // whenever the benchmark runs.
    const std::string today = common::membernote::FormatArrivalTime(platform::UnixTime());
    for (int id = 1; id <= kMessages; ++id) {
        common::MemberNote record;
        record.m_id = id;
        record.m_dateTime = today;
        record.m_expireTime = ".";
        // Gives each message its own value, from 1700000001 to 1700001000, rising with the id.
        record.m_timestamp = std::to_string(1700000000 + id);
        record.m_topic = "Your weekly bonus " + std::to_string(id);
        record.m_body = "<p>Dear player, this week's free spins wait in the lobby. " + std::string(300, 'x') + "</p>";
        record.m_priority = id % 4;
        // Every third message carries a free game, 333 of the 1,000; the others have -1. The
        // priority above runs through 1, 2, 3, 0.
        record.m_freeGameId = id % 3 == 0 ? id : -1;
        const std::string bytes = common::membernote::ScrambledFile(common::membernote::WriteMessage(record));
        platform::File file = platform::File::Open(kFolder + std::to_string(id) + ".dat", platform::File::kWrite,
                                                   platform::File::kCreate | platform::File::kTruncate);
        file.WriteAll(bytes.data(), bytes.size());
    }
}

void BM_LoadStoredMemberNotes(benchmark::State& state) {
    testenv::GlobalsScope globals;
    bench::Folder folder("membernote-store-bench");
    WriteMessages();
    common::MemberNoteBusiness& business = common::MemberNoteBusiness::Instance();
    common::MemberNoteBusinessTestPeer::SetMessageDirectory(business, kFolder);
    for (auto _ : state) {
        // Loading again must replace the list, not extend it: after three passes the check below
        // still expects 1,000 entries, not 3,000.
        business.LoadStoredMessages();
        // Draining the queue in each pass keeps messages from piling up over the iterations, and
        // its cost is part of the measurement.
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    if (business.GetMessageList().size() != static_cast<size_t>(kMessages)) {
        state.SkipWithError("not every message loaded");
    }
    // The business is a singleton and outlives this function, so its list is emptied here rather
    // than left to whoever uses it next.
    common::MemberNoteBusinessTestPeer::ClearMessageList(business);
    // This kind of counter is multiplied by the iterations and divided by the time: a pass of 20
    // ms gives 50,000 files/s.
    state.counters["files/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadStoredMemberNotes)->Unit(benchmark::kMillisecond);

void BM_ReadAndUnscrambleMemberNotes(benchmark::State& state) {
    testenv::GlobalsScope globals;
    bench::Folder folder("membernote-store-bench");
    WriteMessages();
    std::vector<std::string> names;
    // The names are listed once, outside the timed loop, so only reading and unscrambling are
    // measured.
    platform::ListDirectory(kFolder, names);
    for (auto _ : state) {
        size_t bytes = 0;
        for (const std::string& name : names) {
            std::string data;
            platform::ReadWholeFile(kFolder + name, data, 4u << 20);
            // Taking &data[0] is valid even for an empty file, since a std::string keeps its
            // terminator there.
            common::membernote::Scramble(reinterpret_cast<unsigned char*>(&data[0]), data.size());
            // The sum gives the loop a result that DoNotOptimize can hold on to.
            bytes += data.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadAndUnscrambleMemberNotes)->Unit(benchmark::kMillisecond);

}  // namespace
