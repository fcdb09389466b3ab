/*
 * Wraps allocations to find overwritten and forgotten blocks. CheckedMalloc puts a known pattern
 * on both sides of the caller's bytes, records the block under the caller's pointer and adds its
 * size to the totals of its file and line; CheckedFree looks the pointer up, compares the patterns
 * and undoes the counts. Both work under one lock, which guards the two tables. WriteReport,
 * registered to run at exit, drains the tables, listing the blocks still live and the sites with
 * the largest peaks.
 */
#include "basekit/foundation/containers/memcheck.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "basekit/foundation/logging/log.h"  // ZR_LOG_PRINTF
#include "basekit/foundation/threads/sync.h"
#include "platform/debugout.h"
#include "platform/wintypes.h"

namespace memcheck {

// Each entry is slightly more than twice the one before, for example 37, 79, 163.
const uint32_t kHashPrimes[26] = {37,       79,       163,      331,       673,       1361,      2729,
                                  5459,     10919,    21839,    43691,     87383,     174767,    349541,
                                  699089,   1398179,  2796359,  5592721,   11185453,  22370911,  44741833,
                                  89483671, 178967351, 357934721, 715869443, 1431738887};

namespace {

constexpr char kFrontWall[] = "<<<<front wall of checked block>";
constexpr char kBackWall[] = "<back wall of checked block>>>>>";
// The extra byte is the terminator of the literal; walls are copied and compared without it.
static_assert(sizeof kFrontWall == kWallSize + 1 && sizeof kBackWall == kWallSize + 1, "walls are 32 bytes");

constexpr uint32_t kReportedPeak = 1048576;  // sites above 1 MiB are listed

using LiveMap = HashMap<void*, AllocNode*, functorHashPointer, functorEqualPointer>;
using SiteMap = HashMap<AllocStatsNodeKey, AllocStatsNode*, functorHashStringLine, functorEqualStringLine>;

// The tables are per process, so their lock is a process-local mutex.
struct State {
    CMutex lock;  // memcheck::s_mutex
    // Keyed by the pointer the caller holds, not by the start of the raw block.
    LiveMap live;
    // A site stays here after its blocks are freed, so its peak lasts until the report.
    SiteMap sites;
};

// Off while the checker makes its own lock and tables, so that whatever
// they take comes straight from the C library.
std::atomic<bool> g_enabled{true};
// Changed while the lock is held, but atomic because the getters read them without it. Bytes are
// those asked for, without the walls.
std::atomic<uint32_t> g_blocks{0}, g_blocksPeak{0}, g_bytes{0}, g_bytesPeak{0};
std::atomic<NewHandler> g_newHandler{nullptr};
std::atomic<State*> g_state{nullptr};  // once made

// Made on first use and kept to the end of the process (the report at exit
// still reads the tables).
State* GetState() {
    // The initialiser runs once, so a failure is kept and later calls answer null as well.
    static State* state = [] {
        // Allocations made while the state is being built must not come back into GetState, whose
        // static is still being initialised; with the flag off they go to std::malloc.
        g_enabled = false;
        State* made = new (std::nothrow) State;
        unsigned long status = 0;
        if (made && !made->lock.Create(nullptr, status)) {
            delete made;
            made = nullptr;
        }
        g_enabled = true;
        g_state = made;
        return made;
    }();
    return state;
}

void Raise(std::atomic<uint32_t>& peak, uint32_t value) {
    // The load and the store are separate steps, so two unlocked callers could lose the higher
    // value; CheckedMalloc calls this with the lock held.
    if (value > peak.load(std::memory_order_relaxed)) peak.store(value, std::memory_order_relaxed);
}

void DebugPrintf(const char* format, ...) ZR_LOG_PRINTF(1, 2);
void DebugPrintf(const char* format, ...) {
    if (!platform::DebugOutputEnabled()) return;  // the report at exit, usually
    char text[5000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::OutputDebugString(text);
}

void CheckWall(const AllocNode* node, const unsigned char* wall, const char* pattern, const char* which) {
    if (std::memcmp(wall, pattern, kWallSize) == 0) return;
    // The damaged wall has no terminator of its own, so it is copied and ended here before it is
    // printed as a string.
    char found[kWallSize + 1];
    std::memcpy(found, wall, kWallSize);
    found[kWallSize] = '\0';
    DebugPrintf("\nWarning memory overwriting (%s wall). Allocated at:\n%s(%d)\noverwritten wall is: %s\norginal     "
                "wall is: %s\n",
                which, node->file, node->line, found, pattern);
}

void CheckWalls(const AllocNode* node) {
    const unsigned char* user = static_cast<const unsigned char*>(node->user);
    CheckWall(node, user - kWallSize, kFrontWall, "front");
    // Starts right after the last requested byte, with no padding between, so even a one-byte
    // overrun that changes the value shows.
    CheckWall(node, user + node->size, kBackWall, "back");
}

void CopyFile(char* to, const char* from) {
    // At most kFileChars characters, zero-filled up to the terminator.
    const char* text = from ? from : "";
    std::memset(to, 0, kFileChars + 1);
    std::memcpy(to, text, strnlen(text, kFileChars));
}

// Counts size bytes more for the site (file, line), making the site when new.
void CountForSite(SiteMap& sites, const char* file, int line, unsigned int size) {
    AllocStatsNodeKey key{file ? file : "", line};
    AllocStatsNode* site = nullptr;
    if (AllocStatsNode** found = sites.Find(key)) {
        site = *found;
    } else {
        // Zeroed storage starts both the current and the peak size at 0. When it cannot be had,
        // the block is still handed out and merely goes uncounted for its site.
        site = static_cast<AllocStatsNode*>(std::calloc(1, sizeof(AllocStatsNode)));
        if (!site) return;
        CopyFile(site->file, file);
        site->line = line;
        // The key is built from the site's own copy of the name, which lasts as long as the site;
        // the text passed in belongs to a block's node that CheckedFree releases.
        if (!sites.Insert(AllocStatsNodeKey{site->file, line}, site)) {
            std::free(site);
            return;
        }
    }
    site->current += size;
    site->peak = std::max(site->peak, site->current);
}

void ReportAtExit() { WriteReport(); }

// The report is set up when the library starts.
[[maybe_unused]] const bool g_reportRegistered = std::atexit(ReportAtExit) == 0;

} // namespace

void* CheckedMalloc(unsigned int size, const char* file, int line) {
    if (!g_enabled) return std::malloc(size);
    // The walls must fit: a size near 4 GiB would wrap the block's size.
    if (size > UINT_MAX - 2 * kWallSize) return nullptr;
    State* state = GetState();
    if (!state || !state->lock.Wait(INFINITE, false)) return nullptr;

    AllocNode* node = static_cast<AllocNode*>(std::malloc(sizeof(AllocNode)));
    // A request of 10 bytes takes 74: front wall at 0 to 31, the caller's bytes at 32 to 41, back
    // wall at 42 to 73. A request of 0 still yields a distinct pointer between two adjoining
    // walls.
    unsigned char* raw = static_cast<unsigned char*>(std::malloc(size_t{size} + 2 * kWallSize));
    // The table stores the node before its fields are filled in; the lock keeps others from seeing
    // it until then. Freeing null is harmless, so one branch undoes each partial failure.
    if (!node || !raw || !state->live.Insert(raw + kWallSize, node)) {
        std::free(node);
        std::free(raw);
        state->lock.Release();
        return nullptr;
    }
    uint32_t blocks = g_blocks.load(std::memory_order_relaxed) + 1;
    uint32_t bytes = g_bytes.load(std::memory_order_relaxed) + size;
    g_blocks.store(blocks, std::memory_order_relaxed);
    g_bytes.store(bytes, std::memory_order_relaxed);
    Raise(g_blocksPeak, blocks);
    Raise(g_bytesPeak, bytes);

    std::memcpy(raw, kFrontWall, kWallSize);
    std::memcpy(raw + kWallSize + size, kBackWall, kWallSize);
    node->raw = raw;
    node->user = raw + kWallSize;
    node->size = size;
    CopyFile(node->file, file);
    node->line = line;
    // Passes the node's shortened copy of the name, the same text CheckedFree later searches with;
    // a longer original would not match.
    CountForSite(state->sites, node->file, line, size);
    state->lock.Release();
    return node->user;
}

void CheckedFree(void* p) {
    if (!p) return;
    if (!g_enabled) {
        std::free(p);
        return;
    }
    State* state = GetState();
    if (!state || !state->lock.Wait(INFINITE, false)) return;
    AllocNode* node = nullptr;
    // Blocks handed out while the checker was off are not in the table and go back to the C
    // library as they are.
    if (!state->live.Remove(p, node)) {
        state->lock.Release();
        std::free(p);  // not one of ours
        return;
    }
    // Must come before the block is freed, since the walls are part of it.
    CheckWalls(node);
    g_blocks.fetch_sub(1, std::memory_order_relaxed);
    g_bytes.fetch_sub(node->size, std::memory_order_relaxed);
    // The site can be absent when there was no memory to record it.
    if (AllocStatsNode** site = state->sites.Find(AllocStatsNodeKey{node->file, node->line})) {
        (*site)->current -= node->size;
    }
    // The allocation begins at the front wall, 32 bytes before p, so raw is what must be freed.
    std::free(node->raw);
    std::free(node);
    state->lock.Release();
}

uint32_t GetNumAllocCurrent() { return g_blocks.load(std::memory_order_relaxed); }
uint32_t GetNumAllocPeak() { return g_blocksPeak.load(std::memory_order_relaxed); }
uint32_t GetNumAllocBytesCurrent() { return g_bytes.load(std::memory_order_relaxed); }
uint32_t GetNumAllocBytesPeak() { return g_bytesPeak.load(std::memory_order_relaxed); }

// Answers the handler that was installed before, so that a caller can put it back; null removes
// the handler.
NewHandler SetNewHandler(NewHandler handler) { return g_newHandler.exchange(handler); }

void CallNewHandlerThrow(unsigned int size) {
    // Returns normally only when a handler is installed and answered non-zero.
    if (!CallNewHandlerNoThrow(size)) throw std::bad_alloc();
}

bool CallNewHandlerNoThrow(unsigned int size) {
    // Loaded once, so the null test and the call see the same handler even if another thread
    // replaces it in between.
    NewHandler handler = g_newHandler.load();
    return handler && handler(size) != 0;
}

// Runs after the other threads have ended: it takes no lock (the mutex's
// own machinery may already be gone at exit).
void WriteReport() {
    DebugPrintf("\n ----------- MemCheck Start -------------\n");
    // Both figures are the most that was live at one time, not sums over the run.
    uint32_t blocks = GetNumAllocPeak(), bytes = GetNumAllocBytesPeak();
    DebugPrintf("Total number of allocations      : %10d (%d Kb)\nTotal number of bytes allocated  : %10u (%d Kb)\n\n",
                static_cast<int>(blocks), static_cast<int>(blocks / 1024), bytes, static_cast<int>(bytes / 1024));
    // Reads the pointer instead of calling GetState, so reporting does not create the tables.
    State* state = g_state.load();  // null: nothing was ever checked
    if (state && state->live.GetCount() > 0) {
        DebugPrintf("\n\n!!! Warning! Memory is still allocated:\n");
        AllocNode* node = nullptr;
        // Takes entries out as it lists them, so the loop ends with an empty table.
        while (state->live.RemoveAny(node)) {
            CheckWalls(node);
            // A line of -1 marks a block without a known place, so its first bytes are shown
            // instead; the text stops at the first zero byte.
            if (node->line == -1) {
                char dump[kFileChars + 1];
                size_t n = std::min<size_t>(node->size, kFileChars);
                std::memcpy(dump, node->user, n);
                dump[n] = '\0';
                DebugPrintf("\nUnknown location : size(%d) dump: '%s'", static_cast<int>(node->size), dump);
            } else {
                DebugPrintf("\n%s(%d) : size(%d)", node->file, node->line, static_cast<int>(node->size));
            }
            std::free(node);  // the block itself stays: it is still the program's
        }
    }
    DebugPrintf("\n\n");
    DebugPrintf("\n\nAllocation Statistics:\n");
    uint32_t count = state ? state->sites.GetCount() : 0;
    // If this array cannot be had, the loop below still empties the table and frees each site,
    // taken stays 0, and the sort and listing have nothing to do.
    AllocStatsNode** sites = count ? static_cast<AllocStatsNode**>(std::malloc(count * sizeof(AllocStatsNode*))) : nullptr;
    uint32_t taken = 0;
    AllocStatsNode* site = nullptr;
    while (state && state->sites.RemoveAny(site)) {
        if (sites) sites[taken++] = site;
        else std::free(site);
    }
    // Largest peak first; sites with equal peaks keep the order in which they left the table.
    std::stable_sort(sites, sites + taken, [](const AllocStatsNode* a, const AllocStatsNode* b) { return a->peak > b->peak; });
    for (uint32_t i = 0; i < taken; ++i) {
        const AllocStatsNode* s = sites[i];
        // A peak of exactly 1048576 bytes is not listed; one of 2097152 is, as 2048 Kb.
        if (s->peak > kReportedPeak) {
            if (s->file[0]) {
                DebugPrintf("\n%s(%d) : alloc peak %d (%d Kb)", s->file, s->line, static_cast<int>(s->peak),
                            static_cast<int>(s->peak / 1024));
            } else {
                DebugPrintf("\nUnknown location : alloc peak %d (%d Kb)", static_cast<int>(s->peak),
                            static_cast<int>(s->peak / 1024));
            }
        }
        // Frees the site whether or not it was listed.
        std::free(sites[i]);
    }
    std::free(sites);
    DebugPrintf("\n ----------- MemCheck End   -------------\n");
}

} // namespace memcheck
