// CAvlBinaryTree beside std::multiset: inserting n keys in random order,
// finding each, and removing each again (nodes from the thread's pool).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "basekit/foundation/containers/avltree.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/threads/threadlocal.h"

namespace {

// Times insertion, search and removal separately for the two containers, on the same shuffled
// keys. The tree holds untyped pointers and orders them through this callback, which returns -1, 0
// or 1, while the multiset holds copies of the integers. Each iteration starts with an empty
// container and must leave it empty: the removal phase does so by its own work, the others by an
// untimed clean-up. The tree benchmark first prepares the thread's record and turns object pools
// on.
long CompareInts(void* a, void* b) {
    int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// The calling thread gets its thread-local record, so nodes come from its pool.
bool ThreadReady() {
    if (xThreadLocalData_Get()) return true;
    if (!glb) {
        // Both global records are made together and stay for the rest of the process, so a later
        // call finds them and goes on to the thread's own record.
        glb = new SGlobals;
        sglb = new SSysGlobals;
    }
    if (!glb->tlsKeyValid && !xThreadLocalData_GlobalInit()) return false;
    return xThreadLocalData_LocalInit() != 0;
}

std::vector<int> ShuffledKeys(int64_t n) {
    std::vector<int> keys(static_cast<size_t>(n));
    std::iota(keys.begin(), keys.end(), 0);
    // The keys 0 to n - 1 are distinct, and the fixed seed gives the same order in every run and
    // for both containers.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
    return keys;
}

enum Phase { kInsert, kFind, kRemove };

// Every phase times only its own part: the tree is filled untimed for
// finding and removing, and emptied untimed after inserting and finding.
void BM_AvlTree(benchmark::State& state, Phase phase) {
    if (!ThreadReady()) state.SkipWithError("no thread-local data");
    SetUsingObjectPools(true);
    std::vector<int> keys = ShuffledKeys(state.range(0));
    CAvlBinaryTree tree(CompareInts);
    void* item = nullptr;
    for (auto _ : state) {
        // Only the insertion phase leaves the clock running while the container is filled.
        if (phase != kInsert) state.PauseTiming();
        // The tree is given the addresses of the vector's elements, so keys must neither be
        // resized nor destroyed while the tree holds them.
        for (int& k : keys) tree.AddItem(&k);
        if (phase != kInsert) state.ResumeTiming();
        if (phase == kFind) {
            for (int& k : keys) benchmark::DoNotOptimize(tree.Find(&k, item));
        }
        if (phase == kRemove) {
            for (int& k : keys) tree.RemoveNode(&k);
        } else {
            state.PauseTiming();
            tree.DeleteTree();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Multiset(benchmark::State& state, Phase phase) {
    std::vector<int> keys = ShuffledKeys(state.range(0));
    std::multiset<int> set;
    for (auto _ : state) {
        if (phase != kInsert) state.PauseTiming();
        for (int k : keys) set.insert(k);
        if (phase != kInsert) state.ResumeTiming();
        if (phase == kFind) {
            for (int k : keys) benchmark::DoNotOptimize(set.find(k));
        }
        if (phase == kRemove) {
            // Erasing through the iterator removes one element, whereas erasing by value would
            // remove all equal ones. The find cannot miss, because each key was inserted above and
            // is removed once.
            for (int k : keys) set.erase(set.find(k));
        } else {
            state.PauseTiming();
            set.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Registered in pairs, so the tree and the multiset stand next to each other in the report for
// each phase.
BENCHMARK_CAPTURE(BM_AvlTree, Insert, kInsert)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_Multiset, Insert, kInsert)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_AvlTree, Find, kFind)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_Multiset, Find, kFind)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_AvlTree, Remove, kRemove)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_Multiset, Remove, kRemove)->Arg(1000)->Arg(100000);
