// The process spine's costs: locks with and without contention (against std::mutex), a kernel
// call, handing the run token between two threads, and a thread's whole life. The cases run as
// the app of one simulated process.
#include <benchmark/benchmark.h>

#include "bench/support/process_main.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>

#include <3ds/svc.h>
#include <3ds/synchronization.h>
#include <3ds/thread.h>

#include "tests/support/guest.h"

namespace {

LightLock gLock;
long gCounter;
std::atomic<bool> gStop;

void BM_LightLockUncontended(benchmark::State& state) {
  LightLock_Init(&gLock);
  for (auto _ : state) {
    LightLock_Lock(&gLock);
    LightLock_Unlock(&gLock);
  }
}
BENCHMARK(BM_LightLockUncontended);

void BM_StdMutexUncontended(benchmark::State& state) {
  std::mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}
BENCHMARK(BM_StdMutexUncontended);

void lockInALoop(void*) {
  while (!gStop.load(std::memory_order_relaxed)) {
    LightLock_Lock(&gLock);
    gCounter++;
    LightLock_Unlock(&gLock);
  }
}

// The main thread on core 0 against a thread on core 1, both taking the lock in a loop.
void BM_LightLockContended(benchmark::State& state) {
  quill::test::AppMemory app;  // threadCreate takes its record from the application heap
  LightLock_Init(&gLock);
  gStop = false;
  Thread other = threadCreate(lockInALoop, nullptr, 0x1000, 0x30, 1, false);
  for (auto _ : state) {
    LightLock_Lock(&gLock);
    gCounter++;
    LightLock_Unlock(&gLock);
  }
  gStop = true;
  threadJoin(other, U64_MAX);
  threadFree(other);
}
BENCHMARK(BM_LightLockContended);

// The same shape with a host thread and std::mutex, for comparison.
void BM_StdMutexContended(benchmark::State& state) {
  std::mutex mutex;
  std::atomic<bool> stop = false;
  std::thread other([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      std::lock_guard hold(mutex);
      gCounter++;
    }
  });
  for (auto _ : state) {
    std::lock_guard hold(mutex);
    gCounter++;
  }
  stop = true;
  other.join();
}
BENCHMARK(BM_StdMutexContended);

void BM_SvcGetSystemTick(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(svcGetSystemTick());
}
BENCHMARK(BM_SvcGetSystemTick);

Handle gPing, gPong;

void answer(void*) {
  while (svcWaitSynchronization(gPing, -1) == 0 && !gStop.load(std::memory_order_relaxed)) {
    svcSignalEvent(gPong);
  }
}

// Two threads on core 0 taking turns through two events: each iteration hands the run token
// over twice.
void BM_RunTokenRoundTrip(benchmark::State& state) {
  quill::test::AppMemory app;  // threadCreate takes its record from the application heap
  svcCreateEvent(&gPing, RESET_ONESHOT);
  svcCreateEvent(&gPong, RESET_ONESHOT);
  gStop = false;
  Thread other = threadCreate(answer, nullptr, 0x1000, 0x30, 0, false);
  for (auto _ : state) {
    svcSignalEvent(gPing);
    svcWaitSynchronization(gPong, -1);
  }
  gStop = true;
  svcSignalEvent(gPing);
  threadJoin(other, U64_MAX);
  threadFree(other);
  svcCloseHandle(gPing);
  svcCloseHandle(gPong);
}
BENCHMARK(BM_RunTokenRoundTrip);

// The floor for the case above: two plain host threads on one host core taking turns through
// two semaphores, as two simulated threads of one core do underneath.
void BM_HostSemaphoreRoundTripOneCore(benchmark::State& state) {
  std::binary_semaphore ping{0}, pong{0};
  auto pinToCore0 = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  };
  std::atomic<bool> stop{false};
  std::thread other([&] {
    pinToCore0();
    for (;;) {
      ping.acquire();
      if (stop) return;
      pong.release();
    }
  });
  pinToCore0();
  for (auto _ : state) {
    ping.release();
    pong.acquire();
  }
  stop = true;
  ping.release();
  other.join();
}
BENCHMARK(BM_HostSemaphoreRoundTripOneCore);

void doNothing(void*) {}

void BM_ThreadCreateJoinFree(benchmark::State& state) {
  quill::test::AppMemory app;  // threadCreate takes its record from the application heap
  for (auto _ : state) {
    Thread thread = threadCreate(doNothing, nullptr, 0x1000, 0x30, 0, false);
    threadJoin(thread, U64_MAX);
    threadFree(thread);
  }
}
BENCHMARK(BM_ThreadCreateJoinFree);

}  // namespace

int main(int argc, char** argv) {
  return quill::bench::runInProcess(argc, argv);
}
