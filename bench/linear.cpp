// linearAlloc + linearFree with 10 to 10,000 pieces live, against the application heap's
// malloc + free of the same sizes in the same order, in the same run. Each step frees one live
// piece, chosen at random, and requests a new one of a random size in its place, so the number
// of live pieces stays fixed and the free space fragments as it would in use. Sizes run from 16
// bytes to 16 KiB, capped at 16 MiB divided by the number of live pieces so that the live set
// (about 8 MiB) fits both heaps at every count.
//
// The cases run as the app of a simulated process, so the linear heap is the one start-up
// reserves; both sides run as the process's code, so the linear allocator's records and the
// reference's pieces both come from the application heap, as on the console.
#include <3ds/allocator/linear.h>

#include <benchmark/benchmark.h>

#include "bench/support/process_main.h"

#include <stdlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include <3ds/svc.h>

#include "tests/support/guest.h"

namespace {

struct Churn {
  explicit Churn(size_t live) {
    const size_t largest = std::min<size_t>(0x4000, (16u << 20) / live);
    std::mt19937 rng(static_cast<unsigned>(live));
    for (size_t i = 0; i < kSteps; ++i) {
      slots.push_back(rng() % live);
      sizes.push_back(16 + rng() % (largest - 15));
    }
  }
  static constexpr size_t kSteps = 16384;
  std::vector<size_t> slots;
  std::vector<size_t> sizes;
};

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void churn(benchmark::State& state) {
  // The simulator ends a run whose threads make no kernel call for seconds of wall time.
  svcGetSystemTick();
  const size_t liveCount = static_cast<size_t>(state.range(0));
  const Churn plan(liveCount);
  std::vector<void*> live(liveCount);
  quill::test::AppMemory app;
  for (size_t i = 0; i < liveCount; ++i) live[i] = Alloc(plan.sizes[i % Churn::kSteps]);
  size_t step = 0;
  for (auto _ : state) {
    const size_t slot = plan.slots[step];
    Free(live[slot]);
    live[slot] = Alloc(plan.sizes[step]);
    benchmark::DoNotOptimize(live[slot]);
    step = (step + 1) % Churn::kSteps;
  }
  const bool allFit = std::find(live.begin(), live.end(), nullptr) == live.end();
  for (void* p : live) Free(p);
  if (!allFit) state.SkipWithError("a request did not fit: the live set is too large");
  state.SetItemsProcessed(state.iterations());
}

void* appMalloc(size_t size) {
  return malloc(size);
}

void appFree(void* p) {
  free(p);
}

void BM_LinearAllocFree(benchmark::State& state) {
  churn<linearAlloc, linearFree>(state);
}

void BM_MallocFree(benchmark::State& state) {
  churn<appMalloc, appFree>(state);
}

}  // namespace

int main(int argc, char** argv) {
  // Each count's pair side by side, so that both see the machine in the same state.
  for (int live : {10, 100, 1000, 10000}) {
    benchmark::RegisterBenchmark("BM_LinearAllocFree", BM_LinearAllocFree)->Arg(live);
    benchmark::RegisterBenchmark("BM_MallocFree", BM_MallocFree)->Arg(live);
  }
  return quill::bench::runInProcess(argc, argv);
}
