// Named auto-reset events: one word in a named file of the user's object
// folder, mapped shared; setting stores 1, a test exchanges it for 0.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sys/mman.h>

#include "platform/error.h"
#include "platform/namedfile.h"
#include "platform/namedobjects.h"

namespace platform {

// The destructor body unmaps the page before the file member is destroyed, so the mapping is gone
// when the closing protocol runs and may remove the file.
struct NamedEvent::State {
    std::unique_ptr<detail::NamedFile> file;
    void* map = nullptr;
    ~State() {
        if (map) munmap(map, kSize);
    }
    uint32_t* Word() const { return static_cast<uint32_t*>(map); }
    static constexpr size_t kSize = 4096;
};

namespace {

constexpr char kKind = 'e';

// Create and Open differ here only in create. alreadyExisted starts as false and changes only on
// success, so a failed call leaves it false.
std::unique_ptr<NamedEvent::State> Acquire(const char* name, bool create, bool* alreadyExisted) {
    if (alreadyExisted) *alreadyExisted = false;
    if (!name || !*name) {
        SetLastError(EINVAL);
        return nullptr;
    }
    bool fresh = false;
    auto state = std::make_unique<NamedEvent::State>();
    state->file = detail::NamedFile::Acquire(kKind, name, create, NamedEvent::State::kSize, fresh,
                                             [](int, uint64_t size, bool) {
                                                 // An object already in use keeps its own size, and
                                                 // touching a mapped page beyond the file's end would
                                                 // raise a bus error. A new file is zero-filled, so
                                                 // the event starts out unset.
                                                 if (size >= NamedEvent::State::kSize) return true;
                                                 SetLastError(EINVAL);
                                                 return false;
                                             });
    if (!state->file) return nullptr;
    void* map = mmap(nullptr, NamedEvent::State::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, state->file->Fd(), 0);
    if (map == MAP_FAILED) {
        // The error is saved before state is destroyed on return, since closing the file makes
        // further system calls.
        SaveErrno();
        return nullptr;
    }
    state->map = map;
    if (alreadyExisted) *alreadyExisted = !fresh;
    return state;
}

} // namespace

NamedEvent::NamedEvent(std::unique_ptr<State> state) : state_(std::move(state)) {}
NamedEvent::~NamedEvent() = default;

std::unique_ptr<NamedEvent> NamedEvent::Create(const char* name, bool* alreadyExisted) {
    std::unique_ptr<State> state = Acquire(name, true, alreadyExisted);
    if (!state) return nullptr;
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(state)));
}

// Attaches only to an event some process has open; otherwise it returns null with the last error
// ENOENT.
std::unique_ptr<NamedEvent> NamedEvent::Open(const char* name) {
    std::unique_ptr<State> state = Acquire(name, false, nullptr);
    if (!state) return nullptr;
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(state)));
}

// Signals are not counted: two calls before a test still leave 1 and satisfy one test. The release
// store makes the setter's earlier writes visible to the tester that takes the 1.
void NamedEvent::Set() { __atomic_store_n(state_->Word(), 1u, __ATOMIC_RELEASE); }

bool NamedEvent::TestAndReset() {
    // A plain load first: the idle test touches the word without writing it.
    if (__atomic_load_n(state_->Word(), __ATOMIC_RELAXED) == 0) return false;
    // Another tester may have taken the signal since the load. The exchange hands each stored 1 to
    // a single caller, and one that comes too late reads 0 and returns false.
    return __atomic_exchange_n(state_->Word(), 0u, __ATOMIC_ACQ_REL) != 0;
}

} // namespace platform
