// linearAlloc + linearFree with 10, 100 and 1000 pieces live, against malloc + free of the
// same sizes in the same order as the everyday reference. Each step frees one live piece,
// chosen at random, and requests a new one of a random size (16 bytes to 16 KiB) in its
// place, so the number of live pieces stays fixed and the free space fragments as it would
// in use. The cases run as the app of a simulated process, so the linear heap is the one
// start-up reserves.
#include <3ds/allocator/linear.h>

#include <benchmark/benchmark.h>

#include "bench/support/process_main.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "tests/support/guest.h"

namespace {

struct Churn {
  explicit Churn(size_t live) {
    std::mt19937 rng(static_cast<unsigned>(live));
    for (size_t i = 0; i < kSteps; ++i) {
      slots.push_back(rng() % live);
      sizes.push_back(16 + rng() % 0x4000);
    }
  }
  static constexpr size_t kSteps = 4096;
  std::vector<size_t> slots;
  std::vector<size_t> sizes;
};

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void churn(benchmark::State& state) {
  const size_t liveCount = state.range(0);
  const Churn plan(liveCount);
  std::vector<void*> live(liveCount);
  for (size_t i = 0; i < liveCount; ++i) live[i] = Alloc(plan.sizes[i]);
  size_t step = 0;
  for (auto _ : state) {
    const size_t slot = plan.slots[step];
    Free(live[slot]);
    live[slot] = Alloc(plan.sizes[step]);
    benchmark::DoNotOptimize(live[slot]);
    step = (step + 1) % Churn::kSteps;
  }
  for (void* p : live) Free(p);
  state.SetItemsProcessed(state.iterations());
}

void* systemMalloc(size_t size) {
  return malloc(size);
}

void systemFree(void* p) {
  free(p);
}

void BM_LinearAllocFree(benchmark::State& state) {
  churn<linearAlloc, linearFree>(state);
}

void BM_MallocFree(benchmark::State& state) {
  churn<systemMalloc, systemFree>(state);
}

BENCHMARK(BM_LinearAllocFree)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_MallocFree)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  return quill::bench::runInProcess(argc, argv);
}
