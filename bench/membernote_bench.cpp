// The messaging library's XMPP connection beside a plain gloox client, both
// against prosody on 127.0.0.1 (started once for the benchmarks, with a test
// CA): the time to log in (STARTTLS, and through the TLS bridge for the
// library), and the latency of a message from another client until the
// receiver has it (the library's listener call, or gloox's message handler).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "membernote/imembernotedll.h"
#include "tests/support/prosodypeer.h"

namespace {

// Runs log-in and message delivery through two clients against one shared local server. Server
// starts it on first use, and each benchmark skips itself when that failed. LoggedIn builds a
// connected library object, while testxmpp::Peer stands for the plain client and for the sender.
// In the latency runs bob sends one message at a time, and the next goes out only when alice has
// the last.
const testxmpp::User kAlice = {"alice", "test.local", "bench-secret-1"};
const testxmpp::User kBob = {"bob", "test.local", "bench-secret-2"};

// The one prosody of these benchmarks; null when it cannot start.
testxmpp::Prosody* Server() {
    // The lambda runs once, so a failed start is remembered as null and not tried again by the
    // later benchmarks.
    static testxmpp::Prosody* server = [] () -> testxmpp::Prosody* {
        // mkdtemp replaces the six X characters in place, so folder holds the real name from there
        // on.
        std::string folder = std::filesystem::temp_directory_path().string() + "/membernote-bench-XXXXXX";
        if (!mkdtemp(folder.data())) return nullptr;
        // Removes the folder at exit, after prosody (made later) has ended.
        static struct Folder {
            std::string path;
            ~Folder() {
                // With an error code remove_all reports failure instead of throwing, which in a
                // destructor at exit would end the program.
                std::error_code error;
                std::filesystem::remove_all(path, error);
            }
        } made{folder};
        static testxmpp::Prosody prosody;
        if (!prosody.Start(folder, {kAlice, kBob})) return nullptr;
        // OpenSSL takes its default CA file from this variable, so it is set before any client
        // connects. The 1 replaces a value already in the environment.
        setenv("SSL_CERT_FILE", prosody.CaFile().c_str(), 1);
        return &prosody;
    }();
    return server;
}

// Objects made by CreateMemberNoteDLL go back through DeleteMemberNoteDLL, not through a plain
// delete.
struct DeleteInterface {
    void operator()(IMemberNoteDLL* object) const { DeleteMemberNoteDLL(object); }
};
using Interface = std::unique_ptr<IMemberNoteDLL, DeleteInterface>;

// Counts arrivals under a lock, so the callback may come from another thread than the one waiting.
// The count is never reset, so WaitFor takes the total expected so far.
class Listener : public IMemberNoteEventListener {
public:
    void PM_MessageReceived(const std::string&) override {
        std::lock_guard<std::mutex> lock(lock_);
        ++messages_;
        changed_.notify_all();
    }
    void PM_Disconnected(const int&, const std::string&) override {}
    bool WaitFor(int messages) {
        std::unique_lock<std::mutex> lock(lock_);
        // The condition is tested before sleeping, so a message that arrived before the call is
        // not missed. After 20 seconds without enough messages the result is false.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return messages_ >= messages; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int messages_ = 0;
};

Interface LoggedIn(bool bridged, Listener* listener) {
    Interface object(CreateMemberNoteDLL());
    object->SetDomain("test.local");
    // The port and the last argument must agree: the bridge goes with the direct TLS port, the
    // plain connection with the STARTTLS one.
    object->Prepare("127.0.0.1", bridged ? Server()->DirectTlsPort() : Server()->StartTlsPort(), "casino", bridged);
    object->SetListener(listener);
    // On failure the object is released by its deleter and the caller gets null.
    if (!object->Connect(kAlice.name, kAlice.password)) return nullptr;
    return object;
}

void BM_LogInMemberNote(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("prosody did not start");
    for (auto _ : state) {
        // Creating, disconnecting and destroying the object all fall within the timed loop, as
        // they do for the gloox client.
        Interface object = LoggedIn(state.range(0) != 0, nullptr);
        if (!object) return state.SkipWithError("log-in failed");
        object->Disconnect();
    }
}
BENCHMARK(BM_LogInMemberNote)->Arg(0)->Arg(1)->ArgName("bridged")->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LogInGloox(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("prosody did not start");
    for (auto _ : state) {
        testxmpp::Peer alice(kAlice, Server()->StartTlsPort(), "casino");
        if (!alice.Connect()) return state.SkipWithError("log-in failed");
        alice.Disconnect();
    }
}
BENCHMARK(BM_LogInGloox)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MessageLatencyMemberNote(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("prosody did not start");
    // Declared before alice so that it is destroyed after her, since her connection is given a
    // pointer to it.
    Listener listener;
    Interface alice = LoggedIn(false, &listener);
    testxmpp::Peer bob(kBob, Server()->StartTlsPort());
    if (!alice || !bob.Connect()) return state.SkipWithError("log-in failed");
    int sent = 0;
    for (auto _ : state) {
        // The third round sends "message 3" and waits until three have arrived in total, so the
        // time covers just this message.
        bob.Send("alice@test.local", "message " + std::to_string(++sent));
        if (!listener.WaitFor(sent)) return state.SkipWithError("message lost");
    }
}
BENCHMARK(BM_MessageLatencyMemberNote)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_MessageLatencyGloox(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("prosody did not start");
    testxmpp::Peer alice(kAlice, Server()->StartTlsPort(), "casino");
    testxmpp::Peer bob(kBob, Server()->StartTlsPort());
    if (!alice.Connect() || !bob.Connect()) return state.SkipWithError("log-in failed");
    size_t sent = 0;
    for (auto _ : state) {
        bob.Send("alice@test.local", "message " + std::to_string(++sent));
        if (!alice.Pump([&] { return alice.Messages().size() >= sent; })) return state.SkipWithError("message lost");
    }
}
BENCHMARK(BM_MessageLatencyGloox)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
