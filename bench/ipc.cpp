// One IPC round trip: the client's encoding, the kernel's decoding and checks, the service's
// handler and the reply's encoding back, all inside a simulated process.
#include <benchmark/benchmark.h>

#include "bench/support/process_main.h"

#include <3ds/srv.h>
#include <3ds/svc.h>

#include "sim/host/host_threads.h"
#include "sim/kernel/kernel.h"
#include "tests/support/guest.h"

namespace {

// The simulated services keep every request they receive for the tests to look at. Left to
// grow, that record turns a long run into a measurement of the host's page faults, so the
// cases empty it every few thousand round trips (the cost stays in the figures).
void forgetRequestsNow(benchmark::State& state, const char* service) {
  if (state.iterations() % 4096 != 0) return;
  quill::sim::HostThreadBackend::currentKernel()->findService(service)->received.clear();
}

// The smallest request: no normal words, the process id filled in by the kernel.
void BM_RegisterClient(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(srvRegisterClient());
    forgetRequestsNow(state, "srv:");
  }
}

// A lookup through the service manager: a new session comes back in the reply and is closed.
void BM_GetServiceHandleDirectAndClose(benchmark::State& state) {
  for (auto _ : state) {
    Handle session;
    benchmark::DoNotOptimize(srvGetServiceHandleDirect(&session, "fs:USER"));
    svcCloseHandle(session);
    forgetRequestsNow(state, "srv:");
  }
}

// For comparison, a lookup the loader's list answers: no IPC, one duplicate and one close.
void BM_GetServiceHandleFromListAndClose(benchmark::State& state) {
  for (auto _ : state) {
    Handle session;
    benchmark::DoNotOptimize(srvGetServiceHandle(&session, "hid:USER"));
    svcCloseHandle(session);
  }
}

BENCHMARK(BM_RegisterClient);
BENCHMARK(BM_GetServiceHandleDirectAndClose);
BENCHMARK(BM_GetServiceHandleFromListAndClose);

}  // namespace

// The cases make kernel calls, so they run as the app of a simulated process.
int main(int argc, char** argv) {
  quill::sim::RunOptions options;
  options.handOver = {"hid:USER"};
  return quill::bench::runInProcess(
      argc, argv, options, [] { return R_SUCCEEDED(srvInit()); }, [] { srvExit(); });
}
