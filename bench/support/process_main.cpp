/*
 * Runs the registered benchmarks inside a simulated process, between optional set-up and tear-down
 * hooks, and hands the run's status back to the caller.
 */
#include "bench/support/process_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include "tests/support/guest.h"

namespace quill::bench {

int runInProcess(int argc, char** argv, const sim::RunOptions& options, std::function<bool()> setUp,
                 std::function<void()> tearDown) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so a leftover one stops here, before the process
  // starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const sim::RunResult result = test::runGuest(options, [&](int, char**) {
    // An empty hook is skipped; a failed setUp skips the cases and tearDown too.
    if (setUp && !setUp()) return 1;
    {
      // The benchmark library keeps state beyond the run: its code is the host program's.
      test::HostMemory host;
      benchmark::RunSpecifiedBenchmarks();
    }
    if (tearDown) tearDown();
    return 0;
  });
  benchmark::Shutdown();
  if (result.status != sim::kEnded) std::fprintf(stderr, "%s\n", result.message.c_str());
  return result.status;
}

}  // namespace quill::bench
