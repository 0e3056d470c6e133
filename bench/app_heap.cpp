// The application heap against the host C library's malloc, same sizes, same run. The cases
// run on the main thread of one simulated process; marked as the process's code, their malloc
// is the application heap's. The host's is measured both directly (glibc's own entry points)
// and as the host program's code reaches it now, through the runtime's layer that tells the two
// apart.
#include <benchmark/benchmark.h>

#include "bench/support/process_main.h"

#include <stdlib.h>

#include <optional>
#include <random>
#include <vector>

#include <3ds/svc.h>

#include "tests/support/guest.h"

extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* p);

namespace {

enum class Heap { App, HostThroughLayer, GlibcDirect };

void* allocate(Heap heap, size_t size) {
  return heap == Heap::GlibcDirect ? __libc_malloc(size) : malloc(size);
}

void release(Heap heap, void* p) {
  if (heap == Heap::GlibcDirect) {
    __libc_free(p);
  } else {
    free(p);
  }
}

// The simulator ends a run whose threads make no kernel call for seconds of wall time; each
// case makes one before it measures.
void showSignOfLife() {
  svcGetSystemTick();
}

// A malloc and a free of one size.
template <Heap heap>
void BM_MallocFree(benchmark::State& state) {
  showSignOfLife();
  std::optional<quill::test::AppMemory> app;
  if (heap == Heap::App) app.emplace();
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = allocate(heap, size);
    benchmark::DoNotOptimize(p);
    release(heap, p);
  }
}
BENCHMARK(BM_MallocFree<Heap::App>)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_MallocFree<Heap::GlibcDirect>)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_MallocFree<Heap::HostThroughLayer>)->Arg(16)->Arg(4096);

// A live set of 256 pieces of random sizes (16 bytes to 4 KiB); each step replaces one.
template <Heap heap>
void BM_Mixed(benchmark::State& state) {
  showSignOfLife();
  constexpr size_t kLive = 256, kSteps = 4096;
  std::vector<size_t> sizes(kSteps), slots(kSteps);
  std::vector<void*> live(kLive, nullptr);
  std::mt19937 rng(1);
  for (size_t i = 0; i < kSteps; ++i) {
    sizes[i] = 16 + rng() % 4080;
    slots[i] = rng() % kLive;
  }
  std::optional<quill::test::AppMemory> app;
  if (heap == Heap::App) app.emplace();
  size_t step = 0;
  for (auto _ : state) {
    void*& slot = live[slots[step]];
    release(heap, slot);
    slot = allocate(heap, sizes[step]);
    benchmark::DoNotOptimize(slot);
    step = (step + 1) % kSteps;
  }
  for (void* p : live) release(heap, p);
}
BENCHMARK(BM_Mixed<Heap::App>);
BENCHMARK(BM_Mixed<Heap::GlibcDirect>);

}  // namespace

int main(int argc, char** argv) {
  return quill::bench::runInProcess(argc, argv);
}
